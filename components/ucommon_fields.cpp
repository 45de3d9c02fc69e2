// ucommon_fields: the start-up of the dataset classes, their field classes, the date conversions
// between display texts and the framework's date-time, and the table's field list.
#include <cstring>
#include <iostream>

#include "components/ucommon.h"
#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/DateTime.h"
#include "platform/data/TextConversions.h"

namespace sorvel {
namespace {

// Prepares the dataset classes' shared settings and converts dates between display text, the
// library's day numbers and the framework's date-time. TSvDateField shows and parses its values
// through these conversions, in which 0 as a date-time and kNoDate as a day number stand for no
// date. TDbfFieldProps takes the field list from the engine's current workarea, so that area must
// be selected when one is built.
constexpr int kLongestNumberField = 20;

// The library's reading of a display text it accepts; 0 for any other text.
double AcceptedToDateTime(const std::string& text) {
  // ValidateDate takes a text it can alter, so it gets a copy and the original is converted.
  std::string checked = text;
  if (!ValidateDate(checked)) return 0;
  return DayNumberToDateTime(DisplayToDayNumber(text));
}

std::string DateTextOf(const std::string& text) { return TrimLeft(text).substr(0, kDateTextLimit); }

}  // namespace

void StartDatasets() {
  static bool started = false;
  if (started) return;
  // Set before the work, so a call made during start-up returns at once.
  started = true;
  EnsureStarted();
  dataset_settings.TrueText = "True";
  dataset_settings.FalseText = "False";
  SyncDateSettingsFromPlatform();
}

void ShowDatasetMessage(const std::string& text) {
  if (dataset_settings.ShowMessage) {
    dataset_settings.ShowMessage(text);
  } else {
    std::cerr << text << "\n";
  }
}

double StrictDisplayToDateTime(const std::string& text) { return AcceptedToDateTime(DateTextOf(text)); }

double LenientDisplayToDateTime(const std::string& text) {
  const std::string date = DateTextOf(text);
  std::string checked = date;
  // An accepted text is converted by the library and an empty one gives 0. Anything else goes to
  // StrToDate uncut, and its exception reaches the caller.
  if (ValidateDate(checked)) return AcceptedToDateTime(date);
  if (date.empty()) return 0;
  return StrToDate(text);
}

double DayNumberToDateTime(double day_number) {
  const DayParts parts = DatePartsOf(day_number);
  TDateTime date = 0;
  // Year 0 marks a day number without a date; parts that cannot be encoded also give 0.
  if (parts.year == 0 || !TryEncodeDate(parts.year, parts.month, parts.day, date)) return 0;
  return date;
}

double DateTimeToDayNumber(double date) {
  if (date == 0) return kNoDate;
  try {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return DayNumber(year, month, day);
  } catch (const EConvertError&) {
    // A date-time that cannot be decoded counts as no date.
    return kNoDate;
  }
}

// ---- Field classes ----

void TSvIntegerField::CheckSize(int size) const {
  // Sizes 0 to 20 pass without asking the base class; 21 or -1 is left to its check.
  if (size < 0 || size > kLongestNumberField) TIntegerField::CheckSize(size);
}

void TSvFloatField::CheckSize(int size) const {
  if (size < 0 || size > kLongestNumberField) TFloatField::CheckSize(size);
}

void TSvDateField::GetText(std::string& text, bool display_text) const {
  if (DataType() != ftDate || IsNull()) {
    TDateField::GetText(text, display_text);
    return;
  }
  const double day_number = DateTimeToDayNumber(GetAsDateTime());
  // The editor's text carries the century, so reading it back in SetAsString keeps the year.
  text = display_text ? DayNumberToDisplay(day_number) : DayNumberToCenturyDisplay(day_number);
}

// Room for the four-digit year the editor shows.
int TSvDateField::DefaultDisplayWidth() const { return static_cast<int>(kDateTextLimit); }

void TSvDateField::SetAsString(const std::string& value) {
  if (DataType() != ftDate) {
    TDateField::SetAsString(value);
    return;
  }
  const std::string typed = TrimRight(value).substr(0, kDateTextLimit);
  // An editor left with only the empty date pattern means no date. Both sides lose trailing blanks
  // first, as the typed text may have lost its own.
  if (typed == TrimRight(EmptyDateText(date_settings.DateFormatCode))) {
    Clear();
    return;
  }
  const double date = LenientDisplayToDateTime(value);
  // Nothing typed is no date, not the first day of the date-time count.
  if (date == 0) {
    Clear();
  } else {
    SetAsDateTime(date);
  }
}

// ---- The table's fields ----

TDbfFieldProps::TDbfFieldProps(uint8_t* image, size_t size, bool copy) : image_(image) {
  if (copy) {
    owned_.assign(image, image + size);
    image_ = owned_.data();
  }
  // Offsets are taken from the engine's record, not from image_, so they fit a copy too: a field 9
  // bytes after the start gets offset 9, and Address adds that to either image.
  const uint8_t* start = FieldAddress(0);
  const Workarea* area = CurrentWorkarea();
  for (int n = 1; n <= FieldCount(); ++n) {
    // A negative null_bit means the field has no null mark in the table. Fields count from 1 and
    // the vector from 0.
    const bool nullable = area && area->dbf.fields[static_cast<size_t>(n - 1)].null_bit >= 0;
    fields_.push_back({Field(n), FieldType(n), static_cast<uint16_t>(FieldLen(n)),
                       static_cast<uint16_t>(FieldDec(n)),
                       static_cast<uint16_t>(FieldAddress(n) - start), nullable});
  }
}

}  // namespace sorvel
