/*
 * Runs the tool's export command on the movie table and checks what arrives in an SQLite file or a
 * PostgreSQL server. Each test makes its table in its own temporary folder, exports it and reads
 * the target back through SqliteQuery or the psql program. Besides the values, the tests check
 * column types, the indexes made from tags, exit statuses and messages. The PostgreSQL test starts
 * a private server and skips itself when that is not possible.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "sqlite/movie_fixture.h"
#include "sqlite/private_cluster.h"

namespace sorvel {
namespace {

using test::RunTool;

// Rows of an SQLite file's query, columns joined by "|", NULL as "~".
std::string SqliteQuery(const std::string& file, const std::string& sql) {
  sqlite3* db = nullptr;
  // Read-only mode keeps a query from creating the file when an export has written none.
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  std::string rows;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    rows = std::string("error: ") + sqlite3_errmsg(db);
  }
  // After a failed prepare the statement is null: the loop is skipped, finalizing does nothing,
  // and the error text stays in rows.
  while (statement && sqlite3_step(statement) == SQLITE_ROW) {
    if (!rows.empty()) rows += "\n";
    for (int n = 0; n < sqlite3_column_count(statement); ++n) {
      const unsigned char* text = sqlite3_column_text(statement, n);
      rows += (n ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : "~");
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

TEST(ExportToSqlite, CopiesTypesValuesAndTags) {
  test::TempDir dir;
  const std::string movie = test::CreateSqlMovies(dir);
  const std::string file = dir.file("out.db");
  const test::ToolRun run = RunTool({"export", movie, "--to", "sqlite:" + file});
  ASSERT_EQ(run.status, 0) << run.err;
  // Ten records less the deleted one make 9, and each of the fixture's seven tags becomes an
  // index.
  EXPECT_EQ(run.out, "9 records, 7 indexes\n");
  EXPECT_EQ(SqliteQuery(file, "SELECT name, type FROM pragma_table_info('movie')"),
            "title|varchar(20)\nyear|INTEGER\ncolor|boolean\nplot|TEXT\npremiere|date\nprice|REAL\n"
            "big|TEXT\ndirector|varchar(12)");
  // The deleted record 2 is not copied and the later rows close up, so row 7 here is record 8 of
  // the table, the one with only a year.
  EXPECT_EQ(SqliteQuery(file, "SELECT rowid, title, year, color, plot, premiere, price, big, typeof(big)"
                              " FROM movie WHERE rowid IN (1, 7)"),
            "1|Alien|1979|1|A ship, a crew|1979-05-25|12.5|12345678901234567890|text\n"
            "7|~|1999|~|~|~|~|~|null");
  // A function or a joined key becomes an expression index, a descending tag gets DESC, and a FOR
  // condition becomes the WHERE of a partial index. DTOS(PREMIERE) turns into the plain column, as
  // ISO dates sort in the same order as its text.
  EXPECT_EQ(SqliteQuery(file, "SELECT sql FROM sqlite_master WHERE type = 'index' ORDER BY name"),
            "CREATE INDEX \"movie_bydir\" ON \"movie\" (((\"director\" || \"title\")))\n"
            "CREATE INDEX \"movie_colour\" ON \"movie\" (\"title\") WHERE \"color\"\n"
            "CREATE INDEX \"movie_director\" ON \"movie\" (\"director\" DESC)\n"
            "CREATE INDEX \"movie_prem\" ON \"movie\" (\"premiere\")\n"
            "CREATE INDEX \"movie_title\" ON \"movie\" (\"title\")\n"
            "CREATE INDEX \"movie_utitle\" ON \"movie\" ((upper(\"title\")))\n"
            "CREATE INDEX \"movie_year\" ON \"movie\" (\"year\")");
  // SQLite uses an expression index only when the query contains the same expression, so this
  // shows that the translated key is usable.
  EXPECT_NE(SqliteQuery(file, "EXPLAIN QUERY PLAN SELECT title FROM movie WHERE upper(title) = 'ALIEN'")
                .find("USING INDEX movie_utitle"),
            std::string::npos);

  // Again, with the deleted record and under another name, beside the first table.
  const test::ToolRun again =
      RunTool({"export", movie, "--to", "sqlite:" + file, "--table", "all movies", "--with-deleted"});
  ASSERT_EQ(again.status, 0) << again.err;
  // With deleted records included, the table has an extra column named deleted; its sum counts the
  // one marked record among the ten.
  EXPECT_EQ(SqliteQuery(file, "SELECT count(*), sum(deleted) FROM \"all movies\""), "10|1");
  EXPECT_EQ(SqliteQuery(file, "SELECT director FROM \"all movies\" WHERE deleted"), "Deleted");
  // The table itself and its seven indexes make 8 entries.
  EXPECT_EQ(SqliteQuery(file, "SELECT count(*) FROM sqlite_master WHERE tbl_name = 'all movies'"), "8");

  // A table that is there already is left as it was.
  const test::ToolRun refused = RunTool({"export", movie, "--to", "sqlite:" + file});
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
  EXPECT_EQ(SqliteQuery(file, "SELECT count(*) FROM movie"), "9");
}

TEST(ExportToSqlite, NamesTagsItCannotTranslateAndRefusesBadTargets) {
  test::TempDir dir;
  const std::string movie = test::CreateSqlMovies(dir);
  // SOUND calls a function that the export does not translate, and ONCE is a tag that the export
  // reports as UNIQUE. Neither makes the export fail: it must end with status 0 and name both on
  // the error output, even with --quiet.
  ASSERT_EQ(RunTool({"index", movie, "TITLE,F,F,TITLE", "", "SOUND,F,F,SOUNDEX(TITLE)", "", "ONCE,F,T,TITLE", ""})
                .status,
            0);
  const test::ToolRun run = RunTool({"export", movie, "--to", "sqlite:" + dir.file("out.db"), "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("tag SOUND (SOUNDEX(TITLE)) skipped: the function SOUNDEX"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("tag ONCE is UNIQUE"), std::string::npos) << run.err;
  // ONCE is reported but still gets its index, while SOUND is skipped.
  EXPECT_EQ(SqliteQuery(dir.file("out.db"), "SELECT count(*) FROM sqlite_master WHERE name = 'movie_once'"), "1");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  // The status tells the failures apart: 2 for a target of unknown form, 1 for a missing source
  // table, 3 for a target that cannot be opened, reached or read.
  const Case cases[] = {
      {{"export", movie, "--to", "mysql:x"}, 2, "--to takes sqlite:FILE or postgresql:CONNINFO"},
      {{"export", dir.file("none.dbf"), "--to", "sqlite:x.db"}, 1, "no table"},
      {{"export", movie, "--to", "sqlite:" + dir.file("no/such/folder.db")}, 3, "cannot open"},
      {{"export", movie, "--to", "postgresql:host=/nonexistent password=secret"}, 3, "cannot connect"},
      {{"export", movie, "--to", "postgresql:password secret"}, 3, "cannot read the PostgreSQL connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[3]);
    const test::ToolRun failed = RunTool(c.arguments);
    EXPECT_EQ(failed.status, c.status);
    EXPECT_NE(failed.err.find(c.message), std::string::npos) << failed.err;
    // Two of the targets contain the word secret as a password. No message may repeat it, whether
    // the connection text could be read or not.
    EXPECT_EQ(failed.err.find("secret"), std::string::npos) << failed.err;
  }
}

TEST(ExportToPostgresql, CopiesIntoARealServer) {
  test::TempDir dir;
  const std::string movie = test::CreateSqlMovies(dir);
  test::PrivateCluster cluster;
  // GTEST_SKIP returns from the test, so nothing below runs without a server.
  if (!cluster.unavailable().empty()) GTEST_SKIP() << cluster.unavailable();
  const test::ToolRun run = RunTool({"export", movie, "--to", "postgresql:" + cluster.conninfo()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "9 records, 7 indexes\n");
  EXPECT_EQ(cluster.Psql("SELECT count(*) FROM movie"), "9");
  // psql prints NULL as nothing, so the 1999 row is only its year between bars. The price reads
  // 12.50, not 12.5, because numeric(8,2) keeps both decimals.
  EXPECT_EQ(cluster.Psql("SELECT title, year, color, plot, premiere, price, big, director FROM movie"
                         " WHERE year IN (1979, 1981, 1999) ORDER BY year"),
            "Alien|1979|t|A ship, a crew|1979-05-25|12.50|12345678901234567890|Scott\n"
            "alien|1981|f|lower case||1.25||Scott\n"
            "|1999||||||");
  // Of the nine records copied, 3, 6, 7, 8 and 10 have no premiere, which gives 5; only 1, 3 and 5
  // have a price, which leaves 6. Title and color are missing in record 8 alone.
  EXPECT_EQ(cluster.Psql("SELECT count(*) FILTER (WHERE title IS NULL), count(*) FILTER (WHERE premiere IS NULL),"
                         " count(*) FILTER (WHERE price IS NULL), count(*) FILTER (WHERE color IS NULL) FROM movie"),
            "1|5|6|1");  // empty CSV values store blank fields
  EXPECT_EQ(cluster.Psql("SELECT title FROM movie WHERE year = 1990"), "Été");
  const std::string described = cluster.Psql("\\d movie");
  // PostgreSQL prints index expressions in its own form, with varchar columns cast to text, so the
  // expected lines contain ::text.
  for (const char* line : {"title|character varying(20)", "year|integer", "color|boolean", "plot|text",
                           "premiere|date", "price|numeric(8,2)", "big|numeric(20,0)",
                           "\"movie_title\" btree (title)", "\"movie_utitle\" btree (upper(title::text))",
                           "\"movie_bydir\" btree ((director::text || title::text))",
                           "\"movie_prem\" btree (premiere)", "\"movie_colour\" btree (title) WHERE color",
                           "\"movie_director\" btree (director DESC)"}) {
    EXPECT_NE(described.find(line), std::string::npos) << line << " in\n" << described;
  }
  // "Movie" is a second table beside movie: PostgreSQL folds unquoted names to lower case, so the
  // query below has to quote it.
  const test::ToolRun with_deleted =
      RunTool({"export", movie, "--to", "postgresql:" + cluster.conninfo(), "--table", "Movie", "--with-deleted"});
  ASSERT_EQ(with_deleted.status, 0) << with_deleted.err;
  EXPECT_EQ(cluster.Psql("SELECT count(*), count(*) FILTER (WHERE deleted) FROM \"Movie\""), "10|1");
}

}  // namespace
}  // namespace sorvel
