// DataSet: editing, inserting, posting, cancelling and deleting records.
#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

namespace sorvel {

// The state is read after the event and the pending edits are collected before modified_ is
// tested. An edit still held in a control is therefore posted rather than cancelled as unchanged.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(kTextNotEditing);
  DataEvent(deUpdateRecord);
}

// Runs one step of the subclass, with the cursor on the active record; a database error asks
// the operation's error event whether to fail, stop silently or try again.
void TDataSet::RunWithErrorEvent(void (TDataSet::*operation)(), const TDataSetErrorEvent& event) {
  for (;;) {
    try {
      // Repositioned on each pass, because a failed attempt may have moved the cursor before the
      // handler asks for a retry.
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (const EDatabaseError& error) {
      // Without a handler the action stays daFail and the original error is rethrown. daRetry
      // falls through to the next pass; an exception that is no EDatabaseError leaves the loop
      // without asking the event.
      TDataAction action = daFail;
      if (event) event(*this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(kTextDataSetReadOnly);
  DoBeforeEdit();
  // Runs before the state changes, so a failure here leaves the dataset browsing.
  RunWithErrorEvent(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  DoAfterEdit();
}

void TDataSet::InitRecord(uint8_t* buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(kTextDataSetReadOnly);
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // OnNewRecord runs in the insert state so that its handler can set defaults through SetFields,
  // which raises in browse state.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // The new row's flag or bookmark leads the cursor back to a real place. This must precede
    // Resync, which rebuilds the window from the cursor and so loses the new row.
    UpdateCursorPos();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  modified_ = false;  // the defaults of a new record are no change of the user's
  DataEvent(deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

// The new record takes the active row; it remembers the record it stands before, so the cursor
// can go back there.
void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the rotation, while the active row still holds the old record. It is empty when
  // the dataset has no records.
  const TBookmark before = GetBookmark();
  // Moves the spare buffer into the active row and the rows from there down by one. With three
  // rows A B C, spare S and B active, the result is A S B C: the count stays 3 and C's buffer
  // becomes the spare.
  std::rotate(buffers_.begin() + active_record_, buffers_.begin() + record_count_,
              buffers_.begin() + record_count_ + 1);
  uint8_t* buffer = ActiveBuffer();
  InitRecord(buffer);
  if (before.empty()) {
    SetBookmarkFlag(buffer, bfEOF);
  } else {
    SetBookmarkData(buffer, before.data());
  }
  if (record_count_ < buffer_count_) ++record_count_;
  // The rows have changed places, so the remembered cursor row no longer names the same record.
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

// The new record comes after the last one, with the last records of the table above it.
void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  uint8_t* buffer = buffers_[0].data();
  InitRecord(buffer);
  // Replaces bfInserted from InitRecord. GetPriorRecords then starts from InternalLast, so its
  // first fetch is the table's last record. With four rows and a table of two records, the window
  // becomes both records and the new one, active row 2.
  SetBookmarkFlag(buffer, bfEOF);
  record_count_ = 1;
  bof_ = false;
  GetPriorRecords();
  active_record_ = record_count_ - 1;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Post() {
  if (state_ == dsSetKey) {
    SetState(dsBrowse);
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert) return;
  // Pending edits reach the record before BeforePost runs, so its handler sees the final values.
  DataEvent(deUpdateRecord);
  DataEvent(deCheckBrowseMode);
  DoBeforePost();
  // The required-field check is part of the operation, so its error also goes to OnPostError. If
  // the post fails for good, the dataset stays in its edit or insert state.
  RunWithErrorEvent(&TDataSet::PostOperation, OnPostError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(0);
  DoAfterPost();
}

void TDataSet::CheckRequiredFields() {
  for (const auto& field : fields_) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
        field->IsNull()) {
      DatabaseError(kTextFieldRequired, field->DisplayName());
    }
  }
}

void TDataSet::PostOperation() {
  CheckRequiredFields();
  InternalPost();
}

void TDataSet::PostNewRecordOperation() {
  CheckRequiredFields();
  InternalAddRecord(ActiveBuffer(), append_pending_);
}

void TDataSet::Cancel() {
  if (state_ == dsSetKey) {
    SetState(dsBrowse);
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoBeforeCancel();
  // Must come before Resync: for a cancelled insert it puts the cursor on the record the new row
  // stood before, or after the last one.
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(0);
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (record_count_ == 0) DatabaseError(kTextDataSetEmpty);
  if (!CanModify()) DatabaseError(kTextDataSetReadOnly);
  DataEvent(deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  RunWithErrorEvent(&TDataSet::InternalDelete, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(0);
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::SetFields(const std::vector<Variant>& values) {
  if (state_ != dsEdit && state_ != dsInsert) DatabaseError(kTextNotEditing);
  // Surplus values are ignored and fields without a value are left alone: three values for five
  // fields set the first three.
  const size_t count = std::min(values.size(), fields_.size());
  for (size_t i = 0; i < count; ++i) fields_[i]->SetValue(values[i]);
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) { AddRecord(values, true); }

void TDataSet::InsertRecord(const std::vector<Variant>& values) { AddRecord(values, false); }

// Stored through InternalAddRecord in one step; when anything fails the new record is dropped.
void TDataSet::AddRecord(const std::vector<Variant>& values, bool append) {
  if (append) {
    Append();
  } else {
    Insert();
  }
  try {
    SetFields(values);
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    // PostNewRecordOperation takes no arguments, so the choice between end and cursor position
    // travels through this member.
    append_pending_ = append;
    RunWithErrorEvent(&TDataSet::PostNewRecordOperation, OnPostError);
  } catch (...) {
    // A handler may already have left the insert state, and then there is no new record to drop.
    if (state_ == dsInsert) Cancel();
    throw;
  }
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(0);
  DoAfterPost();
}

}  // namespace sorvel
