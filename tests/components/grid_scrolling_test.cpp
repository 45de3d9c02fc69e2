// The vertical scroll bar over the records: its range, and moving by thumb over a large table
// while the dataset reads only the rows shown.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "grid_fixtures.h"
#include "platform/data/DataSet.h"

namespace sorvel {
namespace {

using test::GridOnTable;

// Moves the thumb as a user's drag does. setSliderPosition sends no sliderReleased of its own, so
// the release is emitted by hand to end the drag.
void DragThumbTo(TSvGrid& grid, int position) {
  QScrollBar* bar = grid.VerticalScrollBar();
  bar->setSliderPosition(position);
  emit bar->sliderReleased();
}

TEST(GridScrolling, ThumbGoesToTheEndAndBackReadingOnlyTheRowsShown) {
  constexpr int kRecords = 100000;
  GridOnTable t(kRecords);
  const int visible = t.grid->DataLink().BufferCount();
  QScrollBar* bar = t.grid->VerticalScrollBar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), kRecords);
  EXPECT_EQ(bar->pageStep(), visible);

  // The count starts after the grid has opened and filled its rows, so the limit below covers just
  // the three drags and the renders between them.
  t.table->Fetches = 0;
  DragThumbTo(*t.grid, kRecords);
  t.Render();
  EXPECT_EQ(t.table->RecNo(), kRecords);
  EXPECT_EQ(t.CurrentTitle(), "Movie 100000");
  EXPECT_EQ(bar->value(), kRecords);
  DragThumbTo(*t.grid, kRecords / 2);
  EXPECT_EQ(t.table->RecNo(), kRecords / 2);
  DragThumbTo(*t.grid, 1);
  t.Render();
  EXPECT_EQ(t.CurrentTitle(), "Movie 1");
  EXPECT_EQ(bar->value(), 1);
  EXPECT_LT(t.table->Fetches, 10 * visible) << "only the rows shown are read";

  // The bar's steps move by rows and pages.
  t.table->Fetches = 0;
  // From record 1 a page is as many records as the grid has rows: with 10 rows it lands on record
  // 11.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(t.table->RecNo(), 1 + visible);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(t.table->RecNo(), kRecords);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(t.table->RecNo(), 1);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The step counts from the bottom of the window, not from the current record, so from record 1
  // it does not land on 2.
  EXPECT_EQ(t.table->RecNo(), visible + 1) << "the record after the last one shown";
  EXPECT_LT(t.table->Fetches, 10 * visible);
}

TEST(GridScrolling, BarIsHiddenWhenAllRecordsFitAndIgnoredWhenNotLive) {
  GridOnTable few(3);
  EXPECT_FALSE(few.grid->VerticalScrollBar()->isVisible());

  GridOnTable many(50);
  many.table->live = false;
  // The bar still takes the new position, but the grid must not pass it on: the dataset stays on
  // record 1.
  DragThumbTo(*many.grid, 40);
  EXPECT_EQ(many.table->RecNo(), 1);
}

}  // namespace
}  // namespace sorvel
