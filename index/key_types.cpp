// key_types: which key types a tag can have, their lengths, and the keys of texts and dates.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

// A NaN day number has no place in the order; the date library's blank date has.
constexpr double kBlankDayNumber = 1e100;

static_assert(sizeof(double) == kDateKeyLength);
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

void ReverseIfBigEndian(uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + kDateKeyLength);
}

}  // namespace

bool IsKeyType(char type) {
  return type == kCharKeyType || type == kNumKeyType || type == kFloatKeyType ||
         type == kDateKeyType;
}

uint16_t KeyLengthFor(char type, size_t text_length) {
  switch (type) {
    case kCharKeyType:
      return text_length >= kMinCharKeyLength && text_length <= kMaxCharKeyLength
                 ? static_cast<uint16_t>(text_length)
                 : 0;
    case kNumKeyType:
    case kFloatKeyType:
      return kNumKeyLength;
    case kDateKeyType:
      return kDateKeyLength;
    default:
      return 0;
  }
}

void TextToKey(std::string_view text, std::span<uint8_t> key) {
  const size_t copied = std::min(text.size(), key.size());
  if (copied != 0) std::memcpy(key.data(), text.data(), copied);
  std::fill(key.begin() + copied, key.end(), static_cast<uint8_t>(' '));
}

void DayNumberToKey(uint8_t* key, double day_number) {
  if (std::isnan(day_number)) day_number = kBlankDayNumber;
  std::memcpy(key, &day_number, kDateKeyLength);
  ReverseIfBigEndian(key);
}

double KeyToDayNumber(const uint8_t* key) {
  uint8_t bytes[kDateKeyLength];
  std::memcpy(bytes, key, kDateKeyLength);
  ReverseIfBigEndian(bytes);
  double day_number;
  std::memcpy(&day_number, bytes, kDateKeyLength);
  return day_number;
}

}  // namespace sorvel
