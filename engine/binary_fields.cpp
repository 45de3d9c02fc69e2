// binary_fields: reading and writing the values of the binary field types.
#include "engine/binary_fields.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "dates/TimeDate.h"

namespace sorvel {
namespace {

// Converts binary field values between record bytes and C++ numbers, and turns currency and
// date-times into text. Numbers pass through ReadUnsigned and WriteUnsigned, whose shifts give the
// same result whatever the machine's byte order. For dBase 7 integers and doubles the sign is
// adjusted as a separate step on the raw bits. Buffers must hold the full stored size; the bitmap
// functions alone are told a length.
constexpr uint32_t kSignBit32 = 0x8000'0000u;
constexpr uint64_t kSignBit64 = 0x8000'0000'0000'0000ull;

uint64_t ReadUnsigned(const uint8_t* bytes, size_t size, bool big_endian) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    // i counts from the least significant byte: for big-endian 01 02, i = 0 takes 02 and i = 1
    // adds 01 shifted by 8, giving 0x0102.
    value |= uint64_t{bytes[big_endian ? size - 1 - i : i]} << (8 * i);
  }
  return value;
}

void WriteUnsigned(uint8_t* bytes, size_t size, bool big_endian, uint64_t value) {
  for (size_t i = 0; i < size; ++i) {
    bytes[big_endian ? size - 1 - i : i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

bool BigEndian(FieldCoding coding) { return coding == FieldCoding::kDbase7; }

}  // namespace

const StoredType* FindStoredType(std::span<const StoredType> types, char letter) {
  // The table is compared as it stands, so its letters must be capitals to be found.
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  for (const StoredType& type : types) {
    if (type.stored == letter) return &type;
  }
  return nullptr;
}

int32_t ReadBinaryInteger(const uint8_t* bytes, FieldCoding coding) {
  uint32_t raw = static_cast<uint32_t>(ReadUnsigned(bytes, kBinaryIntegerSize, BigEndian(coding)));
  // With the sign bit flipped, the bytes sort as the numbers do: -1 is stored as 7F FF FF FF and 0
  // as 80 00 00 00.
  if (coding == FieldCoding::kDbase7) raw ^= kSignBit32;
  return static_cast<int32_t>(raw);
}

void WriteBinaryInteger(uint8_t* bytes, FieldCoding coding, int32_t value) {
  uint32_t raw = static_cast<uint32_t>(value);
  if (coding == FieldCoding::kDbase7) raw ^= kSignBit32;
  WriteUnsigned(bytes, kBinaryIntegerSize, BigEndian(coding), raw);
}

double ReadBinaryDouble(const uint8_t* bytes, FieldCoding coding) {
  uint64_t raw = ReadUnsigned(bytes, kBinaryDoubleSize, BigEndian(coding));
  // A set top bit marks a positive number: BF F0 00... loses it and gives 1.0. With the bit clear
  // all bits are inverted, so 40 0F FF... becomes BF F0 00..., which is -1.0.
  if (coding == FieldCoding::kDbase7) raw = (raw & kSignBit64) ? raw ^ kSignBit64 : ~raw;
  return std::bit_cast<double>(raw);
}

void WriteBinaryDouble(uint8_t* bytes, FieldCoding coding, double value) {
  uint64_t raw = std::bit_cast<uint64_t>(value);
  if (coding == FieldCoding::kDbase7) raw = (raw & kSignBit64) ? ~raw : raw | kSignBit64;
  WriteUnsigned(bytes, kBinaryDoubleSize, BigEndian(coding), raw);
}

int64_t ReadCurrency(const uint8_t* bytes) {
  return static_cast<int64_t>(ReadUnsigned(bytes, kCurrencySize, false));
}

void WriteCurrency(uint8_t* bytes, int64_t ten_thousandths) {
  WriteUnsigned(bytes, kCurrencySize, false, static_cast<uint64_t>(ten_thousandths));
}

DateTimeValue ReadDateTime(const uint8_t* bytes, FieldCoding coding) {
  const bool big = BigEndian(coding);
  // The coding changes only the byte order here; unlike dBase 7 integers, these two numbers have
  // no flipped sign bit.
  return {static_cast<int32_t>(ReadUnsigned(bytes, 4, big)),
          static_cast<int32_t>(ReadUnsigned(bytes + 4, 4, big))};
}

void WriteDateTime(uint8_t* bytes, FieldCoding coding, DateTimeValue value) {
  const bool big = BigEndian(coding);
  WriteUnsigned(bytes, 4, big, static_cast<uint32_t>(value.day));
  WriteUnsigned(bytes + 4, 4, big, static_cast<uint32_t>(value.milliseconds));
}

std::string CurrencyText(int64_t ten_thousandths) {
  const bool negative = ten_thousandths < 0;
  // The magnitude of the most negative value still fits unsigned.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ten_thousandths)
                                      : static_cast<uint64_t>(ten_thousandths);
  char text[32];
  // The sign is written apart because a whole part of 0 would lose it: -500 gives "-0.0500", with
  // the zeros kept by the padding.
  std::snprintf(text, sizeof text, "%s%llu.%04llu", negative ? "-" : "",
                static_cast<unsigned long long>(magnitude / kCurrencyScale),
                static_cast<unsigned long long>(magnitude % kCurrencyScale));
  return text;
}

std::string DateTimeIsoText(DateTimeValue value) {
  if (value.day < kFirstDayNumber || value.day > kLastDayNumber) return "";
  if (value.milliseconds < 0 || value.milliseconds >= kMillisecondsPerDay) return "";
  const std::string date = DayNumberToDtos(value.day);
  const uint32_t ms = static_cast<uint32_t>(value.milliseconds);
  char text[40];
  // The date text is cut as YYYYMMDD. 45,296,789 milliseconds give 12:34:56, and the remaining 789
  // are appended below as ".789".
  std::snprintf(text, sizeof text, "%.4s-%.2s-%.2sT%02u:%02u:%02u", date.c_str(), date.c_str() + 4,
                date.c_str() + 6, ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60);
  std::string iso = text;
  if (ms % 1000 != 0) {
    std::snprintf(text, sizeof text, ".%03u", ms % 1000);
    iso += text;
  }
  return iso;
}

bool BitmapBit(const uint8_t* bitmap, size_t length, int bit) {
  if (bit < 0 || static_cast<size_t>(bit) / 8 >= length) return false;
  // Bits count from the lowest of each byte: bit 10 is in byte 1, under mask 0x04.
  return (bitmap[bit / 8] >> (bit % 8)) & 1;
}

void SetBitmapBit(uint8_t* bitmap, size_t length, int bit, bool on) {
  // A bit outside the bitmap is ignored without notice to the caller.
  if (bit < 0 || static_cast<size_t>(bit) / 8 >= length) return;
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  bitmap[bit / 8] = on ? (bitmap[bit / 8] | mask) : (bitmap[bit / 8] & ~mask);
}

}  // namespace sorvel
