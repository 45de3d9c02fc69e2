// functions_date: the functions of dates, through the date library's display text.
#include <string>

#include "dates/TimeDate.h"
#include "expr/evaluator.h"

namespace sorvel::expr {
namespace {

constexpr size_t kCtodLimit = 10;

bool IsEmptyDate(double day_number) {
  return !(day_number >= kFirstDayNumber && day_number < kLastDayNumber + 1);
}

void ReplaceNumber(Machine& machine, double value, int32_t type = kNumType) {
  machine.Pop(1);
  machine.PushNumber(value, type);
}

void ReplaceText(Machine& machine, const std::string& text) {
  machine.Pop(1);
  machine.PushText(text);
}

// A part of the date as displayed; 0 for the empty date.
void ReplacePart(Machine& machine, int (*part)(const std::string&)) {
  const double day_number = machine.Top().value.number;
  ReplaceNumber(machine, IsEmptyDate(day_number) ? 0 : part(DayNumberToDisplay(day_number)));
}

}  // namespace

void RunDateFunction(Machine& machine, const ExprCell& call) {
  switch (call.opcode) {
    case kDate: {
      int year, month, day, weekday;
      Today(year, month, day, weekday);
      machine.PushNumber(DayNumber(year, month, day), kDateType);
      return;
    }
    case kCtod: {
      const ExprCell& text = machine.Top();
      const std::string display(text.value.text, std::min<size_t>(text.length, kCtodLimit));
      return ReplaceNumber(machine, DisplayToDayNumber(display), kDateType);
    }
    case kDay:
      return ReplacePart(machine, DayOf);
    case kMonth:
      return ReplacePart(machine, MonthOf);
    case kYear:
      return ReplacePart(machine, YearOf);
    case kDow:
      return ReplacePart(machine, DayOfWeek);
    case kCdow:
      return ReplaceText(machine, CdowName(DayNumberToDisplay(machine.Top().value.number)));
    case kCmonth:
      return ReplaceText(machine, CmonthName(DayNumberToDisplay(machine.Top().value.number)));
    case kDtoc:
      return ReplaceText(machine, DayNumberToDisplay(machine.Top().value.number));
    case kDtos:
      return ReplaceText(machine, DayNumberToDtos(machine.Top().value.number));
    default:
      return;
  }
}

}  // namespace sorvel::expr
