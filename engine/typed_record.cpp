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
constexpr size_t kDateSlotExtra = 3;
constexpr size_t kCenturyDisplayLength = 10;
constexpr size_t kShortDisplayLength = 8;
// The largest slot: a text field of 255 characters and its length byte.
constexpr size_t kMaxSlotSize = 256 + kDateSlotExtra;

size_t DisplayLength() {
  return date_settings.CenturyOn ? kCenturyDisplayLength : kShortDisplayLength;
}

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

// Display text as YYYYMMDD; blanks for a text of the wrong length, a blank date, or one that does
// not validate.
void DisplayToStored(std::string_view display, uint8_t* stored) {
  std::memset(stored, ' ', kStoredDateLength);
  if (display.size() != DisplayLength()) return;
  std::string text(display);
  if (!ValidateDate(text)) return;
  const std::string dtos = DateToDtos(text);
  if (dtos.size() == kStoredDateLength) std::memcpy(stored, dtos.data(), kStoredDateLength);
}

bool IsBlank(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == ' '; });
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
      value[0] = slot.length;
      std::memcpy(value + 1, field, slot.length);
      break;
    case SlotKind::kDate: {
      // A field too short for YYYYMMDD holds no date; the display text never leaves its slot.
      const bool empty = slot.length < kStoredDateLength || IsBlank(field, kStoredDateLength);
      // Short enough for the string's own space: no allocation per record.
      const std::string display = StoredToDisplay(field, empty);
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

// True when the stored text already reads as the value, so writing it back would change nothing
// the caller asked for: a blank number, memo or logical stays blank, "1.50" stays "1.50".
bool StoredReadsAs(const TypedSlot& slot, const uint8_t* record, const uint8_t* value) {
  std::array<uint8_t, kMaxSlotSize> stored;
  if (slot.size > stored.size()) return false;
  DecodeSlot(slot, record, stored.data());
  const size_t compared = slot.kind == SlotKind::kText || slot.kind == SlotKind::kDate
                              ? std::min<size_t>(value[0], slot.size - 1) + 1
                              : slot.size;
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

void TypedToRecord(const TypedLayout& layout, const uint8_t* typed, uint8_t* record,
                   UnchangedFields unchanged) {
  record[0] = typed[0] ? kDeletedFlag : kActiveFlag;
  for (const TypedSlot& slot : layout.slots) {
    uint8_t* field = record + slot.record_offset;
    const uint8_t* value = typed + slot.typed_offset;
    const bool keeps_blanks = unchanged == UnchangedFields::kRewrite || slot.kind == SlotKind::kText;
    if ((keeps_blanks || !IsBlank(field, slot.length)) && StoredReadsAs(slot, record, value)) continue;
    switch (slot.kind) {
      case SlotKind::kText: {
        const size_t count = std::min<size_t>(value[0], slot.length);
        std::memcpy(field, value + 1, count);
        std::memset(field + count, ' ', slot.length - count);
        break;
      }
      case SlotKind::kDate: {
        std::memset(field, ' ', slot.length);
        if (slot.length < kStoredDateLength) break;
        const size_t length = std::min<size_t>(value[0], slot.size - 1);
        DisplayToStored({reinterpret_cast<const char*>(value + 1), length}, field);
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

}  // namespace sorvel
