// vtab_update: INSERT, UPDATE and DELETE through the virtual table: the engine's append, replace
// and delete in a workarea of their own, under its locks, values read as the tool's append and
// replace read theirs.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/dbf4.h"
#include "index/svndx.h"
#include "sqlite/table_area.h"
#include "sqlite/vtab_table.h"
#include "tools/sorvel/field_values.h"

SQLITE_EXTENSION_INIT3

namespace sorvel::sql::vtab {

int Fail(sqlite3_vtab* table, const std::string& message, int code) {
  sqlite3_free(table->zErrMsg);
  table->zErrMsg = sqlite3_mprintf("%s", message.c_str());
  return code;
}

namespace {

// The connection's busy timeout in milliseconds.
int BusyTimeout(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  int milliseconds = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA busy_timeout", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    milliseconds = sqlite3_column_int(statement, 0);
  }
  sqlite3_finalize(statement);
  return milliseconds;
}

// Tries the lock until it is had or the busy timeout has passed.
bool LockWithin(bool (*lock)(), int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (lock()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A value from SQL in the form the tool's value reader takes: numbers as decimals, logicals as
// true or false, NULL as empty (a blank text or date, no memo, 0 or false).
std::string ValueText(sqlite3_value* value, const Column& column) {
  if (sqlite3_value_type(value) == SQLITE_NULL) return "";
  if (column.kind == ColumnKind::kLogical && sqlite3_value_type(value) != SQLITE_TEXT) {
    return sqlite3_value_double(value) != 0 ? "true" : "false";
  }
  const unsigned char* text = sqlite3_value_text(value);
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_value_bytes(value)) : "";
}

// Whether the SQL value is what the current record already holds, so that an UPDATE does not
// write a memo again that it did not change.
bool Unchanged(sqlite3_value* value, const Column& column) {
  const Value current = ReadValue(column);
  switch (current.kind) {
    case Value::Kind::kNull:
      return sqlite3_value_type(value) == SQLITE_NULL;
    case Value::Kind::kInteger:
      return sqlite3_value_type(value) == SQLITE_INTEGER && sqlite3_value_int64(value) == current.integer;
    case Value::Kind::kReal:
      return sqlite3_value_type(value) == SQLITE_FLOAT && sqlite3_value_double(value) == current.real;
    case Value::Kind::kText:
      return sqlite3_value_type(value) == SQLITE_TEXT && ValueText(value, column) == current.text;
  }
  return false;
}

std::string RecordName(const Table& table, uint32_t record) {
  return "record " + std::to_string(record) + " of " + table.file;
}

// The workarea writes go through: opened for writing on the first one, in natural order so that
// records are reached by number.
void SelectWriteArea(Table& table) {
  if (table.write_area == 0) {
    table.write_area = OpenTableArea(table.file, true, table.encoding, true);
    if (IndexIsOpen()) Set_Order_To(0);
  }
  Select(table.write_area);
  RefreshRecCount();
}

// Goes to the record and locks it, then reads it again: what another program wrote first counts.
int LockRecord(Table& table, sqlite3_int64 record) {
  if (record < 1 || record > RecCount()) return Fail(&table, "no " + RecordName(table, static_cast<uint32_t>(record)), SQLITE_NOTFOUND);
  GO(static_cast<int32_t>(record));
  if (!LockWithin(RLock, BusyTimeout(table.db))) {
    return Fail(&table, "Lock failed [" + RecordName(table, static_cast<uint32_t>(record)) + "]", SQLITE_BUSY);
  }
  GO(static_cast<int32_t>(record));
  return SQLITE_OK;
}

// The values of an INSERT or UPDATE (argv[2] on: the columns, then _deleted) that change the
// current record; false and the reason for one that cannot be stored.
bool ChangedValues(const Table& table, sqlite3_value** argv, bool insert, std::vector<tool::FieldValue>& values,
                   std::string& problem) {
  for (size_t n = 0; n < table.columns.size(); ++n) {
    const Column& column = table.columns[n];
    sqlite3_value* value = argv[2 + n];
    if (insert ? sqlite3_value_type(value) == SQLITE_NULL : Unchanged(value, column)) continue;
    if (column.kind == ColumnKind::kMemo && !tool::WritableField(Field(column.field), problem)) return false;
    values.push_back({column.field, ValueText(value, column)});
  }
  sqlite3_value* deleted = argv[2 + table.columns.size()];
  if (sqlite3_value_type(deleted) != SQLITE_NULL) {
    const bool on = sqlite3_value_int(deleted) != 0;
    if (insert || on != (*FieldAddress(0) != 0)) values.push_back({0, on ? "true" : "false"});
  }
  return tool::CheckValues(values, problem);
}

}  // namespace

int Update(sqlite3_vtab* vtab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
  Table& table = *static_cast<Table*>(vtab);
  return Guarded(vtab, [&] {
    SelectWriteArea(table);
    std::vector<tool::FieldValue> values;
    std::string problem;
    if (argc == 1) {  // DELETE: the record is marked, as dBase deletes
      if (const int result = LockRecord(table, sqlite3_value_int64(argv[0])); result != SQLITE_OK) return result;
      DeleteRec();
      Unlock();
      return SQLITE_OK;
    }
    const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
    if (insert ? sqlite3_value_type(argv[1]) != SQLITE_NULL
               : sqlite3_value_int64(argv[1]) != sqlite3_value_int64(argv[0])) {
      return Fail(vtab, "dbf: the rowid is the record number, which the table chooses", SQLITE_CONSTRAINT);
    }
    if (insert) {
      ClearRecord();
      if (!ChangedValues(table, argv, true, values, problem)) return Fail(vtab, problem, SQLITE_CONSTRAINT);
      if (!LockWithin(ALock, BusyTimeout(table.db))) {
        return Fail(vtab, "Lock failed [append to " + table.file + "]", SQLITE_BUSY);
      }
      if (!tool::PutValues(values, problem)) {
        Unlock();
        return Fail(vtab, problem, SQLITE_CONSTRAINT);
      }
      APPEND();
      *rowid = RecNo();
      Unlock();
      return SQLITE_OK;
    }
    if (const int result = LockRecord(table, sqlite3_value_int64(argv[0])); result != SQLITE_OK) return result;
    const bool ok = ChangedValues(table, argv, false, values, problem) && tool::PutValues(values, problem);
    if (ok && !values.empty()) REPLACE();
    Unlock();
    return ok ? SQLITE_OK : Fail(vtab, problem, SQLITE_CONSTRAINT);
  });
}

}  // namespace sorvel::sql::vtab
