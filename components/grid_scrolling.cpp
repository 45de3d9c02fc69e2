// grid_scrolling: the vertical scroll bar stands for the records, not the grid's rows. Over a
// sequenced dataset it runs from 1 to the record count and its thumb is the record number; over
// any other it has five positions (first, page up, middle, page down, last). Moving it moves the
// dataset, which reads only the records the grid shows.
#include <QScrollBar>

#include "components/library_dataset.h"
#include "components/sv_grid.h"
#include "platform/data/DataSet.h"

namespace sorvel {

namespace {

constexpr int kUnsequencedFirst = 0;
constexpr int kUnsequencedPageUp = 1;
constexpr int kUnsequencedMiddle = 2;
constexpr int kUnsequencedPageDown = 3;
constexpr int kUnsequencedLast = 4;

}  // namespace

void TCustomSvGrid::UpdateScrollRange() {
  TCustomGrid::UpdateScrollRange();
  UpdateScrollBar();
}

void TCustomSvGrid::UpdateScrollBar() {
  const bool wanted = ScrollBars() == ssVertical || ScrollBars() == ssBoth;
  if (!data_link_.Active()) {
    SetVerticalScrollInfo(0, 0, 1, 0, false);
    return;
  }
  TDataSet* dataset = data_link_.DataSet();
  const int visible = data_link_.BufferCount();
  if (dataset->IsSequenced()) {
    const int count = dataset->RecordCount();
    int position = VerticalScrollBar()->value();
    if (dataset->State() == dsBrowse || dataset->State() == dsEdit) position = dataset->RecNo();
    SetVerticalScrollInfo(1, count + visible - 1, visible, position, wanted && count > visible);
  } else {
    const int position = dataset->Bof()   ? kUnsequencedFirst
                         : dataset->Eof() ? kUnsequencedLast
                                          : kUnsequencedMiddle;
    SetVerticalScrollInfo(kUnsequencedFirst, kUnsequencedLast, 1, position,
                          wanted && data_link_.RecordCount() >= visible);
  }
}

void TCustomSvGrid::ScrollBarAction(Qt::Orientation orientation, TScrollCode code, int position) {
  if (orientation != Qt::Vertical || !data_link_.Active()) {
    TCustomGrid::ScrollBarAction(orientation, code, position);
    return;
  }
  if (LibraryDataSet* library = LibraryData(); library && !library->UsesLiveTable()) return;
  TDataSet* dataset = data_link_.DataSet();
  const int page = data_link_.BufferCount();
  switch (code) {
    case scLineUp:
      MoveBy(-data_link_.ActiveRecord() - 1);
      break;
    case scLineDown:
      MoveBy(data_link_.RecordCount() - data_link_.ActiveRecord());
      break;
    case scPageUp:
      MoveBy(-page);
      break;
    case scPageDown:
      MoveBy(page);
      break;
    case scTop:
      dataset->First();
      break;
    case scBottom:
      dataset->Last();
      break;
    case scTrack:
      // Without thumb tracking the bar keeps where it is dragged until it is released.
      if (!TCustomGrid::Options().Contains(goThumbTracking)) return;
      [[fallthrough]];
    case scPosition:
      if (dataset->IsSequenced()) {
        if (position <= 1) {
          dataset->First();
        } else if (position >= dataset->RecordCount()) {
          dataset->Last();
        } else {
          dataset->SetRecNo(position);
        }
      } else if (position == kUnsequencedFirst) {
        dataset->First();
      } else if (position == kUnsequencedPageUp) {
        MoveBy(-page);
      } else if (position == kUnsequencedPageDown) {
        MoveBy(page);
      } else if (position == kUnsequencedLast) {
        dataset->Last();
      }
      break;
    case scEndScroll:
      break;
  }
  UpdateScrollBar();  // also when the dataset did not move: the bar shows where it is
}

// The rows follow the dataset; the whole grid is painted again, indicator column included.
void TCustomSvGrid::ScrollData(int) {
  DataChanged();
}

}  // namespace sorvel
