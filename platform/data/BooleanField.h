// BooleanField: true or false, shown as the texts of DisplayValues ("Yes;No": the text before
// the ";" for true, after it for false; "True;False" by default).
#pragma once

#include "platform/data/Field.h"

namespace sorvel {

class TBooleanField : public TField {
 public:
  TBooleanField() : TField(ftBoolean, 0) {}
  int DataSize() const override { return 2; }
  const std::string& DisplayValues() const { return display_values_; }
  void SetDisplayValues(const std::string& values);
  const std::string& TrueText() const { return true_text_; }
  const std::string& FalseText() const { return false_text_; }
  // Empty text clears the field; otherwise the text, or its start, of either display value.
  void SetAsString(const std::string& value) override;
  void SetAsBoolean(bool value) override;

 protected:
  std::string GetAsString() const override;
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override { return Variant(GetAsBoolean()); }
  int DefaultDisplayWidth() const override;

 private:
  std::string display_values_;
  std::string true_text_ = "True";
  std::string false_text_ = "False";
};

}  // namespace sorvel
