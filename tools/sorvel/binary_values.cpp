// binary_values: parsing values of the binary field types into their bytes.
#include "tools/sorvel/binary_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/autoincrement.h"
#include "engine/binary_fields.h"

namespace sorvel::tool {
namespace {

// Turns the text given for one field into the bytes its record slot holds. BinaryStoredBytes trims
// the text, lays out a zeroed buffer of the field's length and picks a parser by the type letter;
// the parser yields a plain number or date, which an engine writer then encodes into the buffer. A
// case that returns true has finished the value, while a break leads to the shared message at the
// end. No state is kept between calls.
bool ParseInteger(const std::string& text, int64_t& value) {
  const char* end = text.data() + text.size();
  // from_chars accepts a minus but no plus, so a leading plus is stepped over; a lone "+" is left
  // in place and fails.
  auto [at, error] = std::from_chars(text.data() + (text.size() > 1 && text[0] == '+'), end, value);
  // Requiring the whole text to be used refuses "12a", which would otherwise read as 12.
  return error == std::errc() && at == end;
}

// "-12.34" as -123400 ten-thousandths; false beyond four decimals or 64 bits.
bool ParseCurrency(const std::string& text, int64_t& value) {
  const size_t point = text.find('.');
  std::string units = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (fraction.size() > 4 || fraction.find_first_not_of("0123456789") != std::string::npos) return false;
  // The sign is taken from the text because the whole part can lose it: "-0.5" gives whole 0, and
  // only this flag makes the result -5000.
  const bool negative = !units.empty() && units[0] == '-';
  if (units == "-" || units == "+" || units.empty()) units += "0";
  int64_t whole = 0;
  if (!ParseInteger(units, whole)) return false;
  // Padding on the right gives each digit its place: "5" becomes "5000", five tenths.
  fraction.resize(4, '0');
  const int64_t part = std::stoll(fraction);
  if (__builtin_mul_overflow(whole, kCurrencyScale, &value)) return false;
  return !__builtin_add_overflow(value, negative ? -part : part, &value);
}

// YYYY-MM-DD, optionally followed by THH:MM:SS and .mmm (one to three digits).
bool ParseDateTime(const std::string& text, DateTimeValue& value) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0, used = 0;
  // The 10 characters used force leading zeros: "2024-1-5" has three numbers but uses only 8, so
  // it is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10) {
    return false;
  }
  if (text.size() > 10) {
    int more = 0;
    if (std::sscanf(text.c_str() + 10, "T%2d:%2d:%2d%n", &hour, &minute, &second, &more) != 3 ||
        more != 9) {
      return false;
    }
    // Milliseconds: one to three digits after the point.
    const std::string rest = text.substr(19);
    if (!rest.empty()) {
      const std::string digits = rest.substr(1);
      if (rest[0] != '.' || digits.empty() || digits.size() > 3 ||
          digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
      }
      // Filled up on the right, ".5" is 500 ms and ".05" is 50 ms.
      ms = std::stoi((digits + "00").substr(0, 3));
    }
  }
  const double day_number = DayNumber(year, month, day);
  if (day_number == kNoDate || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59) {
    return false;
  }
  // The time is milliseconds since midnight: 12:30:05.5 becomes 45005500.
  value = {static_cast<int32_t>(day_number), ((hour * 60 + minute) * 60 + second) * 1000 + ms};
  return true;
}

}  // namespace

bool IsBinaryType(const FieldDescriptor& field) {
  return field.coding != FieldCoding::kText && field.type != 'M';
}

bool BinaryStoredBytes(const FieldDescriptor& field, const std::string& value, std::string& stored,
                       std::string& problem) {
  const std::string text = TrimBlanksAndControls(value);
  // `stored` is overwritten before any check, so after a false return it holds no usable value.
  stored.assign(field.length, '\0');
  uint8_t* bytes = reinterpret_cast<uint8_t*>(stored.data());
  const std::string what = field.name + " (" + std::string(1, field.type) + ")";
  if (IsAutoIncrement(field)) {
    problem = what + " is an autoincrement field: the table gives its values";
    return false;
  }
  switch (field.type) {
    case 'I':
    case '+': {
      int64_t number = 0;
      // An empty integer keeps the zero bytes set above, whereas a typed 0 goes through the
      // field's coding.
      if (text.empty()) return true;
      if (!ParseInteger(text, number) || number < INT32_MIN || number > INT32_MAX) break;
      WriteBinaryInteger(bytes, field.coding, static_cast<int32_t>(number));
      return true;
    }
    case 'B':
    case 'O': {
      if (text.empty()) {
        WriteBinaryDouble(bytes, field.coding, 0.0);
        return true;
      }
      char* end = nullptr;
      const double number = std::strtod(text.c_str(), &end);
      // strtod stops at the first character it can't use, hence the end check; the finite check
      // refuses "inf", "nan" and overflows such as 1e999.
      if (end != text.c_str() + text.size() || !std::isfinite(number)) break;
      WriteBinaryDouble(bytes, field.coding, number);
      return true;
    }
    case 'Y': {
      int64_t number = 0;
      if (!text.empty() && !ParseCurrency(text, number)) break;
      WriteCurrency(bytes, number);
      return true;
    }
    case 'T':
    case '@': {
      DateTimeValue stamp;
      if (!text.empty() && !ParseDateTime(text, stamp)) break;
      WriteDateTime(bytes, field.coding, stamp);
      return true;
    }
    default:
      // IsBinaryType looks only at the coding and at M, so it does not rule out a type without a
      // case here.
      problem = "the tool does not write " + what;
      return false;
  }
  problem = "not a value for " + what + ": \"" + value + "\"";
  return false;
}

}  // namespace sorvel::tool
