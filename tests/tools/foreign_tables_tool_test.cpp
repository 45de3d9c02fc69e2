// The tool on Visual FoxPro and dBase 7 tables and on tables without fields: their values in the
// dump, the compound index in info, and writes of the binary types and autoincrement fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/foxpro_header.h"
#include "support/foreign_tables.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using Json = nlohmann::json;
using test::ForeignField;

// Julian day number of 29 February 2024. The timestamp helpers of both formats take a day number
// and milliseconds since midnight, so one constant serves both.
constexpr int32_t kLeapDay2024 = 2460370;

// A failed run is recorded and yields a null Json, whose size is 0, so callers that assert on the
// size stop there and nothing tries to parse an empty dump.
Json DumpJson(const std::string& table) {
  const test::ToolRun run = test::RunTool({"dump", table, "--format", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.status == 0 ? Json::parse(run.out) : Json();
}

// Nullable N and V, a varchar and a varbinary: _NullFlags bits N null 0, V null 1, V length 2,
// Q length 3.
std::string VisualFoxProTable(const test::TempDir& dir, uint8_t table_flags = 0) {
  // ID's next value is 3 because the two records below already hold 1 and 2. _NullFlags is a
  // system field, and the expected dumps leave it out.
  const std::vector<ForeignField> fields = {
      {"ID", 'I', 4, 0, kFieldAutoIncrement | kFieldBinary, 3, 1},
      {"PRICE", 'Y', 8, 4}, {"WEIGHT", 'B', 8, 2}, {"SEEN", 'T', 8},
      {"N", 'N', 5, 1, kFieldNullable}, {"V", 'V', 6, 0, kFieldNullable}, {"Q", 'Q', 4, 0, kFieldBinary},
      {"_NullFlags", '0', 1, 0, kFieldSystem | kFieldBinary}};
  // Currency counts ten-thousandths, so -1234567890123456 is -123456789012.3456, and 49510123
  // milliseconds are 13:45:10.123. Flag byte 0x0C sets bits 2 and 3: V and Q do not fill their
  // width and keep their length, 2, in their last byte. The strings with zero bytes need an
  // explicit size, or they would end at the first zero.
  const std::string first = test::FoxInt(1) + test::FoxCurrency(-1234567890123456) +
                            test::FoxDouble(2.25) + test::FoxDateTime(kLeapDay2024, 49510123) +
                            " 12.5" + std::string("hi\0\0\0\2", 6) + std::string("\x01\xAB\0\2", 4) +
                            "\x0C";
  // Flag byte 0x03 sets the null bits of N and V. Bit 3 is clear, so Q uses its full width and
  // 0xFB is data, not a length. A datetime of day 0 and time 0 dumps as null.
  const std::string second = test::FoxInt(2) + test::FoxCurrency(5) + test::FoxDouble(-0.5) +
                             test::FoxDateTime(0, 0) + "     " + std::string(6, '\0') +
                             "\xFE\xFD\xFC\xFB" + "\x03";
  const std::string table = dir.file("fox.dbf");
  test::WriteFileBytes(table, test::FoxProTable(0x32, fields, {first, second}, table_flags));
  return table;
}

std::string Dbase7Table(const test::TempDir& dir) {
  // AUTO's next value is 3, after the 1 and 2 stored below. The stamp with 1000 milliseconds is
  // one second past midnight; the one made from zeros dumps as null.
  const std::vector<ForeignField> fields = {{"A_FIELD_NAME_LONGER_THAN_TEN", 'I', 4},
                                            {"AUTO", '+', 4, 0, 0, 3},
                                            {"RATIO", 'O', 8},
                                            {"STAMP", '@', 8}};
  const std::string table = dir.file("seven.dbf");
  test::WriteFileBytes(
      table, test::Dbase7Table(0x04, fields,
                               {test::Dbase7Int(-5) + test::Dbase7Int(1) + test::Dbase7Double(-2.5) +
                                    test::Dbase7Stamp(kLeapDay2024, 1000),
                                test::Dbase7Int(7) + test::Dbase7Int(2) + test::Dbase7Double(1e10) +
                                    test::Dbase7Stamp(0, 0)},
                               test::Bytes(90, 0x41)));
  return table;
}

TEST(ForeignTablesTool, DumpShowsTheValuesOfEachKind) {
  test::TempDir dir;
  const Json fox = DumpJson(VisualFoxProTable(dir));
  ASSERT_EQ(fox.size(), 2u);
  EXPECT_EQ(fox[0], Json::parse(R"({"_recno":1,"_deleted":false,"ID":1,"PRICE":-123456789012.3456,
      "WEIGHT":2.25,"SEEN":"2024-02-29T13:45:10.123","N":12.5,"V":"hi","Q":"01ab"})"));
  EXPECT_EQ(fox[1], Json::parse(R"({"_recno":2,"_deleted":false,"ID":2,"PRICE":0.0005,
      "WEIGHT":-0.5,"SEEN":null,"N":null,"V":null,"Q":"fefdfcfb"})"));

  const test::ToolRun csv = test::RunTool({"dump", VisualFoxProTable(dir), "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("1,false,1,-123456789012.3456,2.25,2024-02-29T13:45:10.123,12.5,hi,01ab\r\n"),
            std::string::npos)
      << "currency keeps all its digits in text: " << csv.out;

  const Json seven = DumpJson(Dbase7Table(dir));
  ASSERT_EQ(seven.size(), 2u);
  EXPECT_EQ(seven[0], Json::parse(R"({"_recno":1,"_deleted":false,"A_FIELD_NAME_LONGER_THAN_TEN":-5,
      "AUTO":1,"RATIO":-2.5,"STAMP":"2024-02-29T00:00:01"})"));
  EXPECT_EQ(seven[1]["STAMP"], nullptr);
  EXPECT_EQ(seven[1]["RATIO"], 1e10);

  // A record without fields is just its deletion flag, one byte. The header length at offset 8 is
  // where record 1 starts, so the next byte is the flag of record 2, and '*' marks it deleted.
  test::Bytes empty = test::StandardTable(0x03, {}, {"", ""});
  empty[test::Get16(empty, 8) + 1] = '*';
  test::WriteFileBytes(dir.file("shape.dbf"), empty);
  EXPECT_EQ(DumpJson(dir.file("shape.dbf")),
            Json::parse(R"([{"_recno":1,"_deleted":false},{"_recno":2,"_deleted":true}])"));
  const test::ToolRun count = test::RunTool({"info", dir.file("shape.dbf"), "--json"});
  ASSERT_EQ(count.status, 0) << count.err;
  EXPECT_EQ(Json::parse(count.out)["records"], 2);
  EXPECT_EQ(Json::parse(count.out)["fields"], Json::array());
}

TEST(ForeignTablesTool, ACompoundIndexIsListedUnusedAndKeepsTheTableFromWrites) {
  test::TempDir dir;
  const std::string table = VisualFoxProTable(dir, kFoxProHasCompoundIndex);
  // Zero bytes are enough here, as the tool reports the file as present but does not use it.
  test::WriteFileBytes(dir.file("fox.cdx"), test::Bytes(1024, 0));
  const test::Bytes before = test::ReadFileBytes(table);

  const test::ToolRun info = test::RunTool({"info", table, "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  const Json described = Json::parse(info.out);
  EXPECT_EQ(described["header_kind"], "visual foxpro");
  EXPECT_EQ(described["compound_index"], Json::parse(R"({"file":")" + dir.file("fox.cdx") +
                                                     R"(","used":false})"));
  EXPECT_EQ(described["production_index"], false) << "byte 28 holds FoxPro's table flags";
  EXPECT_EQ(described["fields"][0]["autoincrement"], Json::parse(R"({"next":3,"step":1})"));
  EXPECT_EQ(described["fields"][4]["nullable"], true);
  const test::ToolRun text = test::RunTool({"info", table});
  EXPECT_NE(text.out.find("compound index    " + dir.file("fox.cdx") + " (present, not used"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(DumpJson(table).size(), 2u) << "reading is not held up by the compound index";

  // The first element spells out its type because the list's element type cannot be deduced from
  // nested braces alone.
  for (const std::vector<std::string>& write :
       {std::vector<std::string>{"append", table, "N=1"}, {"replace", table, "1", "N=1"},
        {"delete", table, "1"}}) {
    SCOPED_TRACE(write[0]);
    const test::ToolRun run = test::RunTool(write);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("has a compound index (" + dir.file("fox.cdx") +
                           "), which sorvel does not maintain; the table is opened read-only"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(test::ReadFileBytes(table), before);
}

TEST(ForeignTablesTool, AppendsTakeAutoincrementValuesFromTheHeader) {
  test::TempDir dir;
  struct Case {
    const char* what;
    std::string table;
    const char* field;
    size_t counter_at;  // the next value in the file
    int first;          // the value the first append gets
  };
  // The offsets follow the layout. Visual FoxPro: a 32-byte header, then byte 19 of the first
  // descriptor, 51 in all. dBase 7: a header of 32 + 36 bytes, the 48-byte descriptor of the first
  // field, then byte 40 of AUTO's own, 156 in all.
  const Case cases[] = {
      {"Visual FoxPro", VisualFoxProTable(dir), "ID", 32 + 19, 3},
      {"dBase 7", Dbase7Table(dir), "AUTO", 32 + 36 + 48 + 40, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two appends show the counter moving: the new records get 3 and 4, and the header then holds
    // 5, the next value to give.
    EXPECT_EQ(test::RunTool({"append", c.table}).status, 0);
    EXPECT_EQ(test::RunTool({"append", c.table}).status, 0);
    const Json records = DumpJson(c.table);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2][c.field], c.first);
    EXPECT_EQ(records[3][c.field], c.first + 1);
    EXPECT_EQ(test::Get32(test::ReadFileBytes(c.table), c.counter_at), uint32_t(c.first + 2));

    // Naming the counter field is refused as a usage error. The unchanged bytes show that no
    // record was added and no number was used up.
    const test::Bytes before = test::ReadFileBytes(c.table);
    const test::ToolRun given = test::RunTool({"append", c.table, std::string(c.field) + "=99"});
    EXPECT_EQ(given.status, 2);
    EXPECT_NE(given.err.find("is an autoincrement field: the table gives its values"), std::string::npos)
        << given.err;
    EXPECT_EQ(test::ReadFileBytes(c.table), before);
  }
}

TEST(ForeignTablesTool, ReplaceWritesBinaryValuesExactlyAndRefusesWhatDoesNotFit) {
  test::TempDir dir;
  const std::string table = VisualFoxProTable(dir);
  // -922337203685477.5808 is the lowest signed 64-bit integer divided by 10000, the smallest
  // currency value. It has more digits than a double holds, so the check below reads it from the
  // CSV text instead of from parsed JSON.
  const test::ToolRun run = test::RunTool({"replace", table, "2", "PRICE=-922337203685477.5808",
                                           "WEIGHT=1e-3", "SEEN=2001-02-03T04:05:06.789", "N=3.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json records = DumpJson(table);
  EXPECT_EQ(records[1]["SEEN"], "2001-02-03T04:05:06.789");
  EXPECT_EQ(records[1]["WEIGHT"], 1e-3);
  EXPECT_EQ(records[1]["N"], 3.5) << "a value given is no longer null";
  EXPECT_EQ(records[1]["V"], nullptr) << "the other null stays";
  // VisualFoxProTable writes under a fixed file name, so the copy to compare with needs its own
  // directory; in dir it would overwrite the edited table.
  test::TempDir original;
  EXPECT_EQ(records[0], DumpJson(VisualFoxProTable(original))[0]) << "the other record is untouched";
  const test::ToolRun csv = test::RunTool({"dump", table, "--format", "csv"});
  EXPECT_NE(csv.out.find("2,false,2,-922337203685477.5808,"), std::string::npos) << csv.out;

  const test::Bytes before = test::ReadFileBytes(table);
  // The values fail for different reasons: a fifth decimal, an amount just above the currency
  // maximum of 922337203685477.5807, 30 February, a time after a space and without seconds, a
  // negative hour, a fourth fractional digit, text that is no number, and a number beyond a
  // double's range. V=abc is refused as well, although three characters are within the varchar's
  // width.
  for (const char* value : {"PRICE=1.23456", "PRICE=922337203685478", "SEEN=2001-02-30",
                            "SEEN=2001-02-03 04:05", "SEEN=2001-02-03T-1:05:06", "SEEN=2001-02-03T04:05:06.1234", "WEIGHT=abc", "WEIGHT=1e999", "V=abc"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(test::RunTool({"replace", table, "1", value}).status, 2);
  }
  EXPECT_EQ(test::ReadFileBytes(table), before);
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

// A container (itself a Visual FoxPro table) that names the table's fields with long names.
void WriteContainer(const test::TempDir& dir, const std::vector<std::string>& field_names) {
  const std::vector<ForeignField> fields = {
      {"OBJECTID", 'I', 4}, {"PARENTID", 'I', 4}, {"OBJECTTYPE", 'C', 10}, {"OBJECTNAME", 'C', 128}};
  // The strings are taken by value and padded to the widths of OBJECTTYPE and OBJECTNAME, as
  // fields are found by position alone.
  auto object = [](int32_t id, int32_t parent, std::string type, std::string name) {
    type.resize(10, ' ');
    name.resize(128, ' ');
    return test::FoxInt(id) + test::FoxInt(parent) + type + name;
  };
  // Objects form a tree through the parent id. Field 3 belongs to table "other", so it must not
  // count among the fields of "fox", which has id 4 and the name of fox.dbf. The caller's names
  // follow with ids from 5 and parent 4.
  std::vector<std::string> records = {object(1, 1, "Database", "Database"), object(2, 1, "Table", "other"),
                                      object(3, 2, "Field", "somebody_elses"), object(4, 1, "Table", "fox")};
  for (size_t i = 0; i < field_names.size(); ++i) {
    records.push_back(object(static_cast<int32_t>(5 + i), 4, "Field", field_names[i]));
  }
  test::WriteFileBytes(dir.file("shop.dbc"), test::FoxProTable(0x30, fields, records));
}

std::string TableInContainer(const test::TempDir& dir) {
  // CUSTOMER_N is customer_name cut to ten characters, so the short name is a beginning of the
  // long one.
  test::Bytes bytes = test::FoxProTable(0x30, {{"CUSTOMER_N", 'C', 3}, {"AMOUNT", 'N', 4}},
                                        {"abc  12"}, kFoxProInDatabase);
  const std::string backlink = "shop.dbc";
  // The backlink takes the last 263 bytes of the header, so it starts at the header length minus
  // 263. The copy overwrites bytes in place, so the records stay where the header says they are.
  std::copy(backlink.begin(), backlink.end(), bytes.begin() + test::Get16(bytes, 8) - 263);
  test::WriteFileBytes(dir.file("fox.dbf"), bytes);
  return dir.file("fox.dbf");
}

TEST(ForeignTablesTool, InfoShowsLongFieldNamesFromTheDatabaseContainer) {
  test::TempDir dir;
  const std::string table = TableInContainer(dir);
  WriteContainer(dir, {"customer_name", "amount"});
  const test::ToolRun info = test::RunTool({"info", table, "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  const Json fields = Json::parse(info.out)["fields"];
  EXPECT_EQ(fields[0]["long_name"], "customer_name");
  EXPECT_EQ(fields[1]["long_name"], "amount");
  EXPECT_NE(test::RunTool({"info", table}).out.find("long name customer_name"), std::string::npos);

  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  // A container that disagrees with the table gives no long name, yet info still succeeds. In the
  // first case customer_name would suit its field, but there is one name for two fields; in the
  // second the count is right, but client_name does not begin with CUSTOMER_N.
  for (const Case& c : {Case{"one field too few", {"customer_name"}},
                        Case{"names of other fields", {"client_name", "amount"}}}) {
    SCOPED_TRACE(c.what);
    WriteContainer(dir, c.names);
    const test::ToolRun run = test::RunTool({"info", table, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Json::parse(run.out)["fields"][0].contains("long_name"));
  }
  test::WriteFileBytes(dir.file("shop.dbc"), test::Bytes(10, 'x'));
  EXPECT_EQ(test::RunTool({"info", table}).status, 0) << "an unreadable container is ignored";
  std::filesystem::remove(dir.file("shop.dbc"));
  EXPECT_EQ(DumpJson(table).size(), 1u) << "a missing container is ignored";
}

}  // namespace
}  // namespace sorvel
