// usvfds: opening the table by name and the locked writes.
#include "components/usvfds.h"

#include "components/sv_blob_stream.h"
#include "engine/SvUtils.h"
#include "engine/codepage.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "engine/svdbflow.h"
#include "platform/data/DatabaseError.h"
#include "platform/ui/dialogs.h"

namespace sorvel {
namespace {

// The engine's open settings for one open, put back afterwards whatever happens.
class OpenSettingsScope {
 public:
  OpenSettingsScope(bool compute_record_count, std::optional<uint8_t> open_mode)
      : compute_record_count_(dbf_open_settings.compute_record_count),
        open_mode_(dbf4_settings.open_mode_override) {
    dbf_open_settings.compute_record_count = compute_record_count;
    if (open_mode) dbf4_settings.open_mode_override = open_mode;
  }
  ~OpenSettingsScope() {
    dbf_open_settings.compute_record_count = compute_record_count_;
    dbf4_settings.open_mode_override = open_mode_;
  }
  OpenSettingsScope(const OpenSettingsScope&) = delete;
  OpenSettingsScope& operator=(const OpenSettingsScope&) = delete;

 private:
  bool compute_record_count_;
  std::optional<uint8_t> open_mode_;
};

}  // namespace

void StartFileDatasets() {
  static bool started = false;
  if (started) return;
  started = true;
  StartDatasets();
  if (!dataset_settings.ShowMessage) {
    dataset_settings.ShowMessage = [](const std::string& text) { ShowMessage(text); };
  }
}

// One of the four writes: its tag, lock, engine call, whether it may leave a hidden record, the
// event asked when the lock fails, and the word the message names it by. A post or an insert that
// is given up would lose what the user typed, so it fails instead (silently: the user has been
// told or the event decided), the row staying in its edit state; `keeping_edit` ends its message.
struct TSvFileDataSet::LockedWrite {
  const char* tag;
  bool (*lock)();
  void (*write)();
  bool leaves_hidden_record;
  TSvLockFailedEvent TSvFileDataSet::*on_lock_failed;
  const char* word;
  const char* keeping_edit = nullptr;
};

void TSvFileDataSet::SetExclusive(bool exclusive) {
  if (exclusive == exclusive_) return;
  exclusive_ = exclusive;
  if (Active()) {
    Close();
    Open();
  }
}

std::string TSvFileDataSet::OpenCommand(const std::string& name) const {
  std::string command = name;
  if (exclusive_) command += " EXCLUSIVE";
  const std::string alias = TrimBlanksAndControls(Name);
  if (!alias.empty()) command += " ALIAS " + alias;
  return command;
}

bool TSvFileDataSet::OpenTable(const std::string& name) {
  if (CreateIfNotFound && !FileExists(name) && !CreateTableFromFields()) {
    // Opening goes on and fails in the engine, which says why.
    ShowDatasetMessage(OemToAnsiText("Could not create \"" + DbfFileName() + "\""));
  }
  std::optional<uint8_t> open_mode;
  if (ReadOnly) open_mode = exclusive_ ? kReadOnlyExclusiveMode : kReadOnlySharedMode;
  {
    OpenSettingsScope settings(AutoFixRecCount, open_mode);
    USE(OpenCommand(name));
  }
  if (error_state.ErrorCode != 0) return false;
  try {
    IndexStep();
  } catch (...) {
    // The dataset does not open, so it must not leave its table open in the workarea.
    CheckErrorsOff quiet;
    CloseArea();
    throw;
  }
  return true;
}

void TSvFileDataSet::WriteWithLock(const LockedWrite& write) {
  if (!CanModify() || !SelectArea(write.tag)) return;
  bool retry;
  do {
    retry = false;
    if (write.lock()) {
      write.write();
      if (!write.leaves_hidden_record || !LeaveHiddenRecord()) Unlock();
      return;
    }
    if (const TSvLockFailedEvent& event = this->*write.on_lock_failed) {
      event(*this, retry);
    } else {
      std::string message = std::string("Lock failed [") + write.word + "]";
      if (write.keeping_edit) message += write.keeping_edit;
      ShowDatasetMessage(OemToAnsiText(message));
    }
  } while (retry);
  if (write.keeping_edit) throw EAbort();
}

void TSvFileDataSet::AppendWithLock() {
  WriteWithLock({"s_AppendWithLock", ALock, APPEND, true, &TSvFileDataSet::OnALockFailedOnInsert,
                 "Insert", "; another program is adding a record: try again or press Esc"});
}

void TSvFileDataSet::DeleteWithLock() {
  WriteWithLock({"s_DeleteWithLock", RLock, DeleteRec, true,
                 &TSvFileDataSet::OnRLockFailedOnDelete, "Delete"});
}

void TSvFileDataSet::RestoreWithLock() {
  WriteWithLock({"s_RestoreWithLock", RLock, RecallRec, false,
                 &TSvFileDataSet::OnRLockFailedOnRestore, "Restore"});
}

void TSvFileDataSet::ReplaceWithLock() {
  WriteWithLock({"s_ReplaceWithLock", RLock, REPLACE, true, &TSvFileDataSet::OnRLockFailedOnPost,
                 "Post", "; the record is locked by another program: try again or press Esc"});
}

std::unique_ptr<TStream> TSvFileDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  // Memo text is converted as the records are: by the page the open table turned out to declare.
  const Workarea* area = AreaNo != 0 ? workareas.areas[AreaNo].get() : nullptr;
  return std::make_unique<TSvBlobStream>(field, mode,
                                         area ? area->dbf.oem_codepage : TableLanguage == tlOem);
}

void TSvFileDataSet::SetStoredActive(bool active) { stored_active_ = active; }

void TSvFileDataSet::StoredFormLoaded() {
  Loading = false;
  if (stored_active_) Open();
}

}  // namespace sorvel
