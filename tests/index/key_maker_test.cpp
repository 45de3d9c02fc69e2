/*
 * Runs a table of expression texts through NormaliseExpression and compares each result with the
 * exact text expected.
 */
#include <gtest/gtest.h>

#include <string>

#include "index/key_maker.h"

namespace sorvel {
namespace {

TEST(NormaliseExpression, CapitalsAndSingleBlanksOutsideQuotes) {
  struct Case { const char* text; const char* normalised; };
  // Blanks beside = go while those beside > stay, a leading tab becomes one blank, and trailing
  // blanks are dropped.
  const Case cases[] = {
      {"title", "TITLE"},
      {"upper( title )", "UPPER( TITLE )"},
      {"a=1 .and. b=2", "A=1 .AND. B=2"},
      {".not.   deleted()", ".NOT. DELETED()"},
      {"year  >  1950  ", "YEAR > 1950"},
      {"name = 'ab  c'", "NAME='ab  c'"},
      {"name = \"it's\" + x", "NAME=\"it's\" + X"},
      {"\tx\t\ty", " X Y"},
      {"'unclosed  quote", "'unclosed  quote"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NormaliseExpression(c.text), c.normalised);
  }
}

}  // namespace
}  // namespace sorvel
