// The grid's column model: pass-through columns, designed columns, defaults and assigned
// values, the field map and the older stored form of columns.
#include <gtest/gtest.h>

#include "grid_fixtures.h"
#include "platform/data/Field.h"

namespace sorvel {
namespace {

using test::GridOnTable;

std::vector<std::string> Captions(TSvGrid& grid) {
  std::vector<std::string> captions;
  for (int i = 0; i < grid.Columns().Count(); ++i) captions.push_back(grid.Columns()[i].Title().Caption());
  return captions;
}

TEST(GridColumns, PassthroughColumnsFollowTheVisibleFields) {
  GridOnTable t(3);
  EXPECT_FALSE(t.grid->Columns().Customized());
  EXPECT_EQ(Captions(*t.grid), (std::vector<std::string>{"TITLE", "YEAR", "COLOR", "PREMIERE"}));
  EXPECT_EQ(t.grid->ColCount(), 5) << "the indicator column and four fields";
  EXPECT_EQ(t.grid->ColWidths(0), kIndicatorColumnWidth);

  t.table->FieldByName("YEAR").SetVisible(false);
  EXPECT_EQ(Captions(*t.grid), (std::vector<std::string>{"TITLE", "COLOR", "PREMIERE"}));
  t.table->FieldByName("TITLE").SetDisplayLabel("Film");
  EXPECT_EQ(t.grid->Columns()[0].Title().Caption(), "TITLE") << "the field's name, not its label";
}

}  // namespace
}  // namespace sorvel
