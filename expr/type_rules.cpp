// type_rules: the operator and function tables.
#include "expr/type_rules.h"

#include <algorithm>

#include "expr/expr_codes.h"

namespace sorvel::expr {
namespace {

// Constant tables decide which operand types are accepted and what comes out, and each lookup
// scans its table from the top for an exact match. Types are never converted: a combination
// without a row is refused, with a null rule for operators and 0 for functions. The rule pointers
// handed out point into these static tables, so they stay valid for the whole run and must not be
// freed. The tables are separate, so a new binary operator needs a row for its types, its name and
// its level.
constexpr int32_t C = kCharType, N = kNumType, L = kLogicalType, D = kDateType;

struct BinaryRule {
  int32_t token;
  int32_t left;
  int32_t right;
  OperatorRule rule;
};

// Operand order counts. Number + date and date + number have their own opcodes, and date - number
// is accepted while number - date has no row. Two dates subtract to a number. Logicals can be
// tested for equality but not ordered.
constexpr BinaryRule kBinaryRules[] = {
    {'+', N, N, {kAddNum, N}},
    {'+', N, D, {kAddNumDate, D}},
    {'+', D, N, {kAddDateNum, D}},
    {'+', C, C, {kConcat, C}},
    {'-', N, N, {kSubNum, N}},
    {'-', D, N, {kSubDateNum, D}},
    {'-', D, D, {kSubDates, N}},
    {'-', C, C, {kConcatTrim, C}},
    {'*', N, N, {kMul, N}},
    {'/', N, N, {kDiv, N}},
    {kPowerToken, N, N, {kPower, N}},
    {'=', N, N, {kEqNum, L}},
    {'=', D, D, {kEqDate, L}},
    {'=', C, C, {kEqText, L}},
    {'=', L, L, {kEqLogical, L}},
    {kExactEqualToken, C, C, {kExactEqText, L}},
    {kContainedToken, C, C, {kContained, L}},
    {'>', N, N, {kGtNum, L}},
    {'>', D, D, {kGtDate, L}},
    {'>', C, C, {kGtText, L}},
    {'<', N, N, {kLtNum, L}},
    {'<', D, D, {kLtDate, L}},
    {'<', C, C, {kLtText, L}},
    {kNotEqualToken, N, N, {kNeNum, L}},
    {kNotEqualToken, D, D, {kNeDate, L}},
    {kNotEqualToken, C, C, {kNeText, L}},
    {kNotEqualToken, L, L, {kNeLogical, L}},
    {kLessEqualToken, N, N, {kLeNum, L}},
    {kLessEqualToken, D, D, {kLeDate, L}},
    {kLessEqualToken, C, C, {kLeText, L}},
    {kGreaterEqualToken, N, N, {kGeNum, L}},
    {kGreaterEqualToken, D, D, {kGeDate, L}},
    {kGreaterEqualToken, C, C, {kGeText, L}},
    {kOrToken, L, L, {kOr, L}},
    {kAndToken, L, L, {kAnd, L}},
};

struct PrefixRule {
  int32_t token;
  int32_t operand;
  OperatorRule rule;
};

// Prefix + is accepted but emits nothing, so a caller must tell kNoCode in a found rule from a
// null rule, which means the operand type is refused.
constexpr PrefixRule kPrefixRules[] = {
    {kNotToken, L, {kNot, L}},
    {'+', N, {kNoCode, N}},
    {'-', N, {kNegate, N}},
};

struct OperatorName {
  int32_t token;
  const char* name;
};

constexpr OperatorName kOperatorNames[] = {
    {'+', "+"},
    {'-', "-"},
    {'*', "*"},
    {'/', "/"},
    {kPowerToken, "** or ^"},
    {'=', "="},
    {kExactEqualToken, "=="},
    {kContainedToken, "$"},
    {'>', ">"},
    {'<', "<"},
    {kNotEqualToken, "<>"},
    {kLessEqualToken, "<="},
    {kGreaterEqualToken, ">="},
    {kOrToken, ".OR."},
    {kAndToken, ".AND."},
    {kNotToken, ".NOT."},
};

struct LevelOf {
  int32_t token;
  int level;
};

// A higher level binds tighter: 2 + 3 * 4 multiplies first, 7 against 6. The equality tests sit
// below the ordering ones, so a = b < c groups as a = (b < c).
constexpr LevelOf kLevels[] = {
    {kOrToken, 1},
    {kAndToken, 2},
    {'=', 3},
    {kNotEqualToken, 3},
    {kContainedToken, 4},
    {kExactEqualToken, 4},
    {'<', 5},
    {'>', 5},
    {kLessEqualToken, 5},
    {kGreaterEqualToken, 5},
    {'+', 6},
    {'-', 6},
    {'*', 7},
    {'/', 7},
    {kPowerToken, 8},
};

// One accepted form of a function: its argument types (0 ends the list) and its result.
struct FunctionRule {
  int32_t token;
  int32_t arguments[4];
  int32_t result;
};

// A function with several forms has one row for each. Elements left out of an argument list become
// 0, which ends the list, so no type code may be 0.
constexpr FunctionRule kFunctionRules[] = {
    {kAbs, {N}, N},       {kInt, {N}, N},      {kAsc, {C}, N},          {kLen, {C}, N},
    {kVal, {C}, N},       {kAt, {C, C}, N},    {kDay, {D}, N},          {kDow, {D}, N},
    {kMonth, {D}, N},     {kYear, {D}, N},     {kMod, {N, N}, N},       {kRound, {N, N}, N},
    {kMax, {N, N}, N},    {kMax, {D, D}, D},   {kMin, {N, N}, N},       {kMin, {D, D}, D},
    {kRecno, {}, N},      {kCtod, {C}, D},     {kDate, {}, D},          {kDeleted, {}, L},
    {kCdow, {D}, C},      {kCmonth, {D}, C},   {kDtoc, {D}, C},         {kDtos, {D}, C},
    {kChr, {N}, C},       {kSpace, {N}, C},    {kLower, {C}, C},        {kUpper, {C}, C},
    {kLtrim, {C}, C},     {kRtrim, {C}, C},    {kTrim, {C}, C},         {kSoundex, {C}, C},
    {kLeft, {C, N}, C},   {kRight, {C, N}, C}, {kReplicate, {C, N}, C}, {kSubstr, {C, N, N}, C},
    {kStr, {N}, C},       {kStr, {N, N}, C},   {kStr, {N, N, N}, C},    {kStuff, {C, N, N, C}, C},
    {kIif, {L, C, C}, C},
};

// {C, N} is stored as C, N, 0, 0 and counts 2. The four arguments of kStuff leave no room for a 0,
// so the search stops at the end of the array and gives 4.
size_t ArgumentCount(const FunctionRule& rule) {
  return static_cast<size_t>(std::find(std::begin(rule.arguments), std::end(rule.arguments), 0) -
                             std::begin(rule.arguments));
}

}  // namespace

const OperatorRule* FindBinaryRule(int32_t token, int32_t left, int32_t right) {
  for (const BinaryRule& entry : kBinaryRules) {
    if (entry.token == token && entry.left == left && entry.right == right) return &entry.rule;
  }
  return nullptr;
}

const OperatorRule* FindPrefixRule(int32_t token, int32_t operand) {
  for (const PrefixRule& entry : kPrefixRules) {
    if (entry.token == token && entry.operand == operand) return &entry.rule;
  }
  return nullptr;
}

const char* OperatorErrorName(int32_t token, bool prefix) {
  // Binary and prefix + and - share a token, so the flag must be tested before the table, which
  // would give the plain "+" or "-".
  if (prefix && token == '+') return "Unary +";
  if (prefix && token == '-') return "Unary -";
  for (const OperatorName& entry : kOperatorNames) {
    if (entry.token == token) return entry.name;
  }
  return "?";
}

Arity FunctionArity(int32_t token) {
  // The limits start crossed so that the first matching row sets both. kStr ends as 1 to 3, while
  // an unknown token keeps 255 and 0, a range no count fits.
  Arity arity{UINT8_MAX, 0};
  for (const FunctionRule& rule : kFunctionRules) {
    if (rule.token != token) continue;
    const auto count = static_cast<uint8_t>(ArgumentCount(rule));
    arity.least = std::min(arity.least, count);
    arity.most = std::max(arity.most, count);
  }
  return arity;
}

int32_t FunctionResult(int32_t token, std::span<const int32_t> arguments) {
  for (const FunctionRule& rule : kFunctionRules) {
    // The counts must be compared first: std::equal walks the caller's whole span, and a span
    // longer than four would read past the rule's array.
    if (rule.token != token || ArgumentCount(rule) != arguments.size()) continue;
    if (std::equal(arguments.begin(), arguments.end(), rule.arguments)) return rule.result;
  }
  return 0;
}

int BinaryLevel(int32_t token) {
  for (const LevelOf& entry : kLevels) {
    if (entry.token == token) return entry.level;
  }
  return 0;
}

}  // namespace sorvel::expr
