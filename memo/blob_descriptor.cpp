// blob_descriptor: starting and finishing the one memo a workarea streams. A memo is read where
// its block says; a new one is always started at the end of the file, under the lock byte, and
// finished once its length is known: with its block header, or in dBase III files with the two
// end bytes, all in one write (memo_append.cpp); then the header's next free block names the
// first block past it.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {
namespace {

std::string DescriptorFailureText(const MemoFile& memo, int64_t block, const MemoTable& table) {
  return std::to_string(block) + " " + memo.name + RecordText(table) + " [CreateBlobDescriptor]";
}

// Moves the `length` bytes of data at `blob`'s data start on by a block header, from the end
// backwards, so that a dBase III memo that holds a 0x1A can take the dBase IV header.
uint16_t MakeRoomForHeader(MemoFile& memo, BlobDescriptor& blob, uint64_t length) {
  std::vector<uint8_t> piece(kMemoPieceLimit);
  for (uint64_t left = length; left > 0;) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
    left -= count;
    size_t received = 0;
    if (uint16_t failure = memo.file.ReadAt(blob.data_start + left, piece.data(), count, &received)) return failure;
    if (received < count) return code::kReadFault;
    // Written before the next piece is read, which it may overlap.
    if (uint16_t failure = WriteMemoBytes(memo, blob.data_start + left + kBlockHeaderSize, piece.data(), count)) {
      return failure;
    }
    if (uint16_t failure = WriteRun(memo)) return failure;
  }
  blob.header_length = kBlockHeaderSize;
  blob.data_start += kBlockHeaderSize;
  return 0;
}

bool StartReading(MemoFile& memo, const MemoTable& table, uint32_t block) {
  BlobDescriptor& blob = memo.blob;
  if (block == 0) {  // no memo: an empty one
    blob.size = 0;
    return true;
  }
  MemoStart start;
  if (uint16_t failure = LocateMemo(memo, block, false, start)) {
    MemoFailure(memo, failure, DescriptorFailureText(memo, block, table));
    return false;
  }
  blob.size = start.size;
  blob.header_length = start.header_length;
  blob.data_start = start.data_start;
  return true;
}

bool StartWriting(MemoFile& memo, const MemoTable& table) {
  BlobDescriptor& blob = memo.blob;
  const uint64_t end = AppendPosition(memo, table, "CreateBlobDescriptor");
  if (end == 0) return false;
  const uint64_t block = end / memo.block_size;
  if (block > INT32_MAX) {
    MemoFailure(memo, code::kInvalidMemoAddress,
                DescriptorFailureText(memo, static_cast<int64_t>(block), table));
    return false;
  }
  blob.block = static_cast<uint32_t>(block);
  // dBase III programs know no block header: their text starts at the block.
  blob.header_length = memo.kind == kMemoKindDbase3 ? 0 : kBlockHeaderSize;
  blob.data_start = block * memo.block_size + blob.header_length;
  // The block header's place in the run, so that the data joins it; filled in at the end.
  const std::array<uint8_t, kBlockHeaderSize> placeholder{};
  if (uint16_t failure = WriteMemoBytes(memo, block * memo.block_size, placeholder.data(), blob.header_length)) {
    MemoFailure(memo, failure, DescriptorFailureText(memo, static_cast<int64_t>(block), table));
    return false;
  }
  return true;
}

}  // namespace

void ResetBlob(BlobDescriptor& blob) { blob = BlobDescriptor{}; }

int32_t CreateBlobDescriptor(bool text_check, int32_t block, uint8_t mode) {
  const MemoTable table = SelectedMemoTable();
  MemoFile* memo = AvailableMemo(table, "CreateBlobDescriptor");
  if (!memo) return 0;
  // One memo at a time: a write left unfinished leaves its bytes as they were written and gives
  // up its lock for the next one.
  WriteRun(*memo);
  ReleaseMemoLock(*memo);
  BlobDescriptor& blob = memo->blob;
  ResetBlob(blob);
  if (table.dbf->read_translation || table.dbf->write_translation) {
    try {
      blob.transfer.assign(kMemoBufferSize, 0);
    } catch (const std::bad_alloc&) {
      SetError(code::kInsufficientMemory, memo->name + " [CreateMemoDescriptor]");
      return 0;
    }
  }
  blob.text_mode = text_check ? kTextUndecided : kTextBinary;
  blob.block = static_cast<uint32_t>(std::llabs(int64_t{block}));
  blob.mode = mode;
  bool started = false;
  if (mode == kBlobRead) {
    started = StartReading(*memo, table, blob.block);
  } else if (mode == kBlobWrite) {
    started = StartWriting(*memo, table);
  }
  if (!started) {
    ResetBlob(blob);
    return 0;
  }
  blob.active = true;
  return static_cast<int32_t>(blob.block);
}

void DestroyBlobDescriptor() {
  const MemoTable table = SelectedMemoTable();
  MemoFile* memo = AvailableMemo(table, "DestroyBlobDescriptor");
  if (!memo) return;
  BlobDescriptor& blob = memo->blob;
  uint16_t failure = 0;
  if (blob.active && blob.mode == kBlobWrite && blob.bytes_lost) {
    failure = code::kWriteFault;  // reported when it happened; no header claims what is missing
  } else if (blob.active && blob.mode == kBlobWrite) {
    failure = FlushTransfer(*memo, blob, table.dbf->write_translation);
    // A seek back and a shorter write do not cut off what was written further on.
    const int64_t length = std::max(blob.position, blob.written_end);
    if (failure == 0 && length == 0) {
      // Nothing to record: the padding goes out, the block header's place does not.
      DropRunFrom(*memo, blob.data_start - blob.header_length);
      failure = WriteRun(*memo);
    }
    if (failure == 0 && length > 0) {
      if (memo->kind == kMemoKindDbase3 && blob.end_byte_written) {
        failure = WriteRun(*memo);
        if (failure == 0) failure = MakeRoomForHeader(*memo, blob, static_cast<uint64_t>(length));
      }
      uint64_t data_end = blob.data_start + static_cast<uint64_t>(length);
      if (failure == 0 && blob.header_length == 0) {
        // The end bytes pass the write translation as the data did, so a reader finds them.
        std::array<uint8_t, kDbase3TextEnd.size()> end_bytes = kDbase3TextEnd;
        if (table.dbf->write_translation) table.dbf->write_translation(end_bytes.data(), end_bytes.size());
        failure = WriteMemoBytes(*memo, data_end, end_bytes.data(), end_bytes.size());
        data_end += kDbase3TextEnd.size();
      } else if (failure == 0 &&
                 WriteGroupHeader(*memo, blob.block, static_cast<uint32_t>(length)) != 0) {
        memo->run.clear();
        ReleaseMemoLock(*memo);
        ResetBlob(blob);
        return;
      }
      // The memo is in the file before the header's next free block passes it.
      if (failure == 0) failure = WriteRun(*memo);
      if (failure == 0) failure = RecordNextFreeBlock(*memo, HoldsBack(table), data_end);
    }
  }
  // A failed memo leaves nothing in the run for the next one.
  memo->run.clear();
  // Committed to disk only by FlushFile or synchronous writes (file_settings), as table records.
  ReleaseMemoLock(*memo);
  const uint32_t block = blob.block;
  ResetBlob(blob);
  if (failure) {
    SetError(failure, std::to_string(block) + " " + memo->name + RecordText(table) + " [DestroyBlobDescriptor]");
  }
}

}  // namespace sorvel
