// date_names: day and month names in English, Italian and German. The names are ANSI text, like
// every text an expression works on once the record has been read (the German a-umlaut is the
// byte 0xE4); keys made of them go to the table's page with the rest of the key.
#include <string>
#include <string_view>

#include "dates/TimeDate.h"
#include "dates/date_formats.h"

namespace sorvel {
namespace {

using dates::Language;

struct NameTable {
  size_t width;  // every name is padded with spaces to it
  std::string_view names[12];
};

struct LanguageNames {
  Language language;
  NameTable days;
  NameTable months;
};

const LanguageNames kNames[] = {
    {Language::kEnglish,
     {9, {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}},
     {9,
      {"January", "February", "March", "April", "May", "June", "July", "August", "September",
       "October", "November", "December"}}},
    {Language::kItalian,
     {9, {"Domenica", "Lunedi", "Martedi", "Mercoledi", "Giovedi", "Venerdi", "Sabato"}},
     {9,
      {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto",
       "Settembre", "Ottobre", "Novembre", "Dicembre"}}},
    {Language::kGerman,
     {10, {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"}},
     {9,
      {"Januar", "Februar", "M\xE4rz", "April", "Mai", "Juni", "Juli", "August", "September",
       "Oktober", "November", "Dezember"}}},
};

constexpr size_t kEmptyDayName = 10;
constexpr size_t kEmptyMonthName = 9;

const LanguageNames& NamesOfCurrentCode() {
  const Language language = dates::DateFormatOf(date_settings.DateFormatCode).language;
  for (const LanguageNames& names : kNames) {
    if (names.language == language) return names;
  }
  return kNames[0];
}

std::string Field(const NameTable& table, int number) {
  std::string name(table.names[number - 1]);
  name.resize(table.width, ' ');
  return name;
}

}  // namespace

std::string DayName(int weekday) {
  if (weekday < 1 || weekday > 7) return std::string(kEmptyDayName, ' ');
  return Field(NamesOfCurrentCode().days, weekday);
}

// A month that is no month has no name, like the empty date.
std::string MonthName(int month) {
  if (month < 1 || month > 12) return std::string(kEmptyMonthName, ' ');
  return Field(NamesOfCurrentCode().months, month);
}

std::string CdowName(const std::string& text) {
  std::string date(dates::UpToDateLimit(text));
  ToAmericanDate(date);
  if (dates::IsEmptyAmerican(date)) return DayName(0);
  ToDisplayDate(date);
  return DayName(DayOfWeek(date));
}

std::string CmonthName(const std::string& text) {
  std::string american(dates::UpToDateLimit(text));
  ToAmericanDate(american);
  if (dates::IsEmptyAmerican(american)) return MonthName(0);
  return MonthName(dates::PartValue(dates::Chars(american, 1, 2)));
}

}  // namespace sorvel
