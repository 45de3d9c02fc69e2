// functions_date: the functions of dates. Parts and names come from the day number itself, so
// they keep the century whatever the display shows; only DTOC follows the display settings.
#include <string>

#include "dates/TimeDate.h"
#include "expr/evaluator.h"

namespace sorvel::expr {
namespace {

// Ten characters hold a day, a month, a four-digit year and two separators; whatever follows in
// the text is not looked at.
constexpr size_t kCtodLimit = 10;

// The value is worked out by the caller before this runs, so popping the argument it came from
// does no harm. The pop also gives back pool space when the argument was a text, as for CTOD.
void ReplaceNumber(Machine& machine, double value, int32_t type = kNumType) {
  machine.Pop(1);
  machine.PushNumber(value, type);
}

// The text must not depend on the popped cell; here it is a string of its own, complete before the
// pop.
void ReplaceText(Machine& machine, const std::string& text) {
  machine.Pop(1);
  machine.PushText(text);
}

// Leaves the date on the stack; the Replace helpers pop it once the result is known.
DayParts PartsOfTop(Machine& machine) { return DatePartsOf(machine.Top().value.number); }

}  // namespace

void RunDateFunction(Machine& machine, const ExprCell& call) {
  switch (call.opcode) {
    // Takes no argument, so it pushes without a pop and the stack grows by one cell.
    case kDate: {
      int year, month, day, weekday;
      Today(year, month, day, weekday);
      machine.PushNumber(DayNumber(year, month, day), kDateType);
      return;
    }
    case kCtod: {
      const ExprCell& text = machine.Top();
      // Copied by length into a separate string, which outlives the pop in ReplaceNumber. The
      // result is typed as a date, although it travels as a number.
      const std::string display(text.value.text, std::min<size_t>(text.length, kCtodLimit));
      return ReplaceNumber(machine, DisplayToDayNumber(display), kDateType);
    }
    case kDay:
      return ReplaceNumber(machine, PartsOfTop(machine).day);
    case kMonth:
      return ReplaceNumber(machine, PartsOfTop(machine).month);
    case kYear:
      return ReplaceNumber(machine, PartsOfTop(machine).year);
    case kDow:
      return ReplaceNumber(machine, PartsOfTop(machine).weekday);
    case kCdow:
      return ReplaceText(machine, DayName(PartsOfTop(machine).weekday));
    case kCmonth:
      return ReplaceText(machine, MonthName(PartsOfTop(machine).month));
    case kDtoc:
      return ReplaceText(machine, DayNumberToDisplay(machine.Top().value.number));
    case kDtos:
      return ReplaceText(machine, DayNumberToDtos(machine.Top().value.number));
    default:
      return;
  }
}

}  // namespace sorvel::expr
