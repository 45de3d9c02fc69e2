// file_io: the file layer under the engine, on POSIX descriptors.
// Opens take a DOS-style mode byte: the low bits are the access (0 read, 1 write, 2 read-write),
// the high nibble the sharing (0x00 compatibility, 0x10 deny all, 0x20 deny write, 0x30 deny read,
// 0x40 deny none). Sharing is emulated with an open-file-description lock on one byte far above all
// data and lock regions: shared for a sharing open, exclusive for a deny-all open, so programs keep
// each other out with code 32. Every failure comes back as one of the library's codes 1 to 162.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sorvel {

inline constexpr uint8_t kAccessRead = 0x00;
inline constexpr uint8_t kAccessWrite = 0x01;
inline constexpr uint8_t kAccessReadWrite = 0x02;
inline constexpr uint8_t kAccessMask = 0x07;
inline constexpr uint8_t kShareCompatibility = 0x00;
inline constexpr uint8_t kShareDenyAll = 0x10;
inline constexpr uint8_t kShareDenyWrite = 0x20;
inline constexpr uint8_t kShareDenyRead = 0x30;
inline constexpr uint8_t kShareDenyNone = 0x40;
inline constexpr uint8_t kShareMask = 0x70;

// The byte whose lock carries the sharing mode; far above the record lock region at 0x40000000.
inline constexpr uint64_t kShareModeByte = 0x7FFF'FFFF'0000'0000;

// The file-open mode used when a caller gives none; read-write in compatibility sharing.
// Writes stay in the operating system's cache until FlushFile, as no program sharing the files
// commits each one; with `synchronous_writes` every write is on disk before it returns, for
// callers who would rather lose speed than the last records to a power cut.
struct FileSettings {
  uint8_t file_mode = kAccessReadWrite;
  bool synchronous_writes = false;
};
inline FileSettings file_settings;

// How often the file layer has asked the disk to commit; tests see the settings reach it.
struct FileCounts {
  uint64_t flushes = 0;
};
inline FileCounts file_counts;

// A seam for tests of crashes and full disks: once `writes_left` more writes have been made, every
// write that would make a file longer fails as on a full disk, or the next write ends the process
// at once as a kill would. -1: never.
struct FileFaults {
  int64_t writes_left = -1;
  bool end_process = false;
};
inline FileFaults file_faults;

uint16_t CodeFromErrno(int error_number);

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Each returns 0 or the failure's code.
  uint16_t Open(const std::string& name, uint8_t mode);
  // Creates or truncates. Like every create below it never follows a symbolic link and refuses
  // anything but a regular file, so a link planted in a shared folder cannot aim it elsewhere.
  uint16_t Create(const std::string& name, uint8_t mode);
  uint16_t CreateNew(const std::string& name, uint8_t mode);     // fails when the name exists
  uint16_t OpenOrCreate(const std::string& name, uint8_t mode);  // never truncates
  // A new empty file of the owner's alone in `directory` (the temporary one when empty), named
  // from `prefix`; its name is returned in `name`. The file is kept open: never reopened by name.
  uint16_t CreateUnique(const std::string& directory, const std::string& prefix, std::string* name);
  uint16_t ReadAt(uint64_t offset, void* buffer, size_t length, size_t* received);
  uint16_t WriteAt(uint64_t offset, const void* buffer, size_t length);
  uint16_t Size(uint64_t* size) const;
  uint16_t Truncate(uint64_t size);
  uint16_t Flush();
  uint16_t Close();

  // Byte-range locks of this open file description; never waiting. A range another open holds
  // fails with code 33.
  uint16_t Lock(uint64_t offset, uint64_t length, bool exclusive);
  uint16_t Unlock(uint64_t offset, uint64_t length);
  // Whether another open file description holds any lock on part of the range; false when that
  // cannot be told.
  bool LockedByOthers(uint64_t offset, uint64_t length) const;

  // Write-behind, for a file nobody else reads while we have it open (exclusive use): writes that
  // make the file longer are gathered, up to `capacity` bytes, and reach the file in one write,
  // and a write inside the gathered bytes changes them there. Every other call that needs the
  // file as it is (a read of those bytes, the size, a truncation, a lock, a flush, a view,
  // closing) writes them first. 0 writes what is held and holds no more. 0 or the failure's code.
  uint16_t HoldWrites(size_t capacity);
  // Writes what is held; 0 or the failure's code.
  uint16_t WriteHeld() const;
  // While writes are held, the file's length with them, asked of no one: nobody else writes the
  // file. False when writes are not held.
  bool HeldLength(uint64_t* length) const;
  // The failure of writing held bytes, kept until taken: the writes had been reported done, so
  // the owner must learn of it whichever call wrote them.
  uint16_t held_failure() const { return held_failure_; }
  uint16_t TakeHeldFailure() { return std::exchange(held_failure_, 0); }

  bool IsOpen() const { return descriptor_ >= 0; }
  // Whoever works on the descriptor itself sees the file as written: held bytes go first.
  int descriptor() const {
    WriteHeld();
    return descriptor_;
  }
  uint8_t mode() const { return mode_; }

 private:
  uint16_t OpenWith(const std::string& name, uint8_t mode, int create_flags, bool truncate);
  uint16_t Adopt(int descriptor, uint8_t mode, bool truncate);
  uint16_t TakeShareLock(uint8_t mode);
  uint16_t WriteThrough(uint64_t offset, const void* buffer, size_t length) const;
  bool Hold(uint64_t offset, const void* buffer, size_t length);
  bool HeldOverlaps(uint64_t offset, size_t length) const;

  int descriptor_ = -1;
  uint8_t mode_ = 0;
  // The write-behind: bytes from held_at_ not yet written, and the file's length on disk. Writing
  // them changes nothing a reader of the file could tell apart, so a const call may do it.
  size_t held_capacity_ = 0;
  mutable std::vector<uint8_t> held_;
  mutable uint64_t held_at_ = 0;
  mutable uint64_t disk_size_ = 0;
  mutable uint16_t held_failure_ = 0;
};

// A view of a file's first bytes, mapped into memory. Writes made through the file's descriptor
// show in the view at once and the other way round (one page cache); bytes past the view need a
// new Map. A view may reach past the file's end, but only bytes inside the file may be touched.
class FileView {
 public:
  FileView() = default;
  ~FileView();
  FileView(FileView&& other) noexcept;
  FileView& operator=(FileView&& other) noexcept;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  // 0 or the failure's code. A writable view needs a file open for writing.
  // Held writes of the file are written first.
  uint16_t Map(const File& file, uint64_t length, bool writable = false);
  void Unmap();
  const uint8_t* data() const { return data_; }
  uint8_t* writable_data() const { return writable_ ? data_ : nullptr; }
  // Bytes changed through writable_data(); with synchronous writes they are put on disk now.
  uint16_t Written(uint64_t offset, uint64_t length);
  uint64_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  bool writable_ = false;
};

}  // namespace sorvel
