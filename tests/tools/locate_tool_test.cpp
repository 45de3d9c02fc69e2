/*
 * Checks how locate compares text, numbers and dates without an index, by running it on a
 * four-record table and comparing exit status and printed record numbers.
 */
#include <gtest/gtest.h>

#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

TEST(LocateTool, PrintsTheRecordNumbersFound) {
  test::TempDir dir;
  const std::string table = dir.file("movie.dbf");
  test::WriteFileBytes(
      table, test::StandardTable(0x03, {{"TITLE", 'C', 12}, {"YEAR", 'N', 4}, {"DAY", 'D', 8}},
                                 {"Alien       197919790525", "Aliens      198619860718",
                                  "Blade Runner198219820625", "alien       2000        "}));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
  };
  // By default the text must start the field in the same case, so Alien with --all finds 1 and 2
  // (Aliens) but not 4 (alien). Adding --exact drops 2, and --nocase with --exact gives 1 and 4.
  // Without --all the search stops at the first match. No match exits 1, while an unknown field
  // exits 2.
  const Case cases[] = {
      {{"TITLE", "Alien"}, 0, "1\n"},
      {{"title", "Alien", "--all"}, 0, "1\n2\n"},
      {{"title", "Alien", "--all", "--exact"}, 0, "1\n"},
      {{"title", "alien", "--all", "--nocase", "--exact"}, 0, "1\n4\n"},
      {{"title", "Runner", "--contained"}, 0, "3\n"},
      {{"year", "1982"}, 0, "3\n"},
      {{"day", "1986-07-18"}, 0, "2\n"},
      {{"title", "Zardoz"}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"locate", table};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const test::ToolRun run = test::RunTool(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  const test::ToolRun unknown = test::RunTool({"locate", table, "nosuch", "x"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no field \"nosuch\""), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace sorvel
