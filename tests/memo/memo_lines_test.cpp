// The memo line table and the memo text device.
#include <gtest/gtest.h>

#include "memo/Memo.h"
#include "memo_fixture.h"

namespace sorvel {
namespace {

using test::MemoTest;

// Holds just the two parts of a MemoLine that the tests compare, with an equality operator for
// EXPECT_EQ.
struct Line {
  std::string text;
  MemoLineEnd end;
  bool operator==(const Line&) const = default;
};

std::vector<Line> Lines() {
  std::vector<Line> lines;
  for (const MemoLine& line : MemoLines()) lines.push_back({line.text, line.end});
  return lines;
}

TEST_F(MemoTest, MemosAreCutIntoLines) {
  // kNone marks a line that no return ended: the last one, or one cut for its length.
  constexpr auto kHard = MemoLineEnd::kHard, kSoft = MemoLineEnd::kSoft, kNone = MemoLineEnd::kNone;
  // 301 characters do not fit in a line. The cut comes after the space, which stays at the end of
  // the first line, so joining the lines loses nothing.
  const std::string words = std::string(200, 'a') + " " + std::string(100, 'b');
  const std::string solid(300, 'c');
  struct Case {
    const char* what;
    std::string memo;
    std::vector<Line> lines;
  };
  // In "a\r\r\nb" the first CR ends "a", the second ends an empty line, and its LF is skipped. The
  // solid text is cut at 254 characters, leaving 46.
  const Case cases[] = {
      {"hard returns, LF skipped", "ab\r\ncd", {{"ab", kHard}, {"cd", kNone}}},
      {"soft return", "ab\x8D\ncd\r\n", {{"ab", kSoft}, {"cd", kHard}}},
      {"CR without LF, empty lines", "a\r\r\nb", {{"a", kHard}, {"", kHard}, {"b", kNone}}},
      {"LF alone is text", "a\nb", {{"a\nb", kNone}}},
      {"broken at the last space", words,
       {{std::string(200, 'a') + " ", kNone}, {std::string(100, 'b'), kNone}}},
      {"broken without a space", solid, {{std::string(254, 'c'), kNone}, {std::string(46, 'c'), kNone}}},
  };
  std::vector<std::string> texts;
  for (const Case& c : cases) texts.push_back(c.memo);
  std::vector<int32_t> blocks;
  OpenMemo(kMemoKindFoxPro, test::FoxProFile(64, texts, &blocks));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    ASSERT_TRUE(GetMemo(blocks[i])) << error_state.ErrorMessage;
    EXPECT_EQ(Lines(), cases[i].lines);
  }
}

TEST_F(MemoTest, LineTableKeepsAtMostItsLimit) {
  std::string many;
  // Each line holds its own number, so the last line kept shows which ones were dropped.
  for (int i = 0; i < 1500; ++i) many += std::to_string(i) + "\r\n";
  std::vector<int32_t> blocks;
  OpenMemo(kMemoKindDbase3, test::Dbase3File({many}, &blocks));
  ASSERT_TRUE(GetMemo(blocks[0]));
  ASSERT_EQ(MemoLines().size(), kMaxMemoLines);
  // The first 1024 lines stay, 0 to 1023. The rest are left out, and GetMemo still succeeds.
  EXPECT_EQ(MemoLines().back().text, "1023");
}

TEST_F(MemoTest, TextDeviceDeliversLinesJoinedAtSoftBreaks) {
  // At 257 characters this is too long for one table line, yet the device must deliver it in one
  // piece.
  const std::string long_line = std::string(250, 'x') + " and on";
  std::vector<int32_t> blocks;
  OpenMemo(kMemoKindDbase4,
           test::Dbase4File(512, {"ab\r\ncd", "one\x8D\ntwo\r\nthree", long_line + "\r\nend"}, &blocks));
  struct Case {
    int32_t block;
    std::vector<std::string> lines;
  };
  // At a soft return the parts are joined with nothing between them. Block 0 means no memo: Reset
  // succeeds and no line follows.
  const Case cases[] = {
      {blocks[0], {"ab", "cd"}},
      {blocks[1], {"onetwo", "three"}},
      {blocks[2], {long_line, "end"}},
      {0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    MemoTextFile text;
    AssignMemo(text, &c.block);
    ASSERT_EQ(text.Reset(), 0);
    std::vector<std::string> lines;
    std::string line;
    while (text.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(text.io_result(), 0);
    EXPECT_TRUE(text.AtEnd());
    EXPECT_EQ(lines, c.lines);
    text.Close();
    // ReadLine returns false both at the end and after Close; only io_result tells them apart, 0
    // against 104.
    EXPECT_FALSE(text.ReadLine(line));
    EXPECT_EQ(text.io_result(), 104) << "closed";
  }
  MemoTextFile text;
  // The block lies past the end of the file. Reset returns the device's own code, while
  // error_state names the memo error.
  const int32_t bad = 99;
  AssignMemo(text, &bad);
  EXPECT_EQ(text.Reset(), 100);
  EXPECT_EQ(error_state.ErrorCode, code::kInvalidMemoAddress);
}

}  // namespace
}  // namespace sorvel
