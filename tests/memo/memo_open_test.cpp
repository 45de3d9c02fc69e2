// Opening and closing a table's memo file, and the lock byte that serialises appending.
#include <gtest/gtest.h>

#include "engine/file_io.h"
#include "memo/Memo.h"
#include "memo_fixture.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::MemoTest;

TEST_F(MemoTest, OpenFindsTheMemoFileOfTheKind) {
  std::vector<int32_t> unused;
  struct Case {
    const char* what;
    uint8_t kind;
    const char* file;
    const char* given;
  };
  // Without an extension the kind supplies it, in capitals if the name is in capitals. If the file
  // on disk differs only in the case of its extension, it is still found.
  const Case cases[] = {
      {"dBase IV", kMemoKindDbase4, "movie.dbt", "movie"},
      {"FoxPro", kMemoKindFoxPro, "movie.fpt", "movie"},
      {"capitals", kMemoKindDbase4, "MOVIE.DBT", "MOVIE"},
      {"capitals on disk only", kMemoKindDbase3, "movie.DBT", "movie"},
      {"an extension is kept", kMemoKindDbase4, "movie.txt", "movie.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps a file from an earlier case from being found instead.
    test::TempDir here;
    // The content is in dBase IV form even for the other kinds, since only the name and the kind
    // are checked and no memo is read.
    test::WriteFileBytes(here.file(c.file), test::Dbase4File(512, {}, &unused));
    table.header[0] = c.kind;
    table.file_name = here.file("movie.dbf");
    MemoOpen(here.file(c.given));
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
    EXPECT_EQ(SelectedMemoFile()->name, here.file(c.file));
    EXPECT_EQ(SelectedMemoFile()->kind, c.kind);
    // Needed before the next round, because a second MemoOpen fails while a memo file is open.
    MemoClose();
    EXPECT_EQ(SelectedMemoFile(), nullptr);
  }
}

TEST_F(MemoTest, OpenFailuresNameTheFile) {
  table.header[0] = kMemoKindDbase4;
  table.file_name = dir.file("t.dbf");
  MemoOpen(dir.file("t"));
  EXPECT_EQ(error_state.ErrorCode, code::kFileNotFound);
  EXPECT_EQ(error_state.ErrorMessage, "Memo file not found: " + dir.file("t.dbt") + " [USE]");
  EXPECT_EQ(SelectedMemoFile(), nullptr);

  std::vector<int32_t> unused;
  // Works because the failed open above left no memo file selected.
  OpenMemo(kMemoKindDbase4, test::Dbase4File(512, {}, &unused));
  MemoOpen(dir.file("t"));
  EXPECT_EQ(error_state.ErrorCode, code::kMemoAlreadyOpen);
  EXPECT_EQ(error_state.ErrorMessage, dir.file("t.dbt") + " [USE]");
  EXPECT_NE(SelectedMemoFile(), nullptr) << "the open one stays";
}

TEST_F(MemoTest, AppendingHoldsTheLockByteUntilTheMemoIsFinished) {
  std::vector<int32_t> unused;
  const std::string name = OpenMemo(kMemoKindDbase4, test::Dbase4File(512, {}, &unused));
  File other;  // another open of the file stands for another program
  ASSERT_EQ(other.Open(name, kAccessReadWrite | kShareDenyNone), 0);

  // Opening a blob for writing takes the lock and fixes the block number. Until
  // DestroyBlobDescriptor, no other program can be given the same block.
  const int32_t block = CreateBlobDescriptor(false, 0, kBlobWrite);
  ASSERT_EQ(block, 1);
  EXPECT_TRUE(SelectedMemoFile()->locked);
  EXPECT_EQ(other.Lock(kMemoLockOffset, 1, true), code::kLockViolation);
  EXPECT_EQ(other.Lock(kMemoLockOffset + 1, 1, true), 0) << "one byte only";
  WriteBlobStream("abc", 3);
  DestroyBlobDescriptor();
  EXPECT_FALSE(SelectedMemoFile()->locked);

  // Now the other program holds the byte, so our write must fail before it changes the file.
  ASSERT_EQ(other.Lock(kMemoLockOffset, 1, true), 0);
  EXPECT_EQ(CreateBlobDescriptor(false, 0, kBlobWrite), 0);
  EXPECT_EQ(error_state.ErrorCode, code::kCannotLockMemo);
  EXPECT_EQ(error_state.ErrorMessage, name + " [CreateBlobDescriptor]");
  EXPECT_FALSE(SelectedMemoFile()->blob.active);
  // Still the length after the first memo: 512 + 8 + 3 = 523.
  EXPECT_EQ(test::ReadFileBytes(name).size(), 512u + 8 + 3) << "nothing written";

  // A table open for exclusive use takes no lock.
  test::memo_test_exclusive = true;
  // Clears the error of the refused write, so that the check below speaks for the next one alone.
  // The other program still holds the byte, so success shows that no lock was tried.
  error_state.ErrorCode = 0;
  EXPECT_EQ(WriteMemo("mine", false), 2);
  EXPECT_EQ(error_state.ErrorCode, 0);
  other.Unlock(kMemoLockOffset, 1);
}

TEST_F(MemoTest, FailingWriteGivesUpTheLock) {
  std::vector<int32_t> unused;
  const std::string name = OpenMemo(kMemoKindDbase4, test::Dbase4File(512, {}, &unused));
  MemoClose();
  // The file is reopened read-only, so the failure comes from the file itself and not from a busy
  // lock.
  test::memo_test_open_mode = kAccessRead | kShareDenyNone;
  MemoOpen(dir.file("t"));
  ASSERT_EQ(error_state.ErrorCode, 0);
  EXPECT_EQ(WriteMemo("x", false), 0);
  EXPECT_NE(error_state.ErrorCode, 0);
  // A lock kept after the failure would stop other programs from appending for as long as the file
  // stays open.
  EXPECT_FALSE(SelectedMemoFile()->locked);
  // The header alone, as it was built: nothing was added.
  EXPECT_EQ(test::ReadFileBytes(name).size(), 24u);
}

}  // namespace
}  // namespace sorvel
