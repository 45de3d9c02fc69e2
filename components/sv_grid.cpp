// sv_grid: the grid's properties and how it follows its data link.
#include "components/sv_grid.h"

#include <QResizeEvent>

#include "components/library_dataset.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/resources.h"

namespace sorvel {

// Builds the grid in an order that matters: the title font is copied before its handler is
// attached, and the platform options are set before the first layout.
TCustomSvGrid::TCustomSvGrid(QWidget* parent)
    : TCustomGrid(parent),
      data_link_(*this),
      columns_(this),
      true_text_(LoadResString(res::kTrueText)),
      false_text_(LoadResString(res::kFalseText)),
      indicators_(kIndicatorWidth, kIndicatorHeight) {
  // The cells are painted whole by DrawCell; the platform grid neither fills nor frames them.
  TCustomGrid::DefaultDrawing = false;
  for (const char* name : {kArrowBitmap, kEditBitmap, kInsertBitmap}) {
    indicators_.AddMasked(LoadBitmapResource(name), clWhite);
  }
  title_font_.Assign(Font());
  // A title font changed from outside ends the following of the parent's font. FontChanged's own
  // copy, marked by title_font_following_, and changes made while loading do not. The layout is
  // redone in each case.
  title_font_.OnChange = [this] {
    if (!title_font_following_ && !Loading()) SetParentFont(false);
    LayoutChanged();
  };
  // textEdited fires for typing but not for setText, so filling the editor from the field does not
  // begin an edit.
  QObject::connect(InplaceEditor(), &QLineEdit::textEdited, this,
                   [this] { Guarded([this] { BeginEditing(); }); });
  // Goes straight to the platform grid: this class's SetOptions would return early, as options_
  // already holds these values.
  TCustomGrid::SetOptions(PlatformOptions());
  LayoutChanged();
}

TCustomSvGrid::~TCustomSvGrid() {
  // Nothing may reach back into a grid being taken apart.
  data_link_.SetDataSource(nullptr);
  // The handler captures this grid, so it is detached before the members are destroyed.
  title_font_.OnChange = nullptr;
}

// LinkActiveChanged is called here directly, so the layout and scroll bar are redone for the new
// source even if the old one was just as active.
void TCustomSvGrid::SetDataSource(TDataSource* source) {
  if (source == data_link_.DataSource()) return;
  data_link_.SetDataSource(source);
  LinkActiveChanged(data_link_.Active());
}

void TCustomSvGrid::SetBooleanBox(TSvBooleanBox style) {
  if (style == boolean_box_) return;
  boolean_box_ = style;
  Invalidate();
}

// The clamp comes before the comparison, so -3 on a grid without fixed columns changes nothing.
void TCustomSvGrid::SetFixedColumns(int count) {
  count = std::max(0, count);
  if (count == fixed_columns_) return;
  fixed_columns_ = count;
  LayoutChanged();
}

// Translates options_ into the platform grid's options. One option may switch on several:
// dgColLines and dgTabs together give goFixedVertLine, goVertLine and goTabs. An option without an
// entry, such as dgIndicator, adds nothing and has to be handled by this class.
TGridOptions TCustomSvGrid::PlatformOptions() const {
  struct Mapping {
    TSvGridOption ours;
    std::vector<TGridOption> platform;
  };
  static const Mapping kMappings[] = {
      {dgColLines, {goFixedVertLine, goVertLine}},
      {dgRowLines, {goFixedHorzLine, goHorzLine}},
      {dgColumnResize, {goColSizing, goColMoving}},
      {dgTabs, {goTabs}},
      {dgRowSelect, {goRowSelect}},
      {dgEditing, {goEditing}},
      {dgAlwaysShowEditor, {goAlwaysShowEditor}},
  };
  TGridOptions platform;
  for (const Mapping& mapping : kMappings) {
    if (!options_.Contains(mapping.ours)) continue;
    for (TGridOption option : mapping.platform) platform.Include(option);
  }
  return platform;
}

void TCustomSvGrid::SetOptions(TSvGridOptions options) {
  // Whole rows are selected, never single cells edited.
  if (options.Contains(dgRowSelect)) options.Exclude(dgEditing).Exclude(dgAlwaysShowEditor);
  // Compared after the exclusions, so asking for dgEditing on top of an existing dgRowSelect is no
  // change. options_ must be stored before PlatformOptions reads it.
  if (options == options_) return;
  options_ = options;
  TCustomGrid::SetOptions(PlatformOptions());
  LayoutChanged();
}

// Null when the selected index lies outside the columns; callers must test for it, as
// SelectedField does.
TSvColumn* TCustomSvGrid::SelectedColumn() {
  const int index = SelectedIndex();
  if (index < 0 || index >= columns_.Count()) return nullptr;
  return &columns_[index];
}

TField* TCustomSvGrid::SelectedField() {
  TSvColumn* column = SelectedColumn();
  return column ? column->Field() : nullptr;
}

void TCustomSvGrid::SetSelectedIndex(int index) { MoveToColumn(index); }

// Rows without an entry share one static default, which lets the method return a reference for any
// row number.
const TSvRowColors& TCustomSvGrid::RowColors(int row) const {
  static const TSvRowColors kNone;
  if (row < 0 || row >= static_cast<int>(row_colors_.size())) return kNone;
  return row_colors_[static_cast<size_t>(row)];
}

// Null for a dataset that is not the library's own, and also when the link has no dataset.
LibraryDataSet* TCustomSvGrid::LibraryData() const {
  return dynamic_cast<LibraryDataSet*>(data_link_.DataSet());
}

int TCustomSvGrid::TextWidthIn(const TFont& font, const std::string& text) const {
  TCanvas measure;
  measure.Font = font;
  return measure.TextWidth(text);
}

int TCustomSvGrid::AverageCharWidthIn(const TFont& font) const {
  return QFontMetrics(font.ToQFont()).averageCharWidth();
}

void TCustomSvGrid::Loaded() {
  TCustomGrid::Loaded();
  LayoutChanged();
}

// ---- the grid's font and colour, which unassigned column values follow ----

void TCustomSvGrid::FontChanged() {
  // Assigning the title font fires its OnChange. Without the flag that handler would call
  // SetParentFont(false), and the grid would stop following its parent after the first change.
  TCustomGrid::FontChanged();
  // Still following the parent: the titles follow along.
  if (ParentFont()) {
    title_font_following_ = true;
    title_font_.Assign(Font());
    title_font_following_ = false;
  }
  LayoutChanged();
}

void TCustomSvGrid::ColorChanged() {
  TCustomGrid::ColorChanged();
  Invalidate();
}

void TCustomSvGrid::resizeEvent(QResizeEvent* event) {
  TCustomGrid::resizeEvent(event);
  Guarded([this] {
    // The row count comes first because UpdateActive ignores a row at or beyond RowCount().
    UpdateRowCount();
    UpdateActive();
    UpdateScrollBar();
  });
}

// ---- following the data link ----

void TCustomSvGrid::LinkActiveChanged(bool) {
  // The argument is ignored; UpdateScrollBar asks the link itself and clears the bar when it is
  // inactive.
  LayoutChanged();
  UpdateScrollBar();
}

// Also run by ScrollData. The rows are counted before UpdateActive moves to one of them, and text
// the user has changed in an open editor is not overwritten.
void TCustomSvGrid::DataChanged() {
  if (!data_link_.Active()) return;
  UpdateRowCount();
  UpdateScrollBar();
  UpdateActive();
  if (!(EditorMode() && InplaceEditor()->Modified())) InvalidateEditor();
  Invalidate();
}

void TCustomSvGrid::EditingChanged() {
  if (options_.Contains(dgIndicator)) InvalidateCell(0, Row());
  Invalidate();
}

void TCustomSvGrid::RecordChanged(TField* field) {
  if (!data_link_.Active()) return;
  Invalidate();
  // What is being typed stays; otherwise the editor shows the field again.
  if (EditorMode() && InplaceEditor()->Modified()) return;
  TField* selected = SelectedField();
  // A null field counts as a change that may concern the selected one, so the editor is refreshed
  // then too.
  if (!field || field == selected) InvalidateEditor();
}

// The grid's current row follows the link's active record.
void TCustomSvGrid::UpdateActive() {
  if (!data_link_.Active()) return;
  // Title rows come first: with one title row, active record 3 is grid row 4. The column is kept,
  // and a row the grid does not have yet is left for a later call.
  const int row = title_offset_ + data_link_.ActiveRecord();
  if (row < RowCount() && row != Row()) MoveCurrent(Col(), row, false);
}

}  // namespace sorvel
