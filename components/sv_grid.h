// sv_grid: TCustomSvGrid, the data-aware grid, and TSvGrid, which publishes it. One row shows one
// record of the dataset of DataSource, one column one field (grid_columns.h). The grid owns how a
// cell is painted (a table of seven colours per row that OnChangeColorsEvent may change, red rows
// for deleted records, boolean fields as boxes, an indicator column, title cells that a right
// click depresses), the keyboard and mouse moves over the dataset, editing through the platform
// grid's in-place editor, and the vertical scroll bar over the records.
//
// Grid rows are the title row (when dgTitles) and then the data link's records; grid columns are
// the indicator (when dgIndicator) and then Columns.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "components/grid_columns.h"
#include "components/grid_data_link.h"
#include "platform/ui/bitmaps.h"
#include "platform/ui/grid.h"

namespace sorvel {

class TDataSet;
class TDataSource;
class LibraryDataSet;

enum class TSvGridOption {
  dgEditing,
  dgAlwaysShowEditor,
  dgTitles,
  dgIndicator,
  dgColumnResize,
  dgColLines,
  dgRowLines,
  dgTabs,
  dgRowSelect,
  dgAlwaysShowSelection,
  dgConfirmDelete,
  dgConfirmRestore,
};
using TSvGridOptions = TSet<TSvGridOption>;
using enum TSvGridOption;

inline constexpr TSvGridOptions kDefaultSvGridOptions = TSvGridOptions::FromBits(3325);

enum class TSvBooleanBox {
  bbCheckBox,
  bbCheckMark,
  bbText,
  bbFillBox,
  bbFillBoxRed,
  bbRButton,
  bbRButtonRed,
  bbDot,
  bbDotRed,
};
using enum TSvBooleanBox;

inline constexpr int kIndicatorColumnWidth = 11;

// The colours of one row, which OnChangeColorsEvent may change before the row is painted.
struct TSvRowColors {
  TColor IndicatorColor = clBtnFace;
  TColor CellColor = clNone;
  TColor CellTextColor = clNone;
  TColor HiliteColor = clHighlight;
  TColor HiliteTextColor = clHighlightText;
  TColor DeletedColor = clRed;
  TColor DeletedTextColor = clWindowText;
};

using TSvGridClickEvent = std::function<void(TControl* Sender, TSvColumn* curColumn)>;
using TSvChangeColorsEvent = std::function<void(
    TControl* Sender, int curRow, TColor& IndicatorColor, TColor& CellColor, TColor& CellTextColor,
    TColor& HiliteColor, TColor& HiliteTextColor, TColor& DeletedColor, TColor& DeletedTextColor)>;
using TSvDrawDataCellEvent =
    std::function<void(TControl* Sender, const TRect& Rect, TField* Field, TGridDrawState State)>;
using TSvDrawColumnCellEvent = std::function<void(TControl* Sender, const TRect& Rect, int DataCol,
                                                  TSvColumn* Column, TGridDrawState State)>;

class TCustomSvGrid : public TCustomGrid {
 public:
  explicit TCustomSvGrid(QWidget* parent = nullptr);
  ~TCustomSvGrid() override;

  // ---- properties ----
  bool AutoAppend = true;
  TSvBooleanBox BooleanBox() const { return boolean_box_; }
  void SetBooleanBox(TSvBooleanBox style);
  TSvGridColumns& Columns() { return columns_; }
  const TSvGridColumns& Columns() const { return columns_; }
  TDataSource* DataSource() const { return data_link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  // The grid paints the cells' contents itself before the drawing events.
  bool DefaultDrawing = true;
  bool DepressDisabled() const { return depress_disabled_; }
  void SetDepressDisabled(bool disabled);
  int FixedColumns() const { return fixed_columns_; }
  void SetFixedColumns(int count);
  TSvGridOptions Options() const { return options_; }
  void SetOptions(TSvGridOptions options);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  TFont& TitleFont() { return title_font_; }
  const TFont& TitleFont() const { return title_font_; }
  void SetTitleFont(const TFont& font) { title_font_.Assign(font); }

  // ---- events ----
  TSvGridClickEvent OnCellClick;
  TSvGridClickEvent OnTitleClick;
  TSvGridClickEvent OnDepressTitle;
  TSvChangeColorsEvent OnChangeColorsEvent;
  TNotifyEvent OnColEnter;
  TNotifyEvent OnColExit;
  TNotifyEvent OnCornerLeftClick;
  TNotifyEvent OnCornerRightClick;
  TNotifyEvent OnIndicatorClick;
  TNotifyEvent OnDefineFieldMap;
  TSvDrawDataCellEvent OnDrawDataCell;
  TSvDrawColumnCellEvent OnDrawColumnCell;
  // OnColumnMoved (TCustomGrid) reports column indexes, the indicator not counted.

  // ---- state ----
  TSvGridDataLink& DataLink() { return data_link_; }
  const TSvGridDataLink& DataLink() const { return data_link_; }
  TDataSet* LinkedDataSet() const { return data_link_.DataSet(); }
  int TitleOffset() const { return title_offset_; }
  int IndicatorOffset() const { return indicator_offset_; }
  int DepressedTitle() const { return depressed_title_; }
  // The column of the current cell, or nullptr; its field.
  TSvColumn* SelectedColumn();
  TField* SelectedField();
  int SelectedIndex() const { return Col() - indicator_offset_; }
  void SetSelectedIndex(int index);
  const TSvRowColors& RowColors(int row) const;
  const std::string& TrueText() const { return true_text_; }
  const std::string& FalseText() const { return false_text_; }
  // The grid is redoing its layout because the dataset's layout changed.
  bool LayoutFromDataSet() const { return layout_from_dataset_; }
  // The text of the current cell being edited.
  const std::string& EditText() const { return edit_text_; }
  // How many data rows the grid holds at its size, and the height it needs for `rows` of them
  // (room for the horizontal scroll bar included).
  int VisibleDataRows() const { return DataRowsThatFit(); }
  int HeightForDataRows(int rows) const;

  // Depresses the title of column k, as a right click on it does.
  void DepressTitle(int column);
  // Reads the older stored form of the columns (its strings, "cvColumn=1", "cvWidthStr=80", ...).
  void ReadSavedColumns(const std::vector<std::string>& strings);
  // The layout step: columns, field map, sizes. Runs at once unless the grid is loading or a
  // layout is already running.
  void LayoutChanged();
  void BeginLayout() { ++layout_lock_; }
  void EndLayout();
  bool LayoutLocked() const { return layout_lock_ > 0; }
  void Loaded() override;

  // Width of a text in a font, as the grid's canvas measures it.
  int TextWidthIn(const TFont& font, const std::string& text) const;
  int AverageCharWidthIn(const TFont& font) const;

 protected:
  friend class TSvGridDataLink;

  // ---- the grid's own virtual steps ----
  virtual void ScrollData(int distance);
  virtual bool IsHighlighted(int column, int row, TGridDrawState state, const std::string& text);
  virtual void BuildFieldMap();
  virtual void ApplyColumnAttributes();
  virtual void LinkActiveChanged(bool active);
  virtual void DrawDataCell(const TRect& rect, TField* field, TGridDrawState state);
  virtual void DrawColumnCell(const TRect& rect, int column, TSvColumn* col, TGridDrawState state);
  virtual void ColEnter();
  virtual void ColExit();

  // ---- from the data link ----
  void DataChanged();
  void EditingChanged();
  void RecordChanged(TField* field);
  void UpdateData();

  // ---- the platform grid's steps ----
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override;
  bool SelectCell(int ACol, int ARow) override;
  void ColumnMoved(int FromIndex, int ToIndex) override;
  void ColWidthsChanged() override;
  bool CanEditShow() const override;
  bool CanEditModify() const override;
  std::string GetEditText(int ACol, int ARow) override;
  void SetEditText(int ACol, int ARow, const std::string& Value) override;
  std::string GetEditMask(int ACol, int ARow) override;
  int GetEditLimit() override;
  void ScrollBarAction(Qt::Orientation orientation, TScrollCode code, int position) override;
  void UpdateScrollRange() override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoExit() override;
  void FontChanged() override;
  void ColorChanged() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Layout.
  void InternalLayout();
  void RemovePassthroughAfterDesigned();
  void DefineColumnsFromMap();
  void UpdateRowCount();
  void UpdateActive();
  void UpdateScrollBar();
  int DataRowsThatFit() const;
  TGridOptions PlatformOptions() const;

  // Drawing.
  void ComputeRowColors(int row);
  void DrawIndicatorCell(int row, const TRect& rect, int inset);
  void DrawTitleCell(TSvColumn& column, const TRect& rect, int inset);
  void DrawDataCellContents(int column_index, int data_row, int row, const TRect& rect,
                            TGridDrawState state);
  void WriteText(const TRect& rect, int dx, int dy, const std::string& text, TAlignment alignment);
  void DrawBooleanBox(const TRect& rect, bool checked);
  void DrawFixedEdges(const TRect& rect, bool depressed);
  bool IsActiveControl() const;
  // A boolean column's texts come from its field's display values; a text equal to the true text
  // (whatever its case) is checked.
  void LoadBooleanTexts(TField* field);
  bool IsBooleanColumn(TSvColumn* column);
  bool IsCheckedText(const std::string& text) const;

  // Keyboard and moving.
  void MoveBy(int distance);
  void PriorRecord();
  void NextRecord();
  void MoveToColumn(int data_column);
  void Tab(bool backwards);
  void CancelOrUndo();
  void DeleteOrRestore();
  void ToggleBoolean();
  bool NothingModified();
  void BeginEditing();
  LibraryDataSet* LibraryData() const;

  TSvGridDataLink data_link_;
  TSvGridColumns columns_;
  TSvBooleanBox boolean_box_ = bbCheckBox;
  bool depress_disabled_ = false;
  int fixed_columns_ = 0;
  TSvGridOptions options_ = kDefaultSvGridOptions;
  bool read_only_ = false;
  TFont title_font_;
  bool title_font_following_ = false;

  int title_offset_ = 1;
  int indicator_offset_ = 1;
  int layout_lock_ = 0;
  bool layout_pending_ = false;
  bool layout_from_dataset_ = false;
  int depressed_title_ = -1;
  int pressed_column_ = -1;  // the column under the pointer at button down
  std::string true_text_;
  std::string false_text_;
  std::string edit_text_;
  std::vector<TSvRowColors> row_colors_;
  TImageList indicators_;
  int last_indicator_row_ = -1;
  int last_drawn_col_ = -1;
  int last_drawn_row_ = -1;
  int old_col_ = -1;  // the column before a column change, for OnColExit / OnColEnter
};

// The grid as a form stores it.
class TSvGrid : public TCustomSvGrid {
 public:
  using TCustomSvGrid::TCustomSvGrid;
};

// Registers TSvGrid, its columns and titles, and the data source with the stored-form reader.
void RegisterSvGridClasses();

}  // namespace sorvel
