/*
 * Writes to a dBase table through SQLite's virtual table and reads the outcome back with the
 * command-line tool, so that a value has to be in the files and not just in the SQLite connection.
 * The fixture gives each test a fresh table and an in-memory database with the module registered.
 * The tests cover successful changes with their tags, refused values, and locks held by another
 * process. Exec keeps the last error text in message, which the checks then read.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "sqlite/dbf_vtab.h"
#include "sqlite/movie_fixture.h"
#include "support/held_lock.h"

extern char** environ;

namespace sorvel {
namespace {

using nlohmann::json;
using test::RunTool;

class VtabWritesTest : public ::testing::Test {
 protected:
  // The order matters: the table must exist before the virtual table names it, and the module must
  // be registered on this connection before CREATE VIRTUAL TABLE can find dbf.
  void SetUp() override {
    test::StartLikeTheTool();
    table = test::CreateSqlMovies(dir);
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sql::RegisterDbfModule(db), SQLITE_OK);
    ASSERT_EQ(Exec("CREATE VIRTUAL TABLE movie USING dbf('" + table + "')"), SQLITE_OK);
  }
  // Runs before the members are destroyed, so the database is closed while the temporary folder
  // still exists. Closing a null handle does nothing, which covers a SetUp that stopped early.
  void TearDown() override { sqlite3_close(db); }

  // Replaces message on each call, leaving it empty after success. SQLite allocates the error
  // text, so it is copied first and released with sqlite3_free, which accepts null.
  int Exec(const std::string& sql) {
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    message = error ? error : "";
    sqlite3_free(error);
    return result;
  }
  // Dumps the whole table and searches by record number, so records marked as deleted are found
  // too. Without a match the result is a JSON null.
  json Record(int n) {
    const test::ToolRun run = RunTool({"dump", table, "--format", "json"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const json& record : json::parse(run.out)) {
      if (record["_recno"] == n) return record;
    }
    return nullptr;
  }
  void ExpectTagsValid() {
    const test::ToolRun check = RunTool({"check", table});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }

  test::TempDir dir;
  std::string table;
  sqlite3* db = nullptr;
  std::string message;
};

TEST_F(VtabWritesTest, InsertUpdateAndDeleteKeepEveryTag) {
  ASSERT_EQ(Exec("INSERT INTO movie (title, year, color, plot, premiere, price, director)"
                 " VALUES ('Zulu', 1964, 1, 'Rorke''s Drift', '1964-01-22', 3.5, 'Endfield')"),
            SQLITE_OK)
      << message;
  EXPECT_EQ(sqlite3_last_insert_rowid(db), 11);
  const json zulu = Record(11);
  EXPECT_EQ(zulu["TITLE"], "Zulu");
  EXPECT_EQ(zulu["PLOT"], "Rorke's Drift");
  EXPECT_EQ(zulu["PREMIERE"], "1964-01-22");
  EXPECT_EQ(zulu["PRICE"], 3.5);
  EXPECT_EQ(zulu["COLOR"], true);
  ExpectTagsValid();
  EXPECT_EQ(RunTool({"find", table, "TITLE", "Zulu", "--exact"}).out, "11\n");

  ASSERT_EQ(Exec("UPDATE movie SET title = 'Alien (1979)', plot = 'Nostromo' WHERE rowid = 1"), SQLITE_OK) << message;
  EXPECT_EQ(Record(1)["TITLE"], "Alien (1979)");
  EXPECT_EQ(Record(1)["PLOT"], "Nostromo");
  EXPECT_EQ(Record(1)["YEAR"], 1979);
  // Setting _deleted and running DELETE are expected to have the same effect: the record keeps its
  // number and is marked as deleted.
  ASSERT_EQ(Exec("UPDATE movie SET _deleted = 1 WHERE director = 'Gilliam'"), SQLITE_OK) << message;
  ASSERT_EQ(Exec("DELETE FROM movie WHERE title LIKE 'zar%'"), SQLITE_OK) << message;
  EXPECT_EQ(Record(5)["_deleted"], true);
  EXPECT_EQ(Record(9)["_deleted"], true);
  ExpectTagsValid();
  EXPECT_EQ(RunTool({"find", table, "UTITLE", "ALIEN (1979)", "--exact"}).out, "1\n");

  // An update that changes nothing leaves the memo where it was.
  const uintmax_t memo_size = std::filesystem::file_size(dir.file("movie.dbt"));
  // SQLite hands a virtual table's update a value for each column, plot included, so the file size
  // shows whether the unchanged memo was stored again.
  ASSERT_EQ(Exec("UPDATE movie SET year = year WHERE rowid = 1"), SQLITE_OK) << message;
  EXPECT_EQ(std::filesystem::file_size(dir.file("movie.dbt")), memo_size);
}

TEST_F(VtabWritesTest, ValuesThatDoNotFitAreRefusedAndNothingIsWritten) {
  const auto before = test::ReadFileBytes(table);
  struct Case {
    const char* sql;
    const char* message;
  };
  // The title has 30 characters, the year five digits, and 30 February is well formed but not in
  // the calendar. A rowid cannot be chosen or changed, because it is the record's position in the
  // table.
  const Case cases[] = {
      {"INSERT INTO movie (title) VALUES ('a title far longer than twenty')", "text too long for TITLE"},
      {"INSERT INTO movie (year) VALUES (12345)", "number too wide for YEAR"},
      {"INSERT INTO movie (premiere) VALUES ('1979-02-30')", "not a date"},
      {"INSERT INTO movie (rowid, title) VALUES (99, 'x')", "the rowid is the record number"},
      {"UPDATE movie SET rowid = 99 WHERE rowid = 1", "the rowid is the record number"},
      {"UPDATE movie SET color = 'perhaps' WHERE rowid = 1", "not true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_NE(Exec(c.sql), SQLITE_OK);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }
  EXPECT_EQ(test::ReadFileBytes(table), before);
}

using test::HeldLock;

TEST_F(VtabWritesTest, ALockHeldPastTheBusyTimeoutIsBusy) {
  // The constructor returns once the tool has said its first line, so the lock is in place before
  // the update starts. The 30 seconds outlast the test's waits; the destructor ends the process
  // sooner.
  HeldLock record({"lock", table, "1", "--hold", "30"});
  ASSERT_EQ(record.said(), "locked\n");
  ASSERT_EQ(Exec("PRAGMA busy_timeout = 200"), SQLITE_OK);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exec("UPDATE movie SET year = 2000 WHERE rowid = 1"), SQLITE_BUSY);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_NE(message.find("Lock failed [record 1 of"), std::string::npos) << message;
  // Record 1 is still locked here, so this success shows that a record lock does not block changes
  // to other records.
  EXPECT_EQ(Exec("UPDATE movie SET year = 2000 WHERE rowid = 3"), SQLITE_OK) << message;

  HeldLock append({"lock", table, "--append", "--hold", "30"});
  ASSERT_EQ(append.said(), "locked\n");
  EXPECT_EQ(Exec("INSERT INTO movie (title) VALUES ('Blocked')"), SQLITE_BUSY);
  EXPECT_NE(message.find("Lock failed [append to"), std::string::npos) << message;
}

}  // namespace
}  // namespace sorvel
