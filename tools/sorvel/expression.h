// expression: dBase expressions given to the tool (eval, and the --for conditions of dump and
// count), compiled once against the table in the selected workarea.
#pragma once

#include <string>

#include "expr/SvParser.h"

namespace sorvel::tool {

// The compiled expression, given in UTF-8 and compiled in the table's page (a character the page
// cannot hold ends the command with exit status 2); a name that is no field ends the command with no field "NAME" and
// exit status 2, another failure as the engine reports it, and with `logical` a condition that
// is not logical with exit status 2. The caller frees it with FreeExpr.
CompiledExpr* Compile(const std::string& utf8_expression, bool logical);

// Whether a compiled condition holds for the current record.
bool Holds(CompiledExpr* condition);

}  // namespace sorvel::tool
