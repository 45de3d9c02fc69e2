// typed_record: converting between the record buffer and the typed record.
#include "engine/typed_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/binary_fields.h"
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

constexpr char kBlankStoredDate[kStoredDateLength + 1] = "        ";

// Room for a display text; every form is at most kDateTextLimit characters.
using DisplayBuffer = std::array<char, kDateTextLimit>;

// The display text of a date field. With shortcuts, eight digits or blanks are rearranged in
// place; any other stored text (and every text without them) goes through the American form.
std::string_view FieldDisplay(const TypedSlot& slot, const uint8_t* field, DisplayBuffer& buffer,
                              bool shortcuts) {
  if (shortcuts) {
    const char* stored = slot.length < kStoredDateLength ? kBlankStoredDate
                                                         : reinterpret_cast<const char*>(field);
    if (const size_t length = StoredToDisplayText(stored, buffer.data())) {
      return {buffer.data(), length};
    }
  }
  const std::string display = StoredToDisplay(field, HoldsNoDate(slot, field));
  const size_t length = std::min(display.size(), buffer.size());
  std::memcpy(buffer.data(), display.data(), length);
  return {buffer.data(), length};
}

std::string_view DateSlotText(const TypedSlot& slot, const uint8_t* value) {
  return {reinterpret_cast<const char*>(value + 1), std::min<size_t>(value[0], slot.size - 1)};
}

// True while a date slot still shows the record's stored date: writing it back keeps the stored
// text, so a two-digit display never moves a date to another century.
bool DateSlotShowsStored(const TypedSlot& slot, const uint8_t* value, const uint8_t* record) {
  DisplayBuffer buffer;
  return DateSlotText(slot, value) ==
         FieldDisplay(slot, record + slot.record_offset, buffer, /*shortcuts=*/true);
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

bool IsControlOrBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Most number fields hold blanks or a sign and up to nine digits between blanks: read at once,
// exactly as the general reader would. False for any other text.
bool ReadPlainInteger(std::string_view text, int32_t& value) {
  size_t first = 0, last = text.size();
  while (first < last && IsControlOrBlank(text[first])) ++first;
  while (last > first && IsControlOrBlank(text[last - 1])) --last;
  value = 0;
  if (first == last) return true;
  const bool negative = text[first] == '-';
  if (negative || text[first] == '+') ++first;
  constexpr size_t kPlainDigits = 9;  // below 2^31 whatever they are
  if (first == last || last - first > kPlainDigits) return false;
  int32_t units = 0;
  for (size_t at = first; at < last; ++at) {
    const char c = text[at];
    if (c < '0' || c > '9') return false;
    units = units * 10 + (c - '0');
  }
  value = negative ? -units : units;
  return true;
}

// The integer a field's text reads as; saturates outside 32 bits. Returns whether it is exact.
bool TextToInt32(std::string_view text, int32_t& value, bool shortcuts) {
  if (shortcuts && ReadPlainInteger(text, value)) return true;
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

// An integer right-aligned in a field, or asterisks when it is too long for it.
void PutIntegerText(uint8_t* field, size_t width, int32_t value) {
  char digits[12];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  const size_t length = static_cast<size_t>(end - digits);
  if (length > width) {
    std::memset(field, '*', width);
    return;
  }
  std::memset(field, ' ', width - length);
  std::memcpy(field + width - length, digits, length);
}

// The typed value of one field's stored text, for a slot of kind `kKind` (a memo number reads as
// an integer); false when the text does not read exactly. Without shortcuts every value takes
// the general road, which the shortcuts must agree with.
template <SlotKind kKind>
bool DecodeAs(const TypedSlot& slot, const uint8_t* record, uint8_t* value, bool shortcuts) {
  const uint8_t* field = record + slot.record_offset;
  if constexpr (kKind == SlotKind::kText) {
    value[0] = static_cast<uint8_t>(std::min<uint16_t>(slot.length, kLongTextMark));
    std::memcpy(value + 1, field, slot.length);
  } else if constexpr (kKind == SlotKind::kDate) {
    // The display text never leaves its slot.
    DisplayBuffer buffer;
    const std::string_view display = FieldDisplay(slot, field, buffer, shortcuts);
    const size_t length = std::min<size_t>(display.size(), slot.size - 1);
    value[0] = static_cast<uint8_t>(length);
    std::memcpy(value + 1, display.data(), length);
  } else if constexpr (kKind == SlotKind::kReal) {
    return TextToReal6(FieldView(record, slot), slot.decimals, value);
  } else if constexpr (kKind == SlotKind::kInteger) {
    int32_t number = 0;
    const bool exact = TextToInt32(FieldView(record, slot), number, shortcuts);
    PutInt32(value, number);
    return exact;
  } else if constexpr (kKind == SlotKind::kLogical) {
    value[0] = slot.length > 0 &&
               (field[0] == 'T' || field[0] == 't' || field[0] == 'Y' || field[0] == 'y');
  }
  return true;
}

bool DecodeSlot(const TypedSlot& slot, const uint8_t* record, uint8_t* value, bool shortcuts) {
  switch (slot.kind) {
    case SlotKind::kText: return DecodeAs<SlotKind::kText>(slot, record, value, shortcuts);
    case SlotKind::kDate: return DecodeAs<SlotKind::kDate>(slot, record, value, shortcuts);
    case SlotKind::kReal: return DecodeAs<SlotKind::kReal>(slot, record, value, shortcuts);
    case SlotKind::kInteger:
    case SlotKind::kMemo: return DecodeAs<SlotKind::kInteger>(slot, record, value, shortcuts);
    case SlotKind::kLogical: return DecodeAs<SlotKind::kLogical>(slot, record, value, shortcuts);
    default: return true;  // the binary kinds have their own module
  }
}

// True when a field's stored text already reads as its slot (a number, date, memo number or
// logical), so writing it back would change nothing the caller asked for: a blank number stays
// blank, "1.50" stays "1.50", text a number cannot be read from stays as it is.
bool StoredReadsAs(const TypedSlot& slot, const uint8_t* record, const uint8_t* value,
                   bool shortcuts) {
  std::array<uint8_t, kLargestValueSlot> stored;
  if (slot.size > stored.size()) return false;
  DecodeSlot(slot, record, stored.data(), shortcuts);
  const size_t compared =
      slot.kind == SlotKind::kDate ? std::min<size_t>(value[0], slot.size - 1) + 1 : slot.size;
  return std::memcmp(stored.data(), value, compared) == 0;
}


bool NullBitSet(const TypedLayout& layout, const uint8_t* record, int bit) {
  if (layout.null_flags_length == 0) return false;  // the usual table, and no call per field
  return BitmapBit(record + layout.null_flags_offset, layout.null_flags_length, bit);
}

void PutNullBit(const TypedLayout& layout, uint8_t* record, int bit, bool on) {
  SetBitmapBit(record + layout.null_flags_offset, layout.null_flags_length, bit, on);
}

// The length of a V or Q field's value: its last byte while the length bit is set.
size_t VarLength(const TypedLayout& layout, const TypedSlot& slot, const uint8_t* record) {
  const uint8_t* field = record + slot.record_offset;
  if (slot.length == 0 || !NullBitSet(layout, record, slot.length_bit)) return slot.length;
  return std::min<size_t>(field[slot.length - 1], slot.length - 1u);
}

// Fills a binary slot from its field (null ones were cleared before).
void BinaryToSlot(const TypedLayout& layout, const TypedSlot& slot, const uint8_t* record,
                  uint8_t* value) {
  const uint8_t* field = record + slot.record_offset;
  switch (slot.kind) {
    case SlotKind::kInteger:
    case SlotKind::kMemo: PutInt32(value, ReadBinaryInteger(field, slot.coding)); break;
    case SlotKind::kDouble: {
      const double number = ReadBinaryDouble(field, slot.coding);
      std::memcpy(value, &number, sizeof number);
      break;
    }
    case SlotKind::kCurrency: {
      const int64_t number = ReadCurrency(field);
      std::memcpy(value, &number, sizeof number);
      break;
    }
    case SlotKind::kDateTime: {
      const DateTimeValue stamp = ReadDateTime(field, slot.coding);
      PutInt32(value, stamp.day);
      PutInt32(value + 4, stamp.milliseconds);
      break;
    }
    case SlotKind::kVarText: {
      const size_t length = VarLength(layout, slot, record);
      value[0] = static_cast<uint8_t>(length);
      std::memcpy(value + 1, field, length);
      break;
    }
    default: break;
  }
}

// Writes a binary slot into its field; a shorter V or Q value gets its length in the last byte.
void SlotToBinary(const TypedLayout& layout, const TypedSlot& slot, const uint8_t* value,
                  uint8_t* record) {
  uint8_t* field = record + slot.record_offset;
  switch (slot.kind) {
    case SlotKind::kInteger:
    case SlotKind::kMemo: WriteBinaryInteger(field, slot.coding, GetInt32(value)); break;
    case SlotKind::kDouble: {
      double number;
      std::memcpy(&number, value, sizeof number);
      WriteBinaryDouble(field, slot.coding, number);
      break;
    }
    case SlotKind::kCurrency: {
      int64_t number;
      std::memcpy(&number, value, sizeof number);
      WriteCurrency(field, number);
      break;
    }
    case SlotKind::kDateTime:
      WriteDateTime(field, slot.coding, {GetInt32(value), GetInt32(value + 4)});
      break;
    case SlotKind::kVarText: {
      if (slot.length == 0) break;
      const size_t length = std::min<size_t>(value[0], slot.length);
      std::memcpy(field, value + 1, length);
      std::memset(field + length, 0, slot.length - length);
      const bool shorter = length < slot.length;
      if (shorter) field[slot.length - 1] = static_cast<uint8_t>(length);
      PutNullBit(layout, record, slot.length_bit, shorter);
      break;
    }
    default: break;
  }
}

bool IsBinarySlot(const TypedSlot& slot) {
  return slot.coding != FieldCoding::kText || slot.kind == SlotKind::kVarText;
}

}  // namespace

TypedLayout LayoutOf(const std::vector<FieldDescriptor>& fields, uint16_t null_flags_offset,
                     uint16_t null_flags_length) {
  TypedLayout layout;
  layout.null_flags_offset = null_flags_offset;
  layout.null_flags_length = null_flags_length;
  if (null_flags_length > 0) {
    layout.record_length = std::max<size_t>(layout.record_length, size_t{null_flags_offset} + null_flags_length);
  }
  layout.slots.reserve(fields.size());
  for (const FieldDescriptor& field : fields) {
    TypedSlot slot;
    slot.coding = field.coding;
    slot.length = field.length;
    slot.decimals = field.decimals;
    slot.null_bit = field.null_bit;
    slot.length_bit = field.length_bit;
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
      case 'I':
      case '+':
        slot.kind = SlotKind::kInteger;
        slot.size = kIntegerSlotSize;
        break;
      case 'B':
      case 'O':
        slot.kind = SlotKind::kDouble;
        slot.size = kBinaryDoubleSize;
        break;
      case 'Y':
        slot.kind = SlotKind::kCurrency;
        slot.size = kCurrencySize;
        break;
      case 'T':
      case '@':
        slot.kind = SlotKind::kDateTime;
        slot.size = kDateTimeSize;
        break;
      case 'V':
      case 'Q':
        slot.kind = SlotKind::kVarText;
        slot.size = field.length + kTextSlotExtra;
        break;
      default:
        slot.kind = SlotKind::kText;
        slot.size = field.length + kTextSlotExtra;
        break;
    }
    layout.size += slot.size;
    layout.slots.push_back(slot);
  }
  layout.all_text = null_flags_length == 0 &&
                    std::none_of(layout.slots.begin(), layout.slots.end(), IsBinarySlot);
  for (uint16_t i = 0; i < layout.slots.size(); ++i) layout.by_kind.push_back(i);
  std::stable_sort(layout.by_kind.begin(), layout.by_kind.end(), [&](uint16_t a, uint16_t b) {
    return layout.slots[a].kind < layout.slots[b].kind;
  });
  for (size_t kind = 0; kind < layout.kind_starts.size(); ++kind) {
    const auto before = [&](const TypedSlot& slot) { return static_cast<size_t>(slot.kind) < kind; };
    layout.kind_starts[kind] =
        static_cast<uint16_t>(std::count_if(layout.slots.begin(), layout.slots.end(), before));
  }
  return layout;
}

void BlankRecordBytes(const TypedLayout& layout, uint8_t* record, size_t record_size) {
  std::memset(record, ' ', record_size);
  auto zero = [&](size_t offset, size_t length) {
    if (offset + length <= record_size) std::memset(record + offset, 0, length);
  };
  for (const TypedSlot& slot : layout.slots) {
    if (IsBinarySlot(slot)) zero(slot.record_offset, slot.length);
  }
  zero(layout.null_flags_offset, layout.null_flags_length);
}

namespace {

// The slots of one kind, converted as `kKind`.
template <SlotKind kKind>
void ConvertKind(const TypedLayout& layout, SlotKind kind, const uint8_t* record, uint8_t* typed,
                 uint8_t* inexact, bool shortcuts) {
  const size_t k = static_cast<size_t>(kind);
  for (size_t at = layout.kind_starts[k]; at < layout.kind_starts[k + 1]; ++at) {
    const uint16_t i = layout.by_kind[at];
    const TypedSlot& slot = layout.slots[i];
    const bool exact = DecodeAs<kKind>(slot, record, typed + slot.typed_offset, shortcuts);
    if (inexact) inexact[i] = exact ? 0 : 1;
  }
}

void FillSlot(const TypedLayout& layout, size_t i, const uint8_t* record, uint8_t* typed,
              uint8_t* inexact, uint8_t* nulls, bool shortcuts) {
  const TypedSlot& slot = layout.slots[i];
  uint8_t* value = typed + slot.typed_offset;
  const bool null = NullBitSet(layout, record, slot.null_bit);
  if (nulls) nulls[i] = null ? 1 : 0;
  if (IsBinarySlot(slot)) {
    std::memset(value, 0, slot.size);
    if (!null) BinaryToSlot(layout, slot, record, value);
    if (inexact) inexact[i] = 0;
    return;
  }
  const bool exact = DecodeSlot(slot, record, value, shortcuts);
  if (inexact) inexact[i] = exact ? 0 : 1;
}

void FillSlots(const TypedLayout& layout, const uint8_t* record, uint8_t* typed, uint8_t* inexact,
               uint8_t* nulls, bool shortcuts) {
  typed[0] = record[0] == kDeletedFlag ? 1 : 0;
  if (layout.all_text) {
    if (nulls) std::memset(nulls, 0, layout.slots.size());
    // One loop per kind, each without a choice inside.
    ConvertKind<SlotKind::kText>(layout, SlotKind::kText, record, typed, inexact, shortcuts);
    ConvertKind<SlotKind::kDate>(layout, SlotKind::kDate, record, typed, inexact, shortcuts);
    ConvertKind<SlotKind::kReal>(layout, SlotKind::kReal, record, typed, inexact, shortcuts);
    ConvertKind<SlotKind::kInteger>(layout, SlotKind::kInteger, record, typed, inexact, shortcuts);
    ConvertKind<SlotKind::kInteger>(layout, SlotKind::kMemo, record, typed, inexact, shortcuts);
    ConvertKind<SlotKind::kLogical>(layout, SlotKind::kLogical, record, typed, inexact, shortcuts);
    return;
  }
  for (size_t i = 0; i < layout.slots.size(); ++i) FillSlot(layout, i, record, typed, inexact, nulls, shortcuts);
}

}  // namespace

void RecordToTyped(const TypedLayout& layout, const uint8_t* record, uint8_t* typed,
                   uint8_t* inexact, uint8_t* nulls) {
  FillSlots(layout, record, typed, inexact, nulls, /*shortcuts=*/true);
}

void RecordToTypedSlot(const TypedLayout& layout, size_t i, const uint8_t* record, uint8_t* typed,
                       uint8_t* inexact, uint8_t* nulls) {
  const TypedSlot& slot = layout.slots[i];
  // Text held as text in a table without _NullFlags, the field read most, is a copy.
  if (slot.kind == SlotKind::kText && slot.coding == FieldCoding::kText && layout.null_flags_length == 0) {
    DecodeAs<SlotKind::kText>(slot, record, typed + slot.typed_offset, true);
    if (inexact) inexact[i] = 0;
    if (nulls) nulls[i] = 0;
    return;
  }
  FillSlot(layout, i, record, typed, inexact, nulls, /*shortcuts=*/true);
}

void RecordToTypedWithoutShortcuts(const TypedLayout& layout, const uint8_t* record,
                                   uint8_t* typed, uint8_t* inexact) {
  FillSlots(layout, record, typed, inexact, nullptr, /*shortcuts=*/false);
}

namespace {

void BuildRecord(const TypedLayout& layout, const uint8_t* typed, uint8_t* record, bool shortcuts) {
  // A cleared record (all blanks) gets 0 and F for its numbers, logicals and memo numbers; in any
  // other record a field whose stored text still reads as its slot keeps that text, so a blank
  // number, logical or memo number stays blank, which other dBase programs read as empty.
  const uint8_t* const fields_end = record + layout.record_length;
  // Fields that hold bytes are zeros in a cleared record; only the text fields count.
  bool cleared = true;
  if (layout.all_text) {
    cleared = std::all_of(static_cast<const uint8_t*>(record + 1), fields_end, [](uint8_t b) { return b == ' '; });
  } else {
    for (const TypedSlot& slot : layout.slots) {
      if (IsBinarySlot(slot)) continue;
      const uint8_t* field = record + slot.record_offset;
      cleared = cleared && IsBlank(field, slot.length);
    }
  }
  record[0] = typed[0] ? kDeletedFlag : kActiveFlag;
  for (const TypedSlot& slot : layout.slots) {
    uint8_t* field = record + slot.record_offset;
    const uint8_t* value = typed + slot.typed_offset;
    if (IsBinarySlot(slot)) {
      // Unchanged: the field's bytes and null bit stay.
      std::array<uint8_t, kLongTextMark + 2> read{};
      if (!NullBitSet(layout, record, slot.null_bit)) BinaryToSlot(layout, slot, record, read.data());
      if (std::memcmp(read.data(), value, std::min<size_t>(slot.size, read.size())) == 0) continue;
      SlotToBinary(layout, slot, value, record);
      PutNullBit(layout, record, slot.null_bit, false);
      continue;
    }
    // A null text field written with another value is no longer null.
    std::vector<uint8_t> null_before;
    if (NullBitSet(layout, record, slot.null_bit)) null_before.assign(field, field + slot.length);
    if (slot.kind != SlotKind::kText && (!cleared || !IsBlank(field, slot.length)) &&
        StoredReadsAs(slot, record, value, shortcuts)) {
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
        const std::string_view text = DateSlotText(slot, value);
        if (shortcuts && DisplayToStoredText(text, reinterpret_cast<char*>(field))) break;
        const std::string stored = DayNumberToDtos(TypedDateToDayNumber(text));
        std::memcpy(field, stored.data(), kStoredDateLength);
        break;
      }
      case SlotKind::kReal:
      case SlotKind::kInteger:
        std::memset(field, ' ', slot.length);
        if (slot.kind == SlotKind::kReal) {
          PutText(field, slot.length, Real6ToText(value, slot.length, slot.decimals));
        } else {
          PutIntegerText(field, slot.length, GetInt32(value));
        }
        break;
      case SlotKind::kMemo:
        PutIntegerText(field, slot.length, GetInt32(value));
        break;
      case SlotKind::kLogical:
        if (slot.length > 0) field[0] = value[0] ? 'T' : 'F';
        break;
      default: break;
    }
    if (!null_before.empty() && !std::equal(null_before.begin(), null_before.end(), field)) {
      PutNullBit(layout, record, slot.null_bit, false);
    }
  }
}

}  // namespace

void TypedToRecord(const TypedLayout& layout, const uint8_t* typed, uint8_t* record) {
  BuildRecord(layout, typed, record, /*shortcuts=*/true);
}

void TypedToRecordWithoutShortcuts(const TypedLayout& layout, const uint8_t* typed,
                                   uint8_t* record) {
  BuildRecord(layout, typed, record, /*shortcuts=*/false);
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
