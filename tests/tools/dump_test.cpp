/*
 * Runs the sorvel tool as a separate process and checks what dump, count and find print, along
 * with their exit status and error text. Tables come from three sources: bytes assembled by the
 * table builders, the tool's own create, append, import and index commands, and fixture files
 * written by other software. Most checks go from a table path through a tool run to parsed JSON or
 * exact output text. The last test adds a forked child, so that a long dump and an append overlap
 * on one table.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using Json = nlohmann::json;

// A failed run is recorded and gives a null Json, whose size is 0, so callers that assert the
// record count stop there instead of indexing into nothing. Parsing is skipped in that case
// because it would throw.
Json DumpJson(const std::string& table, std::vector<std::string> options = {}) {
  std::vector<std::string> arguments = {"dump", table, "--format", "json"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  test::ToolRun run = test::RunTool(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.status == 0 ? Json::parse(run.out) : Json();
}

std::string Fixture(const std::string& name) {
  const std::string folder = test::PublicFixtures();
  return folder.empty() ? "" : folder + "/" + name;
}

// A small table of every type: two records, the second deleted; the first has a memo.
std::string MixedTable(const test::TempDir& dir) {
  // The first 512 bytes are the memo file's header block, and the block size is stored at offset
  // 20. The note appended after it therefore begins block 1, which is the number the first
  // record's NOTE field holds.
  test::Bytes memo(512, 0);
  test::Put16(memo, 20, 512);
  const std::string note = "une note \x82";  // OEM
  // The length in the memo header counts its own 8 bytes: the note has 10 bytes, so 18 is stored.
  // Just the low length byte is filled in, which limits a note here to 247 bytes.
  const test::Bytes header = {0xFF, 0xFF, 0x08, 0x00, static_cast<uint8_t>(note.size() + 8), 0, 0, 0};
  memo.insert(memo.end(), header.begin(), header.end());
  memo.insert(memo.end(), note.begin(), note.end());
  test::WriteFileBytes(dir.file("mixed.dbt"), memo);
  // The field widths add up to 6 + 7 + 19 + 1 + 8 + 10 + 2 = 53, and each text must fill them
  // exactly, or the later fields shift. NAME is there twice on purpose, to show how a dump treats
  // a repeated name.
  test::Bytes table = test::StandardTable(
      0x8B,
      {{"NAME", 'C', 6}, {"PRICE", 'N', 7, 2}, {"BIG", 'N', 19}, {"OK", 'L', 1},
       {"DAY", 'D', 8}, {"NOTE", 'M', 10}, {"NAME", 'C', 2}},
      {std::string("caf\x82, ") + "  12.50" + "1234567890123456789" + "T" + "20240229" +
           "         1" + "x ",
       std::string("a\"b   ") + "-1.5   " + "                  1" + "F" + "        " +
           "          " + "  "});
  // StandardTable gives all records the same flag, so the deletion mark is patched in afterwards.
  // The header takes 32 + 7 * 32 + 1 = 257 bytes and a record 54, so the second record's flag is
  // at 311.
  table[test::Get16(table, 8) + test::Get16(table, 10)] = '*';
  test::WriteFileBytes(dir.file("mixed.dbf"), table);
  return dir.file("mixed.dbf");
}

TEST(SorvelDump, ShowsTypedValuesAsJson) {
  test::TempDir dir;
  const std::string table = MixedTable(dir);
  const test::Bytes before = test::ReadFileBytes(table);
  const Json records = DumpJson(table);
  ASSERT_EQ(records.size(), 2u);
  // Keys of a JSON object must differ, so the second NAME is expected as NAME_2. The OEM byte 0x82
  // must come out as é both in the field and in the memo, and the padding after the comma must be
  // gone.
  EXPECT_EQ(records[0], Json::parse(R"({"_recno":1,"_deleted":false,"NAME":"café,",
      "PRICE":12.5,"BIG":1234567890123456789,"OK":true,"DAY":"2024-02-29","NOTE":"une note é",
      "NAME_2":"x"})"));
  // Blank date and memo fields become null, while a blank text field becomes an empty string.
  // PRICE is stored left-aligned here and must still read as -1.5.
  EXPECT_EQ(records[1], Json::parse(R"({"_recno":2,"_deleted":true,"NAME":"a\"b",
      "PRICE":-1.5,"BIG":1,"OK":false,"DAY":null,"NOTE":null,"NAME_2":""})"));
  EXPECT_EQ(DumpJson(table, {"--hide-deleted"}).size(), 1u);
  EXPECT_EQ(test::ReadFileBytes(table), before) << "dumping leaves the table as it was";
}

TEST(SorvelDump, WritesCsvAndText) {
  test::TempDir dir;
  const std::string table = MixedTable(dir);
  test::ToolRun csv = test::RunTool({"dump", table, "--format", "csv", "--hide-deleted"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // CSV keeps the repeated column name as it is and shows PRICE with its two decimals, where JSON
  // has 12.5. The name is quoted because it contains a comma.
  EXPECT_EQ(csv.out,
            "_recno,_deleted,NAME,PRICE,BIG,OK,DAY,NOTE,NAME\r\n"
            "1,false,\"café,\",12.50,1234567890123456789,true,2024-02-29,une note é,x\r\n");
  test::ToolRun text = test::RunTool({"dump", table});
  ASSERT_EQ(text.status, 0) << text.err;
  // The stored text is -1.5; the expected -1.50 comes from the field's two decimals.
  EXPECT_NE(text.out.find("Record 2 (deleted)\n  NAME       a\"b\n  PRICE      -1.50\n"),
            std::string::npos)
      << text.out;
}

TEST(SorvelDump, ListsEveryRecordInRecordOrderUnlessATagIsAsked) {
  test::TempDir dir;
  const std::string table = dir.file("codes.dbf");
  ASSERT_EQ(test::RunTool({"create", table, "code, C, 4, 0", "n, N, 3, 0"}).status, 0);
  for (const char* code : {"b", "a", "b", "c"}) {
    ASSERT_EQ(test::RunTool({"append", table, std::string("code=") + code}).status, 0);
  }
  // The arguments after the table come in pairs, a tag definition and its FOR condition. CODE is
  // unique and LATE takes just the records whose code is b.
  ASSERT_EQ(test::RunTool({"index", table, "CODE,F,T,CODE", "", "LATE,F,F,CODE", "CODE = \"b\""})
                .status, 0);
  auto numbers = [](const Json& records) {
    std::vector<int> list;
    for (const Json& record : records) list.push_back(record["_recno"]);
    return list;
  };
  EXPECT_EQ(numbers(DumpJson(table)), (std::vector<int>{1, 2, 3, 4}))
      << "the unique first tag does not control a plain dump";
  struct Case {
    const char* tag;
    std::vector<int> records;
    const char* note;
  };
  // The codes are b, a, b, c in records 1 to 4. The unique tag keeps the first b, so key order a,
  // b, c gives records 2, 1, 4 and leaves out 3. LATE holds records 1 and 3. Because a tag can
  // hide records this way, the tool is expected to say so on its error output.
  const Case cases[] = {
      {"CODE", {2, 1, 4}, "tag CODE (unique) leaves out 1 of 4 records"},
      {"LATE", {1, 3}, "tag LATE (FOR CODE=\"b\") leaves out 2 of 4 records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    test::ToolRun run = test::RunTool({"dump", table, "--format", "json", "--order", c.tag});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(numbers(Json::parse(run.out)), c.records);
    EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
  }
}

TEST(SorvelDump, ChoosesRecordsAndFieldsAndCountsThem) {
  test::TempDir dir;
  const std::string table = dir.file("people.dbf");
  ASSERT_EQ(test::RunTool({"create", table, "name, C, 8, 0", "age, N, 3, 0"}).status, 0);
  // These become records 1 to 5 in file order, with anna (record 3) deleted. The two ages of 20
  // and the names that begin with "an" are what the cases below depend on.
  const std::string csv = "_deleted,name,age\nfalse,ann,30\nfalse,bob,20\ntrue,anna,40\nfalse,bo,20\nfalse,ann,50\n";
  test::WriteFileBytes(dir.file("in.csv"), test::Bytes(csv.begin(), csv.end()));
  ASSERT_EQ(test::RunTool({"import", table, dir.file("in.csv")}).status, 0);
  ASSERT_EQ(test::RunTool({"index", table, "NAME,F,F,NAME", "", "AGE,F,F,AGE", ""}).status, 0);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string error;
  };
  // With --order AGE, the equal ages come in record order, 2 before 4. NAME = "an" compares as a
  // prefix, so it matches ann. A plain find for ann also reaches anna in key order, giving 1, 5,
  // 3, and --exact drops the 3. Status 1 stands for a record or key that is not there, status 2
  // for a bad field, expression or option value.
  const Case cases[] = {
      {{"dump", table, "--format", "csv", "--for", "AGE > 20 .AND. .NOT. DELETED()", "--fields", "age,NAME"}, 0,
       "_recno,_deleted,AGE,NAME\r\n1,false,30,ann\r\n5,false,50,ann\r\n", ""},
      {{"dump", table, "--format", "csv", "--recno", "4", "--fields", "name"}, 0, "_recno,_deleted,NAME\r\n4,false,bo\r\n", ""},
      {{"dump", table, "--format", "csv", "--limit", "2", "--order", "AGE", "--fields", "age"}, 0,
       "_recno,_deleted,AGE\r\n2,false,20\r\n4,false,20\r\n", ""},
      {{"dump", table, "--format", "csv", "--hide-deleted", "--for", "NAME = \"an\"", "--fields", "name"}, 0,
       "_recno,_deleted,NAME\r\n1,false,ann\r\n5,false,ann\r\n", ""},
      {{"count", table}, 0, "5\n", ""},
      {{"count", table, "--for", "AGE = 20"}, 0, "2\n", ""},
      {{"count", table, "--hide-deleted", "--for", "NAME = \"an\""}, 0, "2\n", ""},
      {{"find", table, "NAME", "ann", "--all"}, 0, "1\n5\n3\n", ""},
      {{"find", table, "NAME", "ann", "--all", "--exact"}, 0, "1\n5\n", ""},
      {{"find", table, "AGE", "20", "--all"}, 0, "2\n4\n", ""},
      {{"find", table, "AGE", "21", "--all"}, 1, "", ""},
      {{"dump", table, "--recno", "6"}, 1, "", "no record 6 (the table has 5 records)"},
      {{"dump", table, "--fields", "name,title"}, 2, "", "no field \"title\""},
      {{"dump", table, "--for", "TITLE = 1"}, 2, "", "no field \"TITLE\""},
      {{"count", table, "--for", "AGE + 1"}, 2, "", "is not logical"},
      {{"dump", table, "--limit", "0"}, 2, "", "--limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
    test::ToolRun run = test::RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

TEST(SorvelDump, ReadsTablesWrittenByOtherSoftware) {
  if (test::PublicFixtures().empty()) GTEST_SKIP() << "no public fixtures beside the project";
  const Json tiny = DumpJson(Fixture("dbase_03.dbf"));
  ASSERT_EQ(tiny.size(), 14u);
  EXPECT_EQ(tiny[0]["POINT_ID"], "0507121");
  EXPECT_EQ(tiny[0]["DATE_VISIT"], "2005-07-12");
  EXPECT_EQ(tiny[0]["MAX_PDOP"], 5.2);
  EXPECT_EQ(tiny[0]["POINT_ID_2"], 401) << "a second field of the same name keeps its value";

  const Json shop = DumpJson(Fixture("dbase_83.dbf"));
  ASSERT_EQ(shop.size(), 67u);
  // DESC is filled from the dumped record itself, so this comparison leaves it out in effect; the
  // memo text is compared separately by its beginning.
  const Json first = {{"_recno", 1}, {"_deleted", false}, {"ID", 87}, {"CATCOUNT", 2},
                      {"AGRPCOUNT", 0}, {"PGRPCOUNT", 0}, {"ORDER", 87}, {"CODE", "1"},
                      {"NAME", "Assorted Petits Fours"},
                      {"THUMBNAIL", "graphics/00000001/t_1.jpg"},
                      {"IMAGE", "graphics/00000001/1.jpg"}, {"PRICE", 0.0}, {"COST", 0.0},
                      {"DESC", shop[0]["DESC"]}, {"WEIGHT", 5.51}, {"TAXABLE", true},
                      {"ACTIVE", true}};
  EXPECT_EQ(shop[0], first);
  EXPECT_EQ(shop[0]["DESC"].get<std::string>().substr(0, 74),
            "Our Original assortment...a little taste of heaven for everyone.  Let us\r\n");
  EXPECT_EQ(shop[9]["DESC"].get<std::string>().substr(0, 48),
            "Once tasted you will understand why we won The\r\n");
  EXPECT_EQ(shop[9]["ID"], 34);
  EXPECT_EQ(shop[9]["CODE"], "AB01");
  EXPECT_EQ(shop[9]["NAME"], "Apricot Brandy Fruitcake");
  EXPECT_EQ(shop[9]["PRICE"], 37.95);
  EXPECT_EQ(shop[9]["COST"], 37.95);
  EXPECT_EQ(shop[9]["WEIGHT"], 0.0);
  EXPECT_EQ(shop[9]["TAXABLE"], false);
  EXPECT_EQ(shop[9]["ACTIVE"], true);

  const Json people = DumpJson(Fixture("dbase_f5.dbf"));
  ASSERT_EQ(people.size(), 975u);
  // The two extra keys are _recno and _deleted, beside the 59 fields.
  EXPECT_EQ(people[0].size(), 2u + 59);
  EXPECT_EQ(people[0]["NOM"], "joan-ramon");
  EXPECT_EQ(people[0]["COMN"], "baix penedès") << "OEM text shown as UTF-8";
  EXPECT_EQ(people[0]["DATN"], "1951-01-13");
  EXPECT_EQ(people[0]["DATB"], nullptr);
  EXPECT_EQ(people[0]["OBSE"], nullptr) << "no memo";
  EXPECT_EQ(people[3]["OBSE"].get<std::string>().substr(0, 24), "josé vicente salvador\r\n")
      << "OEM memo text shown as UTF-8";
}

// A dump in tag order reads as one registered reader for runs of steps; a writer that comes while
// it runs still gets in within its wait, and the dump still lists every record once in order.
TEST(SorvelDump, AWalkInTagOrderLetsAWriterInWhileItRuns) {
  test::TempDir dir;
  const std::string table = dir.file("many.dbf");
  constexpr int kRecords = 300'000;
  std::vector<std::string> records;
  for (int n = 0; n < kRecords; ++n) {
    char name[16];
    // The unsigned product wraps and scatters the names, so tag order differs from record order: n
    // = 1 gives N654435761. Nine zero-padded digits make text order equal number order and fill
    // the ten-character field exactly.
    std::snprintf(name, sizeof name, "N%09d", static_cast<int>((n * 2654435761u) % 1'000'000'000u));
    records.emplace_back(name);
  }
  // Writing the file in one go avoids starting the tool 300,000 times.
  test::WriteFileBytes(table, test::StandardTable(0x03, {{"NAME", 'C', 10}}, records));
  ASSERT_EQ(test::RunTool({"index", table, "NAME,F,F,NAME", ""}).status, 0);

  // The child runs the dump and checks it by itself. A gtest failure recorded there would not
  // reach the parent, so the verdict travels as its exit status, and _exit keeps the child from
  // returning into the rest of the test and removing the shared folder.
  const pid_t dumper = fork();
  if (dumper == 0) {
    const test::ToolRun run = test::RunTool({"dump", table, "--format", "csv", "--order", "NAME"});
    size_t lines = 0;
    std::string previous;
    bool ordered = true;
    for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = run.out.substr(at, end - at);  // _recno,_deleted,NAME
      const std::string name = line.substr(line.rfind(',') + 1);
      ordered = ordered && (lines < 2 || previous <= name);
      previous = name;
      ++lines;
    }
    // The header line, the records, and at most the one the writer added.
    _exit(run.status == 0 && ordered && lines >= kRecords + 1 ? 0 : 1);
  }
  // Gives the dump time to start walking before the writer arrives.
  usleep(300'000);
  const test::ToolRun append = test::RunTool({"--wait", "3", "append", table, "NAME=ZZZ"});
  int status = 0;
  // With WNOHANG, 0 means the child is still running. If it has ended, this call already reaps it
  // and fills in status, so the blocking wait below must be skipped in that case.
  const bool dump_still_running = waitpid(dumper, &status, WNOHANG) == 0;
  EXPECT_EQ(append.status, 0) << append.err;
  if (!dump_still_running) std::cerr << "note: the dump ended before the writer came\n";
  if (dump_still_running) ASSERT_EQ(waitpid(dumper, &status, 0), dumper);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the dump failed or lost its order";
}

}  // namespace
}  // namespace sorvel
