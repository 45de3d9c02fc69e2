#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

const std::vector<std::string> kMovieDefinitions = {
    "title, C, 20, 0", "year, N, 4, 0",      "color, L, 1, 0", "runtime, N, 3, 0",
    "stars, C, 50, 0", "director, C, 20, 0", "plot, M, 10, 0", "premiere, D, 8, 0"};

TEST(SorvelTool, CreateThenInfoDescribesTheMovieTable) {
  test::TempDir dir;
  std::vector<std::string> create = {"create", dir.file("movie.dbf")};
  create.insert(create.end(), kMovieDefinitions.begin(), kMovieDefinitions.end());
  test::ToolRun made = test::RunTool(create);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(test::ReadFileBytes(dir.file("movie.dbf")).size(), 290u);
  EXPECT_EQ(test::ReadFileBytes(dir.file("movie.dbt")).size(), 24u);

  test::ToolRun info = test::RunTool({"info", dir.file("movie.dbf"), "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  auto json = nlohmann::json::parse(info.out);
  EXPECT_EQ(json["version"], 0x8B);
  EXPECT_EQ(json["header_kind"], "standard");
  EXPECT_EQ(json["records"], 0);
  EXPECT_EQ(json["header_length"], 289);
  EXPECT_EQ(json["record_length"], 117);
  EXPECT_EQ(json["memo"], true);
  EXPECT_EQ(json["production_index"], false);
  EXPECT_EQ(json["updated"].get<std::string>().size(), 10u);
  ASSERT_EQ(json["fields"].size(), 8u);
  EXPECT_EQ(json["fields"][7], nlohmann::json({{"name", "PREMIERE"}, {"type", "D"}, {"length", 8},
                                               {"decimals", 0}, {"offset", 109}}));
}

TEST(SorvelTool, DumpRawShowsStoredRecordsWithFlags) {
  test::TempDir dir;
  test::Bytes table = test::StandardTable(0x03, {{"NAME", 'C', 5}, {"AGE", 'N', 3}},
                                          {"alice 42", "bob    7"});
  table[97 + 9] = '*';
  test::WriteFileBytes(dir.file("people.dbf"), table);
  test::ToolRun dump = test::RunTool({"dump", dir.file("people.dbf"), "--raw"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out, "1   alice 42\n2 * bob    7\n");
  EXPECT_EQ(test::ReadFileBytes(dir.file("people.dbf")), table);
}

TEST(SorvelTool, FailuresGiveTheirExitStatus) {
  test::TempDir dir;
  test::WriteFileBytes(dir.file("bad.dbf"), test::Bytes(10, 3));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {{"info", dir.file("bad.dbf")}, 3, "Error # 210 (Not a dBASE data file)"},
      {{"info", dir.file("absent.dbf")}, 3, "Error # 2 (File not found)"},
      {{"create", dir.file("x.dbf"), "title, C, 0, 0"}, 3, "Invalid dBASE field definition"},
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
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace sorvel
