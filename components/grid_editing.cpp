// grid_editing: editing a cell in the platform grid's in-place editor. The editor shows the
// field's edit text; the first change puts the dataset into the edit state; the text reaches the
// field when the data link asks for the record (before posting or moving), on Enter and when the
// grid loses the focus.
#include "components/sv_grid.h"
#include "dates/TimeDate.h"
#include "dates/date_settings.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/ui/edit_mask.h"

namespace sorvel {

namespace {

// Year first for format code 1 (YY.MM.DD); the separators are the platform's, ";1" keeps them
// in the value and the blank marks what is not typed yet.
constexpr uint8_t kYearFirstFormat = 1;

// The editor always shows four-digit years (the date field's edit text), so any date from 0001 to
// 9999 can be typed; two digits typed alone take the epoch's century.
std::string DateEditMask() {
  // "/" in a mask is the platform's date separator, which the library's date format sets.
  mask_settings.DateSeparator = platform_date_settings.DateSeparator;
  const std::string year = "9999";
  if (date_settings.DateFormatCode == kYearFirstFormat) return year + "/99/99;1; ";
  return "99/99/" + year + ";1; ";
}

}  // namespace

bool TCustomSvGrid::CanEditShow() const {
  auto* self = const_cast<TCustomSvGrid*>(this);
  return TCustomGrid::CanEditShow() && data_link_.Active() && self->SelectedColumn() != nullptr;
}

bool TCustomSvGrid::CanEditModify() const {
  auto* self = const_cast<TCustomSvGrid*>(this);
  if (read_only_ || !data_link_.Active() || data_link_.ReadOnly()) return false;
  TSvColumn* column = self->SelectedColumn();
  if (!column || column->ReadOnly()) return false;
  TField* field = column->Field();
  if (!field || !field->CanModify()) return false;
  // A field that cannot be edited as text takes a text only through its own event.
  if (field->IsBlob() && !field->OnSetText) return false;
  return data_link_.DataSet()->CanModify();
}

void TCustomSvGrid::BeginEditing() {
  if (data_link_.Editing() || !CanEditModify()) return;
  data_link_.Edit();
}

std::string TCustomSvGrid::GetEditText(int, int) {
  TField* field = data_link_.Active() ? SelectedField() : nullptr;
  edit_text_ = field ? field->Text() : std::string();
  return edit_text_;
}

void TCustomSvGrid::SetEditText(int, int, const std::string& Value) {
  edit_text_ = Value;
  if (!data_link_.Active() || !CanEditModify()) return;
  BeginEditing();
  if (data_link_.Editing()) data_link_.Modified();
}

std::string TCustomSvGrid::GetEditMask(int, int) {
  TField* field = data_link_.Active() ? SelectedField() : nullptr;
  if (!field) return {};
  if (field->DataType() == ftDate) return DateEditMask();
  return field->EditMask();
}

int TCustomSvGrid::GetEditLimit() {
  TField* field = data_link_.Active() ? SelectedField() : nullptr;
  return field && field->DataType() == ftString ? field->Size() : 0;
}

// Leaving a column writes what was typed into it first.
bool TCustomSvGrid::SelectCell(int ACol, int ARow) {
  if (!TCustomGrid::SelectCell(ACol, ARow)) return false;
  if (ACol != Col() && data_link_.Active()) {
    UpdateText();
    data_link_.UpdateRecord();
  }
  return true;
}

void TCustomSvGrid::UpdateData() {
  UpdateText();
  if (!data_link_.PendingEdit()) return;
  data_link_.ClearModified();
  if (TField* field = SelectedField()) field->SetText(edit_text_);
}

void TCustomSvGrid::DoExit() {
  try {
    if (data_link_.Active()) {
      UpdateText();
      data_link_.UpdateRecord();
    }
  } catch (...) {
    SetFocus();
    throw;
  }
  TCustomGrid::DoExit();
}

}  // namespace sorvel
