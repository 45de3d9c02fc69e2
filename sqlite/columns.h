// columns: how the fields of a dBase table become SQL columns, for the virtual table and for the
// exports alike. Each field gets a lower-case column name (made unique), a kind that says how its
// values leave the table, and a declared type per target. A value is read from the selected
// workarea's current record; blank values (an empty C field, a blank number, date or logical, an
// empty memo) are NULL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/svdbflow.h"

namespace sorvel::sql {

// How a field's values reach SQL.
enum class ColumnKind : uint8_t {
  kText,     // C: the text without trailing blanks
  kInteger,  // N without decimals, at most 15 digits wide
  kReal,     // N with decimals (at most 15 wide), F
  kDecimal,  // N wider than 15: the stored digits as text, so that none is lost
  kDate,     // D: YYYY-MM-DD
  kLogical,  // L: 1 or 0
  kMemo,     // M: the memo text
};

struct Column {
  std::string name;  // lower case, unique in the table
  int field = 0;     // the field number, from 1
  char type = 'C';
  int length = 0;
  int decimals = 0;
  ColumnKind kind = ColumnKind::kText;
};

inline constexpr int kWidestExactNumber = 15;

std::vector<Column> ColumnsOf(const std::vector<FieldDescriptor>& fields);

enum class Target : uint8_t { kSqliteVirtual, kSqlite, kPostgresql };
// The declared type of a column in a table of that target.
std::string DeclaredType(const Column& column, Target target);

// A value of the current record.
struct Value {
  enum class Kind : uint8_t { kNull, kInteger, kReal, kText } kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string text;  // UTF-8; also the exact digits of a kDecimal column, a date as YYYY-MM-DD
};

// The value of `column` in the selected workarea's current record.
Value ReadValue(const Column& column);

// "name" and 'text' with the quote doubled inside: an identifier and a text literal as SQL reads
// them.
std::string QuoteIdentifier(const std::string& name);
std::string QuoteText(const std::string& text);

}  // namespace sorvel::sql
