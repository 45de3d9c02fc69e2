// grid: geometry, painting, scrolling and input of the grid control.
#include "platform/ui/grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>

#include "platform/ui/ansi_text.h"

namespace sorvel {
namespace {

constexpr int kSingleBorder = 2;  // a sunken client edge
constexpr int kSizingZone = 3;    // pixels either side of a column border that start sizing
// This limit applies to dragging a border with the mouse. SetColWidths itself accepts 0, which
// makes a column disappear from the view.
constexpr int kMinColWidth = 1;
constexpr TColor kFixedLineColor = clBlack;
constexpr TColor kLineColor = clSilver;

}  // namespace

// The grid starts with five columns and five rows. The size vectors are also the record of the
// counts, so col_widths_ and tab_stops_ must stay the same length whenever columns are added,
// removed or moved.
TCustomGrid::TCustomGrid(QWidget* parent) : TControl(parent) {
  SetColor(clWindow);
  SetTabStop(true);
  setMouseTracking(true);
  col_widths_.assign(5, default_col_width_);
  row_heights_.assign(5, default_row_height_);
  tab_stops_.assign(5, true);
  vertical_ = new QScrollBar(Qt::Vertical, this);
  horizontal_ = new QScrollBar(Qt::Horizontal, this);
  for (QScrollBar* bar : {vertical_, horizontal_}) {
    // Without a focus policy, a click on a bar leaves the keyboard focus with the grid or its
    // editor, so a cell being edited is not left by scrolling.
    bar->setFocusPolicy(Qt::NoFocus);
    const Qt::Orientation orientation = bar->orientation();
    // Arrow clicks, page clicks and thumb drags arrive as actions. The end of a drag has no action
    // of its own, so it is taken from sliderReleased below and passed on as scPosition.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, this,
                     [this, orientation](int action) { BarAction(orientation, action); });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar, orientation] {
      Guarded([&] { ScrollBarAction(orientation, scPosition, bar->sliderPosition()); });
    });
  }
  editor_ = new TInplaceEdit(this);
  editor_->hide();
  resize(320, 120);
  LayoutChildren();
}

// The editor goes while the grid is still whole: losing the focus, it would call back into it.
TCustomGrid::~TCustomGrid() {
  delete editor_;
  editor_ = nullptr;
}

// ---- geometry ----

int TCustomGrid::ColWidths(int col) const {
  // An index out of range gives the default width here, while SetColWidths throws for it. Geometry
  // code can thus ask about a column that does not exist.
  return col >= 0 && col < ColCount() ? col_widths_[col] : default_col_width_;
}

int TCustomGrid::RowHeights(int row) const {
  return row >= 0 && row < RowCount() ? row_heights_[row] : default_row_height_;
}

// The extent is the distance from one column's left edge to the next one's: the width plus the
// line on its right, if that kind of line is switched on. A 64-pixel column with a 1-pixel line
// has an extent of 65. Fixed and scrolling columns follow different options.
int TCustomGrid::ColExtent(int col) const {
  const bool line = col < fixed_cols_ ? options_.Contains(goFixedVertLine) : options_.Contains(goVertLine);
  return ColWidths(col) + (line ? grid_line_width_ : 0);
}

int TCustomGrid::RowExtent(int row) const {
  const bool line = row < fixed_rows_ ? options_.Contains(goFixedHorzLine) : options_.Contains(goHorzLine);
  return RowHeights(row) + (line ? grid_line_width_ : 0);
}

int TCustomGrid::FixedWidth() const {
  int width = 0;
  for (int c = 0; c < fixed_cols_; ++c) width += ColExtent(c);
  return width;
}

int TCustomGrid::FixedHeight() const {
  int height = 0;
  for (int r = 0; r < fixed_rows_; ++r) height += RowExtent(r);
  return height;
}

int TCustomGrid::BorderWidth() const { return border_style_ == bsNone ? 0 : kSingleBorder; }

// Cell coordinates count from inside the border, while child widgets and update() use widget
// coordinates. This offset must be added when going from the first to the second.
QPoint TCustomGrid::ClientOrigin() const { return {BorderWidth(), BorderWidth()}; }

// The client area is what the border and the shown scroll bars leave, never below zero. Since it
// depends on the bars' visibility, results taken from it, such as MaxTopRow, change when a bar
// appears or goes.
TRect TCustomGrid::ClientRect() const {
  const int border = BorderWidth();
  int width = Width() - 2 * border;
  int height = Height() - 2 * border;
  // isHidden() is asked rather than isVisible(), because a child of a window not yet shown is not
  // visible even when it is meant to appear, and its space would not be set aside.
  if (vertical_ && !vertical_->isHidden()) width -= kGridScrollBarSize;
  if (horizontal_ && !horizontal_->isHidden()) height -= kGridScrollBarSize;
  return {0, 0, std::max(0, width), std::max(0, height)};
}

int TCustomGrid::RowsFittingFrom(int top) const {
  // A row fits when the row itself is inside; its grid line may fall outside.
  const int height = ClientRect().Height() - FixedHeight();
  // With 24-pixel rows, 1-pixel lines and a height of 49, the first row brings used to 25 and the
  // second passes because 25 + 24 = 49. A third would need 74, so the count is 2.
  int used = 0;
  int count = 0;
  for (int r = top; r < RowCount(); ++r) {
    if (used + RowHeights(r) > height) break;
    used += RowExtent(r);
    ++count;
  }
  return count;
}

int TCustomGrid::ColsFittingFrom(int left) const {
  const int width = ClientRect().Width() - FixedWidth();
  int used = 0;
  int count = 0;
  for (int c = left; c < ColCount(); ++c) {
    if (used + ColWidths(c) > width) break;
    used += ColExtent(c);
    ++count;
  }
  return count;
}

int TCustomGrid::VisibleRowCount() const { return RowsFittingFrom(top_row_); }

int TCustomGrid::VisibleColCount() const { return ColsFittingFrom(left_col_); }

// Finds the topmost row from which the rest of the rows still fit, walking up from the last one.
// The last row counts without its line, the others with it. With ten rows, one of them fixed,
// 24-pixel rows, 1-pixel lines and 74 pixels for scrolling rows, used goes 24, 49, 74 and the
// result is row 7.
int TCustomGrid::MaxTopRow() const {
  const int height = ClientRect().Height() - FixedHeight();
  int top = RowCount() - 1;
  int used = top >= fixed_rows_ ? RowHeights(top) : 0;
  while (top - 1 >= fixed_rows_ && used + RowExtent(top - 1) <= height) {
    --top;
    used += RowExtent(top);
  }
  // The result is at least fixed_rows_, even when the last row alone is too tall. SetTopRow relies
  // on this, as std::clamp needs its lower bound not to exceed the upper one.
  return std::max(fixed_rows_, top);
}

int TCustomGrid::MaxLeftCol() const {
  const int width = ClientRect().Width() - FixedWidth();
  int left = ColCount() - 1;
  int used = left >= fixed_cols_ ? ColWidths(left) : 0;
  while (left - 1 >= fixed_cols_ && used + ColExtent(left - 1) <= width) {
    --left;
    used += ColExtent(left);
  }
  return std::max(fixed_cols_, left);
}

// Gives the cell's rectangle in client coordinates without its grid lines, or an empty one for a
// cell that does not exist, is scrolled away or starts beyond the client area. A cell cut by the
// right or bottom edge keeps its full size, so callers must not take the rectangle as lying wholly
// inside.
TRect TCustomGrid::CellRect(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return {};
  if ((col >= fixed_cols_ && col < left_col_) || (row >= fixed_rows_ && row < top_row_)) return {};
  int x = 0;
  if (col < fixed_cols_) {
    for (int c = 0; c < col; ++c) x += ColExtent(c);
  } else {
    // Scrolling columns are laid out from the end of the fixed ones, beginning with left_col_.
    // With two fixed columns and left_col_ at 5, column 5 sits directly after column 1.
    x = FixedWidth();
    for (int c = left_col_; c < col; ++c) x += ColExtent(c);
  }
  int y = 0;
  if (row < fixed_rows_) {
    for (int r = 0; r < row; ++r) y += RowExtent(r);
  } else {
    y = FixedHeight();
    for (int r = top_row_; r < row; ++r) y += RowExtent(r);
  }
  const TRect client = ClientRect();
  if (x >= client.Right || y >= client.Bottom) return {};
  return {x, y, x + ColWidths(col), y + RowHeights(row)};
}

// The reverse of CellRect: adds up extents until they pass the point. As extents include the line,
// a click on a grid line belongs to the cell to its left or above it. A point outside the client
// area or past the last cell gives a coordinate whose X is negative, which callers test.
TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
  const TRect client = ClientRect();
  if (x < 0 || y < 0 || x >= client.Right || y >= client.Bottom) return {};
  TGridCoord cell;
  int edge = 0;
  for (int c = 0; c < ColCount(); ++c) {
    // On reaching the first scrolling column the index jumps over those scrolled away. This
    // happens once, because the loop then goes on from left_col_ + 1, which is beyond fixed_cols_.
    if (c == fixed_cols_) {
      edge = FixedWidth();
      c = left_col_;
      if (c >= ColCount()) break;
    }
    edge += ColExtent(c);
    if (x < edge) {
      cell.X = c;
      break;
    }
  }
  edge = 0;
  for (int r = 0; r < RowCount(); ++r) {
    if (r == fixed_rows_) {
      edge = FixedHeight();
      r = top_row_;
      if (r >= RowCount()) break;
    }
    edge += RowExtent(r);
    if (y < edge) {
      cell.Y = r;
      break;
    }
  }
  if (cell.X < 0 || cell.Y < 0) return {};
  return cell;
}

// ---- properties ----

void TCustomGrid::SetColCount(int count) {
  count = std::max(1, count);
  if (count == ColCount()) return;
  const int old_cols = ColCount();
  if (fixed_cols_ >= count) fixed_cols_ = count - 1;
  col_widths_.resize(count, default_col_width_);
  tab_stops_.resize(count, true);
  col_ = std::clamp(col_, fixed_cols_, count - 1);
  left_col_ = std::clamp(left_col_, fixed_cols_, std::max(fixed_cols_, count - 1));
  SizeChanged(old_cols, RowCount());
  UpdateScrollRange();
  InvalidateEditor();
  update();
}

// The row counterpart of SetColCount, keeping fixed_rows_ below the row count in the same way. A
// row count of 0 becomes 1.
void TCustomGrid::SetRowCount(int count) {
  count = std::max(1, count);
  if (count == RowCount()) return;
  const int old_rows = RowCount();
  if (fixed_rows_ >= count) fixed_rows_ = count - 1;
  row_heights_.resize(count, default_row_height_);
  row_ = std::clamp(row_, fixed_rows_, count - 1);
  top_row_ = std::clamp(top_row_, fixed_rows_, std::max(fixed_rows_, count - 1));
  SizeChanged(ColCount(), old_rows);
  UpdateScrollRange();
  InvalidateEditor();
  update();
}

// Both checks come before the first change, so a rejected count leaves the grid as it was. The
// current and leftmost columns then move right if they would have become fixed, since neither may
// lie among the fixed columns.
void TCustomGrid::SetFixedCols(int count) {
  if (count < 0) throw EInvalidGridOperation("Fixed column count must not be negative");
  if (count >= ColCount()) {
    throw EInvalidGridOperation("Fixed column count must be less than column count");
  }
  fixed_cols_ = count;
  col_ = std::max(col_, count);
  left_col_ = std::max(left_col_, count);
  UpdateScrollRange();
  update();
}

void TCustomGrid::SetFixedRows(int count) {
  if (count < 0) throw EInvalidGridOperation("Fixed row count must not be negative");
  if (count >= RowCount()) {
    throw EInvalidGridOperation("Fixed row count must be less than row count");
  }
  fixed_rows_ = count;
  row_ = std::max(row_, count);
  top_row_ = std::max(top_row_, count);
  UpdateScrollRange();
  update();
}

// Columns already present take the new default too, so widths set one by one before this call are
// lost.
void TCustomGrid::SetDefaultColWidth(int width) {
  default_col_width_ = std::max(0, width);
  std::fill(col_widths_.begin(), col_widths_.end(), default_col_width_);
  ColWidthsChanged();
  UpdateScrollRange();
  InvalidateEditor();
  update();
}

void TCustomGrid::SetDefaultRowHeight(int height) {
  default_row_height_ = std::max(0, height);
  std::fill(row_heights_.begin(), row_heights_.end(), default_row_height_);
  RowHeightsChanged();
  UpdateScrollRange();
  InvalidateEditor();
  update();
}

void TCustomGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= ColCount()) throw EInvalidGridOperation("Grid index out of range");
  // A negative width counts as 0. The comparison that follows uses the corrected value, so setting
  // -5 on a column of width 0 does nothing and sends no ColWidthsChanged.
  width = std::max(0, width);
  if (col_widths_[col] == width) return;
  col_widths_[col] = width;
  ColWidthsChanged();
  UpdateScrollRange();
  InvalidateEditor();
  update();
}

void TCustomGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= RowCount()) throw EInvalidGridOperation("Grid index out of range");
  height = std::max(0, height);
  if (row_heights_[row] == height) return;
  row_heights_[row] = height;
  RowHeightsChanged();
  UpdateScrollRange();
  InvalidateEditor();
  update();
}

void TCustomGrid::SetGridLineWidth(int width) {
  grid_line_width_ = std::max(0, width);
  UpdateScrollRange();
  update();
}

void TCustomGrid::SetOptions(TGridOptions options) {
  if (options == options_) return;
  // An editor that is shown permanently does not go with selecting whole rows, so row selection
  // wins when both are asked for.
  if (options.Contains(goRowSelect)) options.Exclude(goAlwaysShowEditor);
  options_ = options;
  // options_ must already hold the new set here, because ShowEditor consults it through
  // CanEditShow. HideEditor first stores text typed but not yet saved.
  if (!options_.Contains(goEditing)) HideEditor();
  if (options_.Contains(goAlwaysShowEditor) && options_.Contains(goEditing)) ShowEditor();
  UpdateScrollRange();
  update();
}

void TCustomGrid::SetFixedColor(TColor color) {
  fixed_color_ = color;
  update();
}

void TCustomGrid::SetScrollBars(TScrollStyle style) {
  scroll_bars_ = style;
  UpdateScrollRange();
}

void TCustomGrid::SetBorderStyle(TBorderStyle style) {
  border_style_ = style == bsNone ? bsNone : bsSingle;
  LayoutChildren();
  update();
}

bool TCustomGrid::TabStops(int col) const { return col >= 0 && col < ColCount() && tab_stops_[col]; }

void TCustomGrid::SetTabStops(int col, bool on) {
  if (col < 0 || col >= ColCount()) throw EInvalidGridOperation("Grid index out of range");
  tab_stops_[col] = on;
}

// The editor counts as part of the grid. The null test covers destruction, when the editor is
// already gone.
bool TCustomGrid::Focused() const { return hasFocus() || (editor_ && editor_->hasFocus()); }

// ---- scrolling and the current cell ----

void TCustomGrid::SetTopRow(int row) {
  row = std::clamp(row, fixed_rows_, MaxTopRow());
  if (row == top_row_) return;
  top_row_ = row;
  TopLeftChanged();
}

void TCustomGrid::SetLeftCol(int col) {
  col = std::clamp(col, fixed_cols_, MaxLeftCol());
  if (col == left_col_) return;
  left_col_ = col;
  TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
  UpdateScrollRange();
  InvalidateEditor();
  update();
  if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// Asks whether the current cell may move to the given one. The handler gets true and may set it to
// false; without a handler the move is allowed.
bool TCustomGrid::SelectCell(int ACol, int ARow) {
  bool can_select = true;
  if (OnSelectCell) OnSelectCell(this, ACol, ARow, can_select);
  return can_select;
}

// Keyboard, mouse and Tab moves meet here. The target is clamped to the scrolling cells, so row_ -
// 1 on the first one means no move. SelectCell may refuse, and then neither the cell nor the
// editor changes.
void TCustomGrid::MoveCurrent(int col, int row, bool show) {
  col = std::clamp(col, fixed_cols_, ColCount() - 1);
  row = std::clamp(row, fixed_rows_, RowCount() - 1);
  if (col == col_ && row == row_) {
    if (show) ClampInView();
    return;
  }
  if (!SelectCell(col, row)) return;
  // Typed text must be stored while col_ and row_ still name the old cell. After the change it
  // would go to the new one, and the scrolling below would reload the editor first.
  if (editor_mode_) UpdateText();
  const int old_row = row_;
  col_ = col;
  row_ = row;
  if (show) ClampInView();
  if (options_.Contains(goRowSelect)) {
    InvalidateRow(old_row);
    InvalidateRow(row_);
  }
  update();
  // A permanent editor moves to the new cell and loads its text. Otherwise it closes through
  // CloseEditor rather than HideEditor, as the text has already been stored.
  if (editor_mode_ && options_.Contains(goAlwaysShowEditor)) {
    InvalidateEditor();
  } else if (editor_mode_) {
    CloseEditor();
  }
}

// Scrolls by as little as brings the current cell into view. With three rows fitting, the top at 1
// and row_ at 5, top rises to 2 and then 3, where rows 3 to 5 show. A row too tall to fit counts
// as shown once it is at the top, which max(1, ...) provides for.
void TCustomGrid::ClampInView() {
  if (RowCount() <= fixed_rows_ || ColCount() <= fixed_cols_) return;
  int top = top_row_;
  if (row_ < top) top = row_;
  while (row_ >= top + std::max(1, RowsFittingFrom(top)) && top < row_) ++top;
  SetTopRow(top);
  int left = left_col_;
  if (col_ < left) left = col_;
  while (col_ >= left + std::max(1, ColsFittingFrom(left)) && left < col_) ++left;
  SetLeftCol(left);
}

// Brings both bars in line with the grid: range, page, position and visibility. Whatever changes
// counts, sizes or the first visible cell must lead here, or the bars would describe the earlier
// state.
void TCustomGrid::UpdateScrollRange() {
  if (!vertical_) return;
  {
    const QSignalBlocker block_v(vertical_);
    // Once SetVerticalScrollInfo has been called, the vertical bar belongs to its caller and is
    // left alone here. The horizontal one is still worked out from the columns.
    if (!own_vertical_info_) {
      const int max_top = MaxTopRow();
      const bool shown = (scroll_bars_ == ssVertical || scroll_bars_ == ssBoth) && max_top > fixed_rows_;
      vertical_->setRange(fixed_rows_, max_top);
      vertical_->setPageStep(std::max(1, VisibleRowCount()));
      vertical_->setValue(top_row_);
      vertical_->setVisible(shown);
    }
  }
  {
    const QSignalBlocker block_h(horizontal_);
    // The horizontal bar comes second because showing or hiding the vertical one changes the
    // client width that MaxLeftCol measures.
    const int max_left = MaxLeftCol();
    const bool shown = (scroll_bars_ == ssHorizontal || scroll_bars_ == ssBoth) && max_left > fixed_cols_;
    horizontal_->setRange(fixed_cols_, max_left);
    horizontal_->setPageStep(std::max(1, VisibleColCount()));
    horizontal_->setValue(left_col_);
    horizontal_->setVisible(shown);
  }
  LayoutChildren();
}

// Lets the vertical bar describe something other than the grid's rows, from this call on. max is
// the last unit that can be shown, not the last position: 0 to 99 with a page of 10 gives a range
// ending at 90, where units 90 to 99 are in view.
void TCustomGrid::SetVerticalScrollInfo(int min, int max, int page, int position, bool shown) {
  own_vertical_info_ = true;
  const QSignalBlocker block(vertical_);
  vertical_->setRange(min, std::max(min, max - std::max(0, page - 1)));
  vertical_->setPageStep(std::max(1, page));
  vertical_->setValue(position);
  vertical_->setVisible(shown);
  LayoutChildren();
}

void TCustomGrid::LayoutChildren() {
  if (!vertical_) return;
  const int border = BorderWidth();
  const TRect client = ClientRect();
  // The bars lie just outside the client area on its right and bottom. ClientRect has already
  // taken off the shown ones, so their visibility must be settled before this runs.
  vertical_->setGeometry(border + client.Right, border, kGridScrollBarSize, client.Height());
  horizontal_->setGeometry(border, border + client.Bottom, client.Width(), kGridScrollBarSize);
}

void TCustomGrid::BarAction(Qt::Orientation orientation, int action) {
  QScrollBar* bar = orientation == Qt::Vertical ? vertical_ : horizontal_;
  TScrollCode code = scEndScroll;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
    case QAbstractSlider::SliderToMinimum: code = scTop; break;
    case QAbstractSlider::SliderToMaximum: code = scBottom; break;
    case QAbstractSlider::SliderMove: code = scTrack; break;
    default: return;
  }
  // Qt sends actionTriggered after moving the slider position but before the value follows. The
  // position read here is thus the new one, and it can still be corrected below.
  const int position = bar->sliderPosition();
  Guarded([&] { ScrollBarAction(orientation, code, position); });
  // The bar shows where the grid went, not where the click would have put it.
  if (orientation == Qt::Vertical && !own_vertical_info_) bar->setSliderPosition(top_row_);
  if (orientation == Qt::Horizontal) bar->setSliderPosition(left_col_);
}

void TCustomGrid::ScrollBarAction(Qt::Orientation orientation, TScrollCode code, int position) {
  const bool vertical = orientation == Qt::Vertical;
  const int current = vertical ? top_row_ : left_col_;
  const int page = std::max(1, vertical ? VisibleRowCount() : VisibleColCount());
  int target = current;
  switch (code) {
    case scLineUp: target = current - 1; break;
    case scLineDown: target = current + 1; break;
    case scPageUp: target = current - page; break;
    case scPageDown: target = current + page; break;
    // The targets may lie outside the range, as SetTopRow and SetLeftCol clamp them. With one
    // fixed row, 0 becomes row 1, and RowCount() becomes MaxTopRow().
    case scTop: target = 0; break;
    case scBottom: target = vertical ? RowCount() : ColCount(); break;
    case scTrack:
      if (!options_.Contains(goThumbTracking)) return;
      target = position;
      break;
    case scPosition: target = position; break;
    case scEndScroll: return;
  }
  if (vertical) {
    SetTopRow(target);
  } else {
    SetLeftCol(target);
  }
}

// ---- painting ----

void TCustomGrid::InvalidateCell(int col, int row) {
  const TRect r = CellRect(col, row);
  if (r.Empty()) return;
  const QPoint o = ClientOrigin();
  // The cell's rectangle leaves out its lines, so their width is added to have them redrawn too.
  update(r.Left + o.x(), r.Top + o.y(), r.Width() + grid_line_width_, r.Height() + grid_line_width_);
}

void TCustomGrid::InvalidateRow(int row) {
  // The row's position is taken from the first scrolling column in view, because CellRect is empty
  // for a column scrolled away. The update then covers the full client width, fixed columns
  // included.
  const TRect r = CellRect(fixed_cols_ < ColCount() ? std::max(fixed_cols_, left_col_) : 0, row);
  if (r.Empty()) return;
  const QPoint o = ClientOrigin();
  update(o.x(), r.Top + o.y(), ClientRect().Width(), r.Height() + grid_line_width_);
}

void TCustomGrid::InvalidateCol(int col) {
  const TRect r = CellRect(col, 0);
  if (r.Empty()) return;
  const QPoint o = ClientOrigin();
  update(r.Left + o.x(), o.y(), r.Width() + grid_line_width_, ClientRect().Height());
}

void TCustomGrid::DrawCell(int, int, const TRect&, TGridDrawState) {}

// Paints in layers: background, cells, grid lines, then the focus rectangle, which would be partly
// covered if it came earlier. Cells go row by row, the fixed ones first and then those from the
// scroll position on.
void TCustomGrid::Paint() {
  TCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  canvas.SetClipRect(client);
  canvas.Brush.Color = Color();
  canvas.FillRect(client);

  std::vector<int> rows;
  for (int r = 0; r < std::min(fixed_rows_, RowCount()); ++r) rows.push_back(r);
  for (int r = top_row_; r < RowCount(); ++r) rows.push_back(r);
  std::vector<int> cols;
  for (int c = 0; c < std::min(fixed_cols_, ColCount()); ++c) cols.push_back(c);
  for (int c = left_col_; c < ColCount(); ++c) cols.push_back(c);

  const bool focused = Focused();
  TRect focus_rect;
  for (int r : rows) {
    for (int c : cols) {
      const TRect rect = CellRect(c, r);
      if (rect.Empty()) continue;
      TGridDrawState state;
      const bool fixed = c < fixed_cols_ || r < fixed_rows_;
      if (fixed) {
        state.Include(gdFixed);
      } else {
        const bool current = c == col_ && r == row_;
        if (current || (options_.Contains(goRowSelect) && r == row_)) state.Include(gdSelected);
        if (current && focused) state.Include(gdFocused);
      }
      // Font, brush and pen are set afresh for each cell, so what DrawCell changes for one does
      // not carry over to the next.
      canvas.Font = Font();
      canvas.Brush = TBrush{fixed ? fixed_color_ : Color(), bsSolid};
      canvas.Pen = TPen{};
      // The selected cell is highlighted when the grid lacks the focus. With the focus it keeps
      // the normal colours and gets a focus rectangle instead, unless goDrawFocusSelected or
      // goRowSelect asks for the highlight.
      if (DefaultDrawing && state.Contains(gdSelected) &&
          (!state.Contains(gdFocused) ||
           !(options_ * TGridOptions{goDrawFocusSelected, goRowSelect}).Empty())) {
        canvas.Brush.Color = clHighlight;
        canvas.Font.SetColor(clHighlightText);
      }
      if (DefaultDrawing) canvas.FillRect(rect);
      DrawCell(c, r, rect, state);
      if (state.Contains(gdFocused) && !options_.Contains(goRowSelect)) focus_rect = rect;
    }
  }
  DrawLines(client);
  // An open editor covers the current cell and shows the focus itself, so the rectangle is left
  // out then.
  if (DefaultDrawing && focused && !focus_rect.Empty() && !(editor_mode_ && editor_->isVisible())) {
    canvas.DrawFocusRect(focus_rect);
  }
}

void TCustomGrid::DrawLines(const TRect& client) {
  if (grid_line_width_ <= 0) return;
  TCanvas& canvas = Canvas();
  QPainter* painter = canvas.Painter();
  if (!painter) return;
  // The lines of the cells shown: each cell's line runs along its right and bottom edges.
  int bottom = 0;
  for (int r = 0; r < RowCount(); ++r) {
    if (r >= fixed_rows_ && r < top_row_) continue;
    const TRect cell = CellRect(fixed_cols_ < ColCount() ? 0 : 0, r);
    if (cell.Empty() && r >= fixed_rows_) break;
    bottom = std::max(bottom, cell.Top + RowExtent(r));
  }
  int right = 0;
  for (int c = 0; c < ColCount(); ++c) {
    if (c >= fixed_cols_ && c < left_col_) continue;
    const TRect cell = CellRect(c, 0);
    if (cell.Empty()) break;
    right = std::max(right, cell.Left + ColExtent(c));
  }
  const int fixed_width = FixedWidth();
  const int fixed_height = FixedHeight();
  auto line_color = [](bool fixed) { return ToQColor(fixed ? kFixedLineColor : kLineColor); };
  for (int c = 0; c < ColCount(); ++c) {
    if (c >= fixed_cols_ && c < left_col_) continue;
    const TRect cell = CellRect(c, 0);
    if (cell.Empty()) break;
    const bool fixed_col = c < fixed_cols_;
    const int x = cell.Right;
    if (fixed_col && options_.Contains(goFixedVertLine)) {
      painter->fillRect(x, 0, grid_line_width_, bottom, line_color(true));
    } else if (!fixed_col) {
      // A scrolling column's line has two parts under separate options: dark beside the fixed
      // rows, light below them. The rows further down are treated the same way, with the dark part
      // beside the fixed columns.
      if (options_.Contains(goFixedVertLine) && fixed_height > 0) {
        painter->fillRect(x, 0, grid_line_width_, fixed_height, line_color(true));
      }
      if (options_.Contains(goVertLine)) {
        painter->fillRect(x, fixed_height, grid_line_width_, bottom - fixed_height, line_color(false));
      }
    }
  }
  for (int r = 0; r < RowCount(); ++r) {
    if (r >= fixed_rows_ && r < top_row_) continue;
    const TRect cell = CellRect(0, r);
    if (cell.Empty() && r >= fixed_rows_) break;
    const bool fixed_row = r < fixed_rows_;
    const int y = cell.Bottom;
    if (fixed_row && options_.Contains(goFixedHorzLine)) {
      painter->fillRect(0, y, right, grid_line_width_, line_color(true));
    } else if (!fixed_row) {
      if (options_.Contains(goFixedHorzLine) && fixed_width > 0) {
        painter->fillRect(0, y, fixed_width, grid_line_width_, line_color(true));
      }
      if (options_.Contains(goHorzLine)) {
        painter->fillRect(fixed_width, y, right - fixed_width, grid_line_width_, line_color(false));
      }
    }
  }
  (void)client;
}

// ---- the editor ----

bool TCustomGrid::CanEditShow() const {
  return options_.Contains(goEditing) && !options_.Contains(goRowSelect) && !Designing() &&
         col_ >= fixed_cols_ && row_ >= fixed_rows_;
}

void TCustomGrid::SetEditorMode(bool on) {
  if (on) {
    ShowEditor();
  } else {
    HideEditor();
  }
}

// Opens the editor on the current cell, or does nothing where CanEditShow refuses, so callers must
// check editor_mode_ afterwards. The mode is set before InvalidateEditor, which returns at once
// without it.
void TCustomGrid::ShowEditor() {
  if (!CanEditShow()) return;
  editor_mode_ = true;
  InvalidateEditor();
  editor_->show();
  editor_->raise();
  if (Focused() || hasFocus()) editor_->setFocus(Qt::OtherFocusReason);
  update();
}

// Closes the editor and keeps what was typed. To discard the text, Reset the editor first, as the
// Escape key does: that clears the modified mark and UpdateText then stores nothing.
void TCustomGrid::HideEditor() {
  if (!editor_mode_) return;
  UpdateText();
  CloseEditor();
  update();
}

// The grid takes the focus before its editor goes: hiding a focused editor would hand the focus
// on along the focus chain, and what is typed next would go there.
void TCustomGrid::CloseEditor() {
  if (editor_->hasFocus()) {
    // The flag is up just while setFocus delivers its event. It makes focusInEvent treat the
    // change as internal, so no entry into the grid is reported.
    focus_from_editor_ = true;
    setFocus(Qt::OtherFocusReason);
    focus_from_editor_ = false;
  }
  editor_mode_ = false;
  editor_->hide();
}

// Hands the typed text to the cell, if there is any. The text is copied and the modified mark
// cleared before SetEditText, so a nested call made while it runs finds nothing left to store, and
// a reload of the editor cannot alter the value being passed.
void TCustomGrid::UpdateText() {
  if (!editor_mode_ || !editor_->Modified()) return;
  const std::string text = editor_->Text();
  editor_->setModified(false);
  SetEditText(col_, row_, text);
}

// Places the editor over the current cell and loads that cell's mask, limit and text. What was
// typed is replaced, so text to be kept must go through UpdateText first, as MoveCurrent does.
void TCustomGrid::InvalidateEditor() {
  if (!editor_ || !editor_mode_) return;
  const TRect cell = CellRect(col_, row_);
  // The cell is scrolled out of view. Only the widget is hidden and editor_mode_ stays on, so the
  // last line of this method can show it again once the cell returns.
  if (cell.Empty()) {
    editor_->hide();
    return;
  }
  const QPoint o = ClientOrigin();
  editor_->setGeometry(cell.Left + o.x(), cell.Top + o.y(), cell.Width(), cell.Height());
  editor_->setFont(Font().ToQFont());
  // Mask and length limit must be in place before SetText, because QLineEdit applies both to the
  // text it is given. A limit of 0 or less means QLineEdit's own default of 32767.
  editor_->SetEditMask(GetEditMask(col_, row_));
  const int limit = GetEditLimit();
  editor_->setMaxLength(limit > 0 ? limit : 32767);
  editor_->SetText(GetEditText(col_, row_));
  editor_->setReadOnly(!CanEditModify());
  editor_->selectAll();
  if (editor_mode_ && editor_->isHidden() && CanEditShow()) editor_->show();
}

// ---- input ----

bool TCustomGrid::WantsKey(uint16_t key) const {
  return key == VK_TAB && options_.Contains(goTabs) && !options_.Contains(goRowSelect);
}

void TCustomGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
  TControl::KeyDown(Key, Shift);
  NavigateKey(Key, Shift);
}

// Looks for the next column that is a tab stop, going on to the neighbouring row at the end of a
// row and round from the last row to the first. From the last column of row 2, Tab tries the first
// scrolling column of row 3. The step limit ends the search when no column is a tab stop.
void TCustomGrid::NextTabCell(bool backwards) {
  int col = col_;
  int row = row_;
  const int cols = ColCount() - fixed_cols_;
  for (int step = 0; step < cols * 2 + 1; ++step) {
    if (backwards) {
      if (--col < fixed_cols_) {
        col = ColCount() - 1;
        if (--row < fixed_rows_) row = RowCount() - 1;
      }
    } else {
      if (++col >= ColCount()) {
        col = fixed_cols_;
        if (++row >= RowCount()) row = fixed_rows_;
      }
    }
    if (TabStops(col)) break;
  }
  MoveCurrent(col, row);
}

// Turns a key into a move and sets Key to 0 to mark it as used. A key left alone keeps its value,
// so the caller can still act on it, as the editor does with Escape.
void TCustomGrid::NavigateKey(uint16_t& Key, TShiftState Shift) {
  if (Key == 0) return;
  const bool ctrl = Shift.Contains(ssCtrl);
  const bool row_select = options_.Contains(goRowSelect);
  const int page = std::max(1, VisibleRowCount());
  switch (Key) {
    case VK_UP: MoveCurrent(col_, row_ - 1); break;
    case VK_DOWN: MoveCurrent(col_, row_ + 1); break;
    case VK_PRIOR:
      // The view moves by a page before the cell does, so the current cell keeps its place in the
      // window where the range permits. Moving the cell alone would scroll just far enough to show
      // it.
      SetTopRow(top_row_ - page);
      MoveCurrent(col_, row_ - page);
      break;
    case VK_NEXT:
      SetTopRow(top_row_ + page);
      MoveCurrent(col_, row_ + page);
      break;
    case VK_HOME:
      if (ctrl || row_select) {
        MoveCurrent(col_, fixed_rows_);
      } else {
        MoveCurrent(fixed_cols_, row_);
      }
      break;
    case VK_END:
      if (ctrl || row_select) {
        MoveCurrent(col_, RowCount() - 1);
      } else {
        MoveCurrent(ColCount() - 1, row_);
      }
      break;
    case VK_LEFT:
      // With whole rows selected, a change of column would not be seen, so Left and Right scroll
      // the view instead.
      if (row_select) {
        SetLeftCol(left_col_ - 1);
      } else {
        MoveCurrent(ctrl ? fixed_cols_ : col_ - 1, row_);
      }
      break;
    case VK_RIGHT:
      if (row_select) {
        SetLeftCol(left_col_ + 1);
      } else {
        MoveCurrent(ctrl ? ColCount() - 1 : col_ + 1, row_);
      }
      break;
    case VK_TAB:
      if (!options_.Contains(goTabs) || Shift.Contains(ssAlt)) return;
      NextTabCell(Shift.Contains(ssShift));
      break;
    case VK_F2:
      ShowEditor();
      break;
    default:
      return;
  }
  Key = 0;
}

void TCustomGrid::KeyPress(char& Key) {
  TControl::KeyPress(Key);
  // Enter switches the editor on and off. With goAlwaysShowEditor it is left to the later checks,
  // which ignore it because its code is below 32.
  if (Key == '\r' && !options_.Contains(goAlwaysShowEditor)) {
    if (editor_mode_) {
      HideEditor();
    } else {
      ShowEditor();
    }
    Key = 0;
    return;
  }
  // char may be signed, and characters above 127 would then be negative and fail the test for 32.
  // As unsigned values they count as printable, while control characters and 127 do not.
  const auto byte = static_cast<unsigned char>(Key);
  if (byte >= 32 && byte != 127 && !editor_mode_ && options_.Contains(goEditing) && CanEditShow() &&
      CanEditAcceptKey(Key) && CanEditModify()) {
    ShowEditor();
    if (editor_mode_) {
      // The key typed replaces the cell's text, as typing over a selection does.
      editor_->setFocus(Qt::OtherFocusReason);
      editor_->selectAll();
      editor_->insert(AnsiToQString(std::string(1, Key)));
      // Marked as modified by hand so that UpdateText will store the character even if nothing
      // more is typed.
      editor_->setModified(true);
    }
    Key = 0;
  }
}

// Tells whether the point is near enough to a column's right border to start sizing, and which
// column that is. This works within the fixed rows, so a grid without them has no place to grab.
// Where two borders are in reach, the left one wins.
TGridState TCustomGrid::CalcSizingState(int x, int y, int& index) const {
  index = -1;
  if (!options_.Contains(goColSizing) || y < 0 || y >= FixedHeight()) return gsNormal;
  for (int c = std::max(fixed_cols_, left_col_); c < ColCount(); ++c) {
    const TRect cell = CellRect(c, 0);
    if (cell.Empty()) break;
    // The border is taken at the middle of the grid line. For a cell ending at 64 with a 1-pixel
    // line it is 64 + 1 / 2 = 64, so x from 61 to 67 starts sizing.
    const int border = cell.Right + (ColExtent(c) - ColWidths(c)) / 2;
    if (std::abs(x - border) <= kSizingZone) {
      index = c;
      return gsColSizing;
    }
  }
  return gsNormal;
}

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (CanFocus() && !Focused()) SetFocus();
  TControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  int index = -1;
  // Sizing is tested before moving, because its zone lies within the same header cells and would
  // otherwise start a column move.
  if (CalcSizingState(X, Y, index) == gsColSizing) {
    grid_state_ = gsColSizing;
    sizing_index_ = index;
    sizing_origin_ = CellRect(index, 0).Left;
    return;
  }
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.X < 0) return;
  if (cell.Y < fixed_rows_ && cell.X >= fixed_cols_ && options_.Contains(goColMoving)) {
    grid_state_ = gsColMoving;
    moving_from_ = cell.X;
    return;
  }
  if (cell.X >= fixed_cols_ && cell.Y >= fixed_rows_) {
    // A click on the cell that is already current opens the editor. A click on another cell goes
    // to MoveCurrent, so editing with the mouse usually takes two clicks.
    if (cell.X == col_ && cell.Y == row_ && options_.Contains(goEditing) && !editor_mode_) {
      ShowEditor();
    } else {
      MoveCurrent(cell.X, cell.Y);
    }
  }
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y) {
  TControl::MouseMove(Shift, X, Y);
  if (grid_state_ == gsColSizing) {
    // The width is the distance from the column's left edge, recorded in MouseDown, and at least
    // 1. A column starting at 100 with the mouse at 180 becomes 80 wide; with the mouse at 90 it
    // becomes 1.
    SetColWidths(sizing_index_, std::max(kMinColWidth, X - sizing_origin_));
    return;
  }
  int index = -1;
  setCursor(CalcSizingState(X, Y, index) == gsColSizing ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TGridState state = grid_state_;
  // The state is cleared before the work below, so an exception from a handler cannot leave the
  // grid sizing or moving.
  grid_state_ = gsNormal;
  if (state == gsColSizing) {
    SetColWidths(sizing_index_, std::max(kMinColWidth, X - sizing_origin_));
    // Sent at the end of the drag even if the last SetColWidths changed nothing, so an override
    // also learns of the finished sizing.
    ColWidthsChanged();
  } else if (state == gsColMoving) {
    // The drop is looked up in the top pixel row, so the pointer may leave the header during the
    // drag. Past the last column means the last position, and over the fixed columns means the
    // first scrolling one.
    TGridCoord cell = MouseCoord(std::clamp(X, 0, std::max(0, ClientRect().Right - 1)), 0);
    int to = cell.X < 0 ? ColCount() - 1 : std::max(cell.X, fixed_cols_);
    if (X < FixedWidth()) to = fixed_cols_;
    if (to != moving_from_ && moving_from_ >= 0) MoveColumn(moving_from_, to);
    moving_from_ = -1;
  }
  TControl::MouseUp(Button, Shift, X, Y);
}

// to is the column's index after the move. Widths 10, 20, 30, 40 with from 1 and to 3 become 10,
// 30, 40, 20: the item is taken out first, then put in at to in the shortened list.
void TCustomGrid::MoveColumn(int from, int to) {
  if (from < 0 || from >= ColCount() || to < 0 || to >= ColCount()) {
    throw EInvalidGridOperation("Grid index out of range");
  }
  if (from == to) return;
  auto move = [from, to](auto& items) {
    auto item = items[from];
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, item);
  };
  move(col_widths_);
  move(tab_stops_);
  // The current cell stays with its column rather than with its index. In a move from 1 to 3, a
  // current column 1 becomes 3, while 2 and 3 become 1 and 2. Moves to the left shift the columns
  // between the other way.
  if (col_ == from) {
    col_ = to;
  } else if (from < col_ && col_ <= to) {
    --col_;
  } else if (to <= col_ && col_ < from) {
    ++col_;
  }
  ColumnMoved(from, to);
  InvalidateEditor();
  update();
}

void TCustomGrid::ColumnMoved(int FromIndex, int ToIndex) {
  if (OnColumnMoved) OnColumnMoved(this, FromIndex, ToIndex);
}

void TCustomGrid::resizeEvent(QResizeEvent* event) {
  TControl::resizeEvent(event);
  UpdateScrollRange();
  InvalidateEditor();
}

void TCustomGrid::wheelEvent(QWheelEvent* event) {
  // Qt reports a usual wheel notch as 120, so 240 gives two steps. They are replayed as Up and
  // Down keys, which moves the current cell and not just the view.
  const int steps = event->angleDelta().y() / 120;
  Guarded([&] {
    for (int i = 0; i < std::abs(steps); ++i) {
      uint16_t key = steps > 0 ? VK_UP : VK_DOWN;
      KeyDown(key, {});
    }
  });
  event->accept();
}

void TCustomGrid::focusInEvent(QFocusEvent* event) {
  // The focus coming back from the editor is no entry into the grid.
  if (focus_from_editor_) {
    QWidget::focusInEvent(event);
    update();
    return;
  }
  TControl::focusInEvent(event);
}

void TCustomGrid::focusOutEvent(QFocusEvent* event) {
  // The editor taking the focus from the grid is no exit from the grid.
  if (QApplication::focusWidget() == editor_) {
    QWidget::focusOutEvent(event);
    update();
    return;
  }
  TControl::focusOutEvent(event);
  update();
}

void TDrawGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  if (OnDrawCell) OnDrawCell(this, ACol, ARow, ARect, AState);
}

// ---- the in-place editor ----

TInplaceEdit::TInplaceEdit(TCustomGrid* grid) : QLineEdit(grid), grid_(grid) {
  setFrame(false);
}

void TInplaceEdit::SetEditMask(const std::string& mask) {
  mask_ = ParseEditMask(mask);
  setInputMask(mask_.ToInputMask());
}

std::string TInplaceEdit::Text() const {
  // With a mask, the displayed text with its blanks and fixed characters goes to ValueOf, which
  // works out the cell's value. text() would already have dropped the blanks.
  if (mask_.Empty()) return QStringToAnsi(text());
  return mask_.ValueOf(QStringToAnsi(displayText()));
}

// The text is remembered for Reset, and the modified mark is cleared because loading a cell is not
// an edit. UpdateText would otherwise write the unchanged text back.
void TInplaceEdit::SetText(const std::string& text) {
  original_ = AnsiToQString(text);
  setText(original_);
  setModified(false);
}

void TInplaceEdit::Reset() {
  setText(original_);
  setModified(false);
}

bool TInplaceEdit::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Without the grid's Tab key it moves the focus on, as it does from the grid.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && grid_->WantsKey(VK_TAB)) {
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void TInplaceEdit::keyPressEvent(QKeyEvent* event) {
  uint16_t key = VirtualKeyOf(event->key());
  const TShiftState shift = ShiftStateOf(event->modifiers());
  // Left and Right leave the cell when the cursor has nowhere to go in the text. A selection keeps
  // them in the editor: after a cell is loaded with its text selected, the first Left acts on the
  // text, and a later one at the start goes to the grid.
  const bool at_start = cursorPosition() == 0 && !hasSelectedText();
  const bool at_end = cursorPosition() == text().size() && !hasSelectedText();
  bool to_grid = false;
  switch (key) {
    case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_ESCAPE:
      to_grid = true;
      break;
    case VK_INSERT: to_grid = shift.Empty(); break;
    case VK_LEFT: case VK_HOME: to_grid = at_start || shift.Contains(ssCtrl); break;
    case VK_RIGHT: case VK_END: to_grid = at_end || shift.Contains(ssCtrl); break;
    case VK_DELETE: to_grid = shift.Contains(ssCtrl); break;
    case VK_TAB: to_grid = !shift.Contains(ssAlt); break;
    default: break;
  }
  if (to_grid) {
    grid_->Guarded([&] { grid_->KeyDown(key, shift); });
    // KeyDown takes the key by reference, so a handler that sets it to 0 keeps Escape from acting
    // here. Reset comes before HideEditor so that the old text returns and nothing is stored.
    if (key == VK_ESCAPE && grid_->editor_mode_) {
      Reset();
      if (!grid_->options_.Contains(goAlwaysShowEditor)) grid_->HideEditor();
    }
    return;
  }
  if (key == VK_RETURN) {
    char c = '\r';
    grid_->Guarded([&] { grid_->KeyPress(c); });
    return;
  }
  const QString typed = event->text();
  if (typed.size() == 1 && typed[0].isPrint()) {
    std::string ansi = QStringToAnsi(typed);
    char c = ansi[0];
    bool accepted = true;
    grid_->Guarded([&] {
      // The qualified call goes past the grid's own KeyPress, whose part is opening and closing
      // the editor. A character set to 0 there is rejected, as is one refused by CanEditModify or
      // CanEditAcceptKey.
      grid_->TControl::KeyPress(c);
      accepted = c != 0 && grid_->CanEditModify() && grid_->CanEditAcceptKey(c);
    });
    if (!accepted) return;
  }
  QLineEdit::keyPressEvent(event);
}

void TInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  grid_->Guarded([this] { grid_->DblClick(); });
}

void TInplaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Focus returning to the grid, as in CloseEditor, stays within the control, so there is no exit
  // to report.
  if (QApplication::focusWidget() == grid_) return;
  // Leaving the grid from its editor: the text goes to the cell, and the grid's exit runs.
  grid_->Guarded([this] {
    // The text is stored before DoExit, so that code run on leaving the grid finds the cell up to
    // date.
    grid_->UpdateText();
    grid_->DoExit();
  });
}

}  // namespace sorvel
