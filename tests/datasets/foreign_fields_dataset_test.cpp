// The table dataset on a Visual FoxPro table: field classes for the binary types, null values,
// and edits that write them back exactly.
#include "engine/binary_fields.h"
#include "engine/foxpro_header.h"
#include "platform/data/DateTime.h"
#include "support/foreign_tables.h"
#include "table_dataset_fixture.h"

namespace sorvel::test {
namespace {

// This is the Julian day number of 29 February 2024; FoxPro date-times store a day number and the
// milliseconds since midnight.
constexpr int32_t kLeapDay2024 = 2460370;

// After the deletion flag the fields take 4+8+8+8+5+6+2+1 = 42 bytes, so N starts at byte 28, V at
// 33 and _NullFlags at 41. The tests below cut the stored record at these offsets, so a change to
// the list moves them.
std::string FoxTable(const TempDir& dir) {
  const std::vector<ForeignField> fields = {
      {"ID", 'I', 4}, {"PRICE", 'Y', 8, 4}, {"WEIGHT", 'B', 8, 2}, {"SEEN", 'T', 8},
      {"N", 'N', 5, 1, kFieldNullable}, {"V", 'V', 6}, {"Q", 'Q', 2},
      {"_NullFlags", '0', 1, 0, kFieldSystem | kFieldBinary}};
  // _NullFlags: N null is bit 0, V's length bit 1, Q's length bit 2.
  const std::string first = FoxInt(7) + FoxCurrency(-123456) + FoxDouble(2.25) +
                            FoxDateTime(kLeapDay2024, 49510000) + " 12.5" + std::string("hi\0\0\0\2", 6) +
                            "ab" + "\x02";
  // Flag byte 1 marks N null over its five blanks. V's length bit stays clear because "abcdef"
  // fills the field, so its last byte is text and not a length.
  const std::string second = FoxInt(-1) + FoxCurrency(5) + FoxDouble(-0.5) + FoxDateTime(0, 0) +
                             "     " + "abcdef" + "cd" + "\x01";
  WriteFileBytes(dir.file("fox.dbf"), FoxProTable(0x30, fields, {first, second}));
  return dir.file("fox.dbf");
}

TEST_F(TableDataSetTest, VisualFoxProFieldsGetTheirClassesAndNulls) {
  ReportEngineFailures();
  MovieDataSet fox;
  fox.SetDbfFileName(FoxTable(dir));
  fox.Open();
  struct Case {
    const char* field;
    TFieldType type;
  };
  for (const Case& c : {Case{"ID", ftInteger}, {"PRICE", ftFloat}, {"WEIGHT", ftFloat},
                        {"SEEN", ftDateTime}, {"N", ftFloat}, {"V", ftString}}) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(fox.FieldByName(c.field).DataType(), c.type);
  }
  fox.First();
  EXPECT_EQ(fox.FieldByName("ID").AsInteger(), 7);
  // Currency is stored as an integer of ten-thousandths: -123456 reads as -12.3456.
  EXPECT_EQ(fox.FieldByName("PRICE").AsFloat(), -12.3456);
  EXPECT_EQ(fox.FieldByName("WEIGHT").AsFloat(), 2.25);
  // 1721425 turns a Julian day into the framework's day count, where 1 January of year 1 is day 1.
  // 49510000 ms is 13 h 45 min 10 s, the time looked for in the text below.
  EXPECT_EQ(fox.FieldByName("SEEN").AsDateTime(),
            TimeStampToDateTime(TTimeStamp{49510000, kLeapDay2024 - 1721425}));
  EXPECT_NE(fox.FieldByName("SEEN").AsString().find("13:45:10"), std::string::npos)
      << fox.FieldByName("SEEN").AsString();
  EXPECT_EQ(fox.FieldByName("V").AsString(), "hi");
  EXPECT_FALSE(fox.FieldByName("N").IsNull());
  fox.Next();
  EXPECT_TRUE(fox.FieldByName("N").IsNull()) << "marked null in _NullFlags";
  EXPECT_TRUE(fox.FieldByName("SEEN").IsNull()) << "day 0 is no date-time";
  EXPECT_EQ(fox.FieldByName("V").AsString(), "abcdef");
}

TEST_F(TableDataSetTest, EditsOfBinaryFieldsWriteTheirBytesExactly) {
  ReportEngineFailures();
  const std::string table = FoxTable(dir);
  const uint32_t header_length = Get16(ReadFileBytes(table), 8);
  {
    // The inner scope closes the dataset before the file is read back, so the bytes compared are
    // those left after the close.
    MovieDataSet fox;
    fox.SetDbfFileName(table);
    fox.Open();
    fox.First();
    fox.Edit();
    fox.FieldByName("ID").SetAsInteger(-42);
    fox.FieldByName("PRICE").SetAsFloat(1234.5678);
    fox.FieldByName("SEEN").SetAsDateTime(EncodeDate(2001, 2, 3) + 0.5);
    fox.FieldByName("V").SetAsString("xyz");
    fox.Post();
    fox.Next();
    fox.Edit();
    fox.FieldByName("N").SetAsFloat(3.5);
    fox.Post();
  }
  const Bytes bytes = ReadFileBytes(table);
  // Skips the deletion flag and takes the 42 field bytes of the first record.
  const std::string record(bytes.begin() + header_length + 1, bytes.begin() + header_length + 43);
  EXPECT_EQ(record.substr(0, 4), FoxInt(-42));
  EXPECT_EQ(record.substr(4, 8), FoxCurrency(12345678));
  EXPECT_EQ(record.substr(12, 8), FoxDouble(2.25)) << "an unchanged field keeps its bytes";
  // 2451944 is the Julian day of 3 February 2001, and the half day added above becomes noon,
  // 43200000 ms.
  EXPECT_EQ(record.substr(20, 8), FoxDateTime(2451944, 12 * 3600 * 1000));
  EXPECT_EQ(record.substr(33, 6), std::string("xyz\0\0\3", 6)) << "a shorter varchar ends in its length";
  EXPECT_EQ(record[41] & 0x02, 0x02) << "with its length bit set";

  MovieDataSet again;
  again.SetDbfFileName(table);
  again.Open();
  again.First();
  EXPECT_EQ(again.FieldByName("V").AsString(), "xyz");
  again.Last();
  // Posting 3.5 had to clear N's null bit as well as store the digits, while V in the same flag
  // byte still reads at full length.
  EXPECT_FALSE(again.FieldByName("N").IsNull()) << "a value written is no longer null";
  EXPECT_EQ(again.FieldByName("N").AsFloat(), 3.5);
  EXPECT_EQ(again.FieldByName("V").AsString(), "abcdef");
}

}  // namespace
}  // namespace sorvel::test
