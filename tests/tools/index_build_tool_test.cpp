// sorvel index builds the production index from tag lines, sorvel check verifies it, and every
// write the tool makes keeps it current.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sorvel
