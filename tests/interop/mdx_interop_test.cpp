// An index of twelve tags over 60,000 records, built and then kept up by appends and replaces,
// walked tag by tag by Perl's XBase, which must find our entries in our order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../index/tree_shape.h"
#include "engine/dbf4.h"
#include "engine/real6.h"
#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "index/tag_cursor.h"
#include "independent_readers.h"
#include "support/table_bytes.h"
#include "support/test_support.h"

namespace sorvel {
namespace {

// NAME C(12), CITY C(10), NUM N(8), AMT N(10,2), RATE F(12,4), BORN D, FLAG L.
const std::vector<test::FieldSpec> kFields = {{"NAME", 'C', 12},    {"CITY", 'C', 10}, {"NUM", 'N', 8},
                                              {"AMT", 'N', 10, 2},  {"RATE", 'F', 12, 4},
                                              {"BORN", 'D', 8},     {"FLAG", 'L', 1}};

// C, N, F and D keys, descending, unique and FOR tags.
const std::vector<TagDefinition> kTags = {
    {"NAME", "NAME", "", false, false},
    {"CITYNAME", "CITY+NAME", "", false, false},
    {"UPNAMED", "UPPER(NAME)", "", true, false},
    {"NUM", "NUM", "", false, false},
    {"NUMD", "NUM", "", true, false},
    {"AMT", "AMT", "", false, false},
    {"RATE", "RATE", "", false, false},
    {"BORN", "BORN", "", false, false},
    {"BORND", "BORN", "", true, false},
    {"UCITY", "CITY", "", false, true},
    {"BIGNUM", "NUM", "NUM>500000", false, false},
    {"DAYNAME", "DTOS(BORN)+NAME", ".NOT. FLAG", false, false},
};

class Rows {
 public:
  std::string Next() {
    char text[128];
    const int day = 1 + Pick(28), month = 1 + Pick(12), year = 1900 + Pick(120);
    std::snprintf(text, sizeof text, "%-12s%-10s%8d%10.2f%12.4f%04d%02d%02d%c",
                  ("Name" + std::to_string(Pick(5000))).c_str(), ("City" + std::to_string(Pick(300))).c_str(),
                  Pick(1000000), Pick(10000000) / 100.0 - 20000, (Pick(2000000) - 1000000) / 10000.0, year,
                  month, day, Pick(2) ? 'T' : 'F');
    return text;
  }
  int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

 private:
  std::mt19937 random_{60000};
};

// The typed record from one row of text, as a program would set its fields.
void SetRecord(const std::string& row) {
  ClearRecord();
  std::memcpy(FieldAddress(1) + 1, row.data(), 12);
  std::memcpy(FieldAddress(2) + 1, row.data() + 12, 10);
  const int32_t num = std::stoi(row.substr(22, 8));
  std::memcpy(FieldAddress(3), &num, 4);
  TextToReal6(row.substr(30, 10), 2, FieldAddress(4));
  TextToReal6(row.substr(40, 12), 4, FieldAddress(5));
  const std::string born = row.substr(56, 2) + "/" + row.substr(58, 2) + "/" + row.substr(54, 2);
  std::memcpy(FieldAddress(6) + 1, born.data(), born.size());
  FieldAddress(6)[0] = static_cast<uint8_t>(born.size());
  *FieldAddress(7) = row[60] == 'T' ? 1 : 0;
}

class MdxInteropTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseAllAreas();
    test::ResetErrorState();
  }

  // Every tag as our cursor walks it and as XBase walks it: the same keys and records in the
  // same order.
  void ExpectXBaseWalksEveryTagAsWe(const std::string& when) {
    IndexState* state = OpenIndexState();
    ASSERT_NE(state, nullptr);
    for (const auto& tag : state->tags) {
      SCOPED_TRACE(when + ", tag " + tag->header().name);
      test::TagWalk ours;
      mdx::TagCursor cursor(state->file, tag->header());
      for (bool on = cursor.First(); on; on = cursor.Next()) {
        ours.keys.emplace_back(reinterpret_cast<const char*>(cursor.key()), tag->header().key_length);
        ours.records.push_back(cursor.record());
      }
      ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
      const test::TagWalk theirs = test::WalkTagWithXBase(index, tag->header().name);
      ASSERT_EQ(theirs.error, "");
      ASSERT_EQ(theirs.records.size(), ours.records.size());
      EXPECT_TRUE(theirs.records == ours.records) << "the records run in another order";
      EXPECT_TRUE(theirs.keys == ours.keys) << "the keys differ";
      // No branch with the maximum keys, which that reader would take for a leaf.
      const test::TreeShape shape = test::ShapeOf(state->file, tag->header());
      EXPECT_EQ(shape.fault, 0);
      EXPECT_LT(shape.fullest_branch, tag->header().max_keys);
    }
  }

  test::TempDir dir;
  std::string index;
};

TEST_F(MdxInteropTest, XBaseWalksTwelveTagsOverSixtyThousandRecordsInOurOrder) {
  if (!test::Installed(test::Reader::kPerlXBase)) GTEST_SKIP() << "libdbd-xbase-perl is not installed";
  Rows rows;
  std::vector<std::string> records;
  for (int n = 0; n < 60000; ++n) records.push_back(rows.Next());
  const std::string table = dir.file("people.dbf");
  index = dir.file("people.mdx");
  test::WriteFileBytes(table, test::StandardTable(0x03, kFields, records));
  Select(1);
  USE(table + " EXCLUSIVE");
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  ASSERT_TRUE(MakeIndex(kTags, "")) << error_state.ErrorMessage;
  ASSERT_TRUE(SetIndexTo("")) << error_state.ErrorMessage;
  ASSERT_NO_FATAL_FAILURE(ExpectXBaseWalksEveryTagAsWe("built"));

  for (int step = 0; step < 300; ++step) {
    SetRecord(rows.Next());
    if (step % 2 == 0) {
      APPEND();
    } else {
      const int32_t record = 1 + rows.Pick(static_cast<int>(RecCount()));
      const std::vector<uint8_t> typed(FieldAddress(0), FieldAddress(0) + CurrentWorkarea()->typed_size);
      GO(record);
      std::copy(typed.begin(), typed.end(), FieldAddress(0));
      REPLACE();
    }
    ASSERT_EQ(error_state.ErrorCode, 0) << "step " << step << ": " << error_state.ErrorMessage;
  }
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
  // What XBase reads is in the file: the tags' anchors are written at close.
  CloseAllAreas();
  USE(table + " EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo("")) << error_state.ErrorMessage;
  ASSERT_NO_FATAL_FAILURE(ExpectXBaseWalksEveryTagAsWe("maintained"));
}

}  // namespace
}  // namespace sorvel
