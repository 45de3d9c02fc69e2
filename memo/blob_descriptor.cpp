// blob_descriptor: starting and finishing the one memo a workarea streams. A memo is read where
// its block says; a new one is always started at the end of the file, under the lock byte, and
// its block header is written when it is finished, once its length is known.
#include <cstdlib>
#include <new>

#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {
namespace {

std::string DescriptorFailureText(const MemoFile& memo, int64_t block, const MemoTable& table) {
  return std::to_string(block) + " " + memo.name + RecordText(table) + " [CreateBlobDescriptor]";
}

// The end of the file moved on: dBase III and FoxPro programs append at the next free block of
// the header, so it is kept up to date for them.
uint16_t RecordNextFreeBlock(MemoFile& memo, uint64_t end) {
  if (memo.kind != kMemoKindDbase3 && memo.kind != kMemoKindFoxPro) return 0;
  const uint64_t next = (end + memo.block_size - 1) / memo.block_size;
  if (next > UINT32_MAX) return 0;
  uint8_t bytes[4];
  if (memo.kind == kMemoKindFoxPro) {
    PutBigEndian32(bytes, static_cast<uint32_t>(next));
  } else {
    PutLittleEndian32(bytes, static_cast<uint32_t>(next));
  }
  return memo.file.WriteAt(kMemoNextBlockAt, bytes, sizeof bytes);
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
  const uint64_t end = LockMemoPadAndSeekEOF("CreateBlobDescriptor");
  if (end == 0) return false;
  const uint64_t block = end / memo.block_size;
  if (block > INT32_MAX) {
    MemoFailure(memo, code::kInvalidMemoAddress,
                DescriptorFailureText(memo, static_cast<int64_t>(block), table));
    return false;
  }
  if (memo.kind == kMemoKindDbase4 || memo.kind == kMemoKindDbase4Long) {
    uint8_t next[4];
    PutLittleEndian32(next, kUnkeptNextBlock);
    if (uint16_t failure = memo.file.WriteAt(kMemoNextBlockAt, next, sizeof next)) {
      MemoFailure(memo, failure, DescriptorFailureText(memo, static_cast<int64_t>(block), table));
      return false;
    }
  }
  blob.block = static_cast<uint32_t>(block);
  blob.header_length = kBlockHeaderSize;
  blob.data_start = block * memo.block_size + kBlockHeaderSize;
  return true;
}

}  // namespace

void ResetBlob(BlobDescriptor& blob) { blob = BlobDescriptor{}; }

int32_t CreateBlobDescriptor(bool text_check, int32_t block, uint8_t mode) {
  const MemoTable table = SelectedMemoTable();
  MemoFile* memo = AvailableMemo(table, "CreateBlobDescriptor");
  if (!memo) return 0;
  // One memo at a time: a write left unfinished gives up its lock for the next one.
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
  const int32_t result = static_cast<int32_t>(blob.block);
  return memo->kind == kMemoKindDbase3 && mode == kBlobWrite ? -result : result;
}

void DestroyBlobDescriptor() {
  const MemoTable table = SelectedMemoTable();
  MemoFile* memo = AvailableMemo(table, "DestroyBlobDescriptor");
  if (!memo) return;
  BlobDescriptor& blob = memo->blob;
  uint16_t failure = 0;
  if (blob.active && blob.mode == kBlobWrite) {
    failure = FlushTransfer(*memo, blob, table.dbf->write_translation);
    // A seek back and a shorter write do not cut off what was written further on.
    const int64_t length = std::max(blob.position, blob.written_end);
    if (failure == 0 && length > 0) {
      if (WriteGroupHeader(*memo, blob.block, static_cast<uint32_t>(length)) != 0) {
        ResetBlob(blob);
        return;
      }
      failure = RecordNextFreeBlock(*memo, blob.data_start + static_cast<uint64_t>(length));
    }
    ReleaseMemoLock(*memo);
    if (failure == 0 && memo_write_settings.flush_each_memo) failure = memo->file.Flush();
  }
  ReleaseMemoLock(*memo);
  const std::string text = std::to_string(blob.block) + " " + memo->name + RecordText(table) +
                           " [DestroyBlobDescriptor]";
  ResetBlob(blob);
  if (failure) SetError(failure, text);
}

}  // namespace sorvel
