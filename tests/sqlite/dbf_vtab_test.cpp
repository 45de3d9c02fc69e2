/*
 * Tests the SQLite module that presents a DBF file as a virtual table: column types, nulls,
 * deleted records, options and errors, and above all that index searches return the same rows as
 * scans. The fixture makes the movie table, opens an in-memory database and registers the module
 * with it; Create then attaches the file as the table movie. Query turns results and failures
 * alike into text, so that the tests compare strings.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "sqlite/dbf_vtab.h"
#include "sqlite/movie_fixture.h"

namespace sorvel {
namespace {

class DbfVtabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartLikeTheTool();
    table = test::CreateSqlMovies(dir);
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sql::RegisterDbfModule(db), SQLITE_OK);
  }
  // This runs even when an ASSERT has ended SetUp early; sqlite3_close does nothing for a null
  // handle. It refuses to close while statements are open, so Query has to finalize what it
  // prepares.
  void TearDown() override { sqlite3_close(db); }

  // Each row's columns joined by "|", NULL as "~"; rows joined by newlines. Failures as "error: ...".
  std::string Query(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    // A failed prepare leaves the statement null, so there is nothing to finalize before this
    // return.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      return std::string("error: ") + sqlite3_errmsg(db);
    }
    std::string rows;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
      if (!rows.empty()) rows += "\n";
      for (int n = 0; n < sqlite3_column_count(statement); ++n) {
        const unsigned char* text = sqlite3_column_text(statement, n);
        // A null pointer here is how SQL NULL arrives; it must stay distinct from an empty string,
        // which gives no text at all.
        rows += (n ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : "~");
      }
    }
    // An error replaces the rows gathered so far, so a query that breaks off halfway cannot pass
    // for a short result.
    if (result != SQLITE_DONE) rows = std::string("error: ") + sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return rows;
  }
  // The rows a scan finds: SQLite offers the table no constraint from inside a CASE, and compares
  // there as it does outside.
  std::string Scanned(const std::string& where) {
    // The CASE has no ELSE, so a condition that is false or null yields NULL and WHERE drops the
    // row, just as it would without the CASE.
    const std::string sql = "SELECT rowid FROM movie WHERE CASE WHEN " + where + " THEN 1 END ORDER BY rowid";
    // The plan must name index 0, the module's scan. Otherwise the comparison would set one tag
    // search against another and prove nothing.
    EXPECT_NE(Query("EXPLAIN QUERY PLAN " + sql).find("INDEX 0:"), std::string::npos);
    return Query(sql);
  }
  struct SearchCase {
    const char* where;
    bool indexed;  // a tag answers it
  };
  template <size_t N>
  void ExpectSearchesAgreeWithScans(const SearchCase (&cases)[N]) {
    for (const SearchCase& c : cases) {
      SCOPED_TRACE(c.where);
      const std::string where = c.where;
      const std::string plan = Query("EXPLAIN QUERY PLAN SELECT rowid FROM movie WHERE " + where);
      // Checked both ways: a search marked as indexed must not scan, and one marked false must
      // scan.
      EXPECT_EQ(plan.find("INDEX 0:") == std::string::npos, c.indexed) << plan;
      // A tag delivers rows in key order and a scan in record order, so both are sorted by rowid
      // before they are compared.
      EXPECT_EQ(Query("SELECT rowid FROM movie WHERE " + where + " ORDER BY rowid"), Scanned(where));
    }
  }
  // The options go straight after the file name and must bring their own comma, as in ",
  // deleted=show".
  void Create(const std::string& options = "") {
    ASSERT_EQ(Query("CREATE VIRTUAL TABLE movie USING dbf('" + table + "'" + options + ")"), "");
  }

  test::TempDir dir;
  std::string table;
  sqlite3* db = nullptr;
};

TEST_F(DbfVtabTest, ColumnsCarryTheFieldTypesAndBlankValuesAreNull) {
  Create();
  EXPECT_EQ(Query("SELECT name, type, hidden FROM pragma_table_xinfo('movie')"),
            "title|TEXT|0\nyear|INTEGER|0\ncolor|INTEGER|0\nplot|TEXT|0\npremiere|TEXT|0\n"
            "price|REAL|0\nbig|TEXT|0\ndirector|TEXT|0\n_deleted|INTEGER|1");
  // Record 1 has its fields filled, record 3 has big blanked, and in record 8 only the year has a
  // value. Blank fields must come out as NULL, not as 0 or empty text.
  EXPECT_EQ(Query("SELECT rowid, title, year, color, plot, premiere, price, big, typeof(price),"
                  " typeof(big), _deleted FROM movie WHERE rowid IN (1, 3, 8)"),
            "1|Alien|1979|1|A ship, a crew|1979-05-25|12.5|12345678901234567890|real|text|0\n"
            "3|alien|1981|0|lower case|~|1.25|~|real|null|0\n"
            "8|~|1999|~|~|~|~|~|null|null|0");
  EXPECT_EQ(Query("SELECT title FROM movie WHERE rowid = 6"), "Été");
}

TEST_F(DbfVtabTest, DeletedRecordsAreHiddenUnlessShown) {
  Create();
  EXPECT_EQ(Query("SELECT count(*) FROM movie"), "9");
  // Record 2 is in the file but marked deleted, so asking for it by number must hide it just as a
  // scan does.
  EXPECT_EQ(Query("SELECT count(*) FROM movie WHERE rowid = 2"), "0");
  EXPECT_EQ(Query("SELECT count(*) FROM movie WHERE title = 'Alien'"), "1");
  ASSERT_EQ(Query("DROP TABLE movie"), "");
  Create(", deleted=show");
  EXPECT_EQ(Query("SELECT rowid, director, _deleted FROM movie WHERE title = 'Alien'"),
            "1|Scott|0\n2|Deleted|1");
  EXPECT_EQ(Query("SELECT count(*) FROM movie"), "10");
}

// Every search gives the rows a scan gives, and the searches that a tag can answer use it.
TEST_F(DbfVtabTest, TagSearchesFindWhatAScanFinds) {
  Create();
  // The rowid cases count as indexed because they avoid the scan too. Record 2 is deleted and 99
  // lies past the ten records, so both must agree with the scan on finding nothing.
  const SearchCase cases[] = {
      {"title = 'Alien'", true},        {"title = 'alien'", true},
      {"title = 'Été'", true},          {"title = 'Alien '", true},
      {"title = ''", true},             {"title = 'an Alien title longer than its field'", true},
      {"title LIKE 'ali%'", true},      {"title LIKE 'été%'", true},
      {"title LIKE 'ALIEN'", true},     {"title LIKE '%en'", true},
      {"title LIKE 'a_ien%'", true},    {"title > 'B'", true},
      {"title >= 'Alien'", true},       {"title > 'Alien'", true},
      {"title < 'B'", true},            {"title <= 'Alien'", true},
      {"title BETWEEN 'ALIENS' AND 'Brazil'", true},
      {"title > 5", true},              {"title < 5", true},
      {"title < 'Été'", true},          {"title >= 'Zz'", true},
      {"rowid = 3", true},              {"rowid = 2", true},
      {"rowid = 99", true},             {"title IS NULL", false},
      {"director = 'Scott'", true},     {"director LIKE 'sc%'", false},
      {"year = 1979", true},
  };
  ExpectSearchesAgreeWithScans(cases);
  // SQLite's LIKE ignores case for ASCII letters, so the pattern fits Alien, alien, ALIENS and
  // Alien³. Record 2 fits as well but is deleted.
  EXPECT_EQ(Query("SELECT rowid FROM movie WHERE title LIKE 'ali%' ORDER BY rowid"), "1\n3\n4\n10");
  // BETWEEN compares bytes, with capitals before small letters: ALIENS comes before Alien, while
  // alien sorts after Brazil and is left out.
  EXPECT_EQ(Query("SELECT title FROM movie WHERE title BETWEEN 'ALIENS' AND 'Brazil' ORDER BY 1"),
            "ALIENS\nAlien\nAlien³\nBrazil");
}

TEST_F(DbfVtabTest, NumberAndDateTagsFindWhatAScanFinds) {
  // The fixture's own tags have no plain PREMIERE key and none on PRICE or BIG. These are added
  // before the table is attached; the equality search on big is still expected to scan.
  const test::ToolRun index = test::RunTool({"index", table, "YEAR,F,F,YEAR", "", "PREMIERE,F,F,PREMIERE", "",
                                             "PRICE,F,F,PRICE", "", "BACKWARDS,T,F,BIG", ""});
  ASSERT_EQ(index.status, 0) << index.err;
  Create();
  const SearchCase cases[] = {
      {"year = 1979", true},          {"year = 1979.0", true},       {"year = 1979.5", true},
      {"year = '1979'", true},        {"year > 1985", true},         {"year >= 1985", true},
      {"year < 1980", true},          {"year BETWEEN 1980 AND 1986", true},
      {"year > 1e20", true},          {"year < -5", true},           {"year IS NULL", false},
      {"premiere = '1979-05-25'", true}, {"premiere > '1980-01-01'", true},
      {"premiere < '1980'", true},    {"premiere BETWEEN '1974-01-01' AND '1985-12-31'", true},
      {"premiere = 'x'", true},       {"premiere <= '1986-07-18'", true},
      {"price = 12.5", true},         {"price > 1.24", true},        {"price < 3", true},
      {"price = 1.25", true},         {"price >= 3", true},          {"price < 0", true},
      {"big = '12345678901234567890'", false},
  };
  ExpectSearchesAgreeWithScans(cases);
  // The years found are 1981, 1986, 1985 and 1983. The record for 1980 lies in the range too but
  // is deleted.
  EXPECT_EQ(Query("SELECT rowid FROM movie WHERE year BETWEEN 1980 AND 1986 ORDER BY rowid"), "3\n4\n5\n7");
  EXPECT_EQ(Query("SELECT rowid FROM movie WHERE premiere > '1980-01-01' ORDER BY rowid"), "4\n5");
}

TEST_F(DbfVtabTest, JoinsOpenACursorPerSide) {
  Create();
  // Both sides read the same file at once, so each cursor must keep its own position. Records 1
  // and 3 have the director Scott; upper case plus "S" makes ALIENS of either title, which is
  // record 4.
  EXPECT_EQ(Query("SELECT a.rowid, b.rowid FROM movie a JOIN movie b ON b.title = upper(a.title) || 'S'"
                  " WHERE a.director = 'Scott' ORDER BY 1, 2"),
            "1|4\n3|4");
}

// The table's text is the page it declares (code page 850 here) unless the option names another:
// the same bytes then read as other characters, and searches look for those.
TEST_F(DbfVtabTest, TheEncodingOptionChoosesTheCodePage) {
  Create(", encoding=cp1252");
  const std::string title = Query("SELECT title FROM movie WHERE rowid = 6");
  EXPECT_NE(title, "Été");
  EXPECT_EQ(Query("SELECT count(*) FROM movie WHERE title = 'Été'"), "0");
  // The title as read under cp1252 goes back in as the key and must turn into the same bytes to
  // find record 6. Zardoz is plain ASCII, the same in both code pages.
  EXPECT_EQ(Query("SELECT rowid FROM movie WHERE title = '" + title + "'"), "6");
  EXPECT_EQ(Query("SELECT rowid FROM movie WHERE title = 'Zardoz'"), "9");
}

TEST_F(DbfVtabTest, BadArgumentsAreSqlErrors) {
  struct Case {
    std::string arguments;
    const char* message;
  };
  const Case cases[] = {
      {"", "USING dbf('TABLE.dbf'"},
      {"'" + dir.file("none.dbf") + "'", "File not found"},
      {"'" + table + "', encoding=koi8", "unknown option \"encoding=koi8\""},
      {"'" + table + "', deleted", "unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string result = Query("CREATE VIRTUAL TABLE t USING dbf(" + c.arguments + ")");
    EXPECT_NE(result.find(c.message), std::string::npos) << result;
  }
}

}  // namespace
}  // namespace sorvel
