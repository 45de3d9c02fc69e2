// zero_strings: zero-terminated texts in fixed buffers, as the index file and the expression
// pool hold them, and two byte helpers that go with them.
#include <algorithm>
#include <cstring>

#include "index/SvNdxLow.h"

namespace sorvel {

// Without a zero byte the result is the whole span's size, so the scan stays inside the buffer.
size_t StrLenZ(std::span<const char> text) {
  return static_cast<size_t>(std::find(text.begin(), text.end(), '\0') - text.begin());
}

size_t StrCopyZ(std::span<char> destination, std::span<const char> source) {
  return StrToZ(destination, std::string_view(source.data(), StrLenZ(source)));
}

std::string StrFromZ(std::span<const char> text, size_t count) {
  return std::string(text.data(), std::min(count, StrLenZ(text)));
}

// Cuts the text to leave room for the zero: five characters into a 4-byte buffer store three and
// return 3.
size_t StrToZ(std::span<char> destination, std::string_view text) {
  if (destination.empty()) return 0;
  const size_t copied = std::min(text.size(), destination.size() - 1);
  if (copied != 0) std::memcpy(destination.data(), text.data(), copied);
  destination[copied] = '\0';
  return copied;
}

std::string ZeroPadNum(int number, int width) {
  // The cast keeps the low 16 bits, so -1 gives "65535".
  std::string digits = std::to_string(static_cast<uint16_t>(number));
  if (width > static_cast<int>(digits.size())) digits.insert(0, width - digits.size(), '0');
  return digits;
}

void SwapBlocks(std::span<uint8_t> buffer, size_t first, size_t second) {
  if (first == 0 || second == 0) return;
  // Subtracting, where first + second could wrap around, keeps the bounds test exact.
  if (first > buffer.size() || second > buffer.size() - first) return;
  // With first 2 and second 3, ABCDE becomes CDEAB; bytes past both blocks stay put.
  std::rotate(buffer.begin(), buffer.begin() + first, buffer.begin() + first + second);
}

void UpperAscii(std::span<char> text) {
  for (char& c : text) c = UpperAscii(c);
}

}  // namespace sorvel
