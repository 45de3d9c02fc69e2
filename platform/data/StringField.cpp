// StringField: text, and numbers, booleans and dates read from and written as text.
#include "platform/data/StringField.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/data/DatabaseError.h"
#include "platform/data/TextConversions.h"

namespace sorvel {

// Stores text in a zero-terminated buffer of DataSize bytes and derives the other types from it.
// Typed getters parse the result of GetAsString, and typed setters format their value and pass it
// to SetAsString, so truncation to Size applies to them as well.
void TStringField::CheckSize(int size) const {
  if (size < 1 || size > kMaxStringSize) DatabaseError(kTextInvalidFieldSize);
}

std::string TStringField::GetAsString() const {
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  if (buffer.empty() || !GetData(buffer.data())) return {};
  // Forces a terminator, so building the string cannot run past the buffer even if the data filled
  // every byte.
  buffer.back() = '\0';
  return std::string(buffer.data());
}

void TStringField::SetAsString(const std::string& value) {
  std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
  // Copies at most Size bytes and leaves the rest zero, the terminator included: with Size 5,
  // "abcdefg" is stored as "abcde".
  std::copy_n(value.begin(), std::min(value.size(), static_cast<size_t>(Size())), buffer.begin());
  SetData(buffer.data());
}

int TStringField::GetAsInteger() const {
  // Empty text is not read as 0 here: StrToInt treats it as a conversion error.
  const int64_t value = StrToInt(GetAsString());
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    ConvertError(kTextInvalidInteger, GetAsString());
  }
  return static_cast<int>(value);
}

double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }

bool TStringField::GetAsBoolean() const {
  const std::string text = GetAsString();
  return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

double TStringField::GetAsDateTime() const { return StrToDate(GetAsString()); }

void TStringField::SetAsInteger(int value) { SetAsString(IntToStr(value)); }
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }
void TStringField::SetAsDateTime(double value) { SetAsString(DateToStr(value)); }

}  // namespace sorvel
