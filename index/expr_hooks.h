// expr_hooks: how the index unit evaluates its key and FOR expressions without depending on the
// expression language. The expression language fills both procedures when it starts; until then
// they are empty. Each returns the handle's result pointer (see expr/SvParser.h).
#pragma once

namespace sorvel {

struct CompiledExpr;

struct ExprHooks {
  const void* (*ExprEvaluate)(CompiledExpr*& handle) = nullptr;
  // Evaluates the handle in current_key, the key or condition the index unit is working on.
  const void* (*EvaluateCurrentKey)() = nullptr;
  CompiledExpr* current_key = nullptr;
};
inline ExprHooks expr_hooks;

}  // namespace sorvel
