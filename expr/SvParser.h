// SvParser: the dBase expression language of index keys and FOR conditions.
// AssignExpr compiles one expression text (at most 256 characters) against the open workareas into
// a CompiledExpr: a postfix code list whose types were all checked while compiling, a working stack
// and a working pool for texts, both sized then so that no evaluation can outgrow them. Evaluate
// runs the code against the current records and leaves the value where `result` points:
//   C, M  a NUL-terminated text at the start of the pool (at most 255 characters for C)
//   N, D  a double (D: a day number, 1e100 for the empty date)
//   L     a 32-bit integer, 0 or 1
// A handle belongs to whoever called AssignExpr until FreeExpr; evaluating it again allocates
// nothing. Compiling and evaluating use process-wide state and are not reentrant.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace sorvel {

// One cell of the code list or of the working stack.
struct ExprCell {
  int32_t opcode = 0;  // 0 pushes this cell's constant, -1 ends the code
  int32_t arg_count = 0;
  int32_t type = 0;     // value type code
  uint32_t length = 0;  // characters of a text value
  union {
    double number;
    int32_t logical;
    const char* text;
  } value{};
};

struct CompiledExpr {
  std::string source;
  char result_type = 0;  // C N L D M
  uint16_t result_length = 0;
  uint8_t decimals = 0;
  // N: the decimals the value carries, by dBase's rule (fields and literals their own, the larger
  // for + and -, the sum for *); numeric index keys keep that many.
  uint8_t value_decimals = 0;
  const void* result = nullptr;
  std::deque<std::string> literals;  // the string constants; the code points into them
  std::vector<ExprCell> code;
  std::vector<ExprCell> stack;  // as deep as the code can ever push
  uint16_t pool_size = 0;
  std::unique_ptr<char[]> pool;
};

// Compiles `text`; none (with the failure gone through SetError) when it does not compile.
CompiledExpr* AssignExpr(const std::string& text);
// Releases a live handle and sets the variable to none; anything else is left alone.
void FreeExpr(CompiledExpr*& handle);
// Runs the code and returns the result pointer; none for no handle.
const void* Evaluate(CompiledExpr* handle);

// 0 when `text` (trailing blanks removed, also in the caller's variable) compiles to a logical
// expression; 359 for an empty text, 362 for another type, else the compiler's code. Reports
// nothing and leaves ErrorCode 0.
uint16_t CheckCondition(std::string& text);

// The pool given to an expression whose result is a memo.
void SetMemoWidth(uint16_t width);
uint16_t GetMemoWidth();

// Reading the result of the latest evaluation of a handle by its type.
std::string ResultText(const CompiledExpr& handle);
double ResultNumber(const CompiledExpr& handle);  // N and D
bool ResultLogical(const CompiledExpr& handle);
// When the expression is one N or F field alone: true, with the field's text on the current
// record as stored (empty for a table without records). Its digits need no trip through a double.
bool SoleNumericFieldText(const CompiledExpr& handle, std::string& text);

// Module start-up: installs the evaluation hooks the index unit calls.
void StartSvParser();
void ShutdownSvParser();

}  // namespace sorvel
