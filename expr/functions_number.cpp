// functions_number: the functions that give numbers and logicals.
#include <algorithm>
#include <cmath>

#include "engine/SvUtils.h"
#include "expr/evaluator.h"
#include "expr/expr_tables.h"

namespace sorvel::expr {
namespace {

// The view points into the cell's text and holds good until that pool space is written again.
std::string_view TextOf(const ExprCell& cell) { return {cell.value.text, cell.length}; }

// The value and type are passed by value, so they are complete before the pop and the push
// overwrite the arguments' cells.
void Replace(Machine& machine, int count, double value, int32_t type = kNumType) {
  machine.Pop(count);
  machine.PushNumber(value, type);
}

double Mod(double a, double b) {
  const double dividend = std::trunc(a);
  const double divisor = std::trunc(b);
  // Nothing divides by 0; the dividend is left as it is.
  if (divisor == 0 || !std::isfinite(divisor)) return dividend;
  return std::fmod(dividend, divisor);
}

// Positions count from 1, which leaves 0 for not found: "lo" in "hello" is found at index 3 and
// gives 4. An empty needle is caught first, because find would report it at index 0 and the result
// would be 1.
double At(const ExprCell& needle, const ExprCell& haystack) {
  if (needle.length == 0) return 0;
  const size_t found = TextOf(haystack).find(TextOf(needle));
  return found == std::string_view::npos ? 0 : static_cast<double>(found + 1);
}

// Trailing blanks are cut before reading; a text of blanks alone becomes empty and reads as 0.
double Val(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return ReadNumber(text.substr(0, last == std::string_view::npos ? 0 : last + 1), true);
}

// The deletion mark is the first byte of the record buffer. A missing table, a table without
// records and an empty buffer answer false before that byte is read.
bool CurrentRecordDeleted() {
  const DbfFile* table = TableIn(SelectedArea());
  return table && table->record_count > 0 && !table->record.empty() &&
         table->record[0] == kDeletedFlag;
}

}  // namespace

void RunNumberFunction(Machine& machine, const ExprCell& call) {
  switch (call.opcode) {
    case kAbs:
      machine.Top().value.number = std::fabs(machine.Top().value.number);
      return;
    case kInt:
      machine.Top().value.number = std::trunc(machine.Top().value.number);
      return;
    case kAsc: {
      const ExprCell& text = machine.Top();
      // The cast to an unsigned byte makes characters above 127 give 128 to 255 instead of
      // negative numbers. An empty text gives 0.
      return Replace(machine, 1, text.length ? static_cast<uint8_t>(text.value.text[0]) : 0);
    }
    case kLen:
      return Replace(machine, 1, machine.Top().length);
    case kVal:
      return Replace(machine, 1, Val(TextOf(machine.Top())));
    case kAt:
      return Replace(machine, 2, At(machine.Argument(2, 0), machine.Argument(2, 1)));
    case kMod:
      return Replace(machine, 2,
                     Mod(machine.Argument(2, 0).value.number, machine.Argument(2, 1).value.number));
    case kRound:
      return Replace(
          machine, 2,
          RoundDecimal(machine.Argument(2, 0).value.number,
                       ToCount(machine.Argument(2, 1).value.number)));
    case kMax:
    case kMin: {
      const ExprCell& a = machine.Argument(2, 0);
      const ExprCell& b = machine.Argument(2, 1);
      const bool take_a =
          call.opcode == kMax ? a.value.number > b.value.number : a.value.number < b.value.number;
      // The result takes the type of the first argument, so the larger of two dates remains a
      // date.
      return Replace(machine, 2, take_a ? a.value.number : b.value.number, a.type);
    }
    case kRecno:
      machine.PushNumber(SelectedRecordNumber());
      return;
    case kDeleted:
      machine.PushLogical(CurrentRecordDeleted());
      return;
    default:
      return;
  }
}

}  // namespace sorvel::expr
