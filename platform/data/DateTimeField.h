// DateTimeField: a date with its time of day, shown in the platform's short date format followed
// by hh:mm:ss. Its native form is the 8-byte date-time value (days since 1899-12-30).
#pragma once

#include "platform/data/Field.h"

namespace sorvel {

class TDateTimeField : public TField {
 public:
  TDateTimeField() : TField(ftDateTime, 0) {}
  int DataSize() const override { return 8; }
  // Empty text clears the field; a date alone is midnight; a time follows after a blank.
  void SetAsString(const std::string& value) override;
  void SetAsDateTime(double value) override;
  void SetAsFloat(double value) override { SetAsDateTime(value); }

 protected:
  std::string GetAsString() const override;
  double GetAsDateTime() const override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  Variant GetAsVariant() const override { return Variant::FromDateTime(GetAsDateTime()); }
  int DefaultDisplayWidth() const override;
};

}  // namespace sorvel
