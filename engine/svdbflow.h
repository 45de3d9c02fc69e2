// svdbflow: the table file. A file is a prolog, field descriptors and a 0x0D terminator, then
// fixed-length records, each a deletion flag (' ' or '*') followed by the fields as text, and one
// 0x1A after the last record. Four header kinds open:
//   standard (0x03 0x83 0x8B 0xF5): 32-byte prolog, 32-byte descriptors;
//   long (0x04 0x8C, dBase 7): 32-byte prolog, 36 bytes of language driver name, 48-byte
//     descriptors, then field properties (dbase7_header.h);
//   visual foxpro (0x30 0x31 0x32): standard descriptors with field flags, then 263 bytes of
//     backlink (foxpro_header.h);
//   short (0x02): 8-byte prolog, 32 slots of 16-byte descriptors, header always 521 bytes.
// A table without fields is a header of the prolog and the terminator (plus the backlink) and
// records of only the deletion flag.
// The prolog holds the update date (bytes 1-3), the record count (4-7), the header length (8-9),
// the record length (10-11), the production-index flag (28) and the language driver byte (29), which
// names the code page of the text (code_pages.h). This module alone reads and writes those bytes;
// the workareas above it see a DbfFile.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/code_pages.h"
#include "engine/binary_fields.h"
#include "engine/file_io.h"

namespace sorvel {

inline constexpr size_t kPrologSize = 32;
inline constexpr size_t kDescriptorSize = 32;
inline constexpr size_t kLongDescriptorSize = 48;
inline constexpr size_t kLongHeaderExtra = 36;  // language driver name and 4 reserved bytes
inline constexpr size_t kShortPrologSize = 8;
inline constexpr size_t kShortDescriptorSize = 16;
inline constexpr size_t kShortDescriptorSlots = 32;
inline constexpr uint16_t kShortHeaderLength = 521;
inline constexpr size_t kFieldNameLimit = 10;
inline constexpr size_t kMaxFields = 255;
// The most records a table holds: record numbers travel as signed 32-bit values, and the position
// past the last record (count + 1) must have a number too. A larger count read from a damaged
// header is cut to it.
inline constexpr uint32_t kMaxRecordCount = 0x7FFF'FFFF;
inline constexpr uint8_t kHeaderTerminator = 0x0D;
inline constexpr uint8_t kEndOfFile = 0x1A;
inline constexpr uint8_t kActiveFlag = ' ';
inline constexpr uint8_t kDeletedFlag = '*';
inline constexpr size_t kProductionIndexByte = 28;
inline constexpr size_t kLanguageByte = 29;
inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kVersionWithMemo = 0x8B;
inline constexpr uint8_t kVersionShort = 0x02;

enum class HeaderKind { kShort, kStandard, kLong, kVisualFoxPro };

// Accepted version bytes and the header kind each selects; HeaderKindOf fails for any other byte.
bool IsAcceptedVersion(uint8_t version);
HeaderKind HeaderKindOf(uint8_t version);
const char* HeaderKindName(HeaderKind kind);  // "short", "standard", "long", "visual foxpro"
// The most characters of a field name the kind keeps: 32 in dBase 7 tables, else 10.
size_t FieldNameLimit(HeaderKind kind);

// File states of an open table: what closing must write.
inline constexpr uint8_t kStateClosed = 0;
inline constexpr uint8_t kStateOpen = 1;       // unchanged
inline constexpr uint8_t kStateRewritten = 2;  // the header date must be updated
inline constexpr uint8_t kStateAppended = 3;   // the record count and end-of-file byte too

struct FieldDescriptor {
  std::string name;  // at most 10 characters (32 in dBase 7 tables), upper case
  // C D F L M N once opened; B G P are read as M. Visual FoxPro and dBase 7 tables add the types
  // of binary_fields.h: I B Y T V Q (G P W read as M) and I + O @.
  char type = 'C';
  uint16_t length = 0;  // above 255 only for the long C fields of FoxPro and Clipper tables
  uint8_t decimals = 0;
  uint16_t offset = 0;  // position in the record; the deletion flag is at 0
  FieldCoding coding = FieldCoding::kText;
  uint8_t flags = 0;  // Visual FoxPro field flags (foxpro_header.h)
  uint32_t autoincrement_next = 0;
  uint8_t autoincrement_step = 0;
  int16_t null_bit = -1;    // its bit in _NullFlags: set when the value is null
  int16_t length_bit = -1;  // V and Q: set when the last byte holds the value's length
  uint32_t descriptor_offset = 0;  // where its descriptor lies in the file
};

// How far reading ahead and holding writes go. In shared use a forward scan reads the records of
// up to `window_bytes` at once and takes later ones from that read while it is younger than
// `window_age`, so a record is at most that much older than one read alone would be; the window is
// dropped on every lock, unlock or write of ours and on any move backward. In exclusive use
// appended records reach the file `held_bytes` at a time.
struct ReadAheadSettings {
  size_t window_bytes = 64 * 1024;
  std::chrono::milliseconds window_age{100};
  size_t held_bytes = 256 * 1024;
};
inline ReadAheadSettings read_ahead_settings;

// The records of the last read ahead in shared use. A window starts small after a drop and grows
// each time a scan reads to its end, so locking every record costs no more than reading it alone.
struct ReadWindow {
  bool enabled = false;
  std::vector<uint8_t> bytes;
  uint32_t first = 0;    // the record at bytes[0]
  uint32_t records = 0;  // whole records in bytes
  uint32_t last_read = 0;  // the record read last, through the window or not
  uint32_t next_records = 0;  // how many the next window reads
  std::chrono::nanoseconds taken{};  // by the coarse monotonic clock
};

// Changes the record bytes after the deletion flag in place.
using TranslateProc = void (*)(uint8_t* bytes, size_t count);

enum class TranslateDirection { kRead, kWrite };

struct DbfFile {
  std::string file_name;
  std::array<uint8_t, kPrologSize> header{};  // the prolog as last read or written
  bool has_memo = false;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  uint8_t field_count = 0;
  std::vector<FieldDescriptor> fields;
  // Visual FoxPro's hidden _NullFlags field, not among `fields`; length 0 when there is none.
  uint16_t null_flags_offset = 0;
  uint16_t null_flags_length = 0;
  std::string language_driver;  // dBase 7
  uint8_t file_state = kStateClosed;
  std::vector<uint8_t> record;  // the raw record last read or about to be written
  uint32_t record_count = 0;
  uint32_t current_record = 0;
  bool eof = false;
  bool bof = false;
  uint8_t sharing_mode = kAccessReadWrite;  // the file mode the table was opened with
  bool oem_codepage = false;  // text is OEM on disk, ANSI in memory
  CodePage codepage;          // the page of the text on disk when it is not OEM (table_text.h)
  TranslateProc write_translation = nullptr;
  TranslateProc read_translation = nullptr;
  // Some field, or _NullFlags, holds bytes that translation passes by; known once OpenDbf has read
  // the fields, so that no record asks each field again.
  bool holds_bytes = false;
  File file;
  // The records mapped into memory, read without a system call each; kept only while nobody else
  // can change or cut the file (exclusive use). Our own writes show in it at once.
  bool read_from_view = false;
  FileView view;
  ReadWindow window;

  HeaderKind kind() const { return HeaderKindOf(header[0]); }
};

// Process-wide switch read by OpenDbf: take the record count from the file size.
struct DbfOpenSettings {
  bool compute_record_count = false;
};
inline DbfOpenSettings dbf_open_settings;

// What the file holds past its header, against the count the header or a refresh believes.
// Records past the believed count are taken only while each is whole and starts with a deletion
// flag: a tail of garbage (or a record cut short) is never read or counted as records, and the
// next append writes over it.
struct TableTail {
  uint32_t header_count = 0;     // the count in the prolog on disk
  uint32_t records = 0;          // the count the file supports
  uint64_t records_missing = 0;  // records the header counts that the file does not hold
  uint64_t garbage_bytes = 0;    // bytes after the last record that are no records (not the 0x1A)
};
// The record count of the prolog as last read or written.
uint32_t HeaderRecordCount(const DbfFile& dbf);
uint32_t CountFromFileSize(DbfFile& dbf, uint32_t believed, uint64_t file_size);
TableTail DescribeTail(DbfFile& dbf);

// What appending the next record will overwrite, kept so that a record whose index keys could not
// all be written is taken back and the table left byte for byte as it was.
struct AppendUndo {
  uint64_t file_size = 0;
  uint32_t record_count = 0;
  uint8_t file_state = kStateClosed;
  std::vector<uint8_t> overwritten;
};
AppendUndo PrepareAppendUndo(DbfFile& dbf);
// 0, or the code of the write or truncation that failed.
uint16_t UndoAppend(DbfFile& dbf, const AppendUndo& undo);

void OpenDbf(DbfFile& dbf);
// A new table names its page by `language_driver` (0: none, the engine's default).
void CreateDbf(DbfFile& dbf, const std::string& name, std::span<FieldDescriptor> definitions,
               uint8_t language_driver = 0);
void GetDbfRecord(DbfFile& dbf, uint32_t record_number);
void PutDbfRecord(DbfFile& dbf, uint32_t record_number);
void AppendDbfRecord(DbfFile& dbf);
// `count` records in the record buffer's layout, back to back, appended in one write; the record
// buffer becomes the last of them. Nothing is appended when the write fails.
void AppendDbfRecords(DbfFile& dbf, const uint8_t* records, uint32_t count);
void PutDeletionFlag(DbfFile& dbf, uint32_t record_number);
void WriteDbfHeader(DbfFile& dbf);
void CloseDbf(DbfFile& dbf);
void FlushFile(File& file);
// Switches reading through the mapped view on (exclusive use) or off; off, a forward scan reads
// in windows.
void SetReadAhead(DbfFile& dbf, bool on);
// Switches holding appended records back on (exclusive use for writing) or off.
void SetWriteBehind(DbfFile& dbf, bool on);
// Writes the records held back now; false after reporting those a full disk lost.
bool WriteHeldRecords(DbfFile& dbf, const char* operation);
// Forgets the read-ahead window: after any lock or unlock of ours, and any write.
inline void DropReadWindow(DbfFile& dbf) {
  dbf.window.records = 0;
  dbf.window.last_read = 0;
  dbf.window.next_records = 0;
}

bool HasProductionIndex(const DbfFile& dbf);
// Byte 29 of the prolog; 0 for a short header, which has none.
uint8_t LanguageDriver(const DbfFile& dbf);
void SetProductionIndexFlag(DbfFile& dbf, bool on);

// Whether the bytes of a field are data rather than text: never converted between code pages.
bool HoldsBytes(const FieldDescriptor& field);

void TranslateRecords(TranslateDirection direction, bool oem_codepage, TranslateProc procedure,
                      uint8_t* buffer, uint16_t record_length, size_t total_length);

}  // namespace sorvel
