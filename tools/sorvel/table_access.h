// table_access: how the commands reach a table. Locks and sharing conflicts with other programs
// are waited for up to --wait seconds; a table that cannot be opened ends the command with the
// same message and exit status in every command (ToolExit carries the status up to main).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sorvel::tool {

struct ToolSettings {
  double wait_seconds = 10;  // how long a lock or a sharing conflict is waited for; 0 tries once
  bool quiet = false;        // no progress on standard error
};
inline ToolSettings tool_settings;

// The engine's code for the index semaphore's locks and its wait for readers: a lock conflict.
inline constexpr uint16_t kSemaphoreLockFailed = 1202;

// Ends the command with this exit status; what went wrong has already been said.
struct ToolExit {
  int status;
};

// Tries `attempt` again, pausing a little longer each time, until it succeeds or the wait is over.
bool WaitFor(const std::function<bool()>& attempt);

// Runs `open` (a USE or an OpenDbf of `table`) with CheckErrors off, again while another program
// has the table in exclusive use; ends the command when it fails.
void Opening(const std::string& table, const std::function<void()>& open);

enum class TableUse { kRead, kShared, kExclusive };
// Opens the table in workarea 1, waiting out another program's exclusive use; a missing table,
// a table still in use after the wait or another failure end the command.
void OpenTable(const std::string& table, TableUse use);

}  // namespace sorvel::tool
