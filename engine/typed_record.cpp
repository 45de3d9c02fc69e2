// typed_record: converting between the record buffer and the typed record.
#include "engine/typed_record.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/real6.h"

namespace sorvel {
namespace {

constexpr size_t kTextSlotExtra = 1;
constexpr uint8_t kLongTextMark = 255;  // the length byte of a field of 255 or more
constexpr size_t kDateSlotExtra = 3;
// The largest slot of a field that is not text: a date field of 255 and its extra bytes.
constexpr size_t kLargestValueSlot = 255 + kDateSlotExtra;

// YYYYMMDD (or blanks) as display text of the current settings: the stored characters
// rearranged, through the American form MM/DD/YY[YY].
std::string StoredToDisplay(const uint8_t* stored, bool empty) {
  if (empty) return EmptyDateText(date_settings.DateFormatCode);
  const char* at = reinterpret_cast<const char*>(stored);
  std::string display(at + 4, 2);
  display.push_back('/');
  display.append(at + 6, 2);
  display.push_back('/');
  if (date_settings.CenturyOn) display.append(at, 4);
  else display.append(at + 2, 2);
  if (date_settings.DateFormatCode != 0) ToDisplayDate(display);
  return display;
}

bool IsBlank(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == ' '; });
}

// A field too short for YYYYMMDD holds no date.
bool HoldsNoDate(const TypedSlot& slot, const uint8_t* field) {
  return slot.length < kStoredDateLength || IsBlank(field, kStoredDateLength);
}

std::string_view DateSlotText(const TypedSlot& slot, const uint8_t* value) {
  return {reinterpret_cast<const char*>(value + 1), std::min<size_t>(value[0], slot.size - 1)};
}

// True while a date slot still shows the record's stored date: writing it back keeps the stored
// text, so a two-digit display never moves a date to another century.
bool DateSlotShowsStored(const TypedSlot& slot, const uint8_t* value, const uint8_t* record) {
  const uint8_t* field = record + slot.record_offset;
  return DateSlotText(slot, value) == StoredToDisplay(field, HoldsNoDate(slot, field));
}

// A date as typed: four-digit years as they stand, two-digit ones through the epoch; kNoDate for
// a blank date or one that does not validate.
double TypedDateToDayNumber(std::string_view text) {
  std::string checked(text);
  if (!ValidateDate(checked)) return kNoDate;
  return DisplayToDayNumber(std::string(text));
}

std::string_view FieldView(const uint8_t* record, const TypedSlot& slot) {
  return {reinterpret_cast<const char*>(record + slot.record_offset), slot.length};
}

void PutInt32(uint8_t* at, int32_t value) { std::memcpy(at, &value, sizeof value); }
int32_t GetInt32(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The integer a field's text reads as; saturates outside 32 bits. Returns whether it is exact.
bool TextToInt32(std::string_view text, int32_t& value) {
  const FieldNumber number = ReadFieldNumber(text);
  value = 0;
  if (!number.readable) return number.blank;
  if (number.fits_units && number.fraction_digits == 0) {
    const uint64_t limit = number.negative ? uint64_t{1} << 31 : INT32_MAX;
    if (number.units <= limit) {
      value = number.negative ? static_cast<int32_t>(-static_cast<int64_t>(number.units))
                              : static_cast<int32_t>(number.units);
      return true;
    }
  }
  const long double rounded = std::round(ValueOf(number));
  value = rounded >= INT32_MAX ? INT32_MAX
          : rounded <= INT32_MIN ? INT32_MIN
                                 : static_cast<int32_t>(rounded);
  return false;
}

void PutText(uint8_t* field, size_t length, const std::string& text) {
  std::memcpy(field, text.data(), std::min(length, text.size()));
}

std::string IntegerText(int32_t value, size_t width) {
  const std::string text = IntToText(value, static_cast<int>(width));
  return text.size() > width ? std::string(width, '*') : text;
}

// The typed value of one field's stored text; false when the text does not read exactly.
bool DecodeSlot(const TypedSlot& slot, const uint8_t* record, uint8_t* value) {
  const uint8_t* field = record + slot.record_offset;
  bool exact = true;
  switch (slot.kind) {
    case SlotKind::kText:
      value[0] = static_cast<uint8_t>(std::min<uint16_t>(slot.length, kLongTextMark));
      std::memcpy(value + 1, field, slot.length);
      break;
    case SlotKind::kDate: {
      // Short enough for the string's own space: no allocation per record. The display text
      // never leaves its slot.
      const std::string display = StoredToDisplay(field, HoldsNoDate(slot, field));
      const size_t length = std::min<size_t>(display.size(), slot.size - 1);
      value[0] = static_cast<uint8_t>(length);
      std::memcpy(value + 1, display.data(), length);
      break;
    }
    case SlotKind::kReal:
      exact = TextToReal6(FieldView(record, slot), slot.decimals, value);
      break;
    case SlotKind::kInteger:
    case SlotKind::kMemo: {
      int32_t number = 0;
      exact = TextToInt32(FieldView(record, slot), number);
      PutInt32(value, number);
      break;
    }
    case SlotKind::kLogical:
      value[0] = slot.length > 0 && field[0] && std::strchr("TtYy", field[0]) ? 1 : 0;
      break;
  }
  return exact;
}

// True when a field's stored text already reads as its slot (a number, date, memo number or
// logical), so writing it back would change nothing the caller asked for: a blank number stays
// blank, "1.50" stays "1.50", text a number cannot be read from stays as it is.
bool StoredReadsAs(const TypedSlot& slot, const uint8_t* record, const uint8_t* value) {
  std::array<uint8_t, kLargestValueSlot> stored;
  if (slot.size > stored.size()) return false;
  DecodeSlot(slot, record, stored.data());
  const size_t compared =
      slot.kind == SlotKind::kDate ? std::min<size_t>(value[0], slot.size - 1) + 1 : slot.size;
  return std::memcmp(stored.data(), value, compared) == 0;
}

}  // namespace

TypedLayout LayoutOf(const std::vector<FieldDescriptor>& fields) {
  TypedLayout layout;
  layout.slots.reserve(fields.size());
  for (const FieldDescriptor& field : fields) {
    TypedSlot slot;
    slot.length = field.length;
    slot.decimals = field.decimals;
    slot.record_offset = field.offset;
    slot.typed_offset = static_cast<uint32_t>(layout.size);
    layout.record_length = std::max<size_t>(layout.record_length, size_t{field.offset} + field.length);
    switch (field.type) {
      case 'D':
        slot.kind = SlotKind::kDate;
        slot.size = field.length + kDateSlotExtra;
        break;
      case 'N':
      case 'F':
        slot.kind = field.decimals > 0 ? SlotKind::kReal : SlotKind::kInteger;
        slot.size = field.decimals > 0 ? kReal6Size : kIntegerSlotSize;
        break;
      case 'M':
        slot.kind = SlotKind::kMemo;
        slot.size = kIntegerSlotSize;
        break;
      case 'L':
        slot.kind = SlotKind::kLogical;
        slot.size = kLogicalSlotSize;
        break;
      default:
        slot.kind = SlotKind::kText;
        slot.size = field.length + kTextSlotExtra;
        break;
    }
    layout.size += slot.size;
    layout.slots.push_back(slot);
  }
  return layout;
}

void RecordToTyped(const TypedLayout& layout, const uint8_t* record, uint8_t* typed,
                   uint8_t* inexact) {
  typed[0] = record[0] == kDeletedFlag ? 1 : 0;
  for (size_t i = 0; i < layout.slots.size(); ++i) {
    const TypedSlot& slot = layout.slots[i];
    const bool exact = DecodeSlot(slot, record, typed + slot.typed_offset);
    if (inexact) inexact[i] = exact ? 0 : 1;
  }
}

void TypedToRecord(const TypedLayout& layout, const uint8_t* typed, uint8_t* record) {
  // A cleared record (all blanks) gets 0 and F for its numbers, logicals and memo numbers; in any
  // other record a field whose stored text still reads as its slot keeps that text, so a blank
  // number, logical or memo number stays blank, which other dBase programs read as empty.
  const uint8_t* const fields_end = record + layout.record_length;
  const bool cleared = std::all_of(static_cast<const uint8_t*>(record + 1), fields_end, [](uint8_t b) { return b == ' '; });
  record[0] = typed[0] ? kDeletedFlag : kActiveFlag;
  for (const TypedSlot& slot : layout.slots) {
    uint8_t* field = record + slot.record_offset;
    const uint8_t* value = typed + slot.typed_offset;
    if (slot.kind != SlotKind::kText && (!cleared || !IsBlank(field, slot.length)) &&
        StoredReadsAs(slot, record, value)) {
      continue;
    }
    switch (slot.kind) {
      case SlotKind::kText: {
        const size_t count =
            value[0] == kLongTextMark ? slot.length : std::min<size_t>(value[0], slot.length);
        std::memcpy(field, value + 1, count);
        std::memset(field + count, ' ', slot.length - count);
        break;
      }
      case SlotKind::kDate: {
        std::memset(field, ' ', slot.length);
        if (slot.length < kStoredDateLength) break;
        const std::string stored = DayNumberToDtos(TypedDateToDayNumber(DateSlotText(slot, value)));
        std::memcpy(field, stored.data(), kStoredDateLength);
        break;
      }
      case SlotKind::kReal:
      case SlotKind::kInteger:
        std::memset(field, ' ', slot.length);
        PutText(field, slot.length,
                slot.kind == SlotKind::kReal
                    ? Real6ToText(value, slot.length, slot.decimals)
                    : IntegerText(GetInt32(value), slot.length));
        break;
      case SlotKind::kMemo:
        PutText(field, slot.length, IntegerText(GetInt32(value), slot.length));
        break;
      case SlotKind::kLogical:
        if (slot.length > 0) field[0] = value[0] ? 'T' : 'F';
        break;
    }
  }
}

double DateSlotDayNumber(const TypedSlot& slot, const uint8_t* value, const uint8_t* record) {
  if (DateSlotShowsStored(slot, value, record)) {
    const uint8_t* field = record + slot.record_offset;
    if (HoldsNoDate(slot, field)) return kNoDate;
    return DtosToDayNumber(std::string(reinterpret_cast<const char*>(field), kStoredDateLength));
  }
  return TypedDateToDayNumber(DateSlotText(slot, value));
}

}  // namespace sorvel
