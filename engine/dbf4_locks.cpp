// dbf4_locks: the lock regions of a table file and releasing a workarea's locks.
// Locks lie far beyond any real table data, so they never keep another program from reading:
//   record n      base + header length + (n - 1) * record length, record length bytes
//   append lock   base + 1, 1 byte
#include "engine/dbf4_internal.h"

namespace sorvel {
namespace {

constexpr uint64_t kLockBase = 0x40000000;
constexpr uint64_t kAppendLockOffset = kLockBase + 1;

uint64_t RecordLockOffset(const DbfFile& dbf, uint32_t record_number) {
  return kLockBase + dbf.header_length + static_cast<uint64_t>(record_number - 1) *
                                             dbf.record_length;
}

}  // namespace

void ReleaseLocks(Workarea& area) {
  // An exclusive table holds its locks in the bookkeeping only.
  if (!area.exclusive && area.dbf.file.IsOpen()) {
    for (uint32_t record_number : area.locked_records) {
      area.dbf.file.Unlock(RecordLockOffset(area.dbf, record_number), area.dbf.record_length);
    }
    if (area.lock_state == LockState::kAppendLock) area.dbf.file.Unlock(kAppendLockOffset, 1);
  }
  area.locked_records.clear();
  area.record_lock_count = 0;
  area.lock_state = LockState::kNone;
}

}  // namespace sorvel
