/*
 * Opens, selects, reads and closes workareas and checks the selected area, the error code and
 * message, and the bytes left on disk. `Select` names the area that later calls act on; `USE`
 * closes what that area holds and then opens a table there, whose typed record the field calls
 * read. The areas, settings and hooks are global state shared by the calls, so whatever affects
 * opening is set before `USE`. Functions handed over as hooks capture nothing and keep their
 * counts in static variables.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "engine/dbf4.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::FieldSpec;
using test::WorkareaTest;

// On disk a record takes 1 + 5 + 3 + 8 + 1 = 18 bytes, the deletion flag included. The text "alice
// 42" fills just the first two fields, 5 + 3 characters.
const std::vector<FieldSpec> kPeople = {
    {"NAME", 'C', 5}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"OK", 'L', 1}};

class WorkareasTest : public WorkareaTest {};

// An area counts as taken only while a table is open in it: selecting 33 fills nothing, so
// `Select(0)` then goes back to 1.
TEST_F(WorkareasTest, SelectTakesOneToThirtyThreeOrTheLowestEmptyArea) {
  const std::string table = Table("t.dbf", kPeople, {"alice 42"});
  Select(34);
  ExpectError(220, "Invalid workarea selected = [Select(34)]");
  Select(33);
  EXPECT_EQ(CurrentAreaNumber(), 33);
  Select(0);
  EXPECT_EQ(CurrentAreaNumber(), 1);
  // The same file is opened in each area, so each needs an alias of its own; the default alias `T`
  // would be refused from the second area on.
  for (int n = 1; n <= kWorkareaCount; ++n) {
    Select(n);
    USE(table + " ALIAS A" + std::to_string(n));
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  }
  // With all areas full, closing 5 leaves one gap for `Select(0)` to find. Opening a table there
  // again leaves none, and the next `Select(0)` fails.
  Select(5);
  CloseArea();
  Select(0);
  EXPECT_EQ(CurrentAreaNumber(), 5);
  USE(table + " alias A5");
  Select(0);
  ExpectError(220, "No free workarea available [Select(0)]");
  CloseAllAreas();
  EXPECT_EQ(CurrentAreaNumber(), 1);
  for (int n = 1; n <= kWorkareaCount; ++n) EXPECT_EQ(workareas.areas[n], nullptr);
}

TEST_F(WorkareasTest, UseReadsTheExclusiveAndAliasOptions) {
  const std::string table = Table("movie.dbf", kPeople, {"alice 42"});
  const std::filesystem::path previous_directory = std::filesystem::current_path();
  // Most commands below give the file without a folder, so its folder has to be the current one.
  // That setting belongs to the whole process and is put back at the end.
  std::filesystem::current_path(dir.path());
  struct Case {
    std::string command;
    std::string alias;  // empty: the command names no file that is there
    bool exclusive;
  };
  // An alias is stored in upper case and defaults to the file name without its extension. Text not
  // recognised as an option stays in the file name, so the last two cases end as file not found.
  const Case cases[] = {
      {"movie exclusive", "MOVIE", true},
      {"movie.dbf alias films", "FILMS", false},
      {"  movie ALIAS films EXCLUSIVE  ", "FILMS", true},
      {"MOVIE.DBF", "MOVIE", false},  // names are matched without regard to case
      {"./movie.dbf\texclusive", "", false},  // only a blank separates a keyword
      {table + " EXCLUSIVE_X ALIAS x", "", false},  // part of a longer word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    USE(c.command);
    if (c.alias.empty()) {
      EXPECT_EQ(error_state.ErrorCode, code::kFileNotFound);
      continue;
    }
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    Workarea* area = CurrentWorkarea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->alias, c.alias);
    EXPECT_EQ(area->exclusive, c.exclusive);
    EXPECT_EQ(area->dbf.file_name, table);
    EXPECT_EQ(RecNo(), 1u);
  }
  // The last cases left the area empty, so a table is opened first to give the empty command
  // something to close.
  USE("movie");
  USE("");
  EXPECT_EQ(CurrentWorkarea(), nullptr) << "an empty command only closes";
  std::filesystem::current_path(previous_directory);
}

TEST_F(WorkareasTest, UseRefusesBadRequestsAndLeavesTheAreaEmpty) {
  const std::string table = Table("t.dbf", kPeople, {"alice 42"});
  // The typed record: one leading byte, 5 + 1 for the text with its length byte, 4 for the number,
  // 11 for the date and 1 for the logical, 23 in all against 18 on disk.
  const size_t typed_size = 1 + 6 + 4 + 11 + 1;
  std::vector<uint8_t> buffer(64);
  Select(2);
  // The second `USE` replaces the first in area 2, so `T` is held there. That is what makes the
  // plain table name fail in area 1 below.
  USE(table + " alias other");
  USE(table);  // a second table under the alias T is fine in another area
  ASSERT_EQ(error_state.ErrorCode, 0);
  Select(1);
  struct Case {
    std::string command;
    uint8_t* buffer;
    size_t size;
    uint16_t code;
    std::string message;
  };
  // Buffer and size go together: both given or both left out. A given size has to match the typed
  // record, so 64 is refused for 23 even though the record would fit.
  const Case cases[] = {
      {"people VIRTUAL FILE", nullptr, 0, 1101, "[USE(people VIRTUAL FILE,<@Buffer>,<size>)]"},
      {"linked list x", nullptr, 0, 1101, "[USE(linked list x,<@Buffer>,<size>)]"},
      {table, nullptr, 10, 220,
       "Buffer is NIL or size is zero, attempting to open " + table + " [USE]"},
      {table, buffer.data(), 0, 220,
       "Buffer is NIL or size is zero, attempting to open " + table + " [USE]"},
      {table, buffer.data(), 64, 266,
       "Database record/buffer size mismatch: " + table + " [USE()]\n\rRecord Size=" +
           std::to_string(typed_size) + ", Buffer Size=64"},
      {table, nullptr, 0, 220, "Alias name \"T\" already in use. [USE]"},
      {dir.file("missing"), nullptr, 0, 2,
       "Failure to open " + dir.file("missing.dbf") + " [USE/OpenDbf]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A good table is opened before each bad request, which shows that a failing `USE` has already
    // closed the old table and leaves the area empty.
    USE(table + " alias fine");
    ASSERT_NE(CurrentWorkarea(), nullptr);
    USE(c.command, c.buffer, c.size);
    ExpectError(c.code, c.message);
    EXPECT_EQ(CurrentWorkarea(), nullptr);
  }
  USE(table + " alias mine", buffer.data(), typed_size);
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  EXPECT_EQ(FieldAddress(0), buffer.data()) << "the caller's buffer is the typed record";
  EXPECT_EQ(FieldAddress(1)[1], 'a');
}

TEST_F(WorkareasTest, EveryOperationNeedsATable) {
  Select(7);
  struct Case {
    const char* operation;
    std::function<bool()> call;  // true when the result is the neutral one
  };
  // The neutral results let callers carry on without a table: `dEOF` and `dBOF` are both true, so
  // a loop that runs until either one ends at once.
  const Case cases[] = {
      {"FieldType()", [] { return FieldType(1) == ' '; }},
      {"FieldLen()", [] { return FieldLen(1) == 0; }},
      {"FieldDec()", [] { return FieldDec(1) == 0; }},
      {"FieldAddress()", [] { return FieldAddress(0) == nullptr; }},
      {"Field()", [] { return Field(1).empty(); }},
      {"FieldNo()", [] { return FieldNo("NAME") == 0; }},
      {"FieldCount()", [] { return FieldCount() == 0; }},
      {"ClearRecord", [] { ClearRecord(); return true; }},
      {"RecCount", [] { return RecCount() == 0; }},
      {"RecNo", [] { return RecNo() == 0; }},
      {"RecSize", [] { return RecSize() == 0; }},
      {"dEOF", [] { return dEOF(); }},
      {"dBOF", [] { return dBOF(); }},
      {"GoTop", [] { GoTop(); return true; }},
      {"GoBottom", [] { GoBottom(); return true; }},
      {"SKIP()", [] { SKIP(1); return true; }},
      {"GO()", [] { GO(1); return true; }},
      {"SetIgnoreDel", [] { return !SetIgnoreDel(true); }},
      {"Dbf4RawGo", [] { Dbf4RawGo(1); return true; }},
      {"LeaveHiddenRecord", [] { return !LeaveHiddenRecord(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Cleared so that the 215 of the previous case cannot pass for this one.
    error_state.ErrorCode = 0;
    EXPECT_TRUE(c.call());
    ExpectError(215, std::string("No database in use [") + c.operation + "]  WorkArea = 7");
  }
}

TEST_F(WorkareasTest, FieldFunctionsDescribeTheFields) {
  USE(Table("t.dbf", kPeople, {"alice 4220240229T"}));
  EXPECT_EQ(FieldCount(), 4);
  EXPECT_EQ(Field(2), "AGE");
  EXPECT_EQ(FieldType(3), 'D');
  EXPECT_EQ(FieldLen(1), 5);
  EXPECT_EQ(FieldLen(3), 8);
  // The length of a date follows the setting at the time of the call: the open table now answers
  // 10 instead of 8.
  date_settings.CenturyOn = true;
  EXPECT_EQ(FieldLen(3), 10);
  EXPECT_EQ(FieldDec(2), 0);
  EXPECT_EQ(FieldNo("age"), 2);
  EXPECT_EQ(FieldNo("ok        trailing"), 4) << "cut to 10 characters, then trimmed";
  EXPECT_EQ(FieldNo("none"), 0);
  EXPECT_EQ(RecSize(), 18);
  EXPECT_EQ(FieldAddress(1) - FieldAddress(0), 1);
  EXPECT_EQ(FieldAddress(2) - FieldAddress(1), 6);
  EXPECT_EQ(FieldAddress(4) - FieldAddress(3), 11);
  EXPECT_EQ(error_state.ErrorCode, 0);

  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  };
  // Field numbers run from 1 to 4 here. `FieldAddress` also takes 0, the start of the typed
  // record, so its bad number is 5.
  const Case cases[] = {
      {"FieldType(0)", [] { FieldType(0); }, "Invalid field number. [FieldType(0)]"},
      {"FieldType(5)", [] { FieldType(5); }, "Invalid field number. [FieldType(5)]"},
      {"FieldLen(-1)", [] { FieldLen(-1); }, "Invalid field number. [FieldLen(-1)]"},
      {"FieldDec(9)", [] { FieldDec(9); }, "Invalid field number. [FieldDec(9)]"},
      {"FieldAddress(5)", [] { FieldAddress(5); }, "Invalid field number. [FieldAddress(5)]"},
      {"Field(0)", [] { Field(0); }, "Invalid field number. [Field(0)]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    error_state.ErrorCode = 0;
    c.call();
    ExpectError(220, c.message);
  }
}

TEST_F(WorkareasTest, ReadOnlyOverrideOpensAFileTheUserCannotWrite) {
  const std::string table = Table("t.dbf", kPeople, {"alice 42"});
  ASSERT_EQ(chmod(table.c_str(), 0444), 0);
  // Permission bits do not stop root, so the refusal can only be checked for other users.
  if (geteuid() != 0) {
    USE(table);
    EXPECT_EQ(error_state.ErrorCode, code::kAccessDenied);
  }
  dbf4_settings.open_mode_override = kAccessRead | kShareDenyNone;
  USE(table);
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  EXPECT_EQ(CurrentWorkarea()->dbf.file.mode(), kAccessRead | kShareDenyNone);
  EXPECT_EQ(TypedText(1), "alice");
  CloseArea();
  // Closing an unchanged table writes no header, so the read-only handle causes no error.
  EXPECT_EQ(error_state.ErrorCode, 0);
}

TEST_F(WorkareasTest, TextIsConvertedFromOemUnlessTheTableIsAnsi) {
  // 0x82 is e-acute in code page 850 and 0xE9 in Windows-1252.
  const std::string table = Table("t.dbf", {{"NAME", 'C', 3}}, {"caf"});
  test::Bytes bytes = test::ReadFileBytes(table);
  // The file ends with the record and a 0x1A byte, so the last character of "caf" is second from
  // the end.
  bytes[bytes.size() - 2] = 0x82;
  test::WriteFileBytes(table, bytes);
  USE(table);
  EXPECT_EQ(TypedText(1), "ca\xE9");
  dbf4_settings.table_is_ansi = true;
  USE(table);
  EXPECT_EQ(TypedText(1), "ca\x82");
  static int reads = 0;
  // The table is still marked as ANSI, so 0x82 passes through unchanged and only the function's
  // own change from 'c' to 'C' shows.
  UseWithTranslation(table, nullptr, 0, nullptr, [](uint8_t* bytes, size_t count) {
    ++reads;
    for (size_t i = 0; i < count; ++i) bytes[i] = bytes[i] == 'c' ? 'C' : bytes[i];
  });
  EXPECT_EQ(TypedText(1), "Ca\x82");
  EXPECT_GT(reads, 0);
}

TEST_F(WorkareasTest, ClosingWritesTheHeaderOfAChangedTableOnly) {
  const std::string table = Table("t.dbf", kPeople, {"alice 42"});
  const test::Bytes before = test::ReadFileBytes(table);
  USE(table);
  SKIP(1);
  GoTop();
  CloseArea();
  EXPECT_EQ(test::ReadFileBytes(table), before) << "reading leaves the file as it was";

  USE(table);
  // One record becomes two. The count is the 32-bit value at offset 4 of the header, and the end
  // mark has to follow the new record.
  AppendDbfRecord(CurrentWorkarea()->dbf);
  CloseAllAreas();
  const test::Bytes after = test::ReadFileBytes(table);
  EXPECT_EQ(test::Get32(after, 4), 2u);
  EXPECT_EQ(after.back(), 0x1A);
}

// The memo subsystem is reached through its hooks only; a stand-in here opens the memo file beside
// the table the way the memo files will, failing when it is missing.
TEST_F(WorkareasTest, TableWhoseMemoFileIsMissingFailsToOpen) {
  if (test::PublicFixtures().empty()) GTEST_SKIP() << "no public fixtures beside the project";
  static std::vector<std::string> opened;
  static int closed = 0;
  memo_hooks.MemoOpen = [](const std::string& name) {
    opened.push_back(name);
    if (!std::filesystem::exists(name + ".dbt")) {
      SetError(code::kFileNotFound, "Memo file not found: " + name + ".dbt [USE]");
    }
  };
  memo_hooks.MemoClose = [] { ++closed; };
  const std::string folder = test::PublicFixtures();
  USE(folder + "/dbase_83.dbf");
  EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  EXPECT_EQ(RecCount(), 67u);
  CloseArea();
  EXPECT_EQ(closed, 1);

  // With both switches on, the failure is thrown and the report takes the message; the code stays
  // behind. Checking is then turned off so that the second `USE` leaves its message to be read.
  error_state.CheckErrors = true;
  error_state.RaiseErrors = true;
  const std::string command = folder + "/dbase_83_missing_memo.dbf";
  EXPECT_THROW(USE(command), ESorvelError);
  error_state.CheckErrors = false;
  EXPECT_EQ(error_state.ErrorCode, code::kFileNotFound);
  EXPECT_EQ(TakeErrorMessage(), "");  // taken by the report
  EXPECT_EQ(CurrentWorkarea(), nullptr);
  USE(command);
  // `USE` keeps the code the hook set but puts its own message in place of the hook's.
  ExpectError(code::kFileNotFound, "Problem opening memo file [USE(" + command + ",<@Buffer>,0)]");
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0], folder + "/dbase_83");
  // With empty hooks `USE` looks for no memo file, so the same command now succeeds.
  memo_hooks = MemoHooks{};
  USE(command);
  EXPECT_EQ(error_state.ErrorCode, 0) << "without the memo subsystem the table opens";
}

}  // namespace
}  // namespace sorvel
