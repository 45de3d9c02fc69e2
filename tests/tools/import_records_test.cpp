// The records an import writes, against those `sorvel append` writes for the same values, and an
// import without tags (whose records go to the table in runs) meeting a full disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::RunTool;

const std::vector<std::string> kFields = {"name, C, 12, 0", "price, N, 9, 2", "year, N, 4, 0",
                                          "ok, L, 1, 0",    "born, D, 8, 0",  "notes, M, 10, 0"};

std::string Create(const test::TempDir& dir, const std::string& name, const std::string& encoding) {
  const std::string table = dir.file(name);
  std::vector<std::string> create = {"create", table, "--encoding", encoding};
  create.insert(create.end(), kFields.begin(), kFields.end());
  EXPECT_EQ(RunTool(create).status, 0);
  return table;
}

// The file from `from` on: the records (or memo blocks) without the header, which dates itself.
Bytes From(const std::string& file, size_t from) {
  const Bytes bytes = test::ReadFileBytes(file);
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())), bytes.end());
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> cells(1);
  for (char c : line) {
    if (c == '|') cells.emplace_back();
    else cells.back() += c;
  }
  return cells;
}

// Each row's values as NAME=VALUE for append; CSV lines for import ('|' between cells, no quotes
// needed in these values).
std::string CsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + cells[i];
  return line + "\n";
}

TEST(ImportRecords, StoresWhatAppendStoresForTheSameValuesByteForByte) {
  struct Case {
    const char* what;
    const char* header;
    std::vector<const char*> rows;
  };
  const Case cases[] = {
      {"awkward values", "name|price|year|ok|born|notes",
       {"Amadeus|12.345|1984|T|1984-09-19|A composer.",
        "|||||",                                        // every field blank: refused, as append refuses it
        "blank numbers|||||",
        " padded | 1.5 | 0012 |yes| |  memo  ",
        "Zo\xC3\xAB|-0.004|-0|.F.|2000-02-29|",
        "round up|9999.995|1|n|1900-01-01|x",
        "too wide|1|12345|T||",
        "no date|1|1|T|1999-02-30|",
        "maybe|1|1|maybe||",
        "\xE2\x82\xAC" "uro|1|1|T||",                   // no euro sign in code page 850
        "far too long a name|1|1|T||",
        "dots|.5|+7|F|0001-01-01|",
        "exp|1e3|1|T||"}},
      // Fields the rows leave out: a record blank in every text field goes through the typed
      // record, whose numbers and logicals become 0 and F.
      {"some columns", "year|ok", {"|", "1|", "|T"}},
      {"text columns only", "name|born|notes", {"||", "x||", "||a plot"}},
      {"a memo only", "notes", {"a plot", "another plot"}},
  };
  for (const char* encoding : {"cp850", "cp1252"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(encoding) + ": " + c.what);
      test::TempDir dir;
      const std::string imported = Create(dir, "imported.dbf", encoding);
      const std::string appended = Create(dir, "appended.dbf", encoding);
      const std::vector<std::string> names = Split(c.header);
      std::string csv = CsvLine(names);
      std::vector<std::string> refusals;
      for (const char* row : c.rows) {
        const std::vector<std::string> cells = Split(row);
        csv += CsvLine(cells);
        std::vector<std::string> append = {"append", appended};
        for (size_t i = 0; i < names.size(); ++i) append.push_back(names[i] + "=" + cells[i]);
        const test::ToolRun run = RunTool(append);
        if (run.status != 0) refusals.push_back(run.err.substr(run.err.find(' ') + 1));
      }
      test::WriteFileBytes(dir.file("in.csv"), Bytes(csv.begin(), csv.end()));
      const test::ToolRun run = RunTool({"import", imported, dir.file("in.csv"), "--keep-going"});
      EXPECT_EQ(run.status, refusals.empty() ? 0 : 2) << run.err;
      for (const std::string& refusal : refusals) {
        EXPECT_NE(run.err.find(refusal), std::string::npos) << refusal << " in\n" << run.err;
      }
      const Bytes header = test::ReadFileBytes(imported);
      ASSERT_GE(header.size(), 12u);
      const size_t header_length = test::Get16(header, 8);
      EXPECT_EQ(From(imported, 4), From(appended, 4)) << "the count, lengths, fields and records";
      EXPECT_GT(header.size(), header_length);
      constexpr size_t kMemoHeader = 512;
      EXPECT_EQ(From(dir.file("imported.dbt"), kMemoHeader), From(dir.file("appended.dbt"), kMemoHeader));
      EXPECT_EQ(RunTool({"check", imported}).status, 0);
    }
  }
}

// A table without tags takes the rows in runs of many records; a full disk in the middle leaves
// only whole runs, the ones reported committed with --keep-going, and nothing without it.
TEST(ImportRecords, AFullDiskInARunLeavesOnlyWholeRecords) {
  constexpr int kRows = 20000;
  std::string csv = "NAME\n";
  for (int n = 0; n < kRows; ++n) csv += "n" + std::to_string(100000 + n) + "\n";
  for (bool keep_going : {false, true}) {
    SCOPED_TRACE(keep_going ? "keep going" : "all or none");
    test::TempDir dir;
    const std::string table = dir.file("t.dbf");
    ASSERT_EQ(RunTool({"create", table, "name, C, 10, 0"}).status, 0);
    const Bytes before = test::ReadFileBytes(table);
    test::WriteFileBytes(dir.file("in.csv"), Bytes(csv.begin(), csv.end()));
    std::vector<std::string> arguments = {"import", table, dir.file("in.csv")};
    if (keep_going) arguments.push_back("--keep-going");
    // Room for about half the records.
    const test::ToolRun run = RunTool(arguments, before.size() + kRows * 11 / 2);
    EXPECT_EQ(run.status, 3) << run.err;
    const Bytes after = test::ReadFileBytes(table);
    const uint32_t count = test::Get32(after, 4);
    if (!keep_going) {
      EXPECT_NE(run.err.find("nothing imported; the table is as it was"), std::string::npos) << run.err;
      EXPECT_EQ(after, before);
      continue;
    }
    const std::string said = " records before it are committed";
    const size_t at = run.err.find(said);
    ASSERT_NE(at, std::string::npos) << run.err;
    const size_t number = run.err.rfind(' ', at - 1) + 1;
    EXPECT_EQ(std::stoul(run.err.substr(number, at - number)), count);
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, static_cast<uint32_t>(kRows) / 2 + 1);
    const size_t header_length = test::Get16(after, 8);
    EXPECT_LE(after.size(), header_length + size_t{count} * 11 + 1) << "no part of a run past the count";
    const test::ToolRun check = RunTool({"check", table});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "table: " + std::to_string(count) + " records, ok\n");
    // The line reported is the first row not imported.
    EXPECT_NE(run.err.find("line " + std::to_string(count + 2) + " was not imported"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace sorvel
