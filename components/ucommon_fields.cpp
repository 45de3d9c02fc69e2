// ucommon_fields: the start-up of the dataset classes, their field classes, the date conversions
// between display texts and the framework's date-time, and the table's field list.
#include <cstring>
#include <iostream>

#include "components/ucommon.h"
#include "dates/TimeDate.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "platform/data/DateTime.h"
#include "platform/data/TextConversions.h"

namespace sorvel {
namespace {

constexpr int kLongestNumberField = 20;

// YYYYMMDD to a date-time; 0 for no such date.
double StoredToDateTime(const std::string& stored) {
  if (stored.size() != kStoredDateLength) return 0;
  for (char c : stored) {
    if (c < '0' || c > '9') return 0;
  }
  const int year = std::stoi(stored.substr(0, 4));
  const int month = std::stoi(stored.substr(4, 2));
  const int day = std::stoi(stored.substr(6, 2));
  TDateTime date = 0;
  return TryEncodeDate(year, month, day, date) ? date : 0;
}

// The library's reading of an accepted display text; the century of a two-digit year comes from
// the epoch setting as everywhere in the library.
double AcceptedToDateTime(const std::string& normalised) {
  if (normalised == EmptyDateText(date_settings.DateFormatCode)) return 0;
  return StoredToDateTime(DateToDtos(normalised));
}

std::string DateTextOf(const std::string& text) { return TrimLeft(text).substr(0, kDateTextLimit); }

}  // namespace

void StartDatasets() {
  static bool started = false;
  if (started) return;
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

double StrictDisplayToDateTime(const std::string& text) {
  std::string date = DateTextOf(text);
  return ValidateDate(date) ? AcceptedToDateTime(date) : 0;
}

double LenientDisplayToDateTime(const std::string& text) {
  std::string date = DateTextOf(text);
  if (ValidateDate(date)) return AcceptedToDateTime(date);
  if (date.empty()) return 0;
  return StrToDate(text);
}

// ---- Field classes ----

void TSvIntegerField::CheckSize(int size) const {
  if (size < 0 || size > kLongestNumberField) TIntegerField::CheckSize(size);
}

void TSvFloatField::CheckSize(int size) const {
  if (size < 0 || size > kLongestNumberField) TFloatField::CheckSize(size);
}

void TSvDateField::GetText(std::string& text, bool display_text) const {
  TDateField::GetText(text, display_text);
  std::string date = text.substr(0, kDateTextLimit);
  if (ValidateDate(date)) text = date.substr(0, kDateTextLimit);
}

void TSvDateField::SetAsString(const std::string& value) {
  if (DataType() != ftDate) {
    TDateField::SetAsString(value);
    return;
  }
  const std::string typed = TrimRight(value).substr(0, kDateTextLimit);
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
  const uint8_t* start = FieldAddress(0);
  for (int n = 1; n <= FieldCount(); ++n) {
    fields_.push_back({Field(n), FieldType(n), static_cast<uint16_t>(FieldLen(n)),
                       static_cast<uint16_t>(FieldDec(n)),
                       static_cast<uint16_t>(FieldAddress(n) - start)});
  }
}

}  // namespace sorvel
