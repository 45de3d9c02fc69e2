// Memos appended in exclusive use: the header's next free block is true on disk whenever another
// program may look, a full disk loses no memo already written, and a killed program's memos stay
// where their blocks say.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/file_io.h"
#include "engine/svdbflow.h"
#include "memo/Memo.h"
#include "memo_fixture.h"

namespace sorvel {
namespace {

using test::Bytes;
using test::MemoTest;

// The text depends on n alone, so ExpectMemos can rebuild it without keeping copies. Lengths run
// from 1 to 1500: n = 1 gives 390 bytes, n = 4 gives 57, and n = 0 gives just "m", as resize also
// cuts the prefix.
std::string MemoText(int n) {
  std::string text = "memo " + std::to_string(n) + ":";
  text.resize(1 + (n * 389) % 1500, static_cast<char>('a' + n % 26));
  return text;
}

struct Kind {
  const char* what;
  uint8_t kind;
  uint16_t block_size;
};
const Kind kKinds[] = {
    {"dBase III", kMemoKindDbase3, 512},
    {"dBase IV", kMemoKindDbase4, 512},
    {"FoxPro, block size 64", kMemoKindFoxPro, 64},
};

Bytes EmptyFile(const Kind& kind) {
  std::vector<int32_t> unused;
  if (kind.kind == kMemoKindFoxPro) return test::FoxProFile(kind.block_size, {}, &unused);
  if (kind.kind == kMemoKindDbase4) return test::Dbase4File(kind.block_size, {}, &unused);
  // Unlike Dbase3File's result, this header holds 0 as its next free block and the file ends off a
  // block boundary: 513 bytes, whose first block past the end is 2.
  Bytes file(512, 0);
  file.push_back(0x1A);
  return file;
}

// Offset 0 of the file on disk against the first block past its end.
void ExpectNextFreeBlockTrue(const Kind& kind, const std::string& name) {
  // Read by name, apart from the open memo file, so only what has really been written out counts.
  const Bytes file = test::ReadFileBytes(name);
  ASSERT_GE(file.size(), 4u);
  const uint32_t big_endian = uint32_t{file[0]} << 24 | file[1] << 16 | file[2] << 8 | file[3];
  const uint32_t stored = kind.kind == kMemoKindFoxPro ? big_endian : test::Get32(file, 0);
  // Rounded up, because the last memo may end inside a block: with 512-byte blocks, 513 bytes and
  // 1024 bytes both give 2.
  EXPECT_EQ(stored, (file.size() + kind.block_size - 1) / kind.block_size);
}

class MemoExclusiveTest : public MemoTest {
 protected:
  // Memo n gets MemoText(n), counting from `first`; ExpectMemos needs the same `first` to match
  // the blocks. The check is EXPECT because a fatal ASSERT cannot be used in a function that
  // returns a value.
  std::vector<int32_t> AppendMemos(int count, int first = 0) {
    std::vector<int32_t> blocks;
    for (int n = first; n < first + count; ++n) {
      blocks.push_back(WriteMemo(MemoText(n), false));
      EXPECT_NE(blocks.back(), 0) << error_state.ErrorMessage;
    }
    return blocks;
  }
  void ExpectMemos(const std::vector<int32_t>& blocks, int first = 0) {
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(ReadMemo(blocks[i], false), MemoText(first + static_cast<int>(i))) << "block " << blocks[i];
    }
  }
  // These are globals that a failed ASSERT can leave set. The faults go before MemoTest::TearDown,
  // whose MemoClose would otherwise run with the disk still "full".
  void TearDown() override {
    file_settings.synchronous_writes = false;
    file_faults = FileFaults{};
    test::memo_test_exclusive = false;
    MemoTest::TearDown();
  }
};

TEST_F(MemoExclusiveTest, NextFreeBlockIsTrueOnDiskWhenAnotherProgramMayLook) {
  struct Point {
    const char* what;
    // Brings the header up to date. With synchronous writes it does nothing, as the header must
    // already be true after the last memo.
    void (*settle)();
    bool synchronous;
  };
  const Point points[] = {
      {"at close", [] { MemoClose(); }, false},
      {"at FlushFile", [] { FlushFile(SelectedMemoFile()->file); }, false},
      {"after every memo with synchronous writes", [] {}, true},
  };
  for (const Kind& kind : kKinds) {
    for (const Point& point : points) {
      SCOPED_TRACE(std::string(kind.what) + ", " + point.what);
      const std::string name = OpenMemo(kind.kind, EmptyFile(kind));
      // Takes effect although the file is already open: MemoTestSource reads the flag anew each
      // time it is asked for the table.
      test::memo_test_exclusive = true;
      file_settings.synchronous_writes = point.synchronous;
      const std::vector<int32_t> blocks = AppendMemos(point.synchronous ? 3 : 60);
      point.settle();
      EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
      ExpectNextFreeBlockTrue(kind, name);
      file_settings.synchronous_writes = false;
      // Only the close leaves no memo file selected; the other two points go on with the file
      // still open.
      if (!SelectedMemoFile()) MemoOpen(dir.file("t"));
      ExpectMemos(blocks);
      // Appending goes on after the settling, at the end of the file.
      const std::vector<int32_t> more = AppendMemos(2, 100);
      EXPECT_GT(more.front(), blocks.back());
      MemoClose();
      ExpectNextFreeBlockTrue(kind, name);
      test::memo_test_exclusive = false;
    }
  }
}

// Long memos go out in several writes; a seek back into an earlier one still lands.
TEST_F(MemoExclusiveTest, LongMemosAndSeeksBackKeepEveryByte) {
  const std::string name = OpenMemo(kMemoKindDbase4, EmptyFile(kKinds[1]));
  test::memo_test_exclusive = true;
  std::string text(200000, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
  const int32_t block = CreateBlobDescriptor(false, 0, kBlobWrite);
  // The 24-byte header takes up block 0, so the first memo starts at block 1.
  ASSERT_EQ(block, 1);
  ASSERT_EQ(WriteBlobStream(text.data(), text.size()), text.size());
  // Offsets count from the memo's first data byte, not from its 8-byte header, as the matching
  // replace calls on `text` show.
  SeekBlobStream(10, 0);
  ASSERT_EQ(WriteBlobStream("HEAD", 4), 4u);
  SeekBlobStream(150000, 0);
  ASSERT_EQ(WriteBlobStream("MIDDLE", 6), 6u);
  DestroyBlobDescriptor();
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  text.replace(10, 4, "HEAD");
  text.replace(150000, 6, "MIDDLE");
  EXPECT_EQ(ReadMemo(block, false), text);
  const int32_t next = WriteMemo("after", false);
  // 200,000 bytes and the 8-byte header fill 391 blocks, so the next memo starts at block 392. The
  // last write ended at offset 150,006, so a new memo placed at the stream's position would land
  // inside this one.
  EXPECT_EQ(next, static_cast<int32_t>(1 + (text.size() + 8 + 511) / 512));
  EXPECT_EQ(ReadMemo(next, false), "after");
  MemoClose();
  ExpectNextFreeBlockTrue(kKinds[1], name);
}

TEST_F(MemoExclusiveTest, AFullDiskIsReportedAndLosesNoMemoAlreadyWritten) {
  struct Case {
    const char* what;
    // How many writes still succeed before the disk counts as full. With 1, the long memo fails
    // with part of it already in the file.
    int64_t writes_before_full;
    size_t length;
  };
  const Case cases[] = {
      {"a short memo", 0, 200},
      {"a long memo, full after its first write", 1, 300000},
  };
  for (const Kind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.what) + ", " + c.what);
      const std::string name = OpenMemo(kind.kind, EmptyFile(kind));
      test::memo_test_exclusive = true;
      const std::vector<int32_t> blocks = AppendMemos(20);
      // Set only after the 20 memos are appended, so the failure falls in the next WriteMemo.
      file_faults.writes_left = c.writes_before_full;
      EXPECT_EQ(WriteMemo(std::string(c.length, 'f'), false), 0);
      EXPECT_NE(error_state.ErrorCode, 0);
      // A failed write must give the lock up as well, or it would stay held after the error.
      EXPECT_FALSE(SelectedMemoFile()->locked);
      file_faults = FileFaults{};
      // Room again: the next memo goes past whatever the failed one left.
      error_state.ErrorCode = 0;
      const std::vector<int32_t> after = AppendMemos(1, 50);
      MemoClose();
      EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
      ExpectNextFreeBlockTrue(kind, name);
      test::memo_test_exclusive = false;
      // Closed and opened again in shared use, so the memos are read from what reached the file
      // and not from anything the exclusive session held.
      MemoOpen(dir.file("t"));
      ExpectMemos(blocks);
      ExpectMemos(after, 50);
    }
  }
}

// A program killed in exclusive use leaves the header behind the file's end; the memos it wrote
// stay, and the next append goes past them.
TEST_F(MemoExclusiveTest, AKilledProgramsMemosStayAndTheNextAppendGoesPastThem) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    const std::string name = OpenMemo(kind.kind, EmptyFile(kind));
    // Closed before the fork, so that the child opens the file for itself and the parent holds no
    // state from before the child's appends.
    MemoClose();
    const std::string results = dir.file("blocks");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Changes the child's copy only; the parent sets its own flag below.
      test::memo_test_exclusive = true;
      MemoOpen(dir.file("t"));
      std::ofstream out(results);
      for (int n = 0; n < 40; ++n) out << WriteMemo(MemoText(n), false) << '\n';
      // _exit runs no destructors and flushes no streams, so without this close the block numbers
      // could be lost.
      out.close();
      // The exit status carries the child's result, since its error_state is not visible to the
      // parent. TearDown, with its MemoClose, does not run in the child either.
      _exit(error_state.ErrorCode == 0 ? 0 : 1);  // no close, as a kill
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<int32_t> blocks;
    std::ifstream in(results);
    for (int32_t block = 0; in >> block;) blocks.push_back(block);
    ASSERT_EQ(blocks.size(), 40u);

    test::memo_test_exclusive = true;
    MemoOpen(dir.file("t"));
    const std::vector<int32_t> after = AppendMemos(1, 50);
    // Compares magnitudes, so the order holds whatever sign the block numbers carry.
    EXPECT_GT(std::abs(after.front()), std::abs(blocks.back()));
    // The child's memos are checked after the new append, which would show if it had landed on one
    // of them.
    ExpectMemos(blocks);
    ExpectMemos(after, 50);
    MemoClose();
    ExpectNextFreeBlockTrue(kind, name);
    test::memo_test_exclusive = false;
  }
}

}  // namespace
}  // namespace sorvel
