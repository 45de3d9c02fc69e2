// vtab_table: what the virtual table's callbacks share: the table a CREATE VIRTUAL TABLE made,
// and turning the engine's failures into SQL errors.
#pragma once

#include <sqlite3ext.h>

#include <exception>
#include <string>
#include <vector>

#include "sqlite/columns.h"

namespace sorvel::sql::vtab {

// A tag that can answer constraints on one column.
struct SearchTag {
  int order = 0;  // the tag's number in the production index
  int column = 0;
  bool upper = false;
  bool descending = false;
  char type = 'C';  // of the field: C, N (also F) or D
};

struct Table : sqlite3_vtab {
  sqlite3* db = nullptr;
  std::string file;
  std::string encoding;       // the option's character set; empty: the one the table declares
  bool hide_deleted = true;
  std::vector<Column> columns;
  std::vector<SearchTag> tags;
  int write_area = 0;  // the workarea writes go through, opened on the first write
};

// The message on the table and the code, for SQLite to report.
int Fail(sqlite3_vtab* table, const std::string& message, int code = SQLITE_ERROR);

// Runs one callback's work, turning the engine's failures into an SQL error on `table`.
template <typename Work>
int Guarded(sqlite3_vtab* table, Work work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return Fail(table, e.what());
  }
}

// xUpdate: INSERT, UPDATE and DELETE.
int Update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid);

}  // namespace sorvel::sql::vtab
