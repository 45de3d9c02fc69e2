/*
 * Drives the command-line tool with argument lists and checks the exit status, what it prints and
 * the bytes it leaves on disk. Each test works in its own TempDir, writes or creates a table
 * there, and passes argument lists to test::RunTool, whose result carries status, out and err.
 * Status 0 stands for success, 2 for arguments the tool refuses and 3 for a table it cannot open
 * or recognise. Within a test the commands share files, so their order matters: a later step often
 * relies on what an earlier one created or left alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// Field definitions are passed as one argument each, holding name, type, length and decimals. The
// eight lengths add up to 116, which the sizes and offsets in the first test depend on.
const std::vector<std::string> kMovieDefinitions = {
    "title, C, 20, 0", "year, N, 4, 0",      "color, L, 1, 0", "runtime, N, 3, 0",
    "stars, C, 50, 0", "director, C, 20, 0", "plot, M, 10, 0", "premiere, D, 8, 0"};

TEST(SorvelTool, CreateThenInfoDescribesTheMovieTable) {
  test::TempDir dir;
  std::vector<std::string> create = {"create", dir.file("movie.dbf")};
  create.insert(create.end(), kMovieDefinitions.begin(), kMovieDefinitions.end());
  test::ToolRun made = test::RunTool(create);
  ASSERT_EQ(made.status, 0) << made.err;
  // The header takes 32 bytes, plus 32 for each of 8 fields, plus a terminator: 289. An empty
  // table adds one end-of-file byte, giving 290.
  EXPECT_EQ(test::ReadFileBytes(dir.file("movie.dbf")).size(), 290u);
  EXPECT_EQ(test::ReadFileBytes(dir.file("movie.dbt")).size(), 24u);

  test::ToolRun info = test::RunTool({"info", dir.file("movie.dbf"), "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  auto json = nlohmann::json::parse(info.out);
  EXPECT_EQ(json["version"], 0x8B);
  EXPECT_EQ(json["header_kind"], "standard");
  EXPECT_EQ(json["records"], 0);
  EXPECT_EQ(json["header_length"], 289);
  // A record is its one-byte deletion flag plus the 116 bytes of the fields.
  EXPECT_EQ(json["record_length"], 117);
  EXPECT_EQ(json["memo"], true);
  EXPECT_EQ(json["production_index"], false);
  EXPECT_EQ(json["updated"].get<std::string>().size(), 10u);
  ASSERT_EQ(json["fields"].size(), 8u);
  // Names are stored in upper case. The offset counts from the deletion flag, so the last field
  // starts at 1 + 108 = 109.
  EXPECT_EQ(json["fields"][7], nlohmann::json({{"name", "PREMIERE"}, {"type", "D"}, {"length", 8},
                                               {"decimals", 0}, {"offset", 109}}));
}

TEST(SorvelTool, DumpRawShowsStoredRecordsWithFlags) {
  test::TempDir dir;
  test::Bytes table = test::StandardTable(0x03, {{"NAME", 'C', 5}, {"AGE", 'N', 3}},
                                          {"alice 42", "bob    7"});
  // With two fields the header is 32 + 2 * 32 + 1 = 97 bytes, and a record is 1 + 5 + 3 = 9. Byte
  // 106 is therefore the flag of the second record, and an asterisk there marks it deleted.
  table[97 + 9] = '*';
  test::WriteFileBytes(dir.file("people.dbf"), table);
  test::ToolRun dump = test::RunTool({"dump", dir.file("people.dbf"), "--raw"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  // Each line holds the record number, the flag and the stored text, separated by blanks. An unset
  // flag is itself a blank, hence three blanks after the 1.
  EXPECT_EQ(dump.out, "1   alice 42\n2 * bob    7\n");
  EXPECT_EQ(test::ReadFileBytes(dir.file("people.dbf")), table);
}

TEST(SorvelTool, FailuresGiveTheirExitStatus) {
  test::TempDir dir;
  // Ten bytes are fewer than the 32 of a table header. The file must survive the refused create
  // below, because the dump case after it expects to find the same bad content.
  test::WriteFileBytes(dir.file("bad.dbf"), test::Bytes(10, 3));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {{"info", dir.file("bad.dbf")}, 3, "Error # 210 (Not a dBASE data file)"},
      {{"info", dir.file("absent.dbf")}, 3, "Error # 2 (File not found)"},
      {{"create", dir.file("x.dbf"), "title, C, 0, 0"}, 2, "a C field is 1 to 254 long"},
      {{"create", dir.file("x.dbf"), "title C 20"}, 2, "four items"},
      {{"create", dir.file("bad.dbf"), "title, C, 20, 0"}, 2, "bad.dbf exists; --force replaces it"},
      {{"frobnicate"}, 2, ""},
      {{"dump", dir.file("bad.dbf")}, 3, "Error # 210 (Not a dBASE data file)"},
      {{"dump", dir.file("bad.dbf"), "--format", "xml"}, 2, "--format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    test::ToolRun run = test::RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    // An empty expected text is found in any output, so the frobnicate case here checks the status
    // alone.
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

TEST(SorvelTool, CreateRefusesWhatTheFormatCannotHoldAndAnExistingTable) {
  test::TempDir dir;
  const std::string table = dir.file("t.dbf");
  struct Case {
    std::vector<std::string> definitions;
    const char* error;
  };
  // Lengths are tried just past their limits, such as 255 for C and 21 for N. A number with 5
  // places and 4 decimals fails, while 20 with 18 is accepted further down. The last case shows
  // that names differing only in case count as duplicates.
  const Case cases[] = {
      {{"name, C, 300, 0"}, "a C field is 1 to 254 long"},
      {{"name, C, 255, 0"}, "a C field is 1 to 254 long"},
      {{"name, X, 3, 0"}, "the type is one of C, D, F, L, M and N"},
      {{"name, CC, 3, 0"}, "the type is one of"},
      {{"much_too_long, C, 3, 0"}, "a field name is 1 to 10"},
      {{"1st, C, 3, 0"}, "a field name is 1 to 10"},
      {{"n, N, 21, 0"}, "an N field is 1 to 20 long"},
      {{"n, N, 5, 4"}, "decimals need room"},
      {{"n, N, five, 0"}, "whole numbers"},
      {{"d, D, 12, 0"}, "a D field is 8 long"},
      {{"m, M, 10, 2"}, "a M field has no decimals"},
      {{"a, C, 3, 0", "A, N, 3, 0"}, "the field name A is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definitions[0]);
    std::vector<std::string> arguments = {"create", table};
    arguments.insert(arguments.end(), c.definitions.begin(), c.definitions.end());
    test::ToolRun run = test::RunTool(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // A refused definition must leave no file behind. All cases use the same path, so a leftover
    // would also make the next one fail with the wrong message.
    EXPECT_FALSE(std::filesystem::exists(table));
  }
  // These are the accepted counterparts: a D length of 10 is taken where 12 was refused, a
  // lower-case type is allowed, and an L field may be given length 0.
  ASSERT_EQ(test::RunTool({"create", table, "d, D, 10, 0", "l, l, 0, 0", "n, F, 20, 18"}).status, 0);
  const test::Bytes made = test::ReadFileBytes(table);
  // Field descriptors start at byte 32 and are 32 bytes apart. Within one, the type is at offset
  // 11 and the length at offset 16, so this reads the first field's length and the next check the
  // second field's type.
  EXPECT_EQ(made[32 + 16], 8) << "a D field given as 10, the length of its text, is 8 long";
  EXPECT_EQ(made[64 + 11], 'L');
  test::ToolRun again = test::RunTool({"create", table, "x, C, 3, 0"});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("exists; --force replaces it"), std::string::npos) << again.err;
  // Comparing all the bytes shows that the refusal came before anything was written.
  EXPECT_EQ(test::ReadFileBytes(table), made);
  ASSERT_EQ(test::RunTool({"create", table, "x, C, 3, 0", "--force"}).status, 0);
  EXPECT_EQ(test::ReadFileBytes(table).size(), 32u + 32 + 1 + 1);
}

TEST(SorvelTool, EveryCommandNamesAMissingTableFieldOrTagAlike) {
  test::TempDir dir;
  const std::string table = dir.file("t.dbf");
  ASSERT_EQ(test::RunTool({"create", table, "name, C, 8, 0"}).status, 0);
  ASSERT_EQ(test::RunTool({"append", table, "name=a"}).status, 0);
  // The table gets a tag called NAME, so the cases asking for TITLE fail on a table that does have
  // an index.
  ASSERT_EQ(test::RunTool({"index", table, "NAME,F,F,NAME", ""}).status, 0);
  const std::string absent = dir.file("absent.dbf");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  };
  // The messages repeat the name as it was typed, title or TITLE, not in the upper case that the
  // table stores.
  const Case cases[] = {
      {{"append", table, "title=x"}, 2, "no field \"title\""},
      {{"eval", table, "TITLE + NAME"}, 2, "no field \"TITLE\""},
      {{"locate", table, "title", "x"}, 2, "no field \"title\""},
      {{"dump", table, "--order", "TITLE"}, 2, "no tag \"TITLE\""},
      {{"find", table, "TITLE", "a"}, 2, "no tag \"TITLE\""},
      {{"reindex", table, "TITLE"}, 2, "no tag \"TITLE\""},
      {{"frobnicate", table}, 2, "unknown command frobnicate; the commands are: create info dump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    test::ToolRun run = test::RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"info", absent}, {"dump", absent}, {"dump", absent, "--raw"}, {"eval", absent, "1"},
           {"tags", absent}, {"check", absent}, {"append", absent, "name=x"}, {"delete", absent, "1"},
           {"locate", absent, "name", "x"}, {"pack", absent}, {"repair", absent}}) {
    SCOPED_TRACE(arguments[0]);
    test::ToolRun run = test::RunTool(arguments);
    EXPECT_EQ(run.status, 3) << run.err;
    // The message has to contain the path as well as the reason, whichever command was given.
    EXPECT_NE(run.err.find("cannot open " + absent + ": No such file"), std::string::npos) << run.err;
  }
  test::ToolRun version = test::RunTool({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 can only match at the start, so this tests for a prefix and leaves the
  // version number open.
  EXPECT_EQ(version.out.rfind("sorvel ", 0), 0u) << version.out;
}

}  // namespace
}  // namespace sorvel
