// grid_drawing: painting a cell. Before the first cell of a row the row's seven colours are
// computed (OnChangeColorsEvent may change them); a data cell then takes the column's colours, the
// row's cell colours, the deleted colours and the highlight colours, in that order, and the
// drawing events see the result.
#include <algorithm>

#include "components/library_dataset.h"
#include "components/row_switch.h"
#include "components/sv_grid.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace sorvel {

namespace {

// Paints one cell per DrawCell call, which sorts it into indicator, title, inactive or data cell
// and sets the canvas font and brush before handing it on. The helpers take their colours from
// that shared canvas, so each must run after the colours are set. Row colours live in row_colors_
// and are refreshed when last_drawn_col_ and last_drawn_row_ show that a new row has begun. Fixed
// cells get their edges last, over the finished content.
constexpr int kTextInset = 2;
constexpr int kFixedTextInset = 1;   // inside the 3-D edges of a fixed cell
constexpr int kRightTextMargin = 3;  // right-justified text keeps this far from the edge

}  // namespace

void TCustomSvGrid::ComputeRowColors(int row) {
  // Painting may reach a row before the colour table has been grown for it.
  if (static_cast<int>(row_colors_.size()) <= row) row_colors_.resize(static_cast<size_t>(row) + 1);
  const int data_row = row - title_offset_;
  TSvRowColors& colors = row_colors_[static_cast<size_t>(data_row >= 0 ? row : 0)];
  // The title row has only an indicator colour; the other six colours are reset for data rows, so
  // what a handler set at an earlier painting does not linger.
  if (data_row >= 0) {
    colors.CellColor = clNone;
    colors.CellTextColor = clNone;
    colors.HiliteColor = clHighlight;
    colors.HiliteTextColor = clHighlightText;
    colors.DeletedColor = clRed;
    colors.DeletedTextColor = Canvas().Font.Color();
  }
  colors.IndicatorColor = FixedColor();
  // Handlers run only for rows that hold a record. An active but empty dataset still shows one
  // data row, and there data_row 0 is not below RecordCount 0.
  if (OnChangeColorsEvent && !Designing() && data_row >= 0 && data_link_.Active() &&
      data_row < data_link_.RecordCount()) {
    RowSwitch at_row(data_link_, data_row, true);
    OnChangeColorsEvent(this, row, colors.IndicatorColor, colors.CellColor, colors.CellTextColor,
                        colors.HiliteColor, colors.HiliteTextColor, colors.DeletedColor,
                        colors.DeletedTextColor);
  }
}

void TCustomSvGrid::DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) {
  TCanvas& canvas = Canvas();
  canvas.Brush.Style = bsSolid;
  if (Loading()) {
    canvas.Brush.Color = Color();
    canvas.FillRect(ARect);
    return;
  }
  // A new row starts: at the first column, on going back to a lower column, or on another row.
  if (ACol == 0 || ACol < last_drawn_col_ || ARow != last_drawn_row_ || Designing()) {
    ComputeRowColors(ARow);
  }
  last_drawn_col_ = ACol;
  last_drawn_row_ = ARow;

  const int data_row = ARow - title_offset_;
  const int data_col = ACol - indicator_offset_;
  const bool fixed = AState.Contains(gdFixed);
  const bool edges = fixed && options_.Contains(dgColLines) && options_.Contains(dgRowLines);
  TRect rect = ARect;
  int inset = kTextInset;
  // The edges take one pixel on each side. The shrunken rectangle plus an inset of 1 starts a
  // title's text 2 pixels inside ARect, the same as kTextInset without edges.
  if (edges) {
    rect = rect.Inflated(-1, -1);
    inset = kFixedTextInset;
  }

  if (data_col < 0) {
    DrawIndicatorCell(ARow, rect, inset);
  } else {
    if (data_col >= columns_.Count()) return;
    TSvColumn& column = columns_[data_col];
    // Frozen columns are fixed as well, so their data cells start from the title's font and
    // colour.
    if (fixed) {
      canvas.Font = column.Title().Font();
      canvas.Brush.Color = column.Title().Color();
    } else {
      canvas.Font = column.Font();
      canvas.Brush.Color = column.Color();
    }
    if (data_row < 0) {
      DrawTitleCell(column, rect, inset);
    } else if (!data_link_.Active()) {
      canvas.FillRect(rect);
    } else {
      DrawDataCellContents(data_col, data_row, ARow, rect, AState);
    }
  }
  // With an indicator column, its cells have data_col -1; the test for data_col >= 0 keeps them
  // from matching a depressed_title_ of -1.
  if (edges) DrawFixedEdges(ARect, data_row < 0 && data_col >= 0 && data_col == depressed_title_);
}

void TCustomSvGrid::DrawTitleCell(TSvColumn& column, const TRect& rect, int inset) {
  WriteText(rect, inset, inset, column.Title().Caption(), column.Title().Alignment());
}

void TCustomSvGrid::DrawDataCellContents(int column_index, int data_row, int row,
                                         const TRect& rect, TGridDrawState state) {
  TCanvas& canvas = Canvas();
  TSvColumn& column = columns_[column_index];
  bool highlighted = false;
  {
    // The inner block ends at_row's life before the focus rectangle is drawn; the field's text,
    // the deleted mark and both drawing events need it alive.
    RowSwitch at_row(data_link_, data_row, static_cast<bool>(OnDrawDataCell));
    const TSvRowColors& colors = RowColors(row);
    // clNone means that the row has no colour of its own and the column's stays.
    if (colors.CellColor != clNone) canvas.Brush.Color = colors.CellColor;
    if (colors.CellTextColor != clNone) canvas.Font.SetColor(colors.CellTextColor);
    TField* field = column.Field();
    const std::string text = field ? field->DisplayText() : std::string();
    LibraryDataSet* library = LibraryData();
    // The record count is checked first, so the blank row of an empty dataset is not asked for a
    // deleted mark.
    if (library && data_row < data_link_.RecordCount() && library->Deleted()) {
      canvas.Brush.Color = colors.DeletedColor;
      canvas.Font.SetColor(colors.DeletedTextColor);
    }
    highlighted = IsHighlighted(column_index, data_row, state, text);
    if (highlighted) {
      canvas.Brush.Color = colors.HiliteColor;
      canvas.Font.SetColor(colors.HiliteTextColor);
    }
    if (DefaultDrawing) {
      if (IsBooleanColumn(&column) && boolean_box_ != bbText) {
        DrawBooleanBox(rect, IsCheckedText(text));
      } else {
        WriteText(rect, kTextInset, kTextInset, text, column.Alignment());
      }
    }
    // Both events are raised even when DefaultDrawing is off, and find the final brush and font on
    // the canvas.
    DrawDataCell(rect, field, state);
    DrawColumnCell(rect, column_index, &column, state);
  }
  if (DefaultDrawing && highlighted && !Designing() && !options_.Contains(dgRowSelect) &&
      IsActiveControl()) {
    canvas.DrawFocusRect(rect);
  }
}

bool TCustomSvGrid::IsHighlighted(int, int, TGridDrawState state, const std::string&) {
  // While a layout is locked a single selected cell is not highlighted, but a selected row still
  // is.
  return state.Contains(gdSelected) &&
         (options_.Contains(dgAlwaysShowSelection) || Focused()) &&
         (layout_lock_ == 0 || options_.Contains(dgRowSelect));
}

void TCustomSvGrid::DrawDataCell(const TRect& rect, TField* field, TGridDrawState state) {
  if (OnDrawDataCell) OnDrawDataCell(this, rect, field, state);
}

void TCustomSvGrid::DrawColumnCell(const TRect& rect, int column, TSvColumn* col,
                                   TGridDrawState state) {
  if (OnDrawColumnCell) OnDrawColumnCell(this, rect, column, col, state);
}

void TCustomSvGrid::WriteText(const TRect& rect, int dx, int dy, const std::string& text,
                              TAlignment alignment) {
  TCanvas& canvas = Canvas();
  // A pure colour lets TextRect fill the background and write the text in one step. Other colours
  // need a separate fill first, then DrawText.
  if (TCanvas::IsPureColor(canvas.Brush.Color)) {
    int x = rect.Left + dx;
    if (alignment == taRightJustify) {
      // With Right at 100 and a text 30 wide, x is 100 - 30 - 3 = 67. dx counts for left-aligned
      // text only.
      x = rect.Right - canvas.TextWidth(text) - kRightTextMargin;
    } else if (alignment == taCenter) {
      x = rect.Left + rect.Width() / 2 - canvas.TextWidth(text) / 2;
    }
    canvas.TextRect(rect, x, rect.Top + dy, text);
    return;
  }
  canvas.FillRect(rect);
  TRect inner = rect;
  inner.Left += dx;
  inner.Top += dy;
  const unsigned mode = alignment == taRightJustify ? DT_RIGHT
                        : alignment == taCenter     ? DT_CENTER
                                                    : DT_LEFT;
  // DT_NOPREFIX prints an ampersand as it is instead of underlining the next letter.
  canvas.DrawText(text, inner, mode | DT_NOPREFIX | DT_EXPANDTABS);
}

void TCustomSvGrid::DrawFixedEdges(const TRect& rect, bool depressed) {
  const TEdgeKind kind = depressed ? TEdgeKind::SunkenInner : TEdgeKind::RaisedInner;
  Canvas().DrawEdge(rect, kind, kBottomRightEdges);
  Canvas().DrawEdge(rect, kind, kTopLeftEdges);
}

bool TCustomSvGrid::IsActiveControl() const {
  // On a form the grid counts as active while it is the form's active control, even if the window
  // focus is elsewhere.
  if (TForm* form = ParentForm()) return form->ActiveControl() == this;
  return Focused();
}

}  // namespace sorvel
