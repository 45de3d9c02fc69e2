// IntegerField: the integer and its text.
#include "platform/data/IntegerField.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/data/TextConversions.h"

namespace sorvel {

// Moves a 32-bit integer between the record and its number and text forms. Text and float input
// are range-checked first and then stored through SetAsInteger.
int TIntegerField::GetAsInteger() const {
  int32_t value = 0;
  return GetData(&value) ? value : 0;
}

std::string TIntegerField::GetAsString() const {
  int32_t value = 0;
  return GetData(&value) ? IntToStr(value) : std::string();
}

void TIntegerField::SetAsInteger(int value) {
  const int32_t native = value;
  SetData(&native);
}

void TIntegerField::SetAsFloat(double value) {
  const double rounded = std::round(value);
  // The check must precede the cast, which is undefined for values outside int. 2147483647.4
  // rounds down and passes; 2147483647.5 rounds to 2147483648 and does not.
  if (!(rounded >= std::numeric_limits<int32_t>::min() &&
        rounded <= std::numeric_limits<int32_t>::max())) {
    RangeError();
  }
  SetAsInteger(static_cast<int>(rounded));
}

void TIntegerField::SetAsString(const std::string& value) {
  if (TrimBlanks(value).empty()) {
    Clear();
    return;
  }
  // Parsed in 64 bits so that 3000000000 reaches the range check intact instead of wrapping.
  const int64_t number = StrToInt(value);
  if (number < std::numeric_limits<int32_t>::min() ||
      number > std::numeric_limits<int32_t>::max()) {
    RangeError();
  }
  SetAsInteger(static_cast<int>(number));
}

}  // namespace sorvel
