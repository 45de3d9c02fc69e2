// BooleanField: the flag and its display texts.
#include "platform/data/BooleanField.h"

#include <algorithm>
#include <cstdint>

#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/TextConversions.h"

namespace sorvel {

void TBooleanField::SetDisplayValues(const std::string& values) {
  display_values_ = values;
  if (values.empty()) {
    true_text_ = "True";
    false_text_ = "False";
  } else {
    const size_t semicolon = values.find(';');
    true_text_ = values.substr(0, semicolon);
    // Without a semicolon the whole value stands for true and the false text is empty: after
    // "Yes", a false field reads as an empty string and no input to SetAsString can match false.
    false_text_ = semicolon == std::string::npos ? std::string() : values.substr(semicolon + 1);
  }
  if (DataSet() && DataSet()->Active()) DataSet()->DataEvent(deDataSetChange);
}

bool TBooleanField::GetAsBoolean() const {
  int16_t value = 0;
  // When GetData finds no value the result is false, the same as for a stored 0; use the null test
  // to tell them apart.
  return GetData(&value) && value != 0;
}

std::string TBooleanField::GetAsString() const {
  int16_t value = 0;
  if (!GetData(&value)) return {};
  return value != 0 ? true_text_ : false_text_;
}

void TBooleanField::SetAsBoolean(bool value) {
  const int16_t native = value ? 1 : 0;
  SetData(&native);
}

void TBooleanField::SetAsString(const std::string& value) {
  const std::string text = TrimBlanks(value);
  if (text.empty()) {
    Clear();
    return;
  }
  auto starts = [&](const std::string& display) {
    return text.size() <= display.size() && SameText(display.substr(0, text.size()), text);
  };
  // The false text is tried first, so a start that both texts share gives false: with "On;Off",
  // "O" sets false and "On" sets true.
  if (starts(false_text_)) {
    SetAsBoolean(false);
  } else if (starts(true_text_)) {
    SetAsBoolean(true);
  } else {
    ConvertError(kTextInvalidBoolean, value);
  }
}

int TBooleanField::DefaultDisplayWidth() const {
  return static_cast<int>(std::max(true_text_.size(), false_text_.size()));
}

}  // namespace sorvel
