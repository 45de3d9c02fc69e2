// column_title: a column's title, its assigned values and defaults.
#include "components/grid_columns.h"

#include "components/sv_grid.h"
#include "platform/data/Field.h"

namespace sorvel {

// Gives a column's title its own caption, alignment, colour and font, each following a default
// until it is set. The values live here, but the flags that say which are set live in the column,
// so a getter asks the column first. A setter stores, marks and then calls Changed, which passes
// through the column to the collection. The font is a cached copy of its default, brought up to
// date when read.
TSvColumnTitle::TSvColumnTitle(TSvColumn& column) : column_(column) {
  font_.OnChange = [this] { FontChanged(); };
  RefreshDefaultFont();
}

std::string TSvColumnTitle::DefaultCaption() const {
  // The field's name, not its display label: a label set later does not rename the column.
  if (TField* field = column_.Field()) return field->FieldName();
  return column_.FieldName();
}

std::string TSvColumnTitle::Caption() const {
  return column_.AssignedValues().Contains(cvTitleCaption) ? caption_ : DefaultCaption();
}

void TSvColumnTitle::SetCaptionValue(const std::string& caption) {
  // Compares only once a caption is assigned: setting YEAR on a title that already shows YEAR by
  // default still pins it, and it no longer follows the field.
  if (column_.AssignedValues().Contains(cvTitleCaption) && caption == caption_) return;
  caption_ = caption;
  column_.MarkAssigned(cvTitleCaption);
  column_.Changed();
}

void TSvColumnTitle::SetCaption(const std::string& caption) { SetCaptionValue(caption); }

TAlignment TSvColumnTitle::Alignment() const {
  return column_.AssignedValues().Contains(cvTitleAlignment) ? alignment_ : DefaultAlignment();
}

void TSvColumnTitle::SetAlignment(TAlignment alignment) {
  if (column_.AssignedValues().Contains(cvTitleAlignment) && alignment == alignment_) return;
  alignment_ = alignment;
  column_.MarkAssigned(cvTitleAlignment);
  column_.Changed();
}

TColor TSvColumnTitle::DefaultColor() const {
  const TCustomSvGrid* grid = column_.Grid();
  return grid ? grid->FixedColor() : clBtnFace;
}

TColor TSvColumnTitle::Color() const {
  return column_.AssignedValues().Contains(cvTitleColor) ? color_ : DefaultColor();
}

void TSvColumnTitle::SetColor(TColor color) {
  if (column_.AssignedValues().Contains(cvTitleColor) && color == color_) return;
  color_ = color;
  column_.MarkAssigned(cvTitleColor);
  column_.Changed();
}

TFont TSvColumnTitle::DefaultFont() const {
  const TCustomSvGrid* grid = column_.Grid();
  return grid ? grid->TitleFont() : column_.Font();
}

void TSvColumnTitle::RefreshDefaultFont() const {
  if (column_.AssignedValues().Contains(cvTitleFont)) return;
  const TFont wanted = DefaultFont();
  // Quietly, because OnChange leads to FontChanged, which would mark the inherited font as
  // assigned and stop it following the default.
  if (font_ != wanted) font_.AssignQuietly(wanted);
}

TFont& TSvColumnTitle::Font() {
  RefreshDefaultFont();
  return font_;
}

const TFont& TSvColumnTitle::Font() const {
  RefreshDefaultFont();
  return font_;
}

void TSvColumnTitle::FontChanged() {
  column_.MarkAssigned(cvTitleFont);
  column_.Changed();
}

void TSvColumnTitle::RestoreDefaults() {
  // The flags go first, since RefreshDefaultFont leaves an assigned font alone.
  for (TSvColumnValue value : {cvTitleColor, cvTitleCaption, cvTitleAlignment, cvTitleFont}) {
    column_.UnmarkAssigned(value);
  }
  caption_.clear();
  RefreshDefaultFont();
  column_.Changed();
}

void TSvColumnTitle::Assign(const TSvColumnTitle& source) {
  if (&source == this) return;
  // Values the source never set are left as they are here, so TSvColumn::Assign restores the
  // defaults beforehand. SetCaptionValue bypasses the pass-through override, which drops a caption
  // when no live field is shown.
  const TSvColumnValues values = source.column_.AssignedValues();
  if (values.Contains(cvTitleColor)) SetColor(source.color_);
  if (values.Contains(cvTitleCaption)) SetCaptionValue(source.caption_);
  if (values.Contains(cvTitleAlignment)) SetAlignment(source.alignment_);
  if (values.Contains(cvTitleFont)) SetFont(source.font_);
}

void TPassthroughColumnTitle::SetCaption(const std::string& caption) {
  // An automatic column keeps its field's name until it really shows a field.
  if (Column().ShowsLiveField()) SetCaptionValue(caption);
}

}  // namespace sorvel
