// IntegerField: a 32-bit signed integer.
#pragma once

#include "platform/data/Field.h"

namespace sorvel {

class TIntegerField : public TField {
 public:
  TIntegerField() : TField(ftInteger, 0) {}
  int DataSize() const override { return 4; }
  void SetAsString(const std::string& value) override;  // empty text clears the field
  void SetAsInteger(int value) override;
  void SetAsFloat(double value) override;  // rounded; out of range is refused

 protected:
  std::string GetAsString() const override;
  int GetAsInteger() const override;
  double GetAsFloat() const override { return GetAsInteger(); }
  Variant GetAsVariant() const override { return Variant(GetAsInteger()); }
  int DefaultDisplayWidth() const override { return Size() > 0 ? Size() : 11; }
};

}  // namespace sorvel
