// Definition lines such as "title, C, 20, 0".
#include <gtest/gtest.h>

#include "engine/field_definitions.h"

namespace sorvel {
namespace {

// Number parsing skips blanks, a plus and a dollar sign and stops at the first character that does
// not fit: "$10.50" gives 10, "2abc" gives 2, "x" gives 0. 300 is stored as 300 - 256 = 44.
TEST(ParseFieldDefinition, ReadsLooselyWrittenNumbersAsBytes) {
  struct Case { const char* line; const char* name; char type; uint8_t length, decimals; };
  const Case cases[] = {
      {"title, C, 20, 0", "title", 'C', 20, 0},
      {" \ttitle \r, C ,  +20 , 0\n", "title", 'C', 20, 0},
      {"price, N, $10.50, 2abc", "price", 'N', 10, 2},
      {"odd, C, 300, -1", "odd", 'C', 44, 255},  // the stored bytes hold the low eight bits
      {"none, C, x, ", "none", 'C', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<ParsedFieldDefinition> parsed = ParseFieldDefinition(c.line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->written.name, c.name);
    EXPECT_EQ(parsed->written.type, c.type);
    EXPECT_EQ(parsed->written.length, c.length);
    EXPECT_EQ(parsed->written.decimals, c.decimals);
  }
  // Three parts are no definition, while an empty fourth part, as in the last case above, counts
  // as 0.
  EXPECT_FALSE(ParseFieldDefinition("title, C, 20"));
}

}  // namespace
}  // namespace sorvel
