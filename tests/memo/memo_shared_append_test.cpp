// Several programs appending memos to one shared memo file at once: the lock byte keeps their
// blocks apart. Real child processes, each with its own open of the file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

#include "memo/Memo.h"
#include "memo_fixture.h"

namespace sorvel {
namespace {

using test::MemoTest;

constexpr int kPrograms = 4;
constexpr int kMemosEach = 2000;

// The text names its program and number, so a memo overwritten by another program is recognised.
// The length is a minimum: 5 for program 0, memo 0 still gives the 17 characters of the prefix.
std::string MemoText(int program, int memo, size_t length) {
  std::string text = "program " + std::to_string(program) + " memo " + std::to_string(memo) + ":";
  text.resize(std::max(length, text.size()), static_cast<char>('a' + (program * 7 + memo) % 26));
  return text;
}

size_t MemoLength(int program, int memo) {
  // The seed is unique because memo stays below 100000. The parent can work out the same length
  // again, from 1 to 3000, without it being stored.
  std::mt19937 random(static_cast<uint32_t>(program * 100000 + memo));
  return 1 + random() % 3000;
}

// One appending program: every memo it appends, with its block, goes to `results`.
int AppendMemos(int program, const std::string& table_name, const std::string& results) {
  std::ofstream out(results);
  // The kind in the table header was set before the fork and is inherited, so only the file name
  // is needed here.
  test::memo_test_table->file_name = table_name + ".dbf";
  MemoOpen(table_name);
  // A child reports through its exit status: 2 for the open, 3 for a failed write, 4 for a lock
  // never gained and 5 for the results file.
  if (error_state.ErrorCode != 0) return 2;
  for (int memo = 0; memo < kMemosEach; ++memo) {
    const std::string text = MemoText(program, memo, MemoLength(program, memo));
    int32_t block = 0;
    // The lock waits about a tenth of a second; a slow disk under this contention may need longer.
    for (int attempt = 0; attempt < 100 && block == 0; ++attempt) {
      block = WriteMemo(text, false);
      // Only a busy lock is worth another try; any other error ends the program.
      if (block == 0 && error_state.ErrorCode != code::kCannotLockMemo) return 3;
    }
    if (block == 0) return 4;
    out << memo << ' ' << block << '\n';
  }
  MemoClose();
  return out.good() ? 0 : 5;
}

TEST_F(MemoTest, ProgramsAppendingAtOnceKeepEveryMemoApart) {
  // Created once before the fork but not opened, so that each child makes its own open of the
  // file.
  CreateMemofile(dir.file("shared.dbf"), kDefaultMemoKind, kDefaultMemoBlockSize, "CreateMemofile()");
  table.header[0] = kMemoKindDbase4;
  std::vector<pid_t> children;
  for (int program = 0; program < kPrograms; ++program) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // _exit ends the child here without running exit handlers or returning into the test. The
      // results file is already closed, since AppendMemos has returned.
      _exit(AppendMemos(program, dir.file("shared"), dir.file("program" + std::to_string(program))));
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  table.file_name = dir.file("shared.dbf");
  MemoOpen(dir.file("shared"));
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  // Bytes from start up to but not including end.
  struct Extent {
    int64_t start, end;
  };
  std::vector<Extent> extents;
  int checked = 0;
  for (int program = 0; program < kPrograms; ++program) {
    std::ifstream in(dir.file("program" + std::to_string(program)));
    int memo = 0;
    int32_t block = 0;
    // A missing results file simply gives no entries, which the count below then reports.
    while (in >> memo >> block) {
      const std::string expected = MemoText(program, memo, MemoLength(program, memo));
      const std::optional<std::string> text = ReadMemo(block, false);
      if (text != expected) {
        ADD_FAILURE() << "program " << program << " memo " << memo << " in block " << block;
        continue;
      }
      // The blocks are 512 bytes and the header 8: a text of 100 bytes in block 3 covers 1536 to
      // 1644.
      extents.push_back({int64_t{block} * 512, int64_t{block} * 512 + 8 + int64_t(expected.size())});
      ++checked;
    }
  }
  EXPECT_EQ(checked, kPrograms * kMemosEach);
  // Once sorted by start, comparing neighbours is enough to find an overlap. Two memos in the same
  // block have equal starts and fail as well.
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
  for (size_t i = 1; i < extents.size(); ++i) {
    ASSERT_LE(extents[i - 1].end, extents[i].start) << "memos " << i - 1 << " and " << i << " overlap";
  }
}

}  // namespace
}  // namespace sorvel
