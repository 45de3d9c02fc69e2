// dbf4_peek_poke: one field of any record read or written straight in the table file, as stored:
// no code-page conversion, no padding, the record buffer left alone. Field 0 is the deletion flag.
#include <algorithm>

#include "engine/dbf4_internal.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

constexpr size_t kPokeCallLimit = 100;

// Where one field of one record lies in the file.
struct FieldSpan {
  uint64_t offset = 0;
  size_t length = 0;
};

// The span of the field in the record, or nothing after failing with code 220 or 212: a number
// out of range must never reach the file.
bool SpanOf(Workarea& area, int field, int32_t record_number, const std::string& call,
            FieldSpan& span) {
  DbfFile& dbf = area.dbf;
  if (field < 0 || field > static_cast<int>(dbf.fields.size())) {
    SetError(code::kInvalidParameter, "Invalid field number. " + call);
    return false;
  }
  if (record_number > 0 && static_cast<uint32_t>(record_number) > dbf.record_count) {
    RefreshCount(area);
  }
  if (record_number < 1 || static_cast<uint32_t>(record_number) > dbf.record_count) {
    SetError(code::kBeyondRange, "Invalid record number = " + std::to_string(record_number) +
                                     " (" + dbf.file_name + ") " + call);
    return false;
  }
  const uint16_t field_offset = field == 0 ? 0 : dbf.fields[field - 1].offset;
  span.offset = dbf.header_length +
                static_cast<uint64_t>(record_number - 1) * dbf.record_length + field_offset;
  span.length = field == 0 ? 1 : dbf.fields[field - 1].length;
  return true;
}

}  // namespace

std::string Peek(int field, int32_t record_number) {
  Workarea* area = AreaInUse("Peek");
  if (!area) return "";
  const std::string call =
      "[Peek(" + std::to_string(field) + "," + std::to_string(record_number) + ")]";
  FieldSpan span;
  if (!SpanOf(*area, field, record_number, call, span)) return "";
  std::string text(span.length, ' ');
  size_t received = 0;
  uint16_t failure = area->dbf.file.ReadAt(span.offset, text.data(), span.length, &received);
  if (failure == 0 && received < span.length) failure = code::kUnexpectedEof;
  if (failure) {
    SetError(failure, "File:  " + area->dbf.file_name + " " + call);
    return "";
  }
  return text;
}

void Poke(const std::string& text, int field, int32_t record_number) {
  Workarea* area = AreaInUse("Poke");
  if (!area) return;
  const std::string call = ("[Poke(" + text + "," + std::to_string(field) + "," +
                            std::to_string(record_number) + ")]")
                               .substr(0, kPokeCallLimit);
  const bool locked = area->exclusive ||
                      (area->lock_state == LockState::kRecordLocks &&
                       record_number > 0 && IsLocked(static_cast<uint32_t>(record_number)));
  if (!locked) {
    SetError(code::kRecordNotLocked, "Record not locked " + call);
    return;
  }
  FieldSpan span;
  if (!SpanOf(*area, field, record_number, call, span)) return;
  DbfFile& dbf = area->dbf;
  const size_t count = std::min(text.size(), span.length);
  DropReadWindow(dbf);
  if (dbf.file.WriteAt(span.offset, text.data(), count) != 0) {
    SetError(code::kDiskWriteError, call);
    return;
  }
  if (count > 0 && dbf.file_state == kStateOpen) dbf.file_state = kStateRewritten;
}

}  // namespace sorvel
