// table_area: a table opened in a workarea of its own, so that the SQL side can read several
// tables, or one table through several cursors, at once; every call acts after Select(number).
#pragma once

#include <string>

namespace sorvel::sql {

// Opens the table shared (read-only unless for writing) in a free workarea, with its production
// index when asked, and returns the workarea's number; `encoding` names the table's character set,
// or is empty for the caller's setting (the tool's --encoding) or else the one the table declares. Failures are raised as ESorvelError.
int OpenTableArea(const std::string& file, bool for_writing, const std::string& encoding,
                  bool with_index);
// Opens or closes the production index of the selected workarea's table. A walk in natural order
// does better without it: with an index open every move takes the index semaphore.
void UseProductionIndex(bool on);
// Closes the workarea when it holds a table; failures are dropped.
void CloseTableArea(int area);

}  // namespace sorvel::sql
