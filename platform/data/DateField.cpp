// DateField: the day count of the time-stamp form, and its text.
#include "platform/data/DateField.h"

#include <cstdint>

#include "platform/data/DateTime.h"
#include "platform/data/TextConversions.h"

namespace sorvel {

// Keeps a date as a 4-byte day count and converts it through TTimeStamp to the TDateTime and text
// forms. Null reads as 0.0, which is also 1899-12-30, so GetAsString has to ask IsNull first.
double TDateField::GetAsDateTime() const {
  int32_t day = 0;
  if (!GetData(&day)) return 0.0;
  return TimeStampToDateTime(TTimeStamp{0, day});
}

std::string TDateField::GetAsString() const {
  return IsNull() ? std::string() : DateToStr(GetAsDateTime());
}

void TDateField::SetAsDateTime(double value) {
  // Only Date is kept: 2.75 becomes day 693594 + 2 = 693596.
  const int32_t day = DateTimeToTimeStamp(value).Date;
  SetData(&day);
}

void TDateField::SetAsString(const std::string& value) {
  if (TrimBlanks(value).empty()) {
    Clear();
    return;
  }
  SetAsDateTime(StrToDate(value));
}

int TDateField::DefaultDisplayWidth() const {
  return static_cast<int>(DateToStr(EncodeDate(2000, 12, 31)).size());
}

}  // namespace sorvel
