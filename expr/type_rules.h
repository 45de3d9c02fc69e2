// type_rules: which operand types each operator and function accepts, the type it gives and the
// opcode it compiles to. Evaluation trusts these rules and never looks at types again.
#pragma once

#include <cstdint>
#include <span>

namespace sorvel::expr {

inline constexpr int32_t kNoCode = -2;  // an accepted form that emits nothing (prefix +)

struct OperatorRule {
  int32_t opcode;
  int32_t result;
};

// The rule for a binary operator token and its operand types; none when the pair is not allowed.
const OperatorRule* FindBinaryRule(int32_t token, int32_t left, int32_t right);
// The same for the prefix operators .NOT., + and -.
const OperatorRule* FindPrefixRule(int32_t token, int32_t operand);
// The name an operator token has in messages: "+", "** or ^", "Unary -".
const char* OperatorErrorName(int32_t token, bool prefix);

// How many arguments a function takes (the grammar fixes the forms).
struct Arity {
  uint8_t least;
  uint8_t most;
};
Arity FunctionArity(int32_t token);
// The result type of a call with these argument types, or 0 when they are not allowed.
int32_t FunctionResult(int32_t token, std::span<const int32_t> arguments);

// The binding strength of a binary operator token, 1 (.OR.) to 8 (^); 0 for any other token.
int BinaryLevel(int32_t token);

}  // namespace sorvel::expr
