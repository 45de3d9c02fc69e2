// sql_command: SQL over dBase tables through the dbf virtual table in an in-memory SQLite.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/SvUtils.h"
#include "engine/file_names.h"
#include "sqlite/columns.h"
#include "sqlite/dbf_vtab.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/sql_commands.h"

namespace sorvel::tool {
namespace {

using Json = nlohmann::ordered_json;
using Database = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;
using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Commas, quotes and line breaks are what would split or end a field, so text without them goes
// out bare. Otherwise it is wrapped in quotes and each inner quote is doubled: say "hi" becomes
// "say ""hi""". Empty text stays bare too, so in CSV a NULL and an empty string look alike.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

std::string ColumnText(sqlite3_stmt* statement, int n) {
  // The text is fetched before its byte count, because sqlite3_column_text may convert the value
  // and the count must describe the converted form. Passing the count keeps any NUL bytes inside
  // the value; a null pointer, as for SQL NULL, gives an empty string.
  const unsigned char* text = sqlite3_column_text(statement, n);
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, n))
              : std::string();
}

Json ColumnJson(sqlite3_stmt* statement, int n) {
  switch (sqlite3_column_type(statement, n)) {
    case SQLITE_NULL:
      return nullptr;
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement, n);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, n);
    default:
      return ColumnText(statement, n);
  }
}

// The rows of one statement in the format asked for; false when a step failed.
bool PrintRows(sqlite3* db, sqlite3_stmt* statement, const std::string& format) {
  const int count = sqlite3_column_count(statement);
  std::vector<std::string> names;
  size_t width = 0;
  for (int n = 0; n < count; ++n) {
    names.push_back(sqlite3_column_name(statement, n));
    width = std::max(width, names.back().size());
  }
  // A statement that returns no columns, such as CREATE, prints no header line in CSV. In JSON
  // each statement prints its own array, so the same statement yields [].
  if (format == "csv" && count > 0) {
    for (int n = 0; n < count; ++n) std::cout << (n ? "," : "") << CsvField(names[n]);
    std::cout << "\r\n";
  }
  if (format == "json") std::cout << "[";
  int64_t row = 0;
  int result;
  while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    ++row;
    if (format == "csv") {
      for (int n = 0; n < count; ++n) std::cout << (n ? "," : "") << CsvField(ColumnText(statement, n));
      std::cout << "\r\n";
    } else if (format == "json") {
      Json record = Json::object();
      for (int n = 0; n < count; ++n) record[names[n]] = ColumnJson(statement, n);
      // The separator goes before each record, not after it, so no comma trails the last one. The
      // replace handler keeps dump from throwing on bytes that are not valid UTF-8.
      std::cout << (row > 1 ? ",\n" : "\n")
                << record.dump(-1, ' ', false, Json::error_handler_t::replace);
    } else {
      std::cout << "Row " << row << "\n";
      for (int n = 0; n < count; ++n) {
        std::cout << "  " << names[n] << std::string(width - names[n].size(), ' ') << " "
                  << ColumnText(statement, n) << "\n";
      }
    }
  }
  if (format == "json") std::cout << (row ? "\n]\n" : "]\n");
  if (result != SQLITE_DONE) {
    std::cerr << "sorvel: " << sqlite3_errmsg(db) << "\n";
    return false;
  }
  return true;
}

}  // namespace

int SqlCommand(const std::vector<std::string>& tables, const std::string& sql,
               const std::string& format) {
  sqlite3* opened = nullptr;
  if (sqlite3_open(":memory:", &opened) != SQLITE_OK) {
    std::cerr << "sorvel: cannot open an in-memory SQLite database\n";
    // SQLite may hand back a handle even when opening fails, and it still has to be closed.
    sqlite3_close(opened);
    return kExitEngine;
  }
  Database db(opened, sqlite3_close);
  sql::RegisterDbfModule(db.get());
  std::set<std::string> names;
  for (const std::string& table : tables) {
    const std::string name = BaseNameOf(table);
    // SQLite compares table names without regard to case, so stock and STOCK would collide; the
    // upper-cased set catches that before CREATE does.
    if (!names.insert(UpperText(name)).second) {
      std::cerr << "sorvel: two tables are named " << name << "\n";
      return kExitUsage;
    }
    const std::string create = "CREATE VIRTUAL TABLE " + sql::QuoteIdentifier(name) +
                               " USING dbf(" + sql::QuoteText(table) + ")";
    char* error = nullptr;
    if (sqlite3_exec(db.get(), create.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::cerr << "sorvel: " << (error ? error : sqlite3_errmsg(db.get())) << "\n";
      sqlite3_free(error);
      return std::filesystem::exists(table) ? kExitEngine : kExitNotFound;
    }
  }
  const char* rest = sql.c_str();
  while (*rest) {
    sqlite3_stmt* prepared = nullptr;
    // Each pass compiles one statement and moves rest past it. Compiling them one at a time, after
    // the previous one has run, lets a later statement use a table that an earlier one created.
    if (sqlite3_prepare_v2(db.get(), rest, -1, &prepared, &rest) != SQLITE_OK) {
      std::cerr << "sorvel: " << sqlite3_errmsg(db.get()) << "\n";
      sqlite3_finalize(prepared);
      return kExitUsage;
    }
    if (!prepared) continue;  // a comment or blanks
    // The statement is finalized at the end of each pass, before db closes; sqlite3_close refuses
    // a connection that still has open statements.
    Statement statement(prepared, sqlite3_finalize);
    if (!PrintRows(db.get(), statement.get(), format)) return kExitEngine;
  }
  return kExitOk;
}

}  // namespace sorvel::tool
