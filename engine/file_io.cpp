// file_io: POSIX files with DOS access and sharing modes.
#include "engine/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "engine/svcommon.h"

namespace sorvel {
namespace {

// Opens, reads, writes, locks and maps files through POSIX descriptors, turning errno values into
// the library's codes. Opens and creates pass through OpenWith to Adopt, which takes the share
// lock before truncating; CreateUnique joins at Adopt. Once HoldWrites sets a capacity, WriteAt
// gathers growing writes in held_, and calls that depend on the file's real contents run WriteHeld
// first, as new ones must. The globals file_settings, file_faults and file_counts are shared by
// all open files.
struct ErrnoCode {
  int error_number;
  uint16_t code;
};

constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, code::kFileNotFound},      {ENOTDIR, code::kPathNotFound},
    {ENAMETOOLONG, code::kPathNotFound}, {ELOOP, code::kPathNotFound},
    {EMFILE, code::kTooManyOpenFiles},  {ENFILE, code::kTooManyOpenFiles},
    {EACCES, code::kAccessDenied},      {EPERM, code::kAccessDenied},
    {EROFS, code::kAccessDenied},       {EISDIR, code::kAccessDenied},
    {EBADF, code::kInvalidHandle},      {ENOMEM, code::kNotEnoughMemory},
    {ENOSPC, code::kDiskWriteError},    {EDQUOT, code::kDiskWriteError},
    {EFBIG, code::kDiskWriteError},     {EAGAIN, code::kLockViolation},
    {EDEADLK, code::kLockViolation},    {EIO, 31},
    {EINVAL, 1},                        {EEXIST, code::kAccessDenied},
};

// The exit status of a process the fault seam ends, as a shell shows a SIGKILL.
constexpr int kKilledStatus = 137;

// Access values other than 0 and 1 open for reading and writing.
int AccessFlags(uint8_t mode) {
  switch (mode & kAccessMask) {
    case kAccessRead: return O_RDONLY;
    case kAccessWrite: return O_WRONLY;
    default: return O_RDWR;
  }
}

std::string TemporaryDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

// The lock belongs to the open file description, not the process, so two opens in one process can
// conflict, and closing one leaves the other's locks in place. The call does not wait. Zeroing the
// struct matters because l_pid must be 0 for this kind of lock.
int SetLock(int descriptor, short type, uint64_t offset, uint64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return fcntl(descriptor, F_OFD_SETLK, &lock);
}

}  // namespace

uint16_t CodeFromErrno(int error_number) {
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.error_number == error_number) return entry.code;
  }
  return 31;  // General failure
}

File::~File() { Close(); }

// The member initialisers have already set descriptor_ to -1, so the Close inside the assignment
// finds nothing to close.
File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    // The source is left at -1, so its destructor cannot close the descriptor now owned here. Held
    // bytes must move along with it, since they are not yet in the file.
    descriptor_ = std::exchange(other.descriptor_, -1);
    mode_ = other.mode_;
    held_capacity_ = std::exchange(other.held_capacity_, 0);
    held_ = std::move(other.held_);
    other.held_.clear();
    held_at_ = other.held_at_;
    disk_size_ = other.disk_size_;
    held_failure_ = std::exchange(other.held_failure_, 0);
  }
  return *this;
}

uint16_t File::Open(const std::string& name, uint8_t mode) { return OpenWith(name, mode, 0, false); }

namespace {

// A new file is always writable by its creator, whatever access the mode asks.
uint8_t CreatorMode(uint8_t mode) {
  // Mode 0x10 becomes 0x12, which also lets a deny-all creator take the exclusive share lock.
  return (mode & kAccessMask) == kAccessRead ? (mode & kShareMask) | kAccessReadWrite : mode;
}

// O_NONBLOCK keeps the open from waiting on a FIFO that has the name; OpenWith clears it
// afterwards. OpenWith also reads these flags to tell a create from a plain open.
constexpr int kCreateFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK;

}  // namespace

uint16_t File::Create(const std::string& name, uint8_t mode) {
  // Truncation is asked of Adopt rather than with O_TRUNC, which would empty a file before its
  // share lock was checked.
  return OpenWith(name, CreatorMode(mode), kCreateFlags, true);
}

uint16_t File::CreateNew(const std::string& name, uint8_t mode) {
  // O_EXCL makes an existing name fail with EEXIST, which the table reports as access denied.
  return OpenWith(name, CreatorMode(mode), kCreateFlags | O_EXCL, false);
}

uint16_t File::OpenOrCreate(const std::string& name, uint8_t mode) {
  return OpenWith(name, CreatorMode(mode), kCreateFlags, false);
}

uint16_t File::CreateUnique(const std::string& directory, const std::string& prefix, std::string* name) {
  Close();
  std::string pattern = directory.empty() ? TemporaryDirectory() : directory;
  if (pattern.back() != '/') pattern.push_back('/');
  pattern += prefix + "XXXXXX";
  // mkstemp makes the file for its owner only and never opens one that exists.
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) return CodeFromErrno(errno);
  // mkstemp does not set close-on-exec, so it is added here to keep the descriptor out of programs
  // started later.
  fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  *name = pattern;
  // The name is handed out before the share lock is tried, so a caller still knows it if Adopt
  // fails.
  return Adopt(descriptor, kAccessReadWrite, false);
}

uint16_t File::OpenWith(const std::string& name, uint8_t mode, int create_flags, bool truncate) {
  Close();
  if (name.empty()) return code::kFileNotFound;
  int descriptor = ::open(name.c_str(), AccessFlags(mode) | create_flags | O_CLOEXEC, 0666);
  // A symbolic link where a file is to be made is refused, not followed.
  if (descriptor < 0) return (create_flags & O_NOFOLLOW) && errno == ELOOP ? code::kAccessDenied : CodeFromErrno(errno);
  struct stat info {};
  // Creates accept regular files alone. A plain open refuses directories, which the system would
  // open for reading, but lets devices and FIFOs through.
  const bool regular_only = (create_flags & O_CREAT) != 0;
  if (fstat(descriptor, &info) == 0 &&
      (S_ISDIR(info.st_mode) || (regular_only && !S_ISREG(info.st_mode)))) {
    ::close(descriptor);
    return code::kAccessDenied;
  }
  if (create_flags & O_NONBLOCK) fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  return Adopt(descriptor, mode, truncate);
}

uint16_t File::Adopt(int descriptor, uint8_t mode, bool truncate) {
  descriptor_ = descriptor;
  mode_ = mode;
  // From here the object owns the descriptor, so both failure paths close it through Close.
  if (uint16_t failure = TakeShareLock(mode)) {
    Close();
    return failure;
  }
  // Truncate only once the sharing lock says nobody else has the file open against us.
  if (truncate && ftruncate(descriptor_, 0) != 0) {
    uint16_t failure = CodeFromErrno(errno);
    Close();
    return failure;
  }
  return 0;
}

// A deny-all open needs the byte to itself; every other open shares it. A lock needs the matching
// access, so a deny-all open without write access can only share the byte with readers.
uint16_t File::TakeShareLock(uint8_t mode) {
  const int access = AccessFlags(mode);
  const bool deny_all = (mode & kShareMask) == kShareDenyAll;
  short type = deny_all && access != O_RDONLY ? F_WRLCK : F_RDLCK;
  // A read lock needs read access, so mode 0x41 goes on without a lock. Mode 0x11 takes the write
  // lock, and mode 0x10 falls back to the read lock.
  if (type == F_RDLCK && access == O_WRONLY) return 0;
  if (SetLock(descriptor_, type, kShareModeByte, 1) == 0) return 0;
  // POSIX allows either errno for a lock that conflicts.
  if (errno == EAGAIN || errno == EACCES) return code::kSharingViolation;
  return CodeFromErrno(errno);
}

uint16_t File::ReadAt(uint64_t offset, void* buffer, size_t length, size_t* received) {
  *received = 0;
  if (descriptor_ < 0) return code::kFileNotOpen;
  // Held bytes outside the requested range can stay in memory; an overlap must reach the file
  // before pread.
  if (HeldOverlaps(offset, length)) {
    if (uint16_t failure = WriteHeld()) return failure;
  }
  auto* bytes = static_cast<char*>(buffer);
  while (*received < length) {
    ssize_t got = ::pread(descriptor_, bytes + *received, length - *received,
                          static_cast<off_t>(offset + *received));
    if (got < 0) {
      if (errno == EINTR) continue;
      return CodeFromErrno(errno);
    }
    // End of file is not a failure: the result is 0 and a received count below length tells the
    // caller.
    if (got == 0) break;
    *received += static_cast<size_t>(got);
  }
  return 0;
}

uint16_t File::WriteAt(uint64_t offset, const void* buffer, size_t length) {
  if (descriptor_ < 0) return code::kFileNotOpen;
  if (held_capacity_ > 0) {
    if (!file_settings.synchronous_writes && Hold(offset, buffer, length)) return 0;
    // With capacity 4096 and 4000 bytes held, 200 more do not fit: the 4000 are written, then the
    // 200 start a new run at the file's new end. A write larger than the capacity, or wholly
    // inside the file on disk, goes on to WriteThrough.
    if (uint16_t failure = WriteHeld()) return failure;
    // Held bytes written, the write may start a new run.
    if (!file_settings.synchronous_writes && Hold(offset, buffer, length)) return 0;
  }
  if (uint16_t failure = WriteThrough(offset, buffer, length)) return failure;
  return file_settings.synchronous_writes ? Flush() : 0;
}

uint16_t File::WriteThrough(uint64_t offset, const void* buffer, size_t length) const {
  if (file_faults.writes_left == 0) {
    if (file_faults.end_process) _exit(kKilledStatus);
    // A full disk refuses only the writes that need new room.
    struct stat info {};
    if (fstat(descriptor_, &info) != 0 || offset + length > static_cast<uint64_t>(info.st_size)) {
      return code::kDiskWriteError;
    }
  }
  // The count stops at 0, so later growing writes keep failing, and -1 is left alone.
  if (file_faults.writes_left > 0) --file_faults.writes_left;
  const auto* bytes = static_cast<const char*>(buffer);
  size_t written = 0;
  uint16_t failure = 0;
  // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped; a signal
  // just repeats the call.
  while (written < length && failure == 0) {
    ssize_t put = ::pwrite(descriptor_, bytes + written, length - written,
                           static_cast<off_t>(offset + written));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      // pwrite gives EBADF on a descriptor opened for reading, so here it means missing access,
      // not a bad handle.
      failure = errno == EBADF ? code::kAccessDenied : CodeFromErrno(errno);
    } else if (put == 0) {
      // Treating no progress as a failure keeps the loop from running forever.
      failure = code::kDiskWriteError;
    } else {
      written += static_cast<size_t>(put);
    }
  }
  // A write cut short by a full disk has still made the file longer.
  if (written > 0) disk_size_ = std::max(disk_size_, offset + written);
  return failure;
}

// Takes a write into the held bytes: inside them, right after them, or as the start of a run that
// makes the file longer. False when it must go to the file.
bool File::Hold(uint64_t offset, const void* buffer, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const uint64_t held_end = held_at_ + held_.size();
  if (!held_.empty() && offset >= held_at_ && offset + length <= held_end) {
    std::copy(bytes, bytes + length, held_.begin() + static_cast<std::ptrdiff_t>(offset - held_at_));
    return true;
  }
  const bool continues = !held_.empty() && offset == held_end;
  // With 100 bytes on disk, 20 bytes at 90 start a run ending at 110, and a write at 110 continues
  // it. One at 120 would leave a gap and is refused, as is one that begins inside the run and
  // passes its end.
  const bool starts = held_.empty() && offset <= disk_size_ && offset + length > disk_size_;
  if (!(continues || starts) || held_.size() + length > held_capacity_) return false;
  if (starts) held_at_ = offset;
  held_.insert(held_.end(), bytes, bytes + length);
  return true;
}

bool File::HeldOverlaps(uint64_t offset, size_t length) const {
  // Ranges that merely touch do not overlap: a read ending at held_at_ needs no write first.
  return !held_.empty() && offset < held_at_ + held_.size() && offset + length > held_at_;
}

uint16_t File::WriteHeld() const {
  if (held_.empty()) return 0;
  uint16_t failure = WriteThrough(held_at_, held_.data(), held_.size());
  // Cleared on failure too, so a later call does not try the same bytes again. The vector keeps
  // its memory for the next run.
  held_.clear();
  if (failure) {
    // What reached the disk before the failure stays; the rest is gone, which the owner learns.
    held_failure_ = failure;
    struct stat info {};
    if (fstat(descriptor_, &info) == 0) disk_size_ = static_cast<uint64_t>(info.st_size);
    return failure;
  }
  return 0;
}

bool File::HeldLength(uint64_t* length) const {
  if (held_capacity_ == 0) return false;
  *length = held_.empty() ? disk_size_ : std::max<uint64_t>(disk_size_, held_at_ + held_.size());
  return true;
}

uint16_t File::HoldWrites(size_t capacity) {
  if (descriptor_ < 0) return code::kFileNotOpen;
  const uint16_t failure = WriteHeld();
  // The new capacity takes effect even if writing the old bytes failed; that failure is still
  // returned at the end.
  held_capacity_ = capacity;
  if (capacity == 0) {
    held_.shrink_to_fit();
    return failure;
  }
  held_.reserve(capacity);
  struct stat info {};
  if (fstat(descriptor_, &info) != 0) {
    // Without the length on disk, Hold could not tell which writes make the file longer, so
    // holding is switched off.
    held_capacity_ = 0;
    return CodeFromErrno(errno);
  }
  disk_size_ = static_cast<uint64_t>(info.st_size);
  return failure;
}

uint16_t File::Size(uint64_t* size) const {
  *size = 0;
  if (descriptor_ < 0) return code::kFileNotOpen;
  if (uint16_t failure = WriteHeld()) return failure;
  // Holding writes means nobody else writes the file: its length is what we made it.
  if (held_capacity_ > 0) {
    *size = disk_size_;
    return 0;
  }
  struct stat info {};
  if (fstat(descriptor_, &info) != 0) return CodeFromErrno(errno);
  *size = static_cast<uint64_t>(info.st_size);
  return 0;
}

uint16_t File::Truncate(uint64_t size) {
  if (descriptor_ < 0) return code::kFileNotOpen;
  // Held bytes must go first, or they would be written after the cut and lengthen the file again.
  if (uint16_t failure = WriteHeld()) return failure;
  if (ftruncate(descriptor_, static_cast<off_t>(size)) != 0) return CodeFromErrno(errno);
  // Hold measures growth from this length, so it must follow the cut.
  disk_size_ = size;
  return file_settings.synchronous_writes ? Flush() : 0;
}

uint16_t File::Flush() {
  if (descriptor_ < 0) return code::kFileNotOpen;
  if (uint16_t failure = WriteHeld()) return failure;
  // Counted before fsync, so attempts that fail are included.
  ++file_counts.flushes;
  return fsync(descriptor_) == 0 ? 0 : CodeFromErrno(errno);
}

uint16_t File::Close() {
  // Closing a closed file succeeds, which lets the destructor and the opens call this freely.
  if (descriptor_ < 0) return 0;
  const uint16_t failure = WriteHeld();
  held_capacity_ = 0;
  // An earlier failure is forgotten here, so an owner who wants it must take it before closing.
  held_failure_ = 0;
  // descriptor_ becomes -1 whatever close returns, because the number must not be closed twice.
  // Closing also releases the locks of this open.
  int result = ::close(std::exchange(descriptor_, -1));
  if (failure) return failure;
  return result == 0 ? 0 : CodeFromErrno(errno);
}

uint16_t File::Lock(uint64_t offset, uint64_t length, bool exclusive) {
  if (descriptor_ < 0) return code::kFileNotOpen;
  if (uint16_t failure = WriteHeld()) return failure;
  // A write lock needs write access, so an exclusive request on a read-only open becomes a shared
  // lock.
  short type = exclusive && AccessFlags(mode_) != O_RDONLY ? F_WRLCK : F_RDLCK;
  if (SetLock(descriptor_, type, offset, length) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return code::kLockViolation;
  return CodeFromErrno(errno);
}

uint16_t File::Unlock(uint64_t offset, uint64_t length) {
  if (descriptor_ < 0) return code::kFileNotOpen;
  if (uint16_t failure = WriteHeld()) return failure;
  return SetLock(descriptor_, F_UNLCK, offset, length) == 0 ? 0 : CodeFromErrno(errno);
}

bool File::LockedByOthers(uint64_t offset, uint64_t length) const {
  if (descriptor_ < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;  // conflicts with every lock, shared or not
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  // The kernel sets F_UNLCK when nothing conflicts. Locks of this same open do not conflict with
  // it, so they are not reported.
  return fcntl(descriptor_, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

FileView::~FileView() { Unmap(); }

FileView::FileView(FileView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      writable_(std::exchange(other.writable_, false)) {}

FileView& FileView::operator=(FileView&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    writable_ = std::exchange(other.writable_, false);
  }
  return *this;
}

uint16_t FileView::Map(const File& file, uint64_t length, bool writable) {
  // The old view goes first, so after a failure the view is empty rather than stale.
  Unmap();
  if (!file.IsOpen()) return code::kFileNotOpen;
  if (uint16_t failure = file.WriteHeld()) return failure;
  // mmap refuses a zero length, so this succeeds with a null data().
  if (length == 0) return 0;
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  // MAP_SHARED carries changes to the file. The mapping needs a descriptor open for reading, so a
  // write-only file fails even for a read-only view.
  void* mapped = mmap(nullptr, length, protection, MAP_SHARED, file.descriptor(), 0);
  if (mapped == MAP_FAILED) return CodeFromErrno(errno);
  data_ = static_cast<uint8_t*>(mapped);
  size_ = length;
  writable_ = writable;
  return 0;
}

uint16_t FileView::Written(uint64_t offset, uint64_t length) {
  if (!file_settings.synchronous_writes || length == 0) return 0;
  if (!writable_ || offset + length > size_) return code::kInvalidParameter;
  // msync wants a page-aligned start.
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, 100 bytes at offset 5000 are synced from 4096 for 1004 bytes.
  const uint64_t start = offset / page * page;
  ++file_counts.flushes;
  return msync(data_ + start, offset + length - start, MS_SYNC) == 0 ? 0 : CodeFromErrno(errno);
}

void FileView::Unmap() {
  // The null test makes repeated calls harmless, as after a move.
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  writable_ = false;
}

}  // namespace sorvel
