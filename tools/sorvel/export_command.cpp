// export_command: placeholder while the exports are written.
#include "tools/sorvel/commands.h"
#include "tools/sorvel/sql_commands.h"

namespace sorvel::tool {
int ExportCommand(const std::string&, const ExportOptions&) { return kExitUsage; }
}  // namespace sorvel::tool
