// memo_text_device: a memo read as a text file, line by line, through the line table.
#include <new>

#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {
namespace {

constexpr uint16_t kTextNotOpen = 104;  // the text file's "file not open for input"

}  // namespace

void AssignMemo(MemoTextFile& text, const int32_t* reference) {
  text = MemoTextFile{};
  if (!AvailableMemo(SelectedMemoTable(), "AssignMemo")) return;
  text.bound_ = true;
  text.block_ = reference ? *reference : 0;
}

uint16_t MemoTextFile::Reset() {
  open_ = false;
  next_line_ = 0;
  io_result_ = 0;
  bool loaded = false;
  try {
    loaded = bound_ && GetMemo(block_);
  } catch (const std::bad_alloc&) {
    memo_state.lines.clear();
    return io_result_ = code::kNotEnoughMemory;
  }
  if (!loaded) {
    memo_state.lines.clear();
    return io_result_ = code::kDiskReadError;
  }
  memo_state.lines_present = true;
  open_ = true;
  return 0;
}

bool MemoTextFile::AtEnd() const {
  return !open_ || !memo_state.lines_present || next_line_ >= memo_state.lines.size();
}

bool MemoTextFile::ReadLine(std::string& line) {
  line.clear();
  if (!open_ || !memo_state.lines_present) {
    io_result_ = kTextNotOpen;
    return false;
  }
  io_result_ = 0;
  const std::vector<MemoLine>& lines = memo_state.lines;
  if (next_line_ >= lines.size()) return false;
  // Only a hard return ends a line of the text; the other parts run on into the next one.
  while (next_line_ < lines.size()) {
    const MemoLine& part = lines[next_line_++];
    line += part.text;
    if (part.end == MemoLineEnd::kHard) break;
  }
  return true;
}

void MemoTextFile::Close() {
  if (open_) {
    memo_state.lines.clear();
    memo_state.lines.shrink_to_fit();
    memo_state.lines_present = false;
  }
  open_ = false;
}

}  // namespace sorvel
