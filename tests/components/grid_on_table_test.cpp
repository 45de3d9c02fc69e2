// The grid over the file dataset on a real table: what is typed, toggled, appended, deleted and
// restored reaches the file; deleted records are red; the thumb crosses a large table reading only
// the rows shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "components/aSvGrids.h"
#include "dates/TimeDate.h"
#include "movie_file.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/dialogs.h"
#include "ui/ui_test_support.h"

namespace sorvel {
namespace {

using test::kFlagByte;
using test::kStoredColor;
using test::kStoredPremiere;
using test::kStoredTitle;
using test::Stored;

constexpr int kTitleCol = 1;
constexpr int kColorField = 2;  // COLOR among the grid's columns

// A grid over movie.dbf opened shared by a TSvDbf, shown with the focus.
struct GridOnFile {
  explicit GridOnFile(int records, const std::vector<int>& deleted = {}, int height = 200,
                      const std::vector<std::string>& premieres = {})
      : table(test::WriteMovieFile(dir, records, deleted, premieres)) {
    test::ResetErrorState();
    dbf.SetDbfFileName(table);
    dbf.Open();
    source.SetDataSet(&dbf);
    grid = std::make_unique<TSvGrid>();
    grid->SetBorderStyle(bsNone);
    grid->resize(400, height);
    grid->SetDataSource(&source);
    grid->show();
    grid->SetFocus();
    QApplication::processEvents();
  }
  ~GridOnFile() {
    grid.reset();
    source.SetDataSet(nullptr);
    dbf.Close();
  }

  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = grid->EditorMode() && grid->InplaceEditor()->isVisible()
                          ? static_cast<QWidget*>(grid->InplaceEditor())
                          : grid.get();
    QTest::keyClick(target, key, modifiers);
  }
  void Type(const char* text) {
    QTest::keyClick(grid.get(), text[0]);
    ASSERT_TRUE(grid->EditorMode());
    QTest::keyClicks(grid->InplaceEditor(), text + 1);
  }
  std::string Title() { return dbf.FieldByName("TITLE").AsString(); }

  test::TempDir dir;
  std::string table;
  test::CountingDbf dbf;
  TDataSource source;
  std::unique_ptr<TSvGrid> grid;
};

// The title of record n as a program opening the table afresh reads it.
std::string TitleOnFreshOpen(const std::string& table, int n) {
  TSvDbf other;
  other.Name = "FRESH";  // the grid's dataset holds the alias MOVIE
  other.SetDbfFileName(table);
  other.Open();
  other.MoveBy(n - 1);
  return other.FieldByName("TITLE").AsString();
}

TEST(GridOnTable, TypingAndEnterThenLeavingTheRowPostsToTheFile) {
  GridOnFile t(3);
  t.Type("Solaris");
  t.Key(Qt::Key_Return);
  EXPECT_FALSE(t.grid->EditorMode());
  EXPECT_EQ(t.dbf.State(), dsEdit);
  EXPECT_EQ(Stored(t.table, 1, kStoredTitle), "Movie 1") << "written to the field, not posted";
  t.Key(Qt::Key_Down);
  EXPECT_EQ(t.dbf.State(), dsBrowse);
  EXPECT_EQ(Stored(t.table, 1, kStoredTitle), "Solaris");
  EXPECT_EQ(TitleOnFreshOpen(t.table, 1), "Solaris");
  EXPECT_EQ(Stored(t.table, 2, kStoredTitle), "Movie 2");

  // Moving straight from the editor posts too, to the record being edited.
  t.Key(Qt::Key_F2);
  QTest::keyClicks(t.grid->InplaceEditor(), "Stalker");
  t.Key(Qt::Key_Up);
  EXPECT_EQ(Stored(t.table, 2, kStoredTitle), "Stalker");
  EXPECT_EQ(Stored(t.table, 1, kStoredTitle), "Solaris");
  EXPECT_EQ(t.Title(), "Solaris");

  // Escape gives the edit up and leaves the file alone.
  t.Type("Mirror");
  t.Key(Qt::Key_Escape);
  t.Key(Qt::Key_Escape);
  t.Key(Qt::Key_Down);
  EXPECT_EQ(Stored(t.table, 1, kStoredTitle), "Solaris");
}

// With two-digit years on screen, dates outside the epoch's hundred years keep their century:
// editing another field of the row stores each date as it was, the editor shows and takes
// four-digit years, and two digits typed alone take the epoch's century.
TEST(GridOnTable, EditsKeepTheCenturyOfEveryDate) {
  const DateSettings saved = date_settings;
  const PlatformDateSettings saved_platform = platform_date_settings;
  date_settings.CenturyOn = false;
  date_settings.EpochYear = 1956;
  SetDateFormat(0);
  const std::vector<std::string> premieres = {"18991231", "19030404", "19270110", "19551231",
                                              "20600601", "00010101", "99991231"};
  const int count = static_cast<int>(premieres.size());
  {
    GridOnFile t(count, {}, 400, premieres);
    EXPECT_EQ(t.dbf.FieldByName("PREMIERE").DisplayText(), "12/31/99");
    EXPECT_EQ(t.dbf.FieldByName("PREMIERE").Text(), "12/31/1899");
    for (int n = 1; n <= count; ++n) {
      t.Type("Edited");
      t.Key(Qt::Key_Down);
    }
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(Stored(t.table, n, kStoredTitle), "Edited");
      EXPECT_EQ(Stored(t.table, n, kStoredPremiere), premieres[static_cast<size_t>(n - 1)]);
    }
    t.Key(Qt::Key_Home, Qt::ControlModifier);
    t.grid->SetSelectedIndex(3);
    t.Type("12251936");
    t.Key(Qt::Key_Down);
    EXPECT_EQ(Stored(t.table, 1, kStoredPremiere), "19361225");
    t.Type("020336");
    t.Key(Qt::Key_Down);
    EXPECT_EQ(Stored(t.table, 2, kStoredPremiere), "20360203") << "the epoch's century";
    EXPECT_EQ(Stored(t.table, 3, kStoredPremiere), "19270110");
  }
  platform_date_settings = saved_platform;
  date_settings = saved;
}

TEST(GridOnTable, SpaceTogglesTheBooleanCellAndThePostReachesTheFile) {
  GridOnFile t(3);
  t.grid->SetSelectedIndex(kColorField);
  ASSERT_EQ(t.grid->SelectedField()->FieldName(), "COLOR");
  ASSERT_EQ(Stored(t.table, 1, kStoredColor), "T");
  t.Key(Qt::Key_Space);
  EXPECT_EQ(t.dbf.State(), dsEdit);
  EXPECT_FALSE(t.dbf.FieldByName("COLOR").AsBoolean());
  EXPECT_EQ(Stored(t.table, 1, kStoredColor), "T") << "not before the post";
  t.Key(Qt::Key_Down);
  EXPECT_EQ(Stored(t.table, 1, kStoredColor), "F");
  // And back the other way on a record that was false.
  ASSERT_EQ(Stored(t.table, 2, kStoredColor), "F");
  t.Key(Qt::Key_Space);
  t.dbf.Post();
  EXPECT_EQ(Stored(t.table, 2, kStoredColor), "T");
}

// Keys go where the keyboard focus is, one at a time, as a user's do: a key that moves the focus
// sends the next one elsewhere.
void TypeWhereTheFocusIs(const std::string& keys) {
  for (char key : keys) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus before '" << key << "'";
    if (key == '\t') {
      QTest::keyClick(focus, Qt::Key_Tab);
    } else {
      QTest::keyClick(focus, key);
    }
  }
}

// Tab while the cell editor is open goes to the grid's next column, and the grid keeps the focus
// for what is typed next; Shift+Tab goes back the same way.
TEST(GridOnTable, TabFromTheEditorMovesToTheNextColumnAndTypingGoesOn) {
  GridOnFile t(2);
  t.Key(Qt::Key_Insert);
  ASSERT_EQ(t.dbf.State(), dsInsert);
  int enters_and_exits = 0;  // the focus going between the grid and its editor is neither
  t.grid->OnEnter = t.grid->OnExit = [&](TControl*) { ++enters_and_exits; };
  TypeWhereTheFocusIs("Solaris\t1972\t\t03201972");
  EXPECT_EQ(t.grid->SelectedIndex(), 3);
  EXPECT_EQ(enters_and_exits, 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(t.grid->SelectedIndex(), 1);
  TypeWhereTheFocusIs("1973");
  t.Key(Qt::Key_Up);
  EXPECT_EQ(t.dbf.State(), dsBrowse);
  ASSERT_EQ(test::StoredRecordCount(t.table), 3u);
  EXPECT_EQ(Stored(t.table, 3, kStoredTitle), "Solaris");
  EXPECT_EQ(Stored(t.table, 3, test::kStoredYear), "1973");
  EXPECT_EQ(Stored(t.table, 3, kStoredPremiere), "19720320");
}

TEST(GridOnTable, DownPastTheLastRecordAppendsToTheFileWithAutoAppend) {
  for (bool auto_append : {true, false}) {
    SCOPED_TRACE(auto_append);
    GridOnFile t(3);
    t.grid->AutoAppend = auto_append;
    t.Key(Qt::Key_End, Qt::ControlModifier);
    t.Key(Qt::Key_Down);
    EXPECT_EQ(t.dbf.State(), auto_append ? dsInsert : dsBrowse);
    if (!auto_append) {
      EXPECT_EQ(t.Title(), "Movie 3");
      EXPECT_EQ(test::StoredRecordCount(t.table), 3u);
      continue;
    }
    t.Key(Qt::Key_Up);
    EXPECT_EQ(test::StoredRecordCount(t.table), 3u) << "an untouched new record is dropped";
    t.Key(Qt::Key_Down);
    t.Type("Mirror");
    t.Key(Qt::Key_Up);
    EXPECT_EQ(t.dbf.State(), dsBrowse);
    EXPECT_EQ(test::StoredRecordCount(t.table), 4u);
    EXPECT_EQ(Stored(t.table, 4, kStoredTitle), "Mirror");
    EXPECT_EQ(Stored(t.table, 4, kFlagByte), " ");
    EXPECT_EQ(TitleOnFreshOpen(t.table, 4), "Mirror");
    EXPECT_EQ(t.dbf.RecordCount(), 4);
    t.dbf.Close();
    EXPECT_EQ(test::HeaderRecordCount(t.table), 4u);
  }
}

TEST(GridOnTable, CtrlDeleteMarksTheRecordInTheFileAndRestoresIt) {
  GridOnFile t(3);
  RecordedMessages messages;
  t.Key(Qt::Key_Down);
  messages.Answer(mrCancel);
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Stored(t.table, 2, kFlagByte), " ") << "Cancel leaves the record";
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Stored(t.table, 2, kFlagByte), "*");
  EXPECT_EQ(t.Title(), "Movie 2") << "the deleted record stays in view";
  EXPECT_TRUE(t.dbf.Deleted());
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Stored(t.table, 2, kFlagByte), " ");
  EXPECT_FALSE(t.dbf.Deleted());
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Delete Record ?", "Delete Record ?",
                                                        "Restore Record ?"}));
  EXPECT_EQ(Stored(t.table, 1, kFlagByte), " ");
  EXPECT_EQ(Stored(t.table, 3, kFlagByte), " ");
  EXPECT_EQ(test::StoredRecordCount(t.table), 3u) << "marked in place";
}

TEST(GridOnTable, ReadOnlyTableTakesNoChangeFromTheKeyboard) {
  GridOnFile t(2);
  t.dbf.Close();
  t.dbf.ReadOnly = true;
  t.dbf.Open();
  const test::Bytes before = test::ReadFileBytes(t.table);
  RecordedMessages messages;
  QTest::keyClick(t.grid.get(), 'S');
  EXPECT_FALSE(t.grid->EditorMode());
  t.Key(Qt::Key_F2);
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  t.grid->SetSelectedIndex(kColorField);
  t.Key(Qt::Key_Space);
  t.Key(Qt::Key_End, Qt::ControlModifier);
  t.Key(Qt::Key_Down);
  EXPECT_EQ(t.dbf.State(), dsBrowse);
  EXPECT_EQ(t.Title(), "Movie 2");
  EXPECT_TRUE(messages.Requests().empty()) << ::testing::PrintToString(messages.Texts());
  // Insert is refused by the dataset itself, which says so.
  t.Key(Qt::Key_Insert);
  EXPECT_EQ(t.dbf.State(), dsBrowse);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Cannot modify a read-only dataset"});
  EXPECT_EQ(test::ReadFileBytes(t.table), before);
}

TEST(GridOnTable, DeletedRecordsRowIsRed) {
  GridOnFile t(4, {3});
  const QImage image = RenderToImage(*t.grid);
  for (int col = 1; col <= 4; ++col) {
    SCOPED_TRACE(col);
    const TRect deleted_row = t.grid->CellRect(col, 3).Inflated(-1, -1);
    const TRect other_row = t.grid->CellRect(col, 2).Inflated(-1, -1);
    EXPECT_GT(test::CountColor(image, deleted_row, clRed),
              deleted_row.Width() * deleted_row.Height() / 2);
    EXPECT_EQ(test::CountColor(image, other_row, clRed), 0);
  }
  // Deleting through the grid turns the row red as well.
  t.grid->SetOptions(t.grid->Options() - TSvGridOptions{dgConfirmDelete});
  t.Key(Qt::Key_Down);
  t.Key(Qt::Key_Delete, Qt::ControlModifier);
  t.Key(Qt::Key_Up);
  const QImage after = RenderToImage(*t.grid);
  const TRect second_row = t.grid->CellRect(2, 2).Inflated(-1, -1);
  EXPECT_GT(test::CountColor(after, second_row, clRed), 0);
}

TEST(GridOnTable, ThumbCrossesALargeTableReadingOnlyTheRowsShown) {
  constexpr int kRecords = 100000;
  GridOnFile t(kRecords);
  const int visible = t.grid->DataLink().BufferCount();
  QScrollBar* bar = t.grid->VerticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), kRecords);
  const long long file_size = static_cast<long long>(test::ReadFileBytes(t.table).size());

  t.dbf.fetches = 0;
  const long long read_before = test::BytesReadByProcess();
  const auto drag_to = [&](int position) {
    bar->setSliderPosition(position);
    emit bar->sliderReleased();
    RenderToImage(*t.grid);
  };
  drag_to(kRecords);
  EXPECT_EQ(t.dbf.RecNo(), kRecords);
  EXPECT_EQ(t.Title(), "Movie 100000");
  EXPECT_EQ(bar->value(), kRecords);
  drag_to(kRecords / 2);
  EXPECT_EQ(t.Title(), "Movie 50000");
  drag_to(1);
  EXPECT_EQ(t.Title(), "Movie 1");
  EXPECT_EQ(bar->value(), 1);
  const long long read = test::BytesReadByProcess() - read_before;
  EXPECT_LT(t.dbf.fetches, 10 * visible) << "only the rows shown are fetched";
  if (read_before >= 0) {
    EXPECT_LT(read, file_size / 10) << "the engine read little of the file";
  }
}

}  // namespace
}  // namespace sorvel
