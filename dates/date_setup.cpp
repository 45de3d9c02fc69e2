// date_setup: the library's date settings at start-up, from the platform, and back to it.
#include <cctype>
#include <string>

#include "dates/TimeDate.h"
#include "dates/date_formats.h"

namespace sorvel {
namespace {

constexpr int kEpochYearsBack = 70;

}  // namespace

void SetDateFormat(uint8_t code) {
  // An unknown code would display in one pattern and read in another.
  if (!dates::IsKnownDateFormat(code)) code = 0;
  date_settings.DateFormatCode = code;
  const dates::DateFormat& format = dates::DateFormatOf(code);
  platform_date_settings.ShortDateFormat =
      dates::JoinDateParts(format, "MM", "dd", date_settings.CenturyOn ? "yyyy" : "yy");
  platform_date_settings.DateSeparator = format.separator;
}

void InitDateSettings() {
  int year, month, day, weekday;
  Today(year, month, day, weekday);
  date_settings.EpochYear = static_cast<uint16_t>(year - kEpochYearsBack);
}

void SyncDateSettingsFromPlatform() {
  date_settings.ThousandsChar = platform_date_settings.ThousandsSeparator;
  date_settings.DecimalChar = platform_date_settings.DecimalSeparator;
  std::string format = platform_date_settings.ShortDateFormat;
  for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  date_settings.CenturyOn = format.find("YYYY") != std::string::npos;

  uint8_t code = 0;
  if (!format.empty() && format[0] == 'D') {
    const char separator = platform_date_settings.DateSeparator;
    code = separator == '-' ? 3 : separator == '.' ? 5 : 2;
  } else if (!format.empty() && format[0] == 'Y') {
    code = 1;
  }
  SetDateFormat(code);
}

}  // namespace sorvel
