// Four programs appending and rewriting records of one shared indexed table at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../engine/child_process.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

constexpr int kWriters = 4;
// The test later expects 4 × 150 = 600 records, so no append may be lost or written over by
// another writer.
constexpr int kEach = 150;

// The slot's first byte holds the field's length and the text follows it. Blanks go in first, so a
// short text leaves nothing of the former value; a longer one is cut to the length.
void SetText(int field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), slot[0]));
}

void SetNumber(int field, int32_t value) { std::memcpy(FieldAddress(field), &value, sizeof value); }

// Each writer appends records "wW-sSEQ" and, between appends, rewrites a random record's number.
int Write(const std::string& table, int writer) {
  USE(table);
  // Each failure has its own exit code, 10 to 13, since that code is all the parent checks of a
  // child.
  if (error_state.ErrorCode != 0 || !SetIndexTo("")) return 10;
  // Seeding with the writer's number gives each writer a different but repeatable sequence.
  std::mt19937 random(static_cast<unsigned>(writer));
  for (int seq = 1; seq <= kEach; ++seq) {
    while (!ALock()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    ClearRecord();
    SetText(1, "w" + std::to_string(writer) + "-s" + std::to_string(seq));
    SetNumber(2, static_cast<int32_t>(random() % 1000));
    APPEND();
    if (error_state.ErrorCode != 0) return 11;
    Unlock();
    // The count includes other writers' appends, so this often picks a record that another program
    // wrote. It can't be zero here, because this writer has just appended.
    const uint32_t record = 1 + random() % RecCount();
    GO(record);
    while (!RLock()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    // Going to the record again under the lock reads what another writer may have changed between
    // the first GO and the lock.
    GO(record);
    SetNumber(2, static_cast<int32_t>(random() % 1000));
    REPLACE();
    if (error_state.ErrorCode != 0) return 12;
    Unlock();
  }
  CloseAllAreas();
  return error_state.ErrorCode == 0 ? 0 : 13;
}

TEST(SharedMaintenanceTest, FourWritersLeaveEveryTagConsistentAndEveryRecordPresent) {
  test::ResetErrorState();
  test::TempDir dir;
  const std::string table = dir.file("log.dbf");
  test::WriteFileBytes(table, test::StandardTable(0x03, {{"WHO", 'C', 12}, {"NUM", 'N', 4}}, {}));
  Select(1);
  USE(table + " EXCLUSIVE");
  // Rewrites change NUM alone: a step from 400 to 700 moves the key in NUM and brings the record
  // into HIGH, while WHO stays the same.
  ASSERT_TRUE(MakeIndex({{"WHO", "WHO", "", false, false},
                         {"NUM", "NUM", "", true, false},
                         {"HIGH", "WHO", "NUM>500", false, true}},
                        ""));
  CloseAllAreas();

  std::vector<pid_t> writers;
  for (int writer = 1; writer <= kWriters; ++writer) {
    writers.push_back(test::StartChild([&] { return Write(table, writer); }));
  }
  for (pid_t pid : writers) EXPECT_EQ(test::WaitChild(pid), 0);

  Select(1);
  USE(table);
  ASSERT_TRUE(SetIndexTo(""));
  EXPECT_EQ(RecCount(), static_cast<uint32_t>(kWriters * kEach));
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
  // Every record is found by its key.
  SetOrderToTag("WHO");
  for (int writer = 1; writer <= kWriters; ++writer) {
    // Steps of 7 try 1, 8, up to 148, which is 22 keys for each writer.
    for (int seq = 1; seq <= kEach; seq += 7) {
      // Without the exact search "w1-s1" could also be satisfied by "w1-s10", as the shorter text
      // begins the longer key.
      index_search.ExactFind = true;
      Find("w" + std::to_string(writer) + "-s" + std::to_string(seq));
      EXPECT_TRUE(index_search.IndexFound) << writer << " " << seq;
    }
  }
  index_search.ExactFind = false;
  CloseAllAreas();
  test::ResetErrorState();
}

}  // namespace
}  // namespace sorvel
