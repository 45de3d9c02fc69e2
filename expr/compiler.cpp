// compiler: a recursive descent over the expression grammar. It reads a token only when it needs
// one, so that each check happens with the lexer where an LALR(1) parser of the same grammar would
// stand, and counts the symbols such a parser would hold to refuse nesting beyond its stack.
#include "expr/compiler.h"

#include <algorithm>
#include <array>
#include <span>

#include "expr/expr_codes.h"
#include "expr/keywords.h"
#include "expr/lexer.h"
#include "expr/type_rules.h"

namespace sorvel::expr {
namespace {

constexpr int kLoosestLevel = 1;
constexpr int kTightestLevel = 8;
// .NOT. takes a whole comparison, as in .NOT. NAME = "SMITH", and yields to .AND. and .OR.
constexpr int kNotOperandLevel = 3;
constexpr size_t kMaxArguments = 4;
constexpr int kMostValueDecimals = 18;

// The decimals a number carries through arithmetic, as dBase counts them: the larger of both for
// + and -, their sum for *, and the default for / and ^.
int CombinedDecimals(int32_t opcode, int left, int right) {
  switch (opcode) {
    case kAddNum:
    case kSubNum:
      return std::max(left, right);
    case kMul:
      return std::min(left + right, kMostValueDecimals);
    case kDiv:
    case kPower:
      return kDefaultDecimals;
    default:
      return 0;
  }
}

// Functions keep the decimals of their numeric arguments (the larger) or give whole numbers.
int FunctionDecimals(int32_t token, std::span<const int> arguments) {
  switch (token) {
    case kAbs:
    case kMax:
    case kMin:
    case kRound:
      return arguments.empty() ? 0 : *std::max_element(arguments.begin(), arguments.end());
    case kVal:
      return kDefaultDecimals;
    default:
      return 0;
  }
}

class Parser {
 public:
  Parser(std::string_view text, CompiledExpr& handle)
      : lexer_(text, handle.literals), handle_(handle) {}

  CompileResult Run() {
    CompileResult result;
    result.type = Expression(kLoosestLevel);
    held_ += 1;
    Expect(kEndToken);
    Emit(kEndOfCode, 0);
    result.pool_size = lexer_.pool_size();
    result.length_estimate = lexer_.length_estimate();
    result.decimal_estimate = lexer_.decimal_estimate();
    result.value_decimals = static_cast<uint8_t>(decimals_);
    result.stack_depth = max_depth_;
    return result;
  }

 private:
  const Token& Peek() {
    if (!have_token_) {
      token_ = lexer_.Next();
      have_token_ = true;
    }
    return token_;
  }

  // Takes the token the parser looks at; the next is not read before it is needed.
  Token Shift() {
    Peek();
    // The initial state, the symbols held, and the one shifted now.
    if (1 + held_ + 1 > kParseStackLimit) Fail("Parser_stack_overflow");
    have_token_ = false;
    return token_;
  }

  void Expect(int32_t code) {
    if (Peek().code != code) Fail("Syntax error");
    Shift();
  }

  [[noreturn]] void Fail(std::string detail) {
    throw CompileFailure{std::move(detail), lexer_.last_read_position()};
  }

  [[noreturn]] void OperatorMismatch(int32_t token, bool prefix) {
    Fail(std::string("PARSER:Type mismatch in expression \"") + OperatorErrorName(token, prefix) +
         "\"");
  }

  int32_t Expression(int level) {
    if (level > kTightestLevel) return Prefixed();
    int32_t left = Expression(level + 1);
    while (BinaryLevel(Peek().code) == level) {
      const int left_decimals = decimals_;
      held_ += 1;  // the left operand
      const int32_t op = Shift().code;
      held_ += 1;
      const int32_t right = Expression(level + 1);
      held_ -= 2;
      const OperatorRule* rule = FindBinaryRule(op, left, right);
      if (!rule) OperatorMismatch(op, false);
      Emit(rule->opcode, 2);
      decimals_ = CombinedDecimals(rule->opcode, left_decimals, decimals_);
      left = rule->result;
    }
    return left;
  }

  int32_t Prefixed() {
    const int32_t op = Peek().code;
    if (op != kNotToken && op != '+' && op != '-') return Primary();
    Shift();
    held_ += 1;
    const int32_t operand = op == kNotToken ? Expression(kNotOperandLevel) : Prefixed();
    held_ -= 1;
    const OperatorRule* rule = FindPrefixRule(op, operand);
    if (!rule) OperatorMismatch(op, true);
    if (rule->opcode != kNoCode) Emit(rule->opcode, 1);
    return rule->result;
  }

  int32_t Primary() {
    const int32_t code = Peek().code;
    if (IsFieldToken(code)) {
      const Token field = Shift();
      decimals_ = field.decimals;
      EmitLogical(field.field_number);
      if (code >= kCharField + kAliasOffset) {
        EmitLogical(field.area);
        Emit(code, 2);
      } else {
        Emit(code, 1);
      }
      return FieldTokenType(code);
    }
    if (IsFunctionToken(code)) return Call();
    switch (code) {
      case kTrueToken:
      case kFalseToken:
        Shift();
        decimals_ = 0;
        EmitLogical(code == kTrueToken ? 1 : 0);
        return kLogicalType;
      case kStringToken: {
        const Token literal = Shift();
        decimals_ = 0;
        ExprCell cell;
        cell.type = kCharType;
        cell.value.text = literal.literal->c_str();
        cell.length = static_cast<uint32_t>(literal.literal->size());
        Push(cell);
        return kCharType;
      }
      case kNumberToken: {
        const Token number = Shift();
        decimals_ = std::min(number.decimals, kMostValueDecimals);
        ExprCell cell;
        cell.type = kNumType;
        cell.value.number = number.number;
        Push(cell);
        return kNumType;
      }
      case '(': {
        Shift();
        held_ += 1;
        const int32_t type = Expression(kLoosestLevel);
        held_ += 1;
        Expect(')');
        held_ -= 2;
        return type;
      }
      default:
        Fail("Syntax error");
    }
  }

  int32_t Call() {
    const Token name = Shift();
    held_ += 1;
    Expect('(');
    held_ += 1;
    const Arity arity = FunctionArity(name.code);
    std::array<int32_t, kMaxArguments> arguments{};
    std::array<int, kMaxArguments> argument_decimals{};
    size_t count = 0;
    const size_t held_before = held_;
    if (arity.most > 0 && (arity.least > 0 || Peek().code != ')')) {
      for (;;) {
        arguments[count] = Expression(kLoosestLevel);
        argument_decimals[count] = arguments[count] == kNumType ? decimals_ : 0;
        ++count;
        held_ += 1;
        if (count >= arity.most || (count >= arity.least && Peek().code != ',')) break;
        Expect(',');
        held_ += 1;
      }
    }
    Expect(')');
    held_ = held_before - 2;
    // Checked at the closing parenthesis, before anything after the call is read.
    const int32_t result = FunctionResult(name.code, {arguments.data(), count});
    if (result == 0) {
      Fail(std::string("PARSER:Type mismatch in function \"") + FunctionName(name.code) + "\"");
    }
    Emit(name.code, static_cast<int32_t>(count));
    decimals_ = FunctionDecimals(name.code, {argument_decimals.data(), count});
    return result;
  }

  void Push(const ExprCell& constant) {
    handle_.code.push_back(constant);
    ++depth_;
    max_depth_ = std::max(max_depth_, depth_);
  }

  void EmitLogical(int32_t value) {
    ExprCell cell;
    cell.type = kLogicalType;
    cell.value.logical = value;
    Push(cell);
  }

  void Emit(int32_t opcode, int32_t arg_count) {
    ExprCell cell;
    cell.opcode = opcode;
    cell.arg_count = arg_count;
    handle_.code.push_back(cell);
    if (opcode != kEndOfCode) depth_ = depth_ - static_cast<size_t>(arg_count) + 1;
    max_depth_ = std::max(max_depth_, depth_);
  }

  Lexer lexer_;
  CompiledExpr& handle_;
  Token token_;
  bool have_token_ = false;
  size_t held_ = 0;  // symbols below the one being parsed
  int decimals_ = 0;  // of the value parsed last
  size_t depth_ = 0;
  size_t max_depth_ = 0;
};

}  // namespace

CompileResult CompileCode(std::string_view text, CompiledExpr& handle) {
  return Parser(text, handle).Run();
}

std::string CompileErrorMessage(const CompileFailure& failure, std::string_view text) {
  constexpr size_t kBefore = 50;
  constexpr size_t kShown = 51;
  const size_t p = failure.position;
  const size_t start = p < kBefore ? 0 : p - kBefore;
  std::string message = failure.detail + "\r\n" + (p < kBefore ? "[" : "[...");
  const std::string_view rest = start < text.size() ? text.substr(start) : std::string_view();
  if (rest.size() > kShown) {
    message += std::string(rest.substr(0, kShown)) + "...]";
  } else {
    message += std::string(rest) + "]";
  }
  return message + "\r\n";
}

}  // namespace sorvel::expr
