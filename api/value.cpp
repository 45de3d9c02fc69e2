// value: reading a Value and a Record's fields as C++ types.
#include <cstdio>
#include <cstring>

#include "api/internal/engine_call.h"
#include "api/internal/field_codec.h"
#include "api/internal/table_state.h"
#include "engine/svcommon.h"

namespace sorvel {
namespace {

// The names are looked up by the enumerator's number, so their order must match Value::Kind. A
// kind added without a name here would read past the end of the array.
const char* KindName(Value::Kind kind) {
  static constexpr const char* kNames[] = {"blank", "text", "number", "logical", "date", "bytes"};
  return kNames[static_cast<int>(kind)];
}

// The accessors go straight on to std::get after calling this, so it must not return; a caller
// gets the library's own error instead of std::bad_variant_access.
[[noreturn]] void WrongKind(Value::Kind held, const char* wanted) {
  api::Fail(code::kInvalidParameter, std::string("The value is ") + KindName(held) + ", not " +
                                         wanted + " [sorvel::Value]");
}

// Pads with zeros to year-month-day, so 5 March 1999 becomes "1999-03-05" and such texts sort by
// date when the year has four digits.
std::string DateText(Date date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// How each type is read from a value that is not blank.
template <class T>
struct Reader;

// The one reader that takes every kind: numbers, logicals and dates are turned into text, and
// bytes are copied unchanged, zero bytes included.
template <>
struct Reader<std::string> {
  static std::string read(const Value& value) {
    switch (value.kind()) {
      case Value::Kind::kText: return value.text();
      case Value::Kind::kNumber: return value.number().str();
      case Value::Kind::kLogical: return value.logical() ? "true" : "false";
      case Value::Kind::kDate: return DateText(value.date());
      case Value::Kind::kBytes: return std::string(value.bytes().begin(), value.bytes().end());
      // Record::get deals with blank values before it calls a reader, so a blank does not normally
      // come this far.
      default: return "";
    }
  }
};
template <>
struct Reader<Decimal> {
  static Decimal read(const Value& value) { return value.number(); }
};
template <>
struct Reader<int64_t> {
  static int64_t read(const Value& value) {
    // An empty result becomes an error, so a number that does not fit is never replaced by a
    // default.
    const std::optional<int64_t> whole = value.number().to_int();
    if (!whole) {
      api::Fail(code::kInvalidParameter,
                value.number().str() + " is no whole number of 64 bits [sorvel::Record]");
    }
    return *whole;
  }
};
template <>
struct Reader<double> {
  // A double cannot hold fractions such as 0.1 exactly; read a Decimal where the exact digits
  // matter.
  static double read(const Value& value) { return value.number().to_double(); }
};
template <>
struct Reader<bool> {
  static bool read(const Value& value) { return value.logical(); }
};
template <>
struct Reader<Date> {
  static Date read(const Value& value) { return value.date(); }
};
template <>
struct Reader<Bytes> {
  static Bytes read(const Value& value) {
    // Text is handed over byte for byte as the Value holds it; kinds other than text and bytes
    // fail in bytes().
    if (value.kind() == Value::Kind::kText) return Bytes(value.text().begin(), value.text().end());
    return value.bytes();
  }
};

template <class T>
struct Reader<std::optional<T>> {
  // Never yields an empty optional: nullopt for blanks comes from Record::get, and a value of the
  // wrong kind still throws.
  static std::optional<T> read(const Value& value) { return Reader<T>::read(value); }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace

// The reference points into this Value, so it must not outlive it; taken from the temporary that
// Record::value returns, it dangles once the statement ends.
const std::string& Value::text() const {
  if (kind() != Kind::kText) WrongKind(kind(), "text");
  return std::get<std::string>(value_);
}
const Decimal& Value::number() const {
  if (kind() != Kind::kNumber) WrongKind(kind(), "a number");
  return std::get<Decimal>(value_);
}
bool Value::logical() const {
  if (kind() != Kind::kLogical) WrongKind(kind(), "logical");
  return std::get<bool>(value_);
}
Date Value::date() const {
  if (kind() != Kind::kDate) WrongKind(kind(), "a date");
  return std::get<Date>(value_);
}
const Bytes& Value::bytes() const {
  if (kind() != Kind::kBytes) WrongKind(kind(), "bytes");
  return std::get<Bytes>(value_);
}

int Record::size() const { return static_cast<int>(values_.size()); }

const FieldInfo& Record::field(FieldRef field) const {
  // Field numbers start at 1 and the vectors at 0, so field 1 is fields[0].
  return schema_->fields[schema_->number_of(field) - 1];
}

// Ordinary fields come from the values held in the record, but a memo is fetched through the table
// on each call. The table must therefore still be usable, and the memo is the one stored at that
// moment.
Value Record::value(FieldRef field) const {
  const int number = schema_->number_of(field);
  if (schema_->descriptors[number - 1].type != 'M') return values_[number - 1];
  if (values_[number - 1].blank()) return {};
  return table_->memo_text(recno_, number);
}

template <class T>
T Record::get(FieldRef field) const {
  const int number = schema_->number_of(field);
  const bool memo = schema_->descriptors[number - 1].type == 'M';
  // A blank memo matches neither branch below, so this stays blank and the memo file is not read.
  Value value;
  if (memo && !values_[number - 1].blank()) {
    // Bytes must come from memo_bytes, because memo_text converts the characters and would alter
    // binary data.
    if constexpr (std::is_same_v<T, Bytes> || std::is_same_v<T, std::optional<Bytes>>) {
      value = table_->memo_bytes(recno_, number);
    } else {
      value = table_->memo_text(recno_, number);
    }
  } else if (!memo) {
    value = values_[number - 1];
  }
  if (value.blank()) {
    // For a blank date field, std::optional<Date> gives nullopt and Date fails. A blank text field
    // gives "" as std::string but nullopt as std::optional<std::string>.
    if constexpr (IsOptional<T>::value) {
      return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>) {
      // Text and memos read as empty when blank.
      return T{};
    } else {
      // No number, date or logical could stand for blank without looking like a stored value, so
      // the caller has to ask for an optional.
      api::Fail(code::kInvalidParameter, "Field " + schema_->fields[number - 1].name + " of record " +
                                             std::to_string(recno_) +
                                             " is blank; read it as std::optional [sorvel::Record]");
    }
  } else {
    return Reader<T>::read(value);
  }
}

// The template's body is in this source file, so other files can link only against the types
// listed here. A new type needs a Reader above as well as its line here.
template std::string Record::get<std::string>(FieldRef) const;
template Decimal Record::get<Decimal>(FieldRef) const;
template int64_t Record::get<int64_t>(FieldRef) const;
template double Record::get<double>(FieldRef) const;
template bool Record::get<bool>(FieldRef) const;
template Date Record::get<Date>(FieldRef) const;
template Bytes Record::get<Bytes>(FieldRef) const;
template std::optional<std::string> Record::get<std::optional<std::string>>(FieldRef) const;
template std::optional<Decimal> Record::get<std::optional<Decimal>>(FieldRef) const;
template std::optional<int64_t> Record::get<std::optional<int64_t>>(FieldRef) const;
template std::optional<double> Record::get<std::optional<double>>(FieldRef) const;
template std::optional<bool> Record::get<std::optional<bool>>(FieldRef) const;
template std::optional<Date> Record::get<std::optional<Date>>(FieldRef) const;
template std::optional<Bytes> Record::get<std::optional<Bytes>>(FieldRef) const;

}  // namespace sorvel
