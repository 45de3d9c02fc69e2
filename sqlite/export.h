// export: a dBase table copied into a database table with exact types (columns.h), its records
// streamed in natural order, and each tag of its production index made an SQL index where it can
// be translated (tag_translation.h). The target is written in one transaction: a failure leaves
// it as it was. Deleted records are left out unless asked for, then with a "deleted" column.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sqlite/columns.h"

namespace sorvel::sql {

struct ExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ExportSettings {
  std::string table_name;  // the target table; empty: the table's base name in lower case
  bool with_deleted = false;
  std::function<void(uint64_t done, uint64_t total)> progress;  // now and then while copying
  std::function<void(const std::string& note)> note;           // a tag skipped or changed
};

struct ExportResult {
  uint64_t records = 0;
  int indexes = 0;
};

// What a target database does with the export; each step throws ExportError on failure.
class ExportWriter {
 public:
  virtual ~ExportWriter() = default;
  virtual Target target() const = 0;
  virtual void Begin(const std::string& create_table, const std::string& table,
                     const std::vector<Column>& columns, bool with_deleted) = 0;
  // One record's values in column order, then the deletion flag when it is exported.
  virtual void Row(const std::vector<Value>& values, bool deleted) = 0;
  virtual void EndRows() = 0;
  // False and the reason when the target refuses the index; the export goes on without it.
  virtual bool CreateIndex(const std::string& create_index, std::string& problem) = 0;
  virtual void Commit() = 0;
};

ExportResult Export(const std::string& table, ExportWriter& writer, const ExportSettings& settings);

// The writers: a file made or opened by SQLite, and a PostgreSQL server through libpq.
ExportResult ExportToSqlite(const std::string& table, const std::string& file,
                            const ExportSettings& settings);
ExportResult ExportToPostgresql(const std::string& table, const std::string& conninfo,
                                const ExportSettings& settings);

}  // namespace sorvel::sql
