/*
 * Checks where moves through a table land, what the begin and end flags say, and which record is
 * then loaded. The main test is table-driven: a Case builds a table from its deletion flags, and
 * its Steps run in order on the one open workarea, so a step starts where the last one ended. The
 * later tests cover error texts, a damaged record count, moves that ignore visibility, and reads
 * that must keep up with changes to the file, whether made here or by another program.
 */
#include <cstdio>

#include "engine/dbf4.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::Get16;
using test::WorkareaTest;

// kUse makes no move; it stands for checking the state USE itself leaves behind.
enum class Op { kUse, kTop, kBottom, kSkip, kGo };

// One move and the state expected after it. Only SKIP and GO use n.
struct Step {
  Op op;
  int32_t n;
  uint32_t recno;
  bool bof;
  bool eof;
  uint16_t error = 0;
};

struct Case {
  const char* what;
  std::string flags;  // one deletion flag per record
  bool ignore_deleted;  // set right after USE, before the first step
  std::vector<Step> steps;
};

// Pads to three digits, so 7 gives "007". Numbers above 999 would come out wider than the ID
// field, which is why the large table below takes them modulo 1000.
std::string IdOf(uint32_t record_number) {
  char id[8];
  std::snprintf(id, sizeof id, "%03u", record_number);
  return id;
}

void RunStep(const Step& step) {
  switch (step.op) {
    case Op::kUse: break;
    case Op::kTop: GoTop(); break;
    case Op::kBottom: GoBottom(); break;
    case Op::kSkip: SKIP(step.n); break;
    case Op::kGo: GO(step.n); break;
  }
}

const char* OpName(Op op) {
  switch (op) {
    case Op::kUse: return "USE";
    case Op::kTop: return "GoTop";
    case Op::kBottom: return "GoBottom";
    case Op::kSkip: return "SKIP";
    default: return "GO";
  }
}

class NavigationTest : public WorkareaTest {};

TEST_F(NavigationTest, MovesOverVisibleRecordsAndStopsAtEitherEnd) {
  constexpr uint16_t kRange = code::kBeyondRange;
  // End of file is one past the record count, so three records end at 4. Reaching it is no error,
  // but a further SKIP(1) from there is. Begin of file differs: the position stays on the first
  // visible record, and repeating SKIP(-1) there raises nothing. With "* * *" hidden, records 2
  // and 4 are visible: SKIP(2) from 2 passes 4 and ends at 6, and SKIP(-5) from 6 stops on 2 with
  // the begin flag set. GO still reaches hidden records.
  const Case cases[] = {
      {"empty table", "", false,
       {{Op::kUse, 0, 1, true, true},
        {Op::kTop, 0, 1, true, true},
        {Op::kBottom, 0, 1, true, true},
        {Op::kSkip, 0, 1, true, true},
        {Op::kSkip, 1, 1, true, true, kRange},
        {Op::kSkip, -1, 1, true, true, kRange},
        {Op::kGo, 1, 1, true, true, kRange}}},
      {"one record", " ", false,
       {{Op::kUse, 0, 1, false, false},
        {Op::kSkip, 1, 2, false, true},
        {Op::kSkip, 1, 2, false, true, kRange},
        {Op::kSkip, -1, 1, false, false},
        {Op::kSkip, -1, 1, true, false},
        {Op::kSkip, -1, 1, true, false},
        {Op::kSkip, 1, 2, false, true},
        {Op::kBottom, 0, 1, false, false}}},
      {"one deleted record, hidden", "*", true,
       {{Op::kTop, 0, 2, true, true},
        {Op::kTop, 0, 2, true, true},
        {Op::kBottom, 0, 2, true, true},
        {Op::kSkip, 1, 2, true, true, kRange},
        {Op::kGo, 1, 1, false, false}}},
      {"every record deleted, hidden", "***", true,
       {{Op::kTop, 0, 4, true, true}, {Op::kBottom, 0, 4, true, true}}},
      {"second of three deleted, hidden", " * ", true,
       {{Op::kTop, 0, 1, false, false},
        {Op::kSkip, 1, 3, false, false},
        {Op::kSkip, 1, 4, false, true},
        {Op::kSkip, 1, 4, false, true, kRange},
        {Op::kSkip, -1, 3, false, false},
        {Op::kSkip, -1, 1, false, false}}},
      {"deleted at start, middle and end, hidden", "* * *", true,
       {{Op::kTop, 0, 2, false, false},
        {Op::kSkip, 1, 4, false, false},
        {Op::kSkip, 1, 6, false, true},
        {Op::kSkip, -1, 4, false, false},
        {Op::kSkip, -1, 2, false, false},
        {Op::kSkip, -1, 2, true, false},
        {Op::kSkip, 2, 6, false, true},
        {Op::kSkip, -5, 2, true, false},
        {Op::kBottom, 0, 4, false, false},
        {Op::kGo, 3, 3, false, false},
        {Op::kGo, 5, 5, false, false}}},
      {"deleted at start, middle and end, shown", "* * *", false,
       {{Op::kUse, 0, 1, false, false},
        {Op::kSkip, 2, 3, false, false},
        {Op::kBottom, 0, 5, false, false},
        {Op::kSkip, 1, 6, false, true},
        {Op::kSkip, -10, 1, true, false}}},
      {"skipping further than the records left", "   ", false,
       {{Op::kUse, 0, 1, false, false},
        {Op::kSkip, 10, 4, false, true},
        {Op::kSkip, -10, 1, true, false},
        {Op::kBottom, 0, 3, false, false},
        {Op::kSkip, -2, 1, false, false},
        {Op::kSkip, -1, 1, true, false}}},
      {"GO out of range", "   ", false,
       {{Op::kUse, 0, 1, false, false},
        {Op::kGo, 2, 2, false, false},
        {Op::kGo, 0, 4, false, true, kRange},
        {Op::kGo, 4, 4, false, true, kRange},
        {Op::kGo, -1, 4, false, true, kRange},
        {Op::kGo, 3, 3, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> records;
    // The number of flags sets the number of records: "* * *" gives 001 to 005.
    for (size_t i = 0; i < c.flags.size(); ++i) records.push_back(IdOf(static_cast<uint32_t>(i + 1)));
    const std::string table = Table("nav.dbf", {{"ID", 'C', 3}}, records, c.flags);
    USE(table);
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    if (c.ignore_deleted) SetIgnoreDel(true);
    for (size_t s = 0; s < c.steps.size(); ++s) {
      const Step& step = c.steps[s];
      SCOPED_TRACE(std::string("step ") + std::to_string(s) + " " + OpName(step.op) + "(" +
                   std::to_string(step.n) + ")");
      RunStep(step);
      EXPECT_EQ(error_state.ErrorCode, step.error) << error_state.ErrorMessage;
      // Reset so that a later step cannot pass or fail on this step's error.
      error_state.ErrorCode = 0;
      EXPECT_EQ(RecNo(), step.recno);
      EXPECT_EQ(dBOF(), step.bof);
      EXPECT_EQ(dEOF(), step.eof);
      if (step.op == Op::kGo && step.error) continue;  // GO out of range keeps the typed record
      // Holds for the end-of-file position, including record 1 of an empty table.
      if (step.recno > c.flags.size()) {
        EXPECT_EQ(TypedText(1), "   ") << "the end-of-file record is blank";
        EXPECT_EQ(*FieldAddress(0), 0);
      } else {
        EXPECT_EQ(TypedText(1), IdOf(step.recno));
        // The loaded record keeps its deletion flag in field 0 as a number, 1 or 0, not as the
        // file's '*' or blank.
        EXPECT_EQ(*FieldAddress(0), c.flags[step.recno - 1] == '*' ? 1 : 0);
      }
    }
    CloseArea();
  }
}

TEST_F(NavigationTest, ReportsMovesBeyondTheTableAsWritten) {
  const std::string empty = Table("empty.dbf", {{"ID", 'C', 3}}, {});
  const std::string three = Table("three.dbf", {{"ID", 'C', 3}}, {"001", "002", "003"});
  USE(empty);
  SKIP(-1);
  ExpectError(212, "Database \"" + empty + "\" is empty. [SKIP]");
  GO(7);
  ExpectError(212, "Invalid record number = 7 Database \"" + empty + "\" [GO]");
  USE(three);
  GoBottom();
  // The first skip goes from record 3 to end of file without an error; the second one is reported.
  SKIP(1);
  SKIP(1);
  ExpectError(212, "Database \"" + three + "\" is past EOF. [SKIP]");
  GO(0);
  ExpectError(212, "Invalid record number = 0 Database \"" + three + "\" [GO]");
  // Raw moves reject 0 too, though a number past the end takes them to end of file without an
  // error.
  Dbf4RawGo(0);
  ExpectError(212, " [Dbf4RawGo]");
}

TEST_F(NavigationTest, MovesOverAnImpossibleRecordCountFailToReadTheMissingRecords) {
  const std::string table = Table("damaged.dbf", {{"ID", 'C', 3}}, {"001", "002"});
  test::Bytes bytes = test::ReadFileBytes(table);
  // Bytes 4 to 7 of the header hold the record count.
  test::Put32(bytes, 4, 0xFFFFFFFF);
  test::WriteFileBytes(table, bytes);
  USE(table + " EXCLUSIVE");
  ASSERT_EQ(error_state.ErrorCode, 0);
  // The count is capped instead of being taken as written, and the open itself succeeds.
  EXPECT_EQ(RecCount(), kMaxRecordCount);
  GO(2);
  EXPECT_EQ(TypedText(1), "002");
  // Record 3 is within the claimed count but not in the file, so the read fails.
  SKIP(1);
  EXPECT_EQ(error_state.ErrorCode, 213);
  GoBottom();
  EXPECT_EQ(error_state.ErrorCode, 213);
  // A move whose read fails leaves the position where it was.
  EXPECT_EQ(RecNo(), 2u);
  ClearRecord();
  // The count is already at its maximum, so there is no room for another record.
  APPEND();
  EXPECT_EQ(error_state.ErrorCode, 212);
  CloseArea();
  // Neither the failed append nor the close may rewrite the damaged file.
  EXPECT_EQ(test::ReadFileBytes(table), bytes);
}

TEST_F(NavigationTest, RawGoAndGoIfInRangeIgnoreVisibility) {
  USE(Table("t.dbf", {{"ID", 'C', 3}}, {"001", "002", "003"}, " * "));
  SetIgnoreDel(true);
  Dbf4RawGo(2);
  EXPECT_EQ(RecNo(), 2u);
  EXPECT_EQ(TypedText(1), "002");
  Dbf4RawGo(9);
  EXPECT_EQ(RecNo(), 4u);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(TypedText(1), "   ");
  // 4 is the end-of-file position, not a record, so it is out of range and the position stays put.
  EXPECT_FALSE(GoIfInRange(4));
  EXPECT_FALSE(GoIfInRange(0));
  EXPECT_EQ(RecNo(), 4u);
  EXPECT_TRUE(GoIfInRange(2));
  EXPECT_EQ(RecNo(), 2u);
  EXPECT_EQ(error_state.ErrorCode, 0);
}

TEST_F(NavigationTest, SetIgnoreDelRereadsAndLeaveHiddenRecordMovesOn) {
  USE(Table("t.dbf", {{"ID", 'C', 3}}, {"001", "002", "003"}, " **"));
  GO(2);
  // The result is the previous setting: false here, true when it is switched back below.
  EXPECT_FALSE(SetIgnoreDel(true));
  EXPECT_EQ(RecNo(), 2u) << "setting the flag rereads, it does not move";
  EXPECT_TRUE(LeaveHiddenRecord()) << "no visible record after 2: back to the last visible";
  EXPECT_EQ(RecNo(), 1u);
  EXPECT_FALSE(LeaveHiddenRecord());
  EXPECT_TRUE(SetIgnoreDel(false));
  GO(2);
  SetIgnoreDel(true);
  USE(Table("u.dbf", {{"ID", 'C', 3}}, {"001", "002", "003"}, " * "));
  SetIgnoreDel(true);
  // Record 3 is visible in this table, so leaving record 2 goes forward; going back is for when
  // nothing visible follows.
  GO(2);
  EXPECT_TRUE(LeaveHiddenRecord());
  EXPECT_EQ(RecNo(), 3u);
}

TEST_F(NavigationTest, SharedTableSeesRecordsAnotherProgramAppends) {
  const std::string table = Table("t.dbf", {{"ID", 'C', 3}}, {"001"});
  USE(table);
  ASSERT_EQ(RecCount(), 1u);
  // Another program appends a record: the file grows, the header stays as it was.
  test::Bytes bytes = test::ReadFileBytes(table);
  // The old end mark becomes the new record's deletion flag; its text and a new end mark follow.
  bytes.back() = ' ';
  for (char c : std::string("002")) bytes.push_back(static_cast<uint8_t>(c));
  bytes.push_back(0x1A);
  test::WriteFileBytes(table, bytes);
  // The header still says 1, so the count must come from the file size: 9 bytes after the header
  // hold two whole records of 4.
  EXPECT_EQ(RecCount(), 2u);
  SKIP(1);
  EXPECT_EQ(RecNo(), 2u);
  EXPECT_EQ(TypedText(1), "002");
  SKIP(1);
  EXPECT_TRUE(dEOF());
}

// Exclusive use reads records through a memory view of the file; every record still comes back as
// it is in the file, forward, backward, after a rewrite and after an append that grew the file.
// Shared use sees another program's change at once.
TEST_F(NavigationTest, ReadingAheadNeverShowsStaleRecords) {
  std::vector<std::string> records;
  // Records are 1 + 3 + 96 = 100 bytes long, 300,000 bytes in all. IDs repeat every 1000 records,
  // but neighbours always differ, so a slip by one shows.
  for (uint32_t n = 1; n <= 3000; ++n) records.push_back(IdOf(n % 1000) + std::string(96, 'x'));
  const std::string table = Table("big.dbf", {{"ID", 'C', 3}, {"PAD", 'C', 96}}, records);
  USE(table + " EXCLUSIVE");
  ASSERT_TRUE(CurrentWorkarea()->dbf.read_from_view);
  uint32_t seen = 0;
  for (GoTop(); !dEOF(); SKIP(1)) {
    ASSERT_EQ(TypedText(1), IdOf(RecNo() % 1000));
    ++seen;
  }
  EXPECT_EQ(seen, 3000u);
  // The begin flag is set by the skip that tries to pass record 1, so record 1 is checked too and
  // stays current.
  for (GoBottom(); !dBOF(); SKIP(-1)) ASSERT_EQ(TypedText(1), IdOf(RecNo() % 1000));
  EXPECT_EQ(RecNo(), 1u);
  GO(2999);
  DbfFile& dbf = CurrentWorkarea()->dbf;
  // Byte 0 is the deletion flag, so byte 1 is the first letter of ID: "999" becomes "W99".
  dbf.record[1] = 'W';
  PutDbfRecord(dbf, 3000);
  GO(3000);
  EXPECT_EQ(TypedText(1), "W99") << "record 2999 with its first letter changed, written as 3000";
  dbf.record[1] = 'A';
  // The buffer still holds "W99" from record 3000, now changed to "A99"; the new record lies
  // beyond the end of the file as it was opened.
  AppendDbfRecord(dbf);
  GO(3001);
  EXPECT_EQ(RecNo(), 3001u);
  EXPECT_EQ(TypedText(1), "A99");

  USE(table);
  ASSERT_FALSE(CurrentWorkarea()->dbf.read_from_view);
  GO(10);
  test::Bytes bytes = test::ReadFileBytes(table);
  // Header length, ten records and one flag byte: 97 + 10 * 100 + 1 = 1098, the first letter of
  // record 11.
  bytes[Get16(bytes, 8) + 10 * Get16(bytes, 10) + 1] = 'Z';  // record 11, by another program
  test::WriteFileBytes(table, bytes);
  SKIP(1);
  EXPECT_EQ(TypedText(1), "Z11");
}

}  // namespace
}  // namespace sorvel
