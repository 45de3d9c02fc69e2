// grid_mouse: clicks on the grid. A press moves the dataset to the row clicked and the grid to the
// column; a press on the current cell toggles a boolean or opens the editor. The release fires
// the click events of the corner, the titles, the indicator and the cells; a right click on a
// title depresses it.
#include "components/sv_grid.h"

namespace sorvel {

namespace {

// Whether the grid has (or may skip) the focus a click needs.
bool AcquireFocus(TControl& grid) {
  if (!grid.CanFocus() || grid.Designing()) return true;
  if (!grid.Focused()) grid.SetFocus();
  return grid.Focused();
}

}  // namespace

void TCustomSvGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!AcquireFocus(*this)) return;
  // The second press of a double click only reports the double click (the platform does).
  if (Shift.Contains(ssDouble)) return;
  const TGridCoord cell = MouseCoord(X, Y);
  pressed_column_ = cell.X < 0 ? -1 : cell.X - indicator_offset_;
  int sizing_index = -1;
  const bool on_titles = cell.Y >= 0 && cell.Y < title_offset_;
  if (CalcSizingState(X, Y, sizing_index) != gsNormal ||
      (on_titles && (Designing() || options_.Contains(dgColumnResize)))) {
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    return;
  }
  TControl::MouseDown(Button, Shift, X, Y);
  if (!data_link_.Active() || cell.X < 0 || cell.Y < title_offset_) return;
  const bool data_column = cell.X >= indicator_offset_;
  if (data_column && cell.X == Col() && cell.Y == Row()) {
    if (Button != mbLeft) return;
    if (IsBooleanColumn(SelectedColumn())) {
      ToggleBoolean();
    } else {
      ShowEditor();
    }
    return;
  }
  if (cell.Y != Row()) MoveBy(cell.Y - Row());
  if (data_column) MoveToColumn(cell.X - indicator_offset_);
}

void TCustomSvGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TGridState state = GridState();
  TCustomGrid::MouseUp(Button, Shift, X, Y);
  if (state == gsColSizing || state == gsRowSizing) return;
  if (EditorMode() && InplaceEditor()->isVisible()) {
    const QPoint at = QPoint(X, Y) + ClientOrigin();
    if (InplaceEditor()->geometry().contains(at)) return;
  }
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.X < 0) return;
  const int column = cell.X - indicator_offset_;
  const bool title_row = cell.Y < title_offset_;
  if (title_row && column < 0) {
    if (Button == mbLeft && OnCornerLeftClick) OnCornerLeftClick(this);
    if (Button == mbRight && OnCornerRightClick) OnCornerRightClick(this);
  } else if (title_row) {
    if (Button == mbLeft && column == pressed_column_ && column < columns_.Count() && OnTitleClick) {
      OnTitleClick(this, &columns_[column]);
    }
    if (Button == mbRight) DepressTitle(column);
  } else if (column < 0) {
    if (Button == mbLeft && OnIndicatorClick) OnIndicatorClick(this);
  } else if (Button == mbLeft && OnCellClick) {
    OnCellClick(this, SelectedColumn());
  }
}

void TCustomSvGrid::DepressTitle(int column) {
  if (depress_disabled_ || column < 0 || column >= columns_.Count()) return;
  depressed_title_ = column;
  Invalidate();
  if (OnDepressTitle) OnDepressTitle(this, &columns_[column]);
}

void TCustomSvGrid::SetDepressDisabled(bool disabled) {
  if (disabled && !depress_disabled_) {
    depressed_title_ = -1;
    Invalidate();
  }
  depress_disabled_ = disabled;
}

}  // namespace sorvel
