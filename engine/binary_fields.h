// binary_fields: the field types whose values are stored as bytes rather than text, as Visual
// FoxPro (0x30 0x31 0x32) and dBase 7 (0x04 0x8C) tables hold them.
//   I  4   signed 32-bit integer; FoxPro little-endian, dBase 7 big-endian with the sign bit flipped
//   +  4   dBase 7 autoincrement, as its I; FoxPro's autoincrement is an I field with a flag
//   O  8   dBase 7 double: big-endian IEEE, positive values with the sign bit set, negative ones
//          with every bit inverted, so that the bytes sort as the numbers do
//   B  8   FoxPro double, little-endian IEEE (in dBase 7 a B field is a memo reference)
//   Y  8   FoxPro currency: signed 64-bit little-endian, the value times 10,000
//   T  8   FoxPro date-time: Julian day number, then milliseconds after midnight, both 32-bit
//          little-endian; day 0 is no date
//   @  8   dBase 7 time stamp: the same two numbers, big-endian
//   V Q    FoxPro varchar and varbinary: when the field's bit in _NullFlags is set, the last byte
//          holds the length of the value; otherwise the value fills the field
//   M G P W  in FoxPro tables of 4 bytes: the memo block number, 32-bit little-endian
// _NullFlags is FoxPro's hidden system field: a bitmap with, in field order, one bit for each
// nullable field (set: the value is null) and then one for each V or Q field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace sorvel {

// How a field's value is held in the record.
enum class FieldCoding : uint8_t {
  kText,     // decimal text, dates as YYYYMMDD: every Part kind
  kFoxPro,   // little-endian binary
  kDbase7,   // big-endian binary, order-preserving
};

inline constexpr size_t kBinaryIntegerSize = 4;
inline constexpr size_t kBinaryDoubleSize = 8;
inline constexpr size_t kCurrencySize = 8;
inline constexpr size_t kDateTimeSize = 8;
inline constexpr int64_t kCurrencyScale = 10000;
inline constexpr int32_t kMillisecondsPerDay = 86'400'000;

// One field type of a header kind: the letter in the descriptor, the letter the engine sees, how
// the value is held, and the only length it may have (0: any).
struct StoredType {
  char stored;
  char opened;
  FieldCoding coding;
  uint16_t length;
};
// The entry for a descriptor's letter (either case), or null when the kind has no such type.
const StoredType* FindStoredType(std::span<const StoredType> types, char letter);

// A date-time as stored: the Julian day number (0: none) and the milliseconds after midnight.
struct DateTimeValue {
  int32_t day = 0;
  int32_t milliseconds = 0;
};

int32_t ReadBinaryInteger(const uint8_t* bytes, FieldCoding coding);
void WriteBinaryInteger(uint8_t* bytes, FieldCoding coding, int32_t value);
double ReadBinaryDouble(const uint8_t* bytes, FieldCoding coding);
void WriteBinaryDouble(uint8_t* bytes, FieldCoding coding, double value);
int64_t ReadCurrency(const uint8_t* bytes);
void WriteCurrency(uint8_t* bytes, int64_t ten_thousandths);
DateTimeValue ReadDateTime(const uint8_t* bytes, FieldCoding coding);
void WriteDateTime(uint8_t* bytes, FieldCoding coding, DateTimeValue value);

// Currency as decimal text with its four decimals, exact: "-12.3400".
std::string CurrencyText(int64_t ten_thousandths);
// "YYYY-MM-DDTHH:MM:SS", with ".mmm" when the milliseconds are not whole seconds; empty for no
// date, one outside 0001-9999, or milliseconds outside the day.
std::string DateTimeIsoText(DateTimeValue value);

// Bit `bit` of a bitmap of `length` bytes; false beyond it.
bool BitmapBit(const uint8_t* bitmap, size_t length, int bit);
void SetBitmapBit(uint8_t* bitmap, size_t length, int bit, bool on);

}  // namespace sorvel
