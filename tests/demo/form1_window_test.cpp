// Celora's window as a user handles it: the grid and the buttons follow the window's size, the
// window opens showing many rows, and memo cells are edited in their dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "celora_fixture.h"
#include "demo/memo_editor.h"
#include "platform/data/Field.h"

namespace sorvel {
namespace {

using test::CeloraOnTable;
using test::Movie;
using test::RunTool;

constexpr int kPlotColumn = 6;

const std::vector<Movie> kMovies = {
    {"Metropolis", 1927, false, 153}, {"Casablanca", 1942, false, 102}, {"Vertigo", 1958, true, 128}};

std::string Dump(const std::string& table) { return RunTool({"dump", table, "--format", "csv"}).out; }

// Answers the memo dialog as soon as it shows: `answer` gets it, and its button ends it.
void WhenTheMemoDialogShows(const std::function<void(TMemoEditor&)>& answer) {
  QTimer::singleShot(0, [answer] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* editor = dynamic_cast<TMemoEditor*>(window);
      if (editor && editor->isVisible()) {
        answer(*editor);
        return;
      }
    }
    ADD_FAILURE() << "no memo dialog is shown";
  });
}

// The fixture widens the grid; these tests want it where the stored form put it.
void PutTheGridBack(TForm1& form) {
  form.SetBounds(form.Left(), form.Top(), 435, 351);
  form.SvGrid1->SetBounds(20, 134, 383, 131);
}

TEST(CeloraWindow, GridAndButtonsFollowTheWindowsSize) {
  CeloraOnTable t(kMovies);
  TForm1& form = *t.form;
  PutTheGridBack(form);
  const int rows_stored = form.SvGrid1->VisibleDataRows();
  form.SetBounds(form.Left(), form.Top(), 1000, 700);
  EXPECT_EQ(form.SvGrid1->Width(), 383 + 565);
  EXPECT_EQ(form.SvGrid1->Height(), 131 + 349);
  EXPECT_GE(form.SvGrid1->VisibleDataRows(), 15);
  EXPECT_GT(form.SvGrid1->VisibleDataRows(), rows_stored);
  struct Case {
    TControl* control;
    int left, top;
  };
  const Case cases[] = {
      {form.SvNavigator1, 18, 268 + 349}, {form.Button1, 16, 296 + 349},
      {form.Button2, 216 + 565, 296 + 349}, {form.Button3, 216 + 565, 268 + 349},
      {form.Label1, 56, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->Name());
    EXPECT_EQ(c.control->Left(), c.left);
    EXPECT_EQ(c.control->Top(), c.top);
  }
}

TEST(CeloraWindow, OpensShowingAtLeastFifteenRows) {
  CeloraOnTable t(kMovies);
  TForm1& form = *t.form;
  PutTheGridBack(form);
  form.SizeForViewing();
  EXPECT_EQ(form.Width(), TForm1::kOpeningWidth);
  EXPECT_GE(form.SvGrid1->VisibleDataRows(), 15);
  EXPECT_LE(form.Top() + form.Height(), Screen.Height());
}

TEST(CeloraMemo, WrittenThroughTheBlobStreamAndPosted) {
  CeloraOnTable t(kMovies);
  TField& plot = t.form->SvDbf1->FieldByName("PLOT");
  WriteMemo(plot, "A robot in a city of machines.\r\nA second line.");
  EXPECT_EQ(t.form->SvDbf1->State(), dsBrowse);
  const std::string dump = Dump(t.dir.file("movie.dbf"));
  EXPECT_NE(dump.find("A robot in a city of machines."), std::string::npos) << dump;
  EXPECT_NE(dump.find("A second line."), std::string::npos) << dump;
  // A row already being edited goes on being edited, the memo in it.
  t.form->SvDbf1->Next();
  t.form->SvDbf1->Edit();
  WriteMemo(plot, "");
  EXPECT_EQ(t.form->SvDbf1->State(), dsEdit);
  t.form->SvDbf1->Post();
  EXPECT_EQ(plot.AsString(), "");
}

// F2, Enter and a double click on a memo cell open the dialog with the whole text: OK writes what it holds, Cancel
// leaves the memo as it was.
TEST(CeloraMemo, F2OrEnterOnAMemoCellEditsItInTheDialog) {
  CeloraOnTable t(kMovies);
  TForm1& form = *t.form;
  form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.SvGrid1->SetFocus();
  form.SvGrid1->SetSelectedIndex(kPlotColumn);
  std::string shown;
  WhenTheMemoDialogShows([&](TMemoEditor& editor) {
    shown = editor.Memo->Text();
    editor.Memo->SetText("Rewritten.\r\nOver two lines.");
    editor.OkButton->Click();
  });
  QTest::keyClick(form.SvGrid1, Qt::Key_F2);
  EXPECT_EQ(shown, "A plot.");
  EXPECT_FALSE(form.SvGrid1->EditorMode());
  EXPECT_NE(Dump(t.dir.file("movie.dbf")).find("Rewritten."), std::string::npos);

  WhenTheMemoDialogShows([&](TMemoEditor& editor) {
    shown = editor.Memo->Text();
    editor.Memo->SetText("Thrown away.");
    editor.CancelButton->Click();
  });
  QTest::keyClick(form.SvGrid1, Qt::Key_Return);
  EXPECT_EQ(shown, "Rewritten.\r\nOver two lines.");
  EXPECT_EQ(form.SvDbf1->State(), dsBrowse);
  EXPECT_EQ(Dump(t.dir.file("movie.dbf")).find("Thrown away."), std::string::npos);
  EXPECT_EQ(form.SvDbf1->FieldByName("PLOT").AsString(), "Rewritten.\r\nOver two lines.");

  // A double click on the memo cell of another row moves there and opens its memo.
  form.activateWindow();  // the dialogs took the activation with them
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  WhenTheMemoDialogShows([&](TMemoEditor& editor) {
    shown = editor.Memo->Text();
    editor.Memo->SetText("By a double click.");
    editor.OkButton->Click();
  });
  const TRect cell = t.CellOnWidget(kPlotColumn + 1, 2);
  const QPoint centre((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  QTest::mouseClick(form.SvGrid1, Qt::LeftButton, {}, centre);  // the double click's first press
  QTest::mouseDClick(form.SvGrid1, Qt::LeftButton, {}, centre);
  EXPECT_EQ(form.SvDbf1->RecNo(), 2);
  EXPECT_EQ(shown, "A plot.");
  EXPECT_NE(Dump(t.dir.file("movie.dbf")).find("By a double click."), std::string::npos);
}

}  // namespace
}  // namespace sorvel
