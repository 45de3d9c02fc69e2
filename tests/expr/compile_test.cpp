// Compiling: result types, lengths, decimals and pool sizes; the keyword table; every kind of
// compile error with its message and position; CheckCondition and the life of a handle.
#include <gtest/gtest.h>

#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "expr/SvParser.h"
#include "expr/expr_fixture.h"
#include "index/expr_hooks.h"
#include "support/test_support.h"

namespace sorvel::test {
namespace {

class CompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorState();
    OpenPeople(tables_);
  }

  // The message the compiler reports for `text`, or "" when it compiles.
  static std::string CompileError(const std::string& text) {
    // Kept for the whole call: a failed compile then returns nullptr with its message still
    // stored. With checking on, the report would take the message first.
    CheckErrorsOff quiet;
    CompiledExpr* handle = AssignExpr(text);
    if (handle) {
      FreeExpr(handle);
      return "";
    }
    EXPECT_EQ(error_state.ErrorCode, 351) << text;
    return TakeErrorMessage();
  }

  // `window` is the part of the text shown with the error. The caller supplies its brackets and
  // any "..." for text cut off at either end.
  static std::string Expected(const std::string& detail, const std::string& window) {
    return "Error in expression : " + detail + "\r\n" + window + "\r\n [AssignExpr]";
  }

  ExprTables tables_;
};

// The pool figure adds up text space, each piece with one byte for its end: NAME 10 + 1 and CITY
// 15 + 1 give 27, and 'abc' gives 4. Text whose size the compiler does not work out, as from
// `STR`, counts 256, so the `IIF` case comes to 283.
TEST_F(CompileTest, ResultTypeLengthDecimalsAndPool) {
  struct Case {
    const char* text;
    char type;
    uint16_t length;
    uint8_t decimals;
    uint16_t pool;
  };
  // Length 0 stands for text whose length is not fixed by a single field. For numbers the operand
  // read last decides: `AMOUNT*2` ends in a literal and gets 13, `2*AMOUNT` ends in the field and
  // gets 10.
  const Case cases[] = {
      {"NAME+CITY", 'C', 0, 0, 27},
      {"UPPER(NAME)", 'C', 10, 0, 11},
      {"NAME", 'C', 10, 0, 11},
      {"'abc'", 'C', 0, 0, 4},
      {"DTOS(BIRTH)+NAME", 'C', 0, 0, 20},
      {"STR(AMOUNT, 10, 2)", 'C', 0, 0, 256},
      {"IIF(PAID, NAME, CITY)", 'C', 0, 0, 256 + 11 + 16},
      {"AMOUNT", 'N', 10, 2, 0},
      {"AMOUNT*2", 'N', 13, 2, 0},
      {"2*AMOUNT", 'N', 10, 2, 0},
      {"5", 'N', 13, 2, 0},
      {"COUNT", 'N', 3, 0, 0},
      {"COUNT+AMOUNT", 'N', 10, 2, 0},
      {"LEN(NAME)", 'N', 10, 2, 11},  // the field read last sets the length
      {"BIRTH+1", 'D', 8, 0, 0},
      {"BIRTH-BIRTH", 'N', 8, 2, 0},
      {"PAID", 'L', 1, 0, 0},
      {"NAME = 'X'", 'L', 1, 0, 13},
      {"NOTES", 'M', 256, 0, 256},
      {"(NOTES)", 'M', 256, 0, 256},
      // Functions: the pool bytes of the name, then the estimates of the last field or number.
      {"DTOS(BIRTH)", 'C', 8, 0, 9},
      {"DTOC(BIRTH)", 'C', 0, 0, 11},
      {"CDOW(BIRTH)", 'C', 0, 0, 15},
      {"CMONTH(BIRTH)", 'C', 0, 0, 15},
      {"TRIM(NAME)", 'C', 10, 0, 11},
      {"LEFT(NAME, 2)", 'C', 0, 0, 11},
      {"SUBSTR(NAME, 1, 2)", 'C', 0, 0, 11},
      {"STUFF(NAME, 1, 1, CITY)", 'C', 0, 0, 27},
      {"SOUNDEX(NAME)", 'C', 0, 0, 26},
      {"CHR(65)", 'C', 0, 0, 2},
      {"SPACE(5)", 'C', 0, 0, 256},
      {"REPLICATE(NAME, 2)", 'C', 0, 0, 267},
      {"ABS(AMOUNT)", 'N', 10, 2, 0},
      {"ROUND(AMOUNT, 1)", 'N', 13, 2, 0},
      {"YEAR(BIRTH)", 'N', 8, 2, 0},
      {"MAX(BIRTH, BIRTH)", 'D', 8, 0, 0},
      {"CTOD(NAME)", 'D', 8, 0, 11},
      {"DELETED()", 'L', 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CompiledExpr* handle = AssignExpr(c.text);
    ASSERT_NE(handle, nullptr) << error_state.ErrorMessage;
    EXPECT_EQ(handle->result_type, c.type);
    EXPECT_EQ(handle->result_length, c.length);
    EXPECT_EQ(handle->decimals, c.decimals);
    EXPECT_EQ(handle->pool_size, c.pool);
    EXPECT_EQ(handle->source, c.text);
    FreeExpr(handle);
  }
}

// The decimals a numeric value carries for its index key: fields and literals their own, the
// larger for + and -, the sum for *, the default for / and ^, whole numbers from the counting
// functions.
TEST_F(CompileTest, ValueDecimalsFollowTheOperands) {
  struct Case { const char* text; uint8_t decimals; };
  // These differ from the `decimals` of the test above, where "5" and "BIRTH-BIRTH" both have 2;
  // here they have 0. `-(AMOUNT*0.5)` gives 2 + 1 = 3 and `COUNT+1.125` the larger of 0 and 3. Ten
  // factors of two decimals would make 20, but the sum stops at 18. `ROUND` does not take its
  // decimals from its second argument.
  const Case cases[] = {
      {"AMOUNT", 2},           {"COUNT", 0},          {"AMOUNT*1", 2},        {"AMOUNT*AMOUNT", 4},
      {"COUNT+1.125", 3},      {"1.125-AMOUNT", 3},   {"AMOUNT/COUNT", 2},    {"COUNT^2", 2},
      {"-(AMOUNT*0.5)", 3},    {".25", 2},            {"5", 0},               {"ABS(AMOUNT*0.5)", 3},
      {"MAX(COUNT, 1.5)", 1},  {"INT(AMOUNT)", 0},    {"LEN(NAME)", 0},       {"VAL(NAME)", 2},
      {"ROUND(AMOUNT, 1)", 2}, {"BIRTH-BIRTH", 0},    {"RECNO()*AMOUNT", 2},
      {"AMOUNT*AMOUNT*AMOUNT*AMOUNT*AMOUNT*AMOUNT*AMOUNT*AMOUNT*AMOUNT*AMOUNT", 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CompiledExpr* handle = AssignExpr(c.text);
    ASSERT_NE(handle, nullptr) << error_state.ErrorMessage;
    EXPECT_EQ(handle->result_type, 'N');
    // Widened to int so that a mismatch is printed as a number and not as a character.
    EXPECT_EQ(int{handle->value_decimals}, int{c.decimals});
    FreeExpr(handle);
  }
}

// A function name may be cut to its first four letters or more, so "SOUN" and "REPLICAT" pass and
// "SOU" fails. Names of four letters or fewer, such as `AT` and `DATE`, are written in full, and
// letters beyond the full name are refused. Case does not matter.
TEST_F(CompileTest, KeywordsAndTheirAbbreviations) {
  const struct {
    const char* text;
    bool compiles;
  } cases[] = {
      {"SOUN(NAME)", true},      {"SOUNDEX(NAME)", true},    {"SOU(NAME)", false},
      {"SOUNDEXX(NAME)", false}, {"REPL(NAME, 2)", true},    {"REPLICAT(NAME, 2)", true},
      {"CMON(BIRTH)", true},     {"DELE()", true},           {"DEL()", false},
      {"upper(name)", true},     {"SUBS(NAME, 1, 2)", true}, {"DATE()", true},
      {"DAT()", false},          {"DTO(BIRTH)", false},      {".t. .and. .F.", true},
      {"RECN()", true},          {"AT('a', NAME)", true},    {"ABSOLUTE(1)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompileError(c.text).empty(), c.compiles);
  }
}

TEST_F(CompileTest, AFieldNamedLikeAFunctionIsTheFunctionBeforeAParenthesis) {
  // The table goes into area 3, which is then selected, because names without an alias are looked
  // up in the selected area.
  tables_.Open(3, "ODD", {{"UPPER", 'C', 5, 0, 0}, {"YEAR", 'N', 4, 0, 0}}, {{{"abcde", "1984"}}});
  tables_.Select(3);
  EXPECT_EQ(EvaluateText("UPPER"), "abcde");
  // The parenthesis decides even with a blank before it: the outer word is the function, the inner
  // one the field holding "abcde".
  EXPECT_EQ(EvaluateText("UPPER (UPPER)"), "ABCDE");
  EXPECT_EQ(EvaluateText("YEAR > 1950 .AND. .NOT. DELETED()"), ".T.");
}

TEST_F(CompileTest, ErrorsAndTheirMessages) {
  struct Case {
    const char* text;
    const char* detail;
    const char* window;
  };
  // A type mismatch names the operator or function by one fixed spelling, whatever the text used:
  // `#` is shown as "<>", `^` as "** or ^" and `SOUN` as "SOUNDEX". Unknown names and a wrong
  // number of arguments are plain syntax errors. A name may not follow the closing dot of an
  // operator directly, so ".NOT.DELETED()" fails while ".NOT. DELETED()" compiles. These texts are
  // short, so the window shows them whole.
  const Case cases[] = {
      {"NAME+1", "PARSER:Type mismatch in expression \"+\"", "[NAME+1]"},
      {"NAME-1", "PARSER:Type mismatch in expression \"-\"", "[NAME-1]"},
      {"BIRTH*2", "PARSER:Type mismatch in expression \"*\"", "[BIRTH*2]"},
      {"NAME/2", "PARSER:Type mismatch in expression \"/\"", "[NAME/2]"},
      {"NAME^2", "PARSER:Type mismatch in expression \"** or ^\"", "[NAME^2]"},
      {"PAID=1", "PARSER:Type mismatch in expression \"=\"", "[PAID=1]"},
      {"NAME==1", "PARSER:Type mismatch in expression \"==\"", "[NAME==1]"},
      {"1 $ NAME", "PARSER:Type mismatch in expression \"$\"", "[1 $ NAME]"},
      {"PAID > PAID", "PARSER:Type mismatch in expression \">\"", "[PAID > PAID]"},
      {"PAID < PAID", "PARSER:Type mismatch in expression \"<\"", "[PAID < PAID]"},
      {"NAME # 1", "PARSER:Type mismatch in expression \"<>\"", "[NAME # 1]"},
      {"1 <= NAME", "PARSER:Type mismatch in expression \"<=\"", "[1 <= NAME]"},
      {"1 >= NAME", "PARSER:Type mismatch in expression \">=\"", "[1 >= NAME]"},
      {"PAID .OR. 1", "PARSER:Type mismatch in expression \".OR.\"", "[PAID .OR. 1]"},
      {"1 .AND. PAID", "PARSER:Type mismatch in expression \".AND.\"", "[1 .AND. PAID]"},
      {".NOT. NAME", "PARSER:Type mismatch in expression \".NOT.\"", "[.NOT. NAME]"},
      {"-NAME", "PARSER:Type mismatch in expression \"Unary -\"", "[-NAME]"},
      {"+BIRTH", "PARSER:Type mismatch in expression \"Unary +\"", "[+BIRTH]"},
      {"NOTES + NAME", "PARSER:Type mismatch in expression \"+\"", "[NOTES + NAME]"},
      {"IIF(PAID, 1, 2)", "PARSER:Type mismatch in function \"IIF\"", "[IIF(PAID, 1, 2)]"},
      {"SOUN(1)", "PARSER:Type mismatch in function \"SOUNDEX\"", "[SOUN(1)]"},
      {"MAX(BIRTH, 1)", "PARSER:Type mismatch in function \"MAX\"", "[MAX(BIRTH, 1)]"},
      {"SUBSTR(NAME, 2)", "Syntax error", "[SUBSTR(NAME, 2)]"},
      {"STR(1, 2, 3, 4)", "Syntax error", "[STR(1, 2, 3, 4)]"},
      {"RECNO(1)", "Syntax error", "[RECNO(1)]"},
      {"X=1.AND.Y=2", "Syntax error", "[X=1.AND.Y=2]"},
      {"NAME='A'.AND.PAID", "Syntax error", "[NAME='A'.AND.PAID]"},
      {".NOT.DELETED()", "Syntax error", "[.NOT.DELETED()]"},
      {"NOSUCH->NAME", "Syntax error", "[NOSUCH->NAME]"},
      {"PEOPLE->NOSUCH", "Syntax error", "[PEOPLE->NOSUCH]"},
      {"PEOPLE - > NAME", "Syntax error", "[PEOPLE - > NAME]"},
      {"'abc", "Syntax error", "['abc]"},
      {"NAME 'abc", "Syntax error", "[NAME 'abc]"},
      {"NAME = \"abc", "Syntax error", "[NAME = \"abc]"},
      {"", "Syntax error", "[]"},
      {"1 +", "Syntax error", "[1 +]"},
      {"(1", "Syntax error", "[(1]"},
      {"1)", "Syntax error", "[1)]"},
      {"NAME @ 1", "Syntax error", "[NAME @ 1]"},
      {"1.2.3", "Syntax error", "[1.2.3]"},
      {"NAME NAME", "Syntax error", "[NAME NAME]"},
      // .NOT. takes the whole comparison or sum after it.
      {".NOT. COUNT + 1", "PARSER:Type mismatch in expression \".NOT.\"", "[.NOT. COUNT + 1]"},
      {"1 + .NOT. PAID", "PARSER:Type mismatch in expression \"+\"", "[1 + .NOT. PAID]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompileError(c.text), Expected(c.detail, c.window));
  }
}

TEST_F(CompileTest, WhatCompilesBesideTheErrors) {
  // Near neighbours of the failing texts. ".NOT. NAME = 'a'" passes because `.NOT.` applies to the
  // logical result of the comparison, whereas ".NOT. NAME" alone is a mismatch. "1 -- 2" subtracts
  // a negative number, and "1E" and "1." are accepted as numbers.
  for (const char* text : {"COUNT=1 .AND. COUNT=2", ".NOT. DELETED()", ".NOT.(DELETED())", "1 -- 2",
                           "- - 1", "2 ^ - 1", "PEOPLE->NAME", "  NAME  ", "\tNAME", "1E", "1.",
                           "RECNO ( )", "EMPTY->NAME + PEOPLE->NAME", ".5", "1E-2", "1.5e+3",
                           ".NOT. NAME = 'a'", ".NOT. COUNT > 1 .AND. PAID", "PAID = .NOT. PAID"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CompileError(text), "");
  }
}

TEST_F(CompileTest, LongTextsShowTheFiftyOneCharactersUpToTheError) {
  std::string text = "1";
  for (int i = 0; i < 35; ++i) text += "+1";
  ASSERT_EQ(text.size(), 71u);
  text += "@2+3";  // the error is read at position 71
  // The window is the error position and the 50 characters before it: 71 - 50 = 21, so it covers
  // 21 to 71. The dots on the right stand for the "2+3" left out.
  EXPECT_EQ(CompileError(text), Expected("Syntax error", "[..." + text.substr(21, 51) + "...]"));

  // The mismatch is found only once NAME has been read to its end, at position 75 of 76
  // characters. The window starts at 75 - 50 = 25 and reaches the end of the text, so no dots
  // follow it.
  std::string ends_in_error = text.substr(0, 71) + "+NAME";  // the error at the last character
  EXPECT_EQ(CompileError(ends_in_error), Expected("PARSER:Type mismatch in expression \"+\"",
                                                  "[..." + ends_in_error.substr(25) + "]"));

  // Before position 50 the window starts at the text and is cut after 51 characters.
  std::string early = "NAME @" + std::string(60, ' ');
  EXPECT_EQ(CompileError(early), Expected("Syntax error", "[" + early.substr(0, 51) + "...]"));
}

TEST_F(CompileTest, NestingBeyondTheParseStackFails) {
  // Each minus sign waits on the parse stack for its operand, so 148 of them still fit and one
  // more does not.
  EXPECT_EQ(CompileError(std::string(148, '-') + "1"), "");
  const std::string too_deep = std::string(149, '-') + "1";
  // The text has 150 characters and the error falls on the last, position 149, so the window
  // starts at 149 - 50 = 99.
  EXPECT_EQ(CompileError(too_deep),
            Expected("Parser_stack_overflow", "[..." + too_deep.substr(99) + "]"));
  EXPECT_NE(CompileError(std::string(200, '(') + "1"), "");
}

TEST_F(CompileTest, TextsLongerThan256CharactersAreRefused) {
  // Trailing blanks count towards the limit: NAME padded to exactly 256 characters is the longest
  // text that still compiles.
  std::string text = "NAME";
  while (text.size() < 256) text += " ";
  EXPECT_EQ(CompileError(text), "");
  text += "+";
  // The length error comes in place of the syntax error a trailing "+" would give. The window ends
  // at position 255, the last one allowed, and starts at 205; the dots stand for the one character
  // beyond.
  EXPECT_EQ(CompileError(text), Expected("PARSER:Expression longer than 256 characters",
                                         "[..." + text.substr(205, 51) + "...]"));
  // A NUL ends the text.
  EXPECT_EQ(CompileError(std::string("NAME\0garbage", 12)), "");
}

TEST_F(CompileTest, ReportingFollowsTheErrorSwitches) {
  // `AssignExpr` is called directly here, since `CompileError` turns checking off and nothing
  // would be thrown.
  SetRaiseErrors(true);
  EXPECT_THROW(AssignExpr("NAME+1"), ESorvelError);
  SetRaiseErrors(false);
  // An old expression error is cleared by the next compilation, other errors are kept.
  error_state.ErrorCode = 358;
  // 358 counts as an expression error and is cleared; 2, which `USE` reports for a missing file,
  // survives a successful compile below.
  CompiledExpr* handle = AssignExpr("1");
  EXPECT_EQ(error_state.ErrorCode, 0);
  error_state.ErrorCode = 2;
  CompiledExpr* second = AssignExpr("1");
  EXPECT_EQ(error_state.ErrorCode, 2);
  FreeExpr(handle);
  FreeExpr(second);
}

TEST_F(CompileTest, FreeExprReleasesOnlyLiveHandles) {
  // `FreeExpr` takes the pointer by reference and sets it to nullptr only when it frees something.
  // `copy` keeps the old address, which is no longer that of a live handle, so the second call
  // changes nothing.
  CompiledExpr* handle = AssignExpr("NAME");
  CompiledExpr* copy = handle;
  FreeExpr(handle);
  EXPECT_EQ(handle, nullptr);
  FreeExpr(copy);  // already gone: left alone
  EXPECT_NE(copy, nullptr);
  // An object on the stack never came from `AssignExpr`; freeing it would be an error, so it has
  // to be left as it is.
  CompiledExpr stranger;
  CompiledExpr* not_ours = &stranger;
  FreeExpr(not_ours);
  EXPECT_EQ(not_ours, &stranger);
  CompiledExpr* none = nullptr;
  FreeExpr(none);
}

// The answer is 0 only for an expression with a logical result: 359 means blank text, 362 another
// result type and 351 a text that does not compile. The text is trimmed in place, line ends
// included, even when it is then refused.
TEST_F(CompileTest, CheckCondition) {
  struct Case {
    std::string text;
    uint16_t answer;
    std::string stored;
  };
  const Case cases[] = {
      {"", 359, ""},
      {"  \t ", 359, ""},
      {"PAID  ", 0, "PAID"},
      {"NAME = 'X' \r\n", 0, "NAME = 'X'"},
      {"NAME", 362, "NAME"},
      {"NOTES", 362, "NOTES"},
      {"PAID .AND.", 351, "PAID .AND."},
  };
  // A width other than the 256 restored below, so that a change left behind by `CheckCondition`
  // would show.
  SetMemoWidth(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(CheckCondition(text), c.answer);
    EXPECT_EQ(text, c.stored);
    // The verdict is the return value alone: a refused condition leaves no error code, and
    // checking is on again afterwards.
    EXPECT_EQ(error_state.ErrorCode, 0);
    EXPECT_TRUE(error_state.CheckErrors);
  }
  EXPECT_EQ(GetMemoWidth(), 100);
  SetMemoWidth(256);
}

TEST_F(CompileTest, TheIndexUnitEvaluatesThroughTheHooks) {
  // Start-up has to run before the hooks are used; the two checks below stop the test rather than
  // call an empty one.
  EnsureStarted();
  ASSERT_NE(expr_hooks.ExprEvaluate, nullptr);
  ASSERT_NE(expr_hooks.EvaluateCurrentKey, nullptr);
  CompiledExpr* key = AssignExpr("UPPER(NAME)");
  CompiledExpr* condition = AssignExpr("AMOUNT > 100");
  // The hook returns an untyped pointer, so the caller has to know the result type: text ending in
  // NUL, here with the blanks of the 10-character field, or a 32-bit 1 for a true condition.
  EXPECT_STREQ(static_cast<const char*>(expr_hooks.ExprEvaluate(key)), "SMITH     ");
  expr_hooks.current_key = condition;
  EXPECT_EQ(*static_cast<const int32_t*>(expr_hooks.EvaluateCurrentKey()), 1);
  // Cleared before the handles are freed, so that the shared hook table does not keep a pointer to
  // a released expression.
  expr_hooks.current_key = nullptr;
  FreeExpr(key);
  FreeExpr(condition);
}

}  // namespace
}  // namespace sorvel::test
