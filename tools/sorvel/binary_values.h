// binary_values: values given to the tool for the binary field types, in the forms dump prints,
// as the bytes their fields hold: I and + integers, B and O numbers, Y decimal numbers with up to
// four decimals (kept exact), T and @ YYYY-MM-DDTHH:MM:SS[.mmm] or YYYY-MM-DD (empty: no date).
#pragma once

#include <string>

#include "engine/svdbflow.h"

namespace sorvel::tool {

// Whether the tool writes fields of this type as bytes.
bool IsBinaryType(const FieldDescriptor& field);
// The field's bytes for the value; false and the reason when it is no value of the type, does
// not fit, or belongs to an autoincrement field, whose values the table gives.
bool BinaryStoredBytes(const FieldDescriptor& field, const std::string& value, std::string& stored,
                       std::string& problem);

}  // namespace sorvel::tool
