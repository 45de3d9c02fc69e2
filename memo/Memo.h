// Memo: the memo file beside a table. The file is a row of blocks; block n starts at n x block size
// and block 0 holds the header. The table's version byte (the memo kind) chooses the layout:
//   0x83 dBase III (.DBT): block size 512; a text memo starts at its block and ends at a 0x1A.
//   0x8B 0x8C dBase IV (.DBT): block size little-endian at header offset 20; a memo starts with
//     FF FF 08 00 and then its length + 8, little-endian.
//   0xF5 FoxPro (.FPT): block size big-endian at header offset 6; a memo starts with its type
//     (1, text) and its length, both big-endian 32-bit.
// A block size of 0 means 512. This library appends memos only, at the block-aligned end of the
// file, each in its file's own form: the FoxPro header in FoxPro files, dBase III text ended by
// 1A 1A in dBase III files, the dBase IV header in all others. dBase III files written by older
// versions of this library hold dBase IV headers, so that form is always tried first, and their
// records hold negated block numbers, read by absolute value.
// The record keeps the first block number in decimal (0 or blanks: no memo).
// A new file is a 24-byte header: the next free block (1), the file's base name at offset 8 (at most
// 8 characters), 0x0102 at offset 18 and the block size at offset 20; block 0 is padded to the block
// size when the first memo is appended. After each append, offset 0 holds the first block past the
// end of the file (big-endian in FoxPro files). Appending holds a one-byte lock at offset 10.
// A memo written whole goes to the file in one write: the padding up to its block, its block
// header, its data. In exclusive use nobody else reads the file while the table is open, so its
// size is kept rather than asked for, and offset 0 is written only when another program may look:
// at close, at FlushFile and at a switch out of exclusive use (with synchronous writes, after
// every memo). What a kill in exclusive use may cost: offset 0 left naming a block before the
// file's end. This library appends at the end of the file and loses nothing, but another program
// that appends where offset 0 says would write over the memos appended since the last flush.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dbf4.h"
#include "engine/file_io.h"
#include "engine/svdbflow.h"

namespace sorvel {

inline constexpr uint8_t kMemoKindDbase3 = 0x83;
inline constexpr uint8_t kMemoKindDbase4 = 0x8B;
inline constexpr uint8_t kMemoKindDbase4Long = 0x8C;
inline constexpr uint8_t kMemoKindFoxPro = 0xF5;
inline constexpr uint8_t kDefaultMemoKind = kMemoKindDbase4;
inline constexpr uint16_t kDefaultMemoBlockSize = 512;
inline constexpr uint16_t kDbase3BlockSize = 512;

// The header of a new file and where each kind keeps its block size.
inline constexpr size_t kMemoHeaderSize = 24;
inline constexpr size_t kMemoNextBlockAt = 0;
inline constexpr size_t kMemoNameAt = 8;
inline constexpr size_t kMemoNameLimit = 8;
inline constexpr size_t kMemoMarkAt = 18;
inline constexpr uint16_t kMemoMark = 0x0102;
inline constexpr size_t kMemoBlockSizeAt = 20;
inline constexpr size_t kFoxProBlockSizeAt = 6;

// The 8 bytes at the start of a memo's first block.
inline constexpr size_t kBlockHeaderSize = 8;
inline constexpr std::array<uint8_t, 4> kDbase4BlockMark = {0xFF, 0xFF, 0x08, 0x00};
inline constexpr uint32_t kFoxProTextBlock = 1;
inline constexpr uint8_t kDbase3MemoEnd = 0x1A;
inline constexpr std::array<uint8_t, 2> kDbase3TextEnd = {kDbase3MemoEnd, kDbase3MemoEnd};

// Appending is serialised between programs by a lock on this byte.
inline constexpr uint64_t kMemoLockOffset = 10;
inline constexpr int kMemoLockAttempts = 11;
// A pause long enough for another program to finish appending its memo; a count of empty loop
// iterations would last only microseconds on a current machine.
inline constexpr std::chrono::milliseconds kMemoLockPause{10};

inline constexpr size_t kMemoBufferSize = 512;  // the transfer buffer of translated tables
inline constexpr size_t kMemoPieceLimit = 32767;
inline constexpr size_t kMaxMemoLines = 1024;
inline constexpr size_t kMemoLineLimit = 254;
inline constexpr uint8_t kSoftReturn = 0x8D;

inline constexpr uint8_t kBlobRead = 1;
inline constexpr uint8_t kBlobWrite = 2;
inline constexpr int8_t kTextUndecided = -1;
inline constexpr int8_t kTextBinary = 0;
inline constexpr int8_t kTextConverted = 1;
inline constexpr uint64_t kNoWindow = UINT64_MAX;

// Error codes of the memo layer.
namespace code {
inline constexpr uint16_t kWriteFault = 29;
inline constexpr uint16_t kReadFault = 30;
inline constexpr uint16_t kInvalidMemoAddress = 1003;
inline constexpr uint16_t kMemoAlreadyOpen = 1007;
inline constexpr uint16_t kCannotLockMemo = 1017;
inline constexpr uint16_t kNoMemoFile = 1019;
}  // namespace code

// The one memo a workarea streams at a time. Offsets are 64-bit: a block number times the block
// size leaves 32 bits.
struct BlobDescriptor {
  bool active = false;
  uint8_t mode = 0;            // kBlobRead or kBlobWrite
  int64_t size = -1;           // data length; -1 while unknown (dBase III text, or being written)
  uint64_t data_start = 0;     // file offset of the first data byte
  uint32_t header_length = 0;  // 8 with a block header, else 0
  int64_t position = 0;        // within the data
  uint32_t block = 0;          // first block (absolute value)
  int8_t text_mode = kTextBinary;
  std::vector<uint8_t> transfer;  // kMemoBufferSize bytes, only with translation procedures
  uint64_t window = kNoWindow;    // offset of the transfer buffer's bytes from the first block
  uint16_t window_fill = 0;       // reading: bytes of the window that came from the file
  uint16_t pending_from = 0;      // writing: the buffered run [pending_from, pending) of the window
  uint16_t pending = 0;
  int64_t written_end = 0;  // writing: the end of the furthest write
  bool end_byte_written = false;  // writing: the data holds a 0x1A, which ends a dBase III text
  bool bytes_lost = false;  // writing: bytes already taken failed to reach the file
  // Writing a whole memo at once (WriteMemo): its bytes may wait for DestroyBlobDescriptor, which
  // reports to the same caller; a stream's reach the file before each write returns.
  bool whole = false;
};

// The memo state of a workarea, from MemoOpen to MemoClose; the workarea holds it.
struct MemoFile : WorkareaExtension {
  ~MemoFile() override;  // a file let go without MemoClose still gets what was held back
  File file;
  std::string name;
  uint8_t kind = kDefaultMemoKind;
  uint16_t block_size = kDefaultMemoBlockSize;
  bool locked = false;
  BlobDescriptor blob;
  // The bytes of the memo being appended, not yet in the file (memo_append.cpp).
  uint64_t run_start = 0;
  std::vector<uint8_t> run;
  // Exclusive use: the file's size as this program left it, and the header's next free block
  // while it is held back.
  std::optional<uint64_t> known_end;
  std::optional<uint32_t> held_next_block;
};

// The table in the selected workarea, as the memo layer needs to know it. The workareas supply
// it once the memo module has started (memo_hooks.cpp); without a source no table is in use.
struct MemoTable {
  uint8_t area = 0;
  DbfFile* dbf = nullptr;  // null when the selected workarea holds no table
  bool exclusive = false;
  int open_mode = -1;  // an open mode set explicitly for the engine, or -1
  std::unique_ptr<WorkareaExtension>* memo_slot = nullptr;  // where the workarea keeps its MemoFile
};
using MemoTableSource = MemoTable (*)();
MemoTableSource SetMemoTableSource(MemoTableSource source);  // returns the previous one
MemoTable SelectedMemoTable();
MemoFile* SelectedMemoFile();  // the selected workarea's, or null

// The memo module: the workareas as the table source and the engine's memo hooks.
void StartMemo();

// Kinds, extensions, block sizes.
uint8_t MemoKindOf(uint8_t version_byte);
const char* MemoExtension(uint8_t version_byte);  // "FPT" for FoxPro tables, "DBT" for the others
uint16_t BlockSizeOf(uint8_t kind, const uint8_t* header, size_t header_length);
uint8_t GetMemoType();

// Creates, or replaces, the memo file named like `file_name` with the extension of the memo kind.
// `operation` names the caller in failure messages ("CreateDbf()", "CreateMemofile()").
void CreateMemofile(const std::string& file_name, uint8_t memo_kind, uint16_t block_size,
                    const std::string& operation);

// Opening and closing with the table (the engine's hooks).
void MemoOpen(const std::string& name);
void MemoClose();
// Writes what exclusive use holds back (the header's next free block) so that another program
// may look; the file's size is asked for again at the next append. 0 or the file's code.
uint16_t SettleMemo(MemoFile& memo);

// Appending: the lock and the block-aligned end of the file (0 on failure); the block header.
uint64_t LockMemoPadAndSeekEOF(const std::string& operation);
void WriteGroupHeader(int64_t block, uint32_t length);

// Streaming one memo of the selected workarea. CreateBlobDescriptor returns the memo's block or
// 0; a read of block 0 is an empty memo.
int32_t CreateBlobDescriptor(bool text_check, int32_t block, uint8_t mode);
void DestroyBlobDescriptor();
size_t ReadBlobStream(void* buffer, size_t count);
size_t WriteBlobStream(const void* buffer, size_t count);
int64_t SeekBlobStream(int64_t offset, int origin);  // origin 0 start, 1 current, 2 end

// Whole memos through the blob stream. ReadMemo gives nothing for block 0 and after a failure
// (ErrorCode tells them apart); WriteMemo appends a memo and returns its block, 0 for empty data.
std::optional<std::string> ReadMemo(int32_t block, bool text_check);
int32_t WriteMemo(std::string_view data, bool text_check);

// The memo line table: a memo cut into lines of at most kMemoLineLimit characters.
enum class MemoLineEnd : uint8_t { kNone, kHard, kSoft };
struct MemoLine {
  std::string text;
  MemoLineEnd end = MemoLineEnd::kNone;
};
bool GetMemo(int32_t block);
const std::vector<MemoLine>& MemoLines();

// The memo text device: a memo read as a text file. A line that ended with a hard return is
// delivered with CR LF; a soft return, a break for length and the last line join the next line.
class MemoTextFile {
 public:
  uint16_t Reset();                    // opens for reading; 0, or 100 when GetMemo failed, 8
  bool ReadLine(std::string& line);    // false at the end or on failure (see io_result)
  bool AtEnd() const;
  void Close();
  uint16_t io_result() const { return io_result_; }

 private:
  friend void AssignMemo(MemoTextFile& text, const int32_t* reference);
  bool bound_ = false;
  bool open_ = false;
  int32_t block_ = 0;
  size_t next_line_ = 0;
  uint16_t io_result_ = 0;
};
void AssignMemo(MemoTextFile& text, const int32_t* reference);  // the hook MemoTextDevice

}  // namespace sorvel
