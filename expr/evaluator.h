// evaluator: the machine one evaluation runs on. Values live on the handle's working stack; texts
// live in its working pool, used as a stack of NUL-terminated texts in the order of the values.
// A text that would not fit is cut to what does (and reported), so nothing is ever written
// outside the pool; the compiler sizes the pool so that this does not happen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "expr/SvParser.h"
#include "expr/expr_codes.h"

namespace sorvel::expr {

class Machine {
 public:
  explicit Machine(CompiledExpr& handle)
      : base_(handle.stack.data()),
        next_(base_),
        pool_(handle.pool.get()),
        pool_end_(pool_ + (pool_ ? handle.pool_size : 0)),
        cursor_(pool_) {}

  ExprCell& Top() { return next_[-1]; }
  // The argument `index` (0-based) of a call with `count` arguments on top of the stack.
  ExprCell& Argument(int count, int index) { return next_[index - count]; }
  ExprCell* Bottom() { return base_; }

  void PushNumber(double value, int32_t type = kNumType) {
    ExprCell& cell = *next_++;
    cell.type = type;
    cell.value.number = value;
  }
  void PushCell(const ExprCell& cell) { *next_++ = cell; }
  void PushLogical(bool value) {
    ExprCell& cell = *next_++;
    cell.type = kLogicalType;
    cell.value.logical = value ? 1 : 0;
  }
  // Copies the text (which may lie in pool space just popped) to the pool, cut when too long.
  void PushText(const char* text, size_t length, int32_t type = kCharType) {
    const size_t room = static_cast<size_t>(pool_end_ - cursor_);
    if (length + 1 > room) {
      ReportPoolOverflow();
      if (room == 0) {
        PushEmptyOutsidePool(type);
        return;
      }
      length = room - 1;
    }
    std::memmove(cursor_, text, length);
    cursor_[length] = '\0';
    ExprCell& cell = *next_++;
    cell.type = type;
    cell.value.text = cursor_;
    cell.length = static_cast<uint32_t>(length);
    cursor_ += length + 1;
  }
  void PushText(std::string_view text) { PushText(text.data(), text.size()); }
  // Pushes `count` copies of `c`.
  void PushFill(char c, size_t count);

  void Pop(int count) {
    for (int i = 0; i < count; ++i) {
      const ExprCell& cell = *--next_;
      if ((cell.type == kCharType || cell.type == kMemoType) && InPool(cell.value.text)) {
        cursor_ = const_cast<char*>(cell.value.text);
      }
    }
  }

  // The top text changed in place to `length` characters (never more than it had).
  void ShortenTop(size_t length) {
    ExprCell& cell = Top();
    if (length >= cell.length) return;
    char* text = const_cast<char*>(cell.value.text);
    text[length] = '\0';
    cell.length = static_cast<uint32_t>(length);
    if (InPool(text)) cursor_ = text + length + 1;
  }
  // The top text may be changed in place; an empty text is shared and must not be written.
  char* WritableTop() { return const_cast<char*>(Top().value.text); }

  // Room for a text read piece by piece (a memo): appended at the cursor, ended by EndPiecewise.
  char* piece_start() const { return cursor_; }
  size_t piece_room() const { return static_cast<size_t>(pool_end_ - cursor_); }
  void EndPiecewise(size_t length, int32_t type);

 private:
  bool InPool(const char* text) const { return text >= pool_ && text < pool_end_; }
  void PushEmptyOutsidePool(int32_t type);
  static void ReportPoolOverflow();

  ExprCell* base_;
  ExprCell* next_;
  char* pool_;
  char* pool_end_;
  char* cursor_;
};

// Counts and positions are truncated toward zero, and held to a range any text length fits in.
int ToCount(double value);

// The function groups; each runs the call whose cell is `call`.
void RunTextFunction(Machine& machine, const ExprCell& call);
void RunNumberFunction(Machine& machine, const ExprCell& call);
void RunDateFunction(Machine& machine, const ExprCell& call);

// Reads a number the way fields and VAL do: leading spaces, a sign, digits and a decimal point,
// and with `exponent` an "E" with its own sign; nothing that reads as a number gives 0.
double ReadNumber(std::string_view text, bool exponent);

}  // namespace sorvel::expr
