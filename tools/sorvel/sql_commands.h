// sql_commands: sorvel sql and sorvel export, the tool's SQL side (the work is in sqlite/).
#pragma once

#include <string>
#include <vector>

namespace sorvel::tool {

// Runs the SQL over the tables, each registered under its base name, in an in-memory SQLite;
// the rows in the dump formats (text, csv, json).
int SqlCommand(const std::vector<std::string>& tables, const std::string& sql,
               const std::string& format);

struct ExportOptions {
  std::string target;      // sqlite:FILE or postgresql:CONNINFO
  std::string table_name;  // empty: the table's base name
  bool with_deleted = false;
  bool quiet = false;
};
int ExportCommand(const std::string& table, const ExportOptions& options);

}  // namespace sorvel::tool
