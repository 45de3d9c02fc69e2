// Memo files opened and closed with their tables in the workareas, and memo text for the engine.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/codepage.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "engine/svdbflow.h"
#include "memo/Memo.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// Starts the engine for each test with a clean error state and workarea 1 selected. CheckErrors is
// off, and the tests look at error_state themselves after a call.
class MemoWorkareaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureStarted();
    test::ResetErrorState();
    error_state.CheckErrors = false;
    Select(1);
  }
  void TearDown() override {
    // The files have to be closed here, since dir is destroyed after TearDown. The settings go
    // back to their defaults because one test overrides the open mode for the whole process.
    CloseAllAreas();
    dbf4_settings = Dbf4Settings{};
    test::ResetErrorState();
  }

  // In the loaded record a memo field holds its block number as a 4-byte integer, not as the
  // digits stored in the table file. Copying it out avoids reading an int32_t from an address that
  // may not be aligned.
  int32_t PlotReference() {
    int32_t block;
    std::memcpy(&block, FieldAddress(FieldNo("PLOT")), sizeof block);
    return block;
  }

  test::TempDir dir;
};

// Stores `block` in the memo field of a new record, straight on the table file.
void AppendWithMemo(const std::string& table, int32_t block) {
  // In the table file the block number is text, right-aligned in its field: with a length of 10,
  // block 1 becomes nine spaces and "1". The number must not be longer than the field, or the copy
  // would start before it. Filling the record with spaces first leaves the other fields blank.
  DbfFile dbf;
  dbf.file_name = table;
  OpenDbf(dbf);
  std::fill(dbf.record.begin(), dbf.record.end(), ' ');
  for (const FieldDescriptor& field : dbf.fields) {
    if (field.type != 'M') continue;
    const std::string number = std::to_string(block);
    std::copy(number.begin(), number.end(), dbf.record.begin() + field.offset + field.length - number.size());
  }
  AppendDbfRecord(dbf);
  CloseDbf(dbf);
}

TEST_F(MemoWorkareaTest, UseOpensTheMemoFileAndClosingTheWorkareaClosesIt) {
  const std::string table = test::CreateMovieTable(dir);
  USE(table);
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  ASSERT_NE(SelectedMemoFile(), nullptr);
  EXPECT_EQ(SelectedMemoFile()->name, dir.file("movie.dbt"));
  EXPECT_EQ(GetMemoType(), kMemoKindDbase4);
  const std::string plot = "A composer's rivalry\r\nwith Mozart, caf\xE9 and all";
  const int32_t block = WriteMemo(plot, true);
  // The first memo of a new file lands in block 1, because block 0 holds the header.
  ASSERT_EQ(block, 1) << error_state.ErrorMessage;
  // The workarea lets go of the table before AppendWithMemo opens the same file directly.
  CloseArea();
  EXPECT_EQ(SelectedMemoFile(), nullptr);
  EXPECT_EQ(GetMemoType(), kDefaultMemoKind) << "no table in use";

  AppendWithMemo(table, block);
  AppendWithMemo(table, 0);
  USE(table);
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  EXPECT_EQ(ReadMemo(PlotReference(), true), plot);
  std::vector<std::string> lines;
  // The engine gets its lines in the OEM code page, as they are stored, while ReadMemo with the
  // text check converts back to ANSI.
  ASSERT_TRUE(memo_hooks.MemoTextDevice(PlotReference(), lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"A composer's rivalry",
                                              AnsiToOemText("with Mozart, caf\xE9 and all")}));
  // The second record refers to block 0, which means no memo. ReadMemo answers nullopt, but
  // MemoTextDevice still succeeds and must empty the lines left over from the first record.
  SKIP(1);
  EXPECT_EQ(PlotReference(), 0);
  EXPECT_EQ(ReadMemo(PlotReference(), true), std::nullopt);
  ASSERT_TRUE(memo_hooks.MemoTextDevice(PlotReference(), lines));
  EXPECT_TRUE(lines.empty());

  // Each workarea has a memo file of its own.
  Select(2);
  USE(table + " ALIAS second");
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  // Both workareas are still open when the pointers are compared, so different addresses mean two
  // live memo files.
  MemoFile* second = SelectedMemoFile();
  Select(1);
  EXPECT_NE(SelectedMemoFile(), second);
}

TEST_F(MemoWorkareaTest, TableWhoseMemoFileIsMissingDoesNotOpen) {
  const std::string folder = test::PublicFixtures();
  if (folder.empty()) GTEST_SKIP() << "../shared/fixtures/public is absent";
  dbf4_settings.open_mode_override = kAccessRead | kShareDenyNone;
  USE(folder + "/dbase_83_missing_memo.dbf");
  EXPECT_EQ(error_state.ErrorCode, code::kFileNotFound);
  EXPECT_EQ(error_state.ErrorMessage,
            "Problem opening memo file [USE(" + folder + "/dbase_83_missing_memo.dbf,<@Buffer>,0)]");
  // The failed memo file takes the table down with it: no half-open workarea stays behind.
  EXPECT_EQ(CurrentWorkarea(), nullptr);

  // Cleared by hand, so that the check below sees the outcome of the second USE alone.
  error_state.ErrorCode = 0;
  USE(folder + "/dbase_83.dbf");
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  EXPECT_EQ(SelectedMemoFile()->kind, kMemoKindDbase3);
  std::vector<std::string> lines;
  int32_t block;
  std::memcpy(&block, FieldAddress(FieldNo("DESC")), sizeof block);
  ASSERT_TRUE(memo_hooks.MemoTextDevice(block, lines));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Our Original assortment...a little taste of heaven for everyone.  Let us");
}

// Exclusive use holds the header's next free block back; flushing the table or going back to
// shared use writes it, and appends then find the end of the file another program moved.
TEST_F(MemoWorkareaTest, FlushingOrSharingTheTableWritesTheNextFreeBlock) {
  struct Case {
    const char* what;
    void (*settle)();
  };
  const Case cases[] = {
      {"FlushFile of the table", [] { FlushFile(CurrentWorkarea()->dbf.file); }},
      {"FlushFile of the memo file", [] { FlushFile(SelectedMemoFile()->file); }},
      {"back to shared use", [] { EXPECT_EQ(ReopenTable(false), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = test::CreateMovieTable(dir);
    const std::string memo = dir.file("movie.dbt");
    USE(table);
    ASSERT_EQ(ReopenTable(true), 0);
    // The texts run from 100 to 1550 bytes, so with their headers the memos take from one to four
    // blocks.
    for (int n = 0; n < 30; ++n) ASSERT_NE(WriteMemo(std::string(100 + n * 50, 'p'), false), 0);
    c.settle();
    EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    test::Bytes bytes = test::ReadFileBytes(memo);
    // The next free block is the file size rounded up to whole blocks: 1000 bytes would give 1511
    // / 512 = 2.
    EXPECT_EQ(test::Get32(bytes, 0), (bytes.size() + 511) / 512);

    // Another program appends a memo of its own where the header says.
    if (CurrentWorkarea()->exclusive) {
      // The two flush cases are still in exclusive use here, where the header's number is held
      // back in memory; the third case is already shared.
      ASSERT_EQ(ReopenTable(false), 0);
    }
    const uint32_t theirs = test::Get32(bytes, 0);
    // Padding to a whole block puts the foreign memo exactly at theirs * 512, where its number
    // says it starts.
    bytes.resize(size_t{theirs} * 512, 0);
    // A dBase IV block: four marker bytes, then the little-endian length 13, which counts the 8
    // header bytes and the 5 of "their". It fits one block, so the header moves on by 1.
    test::Bytes memo_block = {0xFF, 0xFF, 0x08, 0x00, 13, 0, 0, 0, 't', 'h', 'e', 'i', 'r'};
    bytes.insert(bytes.end(), memo_block.begin(), memo_block.end());
    test::Put32(bytes, 0, theirs + 1);
    test::WriteFileBytes(memo, bytes);
    const int32_t ours = WriteMemo("ours", false);
    // A number remembered from before would give theirs and overwrite the foreign memo; theirs + 1
    // shows that the header was read again.
    EXPECT_EQ(ours, static_cast<int32_t>(theirs + 1));
    EXPECT_EQ(ReadMemo(static_cast<int32_t>(theirs), false), "their");
    EXPECT_EQ(ReadMemo(ours, false), "ours");
    // The next case creates the same table in the same directory, so this one must be closed
    // first.
    CloseAllAreas();
  }
}

}  // namespace
}  // namespace sorvel
