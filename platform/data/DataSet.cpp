// DataSet: opening and closing, states, fields and the events to data sources.
#include "platform/data/DataSet.h"

#include <algorithm>

#include "platform/data/BlobField.h"
#include "platform/data/BooleanField.h"
#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DateField.h"
#include "platform/data/DateTimeField.h"
#include "platform/data/FloatField.h"
#include "platform/data/IntegerField.h"
#include "platform/data/StringField.h"
#include "platform/data/TextConversions.h"

namespace sorvel {

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // The subclass has closed (or forgot to: its buffers simply go); what is left is to let go of
  // the data sources without reaching the protocol, which is gone.
  state_ = dsInactive;
  buffers_.clear();
  temp_buffer_.clear();
  // The loop runs over a copy because UnregisterDataSource erases from data_sources_, which would
  // invalidate iterators into the vector itself.
  for (TDataSource* source : std::vector<TDataSource*>(data_sources_)) source->SetDataSet(nullptr);
}

// ---- Opening and closing ----

void TDataSet::SetActive(bool active) {
  if (active == Active()) return;
  if (active) {
    DoBeforeOpen();
    OpenDataSet();
    DoAfterOpen();
    // An empty dataset has no record to arrive at, so the scroll event is left out.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    DoBeforeClose();
    CloseDataSet();
    DoAfterClose();
  }
}

void TDataSet::OpenDataSet() {
  // Noted before the cursor opens, since fields created while opening would make the list
  // non-empty and hide that none were defined beforehand.
  default_fields_ = fields_.empty();
  try {
    OpenCursor();
    temp_buffer_ = AllocRecordBuffer();
    // Assigned directly, not through SetState, so that no deUpdateState goes out while the buffers
    // are still being built.
    state_ = dsBrowse;
    modified_ = false;
    buffer_count_ = 0;
    SetBufferCount(1);
    UpdateBufferCount();
    ActivateBuffers();
  } catch (...) {
    state_ = dsInactive;
    // OpenCursor itself may have thrown, hence the test. The buffers are released and the count
    // returns to 0 before the exception goes on to the caller, so a later open starts afresh.
    if (IsCursorOpen()) CloseCursor();
    for (auto& buffer : buffers_) FreeRecordBuffer(buffer);
    buffers_.clear();
    FreeRecordBuffer(temp_buffer_);
    buffer_count_ = 0;
    throw;
  }
  // SetState does nothing when the state is unchanged, so the state steps back to inactive first;
  // the change to browse is then announced once, with the window ready.
  state_ = dsInactive;
  SetState(dsBrowse);
}

void TDataSet::CloseDataSet() {
  // A pending change is dropped, as by Cancel.
  state_ = dsBrowse;
  FreeFieldBuffers();
  ClearBuffers();
  // Announced while the cursor and the buffers still exist, so whatever reacts to the closing does
  // not meet freed buffers.
  SetState(dsInactive);
  if (IsCursorOpen()) CloseCursor();
  for (auto& buffer : buffers_) FreeRecordBuffer(buffer);
  buffers_.clear();
  FreeRecordBuffer(temp_buffer_);
  calc_buffer_ = nullptr;
  buffer_count_ = 0;
  bof_ = eof_ = true;
}

void TDataSet::OpenCursor() { InternalOpen(); }

void TDataSet::CloseCursor() { InternalClose(); }

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(kTextDataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(kTextDataSetOpen);
}

// ---- States ----

void TDataSet::SetState(TDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  // Each real change of state starts with an unmodified record; setting the same state again
  // returns earlier and keeps the flag.
  modified_ = false;
  DataEvent(deUpdateState);
}

// A temporary state is seen by the fields only; the controls hear nothing of it.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState previous = state_;
  state_ = state;
  // The raised count makes DataEvent send nothing to the data sources until RestoreState lowers it
  // again, so every call needs its RestoreState with the returned state. Bypassing SetState also
  // keeps modified_ as it was.
  ++disable_count_;
  return previous;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  --disable_count_;
}

void TDataSet::EnableControls() {
  if (disable_count_ == 0) return;
  // Calls nest: only the one that brings the count to 0 sends events. The state goes first because
  // a link that is not yet active ignores deDataSetChange. A surplus call is ignored above.
  if (--disable_count_ == 0) {
    DataEvent(deUpdateState);
    if (Active()) DataEvent(deDataSetChange);
  }
}

// A record being inserted counts as content even when the window holds no stored record.
bool TDataSet::IsEmpty() const { return record_count_ == 0 && state_ != dsInsert; }

int TDataSet::RecordCount() {
  CheckActive();
  return GetRecordCount();
}

void TDataSet::SetFiltered(bool filtered) {
  if (filtered_ == filtered) return;
  filtered_ = filtered;
  if (Active()) {
    CheckBrowseMode();
    // The current record may not belong to the newly filtered set, so the position starts over.
    First();
  }
}

// ---- Events to the data sources ----

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deFieldChange: {
      TField* field = reinterpret_cast<TField*>(info);
      if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) modified_ = true;
      // Calculated and lookup fields are excluded because GetCalcFields sets them itself; letting
      // them in would start the calculation again from within.
      if (AutoCalcFields && (state_ == dsEdit || state_ == dsInsert) && !field->Calculated() &&
          !field->Lookup() && (calc_fields_size_ > 0 || OnCalcFields)) {
        GetCalcFields(ActiveBuffer());
        // The calculated fields changed with the record.
        for (TDataSource* source : std::vector<TDataSource*>(data_sources_)) {
          if (disable_count_ == 0) source->DataEvent(deRecordChange, 0);
        }
      }
      // Runs before the test of disable_count_, so the field's own change handling happens even
      // while the controls are disabled.
      field->Change();
      break;
    }
    case deUpdateState:
      if (disable_count_ > 0) return;
      break;
    default:
      break;
  }
  // Events are dropped here, not queued; EnableControls makes up for them with one refresh.
  if (disable_count_ > 0) return;
  for (TDataSource* source : std::vector<TDataSource*>(data_sources_))
    source->DataEvent(event, info);
}

void TDataSet::RegisterDataSource(TDataSource* source) {
  data_sources_.push_back(source);
  UpdateBufferCount();
}

void TDataSet::UnregisterDataSource(TDataSource* source) {
  data_sources_.erase(std::remove(data_sources_.begin(), data_sources_.end(), source),
                      data_sources_.end());
  UpdateBufferCount();
}

// ---- Fields ----

void TDataSet::AdoptField(std::unique_ptr<TField> field, const std::string& name, TFieldKind kind) {
  // The field is owned from the call on: when a check fails, the exception destroys it along with
  // the parameter.
  CheckInactive();
  if (FindField(name)) DatabaseError(kTextDuplicateField, name);
  field->dataset_ = this;
  field->field_name_ = name;
  field->field_kind_ = kind;
  fields_.push_back(std::move(field));
}

void TDataSet::RemoveField(TField* field) {
  CheckInactive();
  // Erasing destroys the field, so the caller's pointer is dangling afterwards; a field of another
  // dataset matches nothing and is left alone.
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                               [&](const auto& owned) { return owned.get() == field; }),
                fields_.end());
}

TField* TDataSet::FindField(const std::string& name) const {
  for (const auto& field : fields_) {
    if (SameText(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (!field) DatabaseError(kTextFieldNotFound, name);
  return *field;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& names) const {
  std::vector<TField*> list;
  size_t start = 0;
  while (start <= names.size()) {
    // A missing ";" gives npos, which is cut to the end of the text. "Name; Age" yields "Name"
    // from 0 to 4, then "Age" from 5 to 9, and start becomes 10, which ends the loop. Empty parts
    // are skipped; an unknown name is reported by FieldByName.
    const size_t end = std::min(names.find(';', start), names.size());
    const std::string name = TrimBlanks(names.substr(start, end - start));
    if (!name.empty()) list.push_back(&FieldByName(name));
    start = end + 1;
  }
  return list;
}

int TDataSet::IndexOfField(const TField* field) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].get() == field) return static_cast<int>(i);
  }
  return -1;
}

void TDataSet::MoveField(TField* field, int index) {
  const int from = IndexOfField(field);
  if (from < 0) return;
  index = std::clamp(index, 0, FieldCount() - 1);
  if (index == from) return;
  // Ownership is taken out first, so erasing the slot does not destroy the field. The index counts
  // as the final position: moving A to 2 in A, B, C, D gives B, C, A, D.
  auto owned = std::move(fields_[from]);
  fields_.erase(fields_.begin() + from);
  fields_.insert(fields_.begin() + index, std::move(owned));
  if (Active()) DataEvent(deLayoutChange);
}

std::unique_ptr<TField> TDataSet::NewField(TFieldType type, int size) {
  std::unique_ptr<TField> field;
  switch (type) {
    case ftString:
      return std::make_unique<TStringField>(size);
    case ftInteger:
      field = std::make_unique<TIntegerField>();
      break;
    case ftFloat:
      field = std::make_unique<TFloatField>();
      break;
    case ftBoolean:
      field = std::make_unique<TBooleanField>();
      break;
    case ftDate:
      field = std::make_unique<TDateField>();
      break;
    case ftDateTime:
      field = std::make_unique<TDateTimeField>();
      break;
    case ftMemo:
      field = std::make_unique<TMemoField>();
      break;
    case ftBlob:
      field = std::make_unique<TBlobField>();
      break;
    case ftUnknown:
      return nullptr;
  }
  field->SetSize(size);
  return field;
}

void TDataSet::InitFieldDefs() {
  // Cleared first, so that calling this again does not list the definitions twice.
  field_defs_.Clear();
  InternalInitFieldDefs();
}

void TDataSet::CreateFields() {
  for (const TFieldDef& def : field_defs_) {
    // Fields that already exist under a definition's name are kept, so this adds just the missing
    // ones.
    if (def.DataType == ftUnknown || FindField(def.Name)) continue;
    std::unique_ptr<TField> field = NewField(def.DataType, def.Size);
    if (!field) continue;
    field->SetRequired(def.Required);
    field->dataset_ = this;
    field->field_name_ = def.Name;
    fields_.push_back(std::move(field));
  }
}

void TDataSet::DestroyFields() { fields_.clear(); }

// Gives data fields their numbers and calculated and lookup fields their places in the
// calculated-fields area: a has-a-value byte, then the native form.
void TDataSet::BindFields(bool binding) {
  calc_fields_size_ = 0;
  blob_field_count_ = 0;
  for (const auto& field : fields_) {
    if (!binding) {
      if (field->field_kind_ == fkData) field->field_no_ = 0;
      continue;
    }
    switch (field->field_kind_) {
      case fkData: {
        const TFieldDef* def = field_defs_.Find(field->FieldName());
        if (!def) DatabaseError(kTextFieldNotFound, field->FieldName());
        // Refused because the field would otherwise read the record's bytes in the form of another
        // type.
        if (def->DataType != field->DataType())
          DatabaseError(kTextFieldTypeMismatch, field->FieldName());
        field->field_no_ = def->FieldNo;
        if (field->IsBlob()) ++blob_field_count_;
        break;
      }
      case fkCalculated:
      case fkLookup:
      case fkInternalCalc:
        field->field_no_ = field->field_kind_ == fkInternalCalc ? -1 : 0;
        field->offset_ = calc_fields_size_;
        // The extra byte is the has-a-value mark. Two calculated boolean fields of 2 bytes get
        // offsets 0 and 3 and an area of 6 bytes.
        calc_fields_size_ += field->DataSize() + 1;
        break;
    }
  }
}

// A dataset without blob support keeps this null: TBlobField then reads as an empty string and
// raises kTextNoBlobStream on writing.
std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

// Must be called from within a catch block; elsewhere std::current_exception gives a null pointer.
void TDataSet::InternalHandleException() { HandleException(std::current_exception()); }

}  // namespace sorvel
