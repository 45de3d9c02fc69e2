// Reading a shared index while other programs change it: what a reader finds is never wrong or
// half changed, and a reader, busy, idle or killed, never keeps a writer out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../engine/child_process.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

constexpr int kFixed = 300;    // records 1 to 300, keys A0000 to A0299, never changed
constexpr int kToggled = 300;  // records 301 to 600, each key C.... or D.... by turns
constexpr int kWrites = 2000;  // each appends a key A....+ among the fixed ones and moves a toggled one

std::string Key(char letter, int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%c%04d", letter, n);
  return text;
}

std::string FieldText(int field) {
  const uint8_t* slot = FieldAddress(field);
  return std::string(reinterpret_cast<const char*>(slot + 1), slot[0]);
}

void SetText(int field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), slot[0]));
}

class SharedReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    semaphore_settings = SemaphoreSettings{};
    std::vector<std::string> records;
    for (int n = 0; n < kFixed; ++n) records.push_back(Key('A', n));
    for (int n = 0; n < kToggled; ++n) records.push_back(Key('C', n));
    test::WriteFileBytes(table, test::StandardTable(0x03, {{"KEY", 'C', 6}}, records));
    Select(1);
    USE(table + " EXCLUSIVE");
    ASSERT_TRUE(MakeIndex({{"KEY", "KEY", "", false, false}}, ""));
    CloseAllAreas();
  }
  void TearDown() override {
    CloseAllAreas();
    semaphore_settings = SemaphoreSettings{};
    index_search.ExactFind = false;
    test::ResetErrorState();
  }

  bool OpenShared() {
    Select(1);
    USE(table);
    return error_state.ErrorCode == 0 && SetIndexTo("");
  }

  // Appends keys that split the leaves of the fixed ones and moves toggled records between C and
  // D, under the table's locks.
  int Write() {
    if (!OpenShared()) return 10;
    std::mt19937 random(5);
    for (int n = 0; n < kWrites; ++n) {
      while (!ALock()) std::this_thread::sleep_for(std::chrono::microseconds(50));
      ClearRecord();
      SetText(1, Key('A', static_cast<int>(random() % kFixed)) + "+");
      APPEND();
      Unlock();
      const int toggled = static_cast<int>(random() % kToggled);
      const int32_t record = kFixed + 1 + toggled;
      GO(record);
      while (!RLock()) std::this_thread::sleep_for(std::chrono::microseconds(50));
      GO(record);
      SetText(1, Key(FieldText(1)[0] == 'C' ? 'D' : 'C', toggled));
      REPLACE();
      Unlock();
      if (error_state.ErrorCode != 0) return 11;
      std::this_thread::sleep_for(std::chrono::microseconds(100));  // the reader gets its turns
    }
    return 0;
  }

  // Appends one record with its key, as a writer that must not be kept waiting.
  void AppendOne(const std::string& key) {
    while (!ALock()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    ClearRecord();
    SetText(1, key);
    APPEND();
    Unlock();
  }

  uint8_t SemaphoreReaders() { return test::ReadFileBytes(dir.file("t.@S@")).at(1); }

  test::TempDir dir;
  const std::string table = dir.file("t.dbf");
};

TEST_F(SharedReadingTest, AReaderRacingAWriterNeverFindsAWrongOrHalfChangedOrder) {
  const pid_t writer = test::StartChild([&] { return Write(); });
  ASSERT_TRUE(OpenShared());
  SetCheckErrors(false);
  std::mt19937 random(9);
  int status = 0;
  while (waitpid(writer, &status, WNOHANG) == 0) {
    // A fixed record is found where it is, by its whole key.
    index_search.ExactFind = true;
    const int fixed = static_cast<int>(random() % kFixed);
    Find(Key('A', fixed));
    ASSERT_TRUE(index_search.IndexFound) << Key('A', fixed);
    ASSERT_EQ(RecNo(), static_cast<uint32_t>(fixed + 1));
    ASSERT_EQ(FieldText(1), Key('A', fixed) + " ");
    // A toggled record, found or not, is never another record's.
    const int toggled = static_cast<int>(random() % kToggled);
    Find(Key('D', toggled));
    if (index_search.IndexFound) {
      ASSERT_EQ(RecNo(), static_cast<uint32_t>(kFixed + 1 + toggled));
      ASSERT_EQ(FieldText(1), Key('D', toggled) + " ");
    }
    // The fixed records in key order, each once, while the tree around them splits.
    index_search.ExactFind = false;
    Find("A");
    int walked = 0;
    for (; !dEOF() && FieldText(1)[0] == 'A'; SKIP(1)) {
      if (FieldText(1).back() == '+') continue;
      ASSERT_EQ(FieldText(1), Key('A', walked) + " ");
      ++walked;
    }
    ASSERT_EQ(walked, kFixed);
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  }
  SetCheckErrors(true);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_EQ(RecCount(), static_cast<uint32_t>(kFixed + kToggled + kWrites));
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
}

// Another program that makes one change each time it is told to, and says when it is done.
class ChangingProgram {
 public:
  explicit ChangingProgram(const std::function<bool()>& change) {
    if (pipe(go_) != 0 || pipe(done_) != 0) std::abort();
    pid_ = test::StartChild([&] {
      close(go_[1]);
      close(done_[0]);
      for (char byte = 0; read(go_[0], &byte, 1) == 1;) {
        const char result = change() ? 'y' : 'n';
        if (write(done_[1], &result, 1) != 1) return 2;
      }
      return 0;
    });
    close(go_[0]);
    close(done_[1]);
  }
  ~ChangingProgram() {
    close(go_[1]);  // the child's last read ends
    test::WaitChild(pid_);
    close(done_[0]);
  }
  bool Change() {
    char result = 'n';
    return write(go_[1], "g", 1) == 1 && read(done_[0], &result, 1) == 1 && result == 'y';
  }

 private:
  int go_[2]{};
  int done_[2]{};
  pid_t pid_ = 0;
};

TEST_F(SharedReadingTest, AChangeLandingWithinAReadOfKeptNodesIsCaughtUpWith) {
  // The reader keeps the nodes it read while nobody changed the file, and reads on from them
  // without a lock. Here the other program's change lands inside one read: after it began, before
  // the first node it has to read from the file. The change splits the leaf the read is headed
  // for, so going on from the kept branches would miss the key that moved.
  struct Case {
    const char* what;
    std::function<bool()> read;  // true when the read found what it should
  };
  auto find_last_fixed = [] {
    index_search.ExactFind = true;
    Find(Key('A', kFixed - 1));
    return index_search.IndexFound && RecNo() == static_cast<uint32_t>(kFixed) &&
           FieldText(1) == Key('A', kFixed - 1) + " ";
  };
  auto walk_fixed = [] {
    int walked = 0;
    for (; !dEOF() && FieldText(1)[0] == 'A'; SKIP(1)) {
      if (FieldText(1).back() == '+') continue;
      if (FieldText(1) != Key('A', walked) + " ") return false;
      ++walked;
    }
    return walked == kFixed;
  };
  const Case cases[] = {{"a Find", find_last_fixed}, {"a walk in key order", walk_fixed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChangingProgram other([&] {
      if (!OpenShared()) return false;
      // Keys just below the last fixed one, whose leaf splits: it moves to a new leaf.
      for (int n = 0; n < 150; ++n) AppendOne(Key('A', kFixed - 50 + n % 49) + "+");
      CloseAllAreas();
      return error_state.ErrorCode == 0;
    });
    ASSERT_TRUE(OpenShared());
    index_search.ExactFind = false;
    Find("A");  // keeps the branches and the first leaf, then stands on the first fixed key
    ASSERT_TRUE(index_search.IndexFound);
    IndexState& state = IndexStateOf(*CurrentWorkarea());
    const std::function<bool()> protect = state.file.protect_reads;
    bool changed = false;
    state.file.protect_reads = [&] {
      if (!changed) changed = other.Change();
      return protect();
    };
    EXPECT_TRUE(c.read());
    EXPECT_TRUE(changed);
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    state.file.protect_reads = protect;
    CloseAllAreas();
  }
  ASSERT_TRUE(OpenShared());
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
}

TEST_F(SharedReadingTest, AnUnchangedIndexStillShowsRecordsAppendedWithoutIt) {
  ASSERT_TRUE(OpenShared());
  index_search.ExactFind = true;
  Find(Key('C', kToggled - 1));
  ASSERT_TRUE(index_search.IndexFound);
  // Another program appends without the index, so its counter stays where it was.
  const pid_t other = test::StartChild([&] {
    USE(table);
    if (error_state.ErrorCode != 0) return 10;
    AppendOne("Z0001");
    return error_state.ErrorCode == 0 ? 0 : 11;
  });
  ASSERT_EQ(test::WaitChild(other), 0);
  Set_Order_To(0);
  GO(kFixed + kToggled);
  SKIP(1);
  ASSERT_FALSE(dEOF());
  EXPECT_EQ(FieldText(1), "Z0001 ");
}

TEST_F(SharedReadingTest, AReaderIdleBetweenCallsOrKilledInTheMiddleKeepsNoWriterWaiting) {
  // A writer that had to wait would time out at once.
  semaphore_settings.SemaphoreTimeout = 1;
  struct Case { const char* what; bool killed; };
  const Case cases[] = {{"idle between calls", false}, {"killed while reading", true}};
  int appended = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t reader = test::StartChild([&] {
      if (!OpenShared()) return 10;
      index_search.ExactFind = true;
      for (int n = 0;; ++n) {
        Find(Key('A', n % kFixed));
        if (!index_search.IndexFound) return 11;
        if (n == 100) {
          (void)!write(ready[1], "y", 1);
          // Idle: waits between calls; killed: is killed in the middle of its reads.
          if (!c.killed) pause();
        }
      }
    });
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    if (c.killed) kill(reader, SIGKILL);

    ASSERT_TRUE(OpenShared());
    EXPECT_EQ(SemaphoreReaders(), 0);  // no registration left behind
    AppendOne(Key('B', appended++));
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    index_search.ExactFind = true;
    Find(Key('B', appended - 1));
    EXPECT_TRUE(index_search.IndexFound);
    CloseAllAreas();
    if (!c.killed) kill(reader, SIGKILL);
    test::WaitChild(reader);
  }
}

}  // namespace
}  // namespace sorvel
