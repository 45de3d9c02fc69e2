// The grid's column model: pass-through columns, designed columns, defaults and assigned
// values, the field map and the older stored form of columns.
#include <gtest/gtest.h>

#include <QTest>

#include "grid_fixtures.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DataSet.h"
#include "platform/ui/forms.h"
#include "platform/data/Field.h"

namespace sorvel {
namespace {

using test::GridOnTable;

// Checks which columns the grid has, where their values come from and which dataset field each one
// is mapped to. Most checks go through GridOnTable, whose four fields give four automatic columns
// until a designed column is added; Captions turns the present columns into a list that shows both
// their order and their number. Column indexes here start at 0, while grid positions such as
// ColWidths and CellCentre count the indicator as column 0, so Columns()[0] stands at grid column
// 1. The last tests fill the columns from stored text instead of from code.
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

  // Hiding the field is enough to drop its automatic column; the column list itself is not touched
  // here.
  t.table->FieldByName("YEAR").SetVisible(false);
  EXPECT_EQ(Captions(*t.grid), (std::vector<std::string>{"TITLE", "COLOR", "PREMIERE"}));
  t.table->FieldByName("TITLE").SetDisplayLabel("Film");
  EXPECT_EQ(t.grid->Columns()[0].Title().Caption(), "TITLE") << "the field's name, not its label";
}

}  // namespace
}  // namespace sorvel

namespace sorvel {
namespace {

using test::GridOnTable;

TEST(GridColumns, DesignedColumnsKeepTheirFieldsEvenMissingOnes) {
  GridOnTable t(3);
  {
    // The scope closes before the checks, so they run once the grouped change of columns has
    // ended.
    ColumnsUpdate update(t.grid->Columns());
    t.grid->Columns().Clear();
    t.grid->Columns().Add().SetFieldName("YEAR");
    t.grid->Columns().Add().SetFieldName("NOSUCH");
    t.grid->Columns().Add().SetFieldName("TITLE");
  }
  ASSERT_TRUE(t.grid->Columns().Customized());
  EXPECT_EQ(Captions(*t.grid), (std::vector<std::string>{"YEAR", "NOSUCH", "TITLE"}));
  // A column whose field does not exist still takes its place in the map, with index -1 and a null
  // field. That keeps map positions and column indexes in step: YEAR, the table's second field,
  // gives index 1 at position 0.
  EXPECT_EQ(t.grid->DataLink().MappedCount(), 3);
  EXPECT_EQ(t.grid->DataLink().FieldIndex(0), 1);
  EXPECT_EQ(t.grid->DataLink().FieldIndex(1), -1);
  EXPECT_EQ(t.grid->DataLink().Fields(1), nullptr);
  EXPECT_EQ(t.grid->Columns()[1].Field(), nullptr);
  EXPECT_EQ(t.grid->Columns()[1].Width(), t.grid->DefaultColWidth());
  // Grid column 2 is Columns()[1], the NOSUCH column, because the indicator takes position 0.
  EXPECT_FALSE(t.grid->TabStops(2)) << "no field, no tab stop";
  // Hiding a field does not drop a designed column.
  t.table->FieldByName("YEAR").SetVisible(false);
  EXPECT_EQ(t.grid->Columns().Count(), 3);
}

TEST(GridColumns, DefaultsFollowTheGridUntilAValueIsAssigned) {
  // With no grid to ask, the column falls back on fixed defaults.
  TSvColumn loose(nullptr);
  EXPECT_EQ(loose.Width(), kColumnWidthWithoutGrid);
  EXPECT_EQ(loose.Color(), clWindow);
  EXPECT_EQ(loose.Title().Color(), clBtnFace);

  GridOnTable t(3);
  TSvColumn& title = t.grid->Columns()[0];
  EXPECT_EQ(title.Color(), t.grid->Color());
  // TITLE is 20 characters wide, so the default width is twenty times the width of "0" plus 4
  // pixels.
  EXPECT_EQ(title.Width(), t.grid->TextWidthIn(title.Font(), "0") * 20 + 4);
  TSvColumn designed(&t.grid->Columns());
  designed.SetFieldName("YEAR");
  // Assigning the value the column already shows must not count as an assignment, or the column
  // would stop following its default.
  designed.SetWidth(designed.Width());
  EXPECT_FALSE(designed.AssignedValues().Contains(cvWidth)) << "the default is no assignment";
  designed.SetWidth(designed.Width() + 1);
  EXPECT_TRUE(designed.AssignedValues().Contains(cvWidth));

  // Nothing is assigned to the title column yet, so changes to the grid made after the column
  // exists must still show through.
  t.grid->SetColor(clYellow);
  t.grid->SetFixedColor(clLime);
  t.grid->Font().SetSize(14);
  EXPECT_EQ(title.Color(), clYellow);
  EXPECT_EQ(title.Title().Color(), clLime);
  EXPECT_EQ(title.Font().Size(), 14);
  EXPECT_NE(title.Title().Font().Size(), 14) << "the grid's own font is no parent's font";

  // From here the column holds values of its own, and the later grid changes must leave them
  // alone.
  title.SetColor(clRed);
  title.Font().SetSize(9);
  title.Title().SetCaption("Name");
  EXPECT_TRUE(title.AssignedValues().Contains(cvColor));
  EXPECT_TRUE(title.AssignedValues().Contains(cvFont));
  t.grid->SetColor(clWhite);
  t.grid->Font().SetSize(20);
  EXPECT_EQ(title.Color(), clRed);
  EXPECT_EQ(title.Font().Size(), 9);
  EXPECT_EQ(title.Title().Caption(), "Name") << "an automatic column showing a field";
  TPassthroughColumn automatic(nullptr);
  automatic.Title().SetCaption("Ignored");
  EXPECT_EQ(automatic.Title().Caption(), "") << "... and one showing none";

  TSvColumn copy(nullptr);
  // Assign carries over the assigned colour and the field name, even to a column that has no grid.
  copy.Assign(title);
  EXPECT_EQ(copy.Color(), clRed);
  EXPECT_EQ(copy.FieldName(), "TITLE");
  title.RestoreDefaults();
  EXPECT_TRUE(title.AssignedValues().Empty());
  // The default is looked up anew: the colour becomes the white the grid has now, not the one it
  // had when red was assigned.
  EXPECT_EQ(title.Color(), clWhite);
}

TEST(GridColumns, FieldMapHoldsAtMostSoManyEntries) {
  GridOnTable t(1);
  TSvGridDataLink& link = t.grid->DataLink();
  // The mapping starts empty, so the loop fills it exactly to the limit and the next AddMapping is
  // the first one over it.
  link.ClearMapping();
  for (int i = 0; i < kMaxMappedFields; ++i) link.AddFieldIndex(-1);
  try {
    link.AddMapping("TITLE");
    FAIL() << "no error";
  } catch (const EInvalidGridOperation& e) {
    EXPECT_STREQ(e.what(), "Too many columns in grid");
  }
  // The refused entry leaves the map at its full size, with nothing half added.
  EXPECT_EQ(link.MappedCount(), kMaxMappedFields);
}

TEST(GridColumns, UserMovesAndSizesColumns) {
  GridOnTable t(3);
  std::vector<std::pair<int, int>> moves;
  t.grid->OnColumnMoved = [&](TControl*, int from, int to) { moves.emplace_back(from, to); };
  // Takes a column index, so 0 is TITLE, the column about to be dragged.
  t.grid->DepressTitle(0);
  // Drag the TITLE title onto COLOR.
  const QPoint from = t.CellCentre(1, 0);
  const QPoint to = t.CellCentre(3, 0);
  QTest::mousePress(t.grid.get(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(t.grid.get(), to);
  QTest::mouseRelease(t.grid.get(), Qt::LeftButton, Qt::NoModifier, to);
  // The event reports column indexes: grid columns 1 and 3 become 0 and 2 without the indicator.
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(Captions(*t.grid), (std::vector<std::string>{"YEAR", "COLOR", "TITLE", "PREMIERE"}));
  EXPECT_EQ(t.table->FieldByName("TITLE").Index(), 2) << "an automatic column moves its field";
  EXPECT_EQ(t.grid->DepressedTitle(), 2) << "the depressed title goes along";

  // Sizing a column sets its width, and an automatic column's field's display width.
  t.grid->Columns()[0].SetWidth(100);
  EXPECT_EQ(t.grid->ColWidths(1), 100);
  EXPECT_TRUE(t.grid->Columns()[0].AssignedValues().Contains(cvWidth));
  const int average = t.grid->AverageCharWidthIn(t.grid->Columns()[0].Font());
  // The width in pixels is turned back into characters, less 3 pixels and rounded to the nearest.
  // With an average character of 7 pixels, (100 + 3 - 3) / 7 gives 14.
  EXPECT_EQ(t.table->FieldByName("YEAR").DisplayWidth(), (100 + average / 2 - 3) / average);
}

TEST(GridColumns, SavedColumnsOfOlderForms) {
  GridOnTable t(3);
  t.grid->Columns().Clear();
  t.grid->Columns().Add();  // the one empty column a new grid has: it goes first
  // Each line is a name and a value, and blanks around either are dropped. The cvColumn line picks
  // the column, counted from 0, that the following lines fill; here that is 1, the column after
  // the empty one.
  t.grid->ReadSavedColumns({
      "cvColumn=1",
      " cvWidthStr=80 ",
      "cvTitleCaptionStr=Name",
      "cvFieldNameStr=TITLE",
      "cvFontStr=Arial,clRed,266",
      "cvTitleFontStr=Courier,clNoSuch,1548",
      "cvAlignmentStr= taCenter ",
      "cvTitleAlignmentStr=taSideways",
      "cvColorStr=clAqua",
      "cvTitleColorStr=255",
      "cvReadOnlyStr=true",
  });
  ASSERT_EQ(t.grid->Columns().Count(), 2);
  TSvColumn& second = t.grid->Columns()[1];
  EXPECT_EQ(second.Width(), 80);
  EXPECT_EQ(second.Title().Caption(), "Name");
  EXPECT_EQ(second.FieldName(), "TITLE");
  EXPECT_EQ(second.Font().Name(), "Arial");
  EXPECT_EQ(second.Font().Color(), clRed);
  // The third part of a font entry packs size and style: 266 is 256 + 10, so size 10 with style
  // bit 1, bold.
  EXPECT_EQ(second.Font().Size(), 10);
  EXPECT_EQ(second.Font().Style(), (TFontStyles{fsBold}));
  const TFont& title_font = second.Title().Font();
  EXPECT_EQ(title_font.Name(), "Courier");
  EXPECT_EQ(title_font.Color(), t.grid->TitleFont().Color()) << "an unknown colour is left";
  EXPECT_EQ(title_font.Size(), 12);
  // 1548 is 6 * 256 + 12: size 12 with style bits 2 and 4, italic and underline.
  EXPECT_EQ(title_font.Style(), (TFontStyles{fsItalic, fsUnderline}));
  EXPECT_EQ(second.Alignment(), taCenter);
  // An alignment name that is not known ends up as left-justified and raises no error.
  EXPECT_EQ(second.Title().Alignment(), taLeftJustify);
  EXPECT_EQ(second.Color(), clAqua);
  // The colour may also be a plain number; 255 has just the low byte set, which is red.
  EXPECT_EQ(second.Title().Color(), clRed);
  EXPECT_TRUE(second.ReadOnly());
  EXPECT_EQ(t.grid->Columns()[0].FieldName(), "") << "the first column got nothing";

  // Unlike unknown colour or alignment names, a number that cannot be read is an error, both for
  // the column index and for the width.
  EXPECT_THROW(t.grid->ReadSavedColumns({"cvColumn=x"}), EConvertError);
  EXPECT_THROW(t.grid->ReadSavedColumns({"cvColumn=0", "cvWidthStr=wide"}), EConvertError);
}

TEST(GridColumns, StoredFormBindsTheGridItsColumnsAndEvents) {
  // The grid classes must be registered before the form text names TSvGrid.
  RegisterSvGridClasses();
  class Form : public TForm {
   public:
    Form() {
      SetFormClassName("TMoviesForm");
      // Ties the method to the name that the OnTitleClick line in the form text refers to.
      Handler("TitleClicked", this, &Form::TitleClicked);
    }
    void TitleClicked(TControl*, TSvColumn* column) { clicked = column->FieldName(); }
    std::string clicked;
  } form;
  form.ReadStoredForm(R"(object MoviesForm: TMoviesForm
  Width = 400
  Height = 300
  object DataSource1: TDataSource
  end
  object SvGrid1: TSvGrid
    Width = 380
    Height = 200
    DataSource = DataSource1
    BooleanBox = bbDotRed
    AutoAppend = False
    Options = [dgTitles, dgIndicator, dgColLines, dgRowLines, dgConfirmDelete]
    TitleFont.Size = 12
    Columns = <
      item
        FieldName = 'TITLE'
        Title.Caption = 'Film'
        Title.Alignment = taCenter
        Width = 120
      end
      item
        FieldName = 'YEAR'
        Color = clYellow
      end>
    OnTitleClick = TitleClicked
  end
end
)");
  auto* grid = form.FindComponentAs<TSvGrid>("SvGrid1");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->BooleanBox(), bbDotRed);
  EXPECT_FALSE(grid->AutoAppend);
  // The stored Options set replaces the defaults, so dgEditing, which it does not list, is off.
  EXPECT_FALSE(grid->Options().Contains(dgEditing));
  EXPECT_EQ(grid->TitleFont().Size(), 12);
  ASSERT_EQ(grid->Columns().Count(), 2);
  EXPECT_EQ(grid->Columns()[0].Title().Caption(), "Film");
  EXPECT_EQ(grid->Columns()[0].Width(), 120);
  EXPECT_EQ(grid->Columns()[1].Color(), clYellow);
  auto* source = form.FindComponentAs<TDataSource>("DataSource1");
  EXPECT_EQ(grid->DataSource(), source);

  test::MovieTable movies(2);
  movies.Open();
  // The columns were read before there was a dataset; their field names are resolved to fields
  // once the source gets one.
  source->SetDataSet(&movies);
  EXPECT_EQ(grid->Columns()[1].Field(), &movies.FieldByName("YEAR"));
  ASSERT_TRUE(grid->OnTitleClick);
  grid->OnTitleClick(grid, &grid->Columns()[1]);
  EXPECT_EQ(form.clicked, "YEAR");
  // The movies table is destroyed before the form that owns the source, so the source lets go of
  // it first.
  source->SetDataSet(nullptr);
}

}  // namespace
}  // namespace sorvel
