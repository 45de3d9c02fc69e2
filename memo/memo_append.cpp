// memo_append: the writes of a memo append. The bytes of the memo being appended (the padding up
// to its block, its block header, its data, the dBase III end bytes) are collected in one run,
// written when the run would outgrow its bound or a write falls outside it, and otherwise by the
// end of the call that gave them: WriteBlobStream, or for a whole memo DestroyBlobDescriptor, so
// a whole memo goes to the file in one write. In exclusive use the file's size is kept and the
// header's next free block held back until SettleMemo.
#include <algorithm>
#include <cstring>

#include "engine/file_io.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {
namespace {

// Memos longer than this go out in several writes, so memory stays bounded.
constexpr size_t kRunLimit = 64 * 1024;

uint64_t RunEnd(const MemoFile& memo) { return memo.run_start + memo.run.size(); }

// Once bytes are in the file, the kept size covers them; after a failure the file may hold part
// of a write, so its size is asked for again.
uint16_t Reached(MemoFile& memo, uint64_t end, uint16_t failure) {
  if (failure) {
    memo.known_end.reset();
  } else if (memo.known_end && end > *memo.known_end) {
    memo.known_end = end;
  }
  return failure;
}

uint16_t WriteHeldNextBlock(MemoFile& memo) {
  if (!memo.held_next_block) return 0;
  uint8_t bytes[4];
  if (memo.kind == kMemoKindFoxPro) {
    PutBigEndian32(bytes, *memo.held_next_block);
  } else {
    PutLittleEndian32(bytes, *memo.held_next_block);
  }
  // Tried once: in shared use a value kept after a failure could be stale by the next try.
  memo.held_next_block.reset();
  return memo.file.WriteAt(kMemoNextBlockAt, bytes, sizeof bytes);
}

}  // namespace

// Other programs learn nothing from the header while the table is exclusive, so the next free
// block may wait for them; with synchronous writes every write is on disk before it returns.
bool HoldsBack(const MemoTable& table) { return table.exclusive && !file_settings.synchronous_writes; }

uint16_t MemoFileEnd(MemoFile& memo, const MemoTable& table, uint64_t& size) {
  if (!table.exclusive) {
    // Others append now: nothing this program kept may be trusted or written any longer.
    memo.known_end.reset();
    memo.held_next_block.reset();
  }
  if (memo.known_end) {
    size = *memo.known_end;
    return 0;
  }
  if (uint16_t failure = memo.file.Size(&size)) return failure;
  if (table.exclusive) memo.known_end = size;
  return 0;
}

uint16_t WriteMemoBytes(MemoFile& memo, uint64_t offset, const void* bytes, size_t count) {
  if (count == 0) return 0;
  const bool joins = !memo.run.empty() && offset >= memo.run_start && offset <= RunEnd(memo) &&
                     offset + count - memo.run_start <= kRunLimit;
  if (!joins) {
    if (uint16_t failure = WriteRun(memo)) return failure;
    if (count > kRunLimit) return Reached(memo, offset + count, memo.file.WriteAt(offset, bytes, count));
    memo.run_start = offset;
  }
  const size_t at = static_cast<size_t>(offset - memo.run_start);
  if (memo.run.size() < at + count) memo.run.resize(at + count);
  std::memcpy(memo.run.data() + at, bytes, count);
  return 0;
}

void DropRunFrom(MemoFile& memo, uint64_t offset) {
  if (offset >= RunEnd(memo)) return;
  memo.run.resize(offset > memo.run_start ? static_cast<size_t>(offset - memo.run_start) : 0);
}

uint16_t WriteRun(MemoFile& memo) {
  if (memo.run.empty()) return 0;
  const uint64_t end = RunEnd(memo);
  const uint16_t failure = memo.file.WriteAt(memo.run_start, memo.run.data(), memo.run.size());
  memo.run.clear();
  // Bytes a stream write took are gone: the memo cannot be finished.
  if (failure && memo.blob.active && memo.blob.mode == kBlobWrite) memo.blob.bytes_lost = true;
  return Reached(memo, end, failure);
}

uint16_t RecordNextFreeBlock(MemoFile& memo, bool hold, uint64_t end) {
  const uint64_t next = (end + memo.block_size - 1) / memo.block_size;
  if (next > UINT32_MAX) return 0;
  memo.held_next_block = static_cast<uint32_t>(next);
  return hold ? 0 : WriteHeldNextBlock(memo);
}

uint16_t SettleMemo(MemoFile& memo) {
  uint16_t failure = WriteRun(memo);
  const uint16_t header_failure = WriteHeldNextBlock(memo);
  memo.known_end.reset();
  return failure ? failure : header_failure;
}

MemoFile::~MemoFile() {
  if (file.IsOpen()) SettleMemo(*this);
}

}  // namespace sorvel
