// Arbitrary texts as numbers, arbitrary bytes as stored keys: every key made is well formed and
// every comparison stays inside its key.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "index/SvNdxLow.h"

namespace {

using namespace sorvel;

// Builds number keys from the input, once as text and once as the raw bytes of a double, and
// checks their layout. It then compares two raw keys under each key type and direction, and last
// runs the string and block helpers on the same bytes. The first byte sets the decimals and later
// also sizes a buffer and a block. A broken condition traps at once.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Zero must have a single form: no digits, the bias as exponent and no sign. Unused digits must be
// 0 too, so no leftover bits stay in the key.
void CheckWellFormed(const uint8_t* key) {
  const int count = (key[kNumKeyFlagsByte] & kNumKeyCountMask) >> kNumKeyCountShift;
  Require(count <= kNumKeyDigits);
  Require((key[kNumKeyFlagsByte] & 0x03) == kNumKeyMarkerBit);
  if (count == 0) {
    Require(key[kNumKeyExponentByte] == kNumKeyExponentBias);
    Require((key[kNumKeyFlagsByte] & kNumKeySignBit) == 0);
  }
  for (int digit = 0; digit < kNumKeyDigits; ++digit) {
    const uint8_t byte = key[kNumKeyDigitsOffset + digit / 2];
    // Two digits share a byte, the earlier one in the high half: digit 5 is the low half of the
    // third digit byte.
    const int nibble = digit % 2 == 0 ? byte >> 4 : byte & 0x0F;
    Require(nibble <= 9);
    if (digit >= count) Require(nibble == 0);
  }
  Require(CompareNumKeys(key, key) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The signed cast brings in negative decimals as well: 0xFE becomes -2.
  const int decimals = static_cast<int8_t>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<uint8_t> key(kNumKeyLength);  // exactly a key, so overruns are seen
  NumTextToKey(key.data(), text, decimals);
  CheckWellFormed(key.data());

  double value;
  if (size >= 1 + sizeof value) {
    // Copied because the input need not be aligned for a double; any bit pattern may arrive, NaN
    // and infinity included.
    std::memcpy(&value, data + 1, sizeof value);
    std::vector<uint8_t> number_key(kNumKeyLength);
    NumToKey(number_key.data(), value, decimals);
    CheckWellFormed(number_key.data());
  }

  // Stored keys taken from the input as a damaged file would hold them.
  if (size >= 1 + 2 * kNumKeyLength) {
    std::vector<uint8_t> a(data + 1, data + 1 + kNumKeyLength);
    std::vector<uint8_t> b(data + 1 + kNumKeyLength, data + 1 + 2 * kNumKeyLength);
    for (const bool descending : {false, true}) {
      for (const char type : {kCharKeyType, kNumKeyType, kDateKeyType}) {
        const KeyCompare compare = KeyCompareFor(type, descending);
        const uint16_t length = type == kDateKeyType ? kDateKeyLength : kNumKeyLength;
        const int forward = compare(a.data(), b.data(), length);
        const int backward = compare(b.data(), a.data(), length);
        // Even bytes that form no proper key must compare equal to themselves, and both directions
        // must agree on equality.
        Require((forward == 0) == (backward == 0));
        Require(compare(a.data(), a.data(), length) == 0);
      }
    }
  }

  Require(SoundexCode(text).size() == 4);
  std::vector<char> buffer(text.begin(), text.end());
  const size_t length = StrLenZ(buffer);
  Require(StrFromZ(buffer, size).size() == length);
  // The mask gives 0 to 31 bytes, so the destination may be empty or shorter than the source; -1
  // gives 31.
  std::vector<char> destination(decimals & 0x1F);
  StrCopyZ(destination, buffer);
  std::vector<uint8_t> bytes(text.begin(), text.end());
  SwapBlocks(bytes, data[0] % 16, size % 16);
  return 0;
}
