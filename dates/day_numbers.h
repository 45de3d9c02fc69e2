// day_numbers: the calendar date of a day number. Internal to the dates folder.
#pragma once

namespace sorvel::dates {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

bool IsValidDayNumber(double day_number);  // its whole days fall in 0001-01-01 .. 9999-12-31
// The date of a valid day number (the caller checks with IsValidDayNumber).
CalendarDate CalendarDateOf(double day_number);

}  // namespace sorvel::dates
