// assign_expr: compiling a text into a handle, the ring of live handles and releasing them.
#include <algorithm>
#include <new>
#include <vector>

#include "engine/svcommon.h"
#include "expr/SvParser.h"
#include "expr/compiler.h"
#include "expr/expr_codes.h"
#include "index/expr_hooks.h"

namespace sorvel {
namespace {

using namespace expr;

// Bytes given to the pool of a memo expression. One of them goes to the terminating NUL, so 256
// leaves room for 255 characters of memo text.
constexpr uint16_t kDefaultMemoWidth = 256;
const char kNoText[] = "";

// Owns the handles. Callers get raw pointers, which stay valid while the vector grows because only
// the unique_ptr elements move, not the objects behind them.
struct ParserState {
  uint16_t MemoWidth = kDefaultMemoWidth;
  std::vector<std::unique_ptr<CompiledExpr>> live;  // every handle AssignExpr gave out
};
ParserState parser_state;

void ReportCompileError(const CompileFailure& failure, std::string_view text) {
  SetError(kCompileError,
           "Error in expression : " + CompileErrorMessage(failure, text) + " [AssignExpr]");
}

// The result's place, type, length and decimals, from what the compiler estimated.
void DescribeResult(CompiledExpr& handle, const CompileResult& compiled) {
  handle.result_type = TypeLetter(compiled.type);
  handle.decimals = 0;
  // Raw pointers into the handle are stored here and below, so the pool and the stack must have
  // their final size before this function runs.
  handle.result = handle.pool ? static_cast<const void*>(handle.pool.get()) : kNoText;
  switch (handle.result_type) {
    case 'C':
      // The estimate counts only if the pool holds just that text and its NUL: an estimate of 10
      // with a pool of 11 gives 10, with a pool of 22 it gives 0, meaning not known.
      handle.result_length =
          handle.pool_size == compiled.length_estimate + 1u ? compiled.length_estimate : 0;
      break;
    case 'D':
      handle.result_length = 8;
      break;
    case 'L':
      handle.result_length = 1;
      break;
    case 'M':
      handle.result_length = handle.pool_size;
      break;
    default: {
      const uint8_t decimals =
          compiled.decimal_estimate > 18 ? kDefaultDecimals : compiled.decimal_estimate;
      uint16_t length = compiled.length_estimate;
      // A number needs its decimals, the point and at least one digit before it. With 2 decimals a
      // length of 3 is dropped and becomes 2 + 11 = 13, while a length of 8 is kept.
      if (length < decimals + 2) length = 0;
      handle.decimals = decimals;
      handle.value_decimals = compiled.value_decimals;
      handle.result_length = length ? length : static_cast<uint16_t>(decimals + 11);
      break;
    }
  }
  // Numbers, dates and logicals are read straight from the bottom stack cell, where the final
  // value of the postfix code ends up.
  if (handle.result_type != 'C' && handle.result_type != 'M') {
    handle.result = &handle.stack.front().value;
  }
}

// Throws CompileFailure or bad_alloc; the unique_ptr then releases the half-built handle, so
// nothing reaches the live list.
std::unique_ptr<CompiledExpr> Compile(std::string_view text) {
  auto handle = std::make_unique<CompiledExpr>();
  const CompileResult compiled = CompileCode(text, *handle);
  size_t pool_size = compiled.type == kMemoType ? parser_state.MemoWidth : compiled.pool_size;
  // No expression of 256 characters needs more, but a size must never wrap.
  pool_size = std::min<size_t>(pool_size, UINT16_MAX);
  handle->pool_size = static_cast<uint16_t>(pool_size);
  if (pool_size > 0) handle->pool = std::make_unique<char[]>(pool_size);
  // At least one cell must exist, since DescribeResult takes the address of the front one.
  handle->stack.resize(std::max<size_t>(compiled.stack_depth, 1));
  handle->source = std::string(text);
  DescribeResult(*handle, compiled);
  return handle;
}

}  // namespace

CompiledExpr* AssignExpr(const std::string& text) {
  // Only a leftover expression error is cleared; an error code from elsewhere stays for its own
  // reader.
  if (error_state.ErrorCode >= kFirstExprCode && error_state.ErrorCode <= kLastExprCode) {
    error_state.ErrorCode = 0;
  }
  // The text ends at a NUL; beyond 256 characters it is refused rather than cut, so that a longer
  // condition never silently means less.
  const std::string_view whole(text.c_str());
  if (whole.size() > kTextLimit) {
    ReportCompileError({"PARSER:Expression longer than 256 characters", kTextLimit - 1}, whole);
    return nullptr;
  }
  std::unique_ptr<CompiledExpr> handle;
  try {
    handle = Compile(whole);
  } catch (const CompileFailure& failure) {
    ReportCompileError(failure, whole);
    return nullptr;
  } catch (const std::bad_alloc&) {
    SetError(code::kInsufficientMemory, " [AssignExpr]");
    return nullptr;
  }
  parser_state.live.push_back(std::move(handle));
  return parser_state.live.back().get();
}

// A null or unknown pointer is left as it is. On success the caller's variable becomes null, so
// repeating the call does nothing, but other copies of the pointer dangle.
void FreeExpr(CompiledExpr*& handle) {
  auto& live = parser_state.live;
  const auto found = std::find_if(live.begin(), live.end(),
                                  [&](const auto& owned) { return owned.get() == handle; });
  if (!handle || found == live.end()) return;
  live.erase(found);
  handle = nullptr;
}

// Returns 0 for a logical expression, otherwise a code saying why not. The caller's text loses its
// trailing blanks and control characters.
uint16_t CheckCondition(std::string& text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  uint16_t answer = kEmptyCondition;
  if (!text.empty()) {
    const uint16_t memo_width = parser_state.MemoWidth;
    // With width 0 a memo expression gets no pool. This handle is only asked for its type and
    // freed, and the saved width is put back before the outcome is looked at.
    parser_state.MemoWidth = 0;
    CompiledExpr* handle = nullptr;
    {
      CheckErrorsOff quiet;
      handle = AssignExpr(text);
    }
    parser_state.MemoWidth = memo_width;
    if (!handle) {
      answer = error_state.ErrorCode;
    } else {
      answer = handle->result_type == 'L' ? 0 : kConditionNotLogical;
      FreeExpr(handle);
    }
  }
  // The answer has been taken from the error code by now, so the return value is the sole trace of
  // a failed check.
  error_state.ErrorCode = 0;
  return answer;
}

// Affects later compilations only: a handle keeps the pool it was given when compiled.
void SetMemoWidth(uint16_t width) { parser_state.MemoWidth = width; }
uint16_t GetMemoWidth() { return parser_state.MemoWidth; }

std::string ResultText(const CompiledExpr& handle) {
  return handle.result ? std::string(static_cast<const char*>(handle.result)) : std::string();
}

// Meant for numeric and date results, which both keep a double in the stack cell; a text result
// would point at characters instead.
double ResultNumber(const CompiledExpr& handle) {
  return handle.result ? *static_cast<const double*>(handle.result) : 0;
}

bool ResultLogical(const CompiledExpr& handle) {
  return handle.result && *static_cast<const int32_t*>(handle.result) != 0;
}

namespace {

const void* EvaluateHandle(CompiledExpr*& handle) { return Evaluate(handle); }
// The key is looked up at each call, so a change of current_key takes effect without installing
// the hooks again.
const void* EvaluateTheCurrentKey() { return Evaluate(expr_hooks.current_key); }

}  // namespace

void StartSvParser() {
  expr_hooks.ExprEvaluate = EvaluateHandle;
  expr_hooks.EvaluateCurrentKey = EvaluateTheCurrentKey;
}

void ShutdownSvParser() {
  expr_hooks.ExprEvaluate = nullptr;
  expr_hooks.EvaluateCurrentKey = nullptr;
}

}  // namespace sorvel
