// StringField: a field of text of at most Size characters (1 to 8192).
#pragma once

#include "platform/data/Field.h"

namespace sorvel {

inline constexpr int kMaxStringSize = 8192;

class TStringField : public TField {
 public:
  explicit TStringField(int size = 20) : TField(ftString, size) { CheckSize(size); }
  int DataSize() const override { return Size() + 1; }
  void SetAsString(const std::string& value) override;  // longer text is cut to Size
  void SetAsInteger(int value) override;
  void SetAsFloat(double value) override;
  void SetAsBoolean(bool value) override;
  void SetAsDateTime(double value) override;

 protected:
  std::string GetAsString() const override;
  int GetAsInteger() const override;
  double GetAsFloat() const override;
  bool GetAsBoolean() const override;  // true when the text starts with T or Y
  double GetAsDateTime() const override;
  Variant GetAsVariant() const override { return Variant(GetAsString()); }
  void CheckSize(int size) const override;
  int DefaultDisplayWidth() const override { return Size(); }
};

}  // namespace sorvel
