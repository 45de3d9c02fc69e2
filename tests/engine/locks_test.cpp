/*
 * Checks a workarea's append, record and header-byte locks from two sides: the engine's own
 * bookkeeping (lock_state, locked_records) and the byte ranges the operating system reports as
 * locked. RangeLocked covers the second side by probing the file through a fresh open. A rival
 * program is played by a HoldingChild, whose success is asserted before the test competes with it.
 * In exclusive use the two sides part, since locks are then bookkeeping without system locks;
 * ReopenTable has to bring them together again.
 */
#include <fcntl.h>
#include <unistd.h>

#include "child_process.h"
#include "engine/dbf4.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::FieldSpec;
using test::HoldingChild;
using test::WorkareaTest;

// The header byte is locked at this offset and the append byte one above it; a record's range is
// its place in the file plus this base.
constexpr uint64_t kLockBase = 0x40000000;
// The header takes 32 + 32 + 1 = 65 bytes and a record 1 + 3 = 4, so record n's lock range starts
// at kLockBase + 65 + (n - 1) * 4.
const std::vector<FieldSpec> kIds = {{"ID", 'C', 3}};
const std::vector<std::string> kTenRecords = {"001", "002", "003", "004", "005",
                                              "006", "007", "008", "009", "010"};

// Whether any open of `file` holds a lock on part of the range, seen from a fresh open of it.
bool RangeLocked(const std::string& file, uint64_t offset, uint64_t length) {
  const int descriptor = open(file.c_str(), O_RDWR);
  // Zeroed because the F_OFD commands require l_pid to be 0.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = static_cast<off_t>(offset);
  probe.l_len = static_cast<off_t>(length);
  // The probe belongs to a new open file description, so locks held through the test's own
  // workarea conflict with it as well. fcntl sets l_type to F_UNLCK when nothing is in the way.
  const bool locked = fcntl(descriptor, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  close(descriptor);
  return locked;
}

// The order is newest first: RLock puts a newly locked record at the front.
std::vector<uint32_t> LockList() { return CurrentWorkarea()->locked_records; }

class LocksTest : public WorkareaTest {};

TEST_F(LocksTest, OneWorkareaHoldsEitherTheAppendLockOrRecordLocks) {
  const std::string table = Table("t.dbf", kIds, kTenRecords);
  for (const char* mode : {"", " EXCLUSIVE"}) {
    SCOPED_TRACE(mode[0] ? "exclusive" : "shared");
    USE(table + mode);
    EXPECT_TRUE(ALock());
    // Asking again for a lock already held succeeds, while the other kind is refused until Unlock.
    EXPECT_TRUE(ALock());
    EXPECT_FALSE(RLock());
    Unlock();
    EXPECT_EQ(CurrentWorkarea()->lock_state, LockState::kNone);

    GO(2);
    EXPECT_TRUE(RLock());
    EXPECT_TRUE(RLock());
    EXPECT_EQ(LockList(), std::vector<uint32_t>{2});
    EXPECT_FALSE(ALock());
    EXPECT_TRUE(IsLocked(2));
    EXPECT_FALSE(IsLocked(3));
    Unlock();
    EXPECT_EQ(CurrentWorkarea()->lock_state, LockState::kNone);
    EXPECT_FALSE(IsLocked(2));
    EXPECT_TRUE(ALock());
    CloseArea();
  }
}

TEST_F(LocksTest, UnlockRecReleasesByNumberOldestNewestOrAll) {
  const std::string table = Table("t.dbf", kIds, kTenRecords);
  USE(table);
  // Reports would raise: UnlockRec records its failures without reporting them.
  error_state.CheckErrors = true;
  error_state.RaiseErrors = true;
  for (int32_t n : {3, 7, 9, 5}) {
    GO(n);
    ASSERT_TRUE(RLock());
  }
  // Locked in the order 3, 7, 9, 5. The oldest, 3, is therefore released from the back and the
  // newest, 5, from the front.
  EXPECT_EQ(LockList(), (std::vector<uint32_t>{5, 9, 7, 3}));
  EXPECT_TRUE(UnlockRec(kUnlockOldest));
  EXPECT_EQ(LockList(), (std::vector<uint32_t>{5, 9, 7}));
  EXPECT_TRUE(UnlockRec(kUnlockNewest));
  EXPECT_EQ(LockList(), (std::vector<uint32_t>{9, 7}));
  EXPECT_FALSE(RangeLocked(table, kLockBase + 65 + 4 * 4, 4));  // record 5 released

  struct Case {
    int32_t n;
    const char* message;
  };
  // Record 4 exists but is not locked; 0 and -4 are neither records nor release codes. A refusal
  // must leave the list as it was.
  const Case refused[] = {
      {4, "Record not locked. [UnlockRec(4)]"},
      {0, "[UnlockRec(0)]"},
      {-4, "[UnlockRec(-4)]"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.n);
    EXPECT_FALSE(UnlockRec(c.n));
    ExpectError(220, c.message);
  }
  EXPECT_EQ(LockList(), (std::vector<uint32_t>{9, 7}));

  EXPECT_TRUE(UnlockRec(9));
  EXPECT_EQ(error_state.ErrorCode, 0);
  EXPECT_EQ(LockList(), std::vector<uint32_t>{7});
  // A second lock beside record 7, so that kUnlockAll has more than one to release.
  GO(1);
  ASSERT_TRUE(RLock());
  EXPECT_TRUE(UnlockRec(kUnlockAll));
  EXPECT_TRUE(LockList().empty());
  EXPECT_EQ(CurrentWorkarea()->lock_state, LockState::kNone);
  EXPECT_EQ(CurrentWorkarea()->record_lock_count, 0);
  for (int32_t n = 1; n <= 10; ++n) EXPECT_FALSE(RangeLocked(table, kLockBase + 65 + (n - 1) * 4, 4));
  EXPECT_TRUE(UnlockRec(kUnlockNewest));  // nothing left to release
}

TEST_F(LocksTest, LocksLieInTheirRegionsAndOnlyInSharedUse) {
  // Header length 289 and record length 117: record 1's range starts at 1 073 742 113.
  const std::string table = test::CreateMovieTable(dir);
  USE(table);
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  ASSERT_TRUE(RLock());  // the empty table's current record is record 1
  // The range covers 117 bytes, 1073742113 to 1073742229: its first and last bytes are locked and
  // the bytes on either side are free.
  EXPECT_TRUE(RangeLocked(table, 1073742113, 1));
  EXPECT_TRUE(RangeLocked(table, 1073742113 + 116, 1));
  EXPECT_FALSE(RangeLocked(table, 1073742112, 1));
  EXPECT_FALSE(RangeLocked(table, 1073742113 + 117, 1));
  EXPECT_FALSE(RangeLocked(table, 0, kLockBase));  // reading the data is never in the way
  Unlock();
  EXPECT_FALSE(RangeLocked(table, 1073742113, 117));

  ASSERT_TRUE(ALock());
  EXPECT_TRUE(RangeLocked(table, kLockBase + 1, 1));
  EXPECT_FALSE(RangeLocked(table, kLockBase, 1));
  EXPECT_FALSE(RangeLocked(table, kLockBase + 2, 1));
  Unlock();
  EXPECT_FALSE(RangeLocked(table, kLockBase + 1, 1));

  ASSERT_TRUE(LockHeaderByte());
  EXPECT_TRUE(RangeLocked(table, kLockBase, 1));
  EXPECT_FALSE(RangeLocked(table, kLockBase + 1, 1));
  UnlockHeaderByte();
  EXPECT_EQ(error_state.ErrorCode, 0);
  EXPECT_FALSE(RangeLocked(table, kLockBase, 1));
  CloseArea();

  // Exclusive use keeps the same bookkeeping but takes no system locks. The 0x10000 bytes probed
  // span the header byte, the append byte and record 1's range at +289.
  USE(table + " EXCLUSIVE");
  EXPECT_TRUE(RLock());
  EXPECT_TRUE(IsLocked(1));
  EXPECT_TRUE(LockHeaderByte());
  EXPECT_FALSE(RangeLocked(table, kLockBase, 0x10000));
  // The record lock has to go first, or the append lock would be refused.
  EXPECT_TRUE(UnlockRec(1));
  EXPECT_TRUE(ALock());
  EXPECT_FALSE(RangeLocked(table, kLockBase, 0x10000));
}

TEST_F(LocksTest, ALockHeldByAnotherProgramFailsAtOnce) {
  const std::string table = Table("t.dbf", kIds, kTenRecords);
  HoldingChild other([&] {
    USE(table);
    return ALock();
  });
  // Without the child's lock in place the refusal below would prove nothing.
  ASSERT_TRUE(other.succeeded());
  USE(table);
  EXPECT_FALSE(ALock());
  EXPECT_EQ(CurrentWorkarea()->lock_state, LockState::kNone);
  // The append lock leaves existing records to whoever locks them.
  GO(4);
  EXPECT_TRUE(RLock());
}

TEST_F(LocksTest, RecordLockedByAnotherProgramFailsAtOnceItsNeighbourDoesNot) {
  const std::string table = Table("t.dbf", kIds, kTenRecords);
  HoldingChild other([&] {
    USE(table);
    GO(5);
    return RLock();
  });
  ASSERT_TRUE(other.succeeded());
  USE(table);
  GO(5);
  EXPECT_FALSE(RLock());
  // IsLocked tells of this workarea's own locks, not of another program's.
  EXPECT_FALSE(IsLocked(5));
  EXPECT_TRUE(LockList().empty());
  GO(6);
  EXPECT_TRUE(RLock());
  // Refused because of this workarea's own lock on record 6; the child holds no append lock.
  EXPECT_TRUE(ALock() == false);
}

TEST_F(LocksTest, ReopenTableSwitchesTheSharingOfASharedTable) {
  const std::string table = Table("t.dbf", kIds, kTenRecords);
  USE(table + " EXCLUSIVE");
  // A table opened with EXCLUSIVE cannot be turned to shared use, unlike one made exclusive by a
  // reopen.
  EXPECT_EQ(ReopenTable(false), code::kAccessDenied);
  EXPECT_TRUE(CurrentWorkarea()->exclusive);
  CloseArea();

  USE(table);
  GO(3);
  ASSERT_TRUE(RLock());
  ASSERT_EQ(ReopenTable(true), 0);
  EXPECT_TRUE(CurrentWorkarea()->exclusive);
  // The system lock on record 3 is gone although the bookkeeping still lists it.
  EXPECT_FALSE(RangeLocked(table, kLockBase, 0x10000));
  {
    // The inner scope ends this child before the table is shared again.
    HoldingChild other([&] {
      USE(table);
      return error_state.ErrorCode == 0;
    });
    EXPECT_FALSE(other.succeeded());
  }
  EXPECT_EQ(ReopenTable(true), 0);  // exclusive from a reopen may be reopened again
  EXPECT_TRUE(IsLocked(3));
  ASSERT_EQ(ReopenTable(false), 0);
  EXPECT_FALSE(CurrentWorkarea()->exclusive);
  // The record lock the bookkeeping kept is an operating-system lock again.
  EXPECT_TRUE(RangeLocked(table, kLockBase + 65 + 2 * 4, 4));
  GO(4);
  EXPECT_EQ(RecNo(), 4u);
  HoldingChild other([&] {
    USE(table);
    return error_state.ErrorCode == 0;
  });
  EXPECT_TRUE(other.succeeded());
  // With another program in, exclusive use cannot be had; the table stays open and shared.
  EXPECT_EQ(ReopenTable(true), code::kSharingViolation);
  EXPECT_FALSE(CurrentWorkarea()->exclusive);
  // Moving and reading prove that the failed reopen left a working table, with record 3 still
  // locked.
  GO(2);
  EXPECT_EQ(error_state.ErrorCode, 0);
  EXPECT_EQ(TypedText(1), "002");
  EXPECT_TRUE(RangeLocked(table, kLockBase + 65 + 2 * 4, 4));
}

TEST_F(LocksTest, OperationsWithoutATableFail) {
  Select(7);
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  // Unlock returns nothing, so the reported error is its one sign of failure.
  const Case cases[] = {
      {"ALock", [] { EXPECT_FALSE(ALock()); }},
      {"RLock", [] { EXPECT_FALSE(RLock()); }},
      {"IsLocked", [] { EXPECT_FALSE(IsLocked(1)); }},
      {"UnlockRec", [] { EXPECT_FALSE(UnlockRec(1)); }},
      {"Unlock", [] { Unlock(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    ExpectError(215, std::string("No database in use [") + c.name + "]  WorkArea = 7");
  }
  // Cleared so that the last check covers just the calls below, which signal a missing table by
  // their result, if they have one, and set no error.
  error_state.ErrorCode = 0;
  EXPECT_FALSE(LockHeaderByte());
  UnlockHeaderByte();
  EXPECT_EQ(ReopenTable(true), code::kNoDatabase);
  EXPECT_EQ(error_state.ErrorCode, 0);
}

}  // namespace
}  // namespace sorvel
