// TimeDate: calendar dates in their three text forms and as day numbers.
// A date field stores 8 characters YYYYMMDD (8 spaces when empty). Users see and type display text
// in the pattern of date_settings.DateFormatCode (MM/DD/YY, YY.MM.DD, DD/MM/YY, DD-MM-YY,
// DD.MM.YY; four-digit years with CenturyOn). The American text MM/DD/YY[YY] is the pivot between
// display patterns. Expressions and index keys use the day number: the Julian Day Number of the
// proleptic Gregorian date, kNoDate for an empty or impossible date. This module also owns the day
// and month names, the platform's date and number settings, and the clock.
// In-place texts are cut to 10 characters before anything else happens to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dates/date_settings.h"

namespace sorvel {

inline constexpr double kNoDate = 1e100;
inline constexpr double kFirstDayNumber = 1721426;  // 0001-01-01
inline constexpr double kLastDayNumber = 5373484;   // 9999-12-31
inline constexpr size_t kDateTextLimit = 10;
inline constexpr size_t kStoredDateLength = 8;

// Calendar arithmetic.
bool IsLeapYear(int year);
int DayOfYear(int year, int month, int day);  // 1..366, or -1 for no such date
int64_t DaysBeforeYear(int year);
double DayNumber(int year, int month, int day);  // kNoDate for no such date

// Stored text <-> day number.
double DtosToDayNumber(const std::string& text);
std::string DayNumberToDtos(double day_number);  // 8 spaces outside the valid range

// Display text <-> day number, and display text -> stored text.
std::string DayNumberToDisplay(double day_number);
// The display pattern with four-digit years whatever CenturyOn says: the form that reads back as
// the same date, for editors and for texts handed back to the library.
std::string DayNumberToCenturyDisplay(double day_number);
double DisplayToDayNumber(const std::string& text);
std::string DateToDtos(const std::string& text);

// Display <-> American text.
void ToAmericanDate(std::string& text);
void ToDisplayDate(std::string& text);
std::string EmptyDateText(uint8_t code);
// Stored text -> display text in place, for the typed record's every move: eight digits (not
// checked as a date) are rearranged in the display pattern, eight blanks give the empty date
// text. Writes at most kDateTextLimit characters and returns how many; 0 for any other text,
// which goes through the American form.
size_t StoredToDisplayText(const char* stored, char* display);
// Display text -> stored text in place, for every write: a text in the display pattern with
// four-digit years (or two, which take their century from EpochYear), digits where the pattern
// has them and a real date, is written as its YYYYMMDD. False for any other text, which goes
// through the American form.
bool DisplayToStoredText(std::string_view display, char* stored);
int CenturyOf(const std::string& year_text);             // 1900, 2000...
std::string CompleteYear(const std::string& year_text);  // four digits with CenturyOn

// A typed date: true and the text normalised, or false and the text untouched.
bool ValidateDate(std::string& text);

// Parts and names of a day number: the full date, whatever the display shows. All parts are 0
// for an empty or impossible day number; the names are blank there.
struct DayParts {
  int year = 0;
  int month = 0;
  int day = 0;
  int weekday = 0;  // 1 Sunday .. 7 Saturday
};
DayParts DatePartsOf(double day_number);
std::string DayName(int weekday);  // padded to the width of the current language's table
std::string MonthName(int month);

// Parts and names of a display text.
int DayOfWeek(const std::string& text);  // 1 Sunday .. 7 Saturday
std::string CdowName(const std::string& text);
std::string CmonthName(const std::string& text);
int MonthOf(const std::string& text);
int DayOf(const std::string& text);
int YearOf(const std::string& text);  // as displayed: two digits unless CenturyOn

// The clock.
void Today(int& year, int& month, int& day, int& weekday);
int64_t ElapsedSeconds();  // since an arbitrary fixed point; never wraps

// The platform's own date and number settings. Read once from the environment's locale; tests
// may assign to it. SetDateFormat writes the library's pattern back into it.
struct PlatformDateSettings {
  std::string ShortDateFormat = "MM/dd/yy";  // d, M and y letters, as "dd.MM.yyyy"
  char DateSeparator = '/';
  char DecimalSeparator = '.';
  char ThousandsSeparator = ',';
};

extern PlatformDateSettings platform_date_settings;

PlatformDateSettings ReadPlatformDateSettings();  // from LC_TIME and LC_NUMERIC of the environment
// The pieces of a locale: its strftime date format ("%d.%m.%Y") and its numeric separators.
PlatformDateSettings PlatformDateSettingsFrom(const std::string& strftime_format,
                                              const std::string& decimal_point,
                                              const std::string& thousands_separator);

void SetDateFormat(uint8_t code);
void InitDateSettings();
void SyncDateSettingsFromPlatform();

}  // namespace sorvel
