// typed_record: the current record as native values. One byte for the deletion flag (1 deleted,
// 0 active), then one slot per field in field order, without gaps and without alignment:
//   C          length + 1   a length byte (the field length), then the characters as stored; a
//                           field longer than 255 has 255 there and always its whole length
//   D          length + 3   a length byte (10 with CenturyOn, else 8), then the display date text;
//                           a caller may write the 10-character form with four-digit years at
//                           any setting
//   N, F  dec  6            a 6-byte real (real6.h)
//   N, F       4            a signed 32-bit integer, little-endian
//   M          4            the signed 32-bit memo block number
//   L          1            1 true, 0 false
//   I +        4            a signed 32-bit integer (the binary field types, binary_fields.h)
//   B O        8            a double
//   Y          8            a signed 64-bit integer, the value times 10,000
//   T @        8            the Julian day number (0: none), then the milliseconds after midnight,
//                           both signed 32-bit
//   V Q        length + 1   a length byte (the value's length), then the value, zero-padded
// A field whose _NullFlags bit is set reads as null: its slot is what an empty field gives, and
// the per-field null state says so.
// RecordToTyped fills it from the record buffer after every move; TypedToRecord builds the record
// buffer from it before every write. By default every slot is filled on every move, not when it
// is read: callers keep slot addresses (FieldAddress) and copy the whole record, and read them
// with no call in between, so a slot converted later would show them the record before. A
// workarea in convert-on-read mode (SetConvertOnRead, dbf4.h) fills one slot at a time instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/svdbflow.h"

namespace sorvel {

enum class SlotKind : uint8_t {
  kText, kDate, kReal, kInteger, kMemo, kLogical, kDouble, kCurrency, kDateTime, kVarText
};
inline constexpr size_t kSlotKinds = 10;

inline constexpr size_t kTypedDeletionFlagSize = 1;
inline constexpr size_t kIntegerSlotSize = 4;
inline constexpr size_t kLogicalSlotSize = 1;

struct TypedSlot {
  SlotKind kind = SlotKind::kText;
  FieldCoding coding = FieldCoding::kText;  // how the record holds the value
  uint16_t length = 0;   // the field length
  uint8_t decimals = 0;
  int16_t null_bit = -1;
  int16_t length_bit = -1;
  uint16_t record_offset = 0;
  uint32_t typed_offset = 0;
  uint32_t size = 0;
};

// Where each field's slot lies; computed once when a table is opened.
struct TypedLayout {
  std::vector<TypedSlot> slots;
  size_t size = kTypedDeletionFlagSize;
  size_t record_length = 1;  // the deletion flag and the fields
  uint16_t null_flags_offset = 0;  // _NullFlags in the record; length 0 when there is none
  uint16_t null_flags_length = 0;
  // A table whose fields all hold text, without _NullFlags, converts its slots kind by kind (all
  // texts, then all integers, ...), so that each move makes one choice per kind, not per field.
  bool all_text = false;
  std::vector<uint16_t> by_kind;  // slot numbers, grouped by kind, in field order within a kind
  std::array<uint16_t, kSlotKinds + 1> kind_starts{};  // where each kind begins in by_kind
};

TypedLayout LayoutOf(const std::vector<FieldDescriptor>& fields, uint16_t null_flags_offset = 0,
                     uint16_t null_flags_length = 0);

// A blank record: blanks, except zeros for the fields that hold bytes and for _NullFlags.
void BlankRecordBytes(const TypedLayout& layout, uint8_t* record, size_t record_size);

// `inexact` (one byte per field, may be null) is set where the slot does not hold the stored
// value exactly: a number that does not fit a 32-bit slot (the slot saturates), or whose digits a
// 6-byte real cannot give back, or text that cannot be read as a number.
// `nulls` (one byte per field, may be null) is set where _NullFlags marks the value null.
void RecordToTyped(const TypedLayout& layout, const uint8_t* record, uint8_t* typed,
                   uint8_t* inexact, uint8_t* nulls = nullptr);
// Slot i (counting from 0) alone, with its `inexact` and `nulls` bytes, exactly as RecordToTyped
// fills it.
void RecordToTypedSlot(const TypedLayout& layout, size_t i, const uint8_t* record, uint8_t* typed,
                       uint8_t* inexact, uint8_t* nulls);
// RecordToTyped without its shortcuts for plain integers and for dates of eight digits: the
// general conversion, which tests hold the shortcuts against.
void RecordToTypedWithoutShortcuts(const TypedLayout& layout, const uint8_t* record,
                                   uint8_t* typed, uint8_t* inexact);
// A number slot that still holds what its stored text reads as keeps that text, so writing back
// an unchanged record never alters a value the slot could not hold exactly, nor a blank number
// or logical into 0 or F (except in a cleared record, all blanks, which gets 0 and F).
// Likewise a date slot that still shows the stored date keeps its stored text; any other date
// text is read as typed, so a four-digit year stays as it is.
// A binary slot that still holds what its field reads as leaves the field's bytes (and its null
// bit) alone; any other value is written exactly and clears the null bit.
void TypedToRecord(const TypedLayout& layout, const uint8_t* typed, uint8_t* record);
// TypedToRecord without its shortcuts (reading plain integers and dates, writing dates in the
// display pattern): the reference for tests, as above.
void TypedToRecordWithoutShortcuts(const TypedLayout& layout, const uint8_t* typed,
                                   uint8_t* record);

// The date a date slot holds with its century: the stored date while the slot shows it, else its
// text read as typed; kNoDate for none. `value` is the slot, `record` the record buffer.
double DateSlotDayNumber(const TypedSlot& slot, const uint8_t* value, const uint8_t* record);

}  // namespace sorvel
