// text_case: upper and lower case in the ANSI page (Windows-1252). Besides A to Z the page has the
// Latin-1 letters at 0xC0 to 0xFE (0xE0 and up being the small ones, less the signs at 0xD7 and
// 0xF7) and four pairs of its own. The sharp s, the micro sign, the small f, the ordinal
// indicators and the modifier circumflex are letters without a second case here.
#include "engine/SvUtils.h"

namespace sorvel {
namespace {

struct CasePair {
  uint8_t capital;
  uint8_t small;
};

constexpr CasePair kExtraPairs[] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
constexpr uint8_t kMultiplicationSign = 0xD7;
constexpr uint8_t kLatinOffset = 0x20;  // from a capital to its small letter

constexpr std::array<uint8_t, 256> BuildTable(bool to_upper) {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  auto pair = [&](int capital, int small) {
    if (to_upper) {
      table[small] = static_cast<uint8_t>(capital);
    } else {
      table[capital] = static_cast<uint8_t>(small);
    }
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + kLatinOffset);
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != kMultiplicationSign) pair(c, c + kLatinOffset);
  }
  for (const CasePair& extra : kExtraPairs) pair(extra.capital, extra.small);
  return table;
}

// Letters with no other case in the page.
constexpr uint8_t kCaselessLetters[] = {0x83, 0x88, 0xAA, 0xB5, 0xBA, 0xDF};

std::string Mapped(std::string text, const std::array<uint8_t, 256>& table) {
  for (char& c : text) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return text;
}

}  // namespace

constinit const std::array<uint8_t, 256> kAnsiUpper = BuildTable(true);
constinit const std::array<uint8_t, 256> kAnsiLower = BuildTable(false);

std::string UpperText(std::string text) { return Mapped(std::move(text), kAnsiUpper); }
std::string LowerText(std::string text) { return Mapped(std::move(text), kAnsiLower); }

bool IsAnsiLetter(char c) {
  const uint8_t byte = static_cast<unsigned char>(c);
  if (kAnsiUpper[byte] != kAnsiLower[byte]) return true;
  for (uint8_t letter : kCaselessLetters) {
    if (byte == letter) return true;
  }
  return false;
}

}  // namespace sorvel
