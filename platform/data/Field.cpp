// Field: what every field shares: its properties, its events and the path to its dataset.
#include "platform/data/Field.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

namespace sorvel {

// Implements what does not depend on a field's type. Values pass through GetData and SetData to
// the dataset, and the base conversions throw until a subclass overrides them. While Validate
// runs, GetData answers from the buffer under validation instead of the dataset, so a handler
// reads the proposed value through the ordinary accessors. A field without a dataset reads as null
// and throws on SetData.
const char* FieldTypeName(TFieldType type) {
  static constexpr const char* kNames[] = {"Unknown", "String", "Integer", "Float",
                                           "Boolean", "Date",   "Memo",    "Blob",
                                           "DateTime"};
  // The names are indexed by the enumerator's value, so their order must match TFieldType.
  return type < std::size(kNames) ? kNames[type] : "Unknown";
}

TField::TField(TFieldType type, int size) : data_type_(type), size_(size) {}

void TField::SetFieldKind(TFieldKind kind) {
  // Kind and size can change only while the dataset is closed.
  if (dataset_ && dataset_->Active()) DatabaseError(kTextDataSetOpen);
  field_kind_ = kind;
}

void TField::SetSize(int size) {
  if (dataset_ && dataset_->Active()) DatabaseError(kTextDataSetOpen);
  CheckSize(size);
  size_ = size;
}

void TField::CheckSize(int size) const {
  if (size != 0) DatabaseError(kTextInvalidFieldSize);
}

int TField::Index() const { return dataset_ ? dataset_->IndexOfField(this) : -1; }

void TField::SetIndex(int index) {
  if (dataset_) dataset_->MoveField(this, index);
}

void TField::SetDisplayLabel(const std::string& label) {
  // A label equal to the field name is stored as empty, and DisplayLabel then falls back to the
  // name.
  display_label_ = label == field_name_ ? std::string() : label;
  LayoutChanged();
}

void TField::SetDisplayWidth(int width) {
  display_width_ = width;
  LayoutChanged();
}

void TField::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  LayoutChanged();
}

void TField::LayoutChanged() const {
  if (dataset_ && dataset_->Active()) dataset_->DataEvent(deLayoutChange);
}

bool TField::CanModify() const {
  if (read_only_ || !dataset_ || !dataset_->CanModify()) return false;
  // Calculated and lookup fields are never open to the user's changes, even in a dataset that can
  // be modified.
  return field_kind_ == fkData || field_kind_ == fkInternalCalc;
}

bool TField::GetData(void* buffer) const {
  if (validating_ || validating_null_) {
    if (validating_null_) return false;
    // IsNull passes a null buffer and wants only the answer; other callers must supply room for
    // DataSize() bytes.
    if (buffer) std::memcpy(buffer, validating_, static_cast<size_t>(DataSize()));
    return true;
  }
  return dataset_ ? dataset_->GetFieldData(this, buffer) : false;
}

void TField::SetData(const void* buffer) {
  if (!dataset_) DatabaseError(kTextDataSetClosed);
  dataset_->SetFieldData(this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // A blob field's data do not travel in a buffer; its handler reads the field as it stands.
  if (DataSize() == 0) {
    OnValidate(*this);
    return;
  }
  // The destructor ends validation mode even when OnValidate throws to reject the value. Otherwise
  // later reads would go on using the caller's buffer instead of the record.
  struct Restore {
    TField& field;
    ~Restore() {
      field.validating_ = nullptr;
      field.validating_null_ = false;
    }
  } restore{*this};
  validating_ = buffer;
  // A null value needs its own flag, since a null validating_ also means that no validation is
  // running.
  validating_null_ = buffer == nullptr;
  OnValidate(*this);
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

void TField::AccessError(const char* type_name) const {
  // The text has two %s and FormatText fills one at a time: the inner call puts in the field's
  // name, the outer one the type.
  throw EDatabaseError(FormatText(FormatText(kTextFieldAccess, DisplayName()).c_str(), type_name));
}

void TField::RangeError() const { DatabaseError(kTextFieldRange, DisplayName()); }

std::string TField::GetAsString() const { AccessError("String"); }
int TField::GetAsInteger() const { AccessError("Integer"); }
double TField::GetAsFloat() const { AccessError("Float"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
double TField::GetAsDateTime() const { AccessError("DateTime"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
void TField::SetAsInteger(int) { AccessError("Integer"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
void TField::SetAsDateTime(double) { AccessError("DateTime"); }

void TField::SetValue(const Variant& value) {
  switch (value.Type()) {
    case VarType::Null:
      Clear();
      break;
    case VarType::Boolean:
      SetAsBoolean(value.AsBoolean());
      break;
    case VarType::Integer:
      // An integer outside the int range, such as 3000000000, would be mangled by the cast below,
      // so it goes through the float conversion and the field type decides whether to take it.
      if (value.AsInteger() < std::numeric_limits<int>::min() ||
          value.AsInteger() > std::numeric_limits<int>::max()) {
        SetAsFloat(static_cast<double>(value.AsInteger()));
      } else {
        SetAsInteger(static_cast<int>(value.AsInteger()));
      }
      break;
    case VarType::Float:
      SetAsFloat(value.AsDouble());
      break;
    case VarType::String:
      SetAsString(value.AsString());
      break;
    case VarType::Date:
      SetAsDateTime(value.AsDateTime());
      break;
  }
}

void TField::GetText(std::string& text, bool) const { text = GetAsString(); }

std::string TField::Text() const {
  std::string text;
  if (OnGetText) {
    // The handler takes a non-const field, hence the cast. It replaces GetText altogether and
    // starts from an empty text, so it must fill in the text itself.
    OnGetText(const_cast<TField&>(*this), text, false);
  } else {
    GetText(text, false);
  }
  return text;
}

std::string TField::DisplayText() const {
  std::string text;
  if (OnGetText) {
    OnGetText(const_cast<TField&>(*this), text, true);
  } else {
    GetText(text, true);
  }
  return text;
}

void TField::SetText(const std::string& text) {
  // A handler takes over the whole assignment: nothing is stored unless it sets the value.
  if (OnSetText) {
    OnSetText(*this, text);
  } else {
    SetAsString(text);
  }
}

}  // namespace sorvel
