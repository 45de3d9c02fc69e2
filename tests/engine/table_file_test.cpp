/*
 * Checks the table file layer from both sides: what it writes is compared byte by byte, and what
 * it reads comes mostly from tables built in memory with one thing wrong or unusual. A test writes
 * such bytes to a temporary directory, opens them into the fixture's DbfFile, works on records and
 * closes, then often reads the file again. Changes to the header are expected in the file after
 * CloseDbf, so tests look there only once the table is closed. Error state and the open settings
 * are global, which is why the fixture resets the first and the tests put back the second.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "engine/svcommon.h"
#include "engine/svdbflow.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::FieldSpec;

class TableFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    // With checking off, a failure stays in error_state, where a test can read its code and
    // message, and does not interrupt the call.
    error_state.CheckErrors = false;
  }
  void TearDown() override { test::ResetErrorState(); }

  // Opens the bytes as a table file; the DbfFile stays open for the test.
  DbfFile& Open(const Bytes& bytes, const std::string& name = "t.dbf") {
    test::WriteFileBytes(dir.file(name), bytes);
    // A fresh DbfFile drops the fields, position and state of the last table, so a loop of cases
    // does not inherit them. The result refers to the fixture's own member, and a second Open
    // changes what an earlier reference shows.
    dbf = DbfFile{};
    dbf.file_name = dir.file(name);
    OpenDbf(dbf);
    return dbf;
  }

  // Members are destroyed in reverse order, so dbf goes before the directory that holds its file.
  test::TempDir dir;
  DbfFile dbf;
};

// The measure behind most numbers below: a record takes 1 + 5 + 3 = 9 bytes with its deletion
// flag, and a standard header 32 + 2 * 32 + 1 = 97. Record strings given to the table builders
// leave out the flag, so "alice 42" is five characters of name and three of age.
const std::vector<FieldSpec> kTwoFields = {{"NAME", 'C', 5}, {"AGE", 'N', 3}};

// Takes the bytes by value, so the good table it is called with stays good for the next case.
Bytes WithByte(Bytes bytes, size_t at, uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

std::tm Today() {
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  return today;
}

TEST_F(TableFileTest, CreatesTheMovieTableWithItsMemoFile) {
  std::string name = test::CreateMovieTable(dir);
  Bytes bytes = test::ReadFileBytes(name);
  // The header has 32 bytes, eight descriptors of 32 and a terminator, 289 in all; the end byte
  // makes 290.
  ASSERT_EQ(bytes.size(), 290u);
  EXPECT_EQ(bytes[0], 0x8B);
  EXPECT_EQ(test::Get16(bytes, 8), 289);
  EXPECT_EQ(test::Get16(bytes, 10), 117);
  EXPECT_EQ(test::Get32(bytes, 4), 0u);
  EXPECT_EQ(bytes[288], 0x0D);
  EXPECT_EQ(bytes[289], 0x1A);
  const std::tm today = Today();
  // The header counts years from 1900, as tm_year does, but months from 1, so only the month needs
  // adjusting.
  EXPECT_EQ(bytes[1], today.tm_year);
  EXPECT_EQ(bytes[2], today.tm_mon + 1);
  EXPECT_EQ(bytes[3], today.tm_mday);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[32]), 6), std::string("TITLE\0", 6));
  EXPECT_EQ(bytes[32 + 11], 'C');
  EXPECT_EQ(bytes[32 + 7 * 32 + 11], 'D');
  EXPECT_EQ(test::ReadFileBytes(dir.file("movie.dbt")).size(), 24u);

  dbf.file_name = name;
  OpenDbf(dbf);
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  ASSERT_EQ(dbf.field_count, 8);
  // Offsets are a running sum that starts at 1, behind the deletion flag: TITLE takes 20 bytes, so
  // YEAR begins at 21, and its 4 bytes put COLOR at 25. The last field begins at 109 and has 8
  // bytes, which gives the record length of 117 checked above.
  const uint16_t offsets[] = {1, 21, 25, 26, 29, 79, 99, 109};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dbf.fields[i].offset, offsets[i]) << i;
  EXPECT_TRUE(dbf.has_memo);
  EXPECT_TRUE(dbf.eof && dbf.bof);
  EXPECT_EQ(dbf.current_record, 0u);
  CloseDbf(dbf);
}

TEST_F(TableFileTest, TableWithoutMemoFieldsHasNoMemoFile) {
  std::vector<FieldDescriptor> fields = test::MovieFields();
  // Takes out PLOT, the one memo field, which changes the version byte and spares the second file.
  fields.erase(fields.begin() + 6);
  CreateDbf(dbf, dir.file("plain.dbf"), fields);
  ASSERT_EQ(error_state.ErrorCode, 0);
  EXPECT_EQ(test::ReadFileBytes(dir.file("plain.dbf"))[0], 0x03);
  EXPECT_FALSE(std::filesystem::exists(dir.file("plain.dbt")));
}

TEST_F(TableFileTest, CreationFixesLengthsByTypeAndRejectsBadDefinitions) {
  struct Case {
    FieldDescriptor definition;
    bool accepted;
    uint8_t length;
    uint8_t decimals;
  };
  // Dates, logicals and memos have one possible length, so the length asked for is overwritten: L
  // with 7 becomes 1. Decimals survive for N alone. A character field has no such default, so
  // length 0 is an error, as are an unknown type and a name of nothing but white space.
  const Case cases[] = {
      {{"d", 'D', 0, 2, 0}, true, 8, 0},    {{"l", 'L', 7, 0, 0}, true, 1, 0},
      {{"m", 'M', 0, 0, 0}, true, 10, 0},   {{"g", 'g', 3, 0, 0}, true, 10, 0},
      {{"n", 'N', 8, 2, 0}, true, 8, 2},    {{"c", 'C', 5, 3, 0}, true, 5, 0},
      {{"c", 'C', 0, 0, 0}, false, 0, 0},   {{"x", 'X', 4, 0, 0}, false, 0, 0},
      {{" \t ", 'C', 4, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.definition.type) + c.definition.name);
    std::vector<FieldDescriptor> fields = {c.definition};
    test::ResetErrorState();
    error_state.CheckErrors = false;
    CreateDbf(dbf, dir.file("fix.dbf"), fields);
    if (c.accepted) {
      EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
      // CreateDbf corrects the caller's definitions in place, so the vector passed in shows the
      // lengths that were used.
      EXPECT_EQ(fields[0].length, c.length);
      EXPECT_EQ(fields[0].decimals, c.decimals);
    } else {
      EXPECT_EQ(error_state.ErrorCode, 211);
      EXPECT_EQ(error_state.ErrorMessage, "Invalid dBASE field definition [CreateDBF]");
    }
  }
}

TEST_F(TableFileTest, CreationStoresTrimmedUpperCaseNamesOfTenCharacters) {
  std::vector<FieldDescriptor> fields = {{"  verylongfieldname ", 'C', 3, 0, 0}};
  CreateDbf(dbf, " " + dir.file("names") + " ", fields);
  Bytes bytes = test::ReadFileBytes(dir.file("names.dbf"));
  // 32 + 32 + 1 + 1 bytes. The file name was trimmed and given its extension as well, or the read
  // above would find nothing.
  ASSERT_EQ(bytes.size(), 66u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&bytes[32]), 11), std::string("VERYLONGFI\0", 11));
}

TEST_F(TableFileTest, RejectsMalformedTables) {
  const Bytes good = test::StandardTable(0x03, kTwoFields, {"alice 42"});
  Bytes too_many = good;
  // This header length leaves room for 256 descriptors, one more than fits the 8-bit field count.
  test::Put16(too_many, 8, 32 + 32 * 256 + 1);
  Bytes no_room = good;
  // Only 8 bytes would remain behind the first 32, less than one descriptor.
  test::Put16(no_room, 8, 40);
  Bytes past_record = good;
  // The fields need 9 bytes. One byte fewer here and three more below must both fail, so the sum
  // has to match exactly.
  test::Put16(past_record, 10, 8);
  Bytes short_of_record = good;
  test::Put16(short_of_record, 10, 12);
  Bytes cut_header = good;
  // The header still announces 97 bytes, but the file ends inside the first descriptor. This is a
  // failed read and not a wrong format, hence code 100.
  cut_header.resize(50);
  Bytes short_without_end = test::ShortTable(kTwoFields, {});
  short_without_end.resize(400);
  std::vector<FieldSpec> thirty_two(32, FieldSpec{"F", 'C', 1});
  Bytes short_full_unterminated = test::ShortTable(thirty_two, {});
  // A short header has 8 bytes and 32 slots of 16, which puts the terminator at 8 + 512 = 520.
  // With every slot used, that byte alone can end the list.
  short_full_unterminated[520] = 0;

  struct Case {
    const char* what;
    Bytes bytes;
    uint16_t code;
    std::string message;
  };
  const std::string name = dir.file("t.dbf");
  const Case cases[] = {
      {"ten bytes", Bytes(10, 3), 210,
       name + " is not a dBASE database. (Prolog is less than 32 bytes) [USE/OpenDBF]"},
      {"bad version byte", WithByte(good, 0, 0x30), 210,
       name + " is not a dBASE database.(Invalid version byte)+ [USE/OpenDBF]"},
      {"header too short for a field", no_room, 210,
       "t.dbf is not a dBASE database. (Number of fields is out of range) [Use/OpenDbf]"},
      {"too many fields", too_many, 210,
       "t.dbf is not a dBASE database. (Number of fields is out of range) [Use/OpenDbf]"},
      {"first descriptor ends the list", WithByte(good, 32, 0x0D), 222,
       "Error reading " + name + " [Use/OpenDbf]"},
      {"unknown field type", WithByte(good, 32 + 32 + 11, 'X'), 211,
       "Field: AGE [X] in " + name + " is not a valid field type"},
      {"fields past the record length", past_record, 210,
       name + " is not a dBASE database. (Field lengths do not add up to the record length) [Use/OpenDbf]"},
      {"fields short of the record length", short_of_record, 210,
       name + " is not a dBASE database. (Field lengths do not add up to the record length) [Use/OpenDbf]"},
      {"descriptors cut short", cut_header, 100, "Error reading " + name + " [Use/OpenDbf]"},
      {"short header under 521 bytes", short_without_end, 210,
       name + " is not a dBASE database.(Header is less than 521 bytes) [Use/OpenDBF]"},
      {"short header without terminator", short_full_unterminated, 210,
       "t.dbf is not a dBASE database.(Number of fields is out of range) [Use/OpenDbf]"},
      {"short header without fields", WithByte(test::ShortTable(kTwoFields, {}), 8, 0x0D), 222,
       "Error reading " + name + " [Use/OpenDbf]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.bytes);
    EXPECT_EQ(error_state.ErrorCode, c.code);
    EXPECT_EQ(error_state.ErrorMessage, c.message);
    // A refused table must leave nothing behind: no open handle, no record buffer, and a state
    // that says closed.
    EXPECT_EQ(dbf.file_state, kStateClosed);
    EXPECT_FALSE(dbf.file.IsOpen());
    EXPECT_TRUE(dbf.record.empty());
  }
}

// FoxPro and Clipper keep the high byte of a long C field's length in its decimals byte.
TEST_F(TableFileTest, LongTextFieldsOfFoxProAndClipperReadWhole) {
  // The length is split into 44 in the length byte and 1 in the decimals byte: 44 + 1 * 256 = 300.
  // Read as 44 alone, AGE would start at 48 and not at 1 + 3 + 300 = 304, and the lengths would
  // not fill the record.
  const std::vector<FieldSpec> fields = {{"ID", 'N', 3}, {"TEXT", 'C', 300 - 256, 1}, {"AGE", 'N', 2}};
  const std::string record = " 17" + std::string(299, 'x') + "y" + "42";
  for (uint8_t version : {0x03, 0x83, 0xF5}) {
    SCOPED_TRACE(int{version});
    Open(test::StandardTable(version, fields, {record}));
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    ASSERT_EQ(dbf.fields.size(), 3u);
    EXPECT_EQ(dbf.fields[1].length, 300);
    EXPECT_EQ(dbf.fields[1].decimals, 0);
    EXPECT_EQ(dbf.fields[2].offset, 304);
    GetDbfRecord(dbf, 1);
    EXPECT_EQ(std::string(dbf.record.begin() + 304, dbf.record.end()), "42");
    CloseDbf(dbf);
  }
  // dBase IV knows no such field: its lengths do not add up.
  Open(test::StandardTable(0x8B, fields, {record}));
  EXPECT_EQ(error_state.ErrorCode, 210);
  EXPECT_EQ(dbf.file_state, kStateClosed);
}

TEST_F(TableFileTest, MissingFileFailsWithTheFileLayersCode) {
  // The name has no extension; the message shows that OpenDbf added it before trying the file.
  dbf.file_name = dir.file("absent");
  OpenDbf(dbf);
  EXPECT_EQ(error_state.ErrorCode, 2);
  EXPECT_EQ(error_state.ErrorMessage, "Failure to open " + dir.file("absent.dbf") + " [USE/OpenDbf]");
}

TEST_F(TableFileTest, OpenFailureRaisesWhenReportingIsOn) {
  error_state.CheckErrors = true;
  error_state.RaiseErrors = true;
  // The exception must not skip the cleanup: the code is still recorded and the file is closed
  // when it arrives.
  EXPECT_THROW(Open(Bytes(10, 3)), ESorvelError);
  EXPECT_EQ(error_state.ErrorCode, 210);
  EXPECT_FALSE(dbf.file.IsOpen());
}

TEST_F(TableFileTest, OpensEveryHeaderKind) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint16_t header_length;
    bool has_memo;
  };
  std::vector<FieldSpec> with_memo = {{"NAME", 'C', 5}, {"AGE", 'N', 3}, {"NOTE", 'G', 10}};
  // The header length follows from the kind: 32 + 3 * 32 + 1 = 129 for the standard one with three
  // fields, 68 + 3 * 48 + 1 = 213 for the long one, and always 521 for the short one, whatever the
  // number of fields.
  const Case cases[] = {
      {"standard 0x03", test::StandardTable(0x03, kTwoFields, {"alice 42", "bob    7"}), 97, false},
      {"standard 0xF5", test::StandardTable(0xF5, with_memo, {"alice 42", "bob    7"}), 129, true},
      {"long 0x8C", test::LongTable(0x8C, with_memo, {"alice 42", "bob    7"}), 213, true},
      {"short 0x02", test::ShortTable(kTwoFields, {"alice 42", "bob    7"}), 521, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.bytes);
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    EXPECT_EQ(dbf.header_length, c.header_length);
    EXPECT_EQ(dbf.has_memo, c.has_memo);
    EXPECT_EQ(dbf.record_count, 2u);
    EXPECT_EQ(dbf.fields[0].name, "NAME");
    EXPECT_EQ(dbf.fields[1].offset, 6);
    // The general field, type G in the file, is presented as a memo field after opening.
    EXPECT_EQ(dbf.fields.back().type, c.has_memo ? 'M' : 'N');
    GetDbfRecord(dbf, 2);
    ASSERT_EQ(error_state.ErrorCode, 0);
    EXPECT_EQ(std::string(dbf.record.begin(), dbf.record.begin() + 9), " bob    7");
    CloseDbf(dbf);
  }
}

TEST_F(TableFileTest, ShortHeaderWithAllSlotsUsedOpens) {
  std::vector<FieldSpec> fields(32, FieldSpec{"F", 'C', 1});
  Open(test::ShortTable(fields, {std::string(32, 'x')}));
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  EXPECT_EQ(dbf.field_count, 32);
  CloseDbf(dbf);
}

TEST_F(TableFileTest, RecordNumbersOutOfRangeAndCutRecords) {
  Bytes bytes = test::StandardTable(0x03, kTwoFields, {"alice 42", "bob    7"});
  bytes.resize(bytes.size() - 4);  // the end byte and part of the last record
  Open(bytes);
  const std::string name = dir.file("t.dbf");
  // Valid numbers run from 1 to the record count of 2, so these are the nearest ones outside on
  // either side.
  for (uint32_t n : {0u, 3u}) {
    GetDbfRecord(dbf, n);
    EXPECT_EQ(error_state.ErrorCode, 212);
    EXPECT_EQ(error_state.ErrorMessage,
              "Invalid record number = " + std::to_string(n) + " (" + name + ")  [GetDbfRecord]");
  }
  // The message has room for six digits of the number, so 1234567890 appears as 123456.
  GetDbfRecord(dbf, 1234567890);
  EXPECT_EQ(error_state.ErrorMessage, "Invalid record number = 123456 (" + name + ")  [GetDbfRecord]");
  GetDbfRecord(dbf, 1);
  EXPECT_EQ(error_state.ErrorCode, 0);
  // Record 2 is within the count, but three of its nine bytes are gone. That is a read error, 213,
  // and not a bad number, 212. The position stays on record 1, the last one read whole.
  GetDbfRecord(dbf, 2);
  EXPECT_EQ(error_state.ErrorCode, 213);
  EXPECT_EQ(error_state.ErrorMessage, "File:  " + name + "  [GetDbfRecord]");
  EXPECT_EQ(dbf.current_record, 1u);
  CloseDbf(dbf);
}

TEST_F(TableFileTest, ClosingATableThatWasOnlyReadChangesNothing) {
  const Bytes bytes = test::StandardTable(0x8B, kTwoFields, {"alice 42", "bob    7"});
  Open(bytes);
  GetDbfRecord(dbf, 1);
  GetDbfRecord(dbf, 2);
  CloseDbf(dbf);
  EXPECT_EQ(error_state.ErrorCode, 0);
  // Closing may not even refresh the date when nothing was written, so the comparison covers the
  // whole file.
  EXPECT_EQ(test::ReadFileBytes(dir.file("t.dbf")), bytes);
}

TEST_F(TableFileTest, WritingBeyondTheEndAppendsAndCloseWritesCountDateAndEnd) {
  Bytes bytes = test::StandardTable(0x03, kTwoFields, {"alice 42"});
  bytes[16] = 0x55;  // bytes 16-27 belong to other programs and survive the rewrite
  Open(bytes);
  std::string record = " carol 9";
  std::copy(record.begin(), record.end(), dbf.record.begin());
  // Any number past the end means append: 9 in a table of one record becomes record 2, with no gap
  // in between.
  PutDbfRecord(dbf, 9);
  ASSERT_EQ(error_state.ErrorCode, 0);
  EXPECT_EQ(dbf.record_count, 2u);
  EXPECT_EQ(dbf.current_record, 2u);
  EXPECT_EQ(dbf.file_state, kStateAppended);
  CloseDbf(dbf);
  ASSERT_EQ(error_state.ErrorCode, 0);

  Bytes after = test::ReadFileBytes(dir.file("t.dbf"));
  ASSERT_EQ(after.size(), 97u + 2 * 9 + 1);
  EXPECT_EQ(test::Get32(after, 4), 2u);
  EXPECT_EQ(after.back(), 0x1A);
  // The text copied in has 8 characters and the buffer 9, so the last byte is the blank already in
  // the buffer.
  EXPECT_EQ(std::string(after.begin() + 97 + 9, after.begin() + 97 + 18), " carol 9 ");
  EXPECT_EQ(after[16], 0x55);
  const std::tm today = Today();
  EXPECT_EQ(after[1], today.tm_year);
  EXPECT_EQ(after[2], today.tm_mon + 1);
  EXPECT_EQ(after[3], today.tm_mday);
}

TEST_F(TableFileTest, RewriteAndDeletionFlagKeepTheCountAndWriteNoEndByte) {
  Bytes bytes = test::StandardTable(0x03, kTwoFields, {"alice 42", "bob    7"});
  bytes.pop_back();  // another program left no end byte
  Open(bytes);
  GetDbfRecord(dbf, 2);
  dbf.record[0] = kDeletedFlag;
  // Writing the flag counts as a rewrite and not as an append, so closing leaves the length alone:
  // 97 + 2 * 9 = 115 bytes before and after. The flag of record 2 lies at 97 + 9.
  PutDeletionFlag(dbf, 2);
  EXPECT_EQ(dbf.file_state, kStateRewritten);
  CloseDbf(dbf);
  Bytes after = test::ReadFileBytes(dir.file("t.dbf"));
  EXPECT_EQ(after.size(), bytes.size());
  EXPECT_EQ(after[97 + 9], '*');
}

TEST_F(TableFileTest, RecordZeroIsNeverWrittenOverTheHeader) {
  const Bytes bytes = test::StandardTable(0x03, kTwoFields, {"alice 42"});
  Open(bytes);
  // Record n starts at 97 + (n - 1) * 9, so record 0 would start at byte 88, inside the last
  // descriptor and the terminator.
  PutDbfRecord(dbf, 0);
  EXPECT_EQ(error_state.ErrorCode, 212);
  PutDeletionFlag(dbf, 0);
  EXPECT_EQ(error_state.ErrorCode, 212);
  CloseDbf(dbf);
  EXPECT_EQ(test::ReadFileBytes(dir.file("t.dbf")), bytes);
}

TEST_F(TableFileTest, AHeaderCountBeyondTheLargestRecordNumberIsCutAndAppendsAreRefused) {
  Bytes bytes = test::StandardTable(0x03, kTwoFields, {"alice 42"});
  test::Put32(bytes, 4, 0xFFFFFFFF);
  Open(bytes);
  ASSERT_EQ(error_state.ErrorCode, 0);
  EXPECT_EQ(dbf.record_count, kMaxRecordCount);
  GetDbfRecord(dbf, 1);
  EXPECT_EQ(error_state.ErrorCode, 0);
  // The largest number passes the range check and fails on the read, as the file holds one record:
  // 213 here, against 212 for the number after it.
  GetDbfRecord(dbf, kMaxRecordCount);
  EXPECT_EQ(error_state.ErrorCode, 213);
  const std::string refused = "Invalid record number = 214748 (" + dir.file("t.dbf") + ")";
  // An append would need the number after the largest one. It is refused before anything is
  // written, and the count stays as it was.
  AppendDbfRecord(dbf);
  EXPECT_EQ(error_state.ErrorCode, 212);
  EXPECT_EQ(error_state.ErrorMessage, refused + " [Replace/Append/PutDbfRecord]");
  PutDeletionFlag(dbf, kMaxRecordCount + 1);
  EXPECT_EQ(error_state.ErrorMessage, refused + " [DeleteRec/RecallRec]");
  EXPECT_EQ(dbf.record_count, kMaxRecordCount);
  // Closes just the file handle and leaves out CloseDbf, so the comparison shows what the refused
  // writes did to the file and nothing else.
  dbf.file.Close();
  EXPECT_EQ(test::ReadFileBytes(dir.file("t.dbf")), bytes);
}

TEST_F(TableFileTest, WritingATableOpenedReadOnlyFailsAndLeavesItAlone) {
  const Bytes bytes = test::StandardTable(0x03, kTwoFields, {"alice 42"});
  test::WriteFileBytes(dir.file("t.dbf"), bytes);
  file_settings.file_mode = kAccessRead | kShareDenyNone;
  dbf.file_name = dir.file("t.dbf");
  OpenDbf(dbf);
  // The mode is read when the file is opened, so the default can come back at once; the handle
  // stays read-only.
  file_settings = FileSettings{};
  PutDbfRecord(dbf, 1);
  EXPECT_EQ(error_state.ErrorCode, 5);
  EXPECT_EQ(error_state.ErrorMessage, "File:  " + dir.file("t.dbf") + " [Replace/Append/PutDbfRecord]");
  CloseDbf(dbf);
  EXPECT_EQ(test::ReadFileBytes(dir.file("t.dbf")), bytes);
}

TEST_F(TableFileTest, ComputedRecordCountComesFromTheFileSize) {
  Bytes bytes = test::StandardTable(0x03, kTwoFields, {"alice 42", "bob    7", "eve    1"});
  test::Put32(bytes, 4, 1);  // a stale header count
  // The file had 97 + 27 + 1 = 125 bytes and keeps 122. Of the 25 behind the header, two whole
  // records of 9 count and the remaining 7 bytes do not, so neither the header's 1 nor a
  // rounded-up 3 is right.
  bytes.resize(bytes.size() - 3);  // and a last record cut short
  dbf_open_settings.compute_record_count = true;
  Open(bytes);
  dbf_open_settings = DbfOpenSettings{};
  EXPECT_EQ(dbf.record_count, 2u);
  CloseDbf(dbf);
}

TEST_F(TableFileTest, CodePageFlagConvertsTextBetweenOemOnDiskAndAnsiInMemory) {
  Bytes bytes = test::StandardTable(0x03, kTwoFields, {"Jos\x82  1"});  // OEM e-acute
  Open(bytes);
  // The flag is set after opening and takes effect with the next record read or written.
  dbf.oem_codepage = true;
  GetDbfRecord(dbf, 1);
  EXPECT_EQ(dbf.record[4], 0xE9);  // ANSI e-acute
  dbf.record[1] = 0xC4;            // ANSI A-umlaut
  PutDbfRecord(dbf, 1);
  // The write converts a copy. If it converted the buffer itself, a second write of the same
  // record would convert text that is OEM already.
  EXPECT_EQ(dbf.record[1], 0xC4);  // the caller's buffer is unchanged
  CloseDbf(dbf);
  Bytes after = test::ReadFileBytes(dir.file("t.dbf"));
  EXPECT_EQ(after[98], 0x8E);  // OEM A-umlaut
  EXPECT_EQ(after[101], 0x82);
}

TEST_F(TableFileTest, TranslationProceduresRunAfterTheCodePageOnWriteAndBeforeItOnRead) {
  // The procedure is passed as a plain function, so the lambda cannot capture; a static string is
  // within its reach without that.
  static std::string seen;
  auto mark = [](uint8_t* bytes, size_t count) {
    seen.push_back(static_cast<char>(bytes[0]));
    for (size_t i = 0; i < count; ++i) bytes[i] ^= 0x01;
  };
  // Two records of three bytes, each with its flag first. The procedure is called once a record
  // with the bytes behind the flag, which is why the blank at the front stays a blank.
  uint8_t buffer[] = {' ', 0xE9, 'a', ' ', 0xC4, 'b'};
  TranslateRecords(TranslateDirection::kWrite, true, mark, buffer, 3, sizeof buffer);
  EXPECT_EQ(seen, std::string("\x82\x8E"));  // converted to OEM before the procedure saw it
  EXPECT_EQ(buffer[0], ' ');
  // 0xE9 became 0x82 in OEM, and the procedure's exclusive-or with 1 made it 0x83. Reading undoes
  // the steps in the opposite order: 0x83 to 0x82, then to 0xE9. In any other order the code page
  // would be applied to scrambled bytes.
  EXPECT_EQ(buffer[1], 0x83);
  seen.clear();
  TranslateRecords(TranslateDirection::kRead, true, mark, buffer, 3, sizeof buffer);
  EXPECT_EQ(seen, std::string("\x83\x8F"));
  EXPECT_EQ(buffer[1], 0xE9);
  EXPECT_EQ(buffer[4], 0xC4);
}

TEST_F(TableFileTest, ProductionIndexFlagIsWrittenAtClose) {
  Open(test::StandardTable(0x03, kTwoFields, {"alice 42"}));
  EXPECT_FALSE(HasProductionIndex(dbf));
  SetProductionIndexFlag(dbf, true);
  EXPECT_EQ(dbf.file_state, kStateRewritten);
  CloseDbf(dbf);
  EXPECT_EQ(test::ReadFileBytes(dir.file("t.dbf"))[28], 1);

  Open(test::ShortTable(kTwoFields, {"alice 42"}), "s.dbf");
  // The short header has no place for this flag, so the call changes nothing, and the state stays
  // open so that closing has no header to write.
  SetProductionIndexFlag(dbf, true);
  EXPECT_FALSE(HasProductionIndex(dbf));
  EXPECT_EQ(dbf.file_state, kStateOpen);
  CloseDbf(dbf);
}

TEST_F(TableFileTest, SharingModesKeepAnExclusiveOpenToItself) {
  const std::string name = test::CreateMovieTable(dir);
  DbfFile first, second;
  first.file_name = second.file_name = name;
  file_settings.file_mode = kAccessReadWrite | kShareDenyAll;
  OpenDbf(first);
  ASSERT_EQ(error_state.ErrorCode, 0);
  file_settings.file_mode = kAccessReadWrite | kShareDenyNone;
  // The handle of first denies all sharing, so this open fails even though it asks for none of its
  // own; 32 is the sharing violation.
  OpenDbf(second);
  EXPECT_EQ(error_state.ErrorCode, 32);
  CloseDbf(first);
  OpenDbf(second);
  EXPECT_EQ(error_state.ErrorCode, 0);
  file_settings.file_mode = kAccessReadWrite | kShareDenyAll;
  // The rule holds the other way round too: an exclusive open fails while a shared one exists.
  OpenDbf(first);
  EXPECT_EQ(error_state.ErrorCode, 32);
  file_settings = FileSettings{};
  CloseDbf(second);
}

TEST_F(TableFileTest, PublicFixturesOpenAndReadEveryRecord) {
  const std::string folder = test::PublicFixtures();
  if (folder.empty()) GTEST_SKIP() << "../shared/fixtures/public is absent";
  struct Case {
    const char* file;
    uint8_t version;
    uint32_t records;
    uint8_t fields;
    const char* first_field;
  };
  const Case cases[] = {
      {"dbase_03.dbf", 0x03, 14, 31, "POINT_ID"},
      {"dbase_83.dbf", 0x83, 67, 15, "ID"},
      {"dbase_f5.dbf", 0xF5, 975, 59, "NF"},
  };
  // Read access alone, so the shared fixture files cannot be altered by the test.
  file_settings.file_mode = kAccessRead | kShareDenyNone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder + "/" + c.file;
    const Bytes before = test::ReadFileBytes(path);
    dbf = DbfFile{};
    dbf.file_name = path;
    OpenDbf(dbf);
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    EXPECT_EQ(dbf.header[0], c.version);
    EXPECT_EQ(dbf.record_count, c.records);
    EXPECT_EQ(dbf.field_count, c.fields);
    EXPECT_EQ(dbf.fields[0].name, c.first_field);
    for (uint32_t n = 1; n <= dbf.record_count; ++n) {
      GetDbfRecord(dbf, n);
      ASSERT_EQ(error_state.ErrorCode, 0) << n;
    }
    CloseDbf(dbf);
  }
  file_settings = FileSettings{};
}

TEST_F(TableFileTest, IndependentReaderSeesTheCreatedFields) {
  // Python may be there without the module, so the import is tried as well before the test relies
  // on it.
  if (!std::filesystem::exists("/usr/bin/python3") ||
      std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-dbfread is not installed";
  }
  std::string name = test::CreateMovieTable(dir);
  std::string command = "/usr/bin/python3 -c \"import dbfread; t = dbfread.DBF('" + name +
                        "'); print(','.join(f.name + ':' + f.type + ':' + str(f.length) for f in "
                        "t.fields), len(t))\" > " + dir.file("out.txt");
  ASSERT_EQ(std::system(command.c_str()), 0);
  Bytes out = test::ReadFileBytes(dir.file("out.txt"));
  // The final 0 is the record count the reader found. It stands on the same line as the fields, so
  // a wrong header length or count would show here too.
  EXPECT_EQ(std::string(out.begin(), out.end()),
            "TITLE:C:20,YEAR:N:4,COLOR:L:1,RUNTIME:N:3,STARS:C:50,DIRECTOR:C:20,PLOT:M:10,"
            "PREMIERE:D:8 0\n");
}

}  // namespace
}  // namespace sorvel
