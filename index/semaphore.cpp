// semaphore: logging in and out, read and write protection on the semaphore file.
#include "index/semaphore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <utility>

#include "dates/TimeDate.h"
#include "engine/dbf4.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

// A failed lock is tried again this many times, a short pause apart: about ten seconds in all
// (the semaphore's own lock is tried for as long, in shorter pauses).
constexpr int kLockRetries = 1000;
constexpr auto kLockPause = std::chrono::milliseconds(10);
// A writer waiting for readers, and whoever waits for the semaphore's lock, look again after
// this pause.
constexpr auto kReaderPause = std::chrono::milliseconds(1);
// A brief read looks for a waiting writer at most this often, and after every attempt of its own
// that failed: a writer marked waiting finds new readers standing back by its next attempt or so.
constexpr auto kWriterLookInterval = std::chrono::milliseconds(1);
// A brief read that steps for longer than this lets writers in between two steps.
constexpr auto kBriefReadLimit = std::chrono::milliseconds(100);
constexpr const char* kCrLf = "\r\n";

constexpr const char* kOpNames[] = {"LOGIN",   "LOGOUT",        "INCREAD",
                                    "DECREAD", "LOCKSEMAPHORE", "UNLOCKSEMAPHORE"};

// Codes a create gives when another program has the file open.
bool FileInUse(uint16_t failure) {
  for (uint16_t in_use : {3, 5, 32, 150, 162, 163}) {
    if (failure == in_use) return true;
  }
  return false;
}

// A symbolic link, a pipe or a device where the semaphore belongs.
bool IsRegularFileOrAbsent(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

// The same byte LockHeaderByte locks for the selected workarea; the semaphore is handed its table
// file rather than a workarea, so it locks the byte on that file.
uint16_t LockHeaderByteOffset(File& table) { return table.Lock(kHeaderByteOffset, 1, true); }
uint16_t UnlockHeaderByteOffset(File& table) { return table.Unlock(kHeaderByteOffset, 1); }

// "[Database Semaphore]": the table's header byte for the span of a login or logout, retried like
// the semaphore lock, and released however the span ends (a report may raise).
class TableGuard {
 public:
  TableGuard(File& table, const std::string& file, const char* op) : table_(table) {
    for (int attempt = 0; attempt <= kLockRetries && !locked_; ++attempt) {
      locked_ = LockHeaderByteOffset(table_) == 0;
      if (!locked_) std::this_thread::sleep_for(kLockPause);
    }
    if (!locked_) {
      SetErrorOrRaise(1202, "Cannot lock database for: " + file + " Action=" + op + " [Database Semaphore]");
    }
  }
  ~TableGuard() {
    if (locked_) UnlockHeaderByteOffset(table_);
  }
  TableGuard(const TableGuard&) = delete;
  TableGuard& operator=(const TableGuard&) = delete;
  bool locked() const { return locked_; }

 private:
  File& table_;
  bool locked_ = false;
};

}  // namespace

const char* SemaphoreOpName(SemaphoreOp op) { return kOpNames[static_cast<int>(op)]; }

std::string SemaphoreFileNameFor(const std::string& table_file_name) {
  const std::string name = ChangeExtension(table_file_name, kSemaphoreExtension);
  const std::string& dir = semaphore_settings.SemaphoreDir;
  if (dir.empty()) return name;
  const FileNameParts parts = SplitFileName(name);
  return dir + (dir.back() == '/' ? "" : "/") + parts.base + parts.extension;
}

uint16_t IndexSemaphore::counter() const {
  return static_cast<uint16_t>(record_[kSemaphoreCounter] | record_[kSemaphoreCounter + 1] << 8);
}

void IndexSemaphore::Fail(uint16_t failure, const std::string& what) {
  SetErrorOrRaise(failure, what + file_name_ + " " + op_);
}

bool IndexSemaphore::TakeOsLock() {
  uint16_t failure = 0;
  bool waiting = false;
  const auto deadline = std::chrono::steady_clock::now() + kLockRetries * kLockPause;
  for (;;) {
    failure = file_.Lock(kSemaphoreLockOffset, kSemaphoreLockLength, true);
    if (failure == 0) {
      holds_lock_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    // Brief readers stand back within a pause while it is marked, and another taker of the
    // lock is soon done.
    if (!waiting) waiting = file_.Lock(kWriterWaitingByte, 1, true) == 0;
    std::this_thread::sleep_for(kReaderPause);
  }
  if (waiting) file_.Unlock(kWriterWaitingByte, 1);
  if (holds_lock_) return true;
  ReportLockTimeout(failure);
  return false;
}

void IndexSemaphore::ReportLockTimeout(uint16_t failure) {
  SetErrorOrRaise(1202, std::string("10 second timeout: Cannot lock index semaphore file: ") + file_name_ +
                            " " + op_ + kCrLf + "Possible cause: Network lock limit exceeded" + kCrLf +
                            " Lock result code: " + std::to_string(failure));
}

bool IndexSemaphore::ReleaseOsLock() {
  if (!holds_lock_) return true;
  holds_lock_ = false;
  // A write inside this program's own locked brief read goes back to the read's shared lock.
  const uint16_t failure = brief_locked_ ? file_.Lock(kSemaphoreLockOffset, kSemaphoreLockLength, false)
                                         : file_.Unlock(kSemaphoreLockOffset, kSemaphoreLockLength);
  if (failure != 0) {
    Fail(failure, "Cannot unlock index semaphore file: ");
    return false;
  }
  return true;
}

bool IndexSemaphore::ReadRecord() {
  size_t received = 0;
  const uint16_t failure = file_.ReadAt(0, record_.data(), record_.size(), &received);
  return failure == 0 && received == record_.size();
}

bool IndexSemaphore::WriteRecord() { return file_.WriteAt(0, record_.data(), record_.size()) == 0; }

void IndexSemaphore::ReportTimeout() {
  SetErrorOrRaise(1202, std::to_string(semaphore_settings.SemaphoreTimeout) + " second timeout, cannot read: " +
                            file_name_ + kCrLf + "Possible cause: Other user's program has terminated abnormally." +
                            kCrLf + "Cure: Log all users of this application off the network," + kCrLf +
                            "then delete " + file_name_);
}

void IndexSemaphore::Handle(SemaphoreOp op, const SemaphoreTable& table) {
  Dispatch(op, table, ReadSpan::kLong);
}

void IndexSemaphore::Dispatch(SemaphoreOp op, const SemaphoreTable& table, ReadSpan span) {
  if (table.exclusive) return;
  if (!logged_in_ && op != SemaphoreOp::kLogin) return;
  op_ = SemaphoreOpName(op);
  switch (op) {
    case SemaphoreOp::kLogin: return Login(table);
    case SemaphoreOp::kLogout: return Logout(table);
    case SemaphoreOp::kIncRead: return IncRead(span);
    case SemaphoreOp::kDecRead: return DecRead();
    case SemaphoreOp::kLockSemaphore: return LockForWriting();
    case SemaphoreOp::kUnlockSemaphore: return UnlockAfterWriting();
  }
}

void IndexSemaphore::Login(const SemaphoreTable& table) {
  if (logged_in_) return;
  file_name_ = SemaphoreFileNameFor(table.file_name);
  TableGuard guard(table.file, file_name_, op_);
  if (!guard.locked()) return;
  auto fail = [&](uint16_t failure, const std::string& what, bool database) {
    file_.Close();
    holds_lock_ = false;
    SetErrorOrRaise(failure, what + file_name_ + (database ? std::string(" Action=") + op_ + " [Database Semaphore]"
                                                          : std::string(" ") + op_));
  };
  // Never a link and never truncated: a link planted in a shared folder must not make every
  // user of the table empty the file it points to. The record is rewritten in place.
  const uint16_t created = file_.OpenOrCreate(file_name_, kAccessReadWrite | kShareDenyAll);
  if (created == code::kAccessDenied && !IsRegularFileOrAbsent(file_name_)) {
    return fail(created, "Semaphore is not a regular file: ", false);
  }
  if (created == 0) {
    // The first user: nobody else has the file open, so its counts start afresh.
    record_.fill(0);
    if (!WriteRecord()) return fail(code::kDiskWriteError, "Cannot write to: ", true);
    file_.Close();
    if (const uint16_t failure = file_.OpenOrCreate(file_name_, kAccessReadWrite | kShareDenyNone)) {
      return fail(failure, "Cannot open: ", true);
    }
    if (!TakeOsLock()) {
      file_.Close();
      return;
    }
    if (!ReadRecord()) record_.fill(0);
  } else if (FileInUse(created)) {
    if (const uint16_t failure = file_.OpenOrCreate(file_name_, kAccessReadWrite | kShareDenyNone)) {
      return fail(failure, "Cannot open: ", false);
    }
    if (!TakeOsLock()) {
      file_.Close();
      return;
    }
    if (!ReadRecord()) return fail(code::kDiskReadError, "Cannot read: ", false);
  } else {
    return fail(created, "Cannot open/create: ", false);
  }
  // The user's presence lock lasts as long as its open file, so a killed user's registration
  // is known for what it is.
  if (const uint16_t failure = file_.Lock(kUserPresenceByte, 1, false)) {
    return fail(failure, "Cannot lock index semaphore file: ", false);
  }
  record_[kSemaphoreUsersByte] = static_cast<uint8_t>(record_[kSemaphoreUsersByte] + 1);
  users_at_login_ = record_[kSemaphoreUsersByte];
  if (!WriteRecord()) return fail(code::kDiskWriteError, "Cannot write to: ", false);
  ReleaseOsLock();
  counter_seen_ = counter();
  logged_in_ = true;
}

void IndexSemaphore::Logout(const SemaphoreTable& table) {
  TableGuard guard(table.file, file_name_, op_);
  if (!guard.locked()) return;
  if (holds_lock_ || TakeOsLock()) {
    if (ReadRecord()) {
      if (registered_reader_ && record_[kSemaphoreReadersByte] > 0) --record_[kSemaphoreReadersByte];
      if (record_[kSemaphoreUsersByte] > 0) --record_[kSemaphoreUsersByte];
      // Users whose programs ended without logging out hold no presence lock: when no other
      // program holds one, this was the last user.
      file_.Unlock(kUserPresenceByte, 1);
      if (file_.Lock(kUserPresenceByte, 1, true) == 0) {
        record_[kSemaphoreUsersByte] = 0;
        record_[kSemaphoreReadersByte] = 0;
        file_.Unlock(kUserPresenceByte, 1);
      }
      WriteRecord();
    }
    const bool last_user = record_[kSemaphoreUsersByte] == 0;
    ReleaseOsLock();
    file_.Close();
    if (last_user) ::unlink(file_name_.c_str());
  }
  const int read_proc = read_proc_nesting_;
  const int lock_proc = lock_proc_nesting_;
  *this = IndexSemaphore{};
  read_proc_nesting_ = read_proc;
  lock_proc_nesting_ = lock_proc;
}

bool IndexSemaphore::NoLiveReader() {
  if (file_.Lock(kReaderPresenceByte, 1, true) != 0) return false;
  // The test lock takes the place of a presence lock this program may hold itself.
  if (registered_reader_) file_.Lock(kReaderPresenceByte, 1, false);
  else file_.Unlock(kReaderPresenceByte, 1);
  return !registered_reader_;
}

void IndexSemaphore::IncRead(ReadSpan span) {
  if (++read_nesting_ != 1) return;
  if (holds_lock_ || registered_reader_ || brief_reader_) return;
  if (span == ReadSpan::kBrief) return BeginBriefRead();
  if (!TakeOsLock()) return;
  // The presence lock comes before the count, so a writer never sees a count without it.
  if (const uint16_t failure = file_.Lock(kReaderPresenceByte, 1, false)) {
    ReleaseOsLock();
    return Fail(failure, "Cannot lock index semaphore file: ");
  }
  registered_reader_ = true;
  if (!ReadRecord()) {
    ReleaseOsLock();
    return Fail(code::kDiskReadError, "Cannot read: ");
  }
  auto& readers = reinterpret_cast<int8_t&>(record_[kSemaphoreReadersByte]);
  if (readers < kMaxSemaphoreReaders) ++readers;
  if (!WriteRecord()) {
    ReleaseOsLock();
    return Fail(code::kDiskWriteError, "Cannot write to: ");
  }
  ReleaseOsLock();
}

void IndexSemaphore::DecRead() {
  if (--read_nesting_ < 0) {
    read_nesting_ = 0;
    return Fail(code::kInternalError, "Unbalanced IncRead/DecRead for semaphore file: ");
  }
  if (read_nesting_ != 0) return;
  if (brief_reader_) return EndBriefRead();
  if (holds_lock_ || !registered_reader_) return;
  if (!TakeOsLock()) return;
  registered_reader_ = false;
  if (!ReadRecord()) {
    ReleaseOsLock();
    return Fail(code::kDiskReadError, "Cannot read: ");
  }
  auto& readers = reinterpret_cast<int8_t&>(record_[kSemaphoreReadersByte]);
  if (readers > 0) --readers;
  const bool written = WriteRecord();
  file_.Unlock(kReaderPresenceByte, 1);
  if (!written) {
    ReleaseOsLock();
    return Fail(code::kDiskWriteError, "Cannot write to: ");
  }
  ReleaseOsLock();
}

void IndexSemaphore::BeginBriefRead() {
  brief_reader_ = true;
  // While nobody changed the file, the nodes kept are its current ones, and a read that finds
  // them all needs no lock; the first node to be read from the file takes it (ProtectReads).
  if (ReadRecord() && !ChangedByOthers()) return;
  LockBriefRead();
}

bool IndexSemaphore::TakeSharedLock() {
  uint16_t failure = 0;
  auto now = std::chrono::steady_clock::now();
  const auto deadline = now + kLockRetries * kLockPause;
  for (bool first = true;; first = false) {
    // A waiting writer goes first; the lock fails while a writer holds it for its change.
    const bool look = !first || now - writer_looked_at_ >= kWriterLookInterval;
    if (look) writer_looked_at_ = now;
    failure = look && file_.LockedByOthers(kWriterWaitingByte, 1)
                  ? code::kLockViolation
                  : file_.Lock(kSemaphoreLockOffset, kSemaphoreLockLength, false);
    if (failure == 0 || now > deadline) break;
    std::this_thread::sleep_for(kReaderPause);
    now = std::chrono::steady_clock::now();
  }
  if (failure != 0) {
    ReportLockTimeout(failure);
    return false;
  }
  brief_locked_ = true;
  brief_read_since_ = now;
  if (!ReadRecord()) {
    Fail(code::kDiskReadError, "Cannot read: ");
    return false;
  }
  return true;
}

void IndexSemaphore::LockBriefRead() {
  if (brief_reader_ && !brief_locked_ && !holds_lock_) TakeSharedLock();
}

bool IndexSemaphore::ProtectReads() {
  if (!brief_reader_) return true;
  if (snapshot_lost_) return false;
  if (brief_locked_ || holds_lock_) return true;
  if (!TakeSharedLock()) return false;
  // What the read took from the nodes kept may be older than the node it now reads.
  snapshot_lost_ = ChangedByOthers();
  return !snapshot_lost_;
}

bool IndexSemaphore::TakeSnapshotLost() { return std::exchange(snapshot_lost_, false); }

void IndexSemaphore::EndBriefRead() {
  brief_reader_ = false;
  snapshot_lost_ = false;
  if (!std::exchange(brief_locked_, false)) return;
  if (holds_lock_) return;  // inside this program's own write, which releases the lock
  if (const uint16_t failure = file_.Unlock(kSemaphoreLockOffset, kSemaphoreLockLength)) {
    Fail(failure, "Cannot unlock index semaphore file: ");
  }
}

void IndexSemaphore::YieldToWriters() {
  if (!brief_locked_ || holds_lock_) return;
  if (std::chrono::steady_clock::now() - brief_read_since_ < kBriefReadLimit) return;
  EndBriefRead();
  BeginBriefRead();
}

void IndexSemaphore::LockForWriting() {
  if (++write_nesting_ != 1 || holds_lock_) return;
  const uint32_t timeout = semaphore_settings.SemaphoreTimeout;
  auto passed = [timeout](int64_t since) { return timeout != 0 && ElapsedSeconds() - since > timeout; };
  const int64_t start = ElapsedSeconds();
  auto readers = [this] { return static_cast<int8_t>(record_[kSemaphoreReadersByte]); };
  for (;;) {
    const int64_t round_start = ElapsedSeconds();
    // A read that keeps failing is a broken file, not a busy one: it is not waited on forever.
    int failed_reads = 0;
    while (!ReadRecord()) {
      if (passed(round_start)) return ReportTimeout();
      if (++failed_reads > kLockRetries) return Fail(code::kDiskReadError, "Cannot read: ");
      std::this_thread::sleep_for(kLockPause);
    }
    if (!TakeOsLock()) return;
    if (!ReadRecord()) {
      ReleaseOsLock();
      return Fail(code::kDiskReadError, "Cannot read: ");
    }
    if (readers() <= 0) break;
    // Registrations whose programs have ended hold no presence lock: they do not count.
    if (NoLiveReader()) {
      record_[kSemaphoreReadersByte] = 0;
      break;
    }
    ReleaseOsLock();
    if (passed(start)) break;
    std::this_thread::sleep_for(kReaderPause);
  }
  if (readers() > 0) {
    ReleaseOsLock();
    return ReportTimeout();
  }
  record_[kSemaphoreReadersByte] = 1;  // the writer's mark
  if (!WriteRecord()) {
    ReleaseOsLock();
    return Fail(code::kDiskWriteError, "Cannot write to: ");
  }
}

void IndexSemaphore::UnlockAfterWriting() {
  if (--write_nesting_ < 0) {
    write_nesting_ = 0;
    ReleaseOsLock();
    return Fail(code::kInternalError, "Unbalanced Lock/Unlock for semaphore file: ");
  }
  if (write_nesting_ != 0 || !holds_lock_) return;
  if (!ReadRecord()) return Fail(code::kDiskReadError, "Cannot read: ");
  const uint16_t next = static_cast<uint16_t>(counter() + 1);
  record_[kSemaphoreCounter] = static_cast<uint8_t>(next);
  record_[kSemaphoreCounter + 1] = static_cast<uint8_t>(next >> 8);
  record_[kSemaphoreReadersByte] = 0;
  if (!WriteRecord()) return Fail(code::kDiskWriteError, "Cannot write to: ");
  ReleaseOsLock();
  counter_seen_ = next;  // this program's own change needs no re-read
}

void IndexSemaphore::SetReadSemaphoreProc(bool on, const SemaphoreTable& table, ReadSpan span) {
  if (on) {
    if (read_proc_nesting_++ == 0) Dispatch(SemaphoreOp::kIncRead, table, span);
    return;
  }
  if (--read_proc_nesting_ < 0) {
    read_proc_nesting_ = 0;  // a stray off must not swallow the next on
    return SetError(code::kInternalError, "Non-symmetrical Lock-Unlock [SetReadSemaphoreProc]");
  }
  if (read_proc_nesting_ == 0) Handle(SemaphoreOp::kDecRead, table);
}

void IndexSemaphore::SetLockSemaphoreProc(bool on, const SemaphoreTable& table) {
  if (on) {
    if (lock_proc_nesting_++ == 0) Handle(SemaphoreOp::kLockSemaphore, table);
    return;
  }
  if (--lock_proc_nesting_ < 0) {
    lock_proc_nesting_ = 0;
    return SetError(code::kInternalError, "Non-symmetrical Lock-Unlock [SetLockSemaphoreProc]");
  }
  if (lock_proc_nesting_ == 0) Handle(SemaphoreOp::kUnlockSemaphore, table);
}

}  // namespace sorvel
