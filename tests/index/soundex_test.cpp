#include <gtest/gtest.h>

#include <string>

#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

TEST(SoundexCode, Codes) {
  struct Case { std::string text; const char* code; };
  const Case cases[] = {
      {"Robert", "R163"},
      {"Rupert", "R163"},
      {"Tymczak", "T522"},
      {"Ashcraft", "A226"},  // H takes the vowels' code, so C repeats S
      {"Lee", "L000"},
      {"Gutierrez", "G362"},
      {"Pfister", "P236"},  // F repeats the P of the first letter
      {"Jackson", "J250"},
      {"Honeyman", "H555"},
      {"tymczak", "T522"},
      {"O'Brien", "O165"},
      {"M\xFCller", "M460"},  // bytes outside A to Z are skipped
      {"1abc", "1120"},       // a first character that is no letter stays as it is
      {" Smith", " 253"},
      {"A", "A000"},
      {"", "0000"},
      {std::string(100, 'A') + "BCD", "A000"},  // only the first 100 characters count
      {std::string(99, 'A') + "BCD", "A100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(SoundexCode(c.text), c.code);
  }
}

}  // namespace
}  // namespace sorvel
