// The navigator bar: buttons enabled by the dataset's state and painted so, clicks that move and
// change the dataset, the delete question, the visible buttons and the stored form.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "platform/data/DataSource.h"
#include "platform/dataset_fixtures.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/forms.h"
#include "platform/ui/resources.h"
#include "ui_test_support.h"

namespace sorvel {
namespace {

using test::CountColor;

// The buttons' enabled states as a string in button order, "1" enabled, "." disabled:
// first prior next last insert delete edit post cancel refresh.
std::string EnabledButtons(const TDBNavigator& navigator) {
  std::string states;
  for (int i = 0; i < kNavigateButtonCount; ++i) {
    states += navigator.Buttons(static_cast<TNavigateBtn>(i))->isEnabled() ? '1' : '.';
  }
  return states;
}

// A navigator linked to an open in-memory table, with every OnClick recorded. The members' order
// matters: source is built from table, so table must be declared first, and it is then also
// destroyed last. The handler captures this, so the object has to stay where it was built.
struct NavigatorOnTable {
  explicit NavigatorOnTable(int records) : table(test::Movies(records)), source(table.get()) {
    table->Open();
    navigator.SetBounds(0, 0, 250, 25);
    navigator.SetDataSource(&source);
    navigator.OnClick = [this](TControl*, TNavigateBtn button) { clicks.push_back(button); };
  }
  // The navigator is unlinked while source and table are still alive; the members are destroyed
  // only after this body has run.
  ~NavigatorOnTable() { navigator.SetDataSource(nullptr); }

  void Click(TNavigateBtn button) {
    TNavButton* b = navigator.Buttons(button);
    // A real mouse click in the middle of the button goes through Qt's event handling, unlike a
    // direct call of BtnClick.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->Width() / 2, b->Height() / 2));
  }
  std::string Title() const { return table->FieldByName("TITLE").AsString(); }

  std::unique_ptr<test::MemoryDataSet> table;
  TDataSource source;
  TDBNavigator navigator;
  std::vector<TNavigateBtn> clicks;
};

TEST(DBNavigator, ButtonsFollowTheDatasetsState) {
  struct Case {
    const char* what;
    int records;
    bool read_only;
    std::function<void(TDataSet&)> step;
    const char* enabled;
  };
  // Movement depends on the position, and changes on the state. With a record being edited or
  // inserted, Post and Cancel come on while Edit and Refresh go off. An empty table still offers
  // Insert and Edit but has nothing to delete, and a read-only one keeps only movement and
  // Refresh.
  const Case cases[] = {
      {"on the first record", 3, false, [](TDataSet&) {}, "..11111..1"},
      {"in the middle", 3, false, [](TDataSet& d) { d.Next(); }, "1111111..1"},
      {"on the last record", 3, false, [](TDataSet& d) { d.Last(); }, "11..111..1"},
      {"editing", 3, false, [](TDataSet& d) { d.Next(); d.Edit(); }, "111111.11."},
      {"inserting", 3, false, [](TDataSet& d) { d.Next(); d.Insert(); }, "111111.11."},
      {"read-only", 3, true, [](TDataSet& d) { d.Next(); }, "1111.....1"},
      {"empty", 0, false, [](TDataSet&) {}, "....1.1..1"},
      {"closed", 3, false, [](TDataSet& d) { d.Close(); }, ".........."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto table = test::Movies(c.records);
    table->ReadOnlyTable = c.read_only;
    TDataSource source(table.get());
    TDBNavigator navigator;
    // The source is attached while the table is closed, so the later strings are right only if the
    // navigator follows the opening and each step by itself.
    navigator.SetDataSource(&source);
    EXPECT_EQ(EnabledButtons(navigator), "..........") << "before the dataset opens";
    table->Open();
    c.step(*table);
    EXPECT_EQ(EnabledButtons(navigator), c.enabled);
    navigator.SetDataSource(nullptr);
    EXPECT_EQ(EnabledButtons(navigator), "..........") << "without a data source";
  }
}

TEST(DBNavigator, DisabledButtonsShowAGreyGlyph) {
  NavigatorOnTable bar(3);
  const QImage image = RenderToImage(bar.navigator);
  auto glyph_pixels = [&](TNavigateBtn button, TColor color) {
    const QRect r = bar.navigator.Buttons(button)->geometry();
    // QRect::right() is the last column inside, while the counted area excludes its right side.
    // For a 25 pixel button at 0 this gives columns 3 to 21, so 3 pixels are dropped on every side
    // and the button's border stays out of the count.
    return CountColor(image, {r.left() + 3, r.top() + 3, r.right() - 2, r.bottom() - 2}, color);
  };
  // The table stands on its first record in browse state, so First and Post are disabled and Next
  // and Insert enabled.
  EXPECT_EQ(glyph_pixels(nbFirst, clBlack), 0);
  EXPECT_GT(glyph_pixels(nbFirst, clBtnShadow), 10);
  EXPECT_GT(glyph_pixels(nbNext, clBlack), 10);
  EXPECT_GT(glyph_pixels(nbInsert, clBlack), 10);
  EXPECT_EQ(glyph_pixels(nbPost, clBlack), 0);
}

TEST(DBNavigator, ClicksMoveAndChangeTheDataset) {
  // The clicks build on one another: each button has to be enabled by the state the previous click
  // left, as Prior is after Last.
  NavigatorOnTable bar(4);
  bar.Click(nbNext);
  EXPECT_EQ(bar.Title(), "Movie 2");
  bar.Click(nbLast);
  EXPECT_EQ(bar.Title(), "Movie 4");
  bar.Click(nbPrior);
  EXPECT_EQ(bar.Title(), "Movie 3");
  bar.Click(nbFirst);
  EXPECT_EQ(bar.Title(), "Movie 1");

  bar.Click(nbEdit);
  EXPECT_EQ(bar.table->State(), dsEdit);
  bar.table->FieldByName("TITLE").SetAsString("Changed");
  bar.Click(nbPost);
  EXPECT_EQ(bar.table->State(), dsBrowse);
  EXPECT_EQ(bar.table->Cell(0, "TITLE").AsString(), "Changed");

  bar.Click(nbInsert);
  EXPECT_EQ(bar.table->State(), dsInsert);
  bar.Click(nbCancel);
  EXPECT_EQ(bar.table->State(), dsBrowse);
  // Cancelling the insert must discard the new record, leaving the four rows there were.
  EXPECT_EQ(bar.table->RowCount(), 4);

  bar.Click(nbRefresh);
  const std::vector<TNavigateBtn> expected = {nbNext, nbLast,   nbPrior,  nbFirst,  nbEdit,
                                              nbPost, nbInsert, nbCancel, nbRefresh};
  // OnClick is told of every button in the order clicked, whether it moved, edited or only
  // refreshed.
  EXPECT_EQ(bar.clicks, expected);
}

TEST(DBNavigator, DeleteAsksUnlessConfirmDeleteIsOff) {
  struct Case {
    const char* what;
    bool confirm;
    TModalResult answer;
    int rows_left;
    size_t questions;
  };
  // The last case prepares the answer Cancel although no question is expected, so a row can only
  // disappear there if the answer was never asked for.
  const Case cases[] = {
      {"answered Cancel", true, mrCancel, 3, 1},
      {"answered OK", true, mrOk, 2, 1},
      {"not asked", false, mrCancel, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavigatorOnTable bar(3);
    bar.navigator.ConfirmDelete = c.confirm;
    bar.table->Next();
    // The recorder must exist before the click, since it takes the place of the dialog and
    // supplies the prepared answer.
    RecordedMessages messages;
    messages.Answer(c.answer);
    bar.Click(nbDelete);
    EXPECT_EQ(bar.table->RowCount(), c.rows_left);
    // This check ends the test on a wrong count, so the first request is not read from an empty
    // list below.
    ASSERT_EQ(messages.Requests().size(), c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(messages.Texts()[0], "Delete record?");
      EXPECT_TRUE(messages.Requests()[0].buttons == (TMsgDlgButtons{mbOK, mbCancel}));
    }
    EXPECT_EQ(bar.clicks, std::vector<TNavigateBtn>{nbDelete}) << "fired whatever the answer";
  }
}

TEST(DBNavigator, ClickOnAClosedDatasetOnlyTellsOnClick) {
  NavigatorOnTable bar(2);
  bar.table->Close();
  int before = 0;
  bar.navigator.BeforeAction = [&](TControl*, TNavigateBtn) { ++before; };
  // The buttons of a closed dataset are disabled, so the action is called directly. BeforeAction
  // belongs to an action on the dataset and stays silent, whereas OnClick still fires.
  bar.navigator.BtnClick(nbNext);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(bar.clicks, std::vector<TNavigateBtn>{nbNext});
}

TEST(DBNavigator, VisibleButtonsShareTheWidth) {
  NavigatorOnTable bar(2);
  bar.navigator.SetBounds(0, 0, 101, 25);
  bar.navigator.SetVisibleButtons({nbPrior, nbNext});
  // Of 101 pixels each of the two visible buttons gets 50, and the one left over goes to the
  // first. Hidden buttons take up no width.
  EXPECT_EQ(bar.navigator.Buttons(nbPrior)->geometry(), QRect(0, 0, 51, 25));
  EXPECT_EQ(bar.navigator.Buttons(nbNext)->geometry(), QRect(51, 0, 50, 25));
  EXPECT_TRUE(bar.navigator.Buttons(nbFirst)->isHidden());
  EXPECT_TRUE(bar.navigator.Buttons(nbRefresh)->isHidden());
  bar.navigator.SetBounds(0, 0, 200, 30);
  EXPECT_EQ(bar.navigator.Buttons(nbNext)->geometry(), QRect(100, 0, 100, 30));
}

// A form that can be filled from stored text. The constructor ties the names used in that text to
// the members and the handler, so it must have run before the form is read; both pointers stay
// null until then.
class TNavForm : public TForm {
 public:
  TNavForm() {
    RegisterStandardClasses();
    SetFormClassName("TNavForm");
    Field("DBNavigator1", DBNavigator1);
    Field("DataSource1", DataSource1);
    Handler("NavClick", this, &TNavForm::NavClick);
  }
  TDBNavigator* DBNavigator1 = nullptr;
  TDataSource* DataSource1 = nullptr;
  std::vector<TNavigateBtn> clicks;
  void NavClick(TControl*, TNavigateBtn button) { clicks.push_back(button); }
};

TEST(DBNavigator, ReadsItsPublishedPropertiesFromAStoredForm) {
  TNavForm form;
  // The navigator names DataSource1 before that object appears in the text, so the reference can
  // only be resolved once the later object is known. The hint lines are matched to the buttons in
  // button order, counting those that are not visible.
  form.ReadStoredForm(R"(object NavForm: TNavForm
  Width = 300
  Height = 100
  object DBNavigator1: TDBNavigator
    Left = 8
    Top = 8
    Width = 120
    Height = 25
    DataSource = DataSource1
    VisibleButtons = [nbFirst, nbNext, nbDelete]
    ConfirmDelete = False
    Hints.Strings = (
      'Go to the top'
      ''
      'Onwards')
    OnClick = NavClick
  end
  object DataSource1: TDataSource
  end
end
)");
  ASSERT_NE(form.DBNavigator1, nullptr);
  TDBNavigator& navigator = *form.DBNavigator1;
  EXPECT_EQ(navigator.DataSource(), form.DataSource1);
  EXPECT_TRUE(navigator.VisibleButtons() == (TButtonSet{nbFirst, nbNext, nbDelete}));
  EXPECT_FALSE(navigator.ConfirmDelete);
  EXPECT_EQ(navigator.Buttons(nbFirst)->Hint, "Go to the top");
  EXPECT_EQ(navigator.Buttons(nbPrior)->Hint, "Prior record") << "an empty line keeps the default";
  EXPECT_EQ(navigator.Buttons(nbNext)->Hint, "Onwards");
  // The list has only three lines, so buttons beyond the third keep their default hints.
  EXPECT_EQ(navigator.Buttons(nbRefresh)->Hint, "Refresh data");
  // Three visible buttons share 120 pixels at 40 each, and Delete, the third of them, starts at
  // 80.
  EXPECT_EQ(navigator.Buttons(nbDelete)->geometry(), QRect(80, 0, 40, 25));

  auto table = test::Movies(2);
  form.DataSource1->SetDataSet(table.get());
  table->Open();
  RecordedMessages messages;
  navigator.BtnClick(nbDelete);
  // ConfirmDelete was read as False, so the record goes without a question and the handler named
  // in the text is still called.
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_EQ(table->RowCount(), 1);
  EXPECT_EQ(form.clicks, std::vector<TNavigateBtn>{nbDelete});
  // The table is declared after the form and so is destroyed first; unlinking it here keeps the
  // data source from holding a pointer to a dead dataset.
  form.DataSource1->SetDataSet(nullptr);
}

}  // namespace
}  // namespace sorvel
