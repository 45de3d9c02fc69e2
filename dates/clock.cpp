// clock: the calendar date of today and a steady count of seconds.
#include <time.h>

#include <chrono>

#include "dates/TimeDate.h"

namespace sorvel {

void Today(int& year, int& month, int& day, int& weekday) {
  const time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  tm local{};
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
  weekday = local.tm_wday + 1;
}

int64_t ElapsedSeconds() {
  // A 64-bit millisecond count, so that differences stay right however long the machine runs.
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count() / 1000;
}

}  // namespace sorvel
