// dbf4_editing: APPEND, REPLACE, DeleteRec and RecallRec on the selected workarea. The caller
// prepares the typed record; it is turned into the record buffer, written, and read back from the
// written buffer, so the typed record shows what the file now holds. In shared use each change
// needs its lock; indexes follow through the index hooks, inside the index lock semaphore.
#include <algorithm>

#include "engine/autoincrement.h"
#include "engine/dbf4_internal.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

// A failure of a file step, held back until the change has tidied up, then reported.
struct HeldFailure {
  uint16_t code = 0;
  std::string message;

  // Runs a step without reporting; keeps its failure unless an earlier one is kept.
  template <typename Step>
  bool Run(Step step) {
    CheckErrorsOff quiet;
    step();
    if (error_state.ErrorCode != 0 && code == 0) {
      code = error_state.ErrorCode;
      message = error_state.ErrorMessage;
    }
    return error_state.ErrorCode == 0;
  }
  void Report() const {
    if (code != 0) SetError(code, message);
  }
};

// The index lock semaphore for the span of one change, switched off however the span ends. A
// failure to switch it off (a full disk) joins the change's held failure rather than escaping
// from a destructor.
class IndexWriteProtection {
 public:
  IndexWriteProtection(bool ordered, HeldFailure& failure) : ordered_(ordered), failure_(failure) {
    if (ordered_) CallIndex(index_hooks.IndexLockSemaphore, true);
  }
  ~IndexWriteProtection() {
    if (!ordered_) return;
    try {
      failure_.Run([] { CallIndex(index_hooks.IndexLockSemaphore, false); });
    } catch (const ESorvelError& raised) {
      if (failure_.code != 0) return;
      const std::string text = raised.what();
      const size_t line_end = text.find("\r\n");
      failure_.code = error_state.ErrorCode;
      failure_.message = line_end == std::string::npos ? text : text.substr(line_end + 2);
    }
  }
  IndexWriteProtection(const IndexWriteProtection&) = delete;
  IndexWriteProtection& operator=(const IndexWriteProtection&) = delete;

 private:
  bool ordered_;
  HeldFailure& failure_;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool HoldsRecordLock(const Workarea& area) {
  return area.exclusive ||
         (area.lock_state == LockState::kRecordLocks && IsLocked(area.dbf.current_record));
}

// DeleteRec and RecallRec: the deletion flag of the current record, the one byte written.
bool PutFlag(Workarea& area, bool deleted) {
  DbfFile& dbf = area.dbf;
  if (dbf.current_record < 1 || dbf.current_record > dbf.record_count) return false;
  area.typed[0] = deleted ? 1 : 0;
  dbf.record[0] = deleted ? kDeletedFlag : kActiveFlag;
  PutDeletionFlag(dbf, dbf.current_record);
  return true;
}

}  // namespace

void APPEND() {
  error_state.ErrorCode = 0;
  Workarea* area = AreaInUse("Append");
  if (!area) return;
  DbfFile& dbf = area->dbf;
  if (!area->exclusive && area->lock_state != LockState::kAppendLock) {
    SetError(code::kAccessDenied, "File must be locked to append: " + dbf.file_name + " [APPEND]");
    return;
  }
  RefreshCount(*area);
  SettleTyped(*area);
  sorvel::TypedToRecord(area->layout, area->typed, dbf.record.data());
  // Autoincrement fields take the table's next values; the record's own are replaced.
  if (uint16_t counter_failure = TakeAutoIncrementValues(dbf)) {
    SetError(counter_failure, "File:  " + dbf.file_name + " [Replace/Append/PutDbfRecord]");
    return;
  }
  HeldFailure failure;
  bool taken_back = false;
  {
    const bool ordered = IndexOrdered();
    IndexWriteProtection protection(ordered, failure);
    const AppendUndo undo = ordered ? PrepareAppendUndo(dbf) : AppendUndo{};
    // No key may point at a record a kill or a full disk could lose: a record held back is
    // written before its keys, or its keys are held behind it.
    const bool written = failure.Run([&] {
      AppendDbfRecord(dbf);
      if (!ordered || error_state.ErrorCode != 0) return;
      if (index_hooks.IndexBeforeKeys) {
        index_hooks.IndexBeforeKeys();
      } else {
        WriteHeldRecords(dbf, " [Replace/Append/PutDbfRecord]");
      }
    });
    FillWholeTyped(*area);
    // Keys of a record that never reached the file would point nowhere; a record some tag could
    // not take is taken back, so that table and tags still agree.
    auto take_back = [&] {
      UndoAppend(dbf, undo);
      taken_back = true;
    };
    try {
      if (ordered && written && !failure.Run([&] { CallIndex(index_hooks.IndexAddKeys); })) take_back();
    } catch (const ESorvelError&) {
      take_back();
      throw;
    }
  }
  if (taken_back) {
    failure.message += " (the record was not added)";
  } else {
    dbf.bof = dbf.eof = false;
  }
  failure.Report();
}

void REPLACE() {
  error_state.ErrorCode = 0;
  Workarea* area = AreaInUse("Replace");
  if (!area) return;
  DbfFile& dbf = area->dbf;
  // An empty table sits at its end-of-file position, record 1; it is still reported as empty.
  if (dbf.current_record < 1 || dbf.record_count == 0) {
    SetError(code::kBeyondRange, "Database " + Quoted(dbf.file_name) + " is empty. [REPLACE]");
    return;
  }
  if (dbf.current_record > dbf.record_count) {
    SetError(code::kBeyondRange, "Database " + Quoted(dbf.file_name) + " is at EOF. [REPLACE]");
    return;
  }
  if (!HoldsRecordLock(*area)) {
    SetError(code::kRecordNotLocked, "Record #" + std::to_string(dbf.current_record) + " in " +
                                         dbf.file_name + " [REPLACE]");
    return;
  }
  const bool ordered = IndexOrdered();
  if (ordered && area->swap.size() < area->typed_size) {
    SetError(code::kInternalError, dbf.file_name + " Swap-buffer NIL. [REPLACE]");
    return;
  }
  SettleTyped(*area);
  HeldFailure failure;
  {
    IndexWriteProtection protection(ordered, failure);
    if (ordered) {
      // The index takes the old keys from the record as stored, then the new values go back:
      // the typed record, and the record's texts, which keep the digits of numbers beyond what
      // a slot holds (two such numbers may share a slot value).
      std::copy(area->typed, area->typed + area->typed_size, area->swap.begin());
      const std::vector<uint8_t> new_texts = dbf.record;
      if (!failure.Run([&] { GetDbfRecord(dbf, dbf.current_record); })) {
        failure.Report();
        return;
      }
      FillWholeTyped(*area);
      CallIndex(index_hooks.IndexBeforeReplace);
      std::copy(area->swap.begin(), area->swap.begin() + area->typed_size, area->typed);
      dbf.record = new_texts;
    }
    sorvel::TypedToRecord(area->layout, area->typed, dbf.record.data());
    if (!ordered || failure.Run([&] { CallIndex(index_hooks.IndexCheckReplace); })) {
      failure.Run([&] { PutDbfRecord(dbf, dbf.current_record); });
      FillWholeTyped(*area);
      if (ordered) CallIndex(index_hooks.IndexAfterReplace);
    } else {
      // Nothing was written: the buffer goes back to what the file holds.
      HeldFailure reread;
      reread.Run([&] { GetDbfRecord(dbf, dbf.current_record); });
    }
  }
  failure.Report();
}

void DeleteRec() {
  error_state.ErrorCode = 0;
  Workarea* area = AreaInUse("DeleteRec");
  if (!area) return;
  if (!HoldsRecordLock(*area)) {
    SetError(code::kRecordNotLocked, area->dbf.file_name + " Record not locked [DeleteRec]");
    return;
  }
  PutFlag(*area, true);
}

void RecallRec() {
  error_state.ErrorCode = 0;
  Workarea* area = AreaInUse("RecallRec");
  if (!area) return;
  if (!HoldsRecordLock(*area)) {
    SetError(code::kRecordNotLocked, "Record not locked [RecallRec]");
    return;
  }
  RefreshCount(*area);
  if (!PutFlag(*area, false)) {
    SetError(code::kInvalidOperation, area->dbf.file_name + " at EOF [RecallRec]");
  }
}

}  // namespace sorvel
