// sorvel index builds the production index from tag lines, sorvel check verifies it, and every
// write the tool makes keeps it current.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace sorvel {
namespace {

using test::RunTool;

class IndexBuildToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = dir.file("movie.dbf");
    ASSERT_EQ(RunTool({"create", table, "TITLE,C,20,0", "YEAR,N,4,0"}).status, 0);
    for (const char* row : {"TITLE=Smith", "TITLE=baker", "TITLE=Adams"}) {
      ASSERT_EQ(RunTool({"append", table, row, "YEAR=1950"}).status, 0);
    }
  }
  test::TempDir dir;
  std::string table;
};

// Other programs look for the sidecars in the case of the table file's extension.
TEST(SidecarNames, FollowTheCaseOfTheTableFilesExtension) {
  test::TempDir dir;
  for (const char* name : {"x_NAME.dbf", "Y_name.DBF"}) {
    SCOPED_TRACE(name);
    const std::string table = dir.file(name);
    ASSERT_EQ(RunTool({"create", table, "TITLE,C,20,0", "NOTES,M,10,0"}).status, 0);
    ASSERT_EQ(RunTool({"index", table, "TITLE,F,F,TITLE", ""}).status, 0);
    const bool lower = name[std::string(name).size() - 1] == 'f';
    const std::string base = table.substr(0, table.size() - 4);
    EXPECT_TRUE(std::filesystem::exists(base + (lower ? ".dbt" : ".DBT")));
    EXPECT_TRUE(std::filesystem::exists(base + (lower ? ".mdx" : ".MDX")));
  }
}

TEST_F(IndexBuildToolTest, BuildsChecksAndKeepsTheIndexThroughEveryWrite) {
  test::ToolRun run = RunTool({"index", table, "NAME,F,F,UPPER(TITLE)", "", "LATE,T,T,YEAR", "YEAR>1960"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunTool({"check", table});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "table: 3 records, ok\nNAME: 3 entries, ok\nLATE: 0 entries, ok\n");
  EXPECT_EQ(RunTool({"tags", table}).out, "NAME,F,F,UPPER(TITLE)\n\nLATE,T,T,YEAR\nYEAR>1960\n");
  // The header now says the table has an index: the writes open it without being told.
  ASSERT_EQ(RunTool({"append", table, "TITLE=Zeta", "YEAR=1999"}).status, 0);
  ASSERT_EQ(RunTool({"replace", table, "1", "TITLE=Aaron", "YEAR=1970"}).status, 0);
  ASSERT_EQ(RunTool({"delete", table, "2"}).status, 0);
  const std::string csv = dir.file("more.csv");
  test::WriteFileBytes(csv, {'T', 'I', 'T', 'L', 'E', ',', 'Y', 'E', 'A', 'R', '\n', 'M', 'o', 'e', ',', '1', '9', '8', '0', '\n'});
  ASSERT_EQ(RunTool({"import", table, csv}).status, 0);
  run = RunTool({"check", table});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "table: 5 records, ok\nNAME: 5 entries, ok\nLATE: 3 entries, ok\n");
  EXPECT_EQ(RunTool({"find", table, "NAME", "MOE"}).out, "5\n");
}

// Every command reads dates with one setting, so keys on the year or on the display text that
// index builds agree with those the writes maintain and check verifies.
TEST_F(IndexBuildToolTest, DateKeysAgreeAcrossCommands) {
  const std::string dated = dir.file("dated.dbf");
  ASSERT_EQ(RunTool({"create", dated, "TITLE,C,20,0", "PREMIERE,D,8,0"}).status, 0);
  for (const char* premiere : {"1927-01-10", "2001-05-05", "1999-12-31", "1899-12-31"}) {
    ASSERT_EQ(RunTool({"append", dated, "TITLE=x", std::string("PREMIERE=") + premiere}).status, 0);
  }
  test::ToolRun run = RunTool({"index", dated, "BYYEAR,F,F,YEAR(PREMIERE)", "YEAR(PREMIERE)>1950",
                               "SHOWN,F,F,DTOC(PREMIERE)", ""});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(RunTool({"dump", dated, "--order", "BYYEAR", "--format", "csv"}).out,
            "_recno,_deleted,TITLE,PREMIERE\r\n3,false,x,1999-12-31\r\n2,false,x,2001-05-05\r\n");
  ASSERT_EQ(RunTool({"append", dated, "TITLE=y", "PREMIERE=2060-06-01"}).status, 0);
  ASSERT_EQ(RunTool({"replace", dated, "1", "TITLE=z"}).status, 0);
  ASSERT_EQ(RunTool({"replace", dated, "4", "PREMIERE=1955-12-31"}).status, 0);
  run = RunTool({"check", dated});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "table: 5 records, ok\nBYYEAR: 4 entries, ok\nSHOWN: 5 entries, ok\n");
  EXPECT_EQ(RunTool({"find", dated, "SHOWN", "1927.01.10"}).out, "1\n");
}

TEST_F(IndexBuildToolTest, WritesReachRecordsThatTheFirstTagLeavesOut) {
  ASSERT_EQ(RunTool({"index", table, "LATE,F,F,TITLE", "YEAR>1960"}).status, 0);
  test::ToolRun run = RunTool({"append", table, "TITLE=Old", "YEAR=1900"});
  EXPECT_EQ(run.out, "4\n");
  EXPECT_EQ(RunTool({"replace", table, "4", "YEAR=1990"}).status, 0);
  run = RunTool({"check", table});
  EXPECT_EQ(run.out, "table: 4 records, ok\nLATE: 1 entries, ok\n") << run.err;
}

TEST_F(IndexBuildToolTest, CheckFindsAnIndexLeftBehindByAnotherWriter) {
  ASSERT_EQ(RunTool({"index", table, "NAME,F,F,TITLE", ""}).status, 0);
  const test::Bytes indexed = test::ReadFileBytes(dir.file("movie.mdx"));
  ASSERT_EQ(RunTool({"replace", table, "2", "TITLE=Young"}).status, 0);
  // Put the old index back, as a program that ignores the index would leave it.
  test::WriteFileBytes(dir.file("movie.mdx"), indexed);
  const test::ToolRun run = RunTool({"check", table});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("NAME: 3 entries, "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("entries, ok"), std::string::npos) << run.out;
}

TEST_F(IndexBuildToolTest, RefusesTagLinesThatAreNotPairsOrNotTagLines) {
  EXPECT_EQ(RunTool({"index", table, "NAME,F,F,TITLE"}).status, 2);
  EXPECT_EQ(RunTool({"index", table, "NAME", ""}).status, 2);
  const test::ToolRun run = RunTool({"index", table, "NAME,F,F,NOSUCHFIELD", ""});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err, "");
}

// A table of one field with these values, each appended as FIELD=value.
std::string TableOf(const test::TempDir& dir, const std::string& definition, const std::string& field,
                    const std::vector<std::string>& values) {
  const std::string table = dir.file("q.dbf");
  EXPECT_EQ(RunTool({"create", table, definition}).status, 0);
  for (const std::string& value : values) {
    EXPECT_EQ(RunTool({"append", table, field + "=" + value}).status, 0) << value;
  }
  return table;
}

TEST(IndexKeysTool, AUniqueKeyPassesToTheNextRecordThatMakesIt) {
  test::TempDir dir;
  const std::string table = TableOf(dir, "W,N,5,0", "W", std::vector<std::string>(8, "0"));
  ASSERT_EQ(RunTool({"index", table, "W,F,T,W", ""}).status, 0);
  ASSERT_EQ(RunTool({"replace", table, "1", "W=5"}).status, 0);
  EXPECT_EQ(RunTool({"find", table, "W", "0"}).out, "2\n");
  EXPECT_EQ(RunTool({"find", table, "W", "5"}).out, "1\n");
  ASSERT_EQ(RunTool({"replace", table, "2", "W=5"}).status, 0);
  ASSERT_EQ(RunTool({"replace", table, "1", "W=7"}).status, 0);
  // Key 5 passes from record 1 to record 2, which holds it already; key 0 went to record 3.
  EXPECT_EQ(RunTool({"find", table, "W", "5"}).out, "2\n");
  EXPECT_EQ(RunTool({"find", table, "W", "0"}).out, "3\n");
  EXPECT_EQ(RunTool({"find", table, "W", "7"}).out, "1\n");
  const test::ToolRun run = RunTool({"check", table});
  EXPECT_EQ(run.out, "table: 8 records, ok\nW: 3 entries, ok\n") << run.err;
}

TEST(IndexKeysTool, AKeyOfVaryingLengthIsRefusedBeforeAnythingIsWritten) {
  test::TempDir dir;
  const std::string table = TableOf(dir, "C,C,10,0", "C", {"Smith", "baker", "Adams"});
  ASSERT_EQ(RunTool({"index", table, "NAME,F,F,C", ""}).status, 0);
  const test::Bytes index_before = test::ReadFileBytes(dir.file("q.mdx"));
  // TRIM(C) of the blank record is empty: no key length a tag could keep.
  for (const char* tag : {"TR,F,F,TRIM(C)", "LONG,F,F,C+SPACE(91)"}) {
    SCOPED_TRACE(tag);
    const test::ToolRun run = RunTool({"index", table, "NAME,F,F,C", "", tag, ""});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("Incorrect key length: Must be 1 to 100."), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFileBytes(dir.file("q.mdx")), index_before);
  }
  EXPECT_EQ(RunTool({"append", table, "C=Zeta"}).status, 0);
  EXPECT_EQ(RunTool({"check", table}).out, "table: 4 records, ok\nNAME: 4 entries, ok\n");
  // A key that is shorter on some records takes the blank record's length and is padded or cut.
  ASSERT_EQ(RunTool({"index", table, "SHORT,F,F,TRIM(C)+'!!!'", ""}).status, 0);
  EXPECT_EQ(RunTool({"append", table, "C=Al"}).status, 0);
  EXPECT_EQ(RunTool({"find", table, "SHORT", "Al!"}).out, "5\n");
  EXPECT_EQ(RunTool({"find", table, "SHORT", "Ada"}).out, "3\n");
  EXPECT_EQ(RunTool({"check", table}).out, "table: 5 records, ok\nSHORT: 5 entries, ok\n");
}

TEST(IndexKeysTool, ADateTagFindsNothingForTextThatIsNoDate) {
  test::TempDir dir;
  const std::string table = TableOf(dir, "D,D,8,0", "D", {"", "1998-03-15"});
  ASSERT_EQ(RunTool({"index", table, "D,F,F,D", ""}).status, 0);
  struct Case { const char* text; int status; const char* out; };
  const Case cases[] = {
      {"xx", 1, ""}, {"1999-13-01", 1, ""}, {"13/45/98", 1, ""}, {"1998-03-15", 0, "2\n"},
      {"1998.03.15", 0, "2\n"}, {"03/15/98", 1, ""},  // the tool reads dates year first
      {" ", 0, "1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const test::ToolRun run = RunTool({"find", table, "D", c.text});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// Numeric keys keep every digit of a field and the decimals of an expression's operands.
TEST(IndexKeysTool, NumericKeysKeepTheirDigits) {
  test::TempDir dir;
  const std::string table = TableOf(dir, "V,N,20,0", "V", {"9007199254740993", "9007199254740992"});
  ASSERT_EQ(RunTool({"index", table, "V,F,T,V", ""}).status, 0);
  EXPECT_EQ(RunTool({"check", table}).out, "table: 2 records, ok\nV: 2 entries, ok\n");
  EXPECT_EQ(RunTool({"find", table, "V", "9007199254740993"}).out, "1\n");
  EXPECT_EQ(RunTool({"find", table, "V", "9007199254740992"}).out, "2\n");
  // A rewrite keeps the digits the typed record cannot hold, and the key moves with them.
  ASSERT_EQ(RunTool({"replace", table, "1", "V=9007199254740994"}).status, 0);
  EXPECT_EQ(RunTool({"find", table, "V", "9007199254740994"}).out, "1\n");
  EXPECT_EQ(RunTool({"find", table, "V", "9007199254740993"}).status, 1);
  EXPECT_EQ(RunTool({"check", table}).out, "table: 2 records, ok\nV: 2 entries, ok\n");

  test::TempDir small_dir;
  const std::string small = TableOf(small_dir, "W,N,8,3", "W", {"-0.001", "0", "0.001"});
  ASSERT_EQ(RunTool({"index", small, "TIMES,F,T,W*1", "", "SUM,F,T,W+W", "", "HALF,F,T,W/2", ""}).status, 0);
  EXPECT_EQ(RunTool({"check", small}).out, "table: 3 records, ok\nTIMES: 3 entries, ok\nSUM: 3 entries, ok\nHALF: 1 entries, ok\n");
  EXPECT_EQ(RunTool({"find", small, "TIMES", "-0.001"}).out, "1\n");
  EXPECT_EQ(RunTool({"find", small, "TIMES", "0.001"}).out, "3\n");
  EXPECT_EQ(RunTool({"find", small, "SUM", "0.002"}).out, "3\n");
}

}  // namespace
}  // namespace sorvel
