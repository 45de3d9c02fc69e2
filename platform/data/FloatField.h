// FloatField: an 8-byte floating-point number.
#pragma once

#include "platform/data/Field.h"

namespace sorvel {

class TFloatField : public TField {
 public:
  TFloatField() : TField(ftFloat, 0) {}
  int DataSize() const override { return 8; }
  void SetAsString(const std::string& value) override;  // empty text clears the field
  void SetAsInteger(int value) override { SetAsFloat(value); }
  void SetAsFloat(double value) override;  // a value that is not a finite number is refused

 protected:
  std::string GetAsString() const override;
  int GetAsInteger() const override;  // rounded
  double GetAsFloat() const override;
  Variant GetAsVariant() const override { return Variant(GetAsFloat()); }
  int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 10; }
};

}  // namespace sorvel
