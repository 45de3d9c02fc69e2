// dbf4_internal: helpers the dbf4 files share; not part of the engine's interface.
#pragma once

#include <string>

#include "engine/dbf4.h"

namespace sorvel {

// Fails with "No database in use" for the selected workarea; null.
Workarea* NoAreaInUse(const char* operation);
// The selected workarea's table, or null after failing with "No database in use". A table in use
// means the engine has started, so the usual call costs one look at the table.
inline Workarea* AreaInUse(const char* operation) {
  if (Workarea* area = CurrentWorkarea()) return area;
  return NoAreaInUse(operation);
}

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

// After a move: RecordToTyped of the workarea, or in convert-on-read mode only the deletion flag
// and a new move generation.
void FillTyped(Workarea& area);
void FillWholeTyped(Workarea& area);  // every slot now, in either mode
void ConvertSlot(Workarea& area, size_t i);  // slot i (from 0) from the record buffer, now
// Field n's slot (0: the deletion flag), converted first when it is stale.
inline uint8_t* SlotOf(Workarea& area, int n) {
  if (n == 0) return area.typed;
  const size_t i = static_cast<size_t>(n - 1);
  if (!area.SlotCurrent(i)) ConvertSlot(area, i);
  return area.typed + area.layout.slots[i].typed_offset;
}
void BlankRecord(Workarea& area);  // the record buffer blank, the whole typed record from it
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
