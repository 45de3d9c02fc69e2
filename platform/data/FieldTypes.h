// FieldTypes: the data types and kinds of fields. Each data type has a native form in which its
// value passes between a field and its dataset (GetFieldData / SetFieldData):
//   ftString   zero-terminated characters, Size + 1 bytes
//   ftInteger  32-bit signed integer
//   ftFloat    8-byte double
//   ftBoolean  16-bit integer, non-zero for true
//   ftDate     32-bit day count, the Date of the time-stamp form (0001-01-01 is 1)
//   ftMemo, ftBlob  no fixed bytes: their data travel through a blob stream
//   ftDateTime 8-byte date-time value, days since 1899-12-30 with the time of day as fraction
#pragma once

#include <cstdint>

namespace sorvel {

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftInteger,
  ftFloat,
  ftBoolean,
  ftDate,
  ftMemo,
  ftBlob,
  ftDateTime
};

// fkData: a field of the dataset's records. fkCalculated: computed in OnCalcFields. fkLookup:
// looked up in another dataset. fkInternalCalc: computed, but stored by the dataset like data.
enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };

const char* FieldTypeName(TFieldType type);  // "String", "Integer", ...

}  // namespace sorvel
