// expression: compiling the tool's expressions, and naming the field a failed one lacks.
#include "tools/sorvel/expression.h"

#include <cctype>
#include <iostream>

#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/utf8_text.h"

namespace sorvel::tool {
namespace {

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

CompiledExpr* Compile(const std::string& utf8_expression, bool logical) {
  // The expression's texts are compared with the table's, so they are written in its page.
  std::string expression, lacking;
  if (!TableTextOf(utf8_expression, expression, lacking)) {
    std::cerr << "sorvel: " << PageName() << " cannot hold " << lacking << " in the expression\n";
    throw ToolExit{kExitUsage};
  }
  CompiledExpr* handle = nullptr;
  try {
    handle = AssignExpr(expression);
  } catch (const ESorvelError&) {
    const std::string unknown = UnknownName(expression);
    if (unknown.empty()) throw;
    error_state.ErrorCode = 0;
    std::cerr << "sorvel: no field \"" << Utf8Of(unknown) << "\"\n";
    throw ToolExit{kExitUsage};
  }
  if (logical && handle->result_type != 'L') {
    FreeExpr(handle);
    std::cerr << "sorvel: the condition " << utf8_expression << " is not logical (.T. or .F.)\n";
    throw ToolExit{kExitUsage};
  }
  return handle;
}

bool Holds(CompiledExpr* condition) {
  Evaluate(condition);
  return ResultLogical(*condition);
}

}  // namespace sorvel::tool
