/*
 * Checks searches that scan a table record by record: Locate with its options written after the
 * field name, LocateValue and LocateFields with typed values, and Continue for further matches. A
 * small movie table with a memo file serves most tests and is rebuilt for each case, because a
 * search moves the current record. The search itself lives in the global locate_state, which
 * Locate fills, Continue resumes and the end of the scan clears. Other tests cover hidden records,
 * text in another code page, long tables and a file shorter than its header claims.
 */
#include <cstdio>
#include <functional>

#include "dates/TimeDate.h"
#include "engine/dbf4_locate.h"
#include "memo/Memo.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::FieldSpec;
using test::Get16;
using test::WorkareaTest;

const std::vector<FieldSpec> kFields = {{"TITLE", 'C', 20},   {"YEAR", 'N', 4},
                                        {"COLOR", 'L', 1},    {"RUNTIME", 'N', 3},
                                        {"RATING", 'N', 4, 1}, {"DIRECTOR", 'C', 20},
                                        {"PLOT", 'M', 10},    {"PREMIERE", 'D', 8}};

// Builds one record of 70 characters in the order and widths of kFields. The format pads short
// values but does not cut long ones, so arguments must fit their fields. Runtime and rating are
// passed with their leading blanks because that is how numbers are stored.
std::string Movie(const char* title, int year, char color, const char* runtime, const char* rating,
                  const char* director, int plot, const char* premiere) {
  char record[128];
  std::snprintf(record, sizeof record, "%-20s%4d%c%3s%4s%-20s%10d%-8s", title, year, color,
                runtime, rating, director, plot, premiere);
  return record;
}

// A search left over from an earlier test would let Continue run without a Locate, so the state is
// cleared on both sides. StartMemo is needed before a search can look into memo texts.
class LocateTest : public WorkareaTest {
 protected:
  void SetUp() override {
    WorkareaTest::SetUp();
    locate_state = LocateState{};
    StartMemo();
  }
  void TearDown() override {
    locate_state = LocateState{};
    WorkareaTest::TearDown();
  }

  // Record 6 is deleted; record 1 has a plot of two lines in the memo file.
  void UseMovies() {
    test::Bytes bytes = test::StandardTable(
        kVersionWithMemo, kFields,
        {Movie("Star Wars", 1977, 'T', "121", " 8.6", "George Lucas", 1, "19770525"),
         Movie("Aliens", 1986, 'T', "137", " 8.4", "James Cameron", 0, "19860718"),
         Movie("Alien", 1979, 'T', "117", " 8.5", "Ridley Scott", 0, "19790525"),
         Movie("Short One", 1950, 'F', " 55", " 6.0", "Nobody", 0, ""),
         Movie("Shorter", 1951, 'F', "  5", " 5.5", "Nobody", 0, ""),
         Movie("Zardoz", 1974, 'T', "105", " 5.8", "John Boorman", 0, "19740206"),
         Movie("Blade Runner", 1982, 'T', "117", " 8.1", "Ridley Scott", 0, "19820625")});
    // Header length plus five record lengths is the start of the sixth record, whose first byte is
    // its deletion flag.
    bytes[Get16(bytes, 8) + 5 * Get16(bytes, 10)] = '*';
    const std::string table = dir.file("movie.dbf");
    test::WriteFileBytes(table, bytes);
    // The memo file is put beside the table before USE opens it, as the version byte announces
    // one.
    CreateMemofile(table, kMemoKindDbase4, kDefaultMemoBlockSize, "CreateMemofile()");
    USE(table);
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    // Record 1 is current after USE and already refers to memo 1, so the text must be stored under
    // exactly that number.
    ASSERT_EQ(WriteMemo("A long time ago\r\nin a galaxy far, far away", true), 1);
  }
};

// Days since 1899-12-30, the zero point of Delphi and Automation date-time values.
double DateTimeOf(int year, int month, int day) {
  return DayNumber(year, month, day) - DayNumber(1899, 12, 30);
}

TEST_F(LocateTest, FindsTheFirstMatchingRecordInTheFieldsStoredForm) {
  struct Case {
    const char* what;
    std::function<bool()> search;
    // Stating 0 for a failed search lets one field give both the expected result and the expected
    // position.
    uint32_t record;  // 0: not found, at the end-of-file position
  };
  // Neighbouring cases differ in one option so that the record tells them apart. "Alien" as a
  // prefix stops at "Aliens" in record 2, but padded to the field's 20 characters it matches only
  // record 3. The number 5 becomes "  5", so the " 55" of record 4 is passed over and record 5 is
  // found. With two fields, record 2 fits the title "Alien" but not the director, and the scan
  // goes on to 3.
  const Case cases[] = {
      {"prefix of a padded C field", [] { return Locate("title", "Star"); }, 1},
      {"EXACT keeps the stored blanks", [] { return Locate("title EXACT", "Star"); }, 0},
      {"NOCASE", [] { return Locate("title nocase", "star"); }, 1},
      {"case counts without NOCASE", [] { return Locate("title", "star"); }, 0},
      {"CONTAINED", [] { return Locate("title CONTAINED", "Wars"); }, 1},
      {"NOCASE and CONTAINED", [] { return Locate("title NOCASE CONTAINED", "RUNNER"); }, 7},
      {"deleted records are scanned", [] { return Locate("title", "Zardoz"); }, 6},
      {"value padded to the field, exact", [] { return LocateValue("title", "Alien", false, true); }, 3},
      {"value as a prefix", [] { return LocateValue("title", "Alien", false, false); }, 2},
      {"value, case-insensitive", [] { return LocateValue("title", "ALIEN", true, true); }, 3},
      {"N 4 0", [] { return LocateValue("year", 1977, false, true); }, 1},
      {"N 3 0 right-aligned", [] { return LocateValue("runtime", 5, false, false); }, 5},
      {"number given as text", [] { return LocateValue("runtime", " 55 ", false, true); }, 4},
      {"N 4 1", [] { return LocateValue("rating", 8.5, false, true); }, 3},
      {"logical", [] { return LocateValue("color", false, false, true); }, 4},
      {"date-time value",
       [] { return LocateValue("premiere", Variant::FromDateTime(DateTimeOf(1979, 5, 25)), false, true); },
       3},
      {"display date text", [] { return LocateValue("premiere", "06/25/82", false, true); }, 7},
      {"field name cut at its first blank",
       [] { return LocateValue(" year whatever", 1986, false, true); }, 2},
      {"memo text within a line", [] { return Locate("plot", "galaxy far"); }, 1},
      {"memo text, case-insensitive", [] { return Locate("plot NOCASE", "GALAXY"); }, 1},
      {"memo text across a line break", [] { return Locate("plot", "ago in"); }, 0},
      {"both of two fields",
       [] { return LocateFields("title;director", {"Alien", "Ridley Scott"}, false, false, true); },
       3},
      {"two fields, the second decides",
       [] { return LocateFields("director;title", {"Ridley", "Blade"}, false, false, true); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each search starts from a freshly opened table at its first record, so no case depends on
    // where the one before it stopped.
    UseMovies();
    const bool found = c.search();
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    EXPECT_EQ(found, c.record != 0);
    if (c.record != 0) {
      EXPECT_EQ(RecNo(), c.record);
      EXPECT_FALSE(dEOF());
    } else {
      EXPECT_TRUE(dEOF());
    }
    CloseArea();
  }
}

TEST_F(LocateTest, ContinueFindsEachFurtherMatchThenEndsTheSearch) {
  UseMovies();
  ASSERT_TRUE(Locate("director", "Ridley"));
  std::vector<uint32_t> found = {RecNo()};
  // Continue goes on behind the current record, so the loop must not move it in between. It finds
  // record 7 after record 3 and then reaches the end.
  for (Continue(); !dEOF(); Continue()) found.push_back(RecNo());
  EXPECT_EQ(found, (std::vector<uint32_t>{3, 7}));
  EXPECT_EQ(locate_state.search_field, 0);
  // Running off the end cleared search_field, so a further Continue is an error and not a new
  // search from the top.
  Continue();
  ExpectError(code::kInvalidParameter,
              "Call to CONTINUE not preceeded by call to LOCATE. [Continue]");
}

TEST_F(LocateTest, HiddenRecordsAreNeverFound) {
  UseMovies();
  SetIgnoreDel(true);
  // Zardoz is the deleted record 6, which the plain Locate above does find. With deleted records
  // ignored, its absence is an ordinary miss and no error.
  EXPECT_FALSE(LocateValue("title", "Zardoz", false, false));
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;

  // Every record hidden: the scan ends at the end-of-file position without a failure.
  CloseArea();
  USE(Table("gone.dbf", {{"TITLE", 'C', 10}}, {"Zardoz    ", "Zardoz    "}, "**"));
  SetIgnoreDel(true);
  EXPECT_FALSE(LocateValue("title", "Zardoz", false, false));
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
}

// The last argument asks to stay on the match. When it is false, the result is reported and the
// position restored; when nothing matches, the position is kept either way.
TEST_F(LocateTest, SeveralFieldsKeepTheCurrentRecordUnlessAskedToStay) {
  UseMovies();
  GO(2);
  EXPECT_TRUE(LocateFields("title;director", {"Blade", "Ridley Scott"}, false, false, false));
  EXPECT_EQ(RecNo(), 2u);
  // "Blade" fits record 7 only, whose director is Ridley Scott, so the second field rules it out.
  EXPECT_FALSE(LocateFields("title;director", {"Blade", "Lucas"}, false, false, true));
  EXPECT_EQ(RecNo(), 2u);
  EXPECT_FALSE(LocateFields("title;year", {"Alien", 1982}, false, true, true));
  EXPECT_EQ(RecNo(), 2u);
  // A blank field name finds nothing and must not move the record.
  EXPECT_FALSE(LocateValue("  ", 1986, false, true));
  EXPECT_EQ(RecNo(), 2u);
  EXPECT_TRUE(LocateFields("title", {"Blade"}, false, false, true));
  EXPECT_EQ(RecNo(), 7u);
}

TEST_F(LocateTest, ReportsItsFailures) {
  struct Case {
    const char* what;
    std::function<void()> call;
    uint16_t code;
    const char* message;
  };
  // The memo case takes away the hook through which memo texts are read, and the last one closes
  // the table first, so that each call fails for a single reason.
  const Case cases[] = {
      {"no field name", [] { LocateField("   "); }, 220, "No field name specified [Locate/Count/Sum]"},
      {"unknown field", [] { LocateField("nosuch NOCASE"); }, 220,
       "Unrecognized field name [Locate/Count/Sum(nosuch NOCASE)]"},
      {"unknown second field", [] { LocateFields("title;nosuch", {"A", "B"}, false, false, true); },
       220, "Unrecognized field name [Locate/Count/Sum(nosuch)]"},
      {"memo without the memo layer",
       [] {
         memo_hooks.MemoTextDevice = nullptr;
         Locate("plot", "galaxy");
       },
       220, "MEMO unit not linked in [Count/Sum/Continue]"},
      {"no table", [] { CloseArea(); LocateField("title"); }, 215,
       "No database in use [Locate/Count/Sum]  WorkArea = 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseMovies();
    c.call();
    ExpectError(c.code, c.message);
    CloseArea();
    // Puts back the memo hook that one of the cases removes; without it the next table could not
    // get its memo.
    StartMemo();
  }
}

TEST_F(LocateTest, ComparesOemTextAsTheAnsiTextReadersSee) {
  // "Müller" in code page 850 on disk.
  USE(Table("oem.dbf", {{"NAME", 'C', 10}}, {"Meyer     ", "M\x81ller    "}));
  // The search value is in Windows-1252, where ü is 0xFC, while the file holds 0x81. They match
  // only if both are brought to the same code page first.
  EXPECT_TRUE(LocateValue("name", "M\xFCller", false, true));
  EXPECT_EQ(RecNo(), 2u);
  // 0xDC is Ü, so ignoring case must cover letters outside ASCII too.
  EXPECT_TRUE(LocateValue("name", "M\xDCLLER", true, false));
  EXPECT_EQ(RecNo(), 2u);
}

TEST_F(LocateTest, ScansPastOneBlockOfRecordsAndStopsAtAShortFile) {
  // The only match is the last of 3000 records. At 11 bytes each, the scan has to go through 33000
  // bytes and still count the record number correctly.
  std::vector<std::string> records(3000, "filler    ");
  records.back() = "last      ";
  const std::string table = Table("long.dbf", {{"NAME", 'C', 10}}, records);
  USE(table + " EXCLUSIVE");
  EXPECT_TRUE(Locate("name", "last"));
  EXPECT_EQ(RecNo(), 3000u);
  CloseArea();

  // The header claims more records than the file holds.
  test::Bytes bytes = test::ReadFileBytes(table);
  // Keeps the header, which still says 3000 records, and the data of the first 1000. The record
  // that would match is cut off.
  bytes.resize(Get16(bytes, 8) + 1000 * Get16(bytes, 10));
  test::WriteFileBytes(table, bytes);
  USE(table + " EXCLUSIVE");
  // The table may already be refused when it is opened; then there is no scan left to test.
  if (error_state.ErrorCode != 0) GTEST_SKIP() << "a short table does not open: " << error_state.ErrorMessage;
  EXPECT_FALSE(Locate("name", "last"));
  // Running out of data early must be told apart from a plain miss: the search reports a failure
  // and is cleared, so Continue cannot resume it.
  EXPECT_NE(error_state.ErrorCode, 0);
  EXPECT_EQ(locate_state.search_field, 0);
}

}  // namespace
}  // namespace sorvel
