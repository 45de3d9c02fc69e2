// grid: TCustomGrid, the class library's grid control. It owns the geometry (rows, columns, fixed
// cells, widths and heights, grid lines), scrolling (TopRow, LeftCol and the scroll bars), the
// current cell, column sizing and moving with the mouse, the keyboard moves and the in-place
// editor, and paints every visible cell through the virtual DrawCell. Derived grids change
// behaviour through the protected virtual steps, in the class library's manner.
#pragma once

#include <QLineEdit>
#include <QScrollBar>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/edit_mask.h"
#include "platform/ui/forms.h"

namespace sorvel {

// The thickness of the grid's scroll bars.
inline constexpr int kGridScrollBarSize = 16;

class EInvalidGridOperation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TGridOption { goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect,
                         goDrawFocusSelected, goRowSizing, goColSizing, goRowMoving, goColMoving,
                         goEditing, goTabs, goRowSelect, goAlwaysShowEditor, goThumbTracking };
using TGridOptions = TSet<TGridOption>;
using enum TGridOption;

enum class TGridDrawStateFlag { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateFlag>;
using enum TGridDrawStateFlag;

enum class TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };
using enum TGridState;

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
using enum TScrollStyle;

enum class TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop,
                         scBottom, scEndScroll };
using enum TScrollCode;

struct TGridCoord {
  int X = -1;
  int Y = -1;
  bool operator==(const TGridCoord&) const = default;
};

class TCustomGrid;

using TMovedEvent = std::function<void(TControl* Sender, int FromIndex, int ToIndex)>;
using TSelectCellEvent = std::function<void(TControl* Sender, int ACol, int ARow, bool& CanSelect)>;

// The editor shown over the current cell. Keys that move between cells go to the grid, Tab and
// Shift+Tab too, before the focus chain could take them.
class TInplaceEdit : public QLineEdit {
 public:
  explicit TInplaceEdit(TCustomGrid* grid);

  // Mask in the class library's notation ("" for none).
  void SetEditMask(const std::string& mask);
  const EditMask& Mask() const { return mask_; }
  // The text as the field value (ANSI), literals per the mask.
  std::string Text() const;
  void SetText(const std::string& text);
  bool Modified() const { return isModified(); }
  void Reset();  // back to the text it was shown with

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // A double click on the editor is one on the grid's cell.
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TCustomGrid* grid_;
  EditMask mask_;
  QString original_;
};

class TCustomGrid : public TControl {
 public:
  explicit TCustomGrid(QWidget* parent = nullptr);
  ~TCustomGrid() override;

  int ColCount() const { return static_cast<int>(col_widths_.size()); }
  void SetColCount(int count);
  int RowCount() const { return static_cast<int>(row_heights_.size()); }
  void SetRowCount(int count);
  int FixedCols() const { return fixed_cols_; }
  void SetFixedCols(int count);
  int FixedRows() const { return fixed_rows_; }
  void SetFixedRows(int count);

  int DefaultColWidth() const { return default_col_width_; }
  void SetDefaultColWidth(int width);  // every column takes it
  int DefaultRowHeight() const { return default_row_height_; }
  void SetDefaultRowHeight(int height);  // every row takes it
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);
  int GridLineWidth() const { return grid_line_width_; }
  void SetGridLineWidth(int width);

  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions options);
  TColor FixedColor() const { return fixed_color_; }
  void SetFixedColor(TColor color);
  TScrollStyle ScrollBars() const { return scroll_bars_; }
  void SetScrollBars(TScrollStyle style);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  // The grid's own drawing around DrawCell: highlight colours and the focus rectangle.
  bool DefaultDrawing = true;

  int TopRow() const { return top_row_; }
  void SetTopRow(int row);
  int LeftCol() const { return left_col_; }
  void SetLeftCol(int col);
  int Row() const { return row_; }
  void SetRow(int row) { MoveCurrent(col_, row); }
  int Col() const { return col_; }
  void SetCol(int col) { MoveCurrent(col, row_); }
  // Rows and columns entirely inside the client area, from TopRow and LeftCol on.
  int VisibleRowCount() const;
  int VisibleColCount() const;

  // The cell's rectangle in client coordinates, without its grid lines; empty when not shown.
  TRect CellRect(int col, int row) const;
  // The cell at a client point, or (-1, -1).
  TGridCoord MouseCoord(int x, int y) const;
  bool TabStops(int col) const;
  void SetTabStops(int col, bool on);

  bool EditorMode() const { return editor_mode_; }
  void SetEditorMode(bool on);
  TInplaceEdit* InplaceEditor() const { return editor_; }
  TGridState GridState() const { return grid_state_; }
  QScrollBar* VerticalScrollBar() const { return vertical_; }
  QScrollBar* HorizontalScrollBar() const { return horizontal_; }

  TRect ClientRect() const override;
  bool Focused() const override;

  TNotifyEvent OnTopLeftChanged;
  TMovedEvent OnColumnMoved;
  TSelectCellEvent OnSelectCell;

 protected:
  friend class TInplaceEdit;

  virtual void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState);
  virtual bool SelectCell(int ACol, int ARow);
  virtual void ColumnMoved(int FromIndex, int ToIndex);
  virtual void ColWidthsChanged() {}
  virtual void RowHeightsChanged() {}
  virtual void TopLeftChanged();
  virtual void SizeChanged(int /*OldColCount*/, int /*OldRowCount*/) {}

  // The in-place editor's steps.
  virtual bool CanEditShow() const;
  virtual bool CanEditModify() const { return true; }
  virtual bool CanEditAcceptKey(char /*Key*/) const { return true; }
  virtual std::string GetEditText(int /*ACol*/, int /*ARow*/) { return {}; }
  virtual void SetEditText(int /*ACol*/, int /*ARow*/, const std::string& /*Value*/) {}
  virtual std::string GetEditMask(int /*ACol*/, int /*ARow*/) { return {}; }
  virtual int GetEditLimit() { return 0; }
  void ShowEditor();
  void HideEditor();
  // Hands the editor's text to SetEditText when it was changed.
  void UpdateText();
  // Places the editor over the current cell again and reloads its text.
  void InvalidateEditor();

  // Scroll bar requests; the default scrolls TopRow (vertical) or LeftCol (horizontal).
  virtual void ScrollBarAction(Qt::Orientation orientation, TScrollCode code, int position);
  // Sets the bars from the rows and columns; a derived grid may set the vertical one itself.
  virtual void UpdateScrollRange();
  void SetVerticalScrollInfo(int min, int max, int page, int position, bool shown);

  void InvalidateCell(int col, int row);
  void InvalidateRow(int row);
  void InvalidateCol(int col);
  void InvalidateGrid() { update(); }
  // Moves a column (width and tab stop with it), then ColumnMoved.
  void MoveColumn(int from, int to);
  void MoveCurrent(int col, int row, bool show = true);
  // Keeps the current cell inside the visible rows and columns.
  void ClampInView();
  // The sizing state a mouse press at (x, y) would start, and the column it sizes.
  TGridState CalcSizingState(int x, int y, int& index) const;
  // The grid's own reaction to a key, without the OnKeyDown event.
  void NavigateKey(uint16_t& Key, TShiftState Shift);

  void Paint() override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool WantsKey(uint16_t key) const override;
  QPoint ClientOrigin() const override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Axis;
  int ColExtent(int col) const;
  int RowExtent(int row) const;
  int FixedWidth() const;
  int FixedHeight() const;
  int RowsFittingFrom(int top) const;
  int ColsFittingFrom(int left) const;
  int MaxTopRow() const;
  int MaxLeftCol() const;
  int BorderWidth() const;
  void LayoutChildren();
  void DrawLines(const TRect& clip);
  void BarAction(Qt::Orientation orientation, int action);
  void NextTabCell(bool backwards);
  void CloseEditor();

  std::vector<int> col_widths_;
  std::vector<int> row_heights_;
  std::vector<bool> tab_stops_;
  int fixed_cols_ = 1;
  int fixed_rows_ = 1;
  int default_col_width_ = 64;
  int default_row_height_ = 24;
  int grid_line_width_ = 1;
  TGridOptions options_ = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TColor fixed_color_ = clBtnFace;
  TScrollStyle scroll_bars_ = ssBoth;
  TBorderStyle border_style_ = bsSingle;
  int top_row_ = 1;
  int left_col_ = 1;
  int row_ = 1;
  int col_ = 1;
  bool editor_mode_ = false;
  bool focus_from_editor_ = false;  // the grid takes the focus back from its closing editor
  TGridState grid_state_ = gsNormal;
  int sizing_index_ = -1;
  int sizing_origin_ = 0;  // left edge of the column being sized
  int moving_from_ = -1;
  bool own_vertical_info_ = false;  // a derived grid set the vertical bar
  TInplaceEdit* editor_ = nullptr;
  QScrollBar* vertical_ = nullptr;
  QScrollBar* horizontal_ = nullptr;
};

// A grid whose cells the program paints in OnDrawCell.
class TDrawGrid : public TCustomGrid {
 public:
  using TDrawCellEvent =
      std::function<void(TControl* Sender, int ACol, int ARow, const TRect& Rect, TGridDrawState State)>;
  using TCustomGrid::TCustomGrid;
  TDrawCellEvent OnDrawCell;

 protected:
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
};

}  // namespace sorvel
