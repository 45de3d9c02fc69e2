// Celora's stored form: the components it makes, where they are, and how they are set.
#include <gtest/gtest.h>

#include <filesystem>

#include "celora_fixture.h"
#include "platform/ui/dialogs.h"

namespace sorvel {
namespace {

using test::CeloraOnTable;

// The form and most controls are checked through the fixture, but the grid needs a second,
// untouched form because the fixture changes its size.
TEST(CeloraStoredForm, PlacesEveryControl) {
  CeloraOnTable t({});
  TForm1& form = *t.form;
  struct Case {
    TControl* control;
    const char* name;
    int left, top, width, height;  // a height of 0: the control sizes itself
  };
  const Case cases[] = {
      {&form, "Form1", 195, 74, 435, 351},
      {form.Label1, "Label1", 56, 2, 345, 21},
      {form.Label2, "Label2", 16, 34, 383, 0},
      {form.Label3, "Label3", 32, 96, 380, 0},
      {form.SvNavigator1, "SvNavigator1", 18, 268, 200, 25},
      {form.Button1, "Button1", 16, 296, 193, 25},
      {form.Button2, "Button2", 216, 296, 193, 25},
      {form.Button3, "Button3", 216, 268, 193, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Asserted, not expected, because the lines below would go through a null pointer.
    ASSERT_NE(c.control, nullptr);
    EXPECT_EQ(c.control->Name(), c.name);
    EXPECT_EQ(c.control->Left(), c.left);
    EXPECT_EQ(c.control->Top(), c.top);
    EXPECT_EQ(c.control->Width(), c.width);
    // `Label2` and `Label3` have 0 here, so their heights are not compared; they depend on how the
    // text wraps in the font at hand.
    if (c.height) {
      EXPECT_EQ(c.control->Height(), c.height);
    }
  }
  // The grid as stored; the fixture widens it afterwards. One form at a time holds the table.
  t.form.reset();
  // From here on `form` and the pointers in `cases` refer to a destroyed form and must not be
  // used. `t` itself lives on, and with it the temporary folder; `stored` is declared later and so
  // is destroyed before it.
  TForm1 stored;
  EXPECT_EQ(stored.SvGrid1->Left(), 20);
  EXPECT_EQ(stored.SvGrid1->Top(), 134);
  EXPECT_EQ(stored.SvGrid1->Width(), 383);
  EXPECT_EQ(stored.SvGrid1->Height(), 131);
}

TEST(CeloraStoredForm, CaptionsFontAndSwitches) {
  CeloraOnTable t({});
  TForm1& form = *t.form;
  EXPECT_EQ(form.Caption(), "Form1");
  EXPECT_EQ(form.Font().Name(), "System");
  EXPECT_EQ(form.Font().Height(), -13);
  EXPECT_EQ(form.Font().Color(), clWindowText);
  EXPECT_EQ(form.Label1->Caption(), "This example shows how to use 'owner draw' cells...");
  EXPECT_FALSE(form.Label1->AutoSize());
  EXPECT_TRUE(form.Label1->WordWrap());
  EXPECT_EQ(form.Label2->Caption(),
            "We shall replace all letters 'A','0', 'O' and 'a' with 'o's. Also all the negative "
            "numbers will change their color to red. Ok, and numeric fields will be on a yellow "
            "background!");
  EXPECT_TRUE(form.Label2->WordWrap());
  EXPECT_EQ(form.Label3->Caption(),
            "If the \"color\" field is set to TRUE, the row is painted AQUA, if the YEAR is less "
            "than 1950 indicator color is RED");
  EXPECT_TRUE(form.Label3->WordWrap());
  // The captions and the flags below must agree: both features start switched on, so the first two
  // buttons offer to disable them and both "off" flags are false.
  EXPECT_EQ(form.Button1->Caption(), "Disable \"OwnerDraw\"");
  EXPECT_EQ(form.Button2->Caption(), "Disable \"ChangeColors\"");
  EXPECT_EQ(form.Button3->Caption(), "Toggle drawing priority");
  EXPECT_FALSE(form.ChangeColorsOff);
  EXPECT_FALSE(form.OwnerDrawOff);
  EXPECT_FALSE(form.ColorRowsFirst);
  // The order starts at 0 and has no gaps: navigator, grid, then the three buttons. A control put
  // between them shifts every later number.
  const std::pair<TControl*, int> tab_orders[] = {
      {form.SvNavigator1, 0}, {form.SvGrid1, 1}, {form.Button1, 2}, {form.Button2, 3}, {form.Button3, 4}};
  for (const auto& [control, order] : tab_orders) EXPECT_EQ(control->TabOrder(), order) << control->Name();
}

TEST(CeloraStoredForm, MissingTableIsCreatedEmptyWithItsMemoFile) {
  // Must be declared before the fixture, so that it is already recording while the form is built
  // and makes its table.
  RecordedMessages messages;
  CeloraOnTable t({});
  EXPECT_TRUE(std::filesystem::exists(t.dir.file("movie.dbf")));
  EXPECT_TRUE(std::filesystem::exists(t.dir.file("movie.dbt")));
  // Asserted first, because the counts below are about an open table.
  ASSERT_TRUE(t.form->SvDbf1->Active());
  EXPECT_EQ(t.form->SvDbf1->RecordCount(), 0);
  EXPECT_EQ(t.form->SvDbf1->FieldCount(), 8);
  // Making a missing table must be silent: each recorded message becomes a failure that shows its
  // text.
  for (const std::string& text : messages.Texts()) ADD_FAILURE() << text;
}

TEST(CeloraStoredForm, GridShowsTheTableThroughTheDataSource) {
  CeloraOnTable t({{"Gone", 1939, false, 100}});
  TForm1& form = *t.form;
  TSvGrid& grid = *form.SvGrid1;
  // The grid and the navigator share `SvDbf0`, which leads to the table `SvDbf1`. That shared
  // source makes the navigator's buttons act on the records that the grid shows.
  EXPECT_EQ(grid.DataSource(), form.SvDbf0);
  EXPECT_EQ(form.SvDbf0->DataSet(), form.SvDbf1);
  EXPECT_EQ(form.SvNavigator1->DataSource(), form.SvDbf0);
  EXPECT_FALSE(form.SvNavigator1->ConfirmRestore);
  EXPECT_TRUE(form.SvDbf1->Active());
  EXPECT_EQ(grid.BooleanBox(), bbCheckBox);
  EXPECT_FALSE(grid.DepressDisabled());
  EXPECT_EQ(grid.FixedColumns(), 0);
  EXPECT_EQ(grid.TitleFont().Name(), "System");
  EXPECT_EQ(grid.TitleFont().Height(), -13);
  // The names follow the order of the table's fields, and a column's index here is one less than
  // its grid column, as the indicator takes column 0: YEAR is 1 here and 2 in the grid.
  const char* names[] = {"TITLE", "YEAR", "COLOR", "RUNTIME", "STARS", "DIRECTOR", "PLOT", "PREMIERE"};
  // Asserted so that the loop never asks for a column that is not there.
  ASSERT_EQ(grid.Columns().Count(), 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(grid.Columns()[i].FieldName(), names[i]);
    // The right name alone could belong to a column without a field; this shows that it is bound
    // to one.
    EXPECT_NE(grid.Columns()[i].Field(), nullptr) << names[i];
  }
  // Checks only that the handlers are attached; what they paint is left to the drawing tests.
  EXPECT_TRUE(grid.OnChangeColorsEvent);
  EXPECT_TRUE(grid.OnDrawDataCell);
}

}  // namespace
}  // namespace sorvel
