// A writer killed at every write of an append to a shared table with three tags and a memo, a
// writer whose disk fills at every write, and four writers killed at random: the next append by
// another program leaves table and tags agreeing (sorvel check passes), whatever the dead or
// failed writers left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "../engine/child_process.h"
#include "engine/dbf4.h"
#include "engine/file_io.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "memo/Memo.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

constexpr int kFinished = 0;
constexpr int kRefused = 3;
constexpr int kKilled = 137;

void SetText(int field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), slot[0]));
}

void SetNumber(int field, int32_t value) { std::memcpy(FieldAddress(field), &value, sizeof value); }

// One append with its memo; the fault seam stops it at write `writes` (counted from 0).
int AppendFailingAt(const std::string& table, int64_t writes, bool killed) {
  USE(table);
  if (error_state.ErrorCode != 0 || !SetIndexTo("")) return 10;
  if (!ALock()) return 11;
  ClearRecord();
  SetText(1, "w" + std::to_string(writes));
  SetNumber(2, static_cast<int32_t>(writes * 37 % 1000));
  file_faults = {writes, killed};
  bool appended = false;
  try {
    const int32_t memo = WriteMemo("note " + std::to_string(writes), true);
    SetNumber(4, memo);
    if (error_state.ErrorCode == 0) APPEND();
    appended = error_state.ErrorCode == 0;
  } catch (const ESorvelError&) {
    // A failure that must surface, such as the semaphore's, raises even with reports off.
  }
  file_faults = FileFaults{};
  error_state.ErrorCode = 0;
  CloseAllAreas();
  return appended ? kFinished : kRefused;
}

class AppendCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    std::vector<std::string> create = {"create", table, "WHO,C,12,0", "NUM,N,4,0", "OK,L,1,0", "NOTE,M,10,0"};
    ASSERT_EQ(test::RunTool(create).status, 0);
    for (const char* who : {"WHO=ann", "WHO=bob", "WHO=cy"}) {
      ASSERT_EQ(test::RunTool({"append", table, who, "NUM=600", "NOTE=first"}).status, 0);
    }
    ASSERT_EQ(test::RunTool({"index", table, "WHO,F,F,WHO", "", "NUM,T,F,NUM", "",
                             "HIGH,F,T,UPPER(WHO)", "NUM>500"})
                  .status,
              0);
  }
  void TearDown() override { test::ResetErrorState(); }

  // Another program's append, then the check: both must succeed.
  void ExpectTheNextAppendLeavesItSound(const std::string& what) {
    const test::ToolRun append = test::RunTool({"append", table, "WHO=next", "NUM=900", "NOTE=after " + what});
    EXPECT_EQ(append.status, 0) << what << ": " << append.err;
    const test::ToolRun check = test::RunTool({"check", table});
    EXPECT_EQ(check.status, 0) << what << ":\n" << check.out << check.err;
  }

  test::TempDir dir;
  const std::string table = dir.file("log.dbf");
};

TEST_F(AppendCrashTest, AWriterKilledAtAnyWriteLeavesNothingTheNextAppendCannotMend) {
  int64_t writes = 0;
  for (; writes < 100; ++writes) {
    SCOPED_TRACE("killed at write " + std::to_string(writes));
    const int status = test::WaitChild(test::StartChild([&] { return AppendFailingAt(table, writes, true); }));
    ASSERT_TRUE(status == kKilled || status == kFinished) << status;
    ExpectTheNextAppendLeavesItSound("a kill at write " + std::to_string(writes));
    if (status == kFinished) break;
  }
  EXPECT_GT(writes, 3) << "an append makes several writes";
}

TEST_F(AppendCrashTest, AWriterWhoseDiskFillsAtAnyWriteLeavesTableAndTagsInStep) {
  int64_t writes = 0;
  for (; writes < 100; ++writes) {
    SCOPED_TRACE("full at write " + std::to_string(writes));
    const int status = test::WaitChild(test::StartChild([&] { return AppendFailingAt(table, writes, false); }));
    ASSERT_TRUE(status == kRefused || status == kFinished) << status;
    const test::ToolRun check = test::RunTool({"check", table});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    if (status == kFinished) break;
  }
  ExpectTheNextAppendLeavesItSound("a full disk");
}

// Appends records of this writer until it is killed.
int AppendUntilKilled(const std::string& table, int writer) {
  USE(table);
  if (error_state.ErrorCode != 0 || !SetIndexTo("")) return 10;
  for (int seq = 0;; ++seq) {
    while (!ALock()) usleep(100);
    ClearRecord();
    SetText(1, "w" + std::to_string(writer) + "-" + std::to_string(seq));
    SetNumber(2, (writer * 7919 + seq * 104729) % 1000);
    SetNumber(4, WriteMemo("memo of " + std::to_string(seq), true));
    APPEND();
    error_state.ErrorCode = 0;
    Unlock();
  }
}

TEST_F(AppendCrashTest, FourWritersKilledTwoHundredTimesLeaveATableTheNextAppendMends) {
  constexpr int kWriters = 4;
  constexpr int kKills = 200;
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.push_back(test::StartChild([&] { return AppendUntilKilled(table, writer); }));
  }
  unsigned seed = 12345;
  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    seed = seed * 1103515245 + 12345;
    usleep(500 + seed % 4000);
    const int victim = static_cast<int>((seed >> 8) % kWriters);
    kill(writers[victim], SIGKILL);
    ASSERT_EQ(test::WaitChild(writers[victim]), 128 + SIGKILL);
    writers[victim] = test::StartChild([&] { return AppendUntilKilled(table, victim); });
  }
  for (pid_t pid : writers) {
    kill(pid, SIGKILL);
    test::WaitChild(pid);
  }
  ExpectTheNextAppendLeavesItSound("200 kills");
}

}  // namespace
}  // namespace sorvel
