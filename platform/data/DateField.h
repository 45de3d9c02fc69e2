// DateField: a calendar date, shown in the platform's short date format.
#pragma once

#include "platform/data/Field.h"

namespace sorvel {

class TDateField : public TField {
 public:
  TDateField() : TField(ftDate, 0) {}
  int DataSize() const override { return 4; }
  void SetAsString(const std::string& value) override;  // empty text clears the field
  void SetAsDateTime(double value) override;            // the time of day is dropped
  void SetAsFloat(double value) override { SetAsDateTime(value); }

 protected:
  std::string GetAsString() const override;
  double GetAsDateTime() const override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  Variant GetAsVariant() const override { return Variant::FromDateTime(GetAsDateTime()); }
  int DefaultDisplayWidth() const override;
};

}  // namespace sorvel
