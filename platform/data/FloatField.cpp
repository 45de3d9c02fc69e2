// FloatField: the number and its text.
#include "platform/data/FloatField.h"

#include <cmath>
#include <limits>

#include "platform/data/TextConversions.h"

namespace sorvel {

// Reads a stored double as a number or text, and falls back to 0 or empty text when GetData yields
// no value. Text and integer input both pass through SetAsFloat, so its finite check covers them.
double TFloatField::GetAsFloat() const {
  double value = 0;
  return GetData(&value) ? value : 0.0;
}

std::string TFloatField::GetAsString() const {
  double value = 0;
  return GetData(&value) ? FloatToStr(value) : std::string();
}

int TFloatField::GetAsInteger() const {
  const double rounded = std::round(GetAsFloat());
  // Written as a negated test because NaN fails both comparisons and so must land here too. Halves
  // round away from zero: 2.5 gives 3.
  if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max())) {
    RangeError();
  }
  return static_cast<int>(rounded);
}

void TFloatField::SetAsFloat(double value) {
  if (!std::isfinite(value)) RangeError();
  SetData(&value);
}

void TFloatField::SetAsString(const std::string& value) {
  if (TrimBlanks(value).empty()) {
    Clear();
    return;
  }
  SetAsFloat(StrToFloat(value));
}

}  // namespace sorvel
