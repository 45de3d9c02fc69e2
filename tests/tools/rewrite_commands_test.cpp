// pack, zap, reindex, index --add/--drop and repair: their results, their refusals, and kills at
// random points that leave the old table or the new one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>

#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using nlohmann::json;
using test::RunTool;
namespace fs = std::filesystem;

// A failed dump gives a null value, whose size is 0, so callers compare the size with ASSERT
// before they index into the records.
json Dump(const std::string& table) {
  test::ToolRun run = RunTool({"dump", table, "--format", "json"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.status == 0 ? json::parse(run.out) : json();
}

// n records "name<i>", age i, a memo for every odd one, every `deleted_every`-th from the first
// deleted; NAME unique on UPPER(NAME), OLD for age > 3.
std::string Members(const test::TempDir& dir, int records, const std::string& name = "members.dbf",
                    int deleted_every = 0) {
  // The table is filled through import and indexed afterwards, so each test starts with a table, a
  // memo file and an index that belong together.
  const std::string table = dir.file(name);
  EXPECT_EQ(RunTool({"create", table, "name, C, 12, 0", "age, N, 6, 0", "notes, M, 10, 0"}).status, 0);
  std::string csv = "_deleted,name,age,notes\n";
  for (int i = 1; i <= records; ++i) {
    // The first test keeps 0 away from the remainder operation and means that nothing is deleted.
    // With 4 and five records, i - 1 is 0 and 4 for the deleted ones, records 1 and 5.
    const bool deleted = deleted_every > 0 && (i - 1) % deleted_every == 0;
    csv += std::string(deleted ? "true," : "false,") + "name" + std::to_string(i) + "," +
           std::to_string(i) + "," + (i % 2 ? "memo of " + std::to_string(i) : "") + "\n";
  }
  test::WriteFileBytes(dir.file("in.csv"), test::Bytes(csv.begin(), csv.end()));
  EXPECT_EQ(RunTool({"import", table, dir.file("in.csv")}).status, 0);
  EXPECT_EQ(RunTool({"index", table, "NAME,F,T,UPPER(NAME)", "", "OLD,T,F,AGE", "AGE > 3"}).status, 0);
  return table;
}

// Looks for Python and its dbfread module. Where either is absent, the tests leave out the
// independent count and rely on the tool's own check.
bool HaveIndependentReader() {
  return fs::exists("/usr/bin/python3") &&
         std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") == 0;
}

// The undeleted records an independent reader finds, each memo checked against the one its
// record's AGE names; -1 when it could not read the table.
int IndependentCount(const std::string& table) {
  // The reader skips deleted records by default, and a missing memo file is made an error. A memo
  // that does not fit its record's AGE stops the script with a nonzero status, which catches memos
  // attached to the wrong record. Error output joins the pipe so that its first line can be shown
  // in the failure.
  const std::string command =
      "/usr/bin/python3 -c \"import dbfread\n"
      "n = 0\n"
      "for r in dbfread.DBF('" + table + "', load=False, ignore_missing_memofile=False):\n"
      "  n += 1\n"
      "  m = (r['NOTES'] or '').rstrip(chr(0))\n"
      "  assert m == ('memo of %d' % r['AGE'] if r['AGE'] % 2 else ''), (r, m)\n"
      "print(n)\" 2>&1";
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  char line[4096] = {};
  const bool read = std::fgets(line, sizeof line, out) != nullptr;
  // The status has to be looked at as well as the line: a script that fails prints a traceback,
  // which is also readable text.
  const int status = pclose(out);
  if (!read || status != 0) {
    ADD_FAILURE() << "independent reader: " << line;
    return -1;
  }
  return std::atoi(line);
}

// Uses EXPECT, so a failed check is recorded and the caller goes on to its other comparisons.
void ExpectSound(const std::string& table) {
  test::ToolRun check = RunTool({"check", table});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST(RewriteCommands, PackKeepsTheUndeletedRecordsTheirMemosAndTags) {
  test::TempDir dir;
  const std::string table = Members(dir, 6);
  for (const char* record : {"2", "3"}) ASSERT_EQ(RunTool({"delete", table, record}).status, 0);
  // Measured after the deletes, so that the smaller size found later is due to pack alone.
  const auto memo_before = fs::file_size(dir.file("members.dbt"));
  test::ToolRun run = RunTool({"pack", table});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "4 records kept, 2 deleted records removed\n");
  const json records = Dump(table);
  ASSERT_EQ(records.size(), 4u);
  // AGE equals the original record number, so it shows which record ended up where: 2 and 3 are
  // gone and old record 4 is now record 2. Odd ages must still have their own memo and even ones
  // none.
  const int ages[] = {1, 4, 5, 6};
  for (size_t n = 0; n < 4; ++n) {
    EXPECT_EQ(records[n]["_recno"], n + 1);
    EXPECT_EQ(records[n]["AGE"], ages[n]);
    EXPECT_EQ(records[n]["NOTES"], ages[n] % 2 ? json("memo of " + std::to_string(ages[n])) : json(nullptr));
  }
  EXPECT_LT(fs::file_size(dir.file("members.dbt")), memo_before) << "the memo of record 3 is gone";
  EXPECT_EQ(test::Get32(test::ReadFileBytes(table), 4), 4u);
  ExpectSound(table);
  // Age 5 was in record 5 and is now in record 3, so the tag must have been rebuilt with the new
  // record numbers.
  EXPECT_EQ(RunTool({"find", table, "OLD", "5"}).out, "3\n");
  EXPECT_FALSE(fs::exists(dir.file(".members.dbf.sorvel-new")));
  if (HaveIndependentReader()) {
    EXPECT_EQ(IndependentCount(table), 4);
  }
}

TEST(RewriteCommands, ZapEmptiesTheTableAndKeepsItsFieldsAndTags) {
  test::TempDir dir;
  const std::string table = Members(dir, 5);
  const test::Bytes before = test::ReadFileBytes(table);
  ASSERT_EQ(RunTool({"zap", table}).status, 0);
  const test::Bytes after = test::ReadFileBytes(table);
  const size_t header_length = test::Get16(before, 8);
  // What remains is the header and the single end-of-file byte.
  ASSERT_EQ(after.size(), header_length + 1);
  EXPECT_EQ(test::Get32(after, 4), 0u);
  // The comparison starts at byte 8 because the bytes before it hold the date of the last change
  // and the record count, which zap sets from 5 to 0.
  EXPECT_TRUE(std::equal(after.begin() + 8, after.begin() + header_length, before.begin() + 8))
      << "fields and flags as they were";
  EXPECT_EQ(RunTool({"tags", table}).out, "NAME,F,T,UPPER(NAME)\n\nOLD,T,F,AGE\nAGE > 3\n");
  ExpectSound(table);
  // Numbering starts again at 1, and the kept tag takes up the new record.
  ASSERT_EQ(RunTool({"append", table, "name=again", "age=9"}).status, 0);
  EXPECT_EQ(RunTool({"find", table, "NAME", "AGAIN"}).out, "1\n");
}

TEST(RewriteCommands, IndexTagsAreAddedDroppedAndRebuiltKeepingTheOthers) {
  test::TempDir dir;
  const std::string table = Members(dir, 5);
  ASSERT_EQ(RunTool({"index", table, "--add", "YOUNG,F,F,AGE", "AGE < 3"}).status, 0);
  EXPECT_EQ(RunTool({"tags", table}).out,
            "NAME,F,T,UPPER(NAME)\n\nOLD,T,F,AGE\nAGE > 3\nYOUNG,F,F,AGE\nAGE < 3\n");
  // The tag is named in lower case here, so this also shows that --drop ignores case.
  ASSERT_EQ(RunTool({"index", table, "--drop", "name"}).status, 0);
  EXPECT_EQ(RunTool({"tags", table}).out, "OLD,T,F,AGE\nAGE > 3\nYOUNG,F,F,AGE\nAGE < 3\n");
  // A record the index never saw, written by a program that does not keep it.
  test::Bytes bytes = test::ReadFileBytes(table);
  const size_t record_length = test::Get16(bytes, 10);
  bytes.pop_back();  // the end-of-file byte
  test::Bytes extra(bytes.end() - record_length, bytes.end());
  // Byte 0 of a record is its deletion mark, so byte 1 is the first letter of the name: name5
  // becomes zame5.
  extra[1] = 'z';
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  // The header still counts 5 records and the index has no entry for the sixth, so check must fail
  // until reindex has run.
  test::WriteFileBytes(table, bytes);
  EXPECT_NE(RunTool({"check", table}).status, 0);
  ASSERT_EQ(RunTool({"reindex", table}).status, 0);
  ExpectSound(table);

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  };
  // Requests that name a wrong or duplicate tag exit with 2; a key that does not compile or a
  // table that cannot be opened exits with 3.
  const Case cases[] = {
      {{"reindex", table, "NOPE"}, 2, "no tag \"NOPE\""},
      {{"index", table, "--drop", "NOPE"}, 2, "no tag \"NOPE\""},
      {{"index", table, "--add", "OLD,F,F,AGE", ""}, 2, "already has a tag \"OLD\""},
      {{"index", table, "--add", "BAD,F,F,NOSUCH", ""}, 3, "the index was not built"},
      {{"reindex", dir.file("absent.dbf")}, 3, "cannot open " + dir.file("absent.dbf") + ": No such file"},
  };
  // Each refused command must leave the index byte for byte as it is here, which shows that
  // nothing is written before the request is known to work.
  const test::Bytes index_before = test::ReadFileBytes(dir.file("members.mdx"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    test::ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFileBytes(dir.file("members.mdx")), index_before);
  }
  ASSERT_EQ(RunTool({"index", table, "--drop", "OLD"}).status, 0);
  ASSERT_EQ(RunTool({"index", table, "--drop", "YOUNG"}).status, 0);
  EXPECT_FALSE(fs::exists(dir.file("members.mdx"))) << "no tags left, no index file";
  EXPECT_EQ(test::ReadFileBytes(table)[28], 0) << "the table no longer says it has one";
}

TEST(RewriteCommands, RewritesAreRefusedWhileAnotherProgramUsesTheTableOrItsIndexIsDamaged) {
  test::TempDir dir;
  const std::string table = Members(dir, 4);
  // Gives pack a record to remove, so the unchanged table at the end shows that it was really
  // refused and did not just find nothing to do.
  ASSERT_EQ(RunTool({"delete", table, "1"}).status, 0);
  const test::Bytes before = test::ReadFileBytes(table);
  {
    const int holder = fork();
    if (holder == 0) {
      RunTool({"lock", table, "2", "--hold", "3"});
      _exit(0);
    }
    // The holder says "locked" on its own standard output; wait until its lock shows.
    for (int n = 0; n < 100 && RunTool({"lock", table, "2", "--hold", "0", "--wait", "0"}).status == 0; ++n) {
      usleep(20000);
    }
    // A lock on one record is enough to refuse all four commands, since each needs the table to
    // itself. With --wait 0 they give up at once and exit 4.
    for (const char* command : {"pack", "zap", "reindex", "repair"}) {
      SCOPED_TRACE(command);
      test::ToolRun run = RunTool({command, table, "--wait", "0"});
      EXPECT_EQ(run.status, 4) << run.err;
      EXPECT_NE(run.err.find("another program has it in exclusive use"), std::string::npos) << run.err;
    }
    kill(holder, SIGTERM);
    waitpid(holder, nullptr, 0);
  }
  test::Bytes index = test::ReadFileBytes(dir.file("members.mdx"));
  // With the index unreadable pack cannot learn which tags to rebuild, so it must stop with 3 and
  // leave the table alone.
  index[0] = 0x77;
  test::WriteFileBytes(dir.file("members.mdx"), index);
  test::ToolRun run = RunTool({"pack", table});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("the production index cannot be read"), std::string::npos) << run.err;
  EXPECT_EQ(test::ReadFileBytes(table), before);
}

TEST(RewriteCommands, RepairMakesTheHeaderTrueAndRebuildsTheIndex) {
  test::TempDir dir;
  const std::string table = Members(dir, 5);
  // What a killed writer leaves: records beyond the header's count, half a record, no 0x1A.
  test::Bytes bytes = test::ReadFileBytes(table);
  const size_t record_length = test::Get16(bytes, 10);
  bytes.pop_back();
  test::Bytes extra(bytes.end() - 2 * record_length, bytes.end());
  // Both copied records get a new first letter, at byte 1 of each, so name4 and name5 become xame4
  // and xame5. NAME is a unique tag, and the changed names give it two new keys.
  for (size_t at : {size_t{1}, record_length + 1}) extra[at] = 'x';
  bytes.insert(bytes.end(), extra.begin(), extra.end());
  bytes.insert(bytes.end(), extra.begin(), extra.begin() + record_length / 2);
  // The count is set to 0 while the file holds 5 + 2 whole records and a half, so the true number
  // can come only from the file's length.
  test::Put32(bytes, 4, 0);
  test::WriteFileBytes(table, bytes);
  EXPECT_EQ(Dump(table).size(), 7u) << "every command counts the whole records";
  EXPECT_NE(RunTool({"check", table}).status, 0);

  test::ToolRun run = RunTool({"repair", table});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, table + ": 7 records (the header said 0), 2 tags rebuilt\n");
  const test::Bytes repaired = test::ReadFileBytes(table);
  EXPECT_EQ(test::Get32(repaired, 4), 7u);
  // Seven whole records and the end-of-file byte: the half record has been cut off, not filled up
  // or counted.
  EXPECT_EQ(repaired.size(), test::Get16(repaired, 8) + 7 * record_length + 1);
  EXPECT_EQ(repaired.back(), 0x1A);
  ExpectSound(table);
}

// Kills at random moments of a run leave a table the tool and an independent reader accept,
// holding all of the change or none of it. The command runs on members.* copied afresh from
// original.* in `dir`: once whole, to time it, then 20 times killed after a random part of that
// time; after each kill `sound` checks what is left (the check first finishes or undoes what the
// killed run left).
void KillAtRandomMoments(const test::TempDir& dir, const std::vector<std::string>& command, unsigned seed,
                         const std::function<void(const std::string& table)>& sound) {
  const std::string table = dir.file("members.dbf");
  // Overwrites what the previous attempt left in the three files, so each kill starts from the
  // same table.
  auto fresh_copy = [&] {
    for (const char* extension : {".dbf", ".dbt", ".mdx"}) {
      fs::copy_file(dir.file(std::string("original") + extension), dir.file(std::string("members") + extension),
                    fs::copy_options::overwrite_existing);
    }
  };
  std::vector<std::string> arguments = command;
  // The table goes right after the command's name: import and more.csv become import, members.dbf,
  // more.csv.
  arguments.insert(arguments.begin() + 1, table);
  fresh_copy();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunTool(arguments).status, 0);
  const long full_run = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - started).count();
  // The seed fixes the random sequence, but the delays also depend on the measured time, so they
  // differ between test runs.
  std::mt19937 random(seed);
  for (int attempt = 0; attempt < 20; ++attempt) {
    fresh_copy();
    // Both ends are possible: a delay of 0 may kill the command before it has done anything, and a
    // long one may come after it has finished. So `sound` has to accept the unchanged and the
    // fully changed table.
    const long delay = std::uniform_int_distribution<long>(0, full_run)(random);
    SCOPED_TRACE("killed after " + std::to_string(delay) + " of " + std::to_string(full_run) + " us");
    test::RunToolKilledAfter(arguments, delay);
    // This must come before `sound`, which reads the files directly and through a reader that
    // knows nothing of the tool's unfinished work.
    ExpectSound(table);
    sound(table);
  }
}

TEST(RewriteCommands, KilledPacksLeaveTheOldTableOrTheNewOne) {
  test::TempDir dir;
  Members(dir, 1500, "original.dbf", 7);
  // Asked once, so that Python is not started an extra time for each of the 20 kills.
  const bool independent = HaveIndependentReader();
  KillAtRandomMoments(dir, {"pack"}, 23, [&](const std::string& table) {
    const size_t count = Dump(table).size();
    // Every seventh record from the first is deleted, 1, 8 and so on up to 1499, which makes 215.
    // The old table therefore has 1500 records and the packed one 1285; a number in between would
    // mean a partial pack.
    EXPECT_TRUE(count == 1500 || count == 1500 - 215) << count;
    // Dump counts the whole records in the file whatever the header says, so the header's own
    // count is compared separately.
    EXPECT_EQ(test::Get32(test::ReadFileBytes(table), 4), count);
    if (independent) {
      // The reader passes over deleted records, so it finds 1285 in the old table and in the new
      // one.
      EXPECT_EQ(IndependentCount(table), 1500 - 215);
    }
  });
}

TEST(RewriteCommands, KilledImportsAddAllTheirRecordsOrNone) {
  test::TempDir dir;
  Members(dir, 10, "original.dbf");
  std::string csv = "name,age,notes\n";
  // Names, ages and memos carry on the pattern of the first 10 records, so the new names are
  // distinct in the unique tag and the independent reader can check the new memos too.
  for (int i = 11; i <= 1000; ++i) {
    csv += "name" + std::to_string(i) + "," + std::to_string(i) + "," + (i % 2 ? "memo of " + std::to_string(i) : "") + "\n";
  }
  test::WriteFileBytes(dir.file("more.csv"), test::Bytes(csv.begin(), csv.end()));
  const bool independent = HaveIndependentReader();
  KillAtRandomMoments(dir, {"import", dir.file("more.csv")}, 6, [&](const std::string& table) {
    const size_t count = Dump(table).size();
    // The file adds 990 records to the 10 present, so 1000 is the only other permitted count.
    EXPECT_TRUE(count == 10 || count == 1000) << count;
    EXPECT_EQ(test::Get32(test::ReadFileBytes(table), 4), count);
    if (independent) {
      EXPECT_EQ(IndependentCount(table), static_cast<int>(count));
    }
  });
}

TEST(RewriteCommands, AlterCopiesEveryRecordIntoTheNewStructure) {
  test::TempDir dir;
  // With 4 as the interval, records 1 and 5 are deleted, so the copy can be checked for deletion
  // marks as well as values.
  const std::string table = Members(dir, 5, "members.dbf", 4);
  test::ToolRun run = RunTool({"alter", table, "--add", "born, D, 8, 0", "--rename", "name=who", "--resize", "age, N, 8, 2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "5 records copied into the new structure\n");
  // UPPER(NAME) loses its field when NAME becomes WHO, so that tag goes, with a message. OLD uses
  // AGE, which is only resized, and stays.
  EXPECT_NE(run.err.find("tag NAME is dropped: UPPER(NAME) no longer compiles"), std::string::npos) << run.err;
  const json records = Dump(table);
  ASSERT_EQ(records.size(), 5u);
  // Deleted records are copied with their mark. AGE reads as 1.0 because it now has two decimals,
  // and the added date is blank, which dump shows as null.
  EXPECT_EQ(records[0], json::parse(R"({"_recno":1,"_deleted":true,"WHO":"name1","AGE":1.0,"NOTES":"memo of 1","BORN":null})"));
  EXPECT_EQ(records[4]["_deleted"], true);
  EXPECT_EQ(records[3]["NOTES"], nullptr);
  EXPECT_EQ(RunTool({"tags", table}).out, "OLD,T,F,AGE\nAGE > 3\n");
  ExpectSound(table);
  if (HaveIndependentReader()) {
    // Records 2, 3 and 4 are the undeleted ones, and their memos must still match their ages.
    EXPECT_EQ(IndependentCount(table), 3);
  }
  ASSERT_EQ(RunTool({"alter", table, "--drop", "notes"}).status, 0);
  EXPECT_FALSE(fs::exists(dir.file("members.dbt"))) << "no memo field, no memo file";
  // The first byte tells readers what kind of table this is; 0x03 is a table without a memo file,
  // so they do not look for one.
  EXPECT_EQ(test::ReadFileBytes(table)[0], 0x03);

  const test::Bytes before = test::ReadFileBytes(table);
  struct Case {
    std::vector<std::string> changes;
    int status;
    const char* error;
  };
  // AGE has two decimals by now, so 1.00 does not fit into two characters, and name1 does not fit
  // into three. NOTES is already gone, so dropping who, age and born would leave no field. The
  // last case gives no change at all.
  const Case cases[] = {
      {{"--resize", "age, C, 2, 0"}, 2, "record 1: text too long for AGE (C 2)"},
      {{"--resize", "who, C, 3, 0"}, 2, "record 1: text too long for WHO (C 3)"},
      {{"--drop", "title"}, 2, "no field \"title\""},
      {{"--rename", "title=x"}, 2, "no field \"title\""},
      {{"--rename", "who=age"}, 2, "a field AGE exists already"},
      {{"--add", "age, N, 3, 0"}, 2, "a field AGE exists already"},
      {{"--add", "wide, C, 300, 0"}, 2, "a C field is 1 to 254 long"},
      {{"--drop", "who", "--drop", "age", "--drop", "born"}, 2, "at least one field"},
      {{}, 2, "--add, --drop, --rename or --resize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> arguments = {"alter", table};
    arguments.insert(arguments.end(), c.changes.begin(), c.changes.end());
    run = RunTool(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    // Even a refusal that is found while reading the records must come before the table is
    // touched.
    EXPECT_EQ(test::ReadFileBytes(table), before);
  }
}

TEST(RewriteCommands, KilledAltersLeaveTheOldStructureOrTheNewOne) {
  test::TempDir dir;
  Members(dir, 600, "original.dbf", 5);
  const bool independent = HaveIndependentReader();
  KillAtRandomMoments(dir, {"alter", "--add", "extra, C, 4, 0"}, 4, [&](const std::string& table) {
    const json records = Dump(table);
    // ASSERT leaves only this lambda, but that is enough to keep records[0] from being read in an
    // empty result.
    ASSERT_EQ(records.size(), 600u);
    // A dumped record has _recno, _deleted and its fields: 5 members with the old three fields, 6
    // once EXTRA is there.
    EXPECT_TRUE(records[0].size() == 5 || records[0].size() == 6) << records[0];
    if (independent) {
      // Every fifth record is deleted, 120 of 600, and alter keeps the marks, so 480 are left in
      // either structure.
      EXPECT_EQ(IndependentCount(table), 480);
    }
  });
}

}  // namespace
}  // namespace sorvel
