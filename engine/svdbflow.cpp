// svdbflow: opening, creating, reading, writing and closing table files.
#include "engine/svdbflow.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

#include "engine/codepage.h"
#include "engine/SvUtils.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "engine/dbase7_header.h"
#include "engine/foxpro_header.h"
#include "memo/Memo.h"

namespace sorvel {
namespace {

// Where the parts of one field descriptor sit, by header kind.
struct DescriptorLayout {
  size_t size;
  size_t name_width;
  size_t name_limit;
  size_t type_at;
  size_t length_at;
  size_t decimals_at;
  // The kind's own types; null: C D F L M N, with B G P read as M.
  bool (*decode_type)(const uint8_t* descriptor, FieldDescriptor& field);
  // Kinds whose header holds more after the descriptors have at most 255 of them before the
  // terminator, however long the header is.
  bool more_after_terminator;
};

// The version bytes of the FoxPro and Clipper tables, whose C fields may be longer than 255.
constexpr char kLongTextVersions[] = {0x03, static_cast<char>(0x83), static_cast<char>(0xF5), 0};

constexpr DescriptorLayout kStandardLayout = {kDescriptorSize, 11, kFieldNameLimit, 11, 16, 17,
                                              nullptr, false};
constexpr DescriptorLayout kLongLayout = {kLongDescriptorSize, 32, kDbase7NameLimit, 32, 33, 34,
                                          DecodeDbase7Field, true};
constexpr DescriptorLayout kFoxProLayout = {kDescriptorSize, 11, kFieldNameLimit, 11, 16, 17,
                                            DecodeFoxProField, true};
constexpr DescriptorLayout kShortLayout = {kShortDescriptorSize, 11, kFieldNameLimit, 11, 12, 15,
                                           nullptr, false};

struct VersionKind {
  uint8_t version;
  HeaderKind kind;
};

constexpr VersionKind kVersions[] = {
    {0x02, HeaderKind::kShort},    {0x03, HeaderKind::kStandard}, {0x04, HeaderKind::kLong},
    {0x30, HeaderKind::kVisualFoxPro}, {0x31, HeaderKind::kVisualFoxPro},
    {0x32, HeaderKind::kVisualFoxPro}, {0x83, HeaderKind::kStandard},
    {0x8B, HeaderKind::kStandard}, {0x8C, HeaderKind::kLong},
    {0xF5, HeaderKind::kStandard},
};

// The database container path some programs keep between the descriptors and the records.
constexpr uint64_t kBacklinkSize = 263;

constexpr char kOpenedTypes[] = "CDFLMN";
constexpr char kCreatedTypes[] = "CDFLMNBGP";
constexpr char kMemoTypes[] = "MBGP";

bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Write16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Write32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string WithoutDirectory(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string NotDbase(const std::string& name, const char* separator, const char* why,
                     const char* tail) {
  return name + " is not a dBASE database." + separator + why + tail;
}

uint64_t RecordOffset(const DbfFile& dbf, uint32_t record_number) {
  return dbf.header_length + static_cast<uint64_t>(record_number - 1) * dbf.record_length;
}

// Copies the record from the mapped view, mapping the file anew when it has grown past the view.
// False when the file does not hold the whole record; the caller then reads it and reports.
bool ReadFromView(DbfFile& dbf, uint32_t record_number) {
  const uint64_t offset = RecordOffset(dbf, record_number);
  const uint64_t end = offset + dbf.record_length;
  if (end > dbf.view.size()) {
    uint64_t file_size = 0;
    if (dbf.file.Size(&file_size) != 0 || end > file_size) return false;
    if (dbf.view.Map(dbf.file, file_size) != 0) return false;
  }
  std::memcpy(dbf.record.data(), dbf.view.data() + offset, dbf.record_length);
  return true;
}

// The time by the coarse monotonic clock: its tick of a few milliseconds is nothing beside the
// window's age bound, and reading it costs a fraction of the precise clock, which a scan would
// read for every record.
std::chrono::nanoseconds CoarseNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A window after a drop reads this many records, each next one this many times more.
constexpr uint32_t kFirstWindowRecords = 4;
constexpr uint32_t kWindowGrowth = 4;

// Shared use: takes the record from the window when a forward scan reaches it while the window is
// young, or reads a new window when it follows the record read last. False: it is read alone, as
// a move backward or a jump always is.
bool ReadFromWindow(DbfFile& dbf, uint32_t record_number) {
  ReadWindow& window = dbf.window;
  if (!window.enabled) return false;
  const uint32_t previous = std::exchange(window.last_read, record_number);
  const std::chrono::nanoseconds now = CoarseNow();
  if (window.records > 0 && record_number > previous && record_number >= window.first &&
      record_number - window.first < window.records &&
      now - window.taken <= read_ahead_settings.window_age) {
    std::memcpy(dbf.record.data(),
                window.bytes.data() + size_t{record_number - window.first} * dbf.record_length,
                dbf.record_length);
    return true;
  }
  window.records = 0;
  if (record_number != previous + 1) {
    window.next_records = 0;
    return false;
  }
  const uint32_t limit =
      std::max<uint32_t>(1, static_cast<uint32_t>(read_ahead_settings.window_bytes / dbf.record_length));
  const uint32_t wanted = std::min({window.next_records == 0 ? kFirstWindowRecords : window.next_records,
                                    limit, dbf.record_count - record_number + 1});
  window.next_records = std::min(limit, wanted * kWindowGrowth);
  if (wanted < 2) return false;
  window.bytes.resize(size_t{wanted} * dbf.record_length);
  size_t received = 0;
  if (dbf.file.ReadAt(RecordOffset(dbf, record_number), window.bytes.data(), window.bytes.size(),
                      &received) != 0 ||
      received < dbf.record_length) {
    return false;
  }
  window.first = record_number;
  window.records = static_cast<uint32_t>(received / dbf.record_length);
  window.taken = now;
  std::memcpy(dbf.record.data(), window.bytes.data(), dbf.record_length);
  return true;
}

// The records a full disk kept the file layer from writing after it had held them back: the count
// goes back to the whole records the file holds, and the lost ones are cut off. Returns the
// failure's code (0: none) and how many were lost.
uint16_t TakeLostAppends(DbfFile& dbf, uint32_t* lost) {
  *lost = 0;
  const uint16_t failure = dbf.file.TakeHeldFailure();
  if (failure == 0 || dbf.record_length == 0) return failure;
  uint64_t size = 0;
  dbf.file.Size(&size);
  const uint64_t whole = size > dbf.header_length ? (size - dbf.header_length) / dbf.record_length : 0;
  const uint32_t kept = static_cast<uint32_t>(std::min<uint64_t>(dbf.record_count, whole));
  *lost = dbf.record_count - kept;
  dbf.record_count = kept;
  if (dbf.current_record > kept + 1) dbf.current_record = kept + 1;
  dbf.file.Truncate(RecordOffset(dbf, kept + 1));
  return failure;
}

std::string LostAppendsMessage(const DbfFile& dbf, uint32_t lost, std::string_view operation) {
  return "File:  " + dbf.file_name + "  " + std::to_string(lost) +
         " appended records could not be written" + std::string(operation);
}

// False, or true after reporting the records a full disk lost since they were held back. Every
// read asks, so the operation's name is no string to build.
bool ReportLostAppends(DbfFile& dbf, std::string_view operation) {
  if (dbf.file.held_failure() == 0) return false;
  uint32_t lost = 0;
  const uint16_t failure = TakeLostAppends(dbf, &lost);
  SetError(failure, LostAppendsMessage(dbf, lost, operation));
  return true;
}

// False after reporting a table that already holds the most records it can.
bool RoomToAppend(const DbfFile& dbf, const char* operation, uint32_t count = 1) {
  if (count <= kMaxRecordCount - dbf.record_count) return true;
  SetError(code::kBeyondRange, "Invalid record number = " +
                                   std::to_string(uint64_t{kMaxRecordCount} + 1).substr(0, 6) +
                                   " (" + dbf.file_name + ")" + operation);
  return false;
}

// A failed open leaves the table closed with no buffers, then reports.
void FailOpen(DbfFile& dbf, uint16_t failure, const std::string& message) {
  dbf.file.Close();
  dbf.fields.clear();
  dbf.record.clear();
  dbf.field_count = 0;
  dbf.file_state = kStateClosed;
  SetError(failure, message);
}

// Decodes one descriptor at `bytes`; the running offset grows by the field length. Returns false
// after reporting an unknown type.
bool DecodeDescriptor(DbfFile& dbf, const uint8_t* bytes, const DescriptorLayout& layout,
                      uint32_t& running_offset, FieldDescriptor& field) {
  field = FieldDescriptor{};
  for (size_t i = 0; i < layout.name_width && field.name.size() < layout.name_limit; ++i) {
    if (bytes[i] == 0) break;
    field.name.push_back(UpperAscii(static_cast<char>(bytes[i])));
  }
  const char type = static_cast<char>(bytes[layout.type_at]);
  field.type = type;
  field.length = bytes[layout.length_at];
  field.decimals = bytes[layout.decimals_at];
  field.offset = static_cast<uint16_t>(std::min<uint32_t>(running_offset, 0xFFFF));
  running_offset += field.length;
  bool known = false;
  if (layout.decode_type) {
    known = layout.decode_type(bytes, field);
  } else {
    if (IsOneOf(type, "BGPbgp")) field.type = 'M';
    known = IsOneOf(field.type, kOpenedTypes);
  }
  if (!known) {
    FailOpen(dbf, code::kInvalidFieldType,
             "Field: " + field.name + " [" + std::string(1, type) + "] in " + dbf.file_name +
                 " is not a valid field type");
    return false;
  }
  return true;
}

// FoxPro and Clipper keep the length of a C field above 255 with its high byte in the decimals
// byte. Taken so when the fields then fill the record exactly; false leaves the fields alone.
bool TakeLongTextFields(DbfFile& dbf) {
  if (!IsOneOf(static_cast<char>(dbf.header[0]), kLongTextVersions)) return false;
  uint32_t running_offset = 1;
  for (const FieldDescriptor& field : dbf.fields) {
    running_offset += field.type == 'C' ? field.length + 256u * field.decimals : field.length;
  }
  if (running_offset != dbf.record_length) return false;
  running_offset = 1;
  for (FieldDescriptor& field : dbf.fields) {
    if (field.type == 'C') {
      field.length = static_cast<uint16_t>(field.length + 256u * field.decimals);
      field.decimals = 0;
    }
    field.offset = static_cast<uint16_t>(running_offset);
    running_offset += field.length;
  }
  return true;
}

// Walks the descriptor area until the terminator or `slots` descriptors. Returns the number of
// fields found, or -1 after a failure was reported.
int WalkDescriptors(DbfFile& dbf, uint64_t area_at, const std::vector<uint8_t>& area,
                    size_t slots, const DescriptorLayout& layout) {
  dbf.fields.assign(slots, FieldDescriptor{});
  uint32_t running_offset = 1;
  size_t count = 0;
  for (; count < slots; ++count) {
    const uint8_t* bytes = area.data() + count * layout.size;
    if (bytes[0] == kHeaderTerminator) break;
    if (!DecodeDescriptor(dbf, bytes, layout, running_offset, dbf.fields[count])) return -1;
    dbf.fields[count].descriptor_offset = static_cast<uint32_t>(area_at + count * layout.size);
  }
  dbf.fields.resize(count);
  const bool unterminated = count == slots && area.size() > count * layout.size &&
                            area[count * layout.size] != kHeaderTerminator;
  if (layout.more_after_terminator && unterminated) {
    FailOpen(dbf, code::kNotDbase,
             NotDbase(WithoutDirectory(dbf.file_name), " (",
                      "Number of fields is out of range", ") [Use/OpenDbf]"));
    return -1;
  }
  // A bad file must never place a field outside the record buffer, and a record length the fields
  // do not fill would make every record read and written at the wrong place.
  if (running_offset != dbf.record_length && !TakeLongTextFields(dbf)) {
    FailOpen(dbf, code::kNotDbase,
             NotDbase(dbf.file_name, " (", "Field lengths do not add up to the record length",
                      ") [Use/OpenDbf]"));
    return -1;
  }
  return static_cast<int>(count);
}

// Reads the descriptor area at `at` and walks it. Returns the number of fields, or -1 after a
// failure was reported. A terminator in place of the first descriptor is a table without
// fields when its records hold only the deletion flag.
int ReadDescriptors(DbfFile& dbf, uint64_t at, std::vector<uint8_t>& area, size_t slots,
                    const DescriptorLayout& layout) {
  size_t received = 0;
  uint16_t failure = dbf.file.ReadAt(at, area.data(), area.size(), &received);
  if (failure == 0 && received < area.size()) failure = code::kDiskReadError;
  if (failure == 0 && area[0] == kHeaderTerminator) {
    if (dbf.record_length == 1) {
      dbf.fields.clear();
      return 0;
    }
    failure = code::kTableWithoutFields;
  }
  if (failure) {
    FailOpen(dbf, failure, "Error reading " + dbf.file_name + " [Use/OpenDbf]");
    return -1;
  }
  return WalkDescriptors(dbf, at, area, slots, layout);
}

const DescriptorLayout& LayoutOfKind(HeaderKind kind) {
  switch (kind) {
    case HeaderKind::kLong: return kLongLayout;
    case HeaderKind::kVisualFoxPro: return kFoxProLayout;
    case HeaderKind::kShort: return kShortLayout;
    default: return kStandardLayout;
  }
}

void OpenLongOrStandard(DbfFile& dbf, HeaderKind kind) {
  const DescriptorLayout& layout = LayoutOfKind(kind);
  const bool visual_foxpro = kind == HeaderKind::kVisualFoxPro;
  dbf.has_memo = (dbf.header[0] & 0x80) != 0 ||
                 (visual_foxpro && (dbf.header[kFoxProTableFlagsByte] & kFoxProHasMemo) != 0);
  int64_t area_size = static_cast<int64_t>(Read16(&dbf.header[8])) - kPrologSize;
  if (kind == HeaderKind::kLong) area_size -= kLongHeaderExtra;
  int64_t slots = area_size < 0 ? -1 : area_size / static_cast<int64_t>(layout.size);
  if (layout.more_after_terminator) slots = std::min<int64_t>(slots, kMaxFields);
  // Room for the terminator alone: a table without fields, if its records say so.
  const bool terminator_only = slots == 0 && area_size >= 1 && Read16(&dbf.header[10]) == 1;
  if ((slots < 1 && !terminator_only) || slots > static_cast<int64_t>(kMaxFields)) {
    FailOpen(dbf, code::kNotDbase,
             NotDbase(WithoutDirectory(dbf.file_name), " (",
                      "Number of fields is out of range", ") [Use/OpenDbf]"));
    return;
  }
  dbf.record_count = std::min(Read32(&dbf.header[4]), kMaxRecordCount);
  dbf.header_length = Read16(&dbf.header[8]);
  dbf.record_length = Read16(&dbf.header[10]);
  dbf.record.assign(dbf.record_length, ' ');
  dbf.file_state = kStateOpen;

  const uint64_t area_at = kPrologSize + (kind == HeaderKind::kLong ? kLongHeaderExtra : 0);
  if (kind == HeaderKind::kLong) {
    uint8_t extra[kLongHeaderExtra] = {};
    size_t received = 0;
    dbf.file.ReadAt(kPrologSize, extra, sizeof extra, &received);
    dbf.language_driver = LanguageDriverName(extra);
  }
  std::vector<uint8_t> area(static_cast<size_t>(area_size));
  int count = ReadDescriptors(dbf, area_at, area, static_cast<size_t>(slots), layout);
  if (count < 0) return;
  // The descriptors and their terminator fill the header; a standard one may be followed by the
  // backlink some programs keep, a long one by field properties of any size.
  const uint64_t needed = area_at + static_cast<uint64_t>(count) * layout.size + 1;
  const uint64_t allowed = kind == HeaderKind::kLong ? UINT16_MAX : needed + kBacklinkSize;
  if (dbf.header_length < needed || dbf.header_length > allowed) {
    const std::string why = "Header length " + std::to_string(dbf.header_length) + " does not fit " +
                            std::to_string(count) + " fields (" + std::to_string(needed) + ")";
    FailOpen(dbf, code::kNotDbase, NotDbase(dbf.file_name, " (", why.c_str(), ") [Use/OpenDbf]"));
    return;
  }
  if (visual_foxpro) {
    TakeFoxProSystemFields(dbf);
    dbf.has_memo = dbf.has_memo || std::any_of(dbf.fields.begin(), dbf.fields.end(),
                                               [](const FieldDescriptor& f) { return f.type == 'M'; });
  }
  dbf.field_count = static_cast<uint8_t>(dbf.fields.size());
}

void OpenShort(DbfFile& dbf, uint64_t file_size) {
  dbf.record_count = Read16(&dbf.header[1]);
  dbf.record_length = Read16(&dbf.header[6]);
  dbf.header_length = kShortHeaderLength;
  if (file_size < kShortHeaderLength) {
    FailOpen(dbf, code::kNotDbase,
             NotDbase(dbf.file_name, "(", "Header is less than 521 bytes", ") [Use/OpenDBF]"));
    return;
  }
  dbf.record.assign(dbf.record_length, ' ');
  dbf.file_state = kStateOpen;
  dbf.has_memo = false;

  // The slots and the terminator byte that follows them when all 32 are in use.
  std::vector<uint8_t> area(kShortDescriptorSlots * kShortDescriptorSize + 1);
  int count = ReadDescriptors(dbf, kShortPrologSize, area, kShortDescriptorSlots, kShortLayout);
  if (count < 0) return;
  if (count == static_cast<int>(kShortDescriptorSlots) && area.back() != kHeaderTerminator) {
    FailOpen(dbf, code::kNotDbase,
             NotDbase(WithoutDirectory(dbf.file_name), "(",
                      "Number of fields is out of range", ") [Use/OpenDbf]"));
    return;
  }
  dbf.field_count = static_cast<uint8_t>(count);
}

std::tm LocalToday() {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  return today;
}

// Writes the header without reporting; returns the failure's code.
uint16_t WriteHeaderQuietly(DbfFile& dbf) {
  // The count written must be of records on disk, and with their keys: a record the count
  // covers is never given keys later.
  if (uint16_t failure = index_hooks.IndexSettle ? index_hooks.IndexSettle(dbf.file) : 0) return failure;
  if (uint16_t failure = dbf.file.WriteHeld()) return failure;
  DropReadWindow(dbf);
  const std::tm today = LocalToday();
  size_t length = kPrologSize;
  if (dbf.kind() == HeaderKind::kShort) {
    Write16(&dbf.header[1], static_cast<uint16_t>(std::min<uint32_t>(dbf.record_count, 0xFFFF)));
    dbf.header[3] = static_cast<uint8_t>(today.tm_mon + 1);
    dbf.header[4] = static_cast<uint8_t>(today.tm_mday);
    dbf.header[5] = static_cast<uint8_t>(today.tm_year);
    length = kShortPrologSize;
  } else {
    // What other programs keep in bytes 16-27 survives the rewrite.
    uint8_t kept[12];
    size_t received = 0;
    uint16_t failure = dbf.file.ReadAt(16, kept, sizeof kept, &received);
    if (failure) return failure;
    std::copy(kept, kept + received, dbf.header.begin() + 16);
    dbf.header[1] = static_cast<uint8_t>(today.tm_year);
    dbf.header[2] = static_cast<uint8_t>(today.tm_mon + 1);
    dbf.header[3] = static_cast<uint8_t>(today.tm_mday);
    Write32(&dbf.header[4], dbf.record_count);
  }
  return dbf.file.WriteAt(0, dbf.header.data(), length);
}

// Translates the record buffer; the bytes of binary fields and of _NullFlags are data and stay
// as they are.
void TranslateRecord(DbfFile& dbf, TranslateDirection direction) {
  const TranslateProc procedure =
      direction == TranslateDirection::kRead ? dbf.read_translation : dbf.write_translation;
  if (!dbf.oem_codepage && !procedure) return;
  if (!dbf.holds_bytes) {
    TranslateRecords(direction, dbf.oem_codepage, procedure, dbf.record.data(), dbf.record_length,
                     dbf.record.size());
    return;
  }
  const std::vector<uint8_t> kept = dbf.record;
  TranslateRecords(direction, dbf.oem_codepage, procedure, dbf.record.data(), dbf.record_length,
                   dbf.record.size());
  auto restore = [&](size_t offset, size_t length) {
    if (offset + length > dbf.record.size()) return;
    std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(offset), length,
                dbf.record.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  const bool flags_inside = size_t{dbf.null_flags_offset} + dbf.null_flags_length <= kept.size();
  for (const FieldDescriptor& field : dbf.fields) {
    if (HoldsBytes(field)) {
      restore(field.offset, field.length);
    } else if (field.length_bit >= 0 && field.length > 0 && flags_inside &&
               BitmapBit(kept.data() + dbf.null_flags_offset, dbf.null_flags_length,
                         field.length_bit)) {
      restore(field.offset + field.length - 1u, 1);  // the value's length
    }
  }
  restore(dbf.null_flags_offset, dbf.null_flags_length);
}

// A written record raises the file state: an append counts the record, a rewrite dates the header.
void NoteWritten(DbfFile& dbf, bool appending, uint32_t record_number) {
  if (appending) {
    dbf.record_count = record_number;
    dbf.file_state = kStateAppended;
  } else if (dbf.file_state != kStateAppended) {
    dbf.file_state = kStateRewritten;
  }
}

}  // namespace

bool IsAcceptedVersion(uint8_t version) {
  return std::any_of(std::begin(kVersions), std::end(kVersions),
                     [version](const VersionKind& v) { return v.version == version; });
}

HeaderKind HeaderKindOf(uint8_t version) {
  for (const VersionKind& v : kVersions) {
    if (v.version == version) return v.kind;
  }
  return HeaderKind::kStandard;
}

const char* HeaderKindName(HeaderKind kind) {
  switch (kind) {
    case HeaderKind::kShort: return "short";
    case HeaderKind::kLong: return "long";
    case HeaderKind::kVisualFoxPro: return "visual foxpro";
    default: return "standard";
  }
}

size_t FieldNameLimit(HeaderKind kind) { return LayoutOfKind(kind).name_limit; }

bool HoldsBytes(const FieldDescriptor& field) {
  return field.coding != FieldCoding::kText || field.type == 'Q' || (field.flags & kFieldBinary);
}

void OpenDbf(DbfFile& dbf) {
  error_state.ErrorCode = 0;
  if (SplitFileName(dbf.file_name).extension.empty()) {
    dbf.file_name = ForceExtension(dbf.file_name, ExtensionInCaseOf(dbf.file_name, "DBF"));
  }
  dbf.sharing_mode = file_settings.file_mode;
  dbf.fields.clear();
  dbf.record.clear();
  dbf.field_count = 0;
  dbf.file_state = kStateClosed;
  if (uint16_t failure = dbf.file.Open(dbf.file_name, dbf.sharing_mode)) {
    FailOpen(dbf, failure, "Failure to open " + dbf.file_name + " [USE/OpenDbf]");
    return;
  }
  uint64_t file_size = 0;
  size_t received = 0;
  uint16_t failure = dbf.file.Size(&file_size);
  if (failure == 0) failure = dbf.file.ReadAt(0, dbf.header.data(), kPrologSize, &received);
  if (failure) {
    FailOpen(dbf, failure, "Error reading " + dbf.file_name + " [Use/OpenDbf]");
    return;
  }
  if (received < kPrologSize) {
    FailOpen(dbf, code::kNotDbase,
             NotDbase(dbf.file_name, " (", "Prolog is less than 32 bytes", ") [USE/OpenDBF]"));
    return;
  }
  if (!IsAcceptedVersion(dbf.header[0])) {
    FailOpen(dbf, code::kNotDbase,
             NotDbase(dbf.file_name, "(", "Invalid version byte", ")+ [USE/OpenDBF]"));
    return;
  }
  const HeaderKind kind = dbf.kind();
  if (kind == HeaderKind::kShort) {
    OpenShort(dbf, file_size);
  } else {
    OpenLongOrStandard(dbf, kind);
  }
  if (dbf.file_state == kStateClosed) return;
  dbf.holds_bytes = dbf.null_flags_length > 0 ||
                    std::any_of(dbf.fields.begin(), dbf.fields.end(), HoldsBytes);

  if (dbf_open_settings.compute_record_count) {
    dbf.record_count = CountFromFileSize(dbf, dbf.record_count, file_size);
  }
  dbf.current_record = dbf.record_count == 0 ? 0 : 1;
  dbf.bof = dbf.eof = dbf.record_count == 0;
}

void GetDbfRecord(DbfFile& dbf, uint32_t record_number) {
  error_state.ErrorCode = 0;
  if (record_number < 1 || record_number > dbf.record_count) {
    SetError(code::kBeyondRange, "Invalid record number = " +
                                     std::to_string(record_number).substr(0, 6) + " (" +
                                     dbf.file_name + ")  [GetDbfRecord]");
    return;
  }
  dbf.bof = dbf.eof = false;
  uint16_t failure = 0;
  const bool done = dbf.read_from_view ? ReadFromView(dbf, record_number)
                                       : ReadFromWindow(dbf, record_number);
  if (!done) {
    size_t received = 0;
    failure = dbf.file.ReadAt(RecordOffset(dbf, record_number), dbf.record.data(),
                              dbf.record.size(), &received);
    if (failure == 0 && received < dbf.record.size()) failure = code::kUnexpectedEof;
  }
  if (ReportLostAppends(dbf, "  [GetDbfRecord]")) return;
  if (failure) {
    SetError(failure, "File:  " + dbf.file_name + "  [GetDbfRecord]");
    return;
  }
  dbf.current_record = record_number;
  TranslateRecord(dbf, TranslateDirection::kRead);
}

void PutDbfRecord(DbfFile& dbf, uint32_t record_number) {
  error_state.ErrorCode = 0;
  constexpr const char* operation = " [Replace/Append/PutDbfRecord]";
  // Record 0 would land on the header.
  if (record_number < 1) {
    SetError(code::kBeyondRange,
             "Invalid record number = 0 (" + dbf.file_name + ")" + std::string(operation));
    return;
  }
  if (ReportLostAppends(dbf, operation)) return;
  DropReadWindow(dbf);
  const bool appending = record_number > dbf.record_count;
  if (appending && !RoomToAppend(dbf, operation)) return;
  if (appending) record_number = dbf.record_count + 1;
  TranslateRecord(dbf, TranslateDirection::kWrite);
  uint16_t failure =
      dbf.file.WriteAt(RecordOffset(dbf, record_number), dbf.record.data(), dbf.record.size());
  TranslateRecord(dbf, TranslateDirection::kRead);
  if (failure) {
    if (ReportLostAppends(dbf, operation)) return;
    SetError(failure, "File:  " + dbf.file_name + operation);
    return;
  }
  NoteWritten(dbf, appending, record_number);
  dbf.current_record = record_number;
}

void AppendDbfRecord(DbfFile& dbf) { PutDbfRecord(dbf, dbf.record_count + 1); }

void AppendDbfRecords(DbfFile& dbf, const uint8_t* records, uint32_t count) {
  error_state.ErrorCode = 0;
  constexpr const char* operation = " [Replace/Append/PutDbfRecord]";
  if (count == 0 || ReportLostAppends(dbf, operation) || !RoomToAppend(dbf, operation, count)) return;
  DropReadWindow(dbf);
  const size_t length = dbf.record_length;
  std::vector<uint8_t> run(records, records + size_t{count} * length);
  if (dbf.oem_codepage || dbf.write_translation) {
    // Through the record buffer, which knows the fields that hold bytes and stay as they are.
    const std::vector<uint8_t> own = dbf.record;
    for (size_t at = 0; at < run.size(); at += length) {
      std::copy_n(run.begin() + static_cast<std::ptrdiff_t>(at), length, dbf.record.begin());
      TranslateRecord(dbf, TranslateDirection::kWrite);
      std::copy_n(dbf.record.begin(), length, run.begin() + static_cast<std::ptrdiff_t>(at));
    }
    dbf.record = own;
  }
  // A write cut short leaves part of the run, whole records among it that readers would count
  // from the file size: the table goes back to how it was.
  const AppendUndo undo = PrepareAppendUndo(dbf);
  if (uint16_t failure = dbf.file.WriteAt(RecordOffset(dbf, dbf.record_count + 1), run.data(), run.size())) {
    UndoAppend(dbf, undo);
    if (!ReportLostAppends(dbf, operation)) SetError(failure, "File:  " + dbf.file_name + operation);
    return;
  }
  std::copy_n(records + (size_t{count} - 1) * length, length, dbf.record.begin());
  NoteWritten(dbf, true, dbf.record_count + count);
  dbf.current_record = dbf.record_count;
}

void PutDeletionFlag(DbfFile& dbf, uint32_t record_number) {
  error_state.ErrorCode = 0;
  constexpr const char* operation = " [DeleteRec/RecallRec]";
  if (record_number < 1 || dbf.record.empty()) {
    SetError(code::kBeyondRange,
             "Invalid record number = 0 (" + dbf.file_name + ")" + std::string(operation));
    return;
  }
  if (ReportLostAppends(dbf, operation)) return;
  DropReadWindow(dbf);
  const bool appending = record_number > dbf.record_count;
  if (appending && !RoomToAppend(dbf, operation)) return;
  if (appending) record_number = dbf.record_count + 1;
  uint16_t failure = dbf.file.WriteAt(RecordOffset(dbf, record_number), dbf.record.data(), 1);
  if (failure) {
    if (ReportLostAppends(dbf, operation)) return;
    SetError(failure, "File:  " + dbf.file_name + operation);
    return;
  }
  NoteWritten(dbf, appending, record_number);
}

void WriteDbfHeader(DbfFile& dbf) {
  uint16_t failure = WriteHeaderQuietly(dbf);
  if (ReportLostAppends(dbf, " [WriteDbfHeader]")) return;
  if (failure) {
    error_state.ErrorCode = failure;
    if (error_state.CheckErrors) ReportError();
  }
}

void CloseDbf(DbfFile& dbf) {
  error_state.ErrorCode = 0;
  uint16_t failure = 0;
  uint32_t lost = 0;
  if (dbf.file.IsOpen()) {
    // Held records first, so that the header counts only those on disk.
    dbf.file.WriteHeld();
    const uint16_t lost_failure = TakeLostAppends(dbf, &lost);
    if (dbf.file_state == kStateRewritten || dbf.file_state == kStateAppended) {
      failure = WriteHeaderQuietly(dbf);
      if (failure == 0 && dbf.file_state == kStateAppended) {
        const uint8_t end = kEndOfFile;
        failure = dbf.file.WriteAt(RecordOffset(dbf, dbf.record_count + 1), &end, 1);
      }
    }
    uint16_t close_failure = dbf.file.Close();
    if (failure == 0) failure = close_failure;
    if (lost_failure) failure = lost_failure;
  }
  dbf.file_state = kStateClosed;
  dbf.record.clear();
  dbf.record.shrink_to_fit();
  dbf.fields.clear();
  dbf.fields.shrink_to_fit();
  SetReadAhead(dbf, false);
  dbf.window = ReadWindow{};
  const std::string operation = " [CloseDbf(" + dbf.file_name + ")]";
  if (lost > 0) {
    SetError(failure, LostAppendsMessage(dbf, lost, operation));
  } else if (failure) {
    SetError(failure, "File:  " + dbf.file_name + operation);
  }
}

void FlushFile(File& file) {
  error_state.ErrorCode = 0;
  uint16_t failure = memo_hooks.MemoSettle ? memo_hooks.MemoSettle(file) : 0;
  if (failure == 0 && index_hooks.IndexSettle) failure = index_hooks.IndexSettle(file);
  if (failure == 0) failure = file.Flush();
  if (failure) SetError(failure, "Unable to flush file [FlushFile]");
}

void CreateDbf(DbfFile& dbf, const std::string& name, std::span<FieldDescriptor> definitions,
               uint8_t language_driver) {
  error_state.ErrorCode = 0;
  dbf = DbfFile{};
  const std::string bad_definition = "Invalid dBASE field definition [CreateDBF]";
  const size_t count = definitions.size();
  bool needs_memo = false;
  for (FieldDescriptor& definition : definitions) {
    definition.type = UpperAscii(definition.type);
    needs_memo = needs_memo || IsOneOf(definition.type, kMemoTypes);
  }
  if (count < 1 || count > kMaxFields) {
    SetError(code::kInvalidFieldType, bad_definition);
    return;
  }
  dbf.field_count = static_cast<uint8_t>(count);
  dbf.has_memo = needs_memo;

  const size_t header_length = kDescriptorSize * count + kPrologSize + 1;
  std::vector<uint8_t> header(header_length, 0);
  header.back() = kHeaderTerminator;
  Write16(&header[8], static_cast<uint16_t>(header_length));
  uint32_t record_length = 1;
  for (size_t i = 0; i < count; ++i) {
    FieldDescriptor& definition = definitions[i];
    uint8_t* descriptor = &header[kPrologSize + kDescriptorSize * i];
    std::string field_name = TrimBlanksAndControls(definition.name).substr(0, kFieldNameLimit);
    std::transform(field_name.begin(), field_name.end(), field_name.begin(), UpperAscii);
    bool valid = !field_name.empty() && IsOneOf(definition.type, kCreatedTypes);
    switch (definition.type) {
      case 'D': definition.length = 8; break;
      case 'L': definition.length = 1; break;
      case 'C':
      case 'F':
      case 'N': valid = valid && definition.length > 0; break;
      default: definition.length = 10; break;
    }
    if (definition.type != 'N' && definition.type != 'F') definition.decimals = 0;
    record_length += definition.length;
    if (!valid || record_length > 0xFFFF) {
      SetError(code::kInvalidFieldType, bad_definition);
      return;
    }
    std::copy(field_name.begin(), field_name.end(), descriptor);
    descriptor[11] = static_cast<uint8_t>(definition.type);
    descriptor[16] = definition.length;
    descriptor[17] = definition.decimals;
  }
  header[0] = needs_memo ? kVersionWithMemo : kVersionPlain;
  header[kLanguageByte] = language_driver;
  Write16(&header[10], static_cast<uint16_t>(record_length));

  std::string file_name = TrimBlanksAndControls(name);
  file_name = ForceExtension(file_name, ExtensionInCaseOf(file_name, "DBF"));
  dbf.file_name = file_name;
  uint16_t failure = dbf.file.Create(file_name, file_settings.file_mode);
  if (failure == 0) failure = dbf.file.WriteAt(0, header.data(), header.size());
  if (failure) {
    dbf.file.Close();
    SetError(failure, "Error writing " + file_name + ". [CreateDbf]");
    return;
  }
  std::copy(header.begin(), header.begin() + kPrologSize, dbf.header.begin());
  dbf.header_length = static_cast<uint16_t>(header_length);
  dbf.record_length = static_cast<uint16_t>(record_length);
  dbf.record_count = 0;
  dbf.file_state = kStateAppended;
  CloseDbf(dbf);
  if (error_state.ErrorCode == 0 && needs_memo) {
    CreateMemofile(file_name, kMemoKindDbase4, kDefaultMemoBlockSize, "CreateDbf()");
  }
}

void SetReadAhead(DbfFile& dbf, bool on) {
  dbf.read_from_view = on && dbf.record_length > 0;
  dbf.window.enabled = !dbf.read_from_view && dbf.record_length > 0;
  DropReadWindow(dbf);
  dbf.view.Unmap();
}

void SetWriteBehind(DbfFile& dbf, bool on) {
  dbf.file.HoldWrites(on ? read_ahead_settings.held_bytes : 0);
}

bool WriteHeldRecords(DbfFile& dbf, const char* operation) {
  dbf.file.WriteHeld();
  return !ReportLostAppends(dbf, operation);
}

// Visual FoxPro keeps its table flags in byte 28; it has no production index of this kind.
bool HasProductionIndex(const DbfFile& dbf) {
  const HeaderKind kind = dbf.kind();
  return kind != HeaderKind::kShort && kind != HeaderKind::kVisualFoxPro &&
         dbf.header[kProductionIndexByte] != 0;
}

uint8_t LanguageDriver(const DbfFile& dbf) {
  return dbf.kind() == HeaderKind::kShort ? 0 : dbf.header[kLanguageByte];
}

void SetProductionIndexFlag(DbfFile& dbf, bool on) {
  if (dbf.kind() == HeaderKind::kShort || dbf.kind() == HeaderKind::kVisualFoxPro) return;
  const uint8_t value = on ? 1 : 0;
  if (dbf.header[kProductionIndexByte] == value) return;
  dbf.header[kProductionIndexByte] = value;
  if (dbf.file_state == kStateOpen) dbf.file_state = kStateRewritten;
}

void TranslateRecords(TranslateDirection direction, bool oem_codepage, TranslateProc procedure,
                      uint8_t* buffer, uint16_t record_length, size_t total_length) {
  if ((!oem_codepage && !procedure) || record_length < 2) return;
  const size_t records = total_length / record_length;
  for (size_t r = 0; r < records; ++r) {
    uint8_t* bytes = buffer + r * record_length + 1;
    const size_t count = record_length - 1u;
    if (direction == TranslateDirection::kWrite) {
      if (oem_codepage) AnsiToOemBytes(bytes, count);
      if (procedure) procedure(bytes, count);
    } else {
      if (procedure) procedure(bytes, count);
      if (oem_codepage) OemToAnsiBytes(bytes, count);
    }
  }
}

}  // namespace sorvel
