// memo_kind: which layout a memo file has and how large its blocks are.
#include "engine/foxpro_header.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {

uint8_t MemoKindOf(uint8_t version_byte) {
  switch (version_byte) {
    case kMemoKindDbase3:
    case kMemoKindDbase4:
    case kMemoKindDbase4Long:
    case kMemoKindFoxPro: return version_byte;
    default:
      // Visual FoxPro tables keep their memos in the FoxPro layout.
      return IsVisualFoxProVersion(version_byte) ? kMemoKindFoxPro : kDefaultMemoKind;
  }
}

const char* MemoExtension(uint8_t version_byte) {
  return version_byte == kMemoKindFoxPro || IsVisualFoxProVersion(version_byte) ? "FPT" : "DBT";
}

// Headers are read for the block size only, whoever wrote them; a header cut short counts as 0.
uint16_t BlockSizeOf(uint8_t kind, const uint8_t* header, size_t header_length) {
  uint16_t size = 0;
  if (kind == kMemoKindDbase3) {
    size = kDbase3BlockSize;
  } else if (kind == kMemoKindFoxPro) {
    if (header_length >= kFoxProBlockSizeAt + 2)
      size = static_cast<uint16_t>(header[kFoxProBlockSizeAt] << 8 | header[kFoxProBlockSizeAt + 1]);
  } else if (header_length >= kMemoBlockSizeAt + 2) {
    size = static_cast<uint16_t>(header[kMemoBlockSizeAt] | header[kMemoBlockSizeAt + 1] << 8);
  }
  return size == 0 ? kDefaultMemoBlockSize : size;
}

uint8_t GetMemoType() {
  const MemoTable table = SelectedMemoTable();
  return table.dbf ? MemoKindOf(table.dbf->header[0]) : kDefaultMemoKind;
}

}  // namespace sorvel
