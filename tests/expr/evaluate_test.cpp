// Evaluation: every operator and function on the people table, fields of every type, blank
// tables, and the evaluation errors.
#include <gtest/gtest.h>

#include "dates/TimeDate.h"
#include "engine/svcommon.h"
#include "expr/SvParser.h"
#include "expr/expr_fixture.h"
#include "support/test_support.h"

namespace sorvel::test {
namespace {

// One expression with the result_type and the ResultAsText text it must give. The texts are
// borrowed pointers, so a temporary string may supply one only within the full expression that
// calls ExpectCases.
struct Case {
  const char* text;
  char type;
  const char* value;
};

class EvaluateTest : public ::testing::Test {
 protected:
  // date_settings and error_state are shared between tests, so both start from a known state; a
  // CenturyOn left set by one test would change DTOC in the next.
  void SetUp() override {
    ResetErrorState();
    date_settings = DateSettings{};
    OpenPeople(tables_);
  }
  void TearDown() override { date_settings = DateSettings{}; }

  // Runs the cases in order on the current record. A text that does not compile ends the helper at
  // ASSERT_NE and skips the cases after it, while a wrong type or value lets the loop go on. The
  // error code is not cleared between cases, so an evaluation error can show up again on the cases
  // that follow.
  void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      CheckErrorsOff quiet;
      CompiledExpr* handle = AssignExpr(c.text);
      ASSERT_NE(handle, nullptr) << error_state.ErrorMessage;
      EXPECT_EQ(handle->result_type, c.type);
      Evaluate(handle);
      EXPECT_EQ(ResultAsText(*handle), c.value);
      EXPECT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
      FreeExpr(handle);
    }
  }

  ExprTables tables_;
};

// The = operator compares on the length of the right text, so NAME = "SMI" holds but "SM" = NAME
// does not; == also counts the padding, hence the TRIM. Minus moves the trailing blanks of the
// left text to the end: "AB " - "CD" gives "ABCD ". An empty text equals the start of every text,
// yet $ never finds it.
TEST_F(EvaluateTest, TextOperators) {
  ExpectCases({
      {"NAME = \"SMI\"", 'L', ".T."},       {"NAME = \"\"", 'L', ".T."},
      {"\"\" = \"\"", 'L', ".T."},          {"\"SM\" = NAME", 'L', ".F."},
      {"NAME == \"SMITH\"", 'L', ".F."},    {"TRIM(NAME) == \"SMITH\"", 'L', ".T."},
      {"\"MIT\" $ NAME", 'L', ".T."},       {"\"\" $ NAME", 'L', ".F."},
      {"\"AB \" - \"CD\"", 'C', "ABCD "},   {"\"AB \" + \"CD\"", 'C', "AB CD"},
      {"NAME - \"!\"", 'C', "SMITH!     "}, {"'ABC' = 'AB'", 'L', ".T."},
      {"'ABC' <> 'AB'", 'L', ".F."},        {"'AB' # 'AB'", 'L', ".F."},
      {"'AB' < 'ABC'", 'L', ".T."},         {"'B' > 'ABC'", 'L', ".T."},
      {"'AB' <= 'AB'", 'L', ".T."},         {"'AB' >= 'ABC'", 'L', ".F."},
      {"CHR(200) > 'z'", 'L', ".T."},  // bytes compare unsigned
  });
}

// Several values pin precedence. Powers group from the left, so 2 ^ 3 ^ 2 is 8 ^ 2 = 64, and the
// sign binds tighter than the power, so -2 ^ 2 is 4. With .OR. taken before .AND. the mixed case
// would end in .F. instead of .T.
TEST_F(EvaluateTest, NumberAndLogicalOperators) {
  ExpectCases({
      {"1 + 2 * 3", 'N', "7"},
      {"(1 + 2) * 3", 'N', "9"},
      {"10 - 4 - 3", 'N', "3"},
      {"7 / 2", 'N', "3.5"},
      {"2 ^ 3 ^ 2", 'N', "64"},
      {"2 ** 3", 'N', "8"},
      {"-2 ^ 2", 'N', "4"},
      {"2 ^ -1", 'N', "0.5"},
      {"(-2) ^ 3", 'N', "-8"},
      {"-AMOUNT", 'N', "-123.45"},
      {"+AMOUNT", 'N', "123.45"},
      {"1 + 1 = 2", 'L', ".T."},
      {"1 < 2 .AND. 2 < 3", 'L', ".T."},
      {"1 = 1 .OR. 1 = 2 .AND. 1 = 2", 'L', ".T."},
      {"'A' $ 'XAY' = .T.", 'L', ".T."},
      {".NOT. PAID", 'L', ".F."},
      {".NOT. PAID = .F.", 'L', ".T."},
      {".NOT.(PAID)", 'L', ".F."},
      {"PAID .AND. .F.", 'L', ".F."},
      {"PAID .or. .f.", 'L', ".T."},
      {"PAID = .T.", 'L', ".T."},
      {"PAID <> .T.", 'L', ".F."},
      {"1.5 > 1 .AND. 2 >= 2 .AND. 2 <= 2 .AND. 1 <> 2 .AND. 1 # 2", 'L', ".T."},
      {"1E3 + 0", 'N', "1000"},
  });
}

// A date and a number give a date, two dates give a number of days. BIRTH is 19980315, so BIRTH -
// 15 steps back over the month boundary to 19980228.
TEST_F(EvaluateTest, DateOperators) {
  ExpectCases({
      {"BIRTH + 30 - BIRTH", 'N', "30"},
      {"BIRTH + 1", 'D', "19980316"},
      {"1 + BIRTH", 'D', "19980316"},
      {"BIRTH - 15", 'D', "19980228"},
      {"BIRTH = BIRTH", 'L', ".T."},
      {"BIRTH > CTOD('01/01/98')", 'L', ".T."},
      {"BIRTH < CTOD('01/01/98')", 'L', ".F."},
      {"BIRTH <> BIRTH + 1", 'L', ".T."},
      {"BIRTH >= BIRTH .AND. BIRTH <= BIRTH", 'L', ".T."},
  });
}

// An empty date has no day number to count from: a difference with one is 0 and a shifted one
// stays blank. That is why CTOD('') - DATE() > 30 is false whatever today is.
TEST_F(EvaluateTest, EmptyDatesStayEmptyInArithmetic) {
  ExpectCases({
      {"CTOD('') - CTOD('01/01/98')", 'N', "0"},
      {"CTOD('01/01/98') - CTOD('')", 'N', "0"},
      {"CTOD('') - DATE() > 30", 'L', ".F."},
      {"CTOD('') + 5", 'D', "        "},
      {"5 + CTOD('')", 'D', "        "},
      {"CTOD('') - 5", 'D', "        "},
      {"DTOS(CTOD('') - 5)", 'C', "        "},
  });
}

// A sign belongs to the number only directly after the E: 1E-2 is 0.01, but in 2E3-1 the exponent
// is already complete, so the minus subtracts and gives 1999. An E without digits adds nothing, so
// 1E - 2 is 1 - 2.
TEST_F(EvaluateTest, NumberLiterals) {
  ExpectCases({
      {"1E-2", 'N', "0.01"},       {"1E+2", 'N', "100"},       {"1.5E2", 'N', "150"},
      {"2E3-1", 'N', "1999"},      {"1e-2 * 100", 'N', "1"},   {".5", 'N', "0.5"},
      {".5 + .25", 'N', "0.75"},   {"-.5", 'N', "-0.5"},       {"AMOUNT * .5", 'N', "61.725"},
      {"1E - 2", 'N', "-1"},  // a blank ends the number
  });
}

// Numbers are equal when they agree to 15 significant digits, as N arithmetic counts them; the
// other operators agree with that equality.
TEST_F(EvaluateTest, NumbersCompareToFifteenDigits) {
  // 0.1 + 0.2 is 0.30000000000000004 in binary, which differs from 0.3 only in the 17th digit and
  // so counts as equal. The limit is relative, not a fixed distance: 1E-300 still differs from 0,
  // and two 15-digit integers one apart stay distinct.
  ExpectCases({
      {"0.1 + 0.2 = 0.3", 'L', ".T."},       {"0.1 + 0.2 <> 0.3", 'L', ".F."},
      {"0.1 + 0.2 # 0.3", 'L', ".F."},       {"0.1 + 0.2 > 0.3", 'L', ".F."},
      {"0.1 + 0.2 >= 0.3", 'L', ".T."},      {"0.3 <= 0.1 + 0.2", 'L', ".T."},
      {"0.3 < 0.1 + 0.2", 'L', ".F."},       {"1 / 3 * 3 = 1", 'L', ".T."},
      {"1 = 1.00000000001", 'L', ".F."},     {"1 < 1.00000000001", 'L', ".T."},
      {"100000000000001 = 100000000000002", 'L', ".F."},
      {"-0.1 - 0.2 = -0.3", 'L', ".T."},     {"0 = 1E-300", 'L', ".F."},
  });
}

// With NAME C 10 holding SMITH: every operator compares the left text on the length of the
// right one, <> is exactly .NOT. =, and .NOT. applies to a whole comparison.
TEST_F(EvaluateTest, TextComparisonsFollowOneRule) {
  // NAME < "SMITHS" compares the first six characters, "SMITH " against "SMITHS", and the blank
  // sorts lower. In "SMITH" < NAME the left text is shorter than the ten characters on the right,
  // which makes it less.
  ExpectCases({
      {"NAME = \"SMITH\"", 'L', ".T."},    {"NAME <> \"SMITH\"", 'L', ".F."},
      {"NAME # \"SMITH\"", 'L', ".F."},    {"NAME <= \"SMITH\"", 'L', ".T."},
      {"NAME > \"SMITH\"", 'L', ".F."},    {"NAME >= \"SMITH\"", 'L', ".T."},
      {"NAME < \"SMITH\"", 'L', ".F."},    {"NAME = \"SMITHS\"", 'L', ".F."},
      {"NAME < \"SMITHS\"", 'L', ".T."},   {"\"SMITH\" = NAME", 'L', ".F."},
      {"\"SMITH\" < NAME", 'L', ".T."},    {".NOT. NAME = 'a'", 'L', ".T."},
      {".NOT. NAME = 'SMI'", 'L', ".F."},    {".NOT. NAME <> 'SMI' .AND. PAID", 'L', ".T."},
      {".NOT. 1 > 2", 'L', ".T."},           {"PAID = .NOT. .F.", 'L', ".T."},
      {".NOT. .NOT. NAME = 'S'", 'L', ".T."},
  });
  // The operators agree with each other for texts of every length relation.
  const char* texts[] = {"NAME", "'SMITH'", "'SMITHS'", "'SMITH     X'", "'SM'", "''",
                         "'AB'",  "'ABC'",   "'B'",      "'ABD'",         "'A'"};
  // A text that fails to compile comes back as "!" and a message, which reads as false here; the
  // count of exactly one true relation below catches a pair where all three fail.
  auto truth = [](const std::string& text) { return EvaluateText(text) == ".T."; };
  for (const char* a : texts) {
    // Both orders of a pair are needed because the rule is not symmetric: NAME = 'SM' is true on
    // two characters, while 'SM' = NAME is false.
    for (const char* b : texts) {
      const std::string l = a;
      const std::string r = b;
      SCOPED_TRACE(l + " against " + r);
      const bool eq = truth(l + " = " + r);
      const bool lt = truth(l + " < " + r);
      const bool gt = truth(l + " > " + r);
      EXPECT_EQ(eq, !truth(l + " <> " + r));
      EXPECT_EQ(eq, !truth(l + " # " + r));
      EXPECT_EQ(eq, truth(".NOT. " + l + " <> " + r));
      EXPECT_EQ(truth(l + " <= " + r), lt || eq);
      EXPECT_EQ(truth(l + " >= " + r), gt || eq);
      EXPECT_EQ(int{eq} + int{lt} + int{gt}, 1);
    }
  }
}

// MOD drops the fractions of both arguments first, so MOD(7.9, 2.5) is 7 mod 2 = 1, and a divisor
// that becomes 0 returns the first argument. Its sign follows the first argument. ROUND takes
// halves away from zero on the decimal value, so 1.005 gives 1.01 although its binary form lies
// slightly below. VAL reads the leading number and ignores the rest, with 0 when there is none.
TEST_F(EvaluateTest, NumberFunctions) {
  ExpectCases({
      {"ABS(-3)", 'N', "3"},
      {"INT(-2.7)", 'N', "-2"},
      {"ASC('A')", 'N', "65"},
      {"ASC('')", 'N', "0"},
      {"ASC(CHR(233))", 'N', "233"},
      {"LEN(NAME)", 'N', "10"},
      {"LEN('')", 'N', "0"},
      {"AT('IT', NAME)", 'N', "3"},
      {"AT('', NAME)", 'N', "0"},
      {"AT('Q', NAME)", 'N', "0"},
      {"MOD(7, -3)", 'N', "1"},
      {"MOD(-7, 3)", 'N', "-1"},
      {"MOD(7.9, 2.5)", 'N', "1"},
      {"MOD(7, 0.5)", 'N', "7"},
      {"ROUND(2.567, 2)", 'N', "2.57"},
      {"ROUND(-2.5, 0)", 'N', "-3"},
      {"ROUND(2.567, -1)", 'N', "0"},
      {"ROUND(2.5, 0)", 'N', "3"},
      {"ROUND(1.999, 2)", 'N', "2"},
      {"ROUND(0.285, 2)", 'N', "0.29"},
      {"ROUND(-0.285, 2)", 'N', "-0.29"},
      {"ROUND(1.005, 2)", 'N', "1.01"},
      {"ROUND(1234.5678, -2)", 'N', "1200"},
      {"ROUND(-1250, -2)", 'N', "-1300"},
      {"ROUND(0.4, -3)", 'N', "0"},
      {"ROUND(2.5, 100000)", 'N', "2.5"},
      {"MAX(1, 2)", 'N', "2"},
      {"MIN(1, 2)", 'N', "1"},
      {"RECNO()", 'N', "1"},
      {"DELETED()", 'L', ".F."},
      {"VAL('  12.5  ')", 'N', "12.5"},
      {"VAL('-1.5E2')", 'N', "-150"},
      {"VAL('-1.5e-2')", 'N', "-0.015"},
      {"VAL('2e+3')", 'N', "2000"},
      {"VAL('.5')", 'N', "0.5"},
      {"VAL('1e')", 'N', "1"},
      {"VAL('+3')", 'N', "3"},
      {"VAL('12abc')", 'N', "12"},
      {"VAL('')", 'N', "0"},
      {"VAL('abc')", 'N', "0"},
      {"VAL('.')", 'N', "0"},
  });
}

TEST_F(EvaluateTest, DateFunctions) {
  int year, month, day, weekday;
  Today(year, month, day, weekday);
  // Kept in a named string because the DATE() case holds a pointer into it.
  const std::string today = DayNumberToDtos(DayNumber(year, month, day));
  ExpectCases({
      {"DAY(BIRTH)", 'N', "15"},
      {"MONTH(BIRTH)", 'N', "3"},
      {"YEAR(BIRTH)", 'N', "1998"},
      {"DOW(BIRTH)", 'N', "1"},
      {"TRIM(CDOW(BIRTH))", 'C', "Sunday"},
      {"TRIM(CMONTH(BIRTH))", 'C', "March"},
      {"DTOC(BIRTH)", 'C', "03/15/98"},
      {"DTOS(BIRTH)", 'C', "19980315"},
      {"DTOS(BIRTH) + NAME", 'C', "19980315SMITH     "},
      {"CTOD('03/15/98')", 'D', "19980315"},
      {"CTOD('13/45/98')", 'D', "        "},
      {"MAX(BIRTH, BIRTH + 1)", 'D', "19980316"},
      {"MIN(BIRTH, BIRTH + 1)", 'D', "19980315"},
      {"DATE()", 'D', today.c_str()},
  });
  // The century setting changes the display of DTOC but must leave YEAR alone.
  date_settings.CenturyOn = true;
  ExpectCases({{"YEAR(BIRTH)", 'N', "1998"}, {"DTOC(BIRTH)", 'C', "03/15/1998"}});
}

// Parts and names come from the date itself, not from its two-digit display: dates outside the
// hundred years of the epoch keep their century, and DTOC with the century reads back exactly.
TEST_F(EvaluateTest, DateFunctionsKeepTheCenturyOfEveryDate) {
  // Weekdays count from 1 for Sunday to 7 for Saturday.
  struct DateCase {
    const char* stored; int weekday; const char* day_name; const char* month_name;
  };
  const DateCase cases[] = {
      {"18991231", 1, "Sunday", "December"},  {"19030404", 7, "Saturday", "April"},
      {"19270110", 2, "Monday", "January"},   {"19421126", 5, "Thursday", "November"},
      {"19551231", 7, "Saturday", "December"}, {"20600601", 3, "Tuesday", "June"},
      {"00010101", 2, "Monday", "January"},   {"99991231", 6, "Friday", "December"},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.stored);
    // Open leaves workarea 3 selected, so the unqualified D below reads this table; every pass
    // replaces the table of the pass before.
    tables_.Open(3, "DAYS", {{"D", 'D', 8, 0, 0}}, {{{c.stored}}});
    const std::string stored(c.stored);
    // The trip through an integer drops leading zeros, as in "0001" to "1", to match the way
    // ResultAsText prints numbers.
    const std::string year = std::to_string(std::stoi(stored.substr(0, 4)));
    const std::string month = std::to_string(std::stoi(stored.substr(4, 2)));
    const std::string day = std::to_string(std::stoi(stored.substr(6, 2)));
    for (bool century : {false, true}) {
      date_settings.CenturyOn = century;
      date_settings.EpochYear = 1956;
      ExpectCases({
          {"YEAR(D)", 'N', year.c_str()},
          {"MONTH(D)", 'N', month.c_str()},
          {"DAY(D)", 'N', day.c_str()},
          {"DOW(D)", 'N', std::to_string(c.weekday).c_str()},
          {"TRIM(CDOW(D))", 'C', c.day_name},
          {"TRIM(CMONTH(D))", 'C', c.month_name},
      });
    }
    // The round trip needs four-digit years: with two digits, 1899 and 1999 would display alike.
    date_settings.CenturyOn = true;
    for (uint8_t code : {0, 1, 2, 3, 5}) {
      SCOPED_TRACE(static_cast<int>(code));
      date_settings.DateFormatCode = code;
      ExpectCases({{"CTOD(DTOC(D))", 'D', c.stored}});
    }
    date_settings.DateFormatCode = 0;
  }
}

// Out-of-range arguments have fixed results. CHR wraps at 256, so 321 gives 65, "A". A negative
// count empties LEFT but returns the whole text from RIGHT. STUFF at position 0 inserts in front
// and deletes nothing, and past the end it appends. STR fills a width that is too small with
// asterisks, defaults to width 10, and shows no minus sign on a value that rounds to zero.
TEST_F(EvaluateTest, TextFunctions) {
  ExpectCases({
      {"CHR(65)", 'C', "A"},
      {"CHR(321)", 'C', "A"},
      {"LEN(CHR(0))", 'N', "0"},
      {"SPACE(3)", 'C', "   "},
      {"SPACE(-1)", 'C', ""},
      {"LOWER('AbC')", 'C', "abc"},
      {"UPPER(LOWER(NAME))", 'C', "SMITH     "},
      {"UPPER(CHR(233))", 'C', "\xC9"},
      {"LTRIM('  a ')", 'C', "a "},
      {"RTRIM('  a ')", 'C', "  a"},
      {"TRIM('   ')", 'C', ""},
      {"LEFT('ABC', 5)", 'C', "ABC"},
      {"LEFT('ABC', 2)", 'C', "AB"},
      {"LEFT('ABC', 0)", 'C', ""},
      {"LEFT('ABC', -1)", 'C', ""},
      {"RIGHT('ABC', 2)", 'C', "BC"},
      {"RIGHT('ABC', -1)", 'C', "ABC"},
      {"RIGHT('ABC', 0)", 'C', ""},
      {"RIGHT(NAME, 5) + '|'", 'C', "     |"},
      {"REPLICATE('ab', 3)", 'C', "ababab"},
      {"REPLICATE('ab', 0)", 'C', ""},
      {"SOUNDEX(NAME)", 'C', "S530"},
      {"SOUN('')", 'C', "0000"},
      {"STR(3.14159, 6, 2)", 'C', "  3.14"},
      {"STR(123456, 3)", 'C', "***"},
      {"STR(5)", 'C', "         5"},
      {"STR(-2.5, 5, 1)", 'C', " -2.5"},
      {"STR(2.5)", 'C', "         3"},
      {"STR(-0.4, 3)", 'C', "  0"},
      {"STR(10 / 3, 0)", 'C', ""},
      // Rounded on the decimal value, as a field of that width stores it.
      {"STR(1.005, 5, 2)", 'C', " 1.01"},
      {"STR(0.285, 4, 2)", 'C', "0.29"},
      {"STR(-0.004, 5, 2)", 'C', " 0.00"},
      {"STR(0.1 + 0.2, 19, 17)", 'C', "0.30000000000000004"},
      {"STR(9007199254740992, 16)", 'C', "9007199254740992"},
      {"STUFF('ABCDE', 2, 3, 'xy')", 'C', "AxyE"},
      {"STUFF('ABC', 10, 1, 'Z')", 'C', "ABCZ"},
      {"STUFF('ABC', 0, 1, 'Z')", 'C', "ZABC"},
      {"STUFF('ABC', 2, 10, '')", 'C', "A"},
      {"SUBSTR('ABCDE', 0, 2)", 'C', "AB"},
      {"SUBSTR('ABCDE', 4, 10)", 'C', "DE"},
      {"SUBSTR('ABCDE', 9, 1)", 'C', ""},
      {"SUBSTR('ABCDE', 2, -1)", 'C', ""},
      {"SUBSTR(NAME, 2, 3) + CITY", 'C', "MITBERLIN         "},
      {"IIF(PAID, 'yes', 'no')", 'C', "yes"},
      {"IIF(.F., 'yes', 'no')", 'C', "no"},
  });
}

// The cut applies to the joined text: 250 characters minus NAME puts SMITH at 251 to 255, and the
// five moved blanks fall off, so the last six are xSMITH.
TEST_F(EvaluateTest, TextsAreCutAt255Characters) {
  ExpectCases({
      {"LEN(REPLICATE('abc', 200))", 'N', "255"},
      {"LEN(REPLICATE('x', 255) + NAME)", 'N', "255"},
      {"LEN(REPLICATE('x', 250) - NAME)", 'N', "255"},
      {"RIGHT(REPLICATE('x', 250) - NAME, 6)", 'C', "xSMITH"},
      {"LEN(SPACE(1000000))", 'N', "255"},
      {"LEN(STR(1, 300))", 'N', "255"},
      {"LEN(STUFF(SPACE(200), 5, 0, SPACE(200)))", 'N', "255"},
      {"LEN(STR(1E300, 255, 255))", 'N', "255"},
  });
}

TEST_F(EvaluateTest, FieldsOfEveryType) {
  ExpectCases({
      {"NAME", 'C', "SMITH     "},
      {"CITY", 'C', "BERLIN         "},
      {"AMOUNT", 'N', "123.45"},
      {"COUNT", 'N', "7"},
      {"PAID", 'L', ".T."},
      {"BIRTH", 'D', "19980315"},
      {"NOTES", 'M', ""},  // no memo layer: a memo reads empty
      {"PEOPLE->NAME", 'C', "SMITH     "},
      {"people->count * 2", 'N', "14"},
  });
  // Record 2 is marked deleted and has a blank BIRTH and COUNT. A blank date has parts of 0 but
  // compares as later than any other, so MAX returns it.
  tables_.Go(1, 2);
  ExpectCases({
      {"NAME", 'C', "JONES     "},
      {"AMOUNT", 'N', "-2.5"},
      {"PAID", 'L', ".F."},
      {"BIRTH", 'D', "        "},
      {"COUNT", 'N', "0"},
      {"DELETED()", 'L', ".T."},
      {"RECNO()", 'N', "2"},
      {"MAX(BIRTH, DATE())", 'D', "        "},
      {"BIRTH > DATE()", 'L', ".T."},  // the empty date sorts after every date
      {"DAY(BIRTH) + MONTH(BIRTH) + YEAR(BIRTH) + DOW(BIRTH)", 'N', "0"},
      {"CDOW(BIRTH) + '|'", 'C', "          |"},
      {"CMONTH(BIRTH) + '|'", 'C', "         |"},
  });
}

TEST_F(EvaluateTest, EveryFieldOfATableWithoutRecordsReadsBlank) {
  ExpectCases({
      {"EMPTY->NAME + '|'", 'C', "          |"},
      {"EMPTY->AMOUNT", 'N', "0"},
      {"EMPTY->PAID", 'L', ".F."},
      {"EMPTY->BIRTH", 'D', "        "},
      {"EMPTY->NOTES", 'M', ""},
  });
  // With the table selected, an unqualified NAME must read blank too, not fail for want of a
  // record.
  tables_.Select(2);
  ExpectCases({{"DELETED()", 'L', ".F."}, {"NAME = ' '", 'L', ".T."}});
}

TEST_F(EvaluateTest, UnqualifiedFieldsReadTheWorkareaSelectedAtEvaluation) {
  // NAME is looked up anew in the selected workarea by every Evaluate, while PEOPLE->CITY stays
  // with its alias. A table without records gives ten blanks for NAME; a workarea without a table
  // gives no characters.
  CompiledExpr* handle = AssignExpr("NAME + PEOPLE->CITY");
  ASSERT_NE(handle, nullptr);
  Evaluate(handle);
  EXPECT_EQ(ResultText(*handle), "SMITH     BERLIN         ");
  tables_.Select(2);
  Evaluate(handle);
  EXPECT_EQ(ResultText(*handle), "          BERLIN         ");
  tables_.Select(3);  // an empty workarea has no fields at all
  Evaluate(handle);
  EXPECT_EQ(ResultText(*handle), "BERLIN         ");
  FreeExpr(handle);
}

TEST_F(EvaluateTest, ReevaluatingReusesTheStackAndFollowsTheRecord) {
  CompiledExpr* handle = AssignExpr("UPPER(TRIM(NAME)) + STR(AMOUNT, 8, 2)");
  ASSERT_NE(handle, nullptr);
  // Taken before the first evaluation, so a stack that grew and moved during Evaluate would show
  // up in the last comparison.
  const ExprCell* stack = handle->stack.data();
  const void* result = Evaluate(handle);
  EXPECT_EQ(ResultText(*handle), "SMITH  123.45");
  tables_.Go(1, 2);
  // The same address comes back with new content, so a caller must copy a result it wants to keep
  // before evaluating again.
  EXPECT_EQ(Evaluate(handle), result);
  EXPECT_EQ(ResultText(*handle), "JONES   -2.50");
  EXPECT_EQ(handle->stack.data(), stack);
  EXPECT_EQ(Evaluate(nullptr), nullptr);
  FreeExpr(handle);
}

// Evaluation goes on after the error with 1e250 as the quotient. Adding 1 does not change it,
// because a double holds only about 16 digits.
TEST_F(EvaluateTest, DivisionByZeroIsReportedAndGivesAHugeQuotient) {
  CheckErrorsOff quiet;
  CompiledExpr* handle = AssignExpr("10 / (AMOUNT - AMOUNT) + 1");
  ASSERT_NE(handle, nullptr);
  Evaluate(handle);
  EXPECT_EQ(error_state.ErrorCode, 358);
  EXPECT_EQ(error_state.ErrorMessage, "Error during evaluation: Divide by 0 [Evaluate/Engine]");
  EXPECT_DOUBLE_EQ(ResultNumber(*handle), 1e250);
  FreeExpr(handle);
}

TEST_F(EvaluateTest, ATableReplacedAfterCompilingCannotOverrunThePool) {
  CompiledExpr* handle = AssignExpr("NAME + 'x'");
  ASSERT_NE(handle, nullptr);
  // The pool is sized when compiling, from the ten characters of NAME and the literal; Evaluate
  // must keep to that size even though the table changes below.
  ASSERT_EQ(handle->pool_size, 13);
  // Another table in the same workarea, whose first field is longer than the pool.
  tables_.Open(1, "WIDE", {{"LONG", 'C', 40, 0, 0}}, {{{std::string(40, 'w')}}});
  CheckErrorsOff quiet;
  Evaluate(handle);
  EXPECT_EQ(error_state.ErrorCode, 354);
  EXPECT_EQ(error_state.ErrorMessage, "Working pool overflow [PARSER/Allocate]");
  // One less than pool_size: the text is cut to fit, not dropped.
  EXPECT_EQ(ResultText(*handle), std::string(12, 'w'));
  FreeExpr(handle);
}

TEST_F(EvaluateTest, MemoResultsGetTheMemoWidth) {
  SetMemoWidth(40);
  CompiledExpr* handle = AssignExpr("NOTES");
  // Put back before the assertions, so a failure cannot leave the width at 40 for other tests. It
  // also shows that the handle keeps the width in force at compilation.
  SetMemoWidth(256);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->pool_size, 40);
  EXPECT_EQ(handle->result_length, 40);
  Evaluate(handle);
  EXPECT_EQ(ResultText(*handle), "");
  FreeExpr(handle);
}

// The root of -1 and 1E300 have no usable day number or integer value, so dates turn blank, STR
// prints asterisks and SPACE stops at 255 or 0. The last case guards the sign of zero: if both VAL
// calls kept it, the sum would print as "-0".
TEST_F(EvaluateTest, ExtremeNumbersStayDefined) {
  ExpectCases({
      {"DTOS(BIRTH + (0 - 1) ^ 0.5)", 'C', "        "},
      {"DTOC(BIRTH + 1E300) = DTOC(CTOD(''))", 'L', ".T."},
      {"CDOW(BIRTH - 1E300) + '|'", 'C', "          |"},
      {"YEAR(BIRTH + 1E300) + DAY(BIRTH - 1E300)", 'N', "0"},
      {"STR(1E300)", 'C', "**********"},
      {"STR((0 - 1) ^ 0.5, 3)", 'C', "***"},
      {"CHR(1E300) + CHR(-1)", 'C', "\xFF"},
      {"LEN(SPACE(1E300)) + LEN(SPACE(-1E300))", 'N', "255"},
      {"ROUND(1E300, 5) = 1E300", 'L', ".T."},
      {"MOD(1E300, 7) < 7", 'L', ".T."},
      {"INT(1E300) = 1E300", 'L', ".T."},
      {"SUBSTR(NAME, 1E300, -1E300) + LEFT(NAME, 1E300)", 'C', "SMITH     "},
      {"VAL('1E999') > 1E300", 'L', ".T."},
      {"VAL('-1E-999') + VAL('-0')", 'N', "0"},
  });
}

}  // namespace
}  // namespace sorvel::test
