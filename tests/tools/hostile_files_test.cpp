// The tool among files another user or a damaged disk left behind: a link or a pipe where the
// semaphore belongs, headers whose lengths lie, bytes after the records that are not records.
// Nothing outside the table is written and no record is lost on a success exit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "../engine/child_process.h"
#include "engine/dbf4.h"
#include "index/svndx.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::RunTool;

// A record is the deletion flag plus 5 + 3 bytes, so its length is 9.
const std::vector<test::FieldSpec> kPeople = {{"NAME", 'C', 5}, {"AGE", 'N', 3}};
// The fixed header, two 32-byte descriptors and the byte that ends them make 97.
constexpr size_t kPeopleHeader = 32 + 2 * 32 + 1;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(HostileFiles, ALinkOrAPipeWhereTheSemaphoreBelongsIsRefusedAndNothingIsTruncated) {
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a link");
    test::TempDir dir;
    const std::string table = dir.file("t.dbf");
    ASSERT_EQ(RunTool({"create", table, "NAME,C,5,0"}).status, 0);
    ASSERT_EQ(RunTool({"append", table, "NAME=ann"}).status, 0);
    // With an index, the later append and the ordered dump have to take the semaphore. The index
    // is built first because the link or pipe would stand in the way of this command too.
    ASSERT_EQ(RunTool({"index", table, "NAME,F,F,NAME", ""}).status, 0);
    const std::string precious = dir.file("precious");
    test::WriteFileBytes(precious, Text("keep me"));
    const std::string semaphore = dir.file("t.@S@");
    // Both calls fail if the name exists, so the assertion also requires that the commands above
    // left no semaphore file behind. Opening the link with truncation would empty precious, and
    // opening a pipe can block until its other end is opened.
    ASSERT_EQ(pipe ? mkfifo(semaphore.c_str(), 0600) : symlink(precious.c_str(), semaphore.c_str()), 0);
    const Bytes before = test::ReadFileBytes(table);

    test::ToolRun run = RunTool({"append", table, "NAME=bob"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("Semaphore is not a regular file: " + semaphore), std::string::npos) << run.err;
    // A dump in record order reads the table alone; through a tag it meets the semaphore.
    run = RunTool({"dump", table});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("ann"), std::string::npos) << run.out;
    run = RunTool({"dump", table, "--order", "NAME"});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("Semaphore is not a regular file"), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFileBytes(precious), Text("keep me"));
    EXPECT_EQ(test::ReadFileBytes(table), before);
  }
}

TEST(HostileFiles, HeadersWhoseLengthsDisagreeWithTheFieldsAreRefusedBeforeAnyWrite) {
  // Forty records, so that every header length below still lies inside the file.
  const Bytes good = test::StandardTable(0x03, kPeople, std::vector<std::string>(40, "alice 42"));
  struct Case {
    const char* what;
    size_t at;
    uint16_t value;
    const char* reason;
  };
  // Offset 8 holds the header length and offset 10 the record length; the right values are 97 and
  // 9. 361 is 97 + 264, one byte more than the backlink that the next test accepts, and 96 leaves
  // no room for the byte that ends the descriptors.
  const Case cases[] = {
      {"record length 0xFFFF", 10, 0xFFFF, "(Field lengths do not add up to the record length)"},
      {"record length one short", 10, 8, "(Field lengths do not add up to the record length)"},
      {"header length past any backlink", 8, kPeopleHeader + 264,
       "(Header length 361 does not fit 2 fields (97))"},
      {"header length inside the descriptors", 8, kPeopleHeader - 1,
       "(Header length 96 does not fit 2 fields (97))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    Bytes bytes = good;
    test::Put16(bytes, c.at, c.value);
    const std::string table = dir.file("t.dbf");
    test::WriteFileBytes(table, bytes);
    // Commands that read are refused like those that write, since record positions are computed
    // from these same lengths.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"dump", table}, {"append", table, "NAME=eve"},
          {"replace", table, "1", "NAME=eve"}, {"info", table}}) {
      SCOPED_TRACE(command[0]);
      const test::ToolRun run = RunTool(command);
      EXPECT_EQ(run.status, 3);
      EXPECT_NE(run.err.find("Error # 210"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    EXPECT_EQ(test::ReadFileBytes(table), bytes);
  }
}

TEST(HostileFiles, ABacklinkAfterTheDescriptorsStillOpens) {
  test::TempDir dir;
  Bytes bytes = test::StandardTable(0x03, kPeople, {"alice 42"});
  // The 263 bytes go between the descriptors and the first record, so the header length must grow
  // with them to 360, or record 1 would be looked for among the inserted zeros.
  bytes.insert(bytes.begin() + kPeopleHeader, 263, 0);
  test::Put16(bytes, 8, kPeopleHeader + 263);
  test::WriteFileBytes(dir.file("t.dbf"), bytes);
  const test::ToolRun run = RunTool({"dump", dir.file("t.dbf"), "--raw"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1   alice 42\n");
}

TEST(HostileFiles, BytesAfterTheLastRecordAreNotTakenForRecords) {
  test::TempDir dir;
  const std::string table = dir.file("t.dbf");
  ASSERT_EQ(RunTool({"create", table, "NAME,C,5,0", "AGE,N,3,0"}).status, 0);
  for (const char* name : {"NAME=ann", "NAME=bob", "NAME=cy"}) ASSERT_EQ(RunTool({"append", table, name}).status, 0);
  ASSERT_EQ(RunTool({"index", table, "NAME,F,F,NAME", ""}).status, 0);
  Bytes bytes = test::ReadFileBytes(table);
  ASSERT_EQ(bytes.back(), 0x1A);
  // The end mark is removed so that the letters follow the last record directly. With 9-byte
  // records, 4096 bytes would pass for 455 more if the file size decided the count. The letters
  // contain no newline, so counting newlines in the dump still counts records.
  bytes.pop_back();
  for (int n = 0; n < 4096; ++n) bytes.push_back(static_cast<uint8_t>('A' + n % 26));
  test::WriteFileBytes(table, bytes);

  test::ToolRun run = RunTool({"dump", table, "--raw"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << run.out;
  // Trailing bytes are a finding, so check ends with 1 although the tag itself is in order.
  run = RunTool({"check", table});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "table: 3 records, 4096 bytes after the last record are no records\n"
                     "NAME: 3 entries, ok\n");
  run = RunTool({"info", table, "--json"});
  const auto info = nlohmann::json::parse(run.out);
  EXPECT_EQ(info["records"], 3);
  EXPECT_EQ(info["bytes_after_records"], 4096);

  // The next record goes where the header's count ends, over the garbage.
  run = RunTool({"append", table, "NAME=dee"});
  EXPECT_EQ(run.out, "4\n") << run.err;
  run = RunTool({"dump", table, "--raw"});
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
  // Offset 4 is the header's record count. It has to grow with the append, or the new record would
  // itself lie after the last one.
  EXPECT_EQ(test::Get32(test::ReadFileBytes(table), 4), 4u);
  EXPECT_NE(RunTool({"check", table}).out.find("NAME: 4 entries, ok"), std::string::npos);
}

TEST(HostileFiles, InfoAndCheckCountTheRecordsTheFileHolds) {
  test::TempDir dir;
  Bytes bytes = test::StandardTable(0x03, kPeople, {"alice 42", "bob    7"});
  // This is the opposite of the test above: the header counts more records than the file has.
  // Between them they pin down that the smaller number is used, 2 instead of 1040 here and 3
  // there.
  test::Put32(bytes, 4, 1040);
  test::WriteFileBytes(dir.file("t.dbf"), bytes);
  test::ToolRun run = RunTool({"info", dir.file("t.dbf")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  records           2\n  header count      1040 (the file holds 2)\n"),
            std::string::npos)
      << run.out;
  run = RunTool({"check", dir.file("t.dbf")});
  EXPECT_EQ(run.status, 1);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // leaves later lines open.
  EXPECT_EQ(run.out.rfind("table: 2 records, the header counts 1040\n", 0), 0u) << run.out;
}

TEST(HostileFiles, AWriterThatALiveReaderKeepsOutFailsWithTheLockStatusAfterItsWait) {
  test::TempDir dir;
  const std::string table = dir.file("t.dbf");
  ASSERT_EQ(RunTool({"create", table, "NAME,C,5,0"}).status, 0);
  ASSERT_EQ(RunTool({"append", table, "NAME=ann"}).status, 0);
  ASSERT_EQ(RunTool({"index", table, "NAME,F,F,NAME", ""}).status, 0);
  // The reader uses the engine directly: it opens the table and its index in work area 1 and then
  // takes the read semaphore. Failures show in error_state, so it reports success only with an
  // ErrorCode of 0. Being a local of the test body, it lives until after the append below.
  test::HoldingChild reader([&] {
    Select(1);
    USE(table);
    if (error_state.ErrorCode != 0 || !SetIndexTo("")) return false;
    SetReadSemaphoreProc(true);
    return error_state.ErrorCode == 0;
  });
  ASSERT_TRUE(reader.succeeded());
  const Bytes before = test::ReadFileBytes(table);
  const auto start = std::chrono::steady_clock::now();
  // Status 4 tells a lock failure from the status 3 of other errors. The limit of 8 seconds is
  // loose: it shows that the wait ends, not its exact length.
  const test::ToolRun run = RunTool({"append", table, "NAME=bob", "--wait", "1"});
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_NE(run.err.find("Lock failed [index semaphore of " + table + "]"), std::string::npos) << run.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  EXPECT_EQ(test::ReadFileBytes(table), before);
}

// A table of 300 names with two tags, full leaves and branches above them.
std::string IndexedNames(const test::TempDir& dir) {
  const std::string table = dir.file("t.dbf");
  EXPECT_EQ(RunTool({"create", table, "NAME,C,5,0"}).status, 0);
  std::string csv = "NAME\n";
  // n1000 to n1299 fill the field's five characters exactly, so no name is cut and no two keys are
  // equal.
  for (int n = 0; n < 300; ++n) csv += "n" + std::to_string(1000 + n) + "\n";
  test::WriteFileBytes(dir.file("rows.csv"), Text(csv));
  EXPECT_EQ(RunTool({"import", table, dir.file("rows.csv")}).status, 0);
  // A tag takes two arguments, its definition and the condition that selects its records.
  EXPECT_EQ(RunTool({"index", table, "NAME,F,F,NAME", "", "UP,F,F,UPPER(NAME)", ""}).status, 0);
  return table;
}

TEST(HostileFiles, WritesThatATagCannotTakeLeaveTableAndTagsAsTheyWere) {
  test::TempDir dir;
  const std::string table = IndexedNames(dir);
  // The second tag's root, a branch, names itself as its first child: every key below all the
  // others meets the cycle, after the first tag has taken it.
  Bytes index = test::ReadFileBytes(dir.file("t.mdx"));
  // Directory entries are 32 bytes long from offset 512, with the first tag at 512 + 32 and the
  // second at 512 + 64. An entry starts with the number of the tag's header block, in units of 512
  // bytes, and that block starts with the number of the root. The root's first child pointer is at
  // its byte 8.
  const size_t anchor = test::Get32(index, 512 + 2 * 32) * 512;
  const uint32_t root = test::Get32(index, anchor);
  test::Put32(index, root * 512 + 8, root);
  test::WriteFileBytes(dir.file("t.mdx"), index);
  const Bytes before = test::ReadFileBytes(table);

  // "A" sorts before N1000, so the search in the second tag takes the first child and arrives at
  // the root again. The first tag has the new key by then; its 300 entries below show that the key
  // was taken out.
  const test::ToolRun run = RunTool({"append", table, "NAME=a"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("Error # 222"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the record was not added"), std::string::npos) << run.err;
  EXPECT_EQ(test::ReadFileBytes(table), before);
  const test::ToolRun check = RunTool({"check", table});
  EXPECT_NE(check.out.find("NAME: 300 entries, ok"), std::string::npos) << check.out;

  // A rewrite meets the damage before it writes anything.
  const Bytes index_before = test::ReadFileBytes(dir.file("t.mdx"));
  // Here the index must stay the same byte for byte too, while after the append above the tag NAME
  // is judged by its entries.
  const test::ToolRun replace = RunTool({"replace", table, "1", "NAME=a"});
  EXPECT_EQ(replace.status, 3);
  EXPECT_NE(replace.err.find("Error # 222"), std::string::npos) << replace.err;
  EXPECT_EQ(test::ReadFileBytes(table), before);
  EXPECT_EQ(test::ReadFileBytes(dir.file("t.mdx")), index_before);
}

TEST(HostileFiles, WritesRefuseADamagedIndexAndReindexBuildsItFromItsOwnDefinitions) {
  test::TempDir dir;
  const std::string table = dir.file("t.dbf");
  ASSERT_EQ(RunTool({"create", table, "NAME,C,5,0"}).status, 0);
  for (const char* name : {"NAME=ann", "NAME=bob"}) ASSERT_EQ(RunTool({"append", table, name}).status, 0);
  // The condition NAME>"az" leaves out ann, since n sorts before z, and keeps bob. That is why the
  // last check finds 2 entries in NAME and 1 in UP.
  ASSERT_EQ(RunTool({"index", table, "NAME,F,F,NAME", "", "UP,T,F,UPPER(NAME)", "NAME>\"az\""}).status, 0);
  // The first tag's root is its own header block.
  Bytes index = test::ReadFileBytes(dir.file("t.mdx"));
  // A header block begins with the number of its root. Pointing that at the block itself spoils
  // the tree but leaves the tag's definition readable, which is what reindex works from.
  const uint32_t header_page = test::Get32(index, 512 + 32);
  test::Put32(index, header_page * 512, header_page);
  test::WriteFileBytes(dir.file("t.mdx"), index);
  const Bytes before = test::ReadFileBytes(table);
  for (const std::vector<std::string>& write :
       {std::vector<std::string>{"append", table, "NAME=cy"}, {"replace", table, "1", "NAME=al"}, {"delete", table, "1"}}) {
    SCOPED_TRACE(write[0]);
    const test::ToolRun run = RunTool(write);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("Error # 222"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("sorvel reindex " + table), std::string::npos) << run.err;
  }
  EXPECT_EQ(test::ReadFileBytes(table), before);
  EXPECT_EQ(test::ReadFileBytes(dir.file("t.mdx")), index);

  // An unknown tag name is a usage error. Without names, reindex rebuilds both tags.
  EXPECT_EQ(RunTool({"reindex", table, "NOSUCH"}).status, 2);
  const test::ToolRun run = RunTool({"reindex", table});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(RunTool({"tags", table}).out, "NAME,F,F,NAME\n\nUP,T,F,UPPER(NAME)\nNAME>\"az\"\n");
  EXPECT_EQ(RunTool({"check", table}).out, "table: 2 records, ok\nNAME: 2 entries, ok\nUP: 1 entries, ok\n");
}

TEST(HostileFiles, AnIndexBuildThatMeetsAFullDiskLeavesTheOldIndexAsItWas) {
  test::TempDir dir;
  const std::string table = IndexedNames(dir);
  const Bytes index = test::ReadFileBytes(dir.file("t.mdx"));
  // The number after the arguments caps the size of files in this run, which stands in for a full
  // disk. The cap is the size of the present index with two tags, so one with a third tag, whose
  // keys are twice as wide, cannot be finished.
  const test::ToolRun run = RunTool({"index", table, "NAME,F,F,NAME", "", "UP,F,F,UPPER(NAME)", "",
                                     "TWICE,F,F,NAME+NAME", ""},
                                    index.size());
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("Error # 101"), std::string::npos) << run.err;
  EXPECT_EQ(test::ReadFileBytes(dir.file("t.mdx")), index);
  size_t files = 0;
  // The boolean adds 1 for a regular file, so a temporary file left by the failed build would
  // raise the count to 4.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 3u) << "t.dbf, t.mdx and rows.csv, no half-built index";
  const test::ToolRun check = RunTool({"check", table});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "table: 300 records, ok\nNAME: 300 entries, ok\nUP: 300 entries, ok\n");
}

// Imports 400 names into IndexedNames' table where the index has room for one new block a tag
// and the table, smaller, for every row.
test::ToolRun ImportOntoAFullDisk(const test::TempDir& dir, const std::string& table, bool keep_going) {
  std::string csv = "NAME\n";
  // The keys alone are 400 times 5 characters, 2000 bytes in each tag, against one new 1024-byte
  // block a tag. The index therefore runs out of room partway through the rows.
  for (int n = 0; n < 400; ++n) csv += "m" + std::to_string(1000 + n) + "\n";
  test::WriteFileBytes(dir.file("more.csv"), Text(csv));
  std::vector<std::string> arguments = {"import", table, dir.file("more.csv")};
  if (keep_going) arguments.push_back("--keep-going");
  return RunTool(arguments, test::ReadFileBytes(dir.file("t.mdx")).size() + 2 * 1024);
}

TEST(HostileFiles, AnImportThatMeetsAFullDiskIsUndoneWhole) {
  test::TempDir dir;
  const std::string table = IndexedNames(dir);
  const test::Bytes before = test::ReadFileBytes(table);
  const test::ToolRun run = ImportOntoAFullDisk(dir, table, false);
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("the record was not added"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nothing imported; the table is as it was"), std::string::npos) << run.err;
  // The table is compared byte for byte, the index through check and its entry counts.
  EXPECT_EQ(test::ReadFileBytes(table), before);
  const test::ToolRun check = RunTool({"check", table});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "table: 300 records, ok\nNAME: 300 entries, ok\nUP: 300 entries, ok\n");
}

TEST(HostileFiles, AnImportKeptGoingThatMeetsAFullDiskKeepsTableAndTagsInStepAndSaysWhatItCommitted) {
  test::TempDir dir;
  const std::string table = IndexedNames(dir);
  const test::ToolRun run = ImportOntoAFullDisk(dir, table, true);
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("the record was not added"), std::string::npos) << run.err;
  // said is the space before "records", so the number lies between the previous space and that
  // one: "118 records before it" would give 118. The assertion has to come first, as a missing
  // phrase leaves no position to count from.
  const size_t said = run.err.find(" records before it are committed");
  ASSERT_NE(said, std::string::npos) << run.err;
  const size_t number = run.err.rfind(' ', said - 1) + 1;
  const int committed = std::stoi(run.err.substr(number, said - number));
  // A count of 0 would mean that nothing was kept, and 400 that the disk never filled. The 300 old
  // records plus this count must then appear in the table's line and in those of both tags.
  EXPECT_GT(committed, 0);
  EXPECT_LT(committed, 400);
  const std::string total = std::to_string(300 + committed);
  const test::ToolRun check = RunTool({"check", table});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "table: " + total + " records, ok\nNAME: " + total + " entries, ok\nUP: " + total +
                           " entries, ok\n");
}

}  // namespace
}  // namespace sorvel
