// memo_whole: a whole memo read or written at once, through the blob stream.
#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {

std::optional<std::string> ReadMemo(int32_t block, bool text_check) {
  if (block == 0) return std::nullopt;
  error_state.ErrorCode = 0;
  CreateBlobDescriptor(text_check, block, kBlobRead);
  MemoFile* memo = SelectedMemoFile();
  if (!memo || !memo->blob.active) return std::nullopt;
  std::string text;
  // The size is bounded by the file; an unknown one grows piece by piece up to the file's end.
  if (memo->blob.size > 0) text.reserve(static_cast<size_t>(memo->blob.size));
  char piece[kMemoPieceLimit];
  while (size_t read = ReadBlobStream(piece, sizeof piece)) text.append(piece, read);
  const uint16_t failure = error_state.ErrorCode;
  DestroyBlobDescriptor();
  if (failure || error_state.ErrorCode) return std::nullopt;
  return text;
}

int32_t WriteMemo(std::string_view data, bool text_check) {
  if (data.empty()) return 0;
  error_state.ErrorCode = 0;
  const int32_t block = CreateBlobDescriptor(text_check, 0, kBlobWrite);
  if (block == 0) return 0;
  SelectedMemoFile()->blob.whole = true;
  const size_t written = WriteBlobStream(data.data(), data.size());
  DestroyBlobDescriptor();
  return written == data.size() && error_state.ErrorCode == 0 ? block : 0;
}

}  // namespace sorvel
