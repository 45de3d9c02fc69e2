// import_note: what makes an import all or none even when it is killed. While an import holds the
// append lock, a note beside the table, .NAME.sorvel-import (NAME the table file's name), holds
// the record count from before it; the note goes once the import is complete or undone. A note
// whose importer is gone (its append lock is free) means the import was interrupted: the next
// command on the table undoes it.
#pragma once

#include <cstdint>
#include <string>

namespace sorvel::tool {

// For the table in the selected workarea, whose append lock is held.
bool WriteImportNote(uint32_t former_count);
void RemoveImportNote();
// Takes the records after `former` out of the index of the selected workarea and cuts the table
// back to that count; the append lock is held. False when an index entry was missing.
bool CutBack(uint32_t former);

// Undoes an interrupted import of `table` (see above); nothing when there is no note, the importer
// is still at work or the table cannot be written.
void UndoInterruptedImport(const std::string& table);

}  // namespace sorvel::tool
