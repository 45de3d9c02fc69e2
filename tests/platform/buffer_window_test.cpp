#include <gtest/gtest.h>

#include "platform/data/DatabaseError.h"
#include "platform/dataset_fixtures.h"

namespace sorvel {
namespace {

using test::Movies;
using test::RecordingLink;
using test::RowTitles;
using Log = std::vector<std::string>;
using Titles = std::vector<std::string>;

Titles Range(int first, int last) {
  Titles titles;
  for (int i = first; i <= last; ++i) titles.push_back("Movie " + std::to_string(i));
  return titles;
}

// A grid of four rows and an edit control of one row on ten movies.
class BufferWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { movies->Open(); }
  std::unique_ptr<test::MemoryDataSet> movies = Movies(10);
  TDataSource grid_source{movies.get()};
  TDataSource edit_source{movies.get()};
  RecordingLink grid{grid_source, 4};
  RecordingLink edit{edit_source, 1};
  std::string Title() { return movies->FieldByName("TITLE").AsString(); }
};

TEST_F(BufferWindowTest, AGridSeesSeveralRowsAndScrollsByOne) {
  EXPECT_EQ(RowTitles(grid), Range(1, 4));
  EXPECT_EQ(grid.ActiveRecord(), 0);
  struct Step {
    const char* what;
    int move;
    int row;
    Titles rows;
    const char* scroll;
  };
  const Step steps[] = {
      {"down inside", 3, 3, Range(1, 4), "scrolled 0"},
      {"down past the bottom", 1, 3, Range(2, 5), "scrolled 1"},
      {"two more", 2, 3, Range(4, 7), "scrolled 2"},
      {"up inside", -3, 0, Range(4, 7), "scrolled 0"},
      {"up past the top", -1, 0, Range(3, 6), "scrolled -1"},
      {"a page down", 6, 3, Range(6, 9), "scrolled 3"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    grid.log.clear();
    EXPECT_EQ(movies->MoveBy(step.move), step.move);
    EXPECT_EQ(grid.ActiveRecord(), step.row);
    EXPECT_EQ(RowTitles(grid), step.rows);
    EXPECT_EQ(grid.log, (Log{"check browse mode", step.scroll}));
  }
  // Off the end: only as far as there are records.
  EXPECT_EQ(movies->MoveBy(5), 1);
  EXPECT_TRUE(movies->Eof());
  EXPECT_EQ(RowTitles(grid), Range(7, 10));
  EXPECT_EQ(movies->MoveBy(1), 0);
  movies->Last();
  EXPECT_EQ(RowTitles(grid), Range(7, 10));
  EXPECT_EQ(grid.ActiveRecord(), 3);
  movies->First();
  EXPECT_TRUE(movies->Bof());
  EXPECT_EQ(movies->MoveBy(-1), 0);
  EXPECT_EQ(RowTitles(grid), Range(1, 4));
}

TEST_F(BufferWindowTest, AOneRowLinkAlwaysHoldsTheActiveRecord) {
  for (int move : {1, 1, 3, 4, -2, -6}) {
    movies->MoveBy(move);
    SCOPED_TRACE(Title());
    EXPECT_EQ(edit.RecordCount(), 1);
    EXPECT_EQ(edit.ActiveRecord(), 0);
    EXPECT_EQ(RowTitles(edit), Titles{Title()});
  }
  edit.log.clear();
  movies->Next();
  EXPECT_EQ(edit.log, (Log{"check browse mode", "scrolled 1"}));
}

TEST_F(BufferWindowTest, TheWindowFollowsTheLargestLink) {
  EXPECT_EQ(grid.RecordCount(), 4);
  movies->MoveBy(8);       // row 9 of 10
  grid.SetBufferCount(6);  // the new room is filled after and then before the window
  EXPECT_EQ(grid.RecordCount(), 6);
  EXPECT_EQ(RowTitles(grid), Range(5, 10));
  EXPECT_EQ(Title(), "Movie 9");
  grid.SetBufferCount(2);  // shrinking keeps the active record
  EXPECT_EQ(RowTitles(grid), Range(8, 9));
  EXPECT_EQ(Title(), "Movie 9");
  grid.SetDataSource(nullptr);  // only the one-row link is left
  movies->Next();
  EXPECT_EQ(RowTitles(edit), Titles{"Movie 10"});
  const int fetches = movies->Fetches;
  movies->Prior();
  EXPECT_EQ(movies->Fetches - fetches, 1);  // a window of one refetches on every move
}

TEST_F(BufferWindowTest, ShortTablesFillPartOfTheGrid) {
  auto two = Movies(2);
  TDataSource source(two.get());
  RecordingLink link(source, 4);
  two->Open();
  EXPECT_EQ(link.RecordCount(), 2);
  two->Append();
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(link.ActiveRecord(), 2);
  two->Cancel();
  EXPECT_EQ(link.RecordCount(), 2);
  EXPECT_EQ(link.ActiveRecord(), 1);
}

TEST_F(BufferWindowTest, InsertAndDeleteInsideTheGrid) {
  movies->MoveBy(2);  // Movie 3 on row 2
  movies->Insert();
  EXPECT_EQ(grid.ActiveRecord(), 2);
  movies->FieldByName("TITLE").SetAsString("New");
  EXPECT_EQ(RowTitles(grid), (Titles{"Movie 1", "Movie 2", "New", "Movie 3"}));
  movies->Post();
  EXPECT_EQ(RowTitles(grid), (Titles{"Movie 1", "Movie 2", "New", "Movie 3"}));
  movies->Delete();
  EXPECT_EQ(RowTitles(grid), Range(1, 4));
  EXPECT_EQ(Title(), "Movie 3");
  movies->Last();
  movies->Delete();  // the last record: the one before it becomes active
  EXPECT_EQ(Title(), "Movie 9");
  EXPECT_EQ(RowTitles(grid), Range(6, 9));
}

TEST_F(BufferWindowTest, BookmarksAndRecordNumbers) {
  movies->MoveBy(6);
  const TBookmark seven = movies->GetBookmark();
  EXPECT_EQ(movies->RecNo(), 7);
  movies->First();
  movies->GotoBookmark(seven);
  EXPECT_EQ(Title(), "Movie 7");
  EXPECT_EQ(grid.ActiveRecord(), 1);  // centred in the grid: rows 6 to 9
  EXPECT_EQ(RowTitles(grid), Range(6, 9));
  movies->MoveBy(2);
  const TBookmark nine = movies->GetBookmark();
  EXPECT_EQ(movies->CompareBookmarks(&seven, &nine), -1);
  EXPECT_EQ(movies->CompareBookmarks(&nine, &seven), 1);
  EXPECT_EQ(movies->CompareBookmarks(nullptr, nullptr), 0);
  EXPECT_EQ(movies->CompareBookmarks(nullptr, &seven), 1);
  EXPECT_EQ(movies->CompareBookmarks(&seven, nullptr), -1);
  EXPECT_TRUE(movies->BookmarkValid(seven));
  movies->GotoBookmark(seven);
  movies->Delete();
  EXPECT_FALSE(movies->BookmarkValid(seven));
  EXPECT_THROW(movies->GotoBookmark(seven), EDatabaseError);
  EXPECT_EQ(Title(), "Movie 8");  // the dataset stays usable where it was

  // Setting the record number scrolls once; the same number does nothing.
  int scrolls = 0;
  movies->AfterScroll = [&](TDataSet&) { ++scrolls; };
  movies->SetRecNo(2);
  EXPECT_EQ(Title(), "Movie 2");
  EXPECT_EQ(scrolls, 1);
  movies->SetRecNo(2);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(movies->RecordCount(), 9);
}

TEST_F(BufferWindowTest, ResyncKeepsTheRowOrCentres) {
  movies->MoveBy(5);  // Movie 6 on row 3
  movies->Refresh();  // the window is rebuilt with the record on the same row
  EXPECT_EQ(grid.ActiveRecord(), 3);
  EXPECT_EQ(RowTitles(grid), Range(3, 6));
  movies->SetRecNo(5);  // centred
  EXPECT_EQ(grid.ActiveRecord(), 1);
  EXPECT_EQ(RowTitles(grid), Range(4, 7));
  movies->Last();
  const TBookmark ten = movies->GetBookmark();
  movies->First();
  movies->GotoBookmark(ten);  // centred at the end of the table: the window fills upwards
  EXPECT_EQ(grid.ActiveRecord(), 3);
  EXPECT_EQ(RowTitles(grid), Range(7, 10));
  // A record added under the dataset appears after a refresh.
  movies->AddRow({"Movie 11"});
  movies->Refresh();
  EXPECT_EQ(movies->MoveBy(1), 1);
  EXPECT_EQ(Title(), "Movie 11");
  EXPECT_EQ(RowTitles(grid), Range(8, 11));
}

TEST_F(BufferWindowTest, DisabledControlsHearOneChangeAtTheEnd) {
  grid.log.clear();
  movies->DisableControls();
  movies->Next();
  movies->Next();
  EXPECT_TRUE(grid.log.empty());
  movies->EnableControls();
  EXPECT_EQ(grid.log, Log{"dataset changed"});
  EXPECT_EQ(grid.ActiveRecord(), 2);
}

}  // namespace
}  // namespace sorvel
