/*
 * Pins down the low-level text helpers at their edges: text without a terminator, empty spans,
 * numbers beyond 16 bits, block lengths past the buffer's end. The first test reuses two buffers,
 * so later calls overwrite what earlier ones left. The others build their input afresh, two of
 * them from tables of cases.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

TEST(ZeroStrings, LengthAndCopiesStayInsideTheirBuffers) {
  const char terminated[] = {'T', 'A', 'G', '\0', 'X', 'Y'};
  const char unterminated[] = {'T', 'I', 'T', 'L', 'E'};
  EXPECT_EQ(StrLenZ(terminated), 3u);
  EXPECT_EQ(StrLenZ(unterminated), 5u);
  EXPECT_EQ(StrLenZ(std::span<const char>()), 0u);

  EXPECT_EQ(StrFromZ(terminated, 2), "TA");
  EXPECT_EQ(StrFromZ(terminated, 10), "TAG");
  EXPECT_EQ(StrFromZ(unterminated, 10), "TITLE");
  EXPECT_EQ(StrFromZ(unterminated, 0), "");

  // The '#' filling makes a write beyond the terminator show up in the comparison below.
  std::array<char, 8> wide;
  wide.fill('#');
  EXPECT_EQ(StrCopyZ(wide, terminated), 3u);
  EXPECT_EQ(std::string(wide.data(), 5), std::string("TAG\0#", 5));  // terminator, nothing more
  std::array<char, 4> narrow;
  EXPECT_EQ(StrCopyZ(narrow, unterminated), 3u);
  EXPECT_EQ(std::string(narrow.data(), 4), std::string("TIT\0", 4));

  EXPECT_EQ(StrToZ(wide, "YEAR"), 4u);
  EXPECT_EQ(std::string(wide.data(), 5), std::string("YEAR\0", 5));
  EXPECT_EQ(StrToZ(narrow, "PREMIERE"), 3u);
  EXPECT_EQ(std::string(narrow.data(), 4), std::string("PRE\0", 4));
  EXPECT_EQ(StrToZ(std::span<char>(), "X"), 0u);
  EXPECT_EQ(StrToZ(narrow, ""), 0u);
  EXPECT_EQ(narrow[0], '\0');
}

TEST(ZeroStrings, ZeroPadNum) {
  // The width is a minimum that cuts nothing off, and the number counts modulo 65536: 65536 + 7
  // becomes 7 and pads to "07".
  struct Case { int number; int width; const char* text; };
  const Case cases[] = {
      {5, 3, "005"},      {123, 3, "123"},    {12345, 3, "12345"},   {0, 2, "00"},
      {0, 0, "0"},        {7, -4, "7"},       {65535, 6, "065535"},  {65536 + 7, 2, "07"},
      {-1, 0, "65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " width " + std::to_string(c.width));
    EXPECT_EQ(ZeroPadNum(c.number, c.width), c.text);
  }
}

TEST(ZeroStrings, SwapBlocks) {
  // The two blocks lie side by side from the start, and bytes after them stay. Lengths that don't
  // fit change nothing, even SIZE_MAX and 2, whose sum wraps to 1.
  struct Case { const char* before; size_t first, second; const char* after; };
  const Case cases[] = {
      {"ABCDE", 2, 3, "CDEAB"},  {"ABCDE", 1, 4, "BCDEA"}, {"ABCDEFG", 2, 3, "CDEABFG"},
      {"ABCDE", 0, 3, "ABCDE"},  {"ABCDE", 3, 0, "ABCDE"}, {"ABCDE", 3, 3, "ABCDE"},
      {"ABCDE", SIZE_MAX, 2, "ABCDE"}, {"ABCDE", 2, SIZE_MAX, "ABCDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " " + std::to_string(c.first) + " " +
                 std::to_string(c.second));
    std::string text = c.before;
    SwapBlocks(std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()), c.first, c.second);
    EXPECT_EQ(text, c.after);
  }
}

TEST(ZeroStrings, UpperAsciiChangesOnlyAToZ) {
  // '@', '[', '`' and '{' are the direct neighbours of the letter ranges, so a bound that is off
  // by one shows.
  std::string text = "azAZ09 @[`{\xE9\xFF";
  UpperAscii(std::span<char>(text));
  EXPECT_EQ(text, "AZAZ09 @[`{\xE9\xFF");
}

}  // namespace
}  // namespace sorvel
