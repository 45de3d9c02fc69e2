// values: field values between the C++ interface and Python. Text is str, numbers int (a field
// without decimals) or decimal.Decimal, logicals bool, dates datetime.date, memo bytes bytes,
// blank fields None.
#pragma once

#include <pybind11/pybind11.h>

#include "api/table.h"

namespace sorvel::python {

pybind11::object ToPython(const Value& value, const FieldInfo& field);
Value FromPython(const pybind11::handle& object);
// A dict of field names (or numbers) to values as assignments.
Assignments AssignmentsOf(const pybind11::dict& values);

}  // namespace sorvel::python
