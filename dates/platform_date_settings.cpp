// platform_date_settings: the environment's locale as the platform's date and number settings.
#include <langinfo.h>
#include <locale.h>

#include <string>

#include "dates/TimeDate.h"

namespace sorvel {
namespace {

// strftime conversions and the pattern letters that stand for them.
struct Conversion {
  char letter;
  const char* pattern;
};
const Conversion kConversions[] = {
    {'d', "dd"},       {'e', "d"},          {'m', "MM"},  {'y', "yy"},  {'Y', "yyyy"},
    {'D', "MM/dd/yy"}, {'F', "yyyy-MM-dd"}, {'b', "MMM"}, {'h', "MMM"}, {'B', "MMMM"},
    {'a', "ddd"},      {'A', "dddd"},       {'%', "%"},
};

std::string PatternOf(const std::string& strftime_format) {
  std::string pattern;
  for (size_t at = 0; at < strftime_format.size(); ++at) {
    const char c = strftime_format[at];
    if (c != '%') {
      pattern += c;
      continue;
    }
    // Flags, widths and the E and O modifiers change nothing that matters here.
    while (at + 1 < strftime_format.size() &&
           std::string_view("_-0^#EO123456789").find(strftime_format[at + 1]) !=
               std::string_view::npos) {
      ++at;
    }
    if (++at >= strftime_format.size()) break;
    for (const Conversion& conversion : kConversions) {
      if (conversion.letter == strftime_format[at]) pattern += conversion.pattern;
    }
  }
  return pattern;
}

char SeparatorOf(const std::string& pattern) {
  for (char c : pattern) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c >= ' ' && c < 0x7F && !letter && !(c >= '0' && c <= '9')) return c;
  }
  return '/';
}

std::string LocaleItem(locale_t locale, nl_item item) {
  const char* text = nl_langinfo_l(item, locale);
  return text ? text : "";
}

}  // namespace

PlatformDateSettings PlatformDateSettingsFrom(const std::string& strftime_format,
                                              const std::string& decimal_point,
                                              const std::string& thousands_separator) {
  PlatformDateSettings settings;
  settings.ShortDateFormat = PatternOf(strftime_format);
  settings.DateSeparator = SeparatorOf(settings.ShortDateFormat);
  // The library's separators are single bytes; a locale without one, or with a longer one (a UTF-8
  // narrow space), keeps the usual character that differs from the decimal point.
  if (decimal_point.size() == 1) settings.DecimalSeparator = decimal_point[0];
  if (thousands_separator.size() == 1) {
    settings.ThousandsSeparator = thousands_separator[0];
  } else {
    settings.ThousandsSeparator = settings.DecimalSeparator == ',' ? '.' : ',';
  }
  return settings;
}

PlatformDateSettings ReadPlatformDateSettings() {
  locale_t locale = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "", locale_t{});
  if (!locale) locale = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "C", locale_t{});
  if (!locale) return PlatformDateSettings{};
  PlatformDateSettings settings = PlatformDateSettingsFrom(
      LocaleItem(locale, D_FMT), LocaleItem(locale, RADIXCHAR), LocaleItem(locale, THOUSEP));
  freelocale(locale);
  return settings;
}

PlatformDateSettings platform_date_settings = ReadPlatformDateSettings();

}  // namespace sorvel
