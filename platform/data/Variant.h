// Variant: the small value type that travels between fields, datasets and their callers (field
// values, locate keys, lookup results). It holds nothing (null), a boolean, an integer, a float, a
// string or a date-time (days since 1899-12-30 as a double). Header-only and free of other
// includes of the project, so that the core can use it too.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace sorvel {

enum class VarType : uint8_t { Null, Boolean, Integer, Float, String, Date };

class Variant {
 public:
  Variant() = default;
  Variant(bool value) : value_(value) {}
  Variant(int value) : value_(static_cast<int64_t>(value)) {}
  Variant(int64_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(std::string value) : value_(std::move(value)) {}
  Variant(const char* value) : value_(std::string(value)) {}

  // A date-time has the representation of a float, so it is made by name.
  static Variant FromDateTime(double days) {
    Variant v;
    v.value_ = DateValue{days};
    return v;
  }

  VarType Type() const { return static_cast<VarType>(value_.index()); }
  bool IsNull() const { return Type() == VarType::Null; }
  bool IsNumeric() const { return Type() == VarType::Integer || Type() == VarType::Float; }

  // Strict accessors: the caller has checked Type().
  bool AsBoolean() const { return std::get<bool>(value_); }
  int64_t AsInteger() const { return std::get<int64_t>(value_); }
  const std::string& AsString() const { return std::get<std::string>(value_); }
  double AsDateTime() const { return std::get<DateValue>(value_).days; }
  // Integer, float and date-time read as a double.
  double AsDouble() const {
    switch (Type()) {
      case VarType::Integer:
        return static_cast<double>(AsInteger());
      case VarType::Float:
        return std::get<double>(value_);
      case VarType::Date:
        return AsDateTime();
      default:
        return 0.0;
    }
  }

  // Equal when of the same type and value; an integer and a float compare by value.
  friend bool operator==(const Variant& a, const Variant& b) {
    if (a.IsNumeric() && b.IsNumeric()) return a.AsDouble() == b.AsDouble();
    return a.value_ == b.value_;
  }

 private:
  struct DateValue {
    double days;
    friend bool operator==(const DateValue&, const DateValue&) = default;
  };
  std::variant<std::monostate, bool, int64_t, double, std::string, DateValue> value_;
};

}  // namespace sorvel
