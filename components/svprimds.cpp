// svprimds: the framework's record-buffer protocol answered through the Svi primitives.
#include "components/svprimds.h"

#include <algorithm>
#include <cstring>

#include "platform/data/DatabaseError.h"

namespace sorvel {

// ---- Failures ----

std::string TSvPrimDataset::DatasetErrorText(int code) {
  // The three codes raised without an engine message show their bare number, so 1402 gives
  // "Dataset error: 1402". Any code not listed goes through SviErrorText, which a subclass may
  // override; its base form is again just the number.
  switch (code) {
    case dataset_code::kOpenFailed:
    case dataset_code::kBeforeFirst:
    case dataset_code::kAfterLast:
      return "Dataset error: " + std::to_string(code);
    case dataset_code::kNoFileName:
      return "Missing DbfFilename property";
    default:
      return "Dataset error: " + SviErrorText(code);
  }
}

void TSvPrimDataset::RaiseDatasetError(int code) {
  if (code != 0) throw EDatasetError(DatasetErrorText(code));
}

// ---- Buffers ----

std::vector<uint8_t> TSvPrimDataset::AllocRecordBuffer() { return std::vector<uint8_t>(BufferSize, 0); }

// InfoOffset follows a record image of any length and may be odd, so the number is copied bytewise
// rather than read through an int32_t pointer. A null buffer counts as record 0.
int32_t TSvPrimDataset::BufferRecordNumber(const uint8_t* buffer) const {
  if (!buffer) return 0;
  int32_t record_number;
  std::memcpy(&record_number, buffer + InfoOffset + kInfoRecordNumberAt, sizeof record_number);
  return record_number;
}

void TSvPrimDataset::GetBookmarkData(const uint8_t* buffer, uint8_t* data) {
  std::memcpy(data, buffer + BookmarkOffset, static_cast<size_t>(BookmarkSize()));
}

void TSvPrimDataset::SetBookmarkData(uint8_t* buffer, const uint8_t* data) {
  std::memcpy(buffer + BookmarkOffset, data, static_cast<size_t>(BookmarkSize()));
}

TBookmarkFlag TSvPrimDataset::GetBookmarkFlag(const uint8_t* buffer) {
  return static_cast<TBookmarkFlag>(buffer[InfoOffset + kInfoBookmarkFlagAt]);
}

void TSvPrimDataset::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) {
  buffer[InfoOffset + kInfoBookmarkFlagAt] = flag;
}

// Zeroing the has-a-value bytes makes the calculated and lookup fields read as null. The blob
// slots behind them are not touched.
void TSvPrimDataset::ClearCalcFields(uint8_t* buffer) {
  std::memset(buffer + CalcOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---- Opening and closing ----

void TSvPrimDataset::OpenCursor() {
  // A failed open throws here, before CursorOpen is set. The flag is set ahead of the base call,
  // so IsCursorOpen already answers true while that runs.
  RaiseDatasetError(SviOpen());
  CursorOpen = true;
  TDataSet::OpenCursor();
}

void TSvPrimDataset::InternalOpen() {
  RecordSize = SviGetRecordSize();
  SetBookmarkSize(SviGetBookmarkSize());
  InitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // The calculated size and blob count are read only after BindFields. With a 100-byte record, 9
  // calculated bytes, 2 blob fields and an 8-byte bookmark, InfoOffset is 100 + 9 + 8 = 117,
  // BookmarkOffset 123 and BufferSize 131.
  CalcOffset = RecordSize;
  InfoOffset = static_cast<uint16_t>(RecordSize + CalcFieldsSize() + kBlobSlotSize * BlobFieldCount());
  BookmarkOffset = static_cast<uint16_t>(InfoOffset + kRecordInfoSize);
  BufferSize = static_cast<uint16_t>(BookmarkOffset + BookmarkSize());
  RaiseDatasetError(SviSetToBegin());
}

void TSvPrimDataset::CloseCursor() {
  TDataSet::CloseCursor();
  // The code is held back until the flag is cleared, so a close that fails still leaves the
  // dataset marked as closed before the error is raised.
  const int code = SviClose();
  CursorOpen = false;
  RaiseDatasetError(code);
}

void TSvPrimDataset::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
}

// ---- Moving and fetching ----

TGetResult TSvPrimDataset::GetRecord(uint8_t* buffer, TGetMode mode, bool check) {
  int32_t record_number = 0;
  // Any mode other than gmCurrent and gmNext reads backwards.
  const int code = mode == gmCurrent ? SviGetRecord(buffer, record_number)
                   : mode == gmNext  ? SviGetNextRecord(buffer, record_number)
                                     : SviGetPriorRecord(buffer, record_number);
  switch (code) {
    case 0:
      // A null buffer still moves the cursor and reports the result, but nothing is stored.
      if (buffer) {
        SetBookmarkFlag(buffer, bfCurrent);
        std::memcpy(buffer + InfoOffset + kInfoRecordNumberAt, &record_number, sizeof record_number);
        GetCalcFields(buffer);
        // The bookmark is taken from the cursor, which must still stand on the record just read.
        // InternalSetToRecord later returns to the record through these bytes. A failure here
        // raises whatever check says.
        RaiseDatasetError(SviSetToBookmark(buffer + BookmarkOffset));
      }
      return grOK;
    // Running off either end is an ordinary answer and never raises, even with check set.
    case dataset_code::kBeforeFirst:
      return grBOF;
    case dataset_code::kAfterLast:
      return grEOF;
    default:
      if (check) RaiseDatasetError(code);
      return grError;
  }
}

void TSvPrimDataset::InternalGotoBookmark(const uint8_t* bookmark) {
  RaiseDatasetError(SviGoToBookmark(bookmark));
}

void TSvPrimDataset::InternalSetToRecord(const uint8_t* buffer) {
  RaiseDatasetError(SviGoToBookmark(buffer + BookmarkOffset));
}

void TSvPrimDataset::InternalFirst() { RaiseDatasetError(SviSetToBegin()); }

void TSvPrimDataset::InternalLast() { RaiseDatasetError(SviSetToEnd()); }

int TSvPrimDataset::GetRecordCount() {
  CheckActive();
  return SviGetRecordCount();
}

int TSvPrimDataset::GetRecNo() {
  CheckActive();
  return BufferRecordNumber(State() == dsCalcFields ? CalcBuffer() : ActiveBuffer());
}

void TSvPrimDataset::SetRecNoValue(int number) {
  CheckBrowseMode();
  // Going to the number already current ends here, so no scroll events fire and no buffers are
  // refetched.
  if (number == GetRecNo()) return;
  DoBeforeScroll();
  if (SviGoToRecNo(number) != 0) return;
  Resync(rmCenter);
  DoAfterScroll();
}

bool TSvPrimDataset::GetCurrentRecord(uint8_t* buffer) {
  // A row whose flag is not bfCurrent, such as one being inserted, has no stored record to read.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  // SviGetRecord reads at the cursor, which may stand elsewhere than the active row, so the two
  // are brought together first.
  UpdateCursorPos();
  int32_t record_number = 0;
  return SviGetRecord(buffer, record_number) == 0;
}

// ---- Changing ----

void TSvPrimDataset::InternalInitRecord(uint8_t* buffer) {
  // This clears the whole buffer, with the calculated part, record number and bookmark, before the
  // subclass fills in its blank record.
  std::memset(buffer, 0, BufferSize);
  RaiseDatasetError(SviInitRecord(buffer));
}

void TSvPrimDataset::InternalAddRecord(uint8_t* buffer, bool append) {
  RaiseDatasetError(append ? SviAddRecord(buffer) : SviInsertRecord(buffer));
}

void TSvPrimDataset::InternalPost() {
  // In any state other than these two, nothing is written.
  if (State() == dsEdit) {
    RaiseDatasetError(SviModifyRecord(ActiveBuffer()));
  } else if (State() == dsInsert) {
    RaiseDatasetError(SviInsertRecord(ActiveBuffer()));
  }
}

void TSvPrimDataset::InternalDelete() { RaiseDatasetError(SviDeleteRecord()); }

void TSvPrimDataset::InternalRefresh() { RaiseDatasetError(SviForceReread()); }

void TSvPrimDataset::InternalEdit() {
  int32_t record_number = 0;
  // The record is read again into the active buffer, so editing starts from what the table holds
  // now.
  RaiseDatasetError(SviGetRecord(ActiveBuffer(), record_number));
}

void TSvPrimDataset::DoBeforeInsert() {
  if (SviGetRecordCount() < 1) ClearBuffers();
  TDataSet::DoBeforeInsert();
}

// ---- Field values ----

uint8_t* TSvPrimDataset::StateBuffer() {
  // Null means there is no record to work on: GetFieldData then reports a null field, and
  // SetFieldData stores nothing.
  switch (State()) {
    case dsBrowse:
      return SviIsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
      return ActiveBuffer();
    case dsCalcFields:
    case dsFilter:  // the framework offers the record to the filter in this buffer
      return CalcBuffer();
    default:
      return nullptr;
  }
}

bool TSvPrimDataset::GetFieldData(const TField* field, void* destination) {
  uint8_t* buffer = StateBuffer();
  if (!buffer) return false;
  // Fields with a positive number live in the record image and belong to the subclass; the others
  // are read from the calculated part.
  if (field->FieldNo() > 0) {
    bool is_null = true;
    RaiseDatasetError(SviGetFieldData(field, buffer, is_null, destination));
    return !is_null;
  }
  // With CalcOffset 100 and a field offset of 9, the has-a-value byte is at 109 and the value
  // starts at 110. A null destination only asks whether there is a value.
  const uint8_t* at = buffer + CalcOffset + field->Offset();
  if (at[0] && destination) std::memcpy(destination, at + 1, static_cast<size_t>(field->DataSize()));
  return at[0] != 0;
}

void TSvPrimDataset::SetFieldData(TField* field, const void* value) {
  const TDataSetState state = State();
  const bool writable = state == dsEdit || state == dsInsert || state == dsSetKey ||
                        state == dsCalcFields || state == dsFilter || state == dsNewValue;
  if (!writable) DatabaseError(kTextNotEditing);
  uint8_t* buffer = StateBuffer();
  if (field->FieldNo() <= 0) {
    if (buffer) {
      uint8_t* at = buffer + CalcOffset + field->Offset();
      at[0] = value ? 1 : 0;
      const size_t size = static_cast<size_t>(field->DataSize());
      if (value) {
        std::memcpy(at + 1, value, size);
      } else {
        std::memset(at + 1, 0, size);
      }
    }
  } else {
    // While fields are being calculated, only calculated and lookup fields may be written.
    if (state == dsCalcFields) DatabaseError(kTextNotEditing);
    if (field->ReadOnly() && state != dsSetKey && state != dsFilter) {
      DatabaseError(kTextFieldReadOnly, field->DisplayName());
    }
    // Validation comes before the store, so a value it rejects by throwing leaves the buffer
    // unchanged.
    field->Validate(value);
    if (field->FieldKind() != fkInternalCalc && buffer) {
      RaiseDatasetError(SviSetFieldData(field, buffer, value));
    }
  }
  // Values set while calculating, filtering or in dsNewValue do not announce a field change.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
  }
}

// ---- Bookmarks and searching ----

int TSvPrimDataset::CompareBookmarks(const TBookmark* first, const TBookmark* second) {
  // A missing or empty bookmark sorts after a real one, and two missing ones are equal.
  const bool no_first = !first || first->empty();
  const bool no_second = !second || second->empty();
  if (no_first && no_second) return 0;
  if (no_first) return 1;
  if (no_second) return -1;
  if (!CursorOpen) return 0;
  int result = 0;
  RaiseDatasetError(SviCompareBookmarks(first->data(), second->data(), result));
  return result;
}

bool TSvPrimDataset::BookmarkValid(const TBookmark& bookmark) {
  // The length is checked first because SviGoToBookmark gets a bare pointer and cannot check it.
  if (!CursorOpen || static_cast<int>(bookmark.size()) != BookmarkSize()) return false;
  // The test really moves the cursor, so the framework is told its known position no longer holds.
  CursorPosChanged();
  int32_t record_number = 0;
  return SviGoToBookmark(bookmark.data()) == 0 && SviGetRecord(nullptr, record_number) == 0;
}

// A lookup reads the found record from the temporary buffer, so the record is fetched into it
// before the cursor goes back to where the search started.
bool TSvPrimDataset::LocateRecord(const std::string& key_fields,
                                  const std::vector<Variant>& key_values, TLocateOptions options,
                                  bool sync_cursor) {
  CheckActive();
  // Unknown names fail here as the framework's errors, before any engine call.
  if (GetFieldList(key_fields).size() != key_values.size()) {
    // For example, two field names with a single value end here.
    DatabaseError(kTextKeyCountMismatch, key_fields);
  }
  // The search starts from the active record, then the framework is told that the cursor will
  // move.
  UpdateCursorPos();
  CursorPosChanged();
  if (sync_cursor) return SviLocateRecord(key_fields, key_values, true, options);

  std::vector<uint8_t> start(static_cast<size_t>(BookmarkSize()));
  const bool have_start = SviSetToBookmark(start.data()) == 0;
  bool found = false;
  try {
    found = SviLocateRecord(key_fields, key_values, true, options);
    // The fetch can raise as well as the search, so both sit inside the try and the cursor is put
    // back either way.
    if (found) found = GetRecord(TempBuffer(), gmCurrent, true) == grOK;
  } catch (...) {
    // The result of going back is ignored so that the original exception is the one that reaches
    // the caller.
    if (have_start) SviGoToBookmark(start.data());
    throw;
  }
  if (have_start) SviGoToBookmark(start.data());
  return found;
}

}  // namespace sorvel
