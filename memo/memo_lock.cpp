// memo_lock: the lock byte that serialises appending, and the block-aligned end of the file at
// which the next memo starts.
#include <thread>
#include <vector>

#include "engine/svcommon.h"
#include "memo/Memo.h"
#include "memo/memo_state.h"

namespace sorvel {
namespace {

constexpr uint64_t kEmptyDbase3Size = 513;  // block 0 and one 0x1A

void Pause() { std::this_thread::sleep_for(kMemoLockPause); }

bool TakeLock(MemoFile& memo) {
  for (int attempt = 0; attempt < kMemoLockAttempts; ++attempt) {
    if (attempt > 0) Pause();
    if (memo.file.Lock(kMemoLockOffset, 1, true) == 0) return memo.locked = true;
  }
  return false;
}

}  // namespace

void ReleaseMemoLock(MemoFile& memo) {
  if (!memo.locked) return;
  memo.file.Unlock(kMemoLockOffset, 1);
  memo.locked = false;
}

uint64_t AppendPosition(MemoFile& memo, const MemoTable& table, const std::string& operation) {
  if (!table.exclusive && !memo.locked && !TakeLock(memo)) {
    SetError(code::kCannotLockMemo, memo.name + " [" + operation + "]");
    return 0;
  }
  uint64_t size = 0;
  if (uint16_t failure = MemoFileEnd(memo, table, size)) {
    MemoFailure(memo, failure, memo.name + " [" + operation + "]");
    return 0;
  }
  // The first memo of an empty dBase III file goes into block 1, over its 0x1A.
  if (memo.kind == kMemoKindDbase3 && size == kEmptyDbase3Size) return size;
  // Block 0 is the header, so a file shorter than a block is padded to one whole block.
  const uint64_t block_size = memo.block_size;
  uint64_t end = (size + block_size - 1) / block_size * block_size;
  if (end < block_size) end = block_size;
  if (end != size) {
    static const std::vector<uint8_t> zeros(UINT16_MAX, 0);  // more than any block size pads
    if (uint16_t failure = WriteMemoBytes(memo, size, zeros.data(), end - size)) {
      MemoFailure(memo, failure, memo.name + " [" + operation + "]");
      return 0;
    }
  }
  return end;
}

uint64_t LockMemoPadAndSeekEOF(const std::string& operation) {
  const MemoTable table = SelectedMemoTable();
  MemoFile* memo = AvailableMemo(table, operation);
  if (!memo) return 0;
  const uint64_t end = AppendPosition(*memo, table, operation);
  if (end == 0) return 0;
  if (uint16_t failure = WriteRun(*memo)) {
    MemoFailure(*memo, failure, memo->name + " [" + operation + "]");
    return 0;
  }
  return end;
}

}  // namespace sorvel
