// ucommon_records: the record data area of a buffer, the framework's field definitions, and
// values between the typed record, the buffers and the framework's native forms.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "components/ucommon.h"
#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/binary_fields.h"
#include "engine/real6.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DateTime.h"

namespace sorvel {
namespace {

// Keeps each record as a flag byte followed by fixed-width native values, and converts between
// that buffer, the engine's typed record and the values fields exchange. DefineFields sets the
// layout, and the other methods find a field at FieldOffsets[n - 1], so it must run before them.
// TypedToBuffer fills a buffer and ReadFieldValue takes single values from it; WriteFieldValue
// stores one and passes it on at once through BufferToTyped. The widths in ValueLength, the types
// in FrameworkType and the cases of both conversions have to agree, or one field's bytes run into
// the next.
constexpr uint16_t kDeletedFlagSize = 1;
constexpr uint16_t kDateBytes = 8;
constexpr uint16_t kFloatBytes = 8;
constexpr uint16_t kIntegerBytes = 4;
constexpr uint16_t kBooleanBytes = 2;
constexpr uint16_t kMemoBytes = 4;
constexpr int kNumberTextWidth = 64;  // room for any value of a 6-byte real a field can hold
constexpr const char* kInvalidDateMessage = "        Invalid date       ";

// The length byte of a C field's text; 255 stands for the whole of a field of 255 or more (the
// engine's typed record does the same).
constexpr uint8_t kLongTextMark = 255;
// The smaller of the two lengths wins, so a reader stays inside the field: length byte 40 in a
// field of 10 gives 10, while 255 in a field of 300 gives 300.
size_t TextLength(const TDTField& f, const uint8_t* at) {
  return at[0] == kLongTextMark ? f.Length : std::min<size_t>(at[0], f.Length);
}

bool HasDecimals(const TDTField& f) { return f.Decimals > 0; }
bool IsNumber(const TDTField& f) { return f.Type == 'N' || f.Type == 'F'; }

constexpr int32_t kFirstJulianDay = 1721426;  // 0001-01-01, day 1 of the time-stamp form

// The bytes of the value alone; a nullable field has its null byte after them.
uint16_t ValueLength(const TDTField& f) {
  switch (f.Type) {
    case 'C':
    case 'V':
      // One byte more than the text, for the length byte in front: a field of 10 takes 11 bytes.
      return static_cast<uint16_t>(f.Length + 1);
    case 'I':
    case '+':
      return kIntegerBytes;
    case 'B':
    case 'O':
    case 'Y':
    case 'T':
    case '@':
      // Currency and date-time values are a double in the buffer, although their typed slots hold
      // a scaled integer or a day and milliseconds.
      return kFloatBytes;
    case 'D':
      return kDateBytes;
    case 'N':
    case 'F':
      return HasDecimals(f) ? kFloatBytes : kIntegerBytes;
    case 'L':
      return kBooleanBytes;
    case 'M':
      return kMemoBytes;
    default:
      // An unknown type takes no room, and ByteLength then adds no null byte either.
      return 0;
  }
}

uint16_t ByteLength(const TDTField& f) {
  const uint16_t length = ValueLength(f);
  return length > 0 && f.Nullable ? static_cast<uint16_t>(length + 1) : length;
}

// A date-time slot (Julian day, milliseconds) as the platform's date-time value; 0 for none.
double SlotToDateTime(const uint8_t* value) {
  int32_t day = 0, milliseconds = 0;
  std::memcpy(&day, value, sizeof day);
  std::memcpy(&milliseconds, value + 4, sizeof milliseconds);
  // A slot of zeros falls below the first day and so reads as no date, as does a time outside one
  // day.
  if (day < kFirstJulianDay || milliseconds < 0 || milliseconds >= kMillisecondsPerDay) return 0;
  try {
    // Rebases the day count: Julian day 1721426 becomes day 1 and 1721427 day 2.
    return TimeStampToDateTime(TTimeStamp{milliseconds, day - kFirstJulianDay + 1});
  } catch (const EConvertError&) {
    return 0;
  }
}

// The reverse of SlotToDateTime: a date of 0 writes eight zero bytes, which read back as 0.
void DateTimeToSlot(double date, uint8_t* value) {
  int32_t day = 0, milliseconds = 0;
  if (date != 0) {
    const TTimeStamp stamp = DateTimeToTimeStamp(date);
    day = stamp.Date + kFirstJulianDay - 1;
    milliseconds = stamp.Time;
  }
  std::memcpy(value, &day, sizeof day);
  std::memcpy(value + 4, &milliseconds, sizeof milliseconds);
}

// The type chosen must match the form in the buffer, because ReadFieldValue and WriteFieldValue
// copy integers, floats and booleans as raw bytes. Currency is therefore a float, and a number
// without decimals an integer.
TFieldType FrameworkType(const TDTField& f) {
  switch (f.Type) {
    case 'C':
    case 'V':
      return ftString;
    case 'I':
    case '+':
      return ftInteger;
    case 'B':
    case 'O':
    case 'Y':
      return ftFloat;
    case 'T':
    case '@':
      return ftDateTime;
    case 'D':
      return ftDate;
    case 'N':
    case 'F':
      return HasDecimals(f) ? ftFloat : ftInteger;
    case 'L':
      return ftBoolean;
    case 'M':
      return ftMemo;
    default:
      return ftUnknown;
  }
}

int FrameworkSize(const TDTField& f) {
  return f.Type == 'C' || f.Type == 'V' || IsNumber(f) ? f.Length : 0;
}

// Text beyond the limit is cut. Bytes after a shorter text keep their old contents, so readers
// must go by the length byte.
void PutDateText(uint8_t* slot, const std::string& text) {
  const size_t length = std::min(text.size(), kDateTextLimit);
  slot[0] = static_cast<uint8_t>(length);
  std::memcpy(slot + 1, text.data(), length);
}

}  // namespace

// ---- Field definitions ----

void TSvDataSet::DefineFields(bool with_definitions) {
  FieldOffsets.clear();
  if (!field_props_) throw EDatabaseError(Name + ".DbfFields undefined. Set Active to TRUE");
  DataSize = kDeletedFlagSize;
  for (int n = 1; n <= field_props_->Count(); ++n) {
    const TDTField& f = field_props_->Item(n);
    // A field without a name keeps its place in the numbering, but has no bytes.
    if (f.Name.empty()) {
      // The placeholder keeps FieldOffsets in step with the field numbers; the record conversions
      // skip unnamed fields before using it.
      FieldOffsets.push_back(0);
      continue;
    }
    FieldOffsets.push_back(DataSize);
    DataSize = static_cast<uint16_t>(DataSize + ByteLength(f));
    // The definition carries n, which counts unnamed fields too, because FieldNo is later used as
    // the index into field_props_ and FieldOffsets.
    if (with_definitions) FieldDefs().Add(f.Name, FrameworkType(f), FrameworkSize(f), false, n);
  }
}

void TSvDataSet::InternalInitFieldDefs() { DefineFields(true); }

// A size of 0 means that no layout exists yet, since a finished one has at least the flag byte.
// Only the layout is made here; FieldDefs is left alone.
uint16_t TSvDataSet::SviGetRecordSize() {
  if (DataSize == 0) DefineFields(false);
  return DataSize;
}

// Integer, float and date fields get this library's own classes; the other types are left to
// TSvPrimDataset, which receives the size as an argument.
std::unique_ptr<TField> TSvDataSet::NewField(TFieldType type, int size) {
  std::unique_ptr<TField> field;
  switch (type) {
    case ftInteger:
      field = std::make_unique<TSvIntegerField>();
      break;
    case ftFloat:
      field = std::make_unique<TSvFloatField>();
      break;
    case ftDate:
      field = std::make_unique<TSvDateField>();
      break;
    default:
      return TSvPrimDataset::NewField(type, size);
  }
  field->SetSize(size);
  return field;
}

// ---- Typed record and buffers ----

Workarea* TSvDataSet::LiveTypedRecord() {
  Workarea* area = UsesLiveTable() && AreaNo != 0 ? workareas.areas[AreaNo].get() : nullptr;
  // The workarea counts as live only while its typed record is the very memory field_props_
  // addresses. Otherwise callers get null and must manage without stored nulls and the record
  // buffer.
  if (!area || !field_props_ || area->typed != field_props_->Address(0)) return nullptr;
  // The image is copied whole and its addresses are kept, so no slot may wait to be converted.
  SettleTyped(*area);
  return area;
}

// Fills the whole buffer from the typed record, field by field, using the offsets DefineFields
// made. Unnamed fields are passed over.
void TSvDataSet::TypedToBuffer(uint8_t* buffer) {
  TDbfFieldProps& props = *field_props_;
  // Null values are known from the open table's current record.
  const Workarea* area = LiveTypedRecord();
  const bool live = area != nullptr;
  buffer[0] = props.Address(0)[0];
  for (int n = 1; n <= props.Count(); ++n) {
    const TDTField& f = props.Item(n);
    if (f.Name.empty()) continue;
    uint8_t* at = buffer + FieldOffsets[static_cast<size_t>(n - 1)];
    const uint8_t* value = props.Address(n);
    if (f.Nullable && ValueLength(f) > 0) {
      // Without a live record the null byte is cleared, so leftovers from the buffer's previous
      // use cannot make a field look null.
      at[ValueLength(f)] = live && area->nulls[static_cast<size_t>(n - 1)] ? 1 : 0;
    }
    switch (f.Type) {
      case 'C':
      case 'V':
        std::memcpy(at, value, f.Length + 1u);
        break;
      case 'I':
      case '+':
        std::memcpy(at, value, kIntegerBytes);
        break;
      case 'B':
      case 'O':
        std::memcpy(at, value, kFloatBytes);
        break;
      case 'Y': {
        int64_t ten_thousandths = 0;
        std::memcpy(&ten_thousandths, value, sizeof ten_thousandths);
        const double number = static_cast<double>(ten_thousandths) / kCurrencyScale;
        std::memcpy(at, &number, sizeof number);
        break;
      }
      case 'T':
      case '@': {
        const double date = SlotToDateTime(value);
        std::memcpy(at, &date, sizeof date);
        break;
      }
      case 'D': {
        const double date = DayNumberToDateTime(TypedDayNumber(n));
        std::memcpy(at, &date, sizeof date);
        break;
      }
      case 'N':
      case 'F':
        if (HasDecimals(f)) {
          // Rounded to the field's decimals, as the field shows it.
          const double number = std::strtod(Real6ToText(value, kNumberTextWidth, f.Decimals).c_str(), nullptr);
          std::memcpy(at, &number, sizeof number);
        } else {
          std::memcpy(at, value, kIntegerBytes);
        }
        break;
      case 'M':
        std::memcpy(at, value, kMemoBytes);
        break;
      case 'L':
        at[0] = value[0];
        // BufferToTyped tests both bytes as one 16-bit value, so a leftover second byte would turn
        // false into true.
        at[1] = 0;
        break;
      default:
        break;
    }
  }
}

// Field 0 copies every named field, another number just that one; the deleted flag is copied in
// both cases.
void TSvDataSet::BufferToTyped(const uint8_t* buffer, int field) {
  TDbfFieldProps& props = *field_props_;
  // Called for its effect alone: slots still waiting to be converted are settled before new values
  // go in.
  LiveTypedRecord();
  props.Address(0)[0] = buffer[0];
  for (int n = 1; n <= props.Count(); ++n) {
    const TDTField& f = props.Item(n);
    if ((field != 0 && n != field) || f.Name.empty()) continue;
    const uint8_t* at = buffer + FieldOffsets[static_cast<size_t>(n - 1)];
    uint8_t* value = props.Address(n);
    switch (f.Type) {
      case 'C':
      case 'V':
        std::memcpy(value, at, f.Length + 1u);
        // Limits the length byte to the field and to 255: 200 in a field of 10 becomes 10, while a
        // field of 300 may keep 255 as its mark.
        value[0] = static_cast<uint8_t>(std::min<size_t>(value[0], std::min<size_t>(f.Length, kLongTextMark)));
        break;
      case 'I':
      case '+':
        std::memcpy(value, at, kIntegerBytes);
        break;
      case 'B':
      case 'O':
        std::memcpy(value, at, kFloatBytes);
        break;
      case 'Y': {
        double number = 0;
        std::memcpy(&number, at, sizeof number);
        // An unchanged value keeps its exact digits.
        int64_t stored = 0;
        std::memcpy(&stored, value, sizeof stored);
        // Repeats the division TypedToBuffer made, so an untouched value compares equal. Scaling
        // it back instead could change the last digits of a large amount, which a double cannot
        // hold exactly.
        if (number == static_cast<double>(stored) / kCurrencyScale) break;
        const long double scaled = std::round(static_cast<long double>(number) * kCurrencyScale);
        // The limits are tested before the cast, because converting a floating value outside the
        // range of int64_t is undefined.
        const int64_t ten_thousandths =
            scaled >= 9.2e18L ? INT64_MAX : scaled <= -9.2e18L ? INT64_MIN : static_cast<int64_t>(scaled);
        std::memcpy(value, &ten_thousandths, sizeof ten_thousandths);
        break;
      }
      case 'T':
      case '@': {
        double date = 0;
        std::memcpy(&date, at, sizeof date);
        // An unchanged value leaves the slot's bytes alone, including contents that SlotToDateTime
        // can only show as 0.
        if (date == SlotToDateTime(value)) break;
        DateTimeToSlot(date, value);
        break;
      }
      case 'D': {
        double date = 0;
        std::memcpy(&date, at, sizeof date);
        // An unchanged date leaves its slot alone, so the record keeps its stored text.
        if (date == DayNumberToDateTime(TypedDayNumber(n))) break;
        // Starts from the blank date, which is what gets stored when the date is 0 or has no day
        // number.
        std::string text = EmptyDateText(date_settings.DateFormatCode);
        if (date != 0) {
          // Four-digit years whatever the display shows: the engine stores the date as it is.
          const double day_number = DateTimeToDayNumber(date);
          if (day_number == kNoDate) {
            ShowDatasetMessage(kInvalidDateMessage);
          } else {
            text = DayNumberToCenturyDisplay(day_number);
          }
        }
        PutDateText(value, text);
        break;
      }
      case 'N':
      case 'F':
        if (HasDecimals(f)) {
          double number = 0;
          std::memcpy(&number, at, sizeof number);
          LongDoubleToReal6(number, value);
        } else {
          std::memcpy(value, at, kIntegerBytes);
        }
        break;
      case 'M':
        std::memcpy(value, at, kMemoBytes);
        break;
      case 'L': {
        int16_t flag = 0;
        std::memcpy(&flag, at, sizeof flag);
        // Any nonzero flag counts as true, so both 1 and -1 are stored as 1.
        value[0] = flag != 0 ? 1 : 0;
        break;
      }
      default:
        break;
    }
  }
}

// Finds the day number of date field n in one of two ways: from the slot together with the stored
// record when the table is live, else from the slot's text alone.
double TSvDataSet::TypedDayNumber(int n) {
  const uint8_t* value = field_props_->Address(n);
  // The open table's typed record lies over its record buffer, which holds the stored date.
  if (const Workarea* area = LiveTypedRecord()) {
    return DateSlotDayNumber(area->layout.slots[static_cast<size_t>(n - 1)], value,
                             area->dbf.record.data());
  }
  // The slot starts with its length byte, so the text begins one byte in and needs no terminator.
  const std::string text(reinterpret_cast<const char*>(value) + 1, value[0]);
  return DateTimeToDayNumber(StrictDisplayToDateTime(text));
}

void TSvDataSet::CopyActiveBufferToEngine() {
  if (!field_props_ || !Active() || IsEmpty()) return;
  // Only a buffer that stands for a current record may overwrite the typed record.
  if (GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return;
  BufferToTyped(ActiveBuffer());
}

// ---- Field values ----

bool TSvDataSet::ReadFieldValue(const TField* field, const uint8_t* buffer, void* destination) {
  const int n = field->FieldNo();
  // A false result means null to the caller, so a field number outside the definitions reads as
  // null.
  if (!field_props_ || n < 1 || n > field_props_->Count()) return false;
  const TDTField& f = field_props_->Item(n);
  const uint8_t* at = buffer + FieldOffsets[static_cast<size_t>(n - 1)];
  const size_t size = static_cast<size_t>(field->DataSize());
  // Cleared before anything can return, so a null value leaves zeros behind and a text is followed
  // by its terminator.
  if (destination) std::memset(destination, 0, size);
  if (f.Nullable && ValueLength(f) > 0 && at[ValueLength(f)] != 0) return false;
  switch (field->DataType()) {
    case ftString: {
      // Trailing blanks are dropped, yet an entirely blank text is still a value and not null.
      const std::string text = TrimRight(std::string(reinterpret_cast<const char*>(at) + 1, TextLength(f, at)));
      // One byte is kept for the terminator: a size of 11 takes at most 10 characters.
      if (destination && size > 0) std::memcpy(destination, text.data(), std::min(text.size(), size - 1));
      return true;
    }
    case ftDate: {
      double date = 0;
      std::memcpy(&date, at, sizeof date);
      // Zero is the buffer's mark for no date, so it is reported as null; a date that cannot be
      // converted ends the same way below.
      if (date == 0) return false;
      int32_t day = 0;
      try {
        day = DateTimeToTimeStamp(date).Date;
      } catch (const EConvertError&) {
        return false;
      }
      if (destination) std::memcpy(destination, &day, sizeof day);
      return true;
    }
    case ftMemo:
      // The memo's text travels through a blob stream; the buffer holds its block number.
      if (destination) std::memcpy(destination, at, kMemoBytes);
      return true;
    case ftDateTime: {
      double date = 0;
      std::memcpy(&date, at, sizeof date);
      if (date == 0) return false;
      if (destination) std::memcpy(destination, &date, sizeof date);
      return true;
    }
    default:
      // These types have the same bytes in the buffer and in the field, so DataSize must not
      // exceed the slot's width.
      if (destination) std::memcpy(destination, at, size);
      return true;
  }
}

void TSvDataSet::WriteFieldValue(TField* field, uint8_t* buffer, const void* value) {
  const int n = field->FieldNo();
  if (!field_props_ || n < 1 || n > field_props_->Count()) return;
  const TDTField& f = field_props_->Item(n);
  uint8_t* at = buffer + FieldOffsets[static_cast<size_t>(n - 1)];
  if (!value) {
    // The null byte is cleared along with the value. A date then reads back as null because it is
    // 0, a number as plain 0.
    std::memset(at, 0, ByteLength(f));
  } else {
    if (f.Nullable && ValueLength(f) > 0) at[ValueLength(f)] = 0;
    switch (field->DataType()) {
      case ftString: {
        const char* text = static_cast<const char*>(value);
        // The search for the end stops at the field's length, so longer text is cut there.
        const size_t length = strnlen(text, f.Length);
        std::memset(at, 0, ByteLength(f));
        if (length >= kLongTextMark) {
          // A long field's text goes whole, blank-padded, under the length byte that says so.
          at[0] = kLongTextMark;
          // With 260 characters in a field of 300, the blanks fill all 300 places and the text
          // then covers the first 260. ReadFieldValue takes the 300 and trims the blanks off
          // again.
          std::memset(at + 1, ' ', f.Length);
        } else {
          at[0] = static_cast<uint8_t>(length);
        }
        std::memcpy(at + 1, text, length);
        break;
      }
      case ftDate: {
        int32_t day = 0;
        std::memcpy(&day, value, sizeof day);
        // A date field passes a bare day count, so the time part is midnight.
        const double date = TimeStampToDateTime(TTimeStamp{0, day});
        std::memcpy(at, &date, sizeof date);
        break;
      }
      case ftMemo:
        break;  // written through the blob stream
      default:
        std::memcpy(at, value, static_cast<size_t>(field->DataSize()));
        break;
    }
  }
  // Passes on this field alone; n is at least 1 here, so it cannot be taken for the 0 that means
  // the whole record.
  BufferToTyped(buffer, n);
}

int TSvDataSet::SviGetFieldData(const TField* field, uint8_t* buffer, bool& is_null,
                                void* destination) {
  // Without a destination the value is still looked at: a blank date is null either way.
  is_null = !ReadFieldValue(field, buffer, destination);
  return 0;
}

int TSvDataSet::SviSetFieldData(TField* field, uint8_t* buffer, const void* value) {
  WriteFieldValue(field, buffer, value);
  return 0;
}

}  // namespace sorvel
