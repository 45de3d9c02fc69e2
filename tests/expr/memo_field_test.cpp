// Memo fields read their text through the memo layer's text device, on the workarea they belong
// to; a stand-in device here gives the lines of a few memo blocks.
#include <gtest/gtest.h>

#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "expr/SvParser.h"
#include "expr/expr_fixture.h"
#include "memo/Memo.h"
#include "support/test_support.h"

namespace sorvel::test {
namespace {

struct DeviceCall {
  int32_t block;
  uint8_t area;
};
std::vector<DeviceCall> device_calls;

bool StandInDevice(int32_t block, std::vector<std::string>& lines) {
  device_calls.push_back({block, CurrentAreaNumber()});
  switch (block) {
    case 1:
      lines = {"ab", "cd"};
      return true;
    case 2:
      lines = {std::string(300, 'x'), "yz\r\n"};
      return true;
    case 3:
      lines = {"first\r\n", "second"};
      return true;
    case 4:
      lines = {std::string("ab\0cd", 5), "ef"};
      return true;
    default:
      return false;
  }
}

class MemoFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorState();
    saved_ = memo_hooks;
    memo_hooks.MemoTextDevice = StandInDevice;
    device_calls.clear();
    const std::vector<FieldDescriptor> fields = {{"NAME", 'C', 5, 0, 0}, {"PLOT", 'M', 10, 0, 0}};
    tables_.Open(1, "FILMS", fields,
                 {{{"one", "         1"}},
                  {{"two", "         2"}},
                  {{"none", "          "}},
                  {{"bad", "         9"}},
                  {{"huge", "9999999999"}},
                  {{"nul", "         4"}}});
    tables_.Open(2, "OTHER", fields, {{{"three", "         3"}}});
    tables_.Select(1);
  }
  void TearDown() override {
    memo_hooks = saved_;
    SetMemoWidth(256);
  }

  std::string PlotOn(uint32_t record, const std::string& text = "PLOT") {
    tables_.Go(1, record);
    return EvaluateText(text);
  }

  MemoHooks saved_;
  ExprTables tables_;
};

TEST_F(MemoFieldTest, LinesAreJoinedWithoutSeparator) {
  EXPECT_EQ(PlotOn(1), "abcd");
  EXPECT_EQ(device_calls.back().block, 1);
  EXPECT_EQ(PlotOn(3), "");  // no memo: the device is not asked
  EXPECT_EQ(device_calls.size(), 1u);
  EXPECT_EQ(PlotOn(4), "");  // the device cannot read it
  EXPECT_EQ(PlotOn(5), "");  // no memo file has such a block
  EXPECT_EQ(device_calls.size(), 2u);
  EXPECT_EQ(PlotOn(6), "abef");
}

TEST_F(MemoFieldTest, EachLineAndTheWholeTextAreLimited) {
  // 255 characters of the first line; the pool of 256 holds no more.
  EXPECT_EQ(PlotOn(2), std::string(255, 'x'));
  SetMemoWidth(400);
  EXPECT_EQ(PlotOn(2), std::string(255, 'x') + "yz");
  SetMemoWidth(10);
  EXPECT_EQ(PlotOn(2), std::string(9, 'x'));
  SetMemoWidth(0);
  EXPECT_EQ(PlotOn(1), "");
}

TEST_F(MemoFieldTest, AQualifiedMemoIsReadOnItsOwnWorkarea) {
  EXPECT_EQ(PlotOn(1, "OTHER->PLOT"), "firstsecond");
  ASSERT_EQ(device_calls.size(), 1u);
  EXPECT_EQ(device_calls[0].area, 2);
  EXPECT_EQ(CurrentAreaNumber(), 1) << "the selected workarea is put back";
  error_state.ErrorCode = 77;
  CompiledExpr* handle = AssignExpr("OTHER->PLOT");
  Evaluate(handle);
  EXPECT_EQ(error_state.ErrorCode, 77) << "evaluation leaves the error state alone";
  FreeExpr(handle);
}

// The same through the memo layer on a real memo file.
TEST(MemoFieldOnDisk, ReadsTheMemoOfTheCurrentRecord) {
  EnsureStarted();
  ResetErrorState();
  CheckErrorsOff quiet;
  TempDir dir;
  const std::string table = CreateMovieTable(dir);
  USE(table);
  // Memo text is OEM on disk, like the table's, and reads in the ANSI page.
  const int32_t block = WriteMemo("A composer\r\nand his rival, caf\xE9", true);
  ASSERT_GT(block, 0) << error_state.ErrorMessage;
  DbfFile& dbf = CurrentWorkarea()->dbf;
  for (const int32_t reference : {block, 0}) {
    std::fill(dbf.record.begin(), dbf.record.end(), ' ');
    const std::string number = std::to_string(reference);
    const FieldDescriptor& plot = dbf.fields[FieldNo("PLOT") - 1];
    std::copy(number.begin(), number.end(),
              dbf.record.begin() + plot.offset + plot.length - number.size());
    AppendDbfRecord(dbf);
  }
  GO(1);
  EXPECT_EQ(EvaluateText("PLOT"), "A composerand his rival, caf\xE9");
  GO(2);
  EXPECT_EQ(EvaluateText("PLOT"), "");
  CloseAllAreas();
}

}  // namespace
}  // namespace sorvel::test
