/*
 * Checks how dBase tag expressions are turned into SQL for PostgreSQL and SQLite indexes. Keys go
 * through TranslateKey and FOR conditions through TranslateCondition, both against the same small
 * set of columns. Each table row gives either the exact SQL expected or, with empty SQL, a part of
 * the reason for refusing the expression.
 */
#include "sqlite/tag_translation.h"

#include <gtest/gtest.h>

namespace sorvel::sql {
namespace {

// The types matter as much as the names: they decide that PLOT, a memo, is refused as a key, that
// TITLE+YEAR cannot be joined, and that COLOR alone can be a condition.
std::vector<Column> MovieColumns() {
  return ColumnsOf({{"TITLE", 'C', 20, 0}, {"YEAR", 'N', 4, 0}, {"COLOR", 'L', 1, 0},
                    {"PLOT", 'M', 10, 0}, {"PREMIERE", 'D', 8, 0}, {"DIRECTOR", 'C', 12, 0}});
}

TEST(TagTranslation, KeysBecomeIndexExpressionsOrAreRefusedWithTheReason) {
  struct Case {
    const char* key;
    Target target;
    const char* sql;  // empty: refused, with `problem` in the reason
    const char* problem;
  };
  const Target pg = Target::kPostgresql, lite = Target::kSqlite;
  // A lone DTOS becomes the bare date column, because dates sort as their YYYYMMDD texts do;
  // joined to other text it needs real formatting, which is expected for SQLite and refused for
  // PostgreSQL. Quotes inside literals are doubled, so x'y becomes 'x''y' and SQL text within a
  // dBase literal stays part of the literal.
  const Case cases[] = {
      {"TITLE", pg, "\"title\"", ""},
      {"upper( title )", pg, "upper(\"title\")", ""},
      {"LOWER(TITLE)", lite, "lower(\"title\")", ""},
      {"DIRECTOR+TITLE", pg, "(\"director\" || \"title\")", ""},
      {"DIRECTOR+UPPER(TITLE)+\"x'y\"", pg, "((\"director\" || upper(\"title\")) || 'x''y')", ""},
      {"DTOS(PREMIERE)", pg, "\"premiere\"", ""},
      {"DTOS(PREMIERE)+TITLE", lite, "(strftime('%Y%m%d', \"premiere\") || \"title\")", ""},
      {"DTOS(PREMIERE)+TITLE", pg, "", "DTOS inside an expression"},
      {"STR(YEAR,4)+TITLE", pg, "(lpad(round(\"year\"::numeric, 0)::text, 4) || \"title\")", ""},
      {"STR(YEAR,6,1)", lite, "printf('%6.1f', \"year\")", ""},
      {"SUBSTR(TITLE,2,3)", pg, "substr(\"title\", 2, 3)", ""},
      {"LEFT(TITLE,3)", lite, "substr(\"title\", 1, 3)", ""},
      {"LEFT(TITLE,3)", pg, "left(\"title\", 3)", ""},
      {"RIGHT(TITLE,2)", pg, "right(\"title\", 2)", ""},
      {"TRIM(DIRECTOR)+TITLE", pg, "(rtrim(\"director\") || \"title\")", ""},
      {"YEAR*2-1", pg, "((\"year\" * 2) - 1)", ""},
      {"SOUNDEX(TITLE)", pg, "", "SOUNDEX"},
      {"PLOT", pg, "", "memo field PLOT"},
      {"TITLE+YEAR", pg, "", "+ of these types"},
      {"OTHER->TITLE", pg, "", "another table"},
      {"NOSUCH", pg, "", "no field NOSUCH"},
      {"UPPER(TITLE", pg, "", "\")\" expected"},
      {"TITLE\"; DROP TABLE x; --", pg, "", "unexpected"},
      {"TITLE+\"'); DROP TABLE x; --\"", pg, "(\"title\" || '''); DROP TABLE x; --')", ""},
      {"TITLE+\"open", pg, "", "without its closing quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Translation t = TranslateKey(c.key, MovieColumns(), c.target);
    EXPECT_EQ(t.sql, c.sql);
    // For rows that translate, the expected problem is empty and matches any text, so the SQL
    // comparison above carries the check.
    EXPECT_NE(t.problem.find(c.problem), std::string::npos) << t.problem;
  }
  EXPECT_TRUE(TranslateKey("TITLE", MovieColumns(), Target::kSqlite).plain_column);
  EXPECT_FALSE(TranslateKey("UPPER(TITLE)", MovieColumns(), Target::kSqlite).plain_column);
}

TEST(TagTranslation, ForConditionsBecomePartialIndexConditions) {
  struct Case {
    const char* condition;
    Target target;
    const char* sql;
    const char* problem;
  };
  const Target pg = Target::kPostgresql, lite = Target::kSqlite;
  // A prefix test takes its length from the literal: "Ali" gives substr(..., 1, 3). The length
  // counts characters, so the Windows-1252 literal also gives 3 although its UTF-8 form has five
  // bytes. With a column on the right there is no literal to measure, and TITLE=DIRECTOR is
  // refused.
  const Case cases[] = {
      {"COLOR", pg, "\"color\"", ""},
      {".NOT. COLOR .AND. YEAR >= 1980", pg, "((NOT \"color\") AND (\"year\" >= 1980))", ""},
      {"YEAR#1979 .OR. COLOR=.T.", pg, "((\"year\" <> 1979) OR (\"color\" = TRUE))", ""},
      {"COLOR=.T.", lite, "(\"color\" = 1)", ""},
      // dBase's = on texts holds when the left side begins with the right one.
      {"TITLE=\"Ali\"", pg, "(substr(\"title\", 1, 3) = 'Ali')", ""},
      {"TITLE=\"\xC9t\xE9\"", pg,  // tag expressions are Windows-1252 text
       "(substr(\"title\", 1, 3) = 'Été')", ""},
      {"TITLE==\"Alien\"", pg, "(\"title\" = 'Alien')", ""},
      {"TITLE=DIRECTOR", pg, "", "literal on its right"},
      {"YEAR", pg, "", "not logical"},
      {"TITLE $ \"x\"", pg, "", "unexpected"},
      {"YEAR > \"1980\"", pg, "", "different types"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    const Translation t = TranslateCondition(c.condition, MovieColumns(), c.target);
    EXPECT_EQ(t.sql, c.sql);
    EXPECT_NE(t.problem.find(c.problem), std::string::npos) << t.problem;
  }
}

}  // namespace
}  // namespace sorvel::sql
