/*
 * Runs the tool's tags, info, dump, find, check and count commands on a three-record table and an
 * index that the test helpers assemble, so that reading is tested apart from the tool's own index
 * building. The fixture writes movie.dbf and movie.mdx afresh for each test. A test then runs
 * commands on that pair as it stands, or first removes, damages, replaces or write-protects files.
 * Results are judged by exit status and output, which follow from the three records and the
 * entries of the two tags.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "index/SvNdxLow.h"
#include "support/mdx_bytes.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// Titles in record order, and a title tag and a descending year tag over them.
class IndexToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = dir.file("movie.dbf");
    test::Bytes bytes = test::StandardTable(0x03, {{"TITLE", 'C', 10}, {"YEAR", 'N', 4}},
                                            {"SMITH     1950", "BAKER     1942", "ADAMS     1968"});
    bytes[28] = 1;  // the header says there is a production index
    test::WriteFileBytes(table, bytes);
    test::MdxTag title;
    title.name = title.expression = "TITLE";
    title.key_length = 10;
    // Entries are given in key order, which here is the reverse of record order: a dump by this
    // tag gives records 3, 2, 1 and cannot be mistaken for one in natural order.
    title.entries = {{test::CharKey("ADAMS", 10), 3}, {test::CharKey("BAKER", 10), 2}, {test::CharKey("SMITH", 10), 1}};
    test::MdxTag year;
    year.name = "YR";
    year.expression = "YEAR";
    year.for_condition = "YEAR>1950";
    year.type = 'N';
    year.key_length = 12;
    year.descending = true;
    // Of the years 1950, 1942 and 1968 only the last is greater than 1950, so record 3 is the
    // tag's one entry.
    year.entries = {{std::vector<uint8_t>(12), 3}};
    NumToKey(year.entries[0].key.data(), 1968, 0);
    test::WriteFileBytes(dir.file("movie.mdx"), test::BuildMdx("MOVIE", {title, year}));
  }

  test::TempDir dir;
  std::string table;
};

// A tag without a condition still gets its second line, left empty, so the lines stay in pairs.
// Once the index file is gone, tags exits with 1.
TEST_F(IndexToolTest, TagsListsTwoLinesPerTag) {
  const test::ToolRun run = test::RunTool({"tags", table});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "TITLE,F,F,TITLE\n\nYR,T,F,YEAR\nYEAR>1950\n");
  std::filesystem::remove(dir.file("movie.mdx"));
  EXPECT_EQ(test::RunTool({"tags", table}).status, 1);
}

TEST_F(IndexToolTest, InfoDescribesTheTags) {
  const test::ToolRun run = test::RunTool({"info", table, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto json = nlohmann::json::parse(run.out);
  ASSERT_EQ(json["tags"].size(), 2u);
  EXPECT_EQ(json["tags"][1], nlohmann::json::parse(R"({"name": "YR", "key": "YEAR", "for": "YEAR>1950",
                                                       "descending": true, "unique": false})"));
  // A wrong first byte makes the index unreadable. The table itself is intact, so info must still
  // exit 0 and give the reason in its normal output.
  test::Bytes damaged = test::ReadFileBytes(dir.file("movie.mdx"));
  damaged[0] = 9;
  test::WriteFileBytes(dir.file("movie.mdx"), damaged);
  const test::ToolRun text = test::RunTool({"info", table});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("the index cannot be read: Unable to open index: "), std::string::npos) << text.out;
}

// The header still promises an index after the file is removed. A dump in natural order must not
// even warn about that, while one that asks for a tag's order fails with 3.
TEST_F(IndexToolTest, DumpGoesOnWithoutAProductionIndexItCannotOpen) {
  std::filesystem::remove(dir.file("movie.mdx"));
  const test::ToolRun run = test::RunTool({"dump", table, "--format", "csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("3,false,ADAMS,1968"), std::string::npos);
  EXPECT_EQ(run.err, "") << "natural order needs no index";
  EXPECT_EQ(test::RunTool({"dump", table, "--order", "TITLE"}).status, 3);
}

TEST_F(IndexToolTest, DumpInTagOrderAndFind) {
  const test::ToolRun dump = test::RunTool({"dump", table, "--order", "TITLE", "--format", "csv"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out.substr(dump.out.find('\n') + 1), "3,false,ADAMS,1968\r\n2,false,BAKER,1942\r\n1,false,SMITH,1950\r\n");
  struct Case { std::vector<std::string> arguments; int status; std::string out; };
  // A plain find matches the start of a key, so BA finds BAKER; --exact wants the whole text,
  // though not the blanks that pad the key to 10. Record 1 has the year 1950, but YR leaves it
  // out, so that search exits 1. An unknown tag exits 2.
  const Case cases[] = {
      {{"find", table, "TITLE", "BA"}, 0, "2\n"},
      {{"find", table, "TITLE", "BA", "--exact"}, 1, ""},
      {{"find", table, "TITLE", "BAKER", "--exact"}, 0, "2\n"},
      {{"find", table, "YR", "1968"}, 0, "3\n"},
      {{"find", table, "YR", "1950"}, 1, ""},
      {{"find", table, "NOSUCH", "1950"}, 2, ""},
  };
  for (const Case& c : cases) {
    const test::ToolRun run = test::RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// A folder and files the user may only read: the reading commands work and leave nothing behind.
// Run as root, the commands run as nobody, for whom the permissions hold.
TEST_F(IndexToolTest, ReadingWorksWhereNothingCanBeWritten) {
  namespace fs = std::filesystem;
  for (const char* name : {"movie.dbf", "movie.mdx"}) fs::permissions(dir.file(name), fs::perms(0444));
  fs::permissions(dir.path(), fs::perms(0555));
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const Case cases[] = {
      {{"dump", table, "--order", "TITLE", "--format", "csv", "--fields", "TITLE"},
       "_recno,_deleted,TITLE\r\n3,false,ADAMS\r\n2,false,BAKER\r\n1,false,SMITH\r\n"},
      {{"find", table, "YR", "1968"}, "3\n"},
      {{"check", table}, "table: 3 records, ok\nTITLE: 3 entries, ok\nYR: 1 entries, ok\n"},
      {{"count", table, "--for", "YEAR > 1945"}, "2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // Only the child gives up root, which it could not take back; the parent keeps its rights for
    // the next case.
    const pid_t child = fork();
    if (child == 0) {
      close(out[0]);
      // The group must change first: after setuid the process no longer has the right to change
      // it.
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
      const test::ToolRun run = test::RunTool(c.arguments);
      const std::string said = std::to_string(run.status) + "\n" + run.out + run.err;
      // _exit keeps the child from returning into the test runner and going on as a second copy of
      // it.
      _exit(write(out[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 98);
    }
    // While the parent holds its own copy of the write end open, read would never see the end of
    // the data.
    close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // The text starts with the exit status and ends with the error output, so equality also proves
    // that nothing was written to standard error. A child that stops before the command sends
    // nothing and fails here.
    EXPECT_EQ(said, "0\n" + c.out);
  }
  // Deleting files needs write permission on their folder, so it is given back.
  fs::permissions(dir.path(), fs::perms(0755));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"movie.dbf", "movie.mdx"}));
}

// A unique tag may rightly have fewer entries than the table has records, when several make the
// same key. Here no entry holds BAKER at all, so check must name record 2.
TEST_F(IndexToolTest, CheckFindsAUniqueTagMissingAKeyARecordMakes) {
  test::MdxTag unique;
  unique.name = unique.expression = "TITLE";
  unique.key_length = 10;
  unique.unique = true;
  unique.entries = {{test::CharKey("ADAMS", 10), 3}, {test::CharKey("SMITH", 10), 1}};
  test::WriteFileBytes(dir.file("movie.mdx"), test::BuildMdx("MOVIE", {unique}));
  const test::ToolRun run = test::RunTool({"check", table});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "table: 3 records, ok\nTITLE: 2 entries, missing key in a unique tag: record 2 key \"BAKER\"\n") << run.err;
}

}  // namespace
}  // namespace sorvel
