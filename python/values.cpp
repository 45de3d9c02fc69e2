// values: Python objects as Values and back.
#include "python/values.h"

#include <datetime.h>

namespace sorvel::python {
namespace py = pybind11;
namespace {

// Imported on first use and never freed, so its reference is not dropped after the interpreter has
// gone.
const py::object& DecimalType() {
  static const py::object* type = new py::object(py::module_::import("decimal").attr("Decimal"));
  return *type;
}

// The date macros and functions used in this file go through PyDateTimeAPI, which is null until
// imported, so both conversions call this before using them.
void ImportDateTime() {
  if (!PyDateTimeAPI) PyDateTime_IMPORT;
}

}  // namespace

py::object ToPython(const Value& value, const FieldInfo& field) {
  switch (value.kind()) {
    case Value::Kind::kBlank:
      return py::none();
    case Value::Kind::kText:
      return py::str(value.text());
    case Value::Kind::kNumber: {
      const Decimal& number = value.number();
      // An int needs both a field without decimals and a number without a fraction part; otherwise
      // the result is a Decimal, so a field with two decimals gives Decimal even for whole
      // amounts.
      if (field.decimals == 0 && number.scale() == 0) {
        if (const std::optional<int64_t> whole = number.to_int()) return py::int_(*whole);
        // Reached when the number does not fit in int64_t; Python parses the digits instead, as
        // its integers have no size limit.
        return py::reinterpret_steal<py::object>(PyLong_FromString(number.str().c_str(), nullptr, 10));
      }
      return DecimalType()(number.str());
    }
    case Value::Kind::kLogical:
      return py::bool_(value.logical());
    case Value::Kind::kDate: {
      ImportDateTime();
      const Date date = value.date();
      // chrono months and days convert explicitly only to unsigned, hence the two casts.
      return py::reinterpret_steal<py::object>(PyDate_FromDate(
          static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))));
    }
    case Value::Kind::kBytes: {
      const Bytes& bytes = value.bytes();
      return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  }
  return py::none();
}

Value FromPython(const py::handle& object) {
  ImportDateTime();
  if (object.is_none()) return {};
  // Must come before the int test, because Python's bool is a subclass of int.
  if (py::isinstance<py::bool_>(object)) return Value(object.cast<bool>());
  // Goes through text so that integers wider than 64 bits keep every digit.
  if (py::isinstance<py::int_>(object)) return Value(Decimal::parse(py::str(object).cast<std::string>()));
  if (py::isinstance<py::float_>(object)) return Value(object.cast<double>());
  if (py::isinstance(object, DecimalType())) {
    // Fixed-point text, never the exponent form str() may give.
    return Value(Decimal::parse(py::str(py::module_::import("builtins").attr("format")(object, "f")).cast<std::string>()));
  }
  if (py::isinstance<py::str>(object)) return Value(object.cast<std::string>());
  if (py::isinstance<py::bytes>(object) || PyByteArray_Check(object.ptr())) {
    const std::string data = py::bytes(py::reinterpret_borrow<py::object>(object)).cast<std::string>();
    return Value(Bytes(data.begin(), data.end()));
  }
  // Also accepts datetime.datetime, a subclass of date; its time of day is dropped.
  if (PyDate_Check(object.ptr())) {
    return Value(Date{std::chrono::year(PyDateTime_GET_YEAR(object.ptr())),
                      std::chrono::month(static_cast<unsigned>(PyDateTime_GET_MONTH(object.ptr()))),
                      std::chrono::day(static_cast<unsigned>(PyDateTime_GET_DAY(object.ptr())))});
  }
  throw py::type_error("a field takes str, int, float, decimal.Decimal, bool, datetime.date, "
                       "bytes or None, not " + py::str(object.get_type().attr("__name__")).cast<std::string>());
}

// Keeps the dict's order. Integer keys name fields by number and others must convert to a string;
// one bad key or value throws and no list is returned.
Assignments AssignmentsOf(const py::dict& values) {
  Assignments assignments;
  for (const auto& [key, value] : values) {
    FieldRef field = py::isinstance<py::int_>(key) ? FieldRef(key.cast<int>()) : FieldRef(key.cast<std::string>());
    assignments.emplace_back(std::move(field), FromPython(value));
  }
  return assignments;
}

}  // namespace sorvel::python
