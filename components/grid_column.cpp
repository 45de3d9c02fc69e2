// grid_column: a column of the grid, its assigned values and defaults, and the pass-through column.
#include "components/grid_columns.h"

#include "components/sv_grid.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace sorvel {

namespace {

// Holds what one grid column shows and settles its values between an explicit setting and a
// default. A getter tests the flag in assigned_; the setters of such values store, mark and call
// Changed, which leads through the collection to the grid's layout. The field is found by name
// late, when Field() is asked. The pass-through column overrides some setters to send its place
// and width on to the live field, and reaches the plain storing code through the helpers ending in
// Value.
constexpr int kWidthPadding = 4;  // pixels beside the text of a column and of its title

}  // namespace

TSvColumn::TSvColumn(TSvGridColumns* collection) : collection_(collection) {
  font_.OnChange = [this] { FontChanged(); };
  RefreshDefaultFont();
}

TSvColumn::~TSvColumn() = default;

TCustomSvGrid* TSvColumn::Grid() const { return collection_ ? collection_->Grid() : nullptr; }

int TSvColumn::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

void TSvColumn::SetIndex(int index) {
  if (collection_) collection_->Move(Index(), index);
}

void TSvColumn::Changed() {
  if (collection_) collection_->Update(this);
}

bool TSvColumn::ShowsLiveField() const {
  const TCustomSvGrid* grid = Grid();
  return grid && grid->DataLink().Active() && field_ != nullptr;
}

// ---- the field ----

TField* TSvColumn::Field() {
  // A failed search leaves field_ null, so the next call searches again; a dataset opened later is
  // thus picked up without a notice to the column.
  if (!field_ && !field_name_.empty()) {
    if (TCustomSvGrid* grid = Grid()) {
      TDataSet* dataset = grid->LinkedDataSet();
      if (dataset && (dataset->Active() || !dataset->DefaultFields())) {
        SetField(dataset->FindField(field_name_));
      }
    }
  }
  return field_;
}

void TSvColumn::SetFieldValue(TField* field) {
  field_ = field;
  // A null field keeps the name, so Field() can find the field again by it.
  if (field) field_name_ = field->FieldName();
}

void TSvColumn::SetField(TField* field) {
  if (field_ == field) return;
  SetFieldValue(field);
}

void TSvColumn::SetFieldName(const std::string& name) {
  TField* field = nullptr;
  if (TCustomSvGrid* grid = Grid(); grid && !grid->Loading() && !name.empty()) {
    if (TDataSet* dataset = grid->LinkedDataSet()) field = dataset->FindField(name);
  }
  // Stored before SetField, which replaces it with the spelling of a newly bound field; in a plain
  // column a name that finds nothing is kept for a later search.
  field_name_ = name;
  SetField(field);
  MarkAssigned(cvFieldName);
  Changed();
}

// ---- values and their defaults ----

TColor TSvColumn::DefaultColor() const {
  const TCustomSvGrid* grid = Grid();
  return grid ? grid->Color() : clWindow;
}

TColor TSvColumn::Color() const { return assigned_.Contains(cvColor) ? color_ : DefaultColor(); }

void TSvColumn::SetColor(TColor color) {
  if (assigned_.Contains(cvColor) && color == color_) return;
  color_ = color;
  MarkAssigned(cvColor);
  Changed();
}

TFont TSvColumn::DefaultFont() const {
  const TCustomSvGrid* grid = Grid();
  return grid ? grid->Font() : font_;
}

// An unassigned font is a copy of its default, refreshed quietly whenever the default moved on.
void TSvColumn::RefreshDefaultFont() const {
  if (assigned_.Contains(cvFont)) return;
  const TFont wanted = DefaultFont();
  if (font_ != wanted) font_.AssignQuietly(wanted);
}

TFont& TSvColumn::Font() {
  RefreshDefaultFont();
  return font_;
}

const TFont& TSvColumn::Font() const {
  RefreshDefaultFont();
  return font_;
}

void TSvColumn::FontChanged() {
  MarkAssigned(cvFont);
  Changed();
}

TAlignment TSvColumn::Alignment() const {
  return assigned_.Contains(cvAlignment) ? alignment_ : DefaultAlignment();
}

void TSvColumn::SetAlignmentValue(TAlignment alignment) {
  if (assigned_.Contains(cvAlignment) && alignment == alignment_) return;
  alignment_ = alignment;
  MarkAssigned(cvAlignment);
  Changed();
}

void TSvColumn::SetAlignment(TAlignment alignment) { SetAlignmentValue(alignment); }

bool TSvColumn::ReadOnly() const {
  return assigned_.Contains(cvReadOnly) ? read_only_ : DefaultReadOnly();
}

void TSvColumn::SetReadOnly(bool read_only) {
  if (assigned_.Contains(cvReadOnly) && read_only == read_only_) return;
  read_only_ = read_only;
  MarkAssigned(cvReadOnly);
  Changed();
}

int TSvColumn::DefaultWidth() {
  TCustomSvGrid* grid = Grid();
  if (!grid) return kColumnWidthWithoutGrid;
  TField* field = Field();
  if (!field) return grid->DefaultColWidth();
  // With a 7-pixel 0 and a display width of 10 this is 74; a title 80 pixels wide then raises it
  // to 84.
  int width = grid->TextWidthIn(Font(), "0") * field->DisplayWidth() + kWidthPadding;
  if (grid->Options().Contains(dgTitles)) {
    TSvColumnTitle& title = Title();
    width = std::max(width, grid->TextWidthIn(title.Font(), title.Caption()) + kWidthPadding);
  }
  return width;
}

int TSvColumn::Width() {
  if (!assigned_.Contains(cvWidth)) width_ = DefaultWidth();
  return width_;
}

void TSvColumn::SetWidthValue(int width) {
  // While no width is assigned, one equal to the default is not marked, so the column keeps
  // following the default: with a default of 74, setting 74 does nothing, but setting 80 and then
  // 74 leaves 74 assigned.
  if (assigned_.Contains(cvWidth)) {
    if (width == width_) return;
  } else if (width == DefaultWidth()) {
    return;
  }
  width_ = width;
  MarkAssigned(cvWidth);
  Changed();
}

void TSvColumn::SetWidth(int width) { SetWidthValue(width); }

TSvColumnTitle& TSvColumn::Title() {
  // Made on demand, not in the constructor, where the virtual CreateTitle would not reach a
  // derived class.
  if (!title_) title_ = CreateTitle();
  return *title_;
}

std::unique_ptr<TSvColumnTitle> TSvColumn::CreateTitle() {
  return std::make_unique<TSvColumnTitle>(*this);
}

std::vector<std::string>& TSvColumn::PickList() {
  if (!pick_list_) pick_list_ = std::make_unique<std::vector<std::string>>();
  return *pick_list_;
}

void TSvColumn::SetDropDownRows(int rows) {
  if (rows == drop_down_rows_) return;
  drop_down_rows_ = rows;
  Changed();
}

void TSvColumn::SetButtonStyle(TSvColumnButtonStyle style) {
  if (style == button_style_) return;
  button_style_ = style;
  Changed();
}

void TSvColumn::RestoreDefaults() {
  Title().RestoreDefaults();
  // Cleared before the font refresh, which skips an assigned font. The flag for the field name
  // goes too, but the name stays.
  assigned_ = {};
  RefreshDefaultFont();
  pick_list_.reset();
  button_style_ = cbsAuto;
  Changed();
}

void TSvColumn::Assign(const TSvColumn& source) {
  if (&source == this) return;
  auto copy = [&] {
    RestoreDefaults();
    field_name_ = source.field_name_;
    const TSvColumnValues values = source.assigned_;
    if (values.Contains(cvColor)) SetColor(source.color_);
    if (values.Contains(cvWidth)) {
      // Set directly: SetWidthValue would leave a width equal to this column's default unmarked.
      width_ = source.width_;
      MarkAssigned(cvWidth);
    }
    if (values.Contains(cvFont)) SetFont(source.font_);
    if (values.Contains(cvAlignment)) SetAlignmentValue(source.alignment_);
    if (values.Contains(cvReadOnly)) SetReadOnly(source.read_only_);
    if (values.Contains(cvFieldName)) MarkAssigned(cvFieldName);
    if (source.title_) Title().Assign(*source.title_);
    drop_down_rows_ = source.drop_down_rows_;
    button_style_ = source.button_style_;
    if (source.pick_list_) PickList() = *source.pick_list_;
  };
  if (collection_) {
    ColumnsUpdate update(*collection_);
    copy();
    // The members copied directly above notify nobody; this records a change, and the grid hears
    // of it once, when update leaves scope.
    Changed();
  } else {
    copy();
  }
}

// ---- the pass-through column ----

void TPassthroughColumn::SetIndex(int index) {
  TSvGridColumns* columns = Collection();
  if (ShowsLiveField() && columns && index >= 0 && index < columns->Count()) {
    // The field moves with its column, to where the field shown at that place stands.
    if (TField* there = columns->Items(index).Field(); there && there != Field()) {
      Field()->SetIndex(there->Index());
    }
  }
  TSvColumn::SetIndex(index);
}

void TPassthroughColumn::SetField(TField* field) {
  if (field == HeldField()) return;
  SetFieldValue(field);
  if (!field) {
    // Without the name, Field() cannot bind the column again by itself.
    ClearFieldName();
    RestoreDefaults();
  }
}

void TPassthroughColumn::SetWidth(int width) {
  TCustomSvGrid* grid = Grid();
  if (ShowsLiveField() && grid) {
    // The field's display width follows, in average characters of the column font.
    const int average = std::max(1, grid->AverageCharWidthIn(Font()));
    // With an average of 7, a width of 74 gives (74 + 3 - 3) / 7 = 10 characters, the display
    // width that DefaultWidth turns into 74 when a 0 is 7 pixels wide too; 77 gives 11.
    Field()->SetDisplayWidth((width + average / 2 - 3) / average);
  }
  // Where the layout comes from the dataset and no width was assigned, none is stored here: the
  // width keeps following the display width.
  if (!grid || !grid->LayoutFromDataSet() || AssignedValues().Contains(cvWidth)) {
    SetWidthValue(width);
  }
}

void TPassthroughColumn::SetAlignment(TAlignment alignment) {
  // A column showing a live field ignores the request and keeps the alignment it had.
  if (ShowsLiveField()) return;
  SetAlignmentValue(alignment);
}

std::unique_ptr<TSvColumnTitle> TPassthroughColumn::CreateTitle() {
  return std::make_unique<TPassthroughColumnTitle>(*this);
}

}  // namespace sorvel
