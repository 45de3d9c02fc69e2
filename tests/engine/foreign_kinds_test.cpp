// Tables of the header kinds other dBase software writes: Visual FoxPro, dBase 7, and tables
// without fields, opened through a workarea and read into the typed record.
#include <cstring>

#include "engine/binary_fields.h"
#include "engine/foxpro_header.h"
#include "support/foreign_tables.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::ForeignField;

// Use writes a table image built in memory to disk and opens it in workarea 1. Slot and Text then
// look at the typed record directly, so the tests see the converted values and not a formatted
// text of them.
class ForeignKindsTest : public test::WorkareaTest {
 protected:
  void Use(const Bytes& bytes, const std::string& name = "t.dbf") {
    test::WriteFileBytes(dir.file(name), bytes);
    Select(1);
    USE(dir.file(name));
  }
  template <typename T>
  T Slot(int n) {
    // Copied bytewise, since a field's address in the record need not be aligned for T.
    T value;
    std::memcpy(&value, FieldAddress(n), sizeof value);
    return value;
  }
  // A text slot starts with a length byte, followed by the characters. Building the string from
  // that length keeps zero bytes and leaves out whatever lies behind the text.
  std::string Text(int n) {
    const uint8_t* slot = FieldAddress(n);
    return std::string(reinterpret_cast<const char*>(slot) + 1, slot[0]);
  }
};

constexpr int32_t kLeapDay2024 = 2460370;  // Julian day number of 2024-02-29
// Milliseconds since midnight for 13:45:10.123, that is 49510123.
constexpr int32_t kQuarterToTwo = ((13 * 60 + 45) * 60 + 10) * 1000 + 123;

// Three nullable fields and a varchar share _NullFlags: bits 0 (N null), 1 (V null),
// 2 (V shorter), then the Q's length bit 3.
const std::vector<ForeignField> kFoxFields = {
    {"ID", 'I', 4, 0, kFieldAutoIncrement | kFieldBinary, 3, 1},
    {"PRICE", 'Y', 8},
    {"WEIGHT", 'B', 8, 2},
    {"SEEN", 'T', 8},
    {"NOTE", 'M', 4},
    {"N", 'N', 5, 1, kFieldNullable},
    {"V", 'V', 6, 0, kFieldNullable},
    {"Q", 'Q', 4, 0, kFieldBinary},
    {"_NullFlags", '0', 1, 0, kFieldSystem | kFieldBinary},
};

// Joins the values in the order of kFoxFields. Nothing is padded here, so n, v and q must come
// with their full stored widths of 5, 6 and 4 bytes; a shorter one would shift every field after
// it, the null flags included.
std::string FoxRecord(int32_t id, int64_t price, double weight, int32_t day, int32_t ms, int32_t memo,
                      const std::string& n, const std::string& v, const std::string& q,
                      uint8_t null_flags) {
  return test::FoxInt(id) + test::FoxCurrency(price) + test::FoxDouble(weight) +
         test::FoxDateTime(day, ms) + test::FoxInt(memo) + n + v + q +
         std::string(1, static_cast<char>(null_flags));
}

TEST_F(ForeignKindsTest, VisualFoxProValuesReadIntoTheTypedRecord) {
  // Bytes at and above 0x80 in binary fields would be changed by a code-page conversion.
  const Bytes table = test::FoxProTable(
      0x32, kFoxFields,
      {FoxRecord(0x82, -1234567890123456, 2.25, kLeapDay2024, kQuarterToTwo, 0x83, " 12.5",
                 std::string("h\x82\0\0\0\2", 6), std::string("\x01\xFF\0\2", 4), 0x04 | 0x08),
       FoxRecord(2, 0, -0.5, 0, 0, 0, "     ", std::string(6, '\0'), "\xFE\xFD\xFC\xFB", 0x01 | 0x02)});
  // Only the memo file's header is supplied. The test compares the memo reference as a number and
  // never follows it to a text.
  Bytes memo_file(512, 0);
  memo_file[7] = 64;  // the block size, big-endian at 6
  test::WriteFileBytes(dir.file("t.fpt"), memo_file);
  Use(table);
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  // Nine descriptors are written, but the system field that holds the flags does not count as a
  // field.
  ASSERT_EQ(FieldCount(), 8) << "_NullFlags is hidden";
  EXPECT_EQ(std::string("IYBTMNVQ"),
            std::string({FieldType(1), FieldType(2), FieldType(3), FieldType(4), FieldType(5),
                         FieldType(6), FieldType(7), FieldType(8)}));
  const Workarea& area = *CurrentWorkarea();
  EXPECT_EQ(area.dbf.fields[0].autoincrement_next, 3u);
  EXPECT_EQ(area.dbf.fields[0].autoincrement_step, 1);

  // The first record's flags are 0x04 | 0x08: nothing is null, but V and Q are shorter than their
  // fields. The last byte of each is then 2, its length, and not part of the value.
  EXPECT_EQ(Slot<int32_t>(1), 0x82);
  // Currency is a whole number of ten-thousandths, so this is -123456789012.3456 without any
  // rounding.
  EXPECT_EQ(Slot<int64_t>(2), -1234567890123456);
  EXPECT_EQ(Slot<double>(3), 2.25);
  EXPECT_EQ(Slot<int32_t>(4), kLeapDay2024);
  // A date-time slot holds the day number in its first four bytes and the milliseconds in the next
  // four. On a little-endian machine the shift by 32 leaves the milliseconds.
  EXPECT_EQ(Slot<int64_t>(4) >> 32, kQuarterToTwo);
  EXPECT_EQ(Slot<int32_t>(5), 0x83) << "a 4-byte memo reference is binary";
  // A varchar is text in the page the table declares (Windows-1252 here, byte 29 0x03), like C;
  // the last byte holds its length.
  EXPECT_EQ(Text(7), "h\x82");
  EXPECT_EQ(Text(8), std::string("\x01\xFF", 2));
  for (int n = 1; n <= 8; ++n) EXPECT_FALSE(FieldIsNull(n)) << n;

  // The second record's flags are 0x01 | 0x02, so N and V are null. Q's length bit is clear, which
  // makes all four of its bytes data, including the last one.
  SKIP(1);
  EXPECT_TRUE(FieldIsNull(6));
  EXPECT_TRUE(FieldIsNull(7));
  EXPECT_FALSE(FieldIsNull(1));
  EXPECT_EQ(Slot<double>(3), -0.5);
  EXPECT_EQ(Text(8), "\xFE\xFD\xFC\xFB") << "a varbinary without its length bit fills the field";
  EXPECT_EQ(Slot<int32_t>(4), 0) << "day 0 is no date";
}

// Covers what sets this header kind apart: field names of 32 characters, a language driver given
// by name, and numbers stored in an encoding of their own.
TEST_F(ForeignKindsTest, Dbase7ValuesReadIntoTheTypedRecord) {
  const std::vector<ForeignField> fields = {
      {"A_FIELD_NAME_OF_THIRTY_TWO_CHARS", 'I', 4}, {"AUTO", '+', 4, 0, 0, 9},
      {"RATIO", 'O', 8}, {"STAMP", '@', 8}, {"NAME", 'C', 3}};
  // Field properties after the terminator are covered by the header length and skipped.
  const Bytes properties(600, 0x55);
  // The records start where the header length says. A reader that worked out their place from the
  // number of fields would land in the 600 filler bytes and get wrong values.
  Use(test::Dbase7Table(0x04, fields,
                        {test::Dbase7Int(-5) + test::Dbase7Int(7) + test::Dbase7Double(-2.5) +
                             test::Dbase7Stamp(kLeapDay2024, kQuarterToTwo) + "abc",
                         test::Dbase7Int(123456) + test::Dbase7Int(8) + test::Dbase7Double(1e10) +
                             test::Dbase7Stamp(0, 0) + "xyz"},
                        properties));
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  ASSERT_EQ(FieldCount(), 5);
  EXPECT_EQ(Field(1), "A_FIELD_NAME_OF_THIRTY_TWO_CHARS");
  // The lookup ignores case and must compare the whole name, not just the shorter length that
  // older headers allow.
  EXPECT_EQ(FieldNo("a_field_name_of_thirty_two_chars"), 1);
  EXPECT_EQ(CurrentWorkarea()->dbf.language_driver, "DBWINUS0");
  EXPECT_EQ(CurrentWorkarea()->dbf.fields[1].autoincrement_next, 9u);
  EXPECT_EQ(Slot<int32_t>(1), -5);
  EXPECT_EQ(Slot<int32_t>(2), 7);
  EXPECT_EQ(Slot<double>(3), -2.5);
  EXPECT_EQ(Slot<int32_t>(4), kLeapDay2024);
  SKIP(1);
  EXPECT_EQ(Slot<int32_t>(1), 123456);
  EXPECT_EQ(Slot<double>(3), 1e10);
  EXPECT_EQ(Text(5), "xyz");
}

// Without fields a record is nothing but its one-byte deletion flag, hence a record size of 1.
// Counting and moving must still work for all three header kinds.
TEST_F(ForeignKindsTest, TablesWithoutFieldsOpenCountAndMove) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes standard = test::StandardTable(0x03, {}, {"", "", ""});
  // The header length at offset 8 is also the offset of the first record. With records of one
  // byte, the next byte is the second record's flag, so the asterisk deletes record 2.
  const size_t first_record = test::Get16(standard, 8);
  standard[first_record + 1] = '*';
  const Case cases[] = {
      {"dBase III", standard},
      {"Visual FoxPro", test::FoxProTable(0x30, {}, {"", "", ""})},
      {"dBase 7", test::Dbase7Table(0x04, {}, {"", "", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.bytes);
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    EXPECT_EQ(FieldCount(), 0);
    EXPECT_EQ(RecCount(), 3u);
    EXPECT_EQ(RecSize(), 1u);
    int seen = 0;
    for (GoTop(); !dEOF(); SKIP(1)) ++seen;
    EXPECT_EQ(seen, 3);
    SetIgnoreDel(true);
    seen = 0;
    for (GoTop(); !dEOF(); SKIP(1)) ++seen;
    // Only the dBase III image has a deleted record, so hiding deleted ones leaves two there and
    // all three in the others.
    EXPECT_EQ(seen, std::string(c.what) == "dBase III" ? 2 : 3);
    CloseArea();
  }
}

// Each image has one defect, and the code tells which kind: 211 for a field type or its width, 210
// for the number of fields, 222 for a layout that contradicts itself.
TEST_F(ForeignKindsTest, RejectsMalformedForeignHeaders) {
  // 256 descriptors, the header says: more than a table can have before its terminator.
  const Bytes unterminated =
      test::Dbase7Table(0x04, std::vector<ForeignField>(256, ForeignField{"P", 'C', 0}), {""});
  struct Case {
    const char* what;
    Bytes bytes;
    uint16_t code;
    std::string message;
  };
  const std::string name = dir.file("t.dbf");
  const Case cases[] = {
      {"an integer of three bytes", test::FoxProTable(0x30, {{"I", 'I', 3}}, {"abc"}), 211,
       "Field: I [I] in " + name + " is not a valid field type"},
      {"a type FoxPro does not have", test::FoxProTable(0x30, {{"X", '@', 8}}, {"12345678"}), 211,
       "Field: X [@] in " + name + " is not a valid field type"},
      {"a timestamp of four bytes", test::Dbase7Table(0x8C, {{"S", '@', 4}}, {"1234"}), 211,
       "Field: S [@] in " + name + " is not a valid field type"},
      {"no terminator among 255 descriptors", unterminated, 210,
       "t.dbf is not a dBASE database. (Number of fields is out of range) [Use/OpenDbf]"},
      {"no fields but longer records", test::FoxProTable(0x30, {{"A", 'C', 4}}, {"abcd"}), 222,
       "Error reading " + name + " [Use/OpenDbf]"},
  };
  Bytes& no_fields = const_cast<Bytes&>(cases[4].bytes);
  // The first descriptor starts at byte 32, so a terminator there ends the list before any field.
  // The record length still counts the four bytes of A, which no field explains any more.
  no_fields[32] = 0x0D;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.bytes);
    EXPECT_EQ(error_state.ErrorCode, c.code);
    EXPECT_EQ(error_state.ErrorMessage, c.message);
    // A table that fails to open must leave nothing behind in the workarea.
    EXPECT_EQ(CurrentWorkarea(), nullptr);
  }
}

TEST(BinaryFields, EncodingsRoundTrip) {
  for (double value : {0.0, -0.0, 1.5, -1e300, 4.9e-324, 123456789.125}) {
    uint8_t bytes[8];
    for (FieldCoding coding : {FieldCoding::kFoxPro, FieldCoding::kDbase7}) {
      WriteBinaryDouble(bytes, coding, value);
      const double back = ReadBinaryDouble(bytes, coding);
      // Compared as bytes because 0.0 == -0.0 would hide a lost sign. 4.9e-324, the smallest
      // positive double, would show a flush to zero.
      EXPECT_EQ(std::memcmp(&back, &value, 8), 0) << value;
    }
  }
  // dBase 7's encodings sort as their numbers do.
  EXPECT_LT(test::Dbase7Double(-2.0), test::Dbase7Double(-1.0));
  // std::string compares its bytes as unsigned values, the same order an index over the raw bytes
  // would use.
  EXPECT_LT(test::Dbase7Double(-1.0), test::Dbase7Double(0.5));
  EXPECT_LT(test::Dbase7Int(-1), test::Dbase7Int(0));
  EXPECT_LT(test::Dbase7Int(0), test::Dbase7Int(1));
  EXPECT_EQ(CurrencyText(-1234567890123456), "-123456789012.3456");
  // The magnitude of INT64_MIN does not fit an int64_t, so negating the value first would
  // overflow. The digits must still come out right.
  EXPECT_EQ(CurrencyText(INT64_MIN), "-922337203685477.5808");
  EXPECT_EQ(CurrencyText(5), "0.0005");
  EXPECT_EQ(DateTimeIsoText({kLeapDay2024, kQuarterToTwo}), "2024-02-29T13:45:10.123");
  // A time without milliseconds is written without a fraction, and midnight still gets its time
  // part.
  EXPECT_EQ(DateTimeIsoText({kLeapDay2024, 0}), "2024-02-29T00:00:00");
  EXPECT_EQ(DateTimeIsoText({0, 5}), "");
  EXPECT_EQ(DateTimeIsoText({kLeapDay2024, -1}), "") << "no time of day";
  // Valid times run from 0 up to one less than kMillisecondsPerDay; a full day is already out of
  // range and gives no text.
  EXPECT_EQ(DateTimeIsoText({kLeapDay2024, kMillisecondsPerDay}), "");
}

}  // namespace
}  // namespace sorvel
