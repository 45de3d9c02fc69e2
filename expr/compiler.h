// compiler: the grammar of expressions, their type rules and the postfix code they compile to.
// Binary operators bind, loosest first: .OR.; .AND.; = <> #; $ ==; < > <= >=; + -; * /; ^ **.
// All are left-associative; the prefix + and - bind tighter than any of them, and .NOT. takes a
// whole comparison (.NOT. A = B is .NOT. (A = B)) but yields to .AND. and .OR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "expr/SvParser.h"

namespace sorvel::expr {

// Why and where a text did not compile.
struct CompileFailure {
  std::string detail;  // "Syntax error", "PARSER:Type mismatch in expression \"+\"", ...
  size_t position;     // 0-based, the last character read
};

struct CompileResult {
  int32_t type = 0;
  size_t pool_size = 0;
  uint16_t length_estimate = 0;
  uint8_t decimal_estimate = 0;
  uint8_t value_decimals = 0;  // N: the decimals the value carries through its arithmetic
  size_t stack_depth = 0;  // the most values the code ever holds at once
};

// Fills handle.code and handle.literals from `text`; throws CompileFailure.
CompileResult CompileCode(std::string_view text, CompiledExpr& handle);

// The message of a failure: the detail, then the text around the position in brackets.
std::string CompileErrorMessage(const CompileFailure& failure, std::string_view text);

}  // namespace sorvel::expr
