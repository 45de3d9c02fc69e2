// Date tests change the process-wide settings; this puts them back at the end of each test.
#pragma once

#include <cstdint>

#include "dates/TimeDate.h"

namespace sorvel::test {

class DateSettingsScope {
 public:
  DateSettingsScope() : dates_(date_settings), platform_(platform_date_settings) {}
  DateSettingsScope(uint8_t code, bool century, uint16_t epoch = 1954) : DateSettingsScope() {
    Use(code, century, epoch);
  }
  ~DateSettingsScope() {
    date_settings = dates_;
    platform_date_settings = platform_;
  }
  DateSettingsScope(const DateSettingsScope&) = delete;
  DateSettingsScope& operator=(const DateSettingsScope&) = delete;

  static void Use(uint8_t code, bool century, uint16_t epoch = 1954) {
    date_settings.DateFormatCode = code;
    date_settings.CenturyOn = century;
    date_settings.EpochYear = epoch;
  }

 private:
  DateSettings dates_;
  PlatformDateSettings platform_;
};

inline constexpr uint8_t kDateFormatCodes[] = {0, 1, 2, 3, 5};

}  // namespace sorvel::test
