// grid_layout: the layout step that ties columns, field map and the platform grid's geometry
// together, and the user's column sizing and moving.
#include <algorithm>

#include "components/sv_grid.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace sorvel {

namespace {

// Rebuilds the grid's geometry from its columns, the field map and the dataset, and carries the
// user's sizing and moving back into the columns. All of it runs under layout_lock_: changes are
// made between BeginLayout and EndLayout, and the outermost EndLayout calls InternalLayout once.
// InternalLayout settles the columns first, then the column and row counts, and then widths and
// tab stops, since each step reads what the one before it set.
constexpr int kDataRowPadding = 3;   // pixels beside the text of a data row
constexpr int kTitleRowPadding = 4;  // ... and of the title row
constexpr const char* kRowHeightSample = "Wg";

// Measures on a canvas of its own, so the grid's canvas keeps its font.
int TextHeightIn(const TFont& font) {
  TCanvas measure;
  measure.Font = font;
  return measure.TextHeight(kRowHeightSample);
}

}  // namespace

void TCustomSvGrid::LayoutChanged() {
  if (Loading() || layout_lock_ > 0) return;
  BeginLayout();
  EndLayout();
}

void TCustomSvGrid::EndLayout() {
  if (layout_lock_ == 0) return;
  struct Unlock {
    int& lock;
    ~Unlock() { --lock; }
  } unlock{layout_lock_};
  // The lock is still 1 while the layout runs, so a LayoutChanged raised from inside it returns at
  // once. Inner levels only count down, and unlock does so even if the layout throws.
  if (layout_lock_ == 1) InternalLayout();
}

// Pass-through columns may follow designed ones but not precede them. Pass-through, designed loses
// its first column; designed, pass-through stays as it is.
void TCustomSvGrid::RemovePassthroughAfterDesigned() {
  bool designed_after_passthrough = false;
  bool seen_passthrough = false;
  for (int i = 0; i < columns_.Count(); ++i) {
    const bool passthrough = dynamic_cast<TPassthroughColumn*>(&columns_[i]) != nullptr;
    if (passthrough) {
      seen_passthrough = true;
    } else if (seen_passthrough) {
      designed_after_passthrough = true;
    }
  }
  if (!designed_after_passthrough) return;
  // Runs backwards so that a deletion does not shift the indexes still to be visited.
  for (int i = columns_.Count() - 1; i >= 0; --i) {
    if (dynamic_cast<TPassthroughColumn*>(&columns_[i])) columns_.Delete(i);
  }
}

void TCustomSvGrid::BuildFieldMap() {
  TDataSet* dataset = data_link_.DataSet();
  if (columns_.Customized()) {
    // Each column gets an entry, -1 for a missing field, so entry i belongs to column i. The other
    // branch skips hidden fields: three fields with the middle one hidden map to 0 and 2.
    for (int i = 0; i < columns_.Count(); ++i) data_link_.AddMapping(columns_[i].FieldName());
  } else {
    for (int i = 0; i < dataset->FieldCount(); ++i) {
      if (dataset->Fields(i)->Visible()) data_link_.AddFieldIndex(i);
    }
  }
}

// Pass-through columns, one per map entry, in the map's order.
void TCustomSvGrid::DefineColumnsFromMap() {
  TDataSet* dataset = data_link_.DataSet();
  // Columns can be matched to fields only while the dataset is active or has fields of its own;
  // otherwise they are all made anew.
  const bool keep_fields = data_link_.Active() || (dataset && !dataset->DefaultFields());
  if (keep_fields) {
    for (int i = columns_.Count() - 1; i >= 0; --i) {
      TField* field = columns_[i].Field();
      bool mapped = false;
      for (int entry = 0; field && entry < data_link_.MappedCount(); ++entry) {
        mapped = mapped || data_link_.Fields(entry) == field;
      }
      if (!mapped) columns_.Delete(i);
    }
  } else {
    columns_.Clear();
  }
  // An empty map with no columns left still gives one entry, whose field is null, so the grid gets
  // one blank column.
  const int entries = std::max(data_link_.MappedCount(), columns_.Count() == 0 ? 1 : 0);
  for (int entry = 0; entry < entries; ++entry) {
    TField* field = data_link_.Fields(entry);
    TSvColumn* column = nullptr;
    if (field) {
      // Positions before entry are already settled. With columns A, B, C and the map C, A, column
      // B is deleted above, C moves to 0 and A is then found at 1.
      for (int j = entry; j < columns_.Count() && !column; ++j) {
        if (columns_[j].Field() == field) column = &columns_[j];
      }
    }
    if (!column) {
      column = &columns_.Add<TPassthroughColumn>();
      column->SetField(field);
    }
    columns_.Move(column->Index(), entry);
  }
}

void TCustomSvGrid::InternalLayout() {
  ColumnsUpdate update(columns_);
  RemovePassthroughAfterDesigned();
  indicator_offset_ = options_.Contains(dgIndicator) ? 1 : 0;

  data_link_.ClearMapping();
  data_link_.SetCustomized(columns_.Customized());
  if (data_link_.Active()) BuildFieldMap();
  // A handler can add to the map here, before the columns are made from it.
  if (OnDefineFieldMap) OnDefineFieldMap(this);

  if (columns_.Customized()) {
    // Designed columns look their fields up again on first use.
    for (int i = 0; i < columns_.Count(); ++i) columns_[i].SetField(nullptr);
  } else {
    DefineColumnsFromMap();
  }

  SetColCount(columns_.Count() + indicator_offset_);
  SetFixedCols(indicator_offset_);
  if (fixed_columns_ > 0) {
    // At least one column stays free to scroll.
    const int frozen = std::min(fixed_columns_, columns_.Count() - 1);
    if (frozen > 0) SetFixedCols(indicator_offset_ + frozen);
  }

  title_offset_ = options_.Contains(dgTitles) ? 1 : 0;
  int row_height = TextHeightIn(Font()) + kDataRowPadding;
  if (options_.Contains(dgRowLines)) row_height += GridLineWidth();
  SetDefaultRowHeight(row_height);
  // Needed before the title height is set, as it makes room for the title row. The second call
  // below counts the rows again with the new height.
  UpdateRowCount();
  if (title_offset_ > 0) {
    int title_height = 0;
    for (int i = 0; i < columns_.Count(); ++i) {
      title_height = std::max(title_height, TextHeightIn(columns_[i].Title().Font()));
    }
    if (columns_.Count() == 0) title_height = TextHeightIn(title_font_);
    SetRowHeights(0, title_height + kTitleRowPadding);
  }
  ApplyColumnAttributes();
  UpdateRowCount();
  UpdateActive();
  UpdateScrollBar();
  Invalidate();
}

void TCustomSvGrid::ApplyColumnAttributes() {
  if (indicator_offset_ > 0) {
    SetColWidths(0, kIndicatorColumnWidth);
    SetTabStops(0, false);
  }
  for (int i = 0; i < columns_.Count(); ++i) {
    TSvColumn& column = columns_[i];
    const int col = i + indicator_offset_;
    SetColWidths(col, column.Width());
    TField* field = column.Field();
    // Tab skips columns that cannot be typed into: read-only ones, calculated fields and those
    // without a field.
    SetTabStops(col, !column.ReadOnly() && data_link_.Active() && field && !field->Calculated());
  }
}

// How many data rows the client area holds below the titles.
int TCustomSvGrid::DataRowsThatFit() const {
  int height = ClientRect().Height();
  const bool row_lines = options_.Contains(dgRowLines);
  // For a client height of 200, with title and rows 17 high and lines of 1, 182 / 18 gives 10
  // rows. A partly visible row is not counted, but the result is at least 1.
  if (title_offset_ > 0) height -= RowHeights(0) + (row_lines ? GridLineWidth() : 0);
  const int extent = DefaultRowHeight() + (row_lines ? GridLineWidth() : 0);
  return std::max(1, extent > 0 ? height / extent : 1);
}

int TCustomSvGrid::HeightForDataRows(int rows) const {
  const bool row_lines = options_.Contains(dgRowLines);
  const int line = row_lines ? GridLineWidth() : 0;
  // Starts from the frame around the client area, which already includes a visible scroll bar; a
  // hidden one gets its room added.
  int height = Height() - ClientRect().Height();
  if (HorizontalScrollBar()->isHidden()) height += kGridScrollBarSize;
  if (title_offset_ > 0) height += RowHeights(0) + line;
  return height + rows * (DefaultRowHeight() + line);
}

void TCustomSvGrid::UpdateRowCount() {
  // The row count must exceed the fixed rows before those are set.
  if (RowCount() <= title_offset_) SetRowCount(title_offset_ + 1);
  SetFixedRows(title_offset_);
  if (data_link_.Active()) {
    // The buffer is sized first because the record count read next depends on it. An empty dataset
    // still gets one data row.
    data_link_.SetBufferCount(DataRowsThatFit());
    SetRowCount(std::max(data_link_.RecordCount(), 1) + title_offset_);
  } else {
    SetRowCount(title_offset_ + 1);
  }
  if (static_cast<int>(row_colors_.size()) < RowCount()) {
    row_colors_.resize(static_cast<size_t>(RowCount()));
  }
}

// The user sized columns: the columns keep the widths.
void TCustomSvGrid::ColWidthsChanged() {
  // The layout sets widths itself; the lock test keeps those from being taken for the user's.
  if (layout_lock_ > 0 || (!data_link_.Active() && !columns_.Customized())) return;
  BeginLayout();
  try {
    for (int col = indicator_offset_; col < ColCount(); ++col) {
      const int index = col - indicator_offset_;
      if (index < columns_.Count()) columns_[index].SetWidth(ColWidths(col));
    }
  } catch (...) {
    // Releases the lock without a layout, then lets the error go on.
    --layout_lock_;
    throw;
  }
  EndLayout();
}

void TCustomSvGrid::ColumnMoved(int FromIndex, int ToIndex) {
  const int from = FromIndex - indicator_offset_;
  const int to = ToIndex - indicator_offset_;
  // Keeps the pressed title on its column. Moving 1 to 3 turns a depressed 2 into 1; moving 3 to 1
  // turns a depressed 1 into 2.
  if (depressed_title_ == from) {
    depressed_title_ = to;
  } else if (from < to && depressed_title_ >= from && depressed_title_ <= to) {
    --depressed_title_;
  } else if (to < from && depressed_title_ >= to && depressed_title_ <= from) {
    ++depressed_title_;
  }
  if (from >= 0 && from < columns_.Count()) {
    BeginLayout();
    try {
      columns_[from].SetIndex(to);
    } catch (...) {
      --layout_lock_;
      throw;
    }
    EndLayout();
  }
  // Raised after the new layout, with column indexes that leave out the indicator.
  if (OnColumnMoved) OnColumnMoved(this, from, to);
}

}  // namespace sorvel
