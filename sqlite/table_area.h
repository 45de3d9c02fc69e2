// table_area: a table opened in a workarea of its own, so that the SQL side can read several
// tables, or one table through several cursors, at once; every call acts after Select(number).
#pragma once

#include <string>

namespace sorvel::sql {

// Opens the table shared (read-only unless for writing) in a free workarea, with its production
// index, and returns the workarea's number; `ansi`: the table's text is Windows-1252, not code
// page 850. Failures are raised as ESorvelError.
int OpenTableArea(const std::string& file, bool for_writing, bool ansi);
// Closes the workarea when it holds a table; failures are dropped.
void CloseTableArea(int area);

}  // namespace sorvel::sql
