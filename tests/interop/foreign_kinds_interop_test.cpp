// Tables of Visual FoxPro's kinds, written by other software or made here from the layout, dump
// as python3-dbfread reads them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/foxpro_header.h"
#include "independent_readers.h"
#include "support/foreign_tables.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using Json = nlohmann::json;

// Every active record as dbfread reads it, as JSON: date-times as ISO text with milliseconds
// when there are any, currency as numbers, bytes as hexadecimal; the hidden _NullFlags left out.
Json ReadWithDbfread(const std::string& table) {
  // The script tests for datetime before date because datetime is a subclass of date and would
  // otherwise take the wrong branch. It sits in single quotes for the shell, so it may hold only
  // double quotes, and the table's path must be a single shell word.
  const test::CommandRun run = test::RunCommand(
      "/usr/bin/python3 -c '\n"
      "import sys, json, datetime, decimal, dbfread\n"
      "def value(v):\n"
      "  if isinstance(v, datetime.datetime):\n"
      "    text = v.strftime(\"%Y-%m-%dT%H:%M:%S\")\n"
      "    return text + (\".%03d\" % (v.microsecond // 1000) if v.microsecond else \"\")\n"
      "  if isinstance(v, datetime.date): return v.isoformat()\n"
      "  if isinstance(v, decimal.Decimal): return float(v)\n"
      "  if isinstance(v, bytes): return v.hex()\n"
      "  return v\n"
      "rows = [{k: value(v) for k, v in r.items() if k.upper() != \"_NULLFLAGS\"}\n"
      "        for r in dbfread.DBF(sys.argv[1], encoding=\"cp850\", ignore_missing_memofile=True)]\n"
      "print(json.dumps(rows))' " + table);
  EXPECT_EQ(run.status, 0) << run.out;
  // A failed run gives a null Json, whose size is 0. The check above is an EXPECT because gtest's
  // ASSERT can't be used in a function that returns a value.
  return run.status == 0 ? Json::parse(run.out) : Json();
}

// Deleted records are hidden because dbfread, iterated directly, yields only the active ones;
// otherwise the record counts would differ.
Json DumpWithSorvel(const std::string& table) {
  const test::ToolRun run = test::RunTool({"dump", table, "--format", "json", "--hide-deleted"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.status == 0 ? Json::parse(run.out) : Json();
}

// Compares record by record; a blank number, which dbfread reads as None, dumps as 0 here.
void ExpectSameRecords(const std::string& table) {
  // An ASSERT in here ends only this helper, so a caller's loop goes on to its next table.
  const Json theirs = ReadWithDbfread(table);
  const Json ours = DumpWithSorvel(table);
  // The loop indexes both arrays with the same r, so the sizes must agree first.
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t r = 0; r < ours.size(); ++r) {
    SCOPED_TRACE("record " + std::to_string(r + 1));
    for (const auto& [name, expected] : theirs[r].items()) {
      SCOPED_TRACE(name);
      // Must come before the lookup: operator[] on a const Json can't add a missing key and
      // requires it to exist.
      ASSERT_TRUE(ours[r].contains(name));
      const Json& got = ours[r][name];
      if (expected.is_null() && got.is_number()) {
        EXPECT_EQ(got.get<double>(), 0.0);
      } else if (expected.is_number() && got.is_number()) {
        // Both sides went through decimal text or a conversion to double, so a difference in the
        // last few bits is accepted.
        EXPECT_DOUBLE_EQ(got.get<double>(), expected.get<double>());
      } else {
        EXPECT_EQ(got, expected);
      }
    }
    // The loop above walks only dbfread's names, so a field that we alone report is caught by this
    // count.
    EXPECT_EQ(ours[r].size(), theirs[r].size() + 2) << "_recno and _deleted beside the fields";
  }
}

class ForeignKindsInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test's body from running at all.
    if (!test::Installed(test::Reader::kDbfread)) GTEST_SKIP() << "python3-dbfread is absent";
  }
  test::TempDir dir;
};

TEST_F(ForeignKindsInterop, PublicVisualFoxProTableDumpsAsDbfreadReadsIt) {
  const std::string folder = test::PublicFixtures();
  if (folder.empty()) GTEST_SKIP() << "../shared/fixtures/public is absent";
  ExpectSameRecords(folder + "/dbase_30.dbf");
}

TEST_F(ForeignKindsInterop, HandMadeVisualFoxProTablesDumpAsDbfreadReadsThem) {
  using test::ForeignField;
  const int32_t day = 2460370;  // 2024-02-29
  // A record is its fields' bytes laid end to end, so its length must be the sum of the field
  // lengths: " 12.5", "20240229" and one zero byte make 5 + 8 + 1 = 14. The zero byte is built
  // with std::string(1, '\0') because a literal would end at it.
  struct Case {
    const char* what;
    uint8_t version;
    std::vector<ForeignField> fields;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"integer, currency, double, date-time",
       0x30,
       {{"I", 'I', 4}, {"Y", 'Y', 8}, {"B", 'B', 8, 3}, {"T", 'T', 8}, {"C", 'C', 4}},
       {test::FoxInt(-7) + test::FoxCurrency(123456) + test::FoxDouble(-2.125) +
            test::FoxDateTime(day, 49510123) + "abc ",
        test::FoxInt(2147483647) + test::FoxCurrency(-5) + test::FoxDouble(1e-3) +
            test::FoxDateTime(0, 0) + "    "}},
      {"autoincrement",
       0x31,
       {{"ID", 'I', 4, 0, kFieldAutoIncrement | kFieldBinary, 3, 1}, {"N", 'N', 4}},
       {test::FoxInt(1) + "  10", test::FoxInt(2) + "  -2"}},
      {"nullable fields and _NullFlags",
       0x32,
       {{"N", 'N', 5, 1, kFieldNullable}, {"D", 'D', 8, 0, kFieldNullable},
        {"_NullFlags", '0', 1, 0, kFieldSystem | kFieldBinary}},
       {" 12.520240229" + std::string(1, '\0'), " 99.919991231" + std::string(1, '\0')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The version names the file in decimal, so 0x30 becomes v48.dbf and the cases don't overwrite
    // one another.
    const std::string table = dir.file(std::string("v") + std::to_string(c.version) + ".dbf");
    test::WriteFileBytes(table, test::FoxProTable(c.version, c.fields, c.records));
    ExpectSameRecords(table);
  }
}

TEST_F(ForeignKindsInterop, ValuesWeWriteReadBackInDbfread) {
  using test::ForeignField;
  const std::string table = dir.file("written.dbf");
  // The table starts empty with its ID counter at 1 and a step of 1. The appends below give no ID,
  // so the records get 1 and 2, which the last check of this test relies on.
  test::WriteFileBytes(
      table, test::FoxProTable(0x31,
                               {{"ID", 'I', 4, 0, kFieldAutoIncrement | kFieldBinary, 1, 1},
                                {"Y", 'Y', 8, 4}, {"B", 'B', 8, 2}, {"T", 'T', 8}, {"I", 'I', 4}},
                               {}));
  // The order matters, since the replace needs record 1 to exist. The values reach the limits of
  // their types: -2147483648 and 2147483647 for 32-bit integers, and 922337203685477.5807, which
  // is the largest 64-bit integer divided by 10000, for currency.
  for (const std::vector<std::string>& write : {
           std::vector<std::string>{"append", table, "Y=-12.3456", "B=0.1", "T=1999-12-31T23:59:59.5",
                                    "I=-2147483648"},
           {"append", table, "Y=922337203685477.5807", "T=2000-01-01"},
           {"replace", table, "1", "B=-1e300", "I=2147483647"}}) {
    const test::ToolRun run = test::RunTool(write);
    ASSERT_EQ(run.status, 0) << write[0] << ": " << run.err;
  }
  ExpectSameRecords(table);
  EXPECT_EQ(ReadWithDbfread(table)[1]["ID"], 2);
}

TEST_F(ForeignKindsInterop, MemosWeAppendToVisualFoxProTablesReadInDbfread) {
  const std::string table = dir.file("notes.dbf");
  test::WriteFileBytes(table, test::FoxProTable(0x30, {{"NAME", 'C', 4}, {"NOTE", 'M', 4}}, {},
                                                kFoxProHasMemo));
  test::Bytes memo_file(512, 0);
  // Block 8 of 64 bytes starts at 512, right where this header ends, so the first memo follows it
  // directly.
  memo_file[3] = 8;  // the next free block, big-endian
  memo_file[7] = 64;  // the block size, big-endian at 6
  test::WriteFileBytes(dir.file("notes.fpt"), memo_file);
  ASSERT_EQ(test::RunTool({"append", table, "NAME=a", "NOTE=first note"}).status, 0);
  // The note is 20 + 100 = 120 bytes; with the 8-byte header of a FoxPro memo it takes 128, more
  // than one block.
  ASSERT_EQ(test::RunTool({"append", table, "NAME=b", "NOTE=second, longer note " + std::string(100, 'x')}).status, 0);
  ExpectSameRecords(table);
  // Comparing the two readers alone would also pass if both saw the same wrong text, so one memo
  // is checked against what was written.
  EXPECT_EQ(ReadWithDbfread(table)[0]["NOTE"], "first note");
  const test::ToolRun found = test::RunTool({"locate", table, "NOTE", "longer", "--contained"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "2\n") << "the memo's text is searched through its binary block number";
}

}  // namespace
}  // namespace sorvel
