/*
 * Runs the tool's eval command on small hand-built tables and compares its status, output and
 * error text. Records are plain strings laid end to end, so their text must match the field widths
 * given beside them. A result prints as a type letter, a space, the value and a line end. A
 * failure prints nothing on standard output and is told by its status, 2 or 3, and a piece of its
 * message.
 */
#include <gtest/gtest.h>

#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// Text longer than the length would be cut. "Amadeus" has 7 characters, so a width of 20 adds the
// 13 spaces expected after UPPER(TITLE).
std::string Padded(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

TEST(SorvelEval, PrintsTheTypeLetterAndTheValue) {
  test::TempDir dir;
  const std::string table = dir.file("movie.dbf");
  // Text is OEM on disk (0x82 is e acute) and leaves the tool as UTF-8.
  test::WriteFileBytes(table, test::StandardTable(0x03,
                                                  {{"TITLE", 'C', 20},
                                                   {"YEAR", 'N', 4},
                                                   {"COLOR", 'L', 1},
                                                   {"LENGTH", 'N', 6, 2},
                                                   {"PREMIERE", 'D', 8}},
                                                  {Padded("Amadeus", 20) + "1984T160.5019840919",
                                                   Padded("Caf\x82", 20) + "1950F  1.00        "}));
  // Without --recno the expected values are those of record 1. In record 2 YEAR is 1950, so YEAR >
  // 1950 is false, and the blank date prints as eight spaces. 1.005 is slightly smaller in binary,
  // so rounding the raw double would give 1.00, not 1.01.
  const struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"UPPER(TITLE)"}, "C AMADEUS" + std::string(13, ' ') + "\n"},
      {{"YEAR"}, "N 1984\n"},
      {{"LENGTH * 2"}, "N 321.00\n"},
      {{"COLOR"}, "L .T.\n"},
      {{"PREMIERE"}, "D 19840919\n"},
      {{"YEAR > 1950 .AND. .NOT. DELETED()", "--recno", "2"}, "L .F.\n"},
      {{"TRIM(TITLE) + '!'", "--recno", "2"}, "C Caf\xC3\xA9!\n"},
      {{"PREMIERE", "--recno", "2"}, "D         \n"},
      // Literals are compiled in the page the records are read in, like the results are shown.
      {{"TITLE = 'Caf\xC3\xA9'", "--recno", "2"}, "L .T.\n"},
      {{"'\xC3\xA9' $ TITLE", "--recno", "2"}, "L .T.\n"},
      {{"ROUND(LENGTH, 0)", "--recno", "1"}, "N 161.00\n"},
      {{"1.005 + 0", "--recno", "1"}, "N 1.01\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    std::vector<std::string> arguments = {"eval", table};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const test::ToolRun run = test::RunTool(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// The tool shows dates with the century, so a date's display text reads back as the same date.
TEST(SorvelEval, DatesKeepTheirCentury) {
  test::TempDir dir;
  const std::string table = dir.file("dates.dbf");
  // Field D fills the whole record, so these strings serve both as record bodies and, further
  // down, as the expected results.
  const std::vector<std::string> dates = {"19421126", "18991231", "19030404", "19270110",
                                          "19551231", "20600601", "00010101", "99991231"};
  test::WriteFileBytes(table, test::StandardTable(0x03, {{"D", 'D', 8}}, dates));
  // Record 1 is 26 November 1942, a Thursday, which is day 5 when Sunday is 1. CDOW pads the name
  // to nine characters, the length of Wednesday.
  const struct {
    const char* expression;
    const char* out;
  } cases[] = {
      {"YEAR(D)", "N 1942.00\n"},  // a function's number has the default two decimals
      {"DOW(D)", "N 5.00\n"},
      {"CDOW(D)", "C Thursday \n"},
      {"DTOC(D)", "C 1942.11.26\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    const test::ToolRun run = test::RunTool({"eval", table, c.expression});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  // The round trip for record 1 is 19421126, 1942.11.26, 19421126. A display without the century
  // could not bring back both 1899 and 2060.
  for (size_t n = 1; n <= dates.size(); ++n) {
    SCOPED_TRACE(dates[n - 1]);
    const test::ToolRun run =
        test::RunTool({"eval", table, "DTOS(CTOD(DTOC(D)))", "--recno", std::to_string(n)});
    EXPECT_EQ(run.out, "C " + dates[n - 1] + "\n") << run.err;
  }
}

TEST(SorvelEval, FailuresEndWithStatus3AndTheirMessage) {
  test::TempDir dir;
  const std::string table = dir.file("t.dbf");
  test::WriteFileBytes(table, test::StandardTable(0x03, {{"TITLE", 'C', 5}}, {"abcde"}));
  // Status 3 is expected when the expression, the record or the table fails, and status 2 when the
  // arguments cannot be used: no expression, bytes that are not UTF-8, or a character the table's
  // page lacks. The last message must name the euro sign, the first of the two characters.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{"eval", table, "TITLE+1"},
       3,
       "Error in expression : PARSER:Type mismatch in expression \"+\"\r\n[TITLE+1]"},
      {{"eval", table, "TITLE ="}, 3, "Syntax error\r\n[TITLE =]"},
      {{"eval", table, "TITLE", "--recno", "9"}, 3, "Error # 212"},
      {{"eval", dir.file("missing.dbf"), "TITLE"}, 3, "missing"},
      {{"eval", table}, 2, "EXPR"},
      {{"eval", table, "TITLE = '\xFF'"}, 2, "text that is not UTF-8"},
      {{"eval", table, "TITLE = '\xE2\x82\xAC\xE2\x9C\x93'"}, 2, "cannot hold \"\xE2\x82\xAC\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const test::ToolRun run = test::RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace sorvel
