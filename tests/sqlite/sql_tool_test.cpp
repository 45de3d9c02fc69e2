/*
 * Runs SQL over dBase tables by two routes: the tool's sql command and the loadable extension
 * inside the sqlite3 shell. Each test builds the movie table in a temporary folder of its own,
 * runs a program on it and compares exit status and output. Where a row is inserted through the
 * shell, the tool then reads the same files, so the change must have reached the table and its
 * tags.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "sqlite/movie_fixture.h"

namespace sorvel {
namespace {

using test::RunTool;

TEST(SqlTool, RunsSqlOverSeveralTablesInEachFormat) {
  test::TempDir dir;
  const std::string movie = test::CreateSqlMovies(dir);
  const std::string people = dir.file("people.dbf");
  ASSERT_EQ(RunTool({"create", people, "name, C, 12, 0", "born, N, 4, 0"}).status, 0);
  ASSERT_EQ(RunTool({"append", people, "name=Scott", "born=1937"}).status, 0);
  ASSERT_EQ(RunTool({"append", people, "name=Cameron", "born=1954"}).status, 0);
  // LIKE ignores ASCII case in SQLite, so 'al%' matches Alien, alien and ALIENS; the join takes
  // each birth year from the second file. ORDER BY fixes the row order the expected texts rely on.
  const std::string join =
      "SELECT m.title, p.born FROM movie m JOIN people p ON p.name = m.director"
      " WHERE m.title LIKE 'al%' ORDER BY m.year";
  struct Case {
    const char* format;
    const char* out;
  };
  const Case cases[] = {
      {"text", "Row 1\n  title Alien\n  born  1937\nRow 2\n  title alien\n  born  1937\n"
               "Row 3\n  title ALIENS\n  born  1954\n"},
      {"csv", "title,born\r\nAlien,1937\r\nalien,1937\r\nALIENS,1954\r\n"},
      {"json", "[\n{\"title\":\"Alien\",\"born\":1937},\n{\"title\":\"alien\",\"born\":1937},\n"
               "{\"title\":\"ALIENS\",\"born\":1954}\n]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const test::ToolRun run = RunTool({"sql", movie, people, join, "--format", c.format});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  const test::ToolRun values =
      RunTool({"sql", movie, "SELECT plot, big, price, premiere FROM movie WHERE rowid = 1", "--format", "json"});
  // The twenty digits of big exceed SQLite's signed 64-bit integer and the precision of a double,
  // so a string is expected. Comparing parsed JSON makes spacing and member order irrelevant.
  EXPECT_EQ(nlohmann::json::parse(values.out)[0],
            nlohmann::json::parse(R"({"plot": "A ship, a crew", "big": "12345678901234567890",
                                      "price": 12.5, "premiere": "1979-05-25"})"));
}

TEST(SqlTool, FailuresHaveTheirExitStatus) {
  test::TempDir dir;
  const std::string movie = test::CreateSqlMovies(dir);
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"sql", movie, "SELEC 1"}, 2, "syntax error"},
      {{"sql", movie, "SELECT nosuch FROM movie"}, 2, "no such column"},
      {{"sql", movie, movie, "SELECT 1"}, 2, "two tables are named movie"},
      {{"sql", dir.file("none.dbf"), "SELECT 1"}, 1, "File not found"},
      {{"sql", "SELECT 1"}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const test::ToolRun run = RunTool(c.arguments);
    EXPECT_EQ(run.status, c.status);
    // An empty message is found in any text, so the case without a table checks the exit status
    // alone.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// The loadable extension in the sqlite3 shell: a count through the title tag, and an insert that
// the tool's check then finds in every tag.
TEST(SqliteExtension, LoadsInTheShellAndSearchesTheTag) {
  test::TempDir dir;
  const std::string movie = test::CreateSqlMovies(dir);
  const std::string preload = SORVEL_SANITIZER_RUNTIME;
  std::vector<std::string> command;
  if (!preload.empty()) {
    // The shell itself is not built with the sanitizers, and leaks on purpose at exit.
    command = {"env", "LD_PRELOAD=" + preload, "ASAN_OPTIONS=detect_leaks=0"};
  }
  // The shell runs the arguments after the database name in order, so the extension must be loaded
  // before the virtual table that uses its dbf module is created.
  for (const std::string& argument :
       {std::string("sqlite3"), std::string(":memory:"), std::string(".load ") + SORVEL_SQLITE_EXTENSION,
        "CREATE VIRTUAL TABLE movie USING dbf('" + movie + "')",
        std::string("EXPLAIN QUERY PLAN SELECT count(*) FROM movie WHERE title = 'Alien'"),
        std::string("INSERT INTO movie (title, year) VALUES ('Alien', 2025)"),
        std::string("SELECT count(*) FROM movie WHERE title = 'Alien'")}) {
    command.push_back(argument);
  }
  const test::ToolRun run = test::RunProgram(command);
  ASSERT_EQ(run.status, 0) << run.err;
  // Index 0 is the scan in natural order; any other number is a search of a tag.
  EXPECT_NE(run.out.find("SCAN movie VIRTUAL TABLE INDEX "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("INDEX 0:"), std::string::npos) << run.out;
  // Searching from the second-last character skips the closing newline and finds the one before
  // the last line. That line is the count: the fixture's Alien plus the inserted one, since = does
  // not match alien.
  EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), "2\n");
  const test::ToolRun check = RunTool({"check", movie});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(RunTool({"find", movie, "YEAR", "2025"}).out, "11\n");
}

}  // namespace
}  // namespace sorvel
