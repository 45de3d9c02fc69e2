// export_sqlite: the SQLite writer: one transaction, one prepared INSERT with bound values.
#include <sqlite3.h>

#include "sqlite/export.h"

namespace sorvel::sql {
namespace {

// Holds one database handle and one prepared INSERT for the whole export. Begin starts the
// transaction, creates the table and then prepares the INSERT, which needs the table to exist; Row
// binds, steps and resets that statement for each record. Until Commit succeeds open_transaction_
// stays set, and the destructor then rolls back whatever was written.
class SqliteWriter : public ExportWriter {
 public:
  explicit SqliteWriter(const std::string& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // SQLite usually returns a handle even when opening fails. The message belongs to it and is
      // copied before the close, which must happen here because the destructor does not run after
      // a throwing constructor.
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw ExportError("cannot open " + file + ": " + message);
    }
  }
  ~SqliteWriter() override {
    // The statement goes first: sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(insert_);
    if (open_transaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

  Target target() const override { return Target::kSqlite; }

  void Begin(const std::string& create_table, const std::string& table, const std::vector<Column>& columns,
             bool with_deleted) override {
    // Pages stay in memory up to a bound rather than being written as the cache fills.
    Run("PRAGMA cache_size = -65536");
    Run("BEGIN");
    open_transaction_ = true;
    Run(create_table);
    std::string insert = "INSERT INTO " + QuoteIdentifier(table) + " VALUES (";
    const size_t count = columns.size() + (with_deleted ? 1 : 0);
    // Two columns and the deletion flag give "?, ?, ?".
    for (size_t n = 0; n < count; ++n) insert += n ? ", ?" : "?";
    insert += ")";
    if (sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr) != SQLITE_OK) Fail();
    with_deleted_ = with_deleted;
  }

  void Row(const std::vector<Value>& values, bool deleted) override {
    // SQLite numbers parameters from 1, hence the increment before each bind.
    int n = 0;
    for (const Value& value : values) {
      ++n;
      switch (value.kind) {
        case Value::Kind::kNull:
          sqlite3_bind_null(insert_, n);
          break;
        case Value::Kind::kInteger:
          sqlite3_bind_int64(insert_, n, value.integer);
          break;
        case Value::Kind::kReal:
          sqlite3_bind_double(insert_, n, value.real);
          break;
        case Value::Kind::kText:
          // SQLITE_STATIC makes no copy, so the text must stay alive until the step below, within
          // this same call.
          sqlite3_bind_text(insert_, n, value.text.data(), static_cast<int>(value.text.size()), SQLITE_STATIC);
          break;
      }
    }
    if (with_deleted_) sqlite3_bind_int(insert_, ++n, deleted);
    if (sqlite3_step(insert_) != SQLITE_DONE) Fail();
    // A stepped statement takes no new bindings until it is reset.
    sqlite3_reset(insert_);
  }

  void EndRows() override {}

  bool CreateIndex(const std::string& create_index, std::string& problem) override {
    char* error = nullptr;
    // No savepoint is needed: a refused CREATE INDEX normally undoes only itself and leaves the
    // transaction open.
    if (sqlite3_exec(db_, create_index.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
    problem = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    return false;
  }

  void Commit() override {
    Run("COMMIT");
    // Reached only when COMMIT succeeded; a failed one throws with the flag still set, so the
    // destructor rolls back.
    open_transaction_ = false;
  }

 private:
  [[noreturn]] void Fail() { throw ExportError(sqlite3_errmsg(db_)); }
  void Run(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      throw ExportError(message);
    }
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  bool open_transaction_ = false;
  bool with_deleted_ = false;
};

}  // namespace

ExportResult ExportToSqlite(const std::string& table, const std::string& file, const ExportSettings& settings) {
  SqliteWriter writer(file);
  return Export(table, writer, settings);
}

}  // namespace sorvel::sql
