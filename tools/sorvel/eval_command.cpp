// eval_command: one expression compiled against a table and evaluated on one of its records (the
// first unless a number is given). Prints the result's type letter and its value: C and M as they
// are (as UTF-8), N with the expression's decimals, L as .T. or .F., D as YYYYMMDD.
#include <cctype>
#include <cstdio>
#include <iostream>

#include "dates/TimeDate.h"
#include "engine/codepage.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "expr/SvParser.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/table_access.h"

namespace sorvel::tool {
namespace {

std::string ValueText(const CompiledExpr& handle) {
  switch (handle.result_type) {
    case 'C':
    case 'M':
      return AnsiToUtf8(ResultText(handle));
    case 'L':
      return ResultLogical(handle) ? ".T." : ".F.";
    case 'D':
      return DayNumberToDtos(ResultNumber(handle));
    default: {
      char text[400];
      std::snprintf(text, sizeof text, "%.*f", handle.decimals, ResultNumber(handle));
      return text;
    }
  }
}

// The first name in the expression that is neither a field, a function (a name before "("), an
// alias (before "->") nor a word between points (.T., .AND.); empty when every name is known.
std::string UnknownName(const std::string& expression) {
  char quote = 0;
  for (size_t at = 0; at < expression.size();) {
    const char c = expression[at];
    if (quote) {
      quote = c == quote ? 0 : quote;
      ++at;
      continue;
    }
    if (c == '"' || c == '\'' || c == '[') {
      quote = c == '[' ? ']' : c;
      ++at;
      continue;
    }
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < expression.size() && (std::isalnum(static_cast<unsigned char>(expression[end])) || expression[end] == '_')) ++end;
    const std::string name = expression.substr(at, end - at);
    size_t next = end;
    while (next < expression.size() && expression[next] == ' ') ++next;
    const bool dotted = at > 0 && expression[at - 1] == '.' && end < expression.size() && expression[end] == '.';
    const bool called = next < expression.size() && expression[next] == '(';
    const bool alias = expression.compare(next, 2, "->") == 0;
    if (!dotted && !called && !alias && FieldNo(name) == 0) return name;
    at = end;
  }
  return "";
}

}  // namespace

int EvalCommand(const std::string& table, const std::string& expression, int32_t record_number) {
  // Read-only and shared: evaluating never changes the table or keeps others out.
  OpenTable(table, TableUse::kRead);
  if (record_number > 0) {
    GO(record_number);
  } else {
    GoTop();
  }
  CompiledExpr* handle = nullptr;
  try {
    handle = AssignExpr(expression);
  } catch (const ESorvelError&) {
    const std::string unknown = UnknownName(expression);
    if (unknown.empty()) throw;
    error_state.ErrorCode = 0;
    std::cerr << "sorvel: no field \"" << unknown << "\"\n";
    return kExitUsage;
  }
  Evaluate(handle);
  std::cout << handle->result_type << ' ' << ValueText(*handle) << "\n";
  FreeExpr(handle);
  CloseArea();
  return kExitOk;
}

}  // namespace sorvel::tool
