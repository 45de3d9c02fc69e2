// DateTimeField: the date-time value and its text.
#include "platform/data/DateTimeField.h"

#include <cmath>
#include <cstdio>

#include "platform/data/DatabaseError.h"
#include "platform/data/DateTime.h"
#include "platform/data/TextConversions.h"

namespace sorvel {

// Keeps a date-time as a double and goes through TTimeStamp whenever the day and the time of day
// must be split or joined. Text is read as a date, then optionally a blank and hh:mm or hh:mm:ss;
// it is written with seconds, and milliseconds are cut off.
double TDateTimeField::GetAsDateTime() const {
  double value = 0;
  if (!GetData(&value)) return 0.0;
  return value;
}

std::string TDateTimeField::GetAsString() const {
  if (IsNull()) return std::string();
  const double value = GetAsDateTime();
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  const int seconds = stamp.Time / 1000;
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return DateToStr(TimeStampToDateTime(TTimeStamp{0, stamp.Date})) + time;
}

void TDateTimeField::SetAsDateTime(double value) {
  if (!std::isfinite(value)) throw EConvertError("Invalid date-time");
  SetData(&value);
}

void TDateTimeField::SetAsString(const std::string& value) {
  const std::string text = TrimBlanks(value);
  if (text.empty()) {
    Clear();
    return;
  }
  const size_t blank = text.find(' ');
  // Without a blank, substr takes the whole text and the time stays 00:00:00.
  const double date = StrToDate(text.substr(0, blank));
  int hour = 0, minute = 0, second = 0, used = 0;
  if (blank != std::string::npos) {
    const std::string time = TrimBlanks(text.substr(blank + 1));
    // used holds the length matched so far, first after the minutes and again after the seconds.
    // "9:30" gives read 2 and used 4, which is its full size; "9:30x" also gives used 4, but its
    // size is 5, so it is refused.
    const int read = std::sscanf(time.c_str(), "%2d:%2d%n:%2d%n", &hour, &minute, &used, &second, &used);
    if (read < 2 || static_cast<size_t>(used) != time.size() || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59) {
      throw EConvertError("'" + value + "' is not a valid date and time");
    }
  }
  // Joined through the time stamp because adding the fraction fails before 1899-12-30: day -1 at
  // 06:00 is -1.25, not -0.75.
  SetAsDateTime(TimeStampToDateTime(
      TTimeStamp{((hour * 60 + minute) * 60 + second) * 1000, DateTimeToTimeStamp(date).Date}));
}

int TDateTimeField::DefaultDisplayWidth() const {
  // The 9 is the blank plus hh:mm:ss.
  return static_cast<int>(DateToStr(EncodeDate(2000, 12, 31)).size()) + 9;
}

}  // namespace sorvel
