// dbf4_internal: helpers the dbf4 files share; not part of the engine's interface.
#pragma once

#include <string>

#include "engine/dbf4.h"

namespace sorvel {

// The selected workarea's table, or null after failing with "No database in use".
Workarea* AreaInUse(const char* operation);

inline bool IsVisible(const Workarea& area) {
  return !(area.ignore_deleted && area.dbf.record[0] == kDeletedFlag);
}

inline bool IndexOrdered() {
  return index_hooks.present && index_hooks.IndexOrderActive && index_hooks.IndexOrderActive();
}

// Calls an index slot when it is filled.
template <typename Slot, typename... Args>
void CallIndex(Slot slot, Args... args) {
  if (slot) slot(args...);
}

void FillTyped(Workarea& area);   // RecordToTyped of the workarea
void BlankRecord(Workarea& area);  // the record buffer blank, the typed record from it
// The end-of-file position: a blank record numbered record count + 1, both flags set.
void EnterEofPosition(Workarea& area, bool ordered);

// The record count from the file size in shared use; another program may have appended. Only
// whole records count, so a record cut short by a program that died is left out. Under our own
// append lock it is taken once.
void RefreshCount(Workarea& area);

// Releases every lock the workarea holds; 0 or the code of the last release that failed.
uint16_t ReleaseLocks(Workarea& area);
// Writes what the table's file state asks (header, end-of-file byte) and closes the file, then
// forgets the workarea's locks. In shared use the count is refreshed and written under the append
// lock, so neither a stale count nor the end-of-file byte lands over another program's records.
void CloseTableFile(Workarea& area);

}  // namespace sorvel
