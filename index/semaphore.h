// semaphore: how the programs that share a table's index keep out of each other's way.
// Beside the table (or in SemaphoreDir) lies NAME.@S@, one 4-byte record:
//   0     users logged in (unsigned)
//   1     registered readers, 0 to 127 (signed); a writer sets it to 1 while it holds the file
//   2-3   change counter (unsigned 16-bit, wraps), advanced once at the end of every write
// Every read-modify-write of the record happens under an operating-system lock on bytes 1 to 4;
// each logged-in user holds a shared lock on byte 16 and each registered reader one on byte 17
// for as long as it is registered, so a count no live program backs (one whose program was
// killed) is stale: a writer clears the readers, the last live user to leave the users;
// a writer holds that lock from LOCKSEMAPHORE to UNLOCKSEMAPHORE and starts only when no reader
// is registered. Logging in and out is serialised further by the table's header-byte lock. The
// first user creates the file, the last one deletes it, and a user who finds nobody holding it
// open recreates it, which clears counts left by programs that ended abnormally. For a table
// open exclusively nothing here does anything.
//
// Reads come in two spans. A long one (a check of every key, or a program's own protection held
// across calls) registers as above. A brief one never outlasts one call into the library (a Find,
// a step, an ordered move) and writes nothing: it reads the record once, for the counter. While
// the counter shows no change since this program last looked, the nodes it keeps are the file's
// as they were when that change ended, so a read that finds every node it needs among them reads
// nothing else and locks nothing. The first node it must read from the file, and any read after
// a change by others, is read under a shared lock on bytes 1 to 4, held to the end of the span;
// when taking that lock shows the counter moved, what the read took from the kept nodes may be
// older than the file, so the read is given up and made again under the lock. A writer keeps its
// guarantees: it holds that lock exclusively for its whole change, so no node is read from the
// file while a change is half done and no change starts while such a read is under way; a change
// ends by advancing the counter, so no reader goes on with nodes it makes stale; a killed
// reader's lock goes with its open file; and as nothing is held across a return, a reader idle
// between calls keeps nobody waiting. Older programs, which only register, meet a brief reader at that lock alone,
// as they meet each other there. A read that steps for long lets writers in between two steps,
// each of which first catches up with changes. Whoever finds the lock taken when it wants it
// exclusively (a writer, a login, a registration) holds byte 18 while it tries again, and brief
// reads look at byte 18 often enough to stand back while it is held, so a stream of brief
// readers cannot keep a writer out.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/file_io.h"

namespace sorvel {

inline constexpr size_t kSemaphoreRecordSize = 4;
inline constexpr size_t kSemaphoreUsersByte = 0;
inline constexpr size_t kSemaphoreReadersByte = 1;
inline constexpr size_t kSemaphoreCounter = 2;
inline constexpr uint64_t kSemaphoreLockOffset = 1;
inline constexpr uint64_t kSemaphoreLockLength = 4;
inline constexpr uint64_t kUserPresenceByte = 16;
inline constexpr uint64_t kReaderPresenceByte = 17;
inline constexpr uint64_t kWriterWaitingByte = 18;
inline constexpr int8_t kMaxSemaphoreReaders = 127;
inline constexpr const char* kSemaphoreExtension = "@S@";

struct SemaphoreSettings {
  std::string SemaphoreDir;        // empty: beside the table
  uint32_t SemaphoreTimeout = 100;  // seconds a writer waits for readers; 0 waits without limit
  // Off: a table opened read-only reads its index without the file, for a folder it cannot write.
  bool ReadersUseFile = true;
};
inline SemaphoreSettings semaphore_settings;

enum class SemaphoreOp : uint8_t {
  kLogin = 0,
  kLogout = 1,
  kIncRead = 2,
  kDecRead = 3,
  kLockSemaphore = 4,
  kUnlockSemaphore = 5,
};
const char* SemaphoreOpName(SemaphoreOp op);  // "LOGIN", "LOGOUT", ...

// The semaphore file of a table file, by the current settings.
std::string SemaphoreFileNameFor(const std::string& table_file_name);

// The table a semaphore serves: its open file carries the header-byte lock.
struct SemaphoreTable {
  File& file;
  const std::string& file_name;
  bool exclusive;
};

enum class ReadSpan : uint8_t {
  kBrief,  // within one call: a shared lock on the record, nothing written
  kLong,   // may last: registered as a reader (INCREAD and DECREAD)
};

// One workarea's use of a semaphore file. Failures are reported with SetErrorOrRaise, so they
// surface while CheckErrors is off; an imbalance of the nesting procedures with SetError.
class IndexSemaphore {
 public:
  void Handle(SemaphoreOp op, const SemaphoreTable& table);
  // Nested read and write protection: the first on acts, the matching last off undoes it. The
  // span of the first read protection holds for those nested in it.
  void SetReadSemaphoreProc(bool on, const SemaphoreTable& table, ReadSpan span = ReadSpan::kLong);
  void SetLockSemaphoreProc(bool on, const SemaphoreTable& table);

  // Between two steps of a brief read that has lasted a while (a move over many hidden records):
  // lets a waiting writer in and reads on, as a new call would. The step after it catches up.
  void YieldToWriters();
  // Before a node is read from the file within a brief read: takes the shared lock the read put
  // off. False when it could not, or when the counter moved since the read began (the read gives
  // up quietly; TakeSnapshotLost then tells its caller to catch up and read again).
  bool ProtectReads();
  bool TakeSnapshotLost();
  // Takes the shared lock now, for a brief read that starts from nothing kept (it catches up
  // after).
  void LockBriefRead();

  bool logged_in() const { return logged_in_; }
  const std::string& file_name() const { return file_name_; }
  uint8_t users_at_login() const { return users_at_login_; }
  // Another program finished a change since this one last looked; MarkSeen after catching up.
  bool ChangedByOthers() const { return counter() != counter_seen_; }
  void MarkSeen() { counter_seen_ = counter(); }
  uint16_t counter() const;

 private:
  void Login(const SemaphoreTable& table);
  void Logout(const SemaphoreTable& table);
  void Dispatch(SemaphoreOp op, const SemaphoreTable& table, ReadSpan span);
  void IncRead(ReadSpan span);
  void DecRead();
  void BeginBriefRead();
  bool TakeSharedLock();
  void EndBriefRead();
  void LockForWriting();
  void UnlockAfterWriting();

  // Marks itself waiting while another holds the lock, so brief readers let it in.
  bool TakeOsLock();
  void ReportLockTimeout(uint16_t failure);
  // With the record lock held: true when no other program holds a reader's presence lock.
  bool NoLiveReader();
  bool ReleaseOsLock();
  bool ReadRecord();
  bool WriteRecord();
  void Fail(uint16_t code, const std::string& what);
  void ReportTimeout();

  File file_;
  std::string file_name_;
  const char* op_ = "";
  std::array<uint8_t, kSemaphoreRecordSize> record_{};
  bool logged_in_ = false;
  uint8_t users_at_login_ = 0;
  uint16_t counter_seen_ = 0;
  bool holds_lock_ = false;
  bool registered_reader_ = false;
  bool brief_reader_ = false;
  bool brief_locked_ = false;   // the brief read holds the shared lock on the record
  bool snapshot_lost_ = false;  // another program's change came to light within the brief read
  std::chrono::steady_clock::time_point writer_looked_at_{};
  std::chrono::steady_clock::time_point brief_read_since_{};
  int read_nesting_ = 0;   // inside Handle
  int write_nesting_ = 0;  // inside Handle
  int read_proc_nesting_ = 0;
  int lock_proc_nesting_ = 0;
};

}  // namespace sorvel
