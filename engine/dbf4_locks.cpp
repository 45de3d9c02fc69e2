// dbf4_locks: the lock regions of a table file and the locks a workarea holds.
// Locks lie far beyond any real table data, so they never keep another program from reading:
//   header byte   base,     1 byte   (guards the index semaphore file)
//   append lock   base + 1, 1 byte
//   record n      base + header length + (n - 1) * record length, record length bytes
// A workarea keeps the records it has locked, most recent first. In exclusive use nobody else can
// reach the file, so only that bookkeeping is kept and no operating-system lock is taken. In shared
// use every lock and unlock drops the records read ahead, so a locked record is read fresh.
#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/dbf4_internal.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

// Closing waits this long at most for another program's append lock before it writes the header.
constexpr int kCloseLockRetries = 1000;
constexpr auto kCloseLockPause = std::chrono::milliseconds(1);

uint64_t RecordLockOffset(const DbfFile& dbf, uint32_t record_number) {
  return kLockBase + dbf.header_length +
         (static_cast<int64_t>(record_number) - 1) * static_cast<int64_t>(dbf.record_length);
}

bool TakesOsLocks(const Workarea& area) { return !area.exclusive && area.dbf.file.IsOpen(); }

uint16_t LockRecordRange(Workarea& area, uint32_t record_number) {
  if (!TakesOsLocks(area)) return 0;
  DropReadWindow(area.dbf);
  return area.dbf.file.Lock(RecordLockOffset(area.dbf, record_number), area.dbf.record_length,
                            true);
}

uint16_t UnlockRecordRange(Workarea& area, uint32_t record_number) {
  if (!TakesOsLocks(area)) return 0;
  DropReadWindow(area.dbf);
  return area.dbf.file.Unlock(RecordLockOffset(area.dbf, record_number), area.dbf.record_length);
}

uint16_t LockAppendByte(Workarea& area) {
  if (!TakesOsLocks(area)) return 0;
  DropReadWindow(area.dbf);
  area.count_held = false;
  return area.dbf.file.Lock(kAppendLockOffset, 1, true);
}

uint16_t UnlockAppendByte(Workarea& area) {
  if (!TakesOsLocks(area)) return 0;
  DropReadWindow(area.dbf);
  area.count_held = false;
  return area.dbf.file.Unlock(kAppendLockOffset, 1);
}

// The count and state after the lock list changed; the append lock is not in the list.
void CountRecordLocks(Workarea& area) {
  area.record_lock_count = static_cast<uint16_t>(area.locked_records.size());
  if (!area.locked_records.empty()) {
    area.lock_state = LockState::kRecordLocks;
  } else if (area.lock_state == LockState::kRecordLocks) {
    area.lock_state = LockState::kNone;
  }
}

// Releases the entry at `at` of the lock list and removes it; 0 or the release's failure.
uint16_t ReleaseEntry(Workarea& area, std::vector<uint32_t>::iterator at) {
  const uint16_t failure = UnlockRecordRange(area, *at);
  area.locked_records.erase(at);
  CountRecordLocks(area);
  return failure;
}

uint16_t ReleaseRecordLocks(Workarea& area) {
  uint16_t failure = 0;
  for (uint32_t record_number : area.locked_records) {
    if (uint16_t released = UnlockRecordRange(area, record_number)) failure = released;
  }
  area.locked_records.clear();
  CountRecordLocks(area);
  return failure;
}

// Records a failure without reporting it.
void NoteFailure(uint16_t failure, const std::string& message) {
  CheckErrorsOff quiet;
  SetError(failure, message);
}

// After a reopen for shared use the file holds no locks; the bookkeeping is made true again.
void RetakeLocks(Workarea& area) {
  if (area.lock_state == LockState::kAppendLock) {
    if (LockAppendByte(area) != 0) area.lock_state = LockState::kNone;
    return;
  }
  std::erase_if(area.locked_records,
                [&](uint32_t record_number) { return LockRecordRange(area, record_number) != 0; });
  CountRecordLocks(area);
}

}  // namespace

uint16_t ReleaseLocks(Workarea& area) {
  uint16_t failure = ReleaseRecordLocks(area);
  if (area.lock_state == LockState::kAppendLock) {
    if (uint16_t released = UnlockAppendByte(area)) failure = released;
  }
  area.lock_state = LockState::kNone;
  return failure;
}

void CloseTableFile(Workarea& area) {
  DbfFile& dbf = area.dbf;
  const bool writes_header =
      dbf.file_state == kStateRewritten || dbf.file_state == kStateAppended;
  if (writes_header && TakesOsLocks(area) && area.lock_state != LockState::kAppendLock) {
    bool locked = false;
    DropReadWindow(dbf);
    for (int attempt = 0; attempt <= kCloseLockRetries && !locked; ++attempt) {
      locked = dbf.file.Lock(kAppendLockOffset, 1, true) == 0;
      if (!locked) std::this_thread::sleep_for(kCloseLockPause);
    }
    // Another program is still appending and writes both itself when it closes; the end-of-file
    // byte could land on its newest record, so only the header is written here.
    if (!locked && dbf.file_state == kStateAppended) dbf.file_state = kStateRewritten;
  }
  RefreshCount(area);
  // Closing the file ends every lock it holds.
  CloseDbf(dbf);
  area.locked_records.clear();
  CountRecordLocks(area);
}

bool ALock() {
  Workarea* area = AreaInUse("ALock");
  if (!area) return false;
  if (area->lock_state == LockState::kAppendLock) return true;
  if (area->lock_state == LockState::kRecordLocks) return false;
  if (LockAppendByte(*area) != 0) return false;
  area->lock_state = LockState::kAppendLock;
  return true;
}

bool RLock() {
  Workarea* area = AreaInUse("RLock");
  if (!area) return false;
  const uint32_t record_number = area->dbf.current_record;
  if (area->lock_state == LockState::kRecordLocks && IsLocked(record_number)) return true;
  if (area->lock_state == LockState::kAppendLock) return false;
  if (LockRecordRange(*area, record_number) != 0) return false;
  area->locked_records.insert(area->locked_records.begin(), record_number);
  CountRecordLocks(*area);
  return true;
}

bool IsLocked(uint32_t record_number) {
  Workarea* area = AreaInUse("IsLocked");
  if (!area) return false;
  const std::vector<uint32_t>& list = area->locked_records;
  return std::find(list.begin(), list.end(), record_number) != list.end();
}

bool UnlockRec(int32_t n) {
  Workarea* area = AreaInUse("UnlockRec");
  if (!area) return false;
  error_state.ErrorCode = 0;
  std::vector<uint32_t>& list = area->locked_records;
  const std::string call = "[UnlockRec(" + std::to_string(n) + ")]";
  uint16_t failure = 0;
  if (n > 0) {
    auto at = std::find(list.begin(), list.end(), static_cast<uint32_t>(n));
    if (at == list.end()) {
      NoteFailure(code::kInvalidParameter, "Record not locked. " + call);
      return false;
    }
    failure = ReleaseEntry(*area, at);
  } else if (n == kUnlockNewest || n == kUnlockOldest) {
    if (!list.empty()) failure = ReleaseEntry(*area, n == kUnlockNewest ? list.begin()
                                                                        : list.end() - 1);
  } else if (n == kUnlockAll) {
    failure = ReleaseRecordLocks(*area);
  } else {
    NoteFailure(code::kInvalidParameter, call);
    return false;
  }
  if (failure) {
    NoteFailure(failure, "Error attempting to UNLOCK record in " + area->dbf.file_name + " " + call);
    return false;
  }
  return true;
}

void Unlock() {
  Workarea* area = AreaInUse("Unlock");
  if (!area) return;
  error_state.ErrorCode = 0;
  if (uint16_t failure = ReleaseLocks(*area)) {
    NoteFailure(failure, "Error attempting to UNLOCK file " + area->dbf.file_name + " [Unlock]");
  }
}

bool LockHeaderByte() {
  Workarea* area = CurrentWorkarea();
  if (!area) return false;
  return !TakesOsLocks(*area) || area->dbf.file.Lock(kHeaderByteOffset, 1, true) == 0;
}

void UnlockHeaderByte() {
  Workarea* area = CurrentWorkarea();
  if (!area || !TakesOsLocks(*area)) return;
  if (uint16_t failure = area->dbf.file.Unlock(kHeaderByteOffset, 1)) {
    SetError(failure, "Error attempting to UNLOCK file " + area->dbf.file_name + " in Workarea " +
                          std::to_string(workareas.CurrentArea));
  }
}

uint16_t ReopenTable(bool exclusive) {
  Workarea* area = CurrentWorkarea();
  if (!area) return code::kNoDatabase;
  if (area->exclusive && !area->exclusive_by_reopen) return code::kAccessDenied;
  DbfFile& dbf = area->dbf;
  const uint8_t previous_mode = dbf.file.mode();
  const uint8_t mode = kAccessReadWrite | (exclusive ? kShareDenyAll : kShareDenyNone);
  // Others may read the file once it is shared: what is held back is written first.
  {
    CheckErrorsOff quiet;
    if (!WriteHeldRecords(dbf, " [ReopenTable]")) return error_state.ErrorCode;
  }
  if (memo_hooks.MemoSettle) {
    if (uint16_t failure = memo_hooks.MemoSettle(dbf.file)) return failure;
  }
  // The new sharing lock would conflict with the one this file holds, so it is closed first.
  dbf.file.Close();
  area->count_held = false;
  uint16_t failure = dbf.file.Open(dbf.file_name, mode);
  if (failure) {
    // Back to the sharing the table had, so the workarea stays usable.
    if (dbf.file.Open(dbf.file_name, previous_mode) == 0 && !area->exclusive) RetakeLocks(*area);
    return failure;
  }
  area->exclusive = exclusive;
  area->exclusive_by_reopen = exclusive;
  dbf.sharing_mode = mode;
  SetReadAhead(dbf, exclusive);
  SetWriteBehind(dbf, exclusive);
  if (!exclusive) RetakeLocks(*area);
  return 0;
}

}  // namespace sorvel
