// Convert-on-read mode in an ordered workarea: Find, steps in tag order and a REPLACE that moves a
// key (the index takes the old keys between the caller's values and the write) show and store
// what the default mode does.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

const std::vector<test::FieldSpec> kFields = {{"TITLE", 'C', 8}, {"YEAR", 'N', 4}, {"SEEN", 'D', 8}};
const std::vector<std::string> kMovies = {"SMITH   195019500101", "BAKER   194219420505",
                                          "ADAMS   193119310101", "YOUNG   199919991231",
                                          "BROWN   196019600909"};

void PutText(int field, const std::string& text) {
  uint8_t* slot = FieldAddress(field);
  std::memset(slot + 1, ' ', slot[0]);
  std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), slot[0]));
}

// What the selected workarea shows after a step: where it is, and each field's slot read on its
// own through FieldAddress, then the whole typed record as a write would take it.
std::vector<std::string> Shown() {
  std::vector<std::string> shown = {std::to_string(RecNo()), dEOF() ? "eof" : "", index_search.IndexFound ? "found" : ""};
  const Workarea& area = *CurrentWorkarea();
  for (int n = FieldCount(); n >= 1; --n) {
    shown.emplace_back(reinterpret_cast<const char*>(FieldAddress(n)), area.layout.slots[n - 1].size);
  }
  SettleTyped(*CurrentWorkarea());
  shown.emplace_back(reinterpret_cast<const char*>(area.typed), area.typed_size);
  return shown;
}

class ConvertOnReadOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetErrorState();
    error_state.CheckErrors = false;
    for (const std::string& table : {eager, lazy}) {
      test::WriteFileBytes(table, test::StandardTable(0x03, kFields, kMovies));
      Select(1);
      USE(table + " EXCLUSIVE");
      ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
      ASSERT_TRUE(MakeIndex({{"TITLE", "TITLE", "", false, false}}, "")) << error_state.ErrorMessage;
      CloseAllAreas();
    }
  }
  void TearDown() override {
    CloseAllAreas();
    test::ResetErrorState();
  }

  test::TempDir dir;
  const std::string eager = dir.file("eager.dbf");
  const std::string lazy = dir.file("lazy.dbf");
};

TEST_F(ConvertOnReadOrderTest, FindStepsAndReplacesInTagOrderAsTheDefaultModeDoes) {
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"Find", [] { Find("BROWN"); }},
      {"SKIP 1 in tag order", [] { SKIP(1); }},
      {"REPLACE moving the key", [] { PutText(1, "ZIMMER"); REPLACE(); }},
      {"Find the new key", [] { Find("ZIMMER"); }},
      {"Find the old key", [] { Find("SMITH"); }},
      {"SKIP -2", [] { SKIP(-2); }},
      {"REPLACE a field outside the key", [] { GoTop(); FieldAddress(2)[0] = 7; REPLACE(); }},
      {"GoBottom", [] { GoBottom(); }},
  };
  for (const auto& [table, area, convert_on_read] :
       {std::tuple{eager, 1, false}, std::tuple{lazy, 2, true}}) {
    Select(area);
    USE(table + " EXCLUSIVE");
    ASSERT_TRUE(SetIndexTo("")) << error_state.ErrorMessage;
    SetConvertOnRead(convert_on_read);
  }
  for (const auto& [what, step] : steps) {
    SCOPED_TRACE(what);
    Select(1);
    step();
    const std::vector<std::string> expected = Shown();
    Select(2);
    step();
    EXPECT_EQ(Shown(), expected);
  }
  CloseAllAreas();
  EXPECT_EQ(test::ReadFileBytes(lazy), test::ReadFileBytes(eager));
}

}  // namespace
}  // namespace sorvel
