// Index files in the forms other dBase programs write: a tag stating one key more per node than a
// node holds, and numeric keys with another digit count. Read, checked and maintained as ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/index_state.h"
#include "index/svndx.h"
#include "index/tag_check.h"
#include "support/mdx_bytes.h"
#include "support/table_bytes.h"
#include "support/test_support.h"
#include "tree_shape.h"

namespace sorvel {
namespace {

class ForeignIndexTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CloseAllAreas();
    test::ResetErrorState();
  }
  test::TempDir dir;
};

TEST_F(ForeignIndexTest, TagStatingMoreKeysThanANodeHoldsIsReadCheckedAndMaintained) {
  std::vector<std::string> records;
  test::MdxTag code{"CODE", 'C', 4, "CODE", "", false, false, {}, 0};
  code.stored_max_keys = 127;  // 1012 div 8 is 126
  code.keys_per_node = 126;
  test::MdxTag num{"NUM", 'N', 12, "NUM", "", false, false, {}, 0};
  for (int n = 0; n < 400; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "C%03d%5d", n, n * 7);
    records.push_back(text);
    code.entries.push_back({test::CharKey(std::string(text, 4), 4), static_cast<uint32_t>(n + 1)});
    num.entries.push_back({test::OtherWritersNumKey(n * 7), static_cast<uint32_t>(n + 1)});
  }
  const std::string table = dir.file("codes.dbf");
  test::WriteFileBytes(table, test::StandardTable(0x03, {{"CODE", 'C', 4}, {"NUM", 'N', 5}}, records));
  test::WriteFileBytes(dir.file("codes.mdx"), test::BuildMdx("CODES", {code, num}));

  Select(1);
  USE(table + " EXCLUSIVE");
  ASSERT_TRUE(SetIndexTo("")) << error_state.ErrorMessage;
  IndexState* state = OpenIndexState();
  ASSERT_EQ(state->tags.size(), 2u);
  EXPECT_EQ(state->tags[0]->header().max_keys, 126);
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;

  // Appends through it: the full leaves split and no branch is left full.
  for (int n = 400; n < 800; ++n) {
    ClearRecord();
    char text[8];
    std::snprintf(text, sizeof text, "B%03d", n);
    std::memcpy(FieldAddress(1) + 1, text, 4);
    const int32_t value = n;
    std::memcpy(FieldAddress(2), &value, 4);
    APPEND();
    ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  }
  for (const TagCheck& check : CheckIndexTags()) EXPECT_EQ(check.fault, "") << check.name;
  const test::TreeShape shape = test::ShapeOf(state->file, state->tags[0]->header());
  EXPECT_EQ(shape.fault, 0);
  EXPECT_GT(shape.depth, 1);
  EXPECT_LT(shape.fullest_branch, 126);
  EXPECT_LE(shape.fullest_leaf, 126);
  SetOrderToTag("CODE");
  GoTop();
  EXPECT_EQ(FieldText(1), "B400");
}

}  // namespace
}  // namespace sorvel
