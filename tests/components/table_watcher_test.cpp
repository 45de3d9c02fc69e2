// The table watcher: what other programs write to a table shows in the grid without a move, the
// current record kept, and never over a row being edited.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

#include "components/aSvGrids.h"
#include "components/table_watcher.h"
#include "movie_file.h"
#include "platform/data/DataSource.h"

namespace sorvel {
namespace {

using test::kStoredTitle;
using test::RunTool;
using test::Stored;

// Runs the event loop until `done` or a few seconds have gone; the watcher's work comes through
// it.
bool PumpUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

void PumpFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

struct WatchedGrid {
  explicit WatchedGrid(int records) : table(test::WriteMovieFile(dir, records)) {
    test::ResetErrorState();
    dbf.SetDbfFileName(table);
    dbf.Open();
    source.SetDataSet(&dbf);
    grid.resize(400, 300);
    grid.SetDataSource(&source);
    grid.show();
    watcher = std::make_unique<TSvTableWatcher>(dbf, 100);
    QApplication::processEvents();
  }
  ~WatchedGrid() {
    watcher.reset();
    grid.SetDataSource(nullptr);
    source.SetDataSet(nullptr);
    dbf.Close();
  }
  int RowsShown() { return grid.DataLink().RecordCount(); }
  std::string TitleShown() { return dbf.FieldByName("TITLE").AsString(); }

  test::TempDir dir;
  std::string table;
  TSvDbf dbf;
  TDataSource source;
  TSvGrid grid;
  std::unique_ptr<TSvTableWatcher> watcher;
};

TEST(TableWatcher, AppendsReplacesAndDeletionsElsewhereShowWithoutAMove) {
  WatchedGrid t(3);
  t.dbf.Next();
  ASSERT_EQ(t.RowsShown(), 3);
  ASSERT_EQ(RunTool({"append", t.table, "title=Stalker", "year=1979"}).status, 0);
  EXPECT_TRUE(PumpUntil([&] { return t.RowsShown() == 4; }));
  EXPECT_EQ(t.dbf.RecordCount(), 4);
  EXPECT_EQ(t.dbf.RecNo(), 2) << "the current record stays";

  ASSERT_EQ(RunTool({"replace", t.table, "2", "title=Solaris"}).status, 0);
  EXPECT_TRUE(PumpUntil([&] { return t.TitleShown() == "Solaris"; }));
  ASSERT_EQ(RunTool({"delete", t.table, "2"}).status, 0);
  EXPECT_TRUE(PumpUntil([&] { return t.dbf.Deleted(); }));
  EXPECT_EQ(t.dbf.RecNo(), 2);
}

TEST(TableWatcher, AnEmptyTableShowsTheFirstRecordAddedElsewhere) {
  WatchedGrid t(0);
  ASSERT_TRUE(t.dbf.IsEmpty());
  ASSERT_EQ(RunTool({"append", t.table, "title=Stalker"}).status, 0);
  EXPECT_TRUE(PumpUntil([&] { return !t.dbf.IsEmpty(); }));
  EXPECT_EQ(t.TitleShown(), "Stalker");
}

// A change made elsewhere while a row is edited waits for the post, and then shows beside it.
TEST(TableWatcher, ARowBeingEditedIsNeverOverwritten) {
  WatchedGrid t(3);
  t.dbf.Edit();
  t.dbf.FieldByName("TITLE").SetAsString("Typed");
  ASSERT_EQ(RunTool({"append", t.table, "title=Stalker"}).status, 0);
  ASSERT_EQ(RunTool({"replace", t.table, "2", "title=Solaris"}).status, 0);
  PumpFor(500);
  EXPECT_EQ(t.dbf.State(), dsEdit);
  EXPECT_EQ(t.TitleShown(), "Typed");
  EXPECT_EQ(t.watcher->Refreshes(), 0);
  t.dbf.Post();
  EXPECT_TRUE(PumpUntil([&] { return t.RowsShown() == 4; }));
  EXPECT_EQ(Stored(t.table, 1, kStoredTitle), "Typed");
  EXPECT_EQ(t.TitleShown(), "Typed");
  t.dbf.Next();
  EXPECT_EQ(t.TitleShown(), "Solaris");
}

}  // namespace
}  // namespace sorvel
