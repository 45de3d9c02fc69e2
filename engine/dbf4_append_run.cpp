// dbf4_append_run: APPEND for a run of records the caller has already put in the record layout
// (the tool's import), so that no value goes through the typed record to be written. A table
// whose index or autoincrement fields need each record on its own takes them through APPEND one
// at a time; any other gets the whole run in one write.
#include <algorithm>
#include <cstring>

#include "engine/autoincrement.h"
#include "engine/dbf4_internal.h"
#include "engine/svcommon.h"

namespace sorvel {

uint32_t AppendRecords(const uint8_t* records, uint32_t count) {
  error_state.ErrorCode = 0;
  Workarea* area = AreaInUse("Append");
  if (!area || count == 0) return 0;
  DbfFile& dbf = area->dbf;
  const size_t length = dbf.record_length;
  const bool one_by_one = IndexOrdered() || std::any_of(dbf.fields.begin(), dbf.fields.end(), IsAutoIncrement);
  if (one_by_one) {
    for (uint32_t done = 0; done < count; ++done) {
      // The typed record read from the prepared bytes writes them back unchanged.
      std::memcpy(dbf.record.data(), records + done * length, length);
      FillWholeTyped(*area);
      APPEND();
      if (error_state.ErrorCode != 0) return done;
    }
    return count;
  }
  if (!area->exclusive && area->lock_state != LockState::kAppendLock) {
    SetError(code::kAccessDenied, "File must be locked to append: " + dbf.file_name + " [APPEND]");
    return 0;
  }
  RefreshCount(*area);
  AppendDbfRecords(dbf, records, count);
  if (error_state.ErrorCode != 0) return 0;
  FillWholeTyped(*area);
  dbf.bof = dbf.eof = false;
  return count;
}

}  // namespace sorvel
