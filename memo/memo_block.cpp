// memo_block: the bytes at the start of a memo's first block, read to find the memo's form and
// written with the memo's run when it is finished.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {

// Translates between a block number and the header and data stored there. LocateMemo reads the
// first bytes of the block and fills a MemoStart with the data's offset, header length and size,
// according to the file's kind and the block mark. WriteGroupHeader does the reverse for a given
// data length, through the run that WriteMemoBytes collects. The overload without a MemoFile works
// on the selected table and also writes the run out.
uint16_t LocateMemo(MemoFile& memo, uint32_t block, bool last_byte_allowed, MemoStart& start) {
  uint64_t file_size = 0;
  if (uint16_t failure = memo.file.Size(&file_size)) return failure;
  const uint64_t offset = uint64_t{block} * memo.block_size;
  // In a 513-byte file with 512-byte blocks, block 1 starts on the last byte and is accepted only
  // with last_byte_allowed.
  const uint64_t limit = last_byte_allowed ? file_size : (file_size > 0 ? file_size - 1 : 0);
  if (offset >= limit) return code::kInvalidMemoAddress;

  std::array<uint8_t, kBlockHeaderSize> header{};
  size_t received = 0;
  if (uint16_t failure = memo.file.ReadAt(offset, header.data(), header.size(), &received))
    return failure;
  const bool whole_header = received == header.size();
  start = MemoStart{};
  if (memo.kind == kMemoKindFoxPro) {
    if (!whole_header) return code::kInvalidMemoAddress;
    start.header_length = kBlockHeaderSize;
    start.size = BigEndian32(header.data() + 4);
  } else if (whole_header && std::equal(kDbase4BlockMark.begin(), kDbase4BlockMark.end(),
                                        header.begin())) {
    start.header_length = kBlockHeaderSize;
    // This stored length includes the header, unlike FoxPro's: 108 with an 8-byte header means 100
    // bytes of data.
    start.size = int64_t{LittleEndian32(header.data() + 4)} - int64_t{kBlockHeaderSize};
    if (start.size < 0) start.size = 0;
  }
  // A length beyond the end of the file is read up to the end of the file.
  const uint64_t room = file_size - offset - start.header_length;
  if (start.size > static_cast<int64_t>(room)) start.size = static_cast<int64_t>(room);
  start.data_start = offset + start.header_length;
  return 0;
}

// `length` counts data bytes only. A block of 0 or less is skipped and reported as success.
uint16_t WriteGroupHeader(MemoFile& memo, int64_t block, uint32_t length) {
  if (block <= 0) return 0;
  std::array<uint8_t, kBlockHeaderSize> header{};
  if (memo.kind == kMemoKindFoxPro) {
    PutBigEndian32(header.data(), kFoxProTextBlock);
    PutBigEndian32(header.data() + 4, length);
  } else {
    std::copy(kDbase4BlockMark.begin(), kDbase4BlockMark.end(), header.begin());
    PutLittleEndian32(header.data() + 4, length + kBlockHeaderSize);
  }
  const uint64_t offset = static_cast<uint64_t>(block) * memo.block_size;
  if (WriteMemoBytes(memo, offset, header.data(), header.size()) == 0) return 0;
  MemoFailure(memo, code::kWriteFault, memo.name + " [WriteGroupHeader()]");
  return code::kWriteFault;
}

void WriteGroupHeader(int64_t block, uint32_t length) {
  const MemoTable table = SelectedMemoTable();
  MemoFile* memo = AvailableMemo(table, "WriteGroupHeader()");
  if (!memo || WriteGroupHeader(*memo, block, length) != 0) return;
  if (WriteRun(*memo) != 0) MemoFailure(*memo, code::kWriteFault, memo->name + " [WriteGroupHeader()]");
}

}  // namespace sorvel
