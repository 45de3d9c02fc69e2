// import_note: the note of a running import, and undoing one that was killed.
#include "tools/sorvel/import_note.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/dbf4.h"
#include "engine/file_names.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "tools/sorvel/commands.h"

namespace sorvel::tool {
namespace {

namespace fs = std::filesystem;

// The note sits in the table's own directory under a hidden name: data/CUST.DBF gives
// data/.CUST.DBF.sorvel-import. Writing, removing and undoing all build the name here, so a change
// to it leaves older notes unfound.
std::string NoteOf(const std::string& table_file) {
  const fs::path path(table_file);
  return (path.parent_path() / ("." + path.filename().string() + ".sorvel-import")).string();
}

std::string SelectedNote() { return NoteOf(CurrentWorkarea()->dbf.file_name); }

}  // namespace

bool WriteImportNote(uint32_t former_count) {
  const std::string note = SelectedNote();
  {
    // The inner block closes the stream, handing the count to the system before fsync runs on a
    // second descriptor for the same file.
    std::ofstream out(note, std::ios::trunc);
    out << former_count << "\n";
    if (!out) return false;
  }
  const int descriptor = ::open(note.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  ::close(descriptor);
  return synced;
}

void RemoveImportNote() {
  std::error_code ignored;
  fs::remove(SelectedNote(), ignored);
}

bool CutBack(uint32_t former) {
  Workarea& area = *CurrentWorkarea();
  bool keys_removed = true;
  // Walks from the last record down to former + 1, so with 100 before and 103 now it visits 103,
  // 102 and 101. This comes before the truncation, while the records can still be read.
  for (uint32_t record = RecCount(); record > former; --record) {
    Dbf4RawGo(static_cast<int32_t>(record));
    // The call stands first in the condition, so one failed removal does not stop the keys of the
    // remaining records from being taken out.
    keys_removed = RemoveRecordKeys() && keys_removed;
  }
  error_state.ErrorCode = 0;
  DbfFile& dbf = area.dbf;
  // Widening the count makes the product 64-bit. A 129-byte header and 100 records of 20 bytes end
  // at 2129.
  const uint64_t end = dbf.header_length + uint64_t{former} * dbf.record_length;
  const bool cut = dbf.file.Truncate(end) == 0;
  dbf.record_count = former;
  dbf.current_record = former;
  dbf.file_state = kStateAppended;  // the count and the end-of-file byte are written at close
  return cut && keys_removed;
}

void UndoInterruptedImport(const std::string& table) {
  const std::string full = ExpandName(ForceExtension(table, "DBF"));
  const std::string note = NoteOf(full);
  std::error_code ignored;
  if (!fs::exists(note, ignored)) return;
  uint32_t former = 0;
  {
    std::ifstream in(note);
    // Without a readable count there is nothing to cut back to, so the table and the note are left
    // alone.
    if (!(in >> former)) return;
  }
  CheckErrorsOff quiet;
  error_state.ErrorCode = 0;
  Select(1);
  try {
    USE(full);
  } catch (const ESorvelError&) {
  }
  if (error_state.ErrorCode != 0 || !CurrentWorkarea()) {
    error_state.ErrorCode = 0;
    return;
  }
  // The importer holds the append lock until its note is gone.
  if (ALock()) {
    try {
      // CutBack removes keys from the open index, so the index has to be opened first. On an error
      // here the note stays and a later command can try again.
      if (HasProductionIndex(CurrentWorkarea()->dbf)) SetIndexTo("");
      if (error_state.ErrorCode == 0) {
        Set_Order_To(0);
        const uint32_t count = RecCount();
        // A count no higher than the noted one means no record was added, and only the note has to
        // go.
        const bool undone = count <= former || CutBack(former);
        RemoveImportNote();
        std::cerr << "sorvel: undid an interrupted import into " << table << " (" << (count > former ? count - former : 0)
                  << " records)" << (undone ? "" : "; its index may need sorvel reindex") << "\n";
      }
    } catch (const ESorvelError&) {
    }
    error_state.ErrorCode = 0;
    Unlock();
  }
  CloseArea();
  error_state.ErrorCode = 0;
}

}  // namespace sorvel::tool
