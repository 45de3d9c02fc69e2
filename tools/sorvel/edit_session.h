// edit_session: what the commands that change a table share: opening it shared for editing and
// the ends of a refused or unlockable change.
#pragma once

#include <string>

namespace sorvel::tool {

// Opens the table shared in workarea 1, dates kept with four-digit years; false, with the reason
// on standard error, for a table whose compound index a write would leave stale.
void OpenForEditing(const std::string& table);
// "Lock failed [what]" on standard error; the exit status for it.
int LockFailed(const std::string& what);
// A value or name that cannot be used, on standard error; the exit status for it.
int Refused(const std::string& problem);

}  // namespace sorvel::tool
