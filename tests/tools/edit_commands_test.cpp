/*
 * Drives the commands that change a table (append, replace, delete, recall, import and lock) as
 * separate processes, then reads the result back through dump or straight from the file bytes.
 * Most tests begin with the same five-field table, whose known offsets allow exact byte checks.
 * Refused changes are compared with a snapshot taken before. The locking tests keep a second
 * process holding a lock while others try to write, and one also opens the table with the engine
 * in this process, which is why it resets the shared error state at the end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <nlohmann/json.hpp>

#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "support/table_bytes.h"
#include "support/held_lock.h"
#include "support/test_support.h"

extern char** environ;

namespace sorvel {
namespace {

using nlohmann::json;
using test::RunTool;

// Tests below depend on this layout. The header is 32 + 5 * 32 + 1 = 193 bytes and a record 35:
// the flag at 0, name at 1, age at 11, born at 16, ok at 24 and notes at 25.
const std::vector<std::string> kPeopleDefinitions = {"name, C, 10, 0", "age, N, 5, 1",
                                                     "born, D, 8, 0", "ok, L, 1, 0",
                                                     "notes, M, 10, 0"};

std::string CreatePeople(const test::TempDir& dir) {
  const std::string table = dir.file("people.dbf");
  std::vector<std::string> create = {"create", table};
  create.insert(create.end(), kPeopleDefinitions.begin(), kPeopleDefinitions.end());
  EXPECT_EQ(RunTool(create).status, 0);
  return table;
}

json Dump(const std::string& table) {
  test::ToolRun run = RunTool({"dump", table, "--format", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Output that is not JSON makes parse throw, which ends the calling test as failed.
  return json::parse(run.out);
}

using test::HeldLock;

TEST(EditCommands, AppendReplaceDeleteAndRecallShowInTheDump) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  // The literal for notes is split after \xB6 because a hex escape takes in all hex digits that
  // follow, and the next letter is an e.
  test::ToolRun run = RunTool({"append", table, "name=Zo\xC3\xAB", "age=12.25", "born=1999-02-28",
                               "ok=true", "notes=Z\xC3\xB6" "e's notes,\r\nover two lines"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1\n");
  ASSERT_EQ(RunTool({"append", table, "NAME=bob", "age=-3"}).status, 0);
  ASSERT_EQ(RunTool({"append", table}).status, 0);

  run = RunTool({"replace", table, "2", "age=7.04", "born=2000-01-31", "ok=Y", "notes=second"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Record 3 stays deleted while record 1 is deleted and then recalled, so the dump must show one
  // mark of each kind.
  ASSERT_EQ(RunTool({"delete", table, "3"}).status, 0);
  ASSERT_EQ(RunTool({"delete", table, "1"}).status, 0);
  ASSERT_EQ(RunTool({"recall", table, "1"}).status, 0);
  const json records = Dump(table);
  ASSERT_EQ(records.size(), 3u);
  // AGE has one decimal, and 12.25 lies exactly halfway; the expected 12.3 pins rounding away from
  // zero. In the next record 7.04 becomes 7.0, and Y counts as true.
  EXPECT_EQ(records[0], json::parse(R"({"_recno":1,"_deleted":false,"NAME":"Zo\u00EB",
      "AGE":12.3,"BORN":"1999-02-28","OK":true,"NOTES":"Z\u00F6e's notes,\r\nover two lines"})"));
  EXPECT_EQ(records[1], json::parse(R"({"_recno":2,"_deleted":false,"NAME":"bob",
      "AGE":7.0,"BORN":"2000-01-31","OK":true,"NOTES":"second"})"));
  EXPECT_EQ(records[2]["_deleted"], true);
  EXPECT_EQ(records[2]["NAME"], "");
  // A new table's text is Windows-ANSI on disk: the e with diaeresis is 0xEB there.
  EXPECT_EQ(test::ReadFileBytes(table)[193 + 1 + 2], 0xEB);
}

// Other dBase programs read a blank N, F, D or L field as empty; a 0 or an F would be a value.
TEST(EditCommands, EmptyValuesStoreBlankFieldsThatStayBlank) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  ASSERT_EQ(RunTool({"append", table, "name=ann", "age=", "born=", "ok="}).status, 0);
  const size_t record = 193;
  // Reads from the end of name to the start of notes: 5 bytes of age, 8 of born and 1 of ok, 14 in
  // all. The offsets 11 and 25 count from the record's flag byte.
  const auto blank_fields = [&] {
    const test::Bytes bytes = test::ReadFileBytes(table);
    return std::string(bytes.begin() + record + 11, bytes.begin() + record + 25);
  };
  EXPECT_EQ(blank_fields(), std::string(14, ' '));
  ASSERT_EQ(RunTool({"replace", table, "1", "name=bea"}).status, 0);
  EXPECT_EQ(blank_fields(), std::string(14, ' ')) << "rewriting the record keeps them blank";
  EXPECT_EQ(Dump(table)[0]["NAME"], "bea");
}

// Every byte of the table but the field given, and the header's date, as it was.
void ExpectOnlyFieldChanged(const test::Bytes& before, const test::Bytes& after, size_t from, size_t to) {
  // Equal sizes must be settled first, because the loop uses one index for both files. It starts
  // at 4 to pass over the version byte and the three date bytes; the range from `from` up to but
  // not including `to` is exempt.
  ASSERT_EQ(before.size(), after.size());
  for (size_t at = 4; at < before.size(); ++at) {
    if (at >= from && at < to) continue;
    ASSERT_EQ(before[at], after[at]) << "byte " << at;
  }
}

TEST(EditCommands, ReplaceRewritesOnlyTheFieldsItIsGiven) {
  test::TempDir dir;
  // Blank number, logical, date and memo fields, as other programs leave them.
  const std::string table = dir.file("blank.dbf");
  test::WriteFileBytes(table, test::StandardTable(0x03, {{"NAME", 'C', 4}, {"AGE", 'N', 5, 1},
                                                         {"COUNT", 'N', 4}, {"OK", 'L', 1}, {"BORN", 'D', 8}},
                                                  {"ann                   ", "bob    1.5  12?        "}));
  for (const char* record : {"1", "2"}) {
    SCOPED_TRACE(record);
    const test::Bytes before = test::ReadFileBytes(table);
    ASSERT_EQ(RunTool({"replace", table, record, "NAME=zed"}).status, 0);
    // The header takes 193 bytes and a record 23, that is the flag and 22 bytes of fields. For
    // record "2" the digit gives 1, so NAME starts at 193 + 23 + 1 = 217.
    const size_t name_at = 32 + 5 * 32 + 1 + (record[0] - '1') * 23 + 1;
    ExpectOnlyFieldChanged(before, test::ReadFileBytes(table), name_at, name_at + 4);
  }

  const std::string fixtures = test::PublicFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "../shared/fixtures/public is absent";
  // Works on copies, so the fixtures themselves stay unchanged; the memo file has to come along
  // with its table.
  for (const char* file : {"dbase_f5.dbf", "dbase_f5.fpt"}) {
    std::filesystem::copy_file(fixtures + "/" + file, dir.file(file));
  }
  const std::string foreign = dir.file("dbase_f5.dbf");
  const test::Bytes before = test::ReadFileBytes(foreign);
  ASSERT_EQ(RunTool({"replace", foreign, "1", "NOM=yy"}).status, 0);
  const size_t header_length = test::Get16(before, 8);
  const json info = json::parse(RunTool({"info", foreign, "--json"}).out);
  size_t nom_at = 0, nom_length = 0;
  for (const json& field : info["fields"]) {
    // The offset that info reports counts from the start of the record, so adding the header
    // length gives the place in record 1.
    if (field["name"] == "NOM") nom_at = field["offset"], nom_length = field["length"];
  }
  // Catches a NOM field that was not found; with both values still 0, the comparison below would
  // look at the wrong range.
  ASSERT_NE(nom_length, 0u);
  ExpectOnlyFieldChanged(before, test::ReadFileBytes(foreign), header_length + nom_at,
                         header_length + nom_at + nom_length);
}

TEST(EditCommands, MemoTextComesFromAFileWithAnAtSign) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  // At 70,000 characters the memo is longer than a 16-bit length could express.
  const std::string long_text(70000, 'm');
  test::WriteFileBytes(dir.file("plot.txt"), test::Bytes(long_text.begin(), long_text.end()));
  ASSERT_EQ(RunTool({"append", table, "name=ann", "notes=@" + dir.file("plot.txt")}).status, 0);
  ASSERT_EQ(RunTool({"append", table, "name=@bob"}).status, 0);  // only memo fields read files
  test::ToolRun missing = RunTool({"replace", table, "1", "notes=@" + dir.file("absent.txt")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read the memo text for NOTES"), std::string::npos) << missing.err;
  const json records = Dump(table);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["NOTES"], long_text);
  EXPECT_EQ(records[1]["NAME"], "@bob");
}

TEST(EditCommands, ValuesThatDoNotFitAreRefusedBeforeAnythingIsWritten) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  ASSERT_EQ(RunTool({"append", table, "name=first", "notes=a memo"}).status, 0);
  // Both files are captured after a good append, so the cases below can prove that neither the
  // table nor its memo file was touched.
  const test::Bytes before = test::ReadFileBytes(table);
  const std::string memo = dir.file("people.dbt");
  const test::Bytes memo_before = test::ReadFileBytes(memo);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* error;
  };
  // Widths count the formatted number: 1234.5 needs six characters where AGE has five. 1999 is no
  // leap year, so February 29 is refused. The statuses differ by cause: 2 for a bad value or
  // argument, 1 for a record that does not exist, 3 for a table that cannot be found. The pair
  // notes=fine and age=x matters most, as a valid memo followed by a bad number must not leave the
  // memo text behind.
  const Case cases[] = {
      {{"append", table, "title=x"}, 2, "no field \"title\""},
      {{"append", table, "name_is_much_longer=x"}, 2, "no field"},
      {{"append", table, "name"}, 2, "FIELD=VALUE"},
      {{"append", table, "name=abcdefghijk"}, 2, "text too long for NAME (C 10): 11 characters"},
      {{"append", table, "name=\xE2\x86\x92"}, 2, "holds \"\xE2\x86\x92\" (U+2192), which cp"},
      {{"append", table, "age=1234.5"}, 2, "number too wide for AGE (N 5,1): 1234.5"},
      {{"append", table, "age=9999.96"}, 2, "number too wide"},  // rounds to 10000.0
      {{"append", table, "age=1e3"}, 2, "not a number for AGE"},
      {{"append", table, "age=."}, 2, "not a number for AGE"},
      {{"append", table, "born=1999-02-29"}, 2, "not a date (YYYY-MM-DD) for BORN (D 8)"},
      {{"append", table, "born=28.02.1999"}, 2, "not a date"},
      {{"append", table, "ok=maybe"}, 2, "not true or false for OK"},
      {{"append", table, "notes=\xE2\x86\x92"}, 2, "memo text for NOTES (M 10) holds \"\xE2\x86\x92\""},
      {{"append", table, "notes=fine", "age=x"}, 2, "not a number"},
      {{"append", table, "name=ok", "age=x"}, 2, "not a number"},
      {{"replace", table, "1", "age=123456"}, 2, "number too wide"},
      {{"replace", table, "2", "age=1"}, 1, "no record 2"},
      {{"replace", table, "0", "age=1"}, 1, "no record 0"},
      {{"delete", table, "5"}, 1, "no record 5"},
      {{"recall", table, "-1"}, 1, "no record -1"},
      {{"lock", table, "9", "--hold", "0"}, 1, "no record 9"},
      {{"lock", table, "--hold", "0"}, 2, "RECNO or --append"},
      {{"append", dir.file("absent.dbf"), "name=x"}, 3, "Error # 2 (File not found)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    test::ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFileBytes(table), before);
    EXPECT_EQ(test::ReadFileBytes(memo), memo_before);
  }
}

TEST(EditCommands, ImportTakesCsvRowsByHeaderName) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  // What dump writes comes back: quoted commas and line breaks, CRLF, blank lines between rows.
  const std::string csv =
      "\xEF\xBB\xBF_recno,_deleted,NAME,age,BORN,ok,notes\r\n"
      "7,false,\"Smith, J\",12.3,1999-02-28,true,\r\n"
      "8,true,\"two\nlines\",0,,false,\"memo, \"\"quoted\"\"\"\r\n"
      "\r\n"
      "9,false, x ,\"5\",2000-01-01,T,\n";
  test::WriteFileBytes(dir.file("in.csv"), test::Bytes(csv.begin(), csv.end()));
  test::ToolRun run = RunTool({"import", table, dir.file("in.csv")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "3 records imported\n");
  const json records = Dump(table);
  ASSERT_EQ(records.size(), 3u);
  // The CSV calls this row 7, but records are numbered as they arrive, so _recno in the input has
  // no effect. The byte order mark before the header must not become part of the first column
  // name. The empty notes value gives null.
  EXPECT_EQ(records[0], json::parse(R"({"_recno":1,"_deleted":false,"NAME":"Smith, J",
      "AGE":12.3,"BORN":"1999-02-28","OK":true,"NOTES":null})"));
  // Unlike _recno, the _deleted column is honoured. The doubled quotes of this row become single
  // ones, and its line break stays inside the name.
  EXPECT_EQ(records[1]["_deleted"], true);
  EXPECT_EQ(records[1]["NOTES"], "memo, \"quoted\"");
  EXPECT_EQ(records[1]["NAME"], "two\nlines");
  // The leading blank is data and stays; the trailing one cannot be told from the field's padding
  // and is gone. The empty line before this row added no record.
  EXPECT_EQ(records[2]["NAME"], " x");
  EXPECT_EQ(records[2]["AGE"], 5.0);
}

// A bad row undoes the whole import (the table is as it was); with --keep-going it is reported
// and passed over, and input that cannot be read further ends the import with what came before.
TEST(EditCommands, ABadRowUndoesTheImportUnlessItKeepsGoing) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  ASSERT_EQ(RunTool({"append", table, "name=before"}).status, 0);
  // The index gives the import a tag to maintain and, when a row fails, to bring back in step with
  // the table.
  ASSERT_EQ(RunTool({"index", table, "NAME,F,F,NAME", ""}).status, 0);
  struct Case {
    const char* csv;
    size_t kept_going;
    const char* error;
  };
  const Case cases[] = {
      {"name,age\na,1\nb,2\n\"c\nc\",99999\nd,4\n", 3, "line 4: number too wide for AGE (N 5,1): 99999.0"},
      {"name,age\na,1\nb,2,3\n", 1, "line 3: 3 values for 2 columns"},
      {"name,age\na,1\nb\"q,2\n", 1, "line 3: not well-formed CSV"},
      {"name,age\na,1\n\"open,2\n", 1, "line 3: not well-formed CSV"},
      {"name,born\na,2001-13-01\n", 0, "line 2: not a date"},
      {"name,title\na,b\n", 0, "line 1: no field \"title\""},
      {"name,NAME\na,b\n", 0, "line 2: column \"NAME\" is given twice"},
      {"name,notes\na,\xE2\x86\x92\n", 0, "line 2: memo text for NOTES"},
      {"", 0, "has no header row"},
  };
  for (bool keep_going : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(keep_going ? "keep going: " : "atomic: ") + c.csv);
      const std::string fresh = dir.file("t.dbf");
      // Each case starts from the same table, memo file and index, whatever the case before did to
      // its copy.
      for (const char* extension : {".dbf", ".dbt", ".mdx"}) {
        std::filesystem::copy_file(dir.file(std::string("people") + extension),
                                   dir.file(std::string("t") + extension),
                                   std::filesystem::copy_options::overwrite_existing);
      }
      const test::Bytes before = test::ReadFileBytes(fresh);
      const std::string text = c.csv;
      test::WriteFileBytes(dir.file("in.csv"), test::Bytes(text.begin(), text.end()));
      std::vector<std::string> arguments = {"import", fresh, dir.file("in.csv")};
      if (keep_going) arguments.push_back("--keep-going");
      test::ToolRun run = RunTool(arguments);
      // The status is 2 in both modes: --keep-going saves the good rows but does not turn the run
      // into a success.
      EXPECT_EQ(run.status, 2);
      EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
      const size_t kept = keep_going ? c.kept_going : 0;
      // The 1 is the record appended before the copies were made. The next check reads the record
      // count from the header at offset 4, which has to agree with the records dump finds.
      EXPECT_EQ(Dump(fresh).size(), 1 + kept);
      EXPECT_EQ(test::Get32(test::ReadFileBytes(fresh), 4), 1 + kept);
      if (!keep_going) {
        EXPECT_EQ(test::ReadFileBytes(fresh), before) << "cut back to where it was";
      }
      test::ToolRun check = RunTool({"check", fresh});
      // Runs the tool's own check after each import, undone or partial, as the byte comparison
      // above covers the table file alone.
      EXPECT_EQ(check.status, 0) << check.out;
    }
  }
  test::ToolRun run = RunTool({"import", table, dir.file("absent.csv")});
  // An input file that cannot be opened gives 1, unlike the 2 for bad content.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open"), std::string::npos);
}

TEST(EditCommands, ImportReadsJsonOtherDelimitersAndStandardInput) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  ASSERT_EQ(RunTool({"append", table, "name=ann", "age=1.5", "born=2001-02-03", "ok=true", "notes=a memo"}).status, 0);
  ASSERT_EQ(RunTool({"append", table, "name=bob"}).status, 0);
  ASSERT_EQ(RunTool({"delete", table, "2"}).status, 0);
  // What dump prints as JSON comes back whole.
  test::ToolRun dumped = RunTool({"dump", table, "--format", "json"});
  test::WriteFileBytes(dir.file("out.json"), test::Bytes(dumped.out.begin(), dumped.out.end()));
  const std::string copy = dir.file("copy.dbf");
  std::vector<std::string> create = {"create", copy};
  create.insert(create.end(), kPeopleDefinitions.begin(), kPeopleDefinitions.end());
  ASSERT_EQ(RunTool(create).status, 0);
  test::ToolRun run = RunTool({"import", copy, dir.file("out.json")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Comparing whole dumps covers numbers, dates, the memo, the nulls of the nearly empty record
  // and the deletion mark of record 2.
  EXPECT_EQ(Dump(copy), Dump(table));

  const std::string semicolons = "name;age;extra\ncy;3;x\n";
  test::WriteFileBytes(dir.file("in.txt"), test::Bytes(semicolons.begin(), semicolons.end()));
  // An unknown column refuses the whole file, so this run adds nothing. The next one drops the
  // column and adds one record, which the total of four below depends on.
  run = RunTool({"import", copy, dir.file("in.txt"), "--delimiter", ";"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("no field \"extra\""), std::string::npos) << run.err;
  run = RunTool({"import", copy, dir.file("in.txt"), "--delimiter", ";", "--ignore-unknown"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string json_text = "[{\"name\": \"dee\", \"AGE\": 4, \"ok\": false, \"born\": null}]";
  test::WriteFileBytes(dir.file("in.any"), test::Bytes(json_text.begin(), json_text.end()));
  // RunTool redirects just the output of its child, so a shell supplies the standard input here.
  // The lone dash stands for that input, and the JSON arrives without a file name or an option to
  // tell its format.
  const std::string command = std::string(SORVEL_TOOL_PATH) + " import " + copy + " - < " + dir.file("in.any") + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const json records = Dump(copy);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2]["NAME"], "cy");
  EXPECT_EQ(records[2]["AGE"], 3.0);
  EXPECT_EQ(records[3]["NAME"], "dee");
  EXPECT_EQ(records[3]["AGE"], 4.0);

  // In turn: an object where an array belongs, a value that is itself an array, a text that breaks
  // off, and an element that is not an object. The last has a valid row before the bad one, so the
  // unchanged count of 4 also shows that this row is undone.
  const char* bad_json[] = {"{\"name\": 1}", "[{\"name\": [1]}]", "[{\"name\": \"x\"", "[{\"name\": \"x\"}, 3]"};
  for (const char* text : bad_json) {
    SCOPED_TRACE(text);
    const std::string bad = text;
    test::WriteFileBytes(dir.file("bad.json"), test::Bytes(bad.begin(), bad.end()));
    run = RunTool({"import", copy, dir.file("bad.json")});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(Dump(copy).size(), 4u);
  }
}

TEST(EditCommands, ALockStillHeldAfterTheWaitStopsTheChangeWithStatusFour) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  for (int n = 1; n <= 6; ++n) {
    ASSERT_EQ(RunTool({"append", table, "name=n" + std::to_string(n)}).status, 0);
  }
  {
    HeldLock held({"lock", table, "5", "--hold", "60"});
    // Waits for the holder's own report, so the commands below cannot run before the lock is in
    // place. The hold of 60 seconds is meant to outlast the block.
    ASSERT_EQ(held.said(), "locked\n");
    test::ToolRun run = RunTool({"replace", table, "5", "age=1", "--wait", "0"});
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("Lock failed"), std::string::npos) << run.err;
    EXPECT_EQ(RunTool({"delete", table, "5", "--wait", "0"}).status, 4);
    EXPECT_EQ(RunTool({"lock", table, "5", "--hold", "0", "--wait", "0.2"}).status, 4);
    // The lock covers a single record, so record 6 can be changed while 5 is held.
    EXPECT_EQ(RunTool({"replace", table, "6", "age=6"}).status, 0);
    // The engine of this program sees the same lock.
    StartSorvel();
    // A refused lock is to come back as a false result that the test can examine.
    error_state.CheckErrors = false;
    Select(1);
    USE(table);
    GO(5);
    EXPECT_FALSE(RLock());
    GO(6);
    EXPECT_TRUE(RLock());
    // Gives up this process's own lock on record 6 along with the table, before the commands that
    // follow.
    CloseArea();
  }
  {
    HeldLock held({"lock", table, "--append", "--hold", "60"});
    ASSERT_EQ(held.said(), "locked\n");
    test::ToolRun run = RunTool({"--wait", "0", "append", table, "name=late"});
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("Lock failed"), std::string::npos) << run.err;
    // Status 1 and not 4: the missing input is noticed although the append lock is held, so the
    // import looks at its input before it needs that lock.
    EXPECT_EQ(RunTool({"import", table, dir.file("absent.csv")}).status, 1);
    // The append lock stops new records, not changes to existing ones. This also shows that the
    // lock on record 5 went away with the block above.
    EXPECT_EQ(RunTool({"replace", table, "5", "age=5"}).status, 0);
  }
  EXPECT_EQ(RunTool({"append", table, "name=late"}).status, 0);
  const json records = Dump(table);
  ASSERT_EQ(records.size(), 7u);
  EXPECT_EQ(records[4]["AGE"], 5.0);
  EXPECT_EQ(records[5]["AGE"], 6.0);
  // CheckErrors and any error left by the refused lock live in shared state and would otherwise
  // carry over into later tests in this process.
  error_state = ErrorState{};
}

TEST(EditCommands, ChangesWaitForALockAnotherProgramReleases) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  ASSERT_EQ(RunTool({"append", table, "name=first"}).status, 0);
  {
    HeldLock held({"lock", table, "1", "--hold", "0.5"});
    ASSERT_EQ(held.said(), "locked\n");
    // No --wait is given, so this passes just when the default wait outlasts the half second of
    // the hold.
    test::ToolRun run = RunTool({"replace", table, "1", "age=2"});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  {
    HeldLock held({"lock", table, "--append", "--hold", "0.5"});
    ASSERT_EQ(held.said(), "locked\n");
    test::ToolRun run = RunTool({"append", table, "name=second", "--wait", "5"});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  const json records = Dump(table);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["AGE"], 2.0);
}

// Several programs appending at once all get their turn at the append lock.
TEST(EditCommands, ConcurrentAppendsAllLandAndTheHeaderCountsThem) {
  test::TempDir dir;
  const std::string table = CreatePeople(dir);
  constexpr int kPrograms = 8, kAppends = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kPrograms; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      int failed = 0;
      for (int n = 0; n < kAppends; ++n) {
        const std::string name = "name=p" + std::to_string(p) + "n" + std::to_string(n);
        failed += RunTool({"append", table, name, "notes=memo of " + name}).status != 0;
      }
      // The exit status carries the number of failed appends, at most 25, which fits the eight
      // bits a parent gets to see. _exit also keeps the child out of the rest of the test,
      // including the removal of the shared folder.
      _exit(failed);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "failed appends: " << status;
  }
  const json records = Dump(table);
  ASSERT_EQ(records.size(), size_t{kPrograms * kAppends});
  std::set<std::string> names;
  for (const json& record : records) {
    names.insert(record["NAME"].get<std::string>());
    // Here `name` already contains "name=", hence the odd memo text. A memo that belongs to
    // another record would show that two programs wrote to the same memo block.
    EXPECT_EQ(record["NOTES"], "memo of name=" + record["NAME"].get<std::string>());
  }
  // With 8 * 25 = 200 records and as many distinct names, no append can have overwritten or
  // repeated another.
  EXPECT_EQ(names.size(), size_t{kPrograms * kAppends});
  EXPECT_EQ(test::Get32(test::ReadFileBytes(table), 4), uint32_t{kPrograms * kAppends});
}

// On a terminal a long import shows how far it is; --quiet and a file or pipe show nothing.
TEST(EditCommands, ALongImportShowsItsProgressOnATerminal) {
  if (std::system("command -v script > /dev/null") != 0) GTEST_SKIP() << "no script(1) to give the tool a terminal";
  test::TempDir dir;
  const std::string table = dir.file("big.dbf");
  ASSERT_EQ(RunTool({"create", table, "name, C, 12, 0", "n, N, 7, 0"}).status, 0);
  std::string csv = "name,n\n";
  for (int i = 0; i < 120000; ++i) csv += "r" + std::to_string(i) + "," + std::to_string(i) + "\n";
  test::WriteFileBytes(dir.file("in.csv"), test::Bytes(csv.begin(), csv.end()));
  // The input pauses half way, so the import lasts past the first second however fast it is.
  auto on_terminal = [&](const std::string& options) {
    const std::string input = dir.file("in.csv");
    const std::string command = "script -qec '(head -n 60000 " + input + "; sleep 1.5; tail -n +60001 " + input +
                                ") | " + std::string(SORVEL_TOOL_PATH) + " import " + table + " -" + options +
                                " >/dev/null' /dev/null";
    std::string said;
    FILE* out = popen(command.c_str(), "r");
    char buffer[4096];
    // If popen fails, the loop is skipped and the check below sees -1.
    for (size_t n; out && (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) said.append(buffer, n);
    EXPECT_EQ(out ? pclose(out) : -1, 0) << said;
    return said;
  };
  const std::string shown = on_terminal("");
  // The carriage return shows that the progress text is redrawn on one line.
  EXPECT_NE(shown.find("\rimport "), std::string::npos) << shown;
  EXPECT_NE(shown.find("/s"), std::string::npos) << shown;
  EXPECT_EQ(on_terminal(" --quiet"), "");
  test::ToolRun piped = RunTool({"import", table, dir.file("in.csv")});
  EXPECT_EQ(piped.err, "");
  // All three imports, shown, quiet and piped, must add their 120,000 rows to the same table.
  EXPECT_EQ(test::Get32(test::ReadFileBytes(table), 4), 360000u);
}

}  // namespace
}  // namespace sorvel
