// memo_lines: the memo line table, a memo cut into lines for searching and for the text device.
// CR ends a line with a hard return and 0x8D with a soft one (an LF right after either is
// skipped); a line that reaches kMemoLineLimit characters is broken after its last space, or
// there when it has none, and the break gets no line end.
#include <cstdlib>
#include <vector>

#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {
namespace {

class LineCutter {
 public:
  explicit LineCutter(std::vector<MemoLine>& lines) : lines_(lines) {}

  bool Full() const { return lines_.size() >= kMaxMemoLines; }

  void Add(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count && !Full(); ++i) {
      const uint8_t c = bytes[i];
      const bool skip = skip_line_feed_ && c == '\n';
      skip_line_feed_ = false;
      if (skip) continue;
      if (c == '\r' || c == kSoftReturn) {
        Push(std::move(line_), c == '\r' ? MemoLineEnd::kHard : MemoLineEnd::kSoft);
        line_.clear();
        skip_line_feed_ = true;
        continue;
      }
      line_.push_back(static_cast<char>(c));
      if (line_.size() == kMemoLineLimit) BreakForLength();
    }
  }

  void Finish() {
    if (!line_.empty()) Push(std::move(line_), MemoLineEnd::kNone);
    line_.clear();
  }

 private:
  // The space stays at the end of the first part, so joining the parts gives the text back.
  void BreakForLength() {
    const size_t space = line_.rfind(' ');
    const size_t cut = space == std::string::npos ? line_.size() : space + 1;
    Push(line_.substr(0, cut), MemoLineEnd::kNone);
    line_.erase(0, cut);
  }

  void Push(std::string text, MemoLineEnd end) {
    if (!Full()) lines_.push_back(MemoLine{std::move(text), end});
  }

  std::vector<MemoLine>& lines_;
  std::string line_;
  bool skip_line_feed_ = false;
};

}  // namespace

const std::vector<MemoLine>& MemoLines() { return memo_state.lines; }

bool GetMemo(int32_t block) {
  std::vector<MemoLine>& lines = memo_state.lines;
  lines.clear();
  if (block == 0) return true;
  const MemoTable table = SelectedMemoTable();
  MemoFile* memo = AvailableMemo(table, "GetMemo");
  if (!memo) return false;
  const std::string failure_text = memo->name + RecordText(table) + " [GetMemo]";
  MemoStart start;
  const auto first_block = static_cast<uint32_t>(std::llabs(int64_t{block}));
  if (uint16_t failure = LocateMemo(*memo, first_block, true, start)) {
    MemoFailure(*memo, failure, failure_text);
    return false;
  }
  // A reading of its own, so a blob the workarea streams meanwhile is left alone.
  BlobDescriptor reading;
  reading.size = start.size;
  reading.data_start = start.data_start;
  reading.header_length = start.header_length;
  reading.block = first_block;
  const TranslateProc translate = table.dbf->read_translation;
  if (translate) reading.transfer.assign(kMemoBufferSize, 0);
  // Translated data comes block by block through the transfer buffer anyway.
  std::vector<uint8_t> piece(translate ? kMemoBufferSize : kMemoPieceLimit);

  LineCutter cutter(lines);
  while (!cutter.Full()) {
    uint16_t failure = 0;
    const size_t read = ReadMemoData(*memo, reading, translate, piece.data(), piece.size(), failure);
    if (failure) {
      lines.clear();
      MemoFailure(*memo, code::kReadFault, failure_text);
      return false;
    }
    if (read == 0) break;
    cutter.Add(piece.data(), read);
  }
  cutter.Finish();
  return true;
}

}  // namespace sorvel
