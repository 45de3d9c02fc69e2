// soundex: the SOUNDEX code of a text, for the expression language's SOUNDEX function.
#include <array>

#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

constexpr size_t kSoundexLength = 4;

struct LetterGroup {
  char code;
  const char* letters;
};

// H and W share the vowels' code, so a letter after them repeats the code before them.
constexpr LetterGroup kLetterGroups[] = {
    {'0', "AEHIOUWY"}, {'1', "BFPV"}, {'2', "CGJKQSXZ"}, {'3', "DT"},
    {'4', "L"},        {'5', "MN"},   {'6', "R"},
};

constexpr std::array<char, 26> kLetterCodes = [] {
  std::array<char, 26> codes{};
  for (const LetterGroup& group : kLetterGroups) {
    for (const char* letter = group.letters; *letter; ++letter) codes[*letter - 'A'] = group.code;
  }
  return codes;
}();

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string SoundexCode(std::string_view text) {
  std::string code(kSoundexLength, '0');
  if (text.empty()) return code;
  text = text.substr(0, kSoundexTextLimit);

  code[0] = UpperAscii(text[0]);
  char last_code = IsCapital(code[0]) ? kLetterCodes[code[0] - 'A'] : '0';
  size_t filled = 1;
  for (size_t pos = 1; pos < text.size() && filled < kSoundexLength; ++pos) {
    const char c = UpperAscii(text[pos]);
    if (!IsCapital(c)) continue;
    const char letter_code = kLetterCodes[c - 'A'];
    if (letter_code == last_code) continue;
    if (letter_code != '0') code[filled++] = letter_code;
    last_code = letter_code;
  }
  return code;
}

}  // namespace sorvel
