// export_command: sorvel export, a table into SQLite or PostgreSQL, with a progress bar on a
// terminal. The connection string is never printed: it may hold a password.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "engine/svcommon.h"
#include "sqlite/export.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/sql_commands.h"

namespace sorvel::tool {
namespace {

// Redraws one line in place: the carriage return goes back to its start and the fixed width covers
// the previous bar. Callers keep done at or below total, as a larger value would make the count of
// blanks negative.
void DrawProgress(uint64_t done, uint64_t total) {
  constexpr int kWidth = 40;
  // Division rounds down, so the bar fills only at the end: 199 of 200 gives 7960 / 200 = 39
  // marks. An empty table counts as full, which also avoids dividing by zero.
  const int filled = total ? static_cast<int>(done * kWidth / total) : kWidth;
  std::fprintf(stderr, "\r[%s%s] %llu/%llu", std::string(filled, '#').c_str(),
               std::string(kWidth - filled, ' ').c_str(), static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(total));
  if (done == total) std::fputc('\n', stderr);
}

}  // namespace

int ExportCommand(const std::string& table, const ExportOptions& options) {
  struct Kind {
    const char* prefix;
    sql::ExportResult (*run)(const std::string&, const std::string&, const sql::ExportSettings&);
  };
  static const Kind kKinds[] = {{"sqlite:", sql::ExportToSqlite}, {"postgresql:", sql::ExportToPostgresql}};
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds) {
    // rfind from position 0 matches only at the very start, so a prefix later in the target does
    // not count.
    if (options.target.rfind(k.prefix, 0) == 0) kind = &k;
  }
  if (!kind) {
    std::cerr << "sorvel: --to takes sqlite:FILE or postgresql:CONNINFO\n";
    return kExitUsage;
  }
  if (!std::filesystem::exists(table)) {
    std::cerr << "sorvel: no table " << table << "\n";
    return kExitNotFound;
  }
  sql::ExportSettings settings;
  settings.table_name = options.table_name;
  settings.with_deleted = options.with_deleted;
  // Without a terminal the callback stays unset, keeping carriage returns out of redirected
  // output; notes are still printed under quiet.
  if (!options.quiet && isatty(STDERR_FILENO)) settings.progress = DrawProgress;
  settings.note = [](const std::string& note) { std::cerr << "sorvel: " << note << "\n"; };
  try {
    // The exporter gets the target without its prefix: sqlite:out.db becomes out.db.
    const sql::ExportResult result =
        kind->run(table, options.target.substr(std::string(kind->prefix).size()), settings);
    std::cout << result.records << " records, " << result.indexes << " indexes\n";
  } catch (const sql::ExportError& e) {
    std::cerr << "sorvel: export failed: " << e.what() << "\n";
    return kExitEngine;
  }
  return kExitOk;
}

}  // namespace sorvel::tool
