// extension: the entry point SQLite calls when it loads libsorvel_sqlite.so.
#include <sqlite3ext.h>

#include "dates/date_settings.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "sqlite/dbf_vtab.h"

SQLITE_EXTENSION_INIT1

extern "C" __attribute__((visibility("default"))) int sqlite3_sorvelsqlite_init(
    sqlite3* db, char**, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  using namespace sorvel;
  StartSorvel();
  // The tool's date setting, so that keys come out as the tool's commands make them.
  date_settings.DateFormatCode = 1;
  date_settings.CenturyOn = true;
  // Failures come back as exceptions, which the module turns into SQL errors.
  SetRaiseErrors(true);
  return sql::RegisterDbfModule(db);
}
