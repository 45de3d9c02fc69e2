// Appends held back in exclusive use: they read back at once, reach the file by close, read right
// in other programs, and a full disk that stops a held chunk is reported with the records lost,
// leaving every record written before it.
#include <cstring>

#include "engine/dbf4.h"
#include "engine/file_io.h"
#include "workarea_fixture.h"

namespace sorvel {
namespace {

using test::WorkareaTest;

const std::vector<test::FieldSpec> kNames = {{"NAME", 'C', 8}};
constexpr size_t kRecordLength = 1 + 8;
// Held chunks of ten records, so that a few dozen appends write several.
constexpr size_t kChunkRecords = 10;

std::string NameOf(int n) {
  std::string name = "r" + std::to_string(n);
  name.resize(8, ' ');
  return name;
}

void AppendName(int n) {
  ClearRecord();
  std::memcpy(FieldAddress(1) + 1, NameOf(n).data(), 8);
  APPEND();
}

class WriteBehindTest : public WorkareaTest {
 protected:
  void SetUp() override {
    WorkareaTest::SetUp();
    read_ahead_settings.held_bytes = kChunkRecords * kRecordLength;
    table = Table("names.dbf", kNames, {});
  }
  void TearDown() override {
    file_faults = FileFaults{};
    read_ahead_settings = ReadAheadSettings{};
    WorkareaTest::TearDown();
  }

  // Every record of the table as reopened, expected to be r1, r2, ... in order.
  void ExpectRecords(uint32_t count) {
    CloseAllAreas();
    USE(table + " EXCLUSIVE");
    ASSERT_EQ(error_state.ErrorCode, 0);
    EXPECT_EQ(RecCount(), count);
    int n = 0;
    for (GoTop(); !dEOF(); SKIP(1)) EXPECT_EQ(TypedText(1), NameOf(++n));
    EXPECT_EQ(n, static_cast<int>(count));
    CloseAllAreas();
  }

  std::string table;
};

TEST_F(WriteBehindTest, HeldAppendsReadBackAtOnceAndReachTheFileByClose) {
  USE(table + " EXCLUSIVE");
  ASSERT_EQ(error_state.ErrorCode, 0);
  for (int n = 1; n <= 35; ++n) {
    AppendName(n);
    ASSERT_EQ(error_state.ErrorCode, 0);
  }
  // Records of a written chunk, of the held one, and the newest, through the view and the file.
  for (int n : {1, 12, 31, 35, 34, 2}) {
    GO(n);
    EXPECT_EQ(TypedText(1), NameOf(n)) << n;
  }
  AppendName(36);
  SKIP(-1);
  EXPECT_EQ(TypedText(1), NameOf(35));
  ExpectRecords(36);

  const test::ToolRun run = test::RunProgram(
      "/usr/bin/python3",
      {"-c", "import sys, dbfread; names = [r['NAME'] for r in dbfread.DBF(sys.argv[1])]; print(names[-1], len(names))",
       table});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "r36 36\n");
}

TEST_F(WriteBehindTest, AFullDiskUnderAHeldChunkIsReportedAndKeepsEveryRecordWrittenBefore) {
  struct Case {
    const char* what;
    int appends;
    bool fails_at_append;  // else at close
  };
  // Two chunks reach the disk, the third does not.
  const Case cases[] = {
      {"the chunk that fills", 35, true},
      {"the chunk written at close", 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table = Table("names.dbf", kNames, {});
    USE(table + " EXCLUSIVE");
    ASSERT_EQ(error_state.ErrorCode, 0);
    file_faults = {2, false};
    int accepted = 0;
    for (int n = 1; n <= c.appends; ++n) {
      AppendName(n);
      if (error_state.ErrorCode != 0) break;
      ++accepted;
    }
    if (c.fails_at_append) {
      EXPECT_EQ(accepted, 30);
      EXPECT_EQ(error_state.ErrorCode, code::kDiskWriteError);
      EXPECT_NE(error_state.ErrorMessage.find("10 appended records could not be written"), std::string::npos)
          << error_state.ErrorMessage;
      EXPECT_EQ(RecCount(), 20u);
      CloseArea();
    } else {
      EXPECT_EQ(accepted, 25);
      CloseArea();
      EXPECT_EQ(error_state.ErrorCode, code::kDiskWriteError);
      EXPECT_NE(error_state.ErrorMessage.find("5 appended records could not be written"), std::string::npos)
          << error_state.ErrorMessage;
    }
    file_faults = FileFaults{};
    ExpectRecords(20);
  }
}

// A record some tag could not take is taken back; the table is byte for byte as before it.
TEST_F(WriteBehindTest, ATakenBackAppendLeavesTheTableAsItWas) {
  static bool refuse = false;
  index_hooks.present = true;
  index_hooks.IndexOrderActive = [] { return true; };
  index_hooks.IndexLockSemaphore = [](bool) {};
  index_hooks.IndexAddKeys = [] {
    if (refuse) SetError(code::kDiskWriteError, "no room for the key");
  };
  USE(table + " EXCLUSIVE");
  refuse = false;
  for (int n = 1; n <= 14; ++n) AppendName(n);
  ASSERT_EQ(error_state.ErrorCode, 0);
  const test::Bytes before = test::ReadFileBytes(table);
  refuse = true;
  AppendName(15);
  EXPECT_EQ(error_state.ErrorCode, code::kDiskWriteError);
  EXPECT_EQ(test::ReadFileBytes(table), before);
  refuse = false;
  AppendName(15);
  CloseAllAreas();
  index_hooks = IndexHooks{};
  ExpectRecords(15);
}

}  // namespace
}  // namespace sorvel
