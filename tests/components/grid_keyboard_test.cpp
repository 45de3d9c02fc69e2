// Moving, editing, appending, deleting and restoring from the keyboard and the mouse.
#include <gtest/gtest.h>

#include <QTest>

#include "dates/TimeDate.h"
#include "dates/date_settings.h"
#include "grid_fixtures.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/dialogs.h"

namespace sorvel {
namespace {

using test::GridOnTable;

// Drives the grid with simulated keys and clicks and checks the three things they change: the
// table's record and state, the grid's column and row, and the in-place editor. GridOnTable's Key
// sends a key to the editor while that is open and to the grid otherwise, so a test can press the
// same key in both situations. Two views of the data matter: FieldByName reads the active record
// with its pending changes, while Cell reads the stored rows, counted from 0, and shows a change
// only after it is posted. Questions to the user are answered and recorded by RecordedMessages.
constexpr int kTitleCol = 1;
constexpr int kYearCol = 2;
constexpr int kColorCol = 3;
constexpr int kPremiereCol = 4;

TEST(GridKeyboard, ArrowsPagesHomeAndEndMoveOverRecordsAndColumns) {
  GridOnTable t(30);
  // The number of records that fit the window depends on the row height, so the paging steps are
  // worked out from it.
  const int visible = t.grid->DataLink().BufferCount();
  ASSERT_GT(visible, 2);
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int recno;
    int col;
  };
  // Each step starts where the one before it ended, so a new step has to fit the position left by
  // its neighbours. With 9 visible records, PageDown from record 2 leads to 11 and PageUp back to
  // 2.
  const Step steps[] = {
      {Qt::Key_Down, Qt::NoModifier, 2, kTitleCol},
      {Qt::Key_Down, Qt::NoModifier, 3, kTitleCol},
      {Qt::Key_Up, Qt::NoModifier, 2, kTitleCol},
      {Qt::Key_PageDown, Qt::NoModifier, 2 + visible, kTitleCol},
      {Qt::Key_PageUp, Qt::NoModifier, 2, kTitleCol},
      {Qt::Key_Home, Qt::ControlModifier, 1, kTitleCol},
      {Qt::Key_Down, Qt::ControlModifier, visible, kTitleCol},
      {Qt::Key_Up, Qt::ControlModifier, 1, kTitleCol},
      {Qt::Key_PageDown, Qt::ControlModifier, visible, kTitleCol},
      {Qt::Key_PageUp, Qt::ControlModifier, 1, kTitleCol},
      {Qt::Key_Right, Qt::NoModifier, 1, kYearCol},
      {Qt::Key_End, Qt::NoModifier, 1, kPremiereCol},
      {Qt::Key_Left, Qt::NoModifier, 1, kColorCol},
      {Qt::Key_Home, Qt::NoModifier, 1, kTitleCol},
      {Qt::Key_Right, Qt::ControlModifier, 1, kPremiereCol},
      {Qt::Key_Left, Qt::ControlModifier, 1, kTitleCol},
      {Qt::Key_End, Qt::ControlModifier, 30, kTitleCol},
      {Qt::Key_Home, Qt::ControlModifier, 1, kTitleCol},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
    t.Key(step.key, step.modifiers);
    EXPECT_EQ(t.table->RecNo(), step.recno);
    EXPECT_EQ(t.grid->Col(), step.col);
    // The grid row must stay tied to the record's place in the window, also after scrolling: the
    // title row, if there is one, plus the active record's index.
    EXPECT_EQ(t.grid->Row(), t.grid->TitleOffset() + t.grid->DataLink().ActiveRecord());
  }
  // With one column Home and End go to the first and last record.
  t.grid->Columns().Add().SetFieldName("YEAR");
  // The designed column has replaced the automatic ones, so End has no further column to go to and
  // moves to record 30 instead.
  t.Key(Qt::Key_End);
  EXPECT_EQ(t.table->RecNo(), 30);
}

TEST(GridKeyboard, TabWrapsToTheNextAndPriorRecordSkippingReadOnlyColumns) {
  GridOnTable t(5);
  t.grid->Columns()[1].SetReadOnly(true);  // YEAR is no tab stop
  t.Key(Qt::Key_Tab);
  EXPECT_EQ(t.grid->Col(), kColorCol);
  t.Key(Qt::Key_Tab);
  // One Tab reaches PREMIERE, the last column; the next one wraps to TITLE on record 2.
  t.Key(Qt::Key_Tab);
  EXPECT_EQ(t.grid->Col(), kTitleCol);
  EXPECT_EQ(t.table->RecNo(), 2);
  // Going backwards from the first column wraps to the last column of the record before.
  t.Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(t.grid->Col(), kPremiereCol);
  EXPECT_EQ(t.table->RecNo(), 1);
}

TEST(GridKeyboard, InsertEscapeAndF2) {
  GridOnTable t(5);
  t.Key(Qt::Key_Down);
  t.Key(Qt::Key_Insert);
  EXPECT_EQ(t.table->State(), dsInsert);
  t.Key(Qt::Key_Escape);
  EXPECT_EQ(t.table->State(), dsBrowse);
  EXPECT_EQ(t.table->RowCount(), 5);
  // Cancelling the insertion returns to the record that was current before it.
  EXPECT_EQ(t.CurrentTitle(), "Movie 2");

  t.Key(Qt::Key_F2);
  ASSERT_TRUE(t.grid->EditorMode());
  EXPECT_EQ(t.grid->InplaceEditor()->Text(), "Movie 2");
  // Typed straight into the editor. Opening it with F2 does not yet put the table into the edit
  // state.
  QTest::keyClicks(t.grid->InplaceEditor(), "X");
  EXPECT_EQ(t.table->State(), dsEdit) << "the first change starts the edit";
  // The first Escape takes back the text but keeps the edit going; it takes a second one to leave
  // the editor and cancel the edit.
  t.Key(Qt::Key_Escape);  // undoes the field
  EXPECT_EQ(t.table->State(), dsEdit);
  t.Key(Qt::Key_Escape);  // cancels the edit
  EXPECT_EQ(t.table->State(), dsBrowse);
  EXPECT_FALSE(t.grid->EditorMode());
  // Cell counts from 0, so this is record 2, which must be unchanged.
  EXPECT_EQ(t.table->Cell(1, "TITLE").AsString(), "Movie 2");

  t.grid->SetReadOnly(true);
  t.Key(Qt::Key_Insert);
  EXPECT_EQ(t.table->State(), dsBrowse);
}

TEST(GridKeyboard, TypingAndEnterWriteTheFieldAndLeavingTheRowPosts) {
  GridOnTable t(5);
  // Sent to the grid, not to an editor: a typed character opens the editor and becomes the start
  // of the new text.
  QTest::keyClick(t.grid.get(), 'S');
  ASSERT_TRUE(t.grid->EditorMode());
  // The editor has taken over by now, so the rest of the word goes to it and completes "Solaris".
  QTest::keyClicks(t.grid->InplaceEditor(), "olaris");
  EXPECT_EQ(t.table->State(), dsEdit);
  t.Key(Qt::Key_Return);
  EXPECT_FALSE(t.grid->EditorMode());
  EXPECT_EQ(t.CurrentTitle(), "Solaris");
  EXPECT_EQ(t.table->Cell(0, "TITLE").AsString(), "Movie 1") << "written, not yet posted";
  // Leaving the row is what posts the change; Enter only wrote it to the field.
  t.Key(Qt::Key_Down);
  EXPECT_EQ(t.table->State(), dsBrowse);
  EXPECT_EQ(t.table->Cell(0, "TITLE").AsString(), "Solaris");

  // Moving from the editor posts what was typed, too.
  t.Key(Qt::Key_F2);
  // The stored result is just "Stalker", so typing after F2 replaces the old text and does not add
  // to it.
  QTest::keyClicks(t.grid->InplaceEditor(), "Stalker");
  t.Key(Qt::Key_Up);
  EXPECT_EQ(t.table->Cell(1, "TITLE").AsString(), "Stalker");
  EXPECT_EQ(t.table->RecNo(), 1);
}

TEST(GridKeyboard, SpaceTogglesABooleanCell) {
  GridOnTable t(5);
  // Takes a column index, so 2 is COLOR, at grid column 3.
  t.grid->SetSelectedIndex(2);
  ASSERT_EQ(t.grid->SelectedField()->FieldName(), "COLOR");
  ASSERT_TRUE(t.table->Cell(0, "COLOR").AsBoolean());
  t.Key(Qt::Key_Space);
  EXPECT_EQ(t.table->State(), dsEdit);
  EXPECT_FALSE(t.table->FieldByName("COLOR").AsBoolean());
  EXPECT_FALSE(t.grid->EditorMode()) << "a boolean cell is not typed into";
  QTest::keyClicks(t.grid.get(), "x");
  EXPECT_FALSE(t.grid->EditorMode());
  // A toggled value is a pending change like any other and is posted when the row is left.
  t.Key(Qt::Key_Down);
  EXPECT_FALSE(t.table->Cell(0, "COLOR").AsBoolean()) << "posted";
  // Enter toggles too, and so does a click on the current cell.
  t.Key(Qt::Key_Return);
  // Record 2 starts out false because its number is even, so one toggle makes it true.
  EXPECT_TRUE(t.table->FieldByName("COLOR").AsBoolean());
  // Row 2 and COLOR are already current, so this click toggles the value instead of moving.
  t.Click(kColorCol, 2);
  EXPECT_FALSE(t.table->FieldByName("COLOR").AsBoolean());
  t.table->Post();
  EXPECT_FALSE(t.table->Cell(1, "COLOR").AsBoolean());
}

TEST(GridKeyboard, DownPastTheLastRecordAppends) {
  for (bool auto_append : {true, false}) {
    SCOPED_TRACE(auto_append);
    GridOnTable t(3);
    t.grid->AutoAppend = auto_append;
    // Goes to the last record first, since Down appends only from there.
    t.Key(Qt::Key_End, Qt::ControlModifier);
    t.Key(Qt::Key_Down);
    EXPECT_EQ(t.table->State(), auto_append ? dsInsert : dsBrowse);
    if (!auto_append) continue;
    // A new record that nobody has typed into must not be posted by another Down, or holding the
    // key would fill the table with empty rows.
    t.Key(Qt::Key_Down);
    EXPECT_EQ(t.table->State(), dsInsert) << "an untouched new record stays";
    t.Key(Qt::Key_Up);
    EXPECT_EQ(t.table->State(), dsBrowse) << "and goes on Up";
    EXPECT_EQ(t.table->RowCount(), 3);
    t.Key(Qt::Key_Down);
    QTest::keyClick(t.grid.get(), 'M');
    QTest::keyClicks(t.grid->InplaceEditor(), "irror");
    // Now the new record has text, so the same Up that dropped the untouched one posts it as the
    // fourth row.
    t.Key(Qt::Key_Up);
    EXPECT_EQ(t.table->RowCount(), 4);
    EXPECT_EQ(t.table->Cell(3, "TITLE").AsString(), "Mirror");
  }
}

TEST(GridKeyboard, CtrlDeleteDeletesAndRestoresAfterAsking) {
  GridOnTable t(3);
  RecordedMessages messages;
  t.Key(Qt::Key_Down);
  // An answer given in advance serves one question; the next question, with none waiting, counts
  // as confirmed.
  messages.Answer(mrCancel);
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(t.table->deleted.empty()) << "Cancel leaves the record";
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  // A library dataset keeps a deleted record in place and just marks it, so the same key can ask
  // to restore it.
  EXPECT_EQ(t.table->deleted, (std::set<int>{2}));
  messages.Answer(mrCancel);
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(t.table->deleted, (std::set<int>{2}));
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(t.table->deleted.empty());
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Delete Record ?", "Delete Record ?",
                                                        "Restore Record ?", "Restore Record ?"}));
  for (const MessageRequest& request : messages.Requests()) {
    EXPECT_EQ(request.buttons, (TMsgDlgButtons{mbOK, mbCancel}));
  }

  // Without the confirmations nothing is asked; a read-only grid does nothing.
  t.grid->SetOptions(t.grid->Options() - TSvGridOptions{dgConfirmDelete, dgConfirmRestore});
  // The record is unmarked again at this point, so the key deletes it, this time at once.
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(t.table->deleted, (std::set<int>{2}));
  t.grid->SetReadOnly(true);
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(t.table->deleted, (std::set<int>{2}));
  // Still the four questions from before: neither the unconfirmed deletion nor the read-only grid
  // asked anything.
  EXPECT_EQ(messages.Requests().size(), 4u);
}

TEST(GridKeyboard, CtrlDeleteOnAnotherDatasetDeletesTheRecord) {
  // A plain memory dataset has no deletion marks, so here the record is really removed and the row
  // count falls from 3 to 2.
  test::MemoryDataSet plain({{"NAME", ftString, 10}});
  for (const char* name : {"a", "b", "c"}) plain.AddRow({name});
  plain.Open();
  TDataSource source(&plain);
  TSvGrid grid;
  grid.SetDataSource(&source);
  grid.show();
  RecordedMessages messages;
  QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(plain.RowCount(), 2);
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Delete Record ?"}));
  grid.SetDataSource(nullptr);
}

// Four-digit years in every format and at either century setting: any date can be typed.
TEST(GridEditing, DateEditorMaskTakesFourDigitYears) {
  struct Case {
    uint8_t format;
    bool century;
    const char* mask;
  };
  // The format code decides whether the year comes first or last; the century setting must make no
  // difference to its four digits.
  const Case cases[] = {
      {0, true, "99/99/9999;1; "},
      {2, false, "99/99/9999;1; "},
      {1, true, "9999/99/99;1; "},
      {1, false, "9999/99/99;1; "},
  };
  // These settings are global, so they are saved here and put back below; otherwise later tests in
  // the same run would see them changed.
  const DateSettings saved = date_settings;
  GridOnTable t(2);
  t.grid->SetSelectedIndex(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    date_settings.DateFormatCode = c.format;
    date_settings.CenturyOn = c.century;
    // The editor is opened anew for each case, after the settings are changed, and closed again by
    // Escape, so no mask carries over.
    t.Key(Qt::Key_F2);
    ASSERT_TRUE(t.grid->EditorMode());
    const EditMask& mask = t.grid->InplaceEditor()->Mask();
    EXPECT_EQ(mask.picture + ";1;" + mask.blank, c.mask);
    t.Key(Qt::Key_Escape);
  }
  // The separator the date format sets stands in the editor.
  const PlatformDateSettings saved_platform = platform_date_settings;
  // This format separates the parts of a date with a dot, which must replace the slash in the
  // editor's mask.
  SetDateFormat(5);
  t.Key(Qt::Key_F2);
  ASSERT_TRUE(t.grid->EditorMode());
  EXPECT_NE(t.grid->InplaceEditor()->inputMask().toStdString().find('.'), std::string::npos);
  EXPECT_EQ(t.grid->InplaceEditor()->inputMask().toStdString().find('/'), std::string::npos);
  t.Key(Qt::Key_Escape);
  // Setting the date format reaches further than date_settings, so the platform and mask settings
  // are put back as well.
  platform_date_settings = saved_platform;
  mask_settings = MaskSettings{};
  date_settings = saved;
  // A text field's editor is limited to the field's size.
  t.grid->SetSelectedIndex(0);
  t.Key(Qt::Key_F2);
  // TITLE is declared with 20 characters.
  EXPECT_EQ(t.grid->InplaceEditor()->maxLength(), 20);
}

TEST(GridMouse, ClicksMoveTheDatasetAndFireTheClickEvents) {
  GridOnTable t(5);
  std::vector<std::string> events;
  t.grid->OnCornerLeftClick = [&](TControl*) { events.push_back("corner left"); };
  t.grid->OnCornerRightClick = [&](TControl*) { events.push_back("corner right"); };
  t.grid->OnIndicatorClick = [&](TControl*) { events.push_back("indicator"); };
  t.grid->OnTitleClick = [&](TControl*, TSvColumn* c) { events.push_back("title " + c->FieldName()); };
  t.grid->OnCellClick = [&](TControl*, TSvColumn* c) { events.push_back("cell " + c->FieldName()); };

  // The first click on another cell just moves there and counts as a cell click.
  t.Click(kYearCol, 3);
  EXPECT_EQ(t.table->RecNo(), 3);
  EXPECT_EQ(t.grid->Col(), kYearCol);
  t.Click(kYearCol, 3);
  EXPECT_TRUE(t.grid->EditorMode()) << "a click on the current cell opens the editor";
  // ... and its release, inside the editor, is no cell click.
  t.Key(Qt::Key_Escape);
  t.Click(0, 0);
  t.Click(0, 0, Qt::RightButton);
  // Row 2 of the indicator column; the click is reported and also makes record 2 current.
  t.Click(0, 2);
  t.Click(kTitleCol, 0);
  // "cell YEAR" appears once although the cell was clicked twice.
  EXPECT_EQ(events, (std::vector<std::string>{"cell YEAR", "corner left",
                                              "corner right", "indicator", "title TITLE"}));
  EXPECT_EQ(t.table->RecNo(), 2) << "the indicator cell moves to its record";
}

}  // namespace
}  // namespace sorvel
