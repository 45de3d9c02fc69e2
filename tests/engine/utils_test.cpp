// Memory blocks, text and number helpers.
#include <gtest/gtest.h>

#include <limits>

#include "dates/date_settings.h"
#include "engine/SvUtils.h"
#include "engine/svcommon.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// Sets the decimal character for one test and restores the settings.
class DecimalCharIs {
 public:
  // The member initializer copies the settings before the body changes them. The thousands
  // character is switched as well, so that the two never coincide.
  explicit DecimalCharIs(char decimal) : saved_(date_settings) {
    date_settings.DecimalChar = decimal;
    date_settings.ThousandsChar = decimal == '.' ? ',' : '.';
  }
  ~DecimalCharIs() { date_settings = saved_; }

 private:
  DateSettings saved_;
};

// FreeMem takes the block by reference and empties it, which is how a second release can be
// recognized. A new block is filled with zeros.
TEST(MemBlocks, SecondReleaseIsReportedAndChangesNothing) {
  test::ResetErrorState();
  MemBlock block = GetMem(16);
  ASSERT_FALSE(block.none());
  EXPECT_EQ(block.size(), 16);
  for (uint16_t i = 0; i < block.size(); ++i) EXPECT_EQ(block.data()[i], 0);
  FreeMem(block, 16);
  EXPECT_TRUE(block.none());
  EXPECT_EQ(error_state.ErrorCode, 0);

  {
    // The braces end `quiet` early, so that it no longer holds when errors are made to raise
    // below.
    CheckErrorsOff quiet;
    FreeMem(block, 16);
  }
  EXPECT_TRUE(block.none());
  EXPECT_EQ(error_state.ErrorCode, code::kInvalidBlock);
  // The full text joins the code, its standard wording and, on a second line, the message of the
  // failing call.
  EXPECT_EQ(FullErrorText(),
            "Error # 9 (Memory block address invalid)\r\nAttempt to free NIL pointer [FreeMem()]");

  SetRaiseErrors(true);
  // A block that never came from GetMem is treated like one already released, even with size 0.
  MemBlock never_allocated;
  EXPECT_THROW(FreeMem(never_allocated, 0), ESorvelError);
  SetRaiseErrors(false);
  EXPECT_TRUE(never_allocated.none());
  EXPECT_FALSE(GetMem(0).none());  // an empty block is still a block to release
  test::ResetErrorState();
}

// Blanks inside the text stay. Codes must be compared as unsigned: where char is signed, \xA0 is
// negative and would otherwise pass for a control character. The literal after \x7F is split
// because "a" is a hex digit too.
TEST(Trimming, RemovesCodesBelow33AtTheEnds) {
  struct Case { std::string text, left, right, both; };
  const Case cases[] = {
      {"  \t movie  star\r\n", "movie  star\r\n", "  \t movie  star", "movie  star"},
      {"", "", "", ""},
      {"\x01\x1F \x20", "", "", ""},
      {"x", "x", "x", "x"},
      // 127 and the no-break space of the ANSI page are not below 33
      {"\x7F" "a\xA0", "\x7F" "a\xA0", "\x7F" "a\xA0", "\x7F" "a\xA0"},
      {std::string("\0a\0", 3), std::string("a\0", 2), std::string("\0a", 2), "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimLeft(c.text), c.left);
    EXPECT_EQ(TrimRight(c.text), c.right);
    EXPECT_EQ(TrimBlanksAndControls(c.text), c.both);
  }
}

// The whole command is turned to upper case and trimmed at both ends, even when nothing is
// removed. A match counts only if no letter, digit, underscore or backslash follows. In "title
// exactly exact" the first hit is passed over and the search goes on to the second. The result
// tells whether at least one word was removed.
TEST(RemoveKeyword, DeletesWholeWordsOnly) {
  struct Case { const char* keyword; std::string command, after; bool removed; };
  const Case cases[] = {
      {" EXCLUSIVE", "movie exclusive", "MOVIE", true},
      {" EXCLUSIVE", "movie exclusive2", "MOVIE EXCLUSIVE2", false},
      {" EXCLUSIVE", "movie exclusive_b exclusive\\x", "MOVIE EXCLUSIVE_B EXCLUSIVE\\X", false},
      {" EXCLUSIVE", "movie Exclusive shared", "MOVIE SHARED", true},
      {" exact", "title exactly exact", "TITLE EXACTLY", true},  // kept, then deleted
      {" EXACT", "a exact exact exact", "A", true},
      {" EXACT", "a exact,b exact;", "A,B;", true},
      {" EXACT", "a exact\xE9", "A EXACT\xC9", false},  // an accented letter continues the word
      {" NOCASE", "exact nocase\t", "EXACT", true},
      {" NOCASE", "nocase", "NOCASE", false},  // the keyword's blank is part of it
      {" NOCASE", "  movie \r\n", "MOVIE", false},
      {"", "movie", "MOVIE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A copy, since RemoveKeyword edits the command in place and the cases are const.
    std::string command = c.command;
    EXPECT_EQ(RemoveKeyword(c.keyword, command), c.removed);
    EXPECT_EQ(command, c.after);
  }
}

// Positions count from 1, and 0 means not found. The search resumes after the whole match, so "aa"
// in "aaaaa" is found at 1 and 3 and the last letter is left over. An empty needle matches
// nothing.
TEST(Occurrences, CountAndFindWithoutOverlap) {
  struct Case { const char* needle; const char* text; int count; int first, second, third; };
  const Case cases[] = {
      {"aa", "aaaaa", 2, 1, 3, 0},
      {"ab", "xabyab", 2, 2, 5, 0},
      {",", "a,b,,c", 3, 2, 4, 5},
      {"x", "x", 1, 1, 0, 0},
      {"abc", "ab", 0, 0, 0, 0},
      {"", "abc", 0, 0, 0, 0},
      {"a", "", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.needle) + " in " + c.text);
    EXPECT_EQ(CountOccurrences(c.needle, c.text), c.count);
    EXPECT_EQ(NthPosition(1, c.needle, c.text), c.first);
    EXPECT_EQ(NthPosition(2, c.needle, c.text), c.second);
    EXPECT_EQ(NthPosition(3, c.needle, c.text), c.third);
    // A request for an occurrence below the first gives 0, the same as one that is not found.
    EXPECT_EQ(NthPosition(0, c.needle, c.text), 0);
    EXPECT_EQ(NthPosition(-1, c.needle, c.text), 0);
  }
  EXPECT_EQ(ReplicateChar('*', 3), "***");
  EXPECT_EQ(ReplicateChar('*', 0), "");
  EXPECT_EQ(ReplicateChar('*', -2), "");
}

// The width is a minimum: 12345 in width 3 keeps its five digits, where a typed record field would
// be filled with asterisks. A negative width acts like 0.
TEST(NumberText, IntegersAreRightAlignedAndNeverCut) {
  struct Case { int32_t value; int width; const char* text; };
  const Case cases[] = {
      {5, 3, "  5"},        {12345, 3, "12345"}, {-5, 4, "  -5"}, {0, 0, "0"},
      {7, -1, "7"},         {std::numeric_limits<int32_t>::min(), 12, " -2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(IntToText(c.value, c.width), c.text) << c.value;
}

// The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
// 1.00. The expected 1.01 needs rounding on the decimal digits. Negative decimals count as 0, so
// 0.5 gives "1", and no thousands characters are inserted.
TEST(NumberText, RealsUseTheDecimalCharacter) {
  struct Case { double value; int width, decimals; const char* point, *comma; };
  const Case cases[] = {
      {3.14159, 7, 2, "   3.14", "   3,14"},
      // Halves round away from zero, on the decimal value.
      {-1.25, 6, 1, "  -1.3", "  -1,3"},
      {1.005, 5, 2, " 1.01", " 1,01"},
      {1234.5, 3, 1, "1234.5", "1234,5"},
      {10.0, 4, 0, "  10", "  10"},
      {0.5, 0, -3, "1", "1"},
      {1e10, 0, 2, "10000000000.00", "10000000000,00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    {
      // The inner block restores the settings before the comma is set, so both helpers save the
      // same original state.
      DecimalCharIs point('.');
      EXPECT_EQ(RealToText(c.value, c.width, c.decimals), c.point);
    }
    DecimalCharIs comma(',');
    EXPECT_EQ(RealToText(c.value, c.width, c.decimals), c.comma);
  }
}

// Leading blanks, plus signs, one minus and a "$" are accepted before the digits, and thousands
// characters among them are skipped. Reading stops at the decimal character or anything else:
// "$1,234.56" gives 1234 with a point, but 1 with a comma as the decimal character. A leading tab
// is not skipped and gives 0, and values out of range stop at the nearest limit.
TEST(NumberText, TextToIntReadsTheLeadingInteger) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case { const char* text; int32_t with_point, with_comma; };
  const Case cases[] = {
      {"", 0, 0},
      {"   ", 0, 0},
      {"42", 42, 42},
      {"  ++42", 42, 42},
      {" +-42", -42, -42},
      {"-42", -42, -42},
      {"--42", 0, 0},
      {"$1,234.56", 1234, 1},
      {"1.234,56", 1, 1234},
      {"$-5", -5, -5},
      {"-$5", -5, -5},
      {"1 234", 1, 1},
      {"12abc", 12, 12},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"\t7", 0, 0},
      {"2147483647", kMax, kMax},
      {"2147483648", kMax, kMax},
      {"-2147483648", kMin, kMin},
      {"-2147483649", kMin, kMin},
      {"99999999999999999999999999", kMax, kMax},
      {"-99999999999999999999999999", kMin, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    {
      DecimalCharIs point('.');
      EXPECT_EQ(TextToInt(c.text), c.with_point);
    }
    DecimalCharIs comma(',');
    EXPECT_EQ(TextToInt(c.text), c.with_comma);
  }
}

// Tabs and line ends around the number are dropped here, so "\t-7" gives -7, while TextToInt reads
// "\t7" as 0. Values beyond 16 bits stop at the nearest limit and do not wrap: 40000 becomes
// 32767, not -25536.
TEST(NumberText, TextToSmallIntIsLimitedTo16Bits) {
  struct Case { const char* text; int16_t value; };
  const Case cases[] = {
      {"40000", 32767},  {"-40000", -32768},   {"", 0},          {"32767", 32767},
      {"-32768", -32768}, {"\t +12 \r\n", 12}, {"\t-7", -7},     {"99999999999", 32767},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToSmallInt(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace sorvel
