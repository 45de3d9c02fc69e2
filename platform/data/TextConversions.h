// TextConversions: numbers and dates to text and back, in the platform's formats (FormatSettings).
// Every failed conversion raises EConvertError with the text it could not read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data/DateTime.h"
#include "platform/data/FormatSettings.h"

namespace sorvel {

std::string IntToStr(int64_t value);
int64_t StrToInt(const std::string& text);  // blanks around the digits are allowed

// Up to 15 significant digits, no exponent below 1e15, DecimalSeparator as the point.
std::string FloatToStr(double value, const FormatSettings& settings = format_settings);
double StrToFloat(const std::string& text, const FormatSettings& settings = format_settings);

std::string DateToStr(TDateTime date, const FormatSettings& settings = format_settings);
// Reads day, month and year in the order of ShortDateFormat, separated by DateSeparator (or one of
// "/-."); without a year the current one is taken.
TDateTime StrToDate(const std::string& text, const FormatSettings& settings = format_settings);

// ASCII case-insensitive comparison and upper case, as field names are compared.
bool SameText(const std::string& a, const std::string& b);
std::string UpperCase(std::string text);
std::string TrimBlanks(const std::string& text);

}  // namespace sorvel
