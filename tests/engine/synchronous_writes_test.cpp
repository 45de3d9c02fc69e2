// Writes reach the disk when a caller asks: never per write by default (a memo append included),
// every write of table, memo and index (its map in exclusive use too) with synchronous writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/dbf4.h"
#include "engine/file_io.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "memo/Memo.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// The first byte of the slot gives the field's width and the text follows it. Blanks fill the
// whole width first, so nothing of a longer old value remains: "bob" in the 12 characters of WHO
// becomes three letters and nine blanks. Longer text is cut to the width.
void SetText(int field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), slot[0]));
}

class SynchronousWritesTest : public ::testing::Test {
 protected:
  // Both tables get the same fields and record and differ just in the index, so a difference in
  // their commit counts comes from the index.
  void SetUp() override {
    test::ResetErrorState();
    for (const std::string& table : {plain, indexed}) {
      ASSERT_EQ(test::RunTool({"create", table, "WHO,C,12,0", "NOTE,M,10,0"}).status, 0);
      ASSERT_EQ(test::RunTool({"append", table, "WHO=ann", "NOTE=first"}).status, 0);
    }
    ASSERT_EQ(test::RunTool({"index", indexed, "WHO,F,F,WHO", ""}).status, 0);
  }
  void TearDown() override {
    file_settings.synchronous_writes = false;
    CloseAllAreas();
    test::ResetErrorState();
  }

  // The commits to disk that one operation on the table, opened exclusively, asked for.
  uint64_t FlushesOf(const std::string& table, bool synchronous, void (*operation)()) {
    USE(table + " EXCLUSIVE");
    if (table == indexed) SetIndexTo("");
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    file_settings.synchronous_writes = synchronous;
    // The counter runs for the whole process, so the difference counts. It is read after USE and
    // again before the areas close, which keeps the writes of opening and closing out of the
    // result.
    const uint64_t before = file_counts.flushes;
    operation();
    const uint64_t flushes = file_counts.flushes - before;
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    file_settings.synchronous_writes = false;
    CloseAllAreas();
    return flushes;
  }

  test::TempDir dir;
  // Members are initialised in the order of declaration, so dir has to stay above the two paths
  // made from it.
  const std::string plain = dir.file("plain.dbf");
  const std::string indexed = dir.file("indexed.dbf");
};

void AppendMemo() { WriteMemo("a plot of two hundred bytes", true); }
void AppendRecord() {
  ClearRecord();
  SetText(1, "bob");
  APPEND();
}
void ReplaceRecord() {
  GoTop();
  SetText(1, "cy");
  REPLACE();
}

TEST_F(SynchronousWritesTest, EveryWriteIsCommittedOnlyWhenAsked) {
  struct Case {
    const char* what;
    void (*operation)();
  };
  const Case cases[] = {
      {"a memo appended", AppendMemo},
      {"a record appended", AppendRecord},
      {"a record replaced", ReplaceRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FlushesOf(plain, false, c.operation), 0u);
    EXPECT_EQ(FlushesOf(indexed, false, c.operation), 0u);
    const uint64_t table_alone = FlushesOf(plain, true, c.operation);
    EXPECT_GT(table_alone, 0u);
    // The memo append changes no WHO value, so the index has nothing to commit and the counts need
    // not differ.
    if (c.operation != AppendMemo) {
      EXPECT_GT(FlushesOf(indexed, true, c.operation), table_alone) << "the index's writes too";
    }
  }
}

TEST_F(SynchronousWritesTest, FlushFileCommitsWithoutTheSetting) {
  USE(plain + " EXCLUSIVE");
  const uint64_t before = file_counts.flushes;
  FlushFile(CurrentWorkarea()->dbf.file);
  EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  // The setting is off here, so the one commit is the explicit call's own.
  EXPECT_EQ(file_counts.flushes - before, 1u);
}

TEST_F(SynchronousWritesTest, TheToolsSyncOptionWritesAsUsual) {
  const test::ToolRun append = test::RunTool({"--sync", "append", indexed, "WHO=dee", "NOTE=late"});
  ASSERT_EQ(append.status, 0) << append.err;
  const test::ToolRun check = test::RunTool({"check", indexed});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(test::RunTool({"dump", indexed}).out.find("late"), std::string::npos);
}

}  // namespace
}  // namespace sorvel
