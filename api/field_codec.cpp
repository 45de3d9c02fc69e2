// field_codec: stored field text as values and values as stored text.
#include "api/internal/field_codec.h"

#include <algorithm>
#include <cstdio>

#include "api/internal/engine_call.h"
#include "engine/codepage.h"
#include "engine/svcommon.h"

namespace sorvel::api {
namespace {

// Strips blanks and NULs from both ends, as unwritten field bytes may be either. The result is a
// view into the caller's buffer and lasts only as long as that does.
std::string_view Trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Callers rely on this not returning: code after a call to it assumes the check has passed.
[[noreturn]] void Refuse(const FieldDescriptor& field, const std::string& problem) {
  Fail(code::kInvalidParameter, problem + " for " + Describe(field) + " [sorvel::Table]");
}

// Eight digits as a number; false for anything else.
bool DigitsValue(std::string_view text, unsigned& value) {
  // Starts from zero whatever the caller passed in, and may leave a partial number behind when it
  // returns false. There is no overflow check; the callers here pass at most four digits.
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

Value ReadDate(const FieldDescriptor& field, std::string_view stored) {
  const std::string_view text = Trimmed(stored);
  if (text.empty() || text == "00000000") return {};
  unsigned year = 0, month = 0, day = 0;
  // The length is tested first, so substr is not reached on a shorter text, where it could throw.
  const bool shaped = text.size() == 8 && DigitsValue(text.substr(0, 4), year) &&
                      DigitsValue(text.substr(4, 2), month) && DigitsValue(text.substr(6, 2), day);
  const Date date{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                  std::chrono::day(day)};
  // Digits alone do not make a date: "20230230" is well shaped, but ok() rejects 30 February.
  if (!shaped || !date.ok()) Refuse(field, "Not a stored date: \"" + std::string(text) + "\"");
  return date;
}

Value ReadLogical(std::string_view stored) {
  // Only the first byte counts. An empty text is taken as a blank, and a character outside the two
  // lists, such as '?', reads as a blank Value instead of an error.
  switch (stored.empty() ? ' ' : stored[0]) {
    case 'T': case 't': case 'Y': case 'y':
      return true;
    case 'F': case 'f': case 'N': case 'n':
      return false;
    default:
      return {};
  }
}

// Records reach the file through the typed record, which holds a number or a logical but no
// blank: a blank written there would come back as 0 or false.
constexpr const char* kNoBlankNumber = "A number cannot be stored blank (store 0)";
constexpr const char* kNoBlankLogical = "A logical cannot be stored blank (store true or false)";

std::string NumberText(const FieldDescriptor& field, const Value& value) {
  if (value.blank()) Refuse(field, kNoBlankNumber);
  Decimal number;
  switch (value.kind()) {
    case Value::Kind::kNumber: number = value.number(); break;
    // Text is accepted for a number field if Decimal::parse can read it; otherwise the Error comes
    // from parse and does not name the field.
    case Value::Kind::kText: number = Decimal::parse(value.text()); break;
    default: Refuse(field, "Not a number");
  }
  // Rounding also pads, so 3 in a field with two decimals becomes "3.00". The width is tested on
  // this final text, where the sign and the point count too: -1234.5 becomes "-1234.50", eight
  // characters, and is refused by a field of length 7.
  const std::string text = number.rounded(field.decimals).str();
  if (text.size() > field.length) Refuse(field, "Number too wide: " + text);
  // Numbers are right-aligned. The subtraction is unsigned and would wrap without the width test
  // before it.
  return std::string(field.length - text.size(), ' ') + text;
}

std::string DateText(const FieldDescriptor& field, const Value& value) {
  // Starts as blanks of the full field length, which is also what a blank date is stored as.
  std::string text(field.length, ' ');
  if (value.blank()) return text;
  Date date;
  if (value.kind() == Value::Kind::kDate) {
    date = value.date();
  } else if (value.kind() == Value::Kind::kText) {
    // ISO text, YYYY-MM-DD, as well.
    unsigned year = 0, month = 0, day = 0;
    int used = 0;
    // %n does not count towards the 3 conversions; it records how far the scan got, so trailing
    // characters are refused. The widths are maximums, so "2024-3-5" passes and is stored as
    // 20240305.
    if (std::sscanf(value.text().c_str(), "%4u-%2u-%2u%n", &year, &month, &day, &used) != 3 ||
        used != static_cast<int>(value.text().size())) {
      Refuse(field, "Not a date (YYYY-MM-DD): \"" + value.text() + "\"");
    }
    date = Date{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                std::chrono::day(day)};
  } else {
    Refuse(field, "Not a date");
  }
  const int year = static_cast<int>(date.year());
  // The year range keeps the text below at exactly eight digits, which with the closing NUL fill
  // the nine bytes of stored.
  if (!date.ok() || year < 1 || year > 9999) Refuse(field, "Not a date the table can hold");
  char stored[9];
  std::snprintf(stored, sizeof stored, "%04d%02u%02u", year, static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  // Copies at most the field's length, so the result stays exactly field.length characters long.
  return text.replace(0, std::min<size_t>(8, text.size()), stored, std::min<size_t>(8, text.size()));
}

}  // namespace

std::string Describe(const FieldDescriptor& field) {
  std::string text = FromAnsi(field.name);
  text.append(" (").append(1, field.type).append(" ").append(std::to_string(field.length));
  if (field.type == 'N' || field.type == 'F') text.append(",").append(std::to_string(field.decimals));
  return text.append(")");
}

// `what` opens the error message, for example "Text for TITLE (C 20)".
std::string ToAnsi(std::string_view utf8, const std::string& what) {
  std::string ansi;
  if (!Utf8ToAnsi(utf8, ansi)) {
    Fail(code::kInvalidParameter, what + " has characters the table's code page cannot hold, or is no UTF-8 [sorvel::Table]");
  }
  return ansi;
}

std::string FromAnsi(std::string_view ansi) {
  // Most text is ASCII, the same in both.
  const bool ascii = std::all_of(ansi.begin(), ansi.end(), [](char c) { return (c & 0x80) == 0; });
  return ascii ? std::string(ansi) : AnsiToUtf8(ansi);
}

Value ReadStored(const FieldDescriptor& field, std::string_view stored, int32_t memo_block) {
  switch (field.type) {
    case 'N':
    case 'F': {
      const std::string_view text = Trimmed(stored);
      if (text.empty()) return {};
      // The Error from parse knows only the text, so it is replaced by one that also names the
      // field.
      try {
        return Decimal::parse(text);
      } catch (const Error&) {
        Refuse(field, "Not a stored number: \"" + std::string(text) + "\"");
      }
    }
    case 'D':
      return ReadDate(field, stored);
    case 'L':
      return ReadLogical(stored);
    case 'M':
      if (memo_block == 0) return {};
      // This is the block number, not the memo's content; whoever hands the value on must fetch
      // the memo by it.
      return Decimal(memo_block);
    default: {
      // Leading blanks belong to the text and stay. A field of nothing but blanks reads as empty
      // text, not as a blank Value.
      std::string_view text = stored;
      while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
      return FromAnsi(text);
    }
  }
}

std::string StoredText(const FieldDescriptor& field, const Value& value) {
  switch (field.type) {
    case 'N':
    case 'F':
      return NumberText(field, value);
    case 'D':
      return DateText(field, value);
    case 'L':
      if (value.blank()) Refuse(field, kNoBlankLogical);
      if (value.kind() != Value::Kind::kLogical) Refuse(field, "Not true or false");
      // The mark takes the first byte, the one ReadLogical looks at; the rest of the field is
      // blanks.
      return std::string(value.logical() ? "T" : "F").append(field.length - 1, ' ');
    case 'C': {
      if (value.blank()) return std::string(field.length, ' ');
      if (value.kind() != Value::Kind::kText) Refuse(field, "Not text");
      // The length is measured after conversion, since it is ANSI bytes that fill the field:
      // "Café" is five bytes in UTF-8 but four in ANSI, so it fits a C field of length 4.
      const std::string ansi = ToAnsi(value.text(), "Text for " + Describe(field));
      if (ansi.size() > field.length) {
        Refuse(field, "Text too long (" + std::to_string(ansi.size()) + " characters)");
      }
      return ansi + std::string(field.length - ansi.size(), ' ');
    }
    default:
      // Memo fields end up here too, because their data goes through MemoData.
      Refuse(field, "No value can be stored");
  }
}

// A blank and an empty text both give an empty string; is_text tells them apart, false for the
// blank and true for the text. Bytes pass through without any code page conversion.
std::string MemoData(const FieldDescriptor& field, const Value& value, bool& is_text) {
  is_text = value.kind() == Value::Kind::kText;
  switch (value.kind()) {
    case Value::Kind::kBlank: return {};
    case Value::Kind::kText: return ToAnsi(value.text(), "Memo text for " + Describe(field));
    case Value::Kind::kBytes: return std::string(value.bytes().begin(), value.bytes().end());
    default: Refuse(field, "A memo holds text or bytes");
  }
}

}  // namespace sorvel::api
