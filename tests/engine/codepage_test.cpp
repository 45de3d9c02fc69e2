// The code-page and case tables against glibc's own conversions.
#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>

#include "engine/SvUtils.h"

namespace sorvel {
namespace {

// One conversion of `input` by iconv, or nothing when iconv cannot convert all of it.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& input) {
  // iconv_open reports failure with the value -1 cast to iconv_t, not with null, hence the odd
  // comparison.
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in = input;
  // Sixteen bytes are ample, as callers pass one character at a time. iconv moves the pointers and
  // counts down what is left, so the euro sign in UTF-8 leaves 13 of 16 and the text is cut to 3.
  std::string out(16, '\0');
  char* in_at = in.data();
  char* out_at = out.data();
  size_t in_left = in.size(), out_left = out.size();
  const size_t result = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (result == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// Empty when the target page lacks the character or the source page leaves the byte undefined, so
// callers can skip that byte.
std::optional<uint8_t> ConvertByte(const char* to, const char* from, int byte) {
  std::optional<std::string> out = Iconv(to, from, std::string(1, static_cast<char>(byte)));
  if (!out || out->size() != 1) return std::nullopt;
  return static_cast<uint8_t>((*out)[0]);
}

std::optional<wchar_t> AnsiToWide(int byte) {
  std::optional<std::string> out = Iconv("WCHAR_T", "CP1252", std::string(1, static_cast<char>(byte)));
  if (!out || out->size() != sizeof(wchar_t)) return std::nullopt;
  wchar_t wide;
  std::memcpy(&wide, out->data(), sizeof wide);
  return wide;
}

// Empty for a character outside the page, which lets the case test fall back to the byte itself.
std::optional<uint8_t> WideToAnsi(wchar_t wide) {
  std::string in(reinterpret_cast<const char*>(&wide), sizeof wide);
  std::optional<std::string> out = Iconv("CP1252", "WCHAR_T", in);
  if (!out || out->size() != 1) return std::nullopt;
  return static_cast<uint8_t>((*out)[0]);
}

TEST(CodePages, AgreeWithIconvWhereBothPagesHaveTheCharacter) {
  // Without this probe a missing converter would make each conversion below come back empty, and
  // the loop would pass having compared nothing.
  ASSERT_TRUE(ConvertByte("CP1252", "CP850", 'A')) << "glibc iconv lacks CP850 or CP1252";
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    if (std::optional<uint8_t> ansi = ConvertByte("CP1252", "CP850", byte)) {
      EXPECT_EQ(kOemToAnsi[byte], *ansi);
    }
    if (std::optional<uint8_t> oem = ConvertByte("CP850", "CP1252", byte)) {
      EXPECT_EQ(kAnsiToOem[byte], *oem);
    }
  }
}

// Covers the bytes the iconv test has to skip, such as the box-drawing characters of CP850: each
// must still map to a partner that maps back, or a round trip would lose it.
TEST(CodePages, TablesAreInversePermutations) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(kAnsiToOem[kOemToAnsi[byte]], byte) << byte;
    EXPECT_EQ(kOemToAnsi[kAnsiToOem[byte]], byte) << byte;
    every_byte.push_back(static_cast<char>(byte));
  }
  EXPECT_EQ(AnsiToOemText(OemToAnsiText(every_byte)), every_byte);
  EXPECT_EQ(OemToAnsiText(AnsiToOemText(every_byte)), every_byte);
  EXPECT_EQ(OemToAnsiText("\x82t\x82"), "\xE9t\xE9");  // été, length kept
}

TEST(CodePages, AnsiToUtf8AgreesWithIconv) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string ansi(1, static_cast<char>(byte));
    if (std::optional<std::string> utf8 = Iconv("UTF-8", "CP1252", ansi)) {
      EXPECT_EQ(AnsiToUtf8(ansi), *utf8);
    } else {
      // Byte 0x81, for one, becomes U+0081, which UTF-8 writes as C2 81.
      EXPECT_EQ(AnsiToUtf8(ansi).size(), 2u) << "an undefined byte keeps its own code point";
    }
  }
  EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
}

// A character changes case only where glibc's Unicode mapping lands on a character of the page.
TEST(AnsiCase, AgreesWithUnicodeCaseWithinThePage) {
  // towupper and towlower follow LC_CTYPE; in the plain C locale they would leave accented letters
  // alone.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    std::optional<wchar_t> wide = AnsiToWide(byte);
    if (!wide) {
      EXPECT_EQ(kAnsiUpper[byte], byte);
      EXPECT_EQ(kAnsiLower[byte], byte);
      continue;
    }
    // The micro sign B5 has the Greek capital mu as its upper case, which CP1252 lacks, so
    // value_or expects B5 unchanged.
    EXPECT_EQ(kAnsiUpper[byte], WideToAnsi(std::towupper(*wide)).value_or(byte));
    EXPECT_EQ(kAnsiLower[byte], WideToAnsi(std::towlower(*wide)).value_or(byte));
    EXPECT_EQ(IsAnsiLetter(static_cast<char>(byte)), std::iswalpha(*wide) != 0);
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_CTYPE, "C");
}

TEST(AnsiCase, ConvertsWholeTexts) {
  // The literal is split after DF because a hex escape would otherwise take the following "e" as
  // another digit.
  EXPECT_EQ(UpperText("stra\xDF" "e \xE9\xE0\xFF \x9A\x9C\x9E \xB5\xF7 x1"),
            "STRA\xDF" "E \xC9\xC0\x9F \x8A\x8C\x8E \xB5\xF7 X1");
  // D7 is the multiplication sign amid the capital letters; adding 0x20 across that range would
  // wrongly turn it into F7.
  EXPECT_EQ(LowerText("\xC9T\xC9 \xD7 \x9F"), "\xE9t\xE9 \xD7 \xFF");
}

TEST(Utf8ToAnsi, TakesBackEveryAnsiCharacterAndRefusesTheRest) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string ansi(1, static_cast<char>(byte));
    std::string back;
    ASSERT_TRUE(Utf8ToAnsi(AnsiToUtf8(ansi), back)) << byte;
    EXPECT_EQ(back, ansi) << byte;
  }
  struct Case {
    const char* what;
    std::string utf8;
  };
  // C0 AF is a two-byte spelling of "/", and ED A0 80 encodes U+D800. Both fit the bit pattern of
  // UTF-8, so a decoder must check the value as well as the lead and continuation bytes.
  const Case refused[] = {
      {"a character beyond the page", "caf\xE2\x86\x92"},
      {"a cut sequence", "caf\xC3"},
      {"a stray continuation byte", "\x80"},
      {"an overlong form", "\xC0\xAF"},
      {"a surrogate", "\xED\xA0\x80"},
      {"a four-byte character", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : refused) {
    std::string ansi;
    EXPECT_FALSE(Utf8ToAnsi(c.utf8, ansi)) << c.what;
  }
  std::string ansi;
  ASSERT_TRUE(Utf8ToAnsi("\xE2\x82\xAC caf\xC3\xA9", ansi));
  EXPECT_EQ(ansi, "\x80 caf\xE9");
}

}  // namespace
}  // namespace sorvel
