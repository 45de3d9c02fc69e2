// ucommon: TSvDataSet's primitives on the engine: opening, moving with the off-the-records
// positions AtBegin and AtEnd, writing, deleting and restoring, bookmarks and locate.
#include "components/ucommon.h"

#include <cstring>

#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/dbf4_locate.h"
#include "engine/svcommon.h"
#include "platform/data/DatabaseError.h"

namespace sorvel {
namespace {

// Maps the framework's record primitives onto engine calls in the dataset's one workarea. The
// engine acts on whichever area is current, so methods go through SelectArea before they touch a
// table. AtBegin and AtEnd mark a cursor off the records while the engine still stands on one, and
// the next step inward returns that record without moving. Edits travel from the framework's
// buffer to the typed record, then through the subclass's locked writes. While the table is not
// live, OpenDataset captures one record and design_position_ stands in for the cursor.
int32_t BookmarkNumber(const uint8_t* bookmark) {
  int32_t record_number;
  std::memcpy(&record_number, bookmark, sizeof record_number);
  return record_number;
}

}  // namespace

TSvDataSet::TSvDataSet(bool designing) : Designing(designing) {
  StartDatasets();
  // Inside a designer a failure must not halt the host.
  if (Designing) SetRaiseErrors(true);
  ShowProgress = true;
}

TSvDataSet::~TSvDataSet() {
  try {
    // An exception leaving a destructor would end the program. Virtual calls from here reach this
    // class's versions, as the subclass part is already destroyed.
    Close();
  } catch (...) {
    // A failure while closing has nobody left to tell.
  }
}

// ---- The workarea ----
// The engine's RecNo is named in full: the framework's own RecNo would hide it here.

bool TSvDataSet::SelectArea(const std::string& tag) {
  // Area 0 means closed: OpenDataset sets the number once an open succeeds and SviClose clears it.
  // The tag only names the caller in the text, as in "[Orders.SafeGo]".
  if (AreaNo == 0) {
    SetError(dataset_code::kDatabaseNotOpen, "Database is not open [" + Name + "." + tag + "]");
    if (dataset_settings.TerminateApplication) dataset_settings.TerminateApplication();
    return false;
  }
  if (CurrentAreaNumber() != AreaNo) Select(AreaNo);
  // This setting is shared by all datasets, so it is set again on each selection; one dataset may
  // be OEM and the next ANSI.
  dbf4_settings.table_is_ansi = TableLanguage == tlAnsi;
  return true;
}

void TSvDataSet::DoBeforeRestore() {
  if (BeforeRestore) BeforeRestore(*this);
}

void TSvDataSet::DoAfterRestore() {
  if (AfterRestore) AfterRestore(*this);
}

bool TSvDataSet::IsEmptyDbf() {
  // A closed dataset counts as empty.
  if (!SelectArea("s_IsEmptyDbf")) return true;
  return dBOF() && dEOF();
}

void TSvDataSet::SafeGo(int32_t n) {
  if (!UsesLiveTable() || !SelectArea("SafeGo")) return;
  // Record numbers start at 1. With 5 records, 5 is reached directly, while 0, -2 and 6 go to the
  // last record with AtEnd set. Without the first test 0 would pass as in range.
  if (n >= 1 && static_cast<uint32_t>(n) <= RecCount()) {
    GoIfInRange(n);
    AtBegin = AtEnd = false;
  } else {
    SviSetToEnd();
  }
}

void TSvDataSet::DirectOpenClose(bool open) {
  if (!Active()) {
    SetError(dataset_code::kDatabaseNotOpen, "DataSet must be active. " + Name);
    return;
  }
  // Only a dataset that is not live gets past this line: OpenDataset closed its table after
  // reading it, and the file can be opened again here without changing the captured record.
  if (UsesLiveTable() || !SelectArea("DirectOpenClose")) return;
  if (open) {
    USE(dbf_file_name_);
  } else {
    CloseArea();
  }
}

void TSvDataSet::ResyncToEngine() {
  if (error_state.ErrorCode != 0) return;
  // An edit still open is dropped here, not posted.
  if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) SetState(dsBrowse);
  if (IsEmptyDbf()) {
    std::memset(ActiveBuffer(), 0, BufferSize);
    // With both flags set neither direction yields a record: SviGetNextRecord answers kAfterLast
    // and SviGetPriorRecord kBeforeFirst.
    AtBegin = AtEnd = true;
    Resync(0);
  } else {
    AtBegin = AtEnd = false;
    Resync(rmExact);
  }
  DoAfterScroll();
}

// ---- Properties ----

void TSvDataSet::SetDbfFileName(const std::string& name) {
  // Read before Close, which would make it false; a dataset that was open is opened again under
  // the new name.
  const bool was_active = Active();
  if (!Loading) Close();
  std::string trimmed = TrimBlanksAndControls(name);
  // The default extension follows the case of the name, as file names do here.
  if (!trimmed.empty() && trimmed.back() != '.') {
    // A name ending in a dot does not get here, so "orders." is stored without an extension.
    trimmed = ForceExtension(trimmed, ExtensionInCaseOf(trimmed, "DBF"));
  }
  dbf_file_name_ = trimmed;
  if (!trimmed.empty() && !Loading && was_active) Open();
}

void TSvDataSet::SetHideDeletedRecs(bool hide) {
  if (hide == hide_deleted_recs_) return;
  hide_deleted_recs_ = hide;
  // For a closed dataset storing the flag is enough, as OpenDataset passes it to the engine.
  if (!Active() || Designing) return;
  // The engine is first put on the record the dataset shows, so that LeaveHiddenRecord starts from
  // there.
  UpdateCursorPos();
  if (!SelectArea("HideDeletedRecs")) return;
  SetIgnoreDel(hide);
  LeaveHiddenRecord();
  ResyncToEngine();
}

bool TSvDataSet::Deleted() {
  return !Designing && Active() && !IsEmpty() && ActiveBuffer()[0] != 0;
}

void TSvDataSet::SetDeleted(bool deleted) {
  // Deleted() is false for a closed dataset, so clearing the flag there ends here, before
  // CheckActive.
  if (deleted == Deleted()) return;
  if (deleted) {
    if (!IsEmpty()) Delete();
    return;
  }
  CheckActive();
  if (State() == dsInsert || State() == dsSetKey) {
    Cancel();
    return;
  }
  DataEvent(deCheckBrowseMode);
  DoBeforeRestore();
  UpdateCursorPos();
  if (SelectArea("Restore")) RestoreWithLock();
  FreeFieldBuffers();
  SetState(dsBrowse);
  // The restore changed the engine's record only; this reads it into the buffers, where Deleted
  // looks at byte 0.
  Resync(0);
  DoAfterRestore();
}

// ---- Opening and closing ----

bool TSvDataSet::OpenDataset() {
  field_props_.reset();
  DataSize = 0;
  const uint8_t previous = CurrentAreaNumber();
  Select(AreaNo);
  if (error_state.ErrorCode != 0) {
    // Selecting the previous area may change the error code, and SviOpen has to report the first
    // one.
    const uint16_t failure = error_state.ErrorCode;
    Select(previous);
    error_state.ErrorCode = failure;
    return false;
  }
  dbf4_settings.table_is_ansi = TableLanguage == tlAnsi;
  if (UsesLiveTable()) {
    if (!OpenTable(dbf_file_name_)) return false;
    SetIgnoreDel(hide_deleted_recs_);
    AreaNo = CurrentAreaNumber();
    Workarea* area = CurrentWorkarea();
    // Without a copy the image is the workarea's own typed record, valid only until CloseArea.
    field_props_ = std::make_unique<TDbfFieldProps>(area->typed, area->typed_size, false);
    return true;
  }
  // Only the structure is read; the dataset shows the one record captured now.
  USE(dbf_file_name_);
  if (error_state.ErrorCode != 0 || !CurrentWorkarea()) return false;
  if (Designing) FillDbfFieldsFromTable();
  // The number is kept although the area is closed below: SelectArea refuses 0, and
  // DirectOpenClose opens the file in this area again.
  AreaNo = CurrentAreaNumber();
  Workarea* area = CurrentWorkarea();
  // The record is copied before CloseArea, because it lies in the workarea that ends there.
  field_props_ = std::make_unique<TDbfFieldProps>(area->typed, area->typed_size, true);
  CloseArea();
  return true;
}

int TSvDataSet::SviOpen() {
  if (dbf_file_name_.empty()) return dataset_code::kNoFileName;
  if (OpenDataset()) return 0;
  // OpenTable can return false with no engine error set. A code other than 0 must still come back,
  // since 0 means opened.
  return error_state.ErrorCode != 0 ? error_state.ErrorCode : dataset_code::kOpenFailed;
}

int TSvDataSet::SviClose() {
  // The area is closed while AreaNo still names it; SelectArea would refuse it after the reset
  // below.
  if (SelectArea("SviClose")) CloseArea();
  AreaNo = 0;
  // The field list of an open table points into its workarea, which is gone now.
  field_props_.reset();
  return 0;
}

std::string TSvDataSet::SviErrorText(int) { return FullErrorText(); }

bool TSvDataSet::SviIsEmpty() { return Designing ? false : IsEmptyDbf(); }

// ---- Moving ----

int TSvDataSet::SviSetToBegin() {
  if (!UsesLiveTable()) return 0;
  if (!SelectArea("SviSetToBegin")) return dataset_code::kDatabaseNotOpen;
  if (RecCount() > 0) GoTop();
  // The engine stands on the first record while the flag says before it.
  AtBegin = true;
  AtEnd = false;
  return 0;
}

int TSvDataSet::SviSetToEnd() {
  if (!UsesLiveTable()) return 0;
  if (!SelectArea("SviSetToEnd")) return dataset_code::kDatabaseNotOpen;
  if (RecCount() > 0) GoBottom();
  AtEnd = true;
  AtBegin = false;
  return 0;
}

int TSvDataSet::SviGetRecordCount() {
  if (!UsesLiveTable()) return 1;
  if (!SelectArea("SviGetRecordCount")) return 0;
  return static_cast<int>(RecCount());
}

int TSvDataSet::SviForceReread() {
  if (!UsesLiveTable()) return 0;
  if (!SelectArea("SviForceReread")) return dataset_code::kDatabaseNotOpen;
  // A skip of 0 stays on the record but has the engine read it again.
  SKIP(0);
  return 0;
}

int TSvDataSet::SviGetRecord(uint8_t* buffer, int32_t& record_number) {
  if (!UsesLiveTable()) {
    if (buffer) TypedToBuffer(buffer);
    record_number = 1;
    return 0;
  }
  if (AtBegin) return dataset_code::kBeforeFirst;
  if (AtEnd) return dataset_code::kAfterLast;
  if (!SelectArea("SviGetRecord")) return dataset_code::kDatabaseNotOpen;
  // Without a buffer only the position is asked for, so the reread is saved.
  if (buffer) SKIP(0);
  // The engine at its end-of-file position holds a blank record, not a record of the table.
  if (dEOF()) {
    AtEnd = true;
    return dataset_code::kAfterLast;
  }
  if (buffer) TypedToBuffer(buffer);
  record_number = static_cast<int32_t>(sorvel::RecNo());
  return 0;
}

int TSvDataSet::SviGetNextRecord(uint8_t* buffer, int32_t& record_number) {
  if (AtEnd) return dataset_code::kAfterLast;
  if (!SelectArea("SviGetNextRecord")) return dataset_code::kDatabaseNotOpen;
  // With records 1 to 3 and AtBegin set, the calls return 1 (SKIP(0)), then 2 and 3 (SKIP(1)). The
  // fourth runs into end of file, steps back to 3 and sets AtEnd.
  if (AtBegin) {
    SKIP(0);
    AtBegin = false;
  } else if (!dEOF()) {
    SKIP(1);
  }
  if (!dEOF()) {
    if (buffer) TypedToBuffer(buffer);
    record_number = static_cast<int32_t>(sorvel::RecNo());
    return 0;
  }
  // The engine must rest on the last record, because SviGetPriorRecord leaves AtEnd with SKIP(0)
  // and returns what is there. An empty table, at both ends at once, has nothing to step back to.
  if (!dBOF()) SKIP(-1);
  AtEnd = true;
  return dataset_code::kAfterLast;
}

int TSvDataSet::SviGetPriorRecord(uint8_t* buffer, int32_t& record_number) {
  if (AtBegin) return dataset_code::kBeforeFirst;
  if (!SelectArea("SviGetPriorRecord")) return dataset_code::kDatabaseNotOpen;
  if (AtEnd) {
    SKIP(0);
    AtEnd = false;
  } else if (!dBOF()) {
    SKIP(-1);
  }
  if (dBOF()) {
    AtBegin = true;
    return dataset_code::kBeforeFirst;
  }
  if (buffer) TypedToBuffer(buffer);
  record_number = static_cast<int32_t>(sorvel::RecNo());
  return 0;
}

// While not live the dataset shows the one record it captured; the cursor is before it, on it
// or after it.
TGetResult TSvDataSet::GetRecord(uint8_t* buffer, TGetMode mode, bool check) {
  if (UsesLiveTable()) return TSvPrimDataset::GetRecord(buffer, mode, check);
  // From -1, gmNext gives the record and position 0, and a second gmNext gives grEOF and 1. From
  // there gmPrior gives the record again, then grBOF and -1.
  if (mode == gmNext) {
    if (design_position_ >= 0) {
      design_position_ = 1;
      return grEOF;
    }
    design_position_ = 0;
  } else if (mode == gmPrior) {
    if (design_position_ <= 0) {
      design_position_ = -1;
      return grBOF;
    }
    design_position_ = 0;
  } else if (design_position_ != 0) {
    return design_position_ < 0 ? grBOF : grEOF;
  }
  // The move is already made in design_position_, so the base is asked for the current record
  // whatever the mode was.
  return TSvPrimDataset::GetRecord(buffer, gmCurrent, check);
}

void TSvDataSet::InternalFirst() {
  design_position_ = -1;
  TSvPrimDataset::InternalFirst();
}

void TSvDataSet::InternalLast() {
  design_position_ = 1;
  TSvPrimDataset::InternalLast();
}

int TSvDataSet::SviGoToRecNo(int32_t record_number) {
  // A number out of range is no error to the caller; SafeGo goes to the end instead.
  SafeGo(record_number);
  return 0;
}

// ---- Changing ----

int TSvDataSet::SviAddRecord(uint8_t* buffer) {
  // Byte 0 is the deleted flag; a new record starts undeleted whatever the buffer held.
  buffer[0] = 0;
  if (!SelectArea("SviAddRecord")) return dataset_code::kDatabaseNotOpen;
  BufferToTyped(buffer);
  AppendWithLock();
  // Otherwise the next read would answer with an off-the-records code instead of the engine's
  // record.
  AtBegin = AtEnd = false;
  return 0;
}

int TSvDataSet::SviDeleteRecord() {
  if (!SelectArea("SviDeleteRecord")) return dataset_code::kDatabaseNotOpen;
  DeleteWithLock();
  return 0;
}

int TSvDataSet::SviInitRecord(uint8_t*) {
  if (!UsesLiveTable()) return 0;
  if (!SelectArea("SviInitRecord")) return dataset_code::kDatabaseNotOpen;
  ClearRecord();
  return 0;
}

int TSvDataSet::SviModifyRecord(uint8_t* buffer) {
  // Off the records there is no current record to replace, although the engine stands on one.
  if (AtBegin) return dataset_code::kBeforeFirst;
  if (AtEnd) return dataset_code::kAfterLast;
  if (!SelectArea("SviModifyRecord")) return dataset_code::kDatabaseNotOpen;
  BufferToTyped(buffer);
  ReplaceWithLock();
  return 0;
}

void TSvDataSet::InternalCancel() { std::memset(ActiveBuffer(), 0, BufferSize); }

void TSvDataSet::Post() {
  if (State() != dsEdit && State() != dsInsert && State() != dsSetKey) return;
  TSvPrimDataset::Post();
  if (IsEmptyDbf()) Resync(0);
}

// ---- Bookmarks and searching ----

int TSvDataSet::SviGoToBookmark(const uint8_t* bookmark) {
  if (!UsesLiveTable()) {
    // With a single record, any bookmark means that record.
    design_position_ = 0;
    return 0;
  }
  SafeGo(BookmarkNumber(bookmark));
  return 0;
}

int TSvDataSet::SviSetToBookmark(uint8_t* destination) {
  int32_t record_number = 1;
  if (UsesLiveTable()) {
    if (!SelectArea("SviSetToBookmark")) return dataset_code::kDatabaseNotOpen;
    record_number = static_cast<int32_t>(sorvel::RecNo());
  }
  // These are the four bytes SviGetBookmarkSize announces; BookmarkNumber reads them back.
  std::memcpy(destination, &record_number, sizeof record_number);
  return 0;
}

int TSvDataSet::SviCompareBookmarks(const uint8_t* first, const uint8_t* second, int& result) {
  const int32_t a = BookmarkNumber(first), b = BookmarkNumber(second);
  // The order is that of record numbers: 3 against 7 gives -1.
  result = a < b ? -1 : a > b ? 1 : 0;
  return 0;
}

bool TSvDataSet::SviLocateRecord(const std::string& key_fields, const std::vector<Variant>& values,
                                 bool move, TLocateOptions options) {
  if (!UsesLiveTable() || !SelectArea("SviLocateRecord")) return false;
  // The fourth argument is loPartialKey turned around: true when the option is absent.
  const bool found = LocateFields(key_fields, values, (options & loCaseInsensitive) != 0,
                                  (options & loPartialKey) == 0, move);
  // A search that fails or does not move leaves the cursor's off-the-records state as it was.
  if (move && found) AtBegin = AtEnd = false;
  return found;
}

}  // namespace sorvel
