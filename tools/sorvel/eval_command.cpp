// eval_command: one expression compiled against a table and evaluated on one of its records (the
// first unless a number is given). Prints the result's type letter and its value: C and M as they
// are (as UTF-8), N with the expression's decimals, L as .T. or .F., D as YYYYMMDD. The
// expression comes as UTF-8 and is compiled in the table's text page.
#include <iostream>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "expr/SvParser.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/expression.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/utf8_text.h"

namespace sorvel::tool {
namespace {

std::string ValueText(const CompiledExpr& handle) {
  switch (handle.result_type) {
    case 'C':
    case 'M':
      return Utf8Of(ResultText(handle));
    case 'L':
      return ResultLogical(handle) ? ".T." : ".F.";
    case 'D':
      return DayNumberToDtos(ResultNumber(handle));
    default:
      return DecimalText(ResultNumber(handle), handle.decimals);
  }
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
  CompiledExpr* handle = Compile(expression, false);
  Evaluate(handle);
  std::cout << handle->result_type << ' ' << ValueText(*handle) << "\n";
  FreeExpr(handle);
  CloseArea();
  return kExitOk;
}

}  // namespace sorvel::tool
