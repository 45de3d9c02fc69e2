// Date texts from arbitrary bytes: the first byte picks the format code and the century.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dates/TimeDate.h"

// Runs the bytes after the first through date validation, American conversion and day numbers, and
// aborts when a result breaks a rule. The global date settings are set afresh on each run, so an
// input gives the same result alone or after others.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  if (size == 0) return 0;
  const uint8_t codes[] = {0, 1, 2, 3, 5};
  date_settings.DateFormatCode = codes[data[0] % 5];
  date_settings.CenturyOn = (data[0] & 0x80) != 0;
  date_settings.EpochYear = 1954;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string text = input;
  if (ValidateDate(text)) {
    // An accepted text must already be in final form: validating it again may not change it.
    std::string again = text;
    if (text.size() > kDateTextLimit || !ValidateDate(again) || again != text) std::abort();
    if (DtosToDayNumber(DateToDtos(text)) != DisplayToDayNumber(text)) std::abort();
  } else if (text != input) {
    // A refused text must come back untouched.
    std::abort();
  }

  text = input;
  ToAmericanDate(text);
  if (text.size() > kDateTextLimit) std::abort();

  const double day_number = DtosToDayNumber(input);
  if (day_number != kNoDate && (day_number < kFirstDayNumber || day_number > kLastDayNumber)) {
    std::abort();
  }
  if (day_number != kNoDate && DtosToDayNumber(DayNumberToDtos(day_number)) != day_number) {
    std::abort();
  }
  return 0;
}
