// date_settings: the process-wide date and number settings. Every date conversion reads them; the
// number conversions read the decimal and thousands characters. Set from the platform's locale when
// the library starts, then by the program.
#pragma once

#include <cstdint>

namespace sorvel {

struct DateSettings {
  uint8_t DateFormatCode = 0;  // 0 MM/DD/YY, 1 YY.MM.DD, 2 DD/MM/YY, 3 DD-MM-YY, 5 DD.MM.YY
  bool CenturyOn = false;      // four-digit years in display texts
  uint16_t EpochYear = 1900;   // two-digit years below its last two digits are the next century
  char DecimalChar = '.';
  char ThousandsChar = ',';
};

inline DateSettings date_settings;

}  // namespace sorvel
