// columns: field types as SQL types, and the values of the current record as SQL values.
#include "sqlite/columns.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

#include "dates/TimeDate.h"
#include "engine/codepage.h"
#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "engine/real6.h"
#include "memo/Memo.h"

namespace sorvel::sql {
namespace {

// Turns dBase field descriptors into SQL columns and the current record's stored bytes into SQL
// values. ColumnsOf settles each column's kind once through KindOf; DeclaredType and ReadValue
// both switch on that kind, so the declared type and the values delivered stay in step. A new kind
// therefore needs a case in both. ReadValue takes no record argument: it reads from the selected
// workarea, so callers must select the area and position it first. In KindOf the width test
// precedes the decimals test, so an N field 18 wide without decimals is kDecimal, not kInteger.
ColumnKind KindOf(const FieldDescriptor& field) {
  switch (field.type) {
    case 'N':
      if (field.length > kWidestExactNumber) return ColumnKind::kDecimal;
      return field.decimals == 0 ? ColumnKind::kInteger : ColumnKind::kReal;
    case 'F':
      return ColumnKind::kReal;
    case 'D':
      return ColumnKind::kDate;
    case 'L':
      return ColumnKind::kLogical;
    case 'M':
      return ColumnKind::kMemo;
    default:
      return ColumnKind::kText;
  }
}

std::string TrimmedRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return std::string(text.substr(0, end));
}

std::string Trimmed(std::string_view text) {
  std::string right = TrimmedRight(text);
  // For text of blanks only, find_first_not_of gives npos; the min clamps it to the size, so
  // substr returns an empty string instead of throwing.
  return right.substr(std::min(right.find_first_not_of(' '), right.size()));
}

Value Text(std::string text) {
  Value value;
  value.kind = Value::Kind::kText;
  value.text = std::move(text);
  return value;
}

Value Integer(int64_t number) {
  Value value;
  value.kind = Value::Kind::kInteger;
  value.integer = number;
  return value;
}

Value Real(double number) {
  Value value;
  value.kind = Value::Kind::kReal;
  value.real = number;
  return value;
}

// A number from its stored text: blank and unreadable text (asterisks of an overflow) are NULL.
Value NumberValue(const Column& column, std::string_view stored) {
  const std::string text = Trimmed(stored);
  const FieldNumber number = ReadFieldNumber(text);
  if (text.empty() || !number.readable || number.blank) return {};
  // Placed after the readability test, so a wide field filled with asterisks is still NULL and
  // does not leak out as text.
  if (column.kind == ColumnKind::kDecimal) return Text(text);
  // The sign is kept apart from units, and the INT64_MAX limit makes both the cast and the
  // negation free of overflow: "-42" has units 42 and gives -42. An integer column whose text
  // fails one of these tests, such as "12.5", falls through to a real.
  if (column.kind == ColumnKind::kInteger && number.fits_units && number.fraction_digits == 0 &&
      number.units <= static_cast<uint64_t>(INT64_MAX)) {
    const int64_t units = static_cast<int64_t>(number.units);
    return Integer(number.negative ? -units : units);
  }
  return Real(std::strtod(text.c_str(), nullptr));
}

// True for empty text as well, so a caller has to check the length itself.
bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::vector<Column> ColumnsOf(const std::vector<FieldDescriptor>& fields) {
  std::vector<Column> columns;
  // These names start out as taken because rowid is SQLite's own name for the record number,
  // _deleted is the virtual table's hidden column and deleted is the column an export can add. A
  // field DELETED thus becomes deleted_2.
  std::set<std::string> taken = {"rowid", "_deleted", "deleted"};
  int number = 0;
  for (const FieldDescriptor& field : fields) {
    Column column;
    const std::string base = LowerText(AnsiToUtf8(field.name));
    column.name = base;
    // Each candidate is checked against the names already given, suffixed ones included: if name
    // and name_2 are taken, another NAME becomes name_3.
    for (int suffix = 2; taken.count(column.name); ++suffix) {
      column.name = base + "_" + std::to_string(suffix);
    }
    taken.insert(column.name);
    column.field = ++number;
    column.type = field.type;
    column.length = field.length;
    column.decimals = field.decimals;
    column.kind = KindOf(field);
    columns.push_back(column);
  }
  return columns;
}

std::string DeclaredType(const Column& column, Target target) {
  const bool postgresql = target == Target::kPostgresql;
  const std::string length = std::to_string(column.length);
  switch (column.kind) {
    case ColumnKind::kText:
      return target == Target::kSqliteVirtual ? "TEXT" : "varchar(" + length + ")";
    case ColumnKind::kInteger:
      if (target == Target::kSqliteVirtual) return "INTEGER";
      if (!postgresql) return "integer";
      // Nine digits reach 999,999,999, which fits PostgreSQL's 32-bit integer; ten could pass its
      // limit of 2,147,483,647.
      return column.length <= 9 ? "integer" : "bigint";
    case ColumnKind::kReal:
      if (target == Target::kSqliteVirtual) return "REAL";
      if (column.type == 'F') return postgresql ? "double precision" : "real";
      return postgresql ? "numeric(" + length + "," + std::to_string(column.decimals) + ")"
                        : "real";
    case ColumnKind::kDecimal:
      // SQLite would turn a numeric declaration into a REAL and lose digits.
      if (!postgresql) return "text";
      return "numeric(" + length + "," + std::to_string(column.decimals) + ")";
    case ColumnKind::kDate:
      return target == Target::kSqliteVirtual ? "TEXT" : "date";
    case ColumnKind::kLogical:
      return target == Target::kSqliteVirtual ? "INTEGER" : "boolean";
    case ColumnKind::kMemo:
      return target == Target::kSqliteVirtual ? "TEXT" : "text";
  }
  return "TEXT";
}

Value ReadValue(const Column& column) {
  const std::string_view stored = FieldText(column.field);
  switch (column.kind) {
    case ColumnKind::kText: {
      std::string text = TrimmedRight(stored);
      if (text.empty()) return {};
      return Text(AnsiToUtf8(text));
    }
    case ColumnKind::kInteger:
    case ColumnKind::kReal:
    case ColumnKind::kDecimal:
      return NumberValue(column, stored);
    case ColumnKind::kDate: {
      // The length and digit checks must come first: they keep the substr and stoi calls below
      // from throwing on short or blank fields. 20240229 passes and comes out as 2024-02-29.
      if (stored.size() < 8 || !AllDigits(stored.substr(0, 8))) return {};
      const std::string digits(stored.substr(0, 8));
      // A date no calendar has (20230231) would be refused by a database: it is no date.
      if (DayNumber(std::stoi(digits.substr(0, 4)), std::stoi(digits.substr(4, 2)),
                    std::stoi(digits.substr(6, 2))) == kNoDate) {
        return {};
      }
      return Text(digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2));
    }
    case ColumnKind::kLogical: {
      const char c = stored.empty() ? ' ' : stored[0];
      // strchr also finds the terminating NUL of its string, so without the test of c a NUL byte
      // would read as true.
      if (c && std::strchr("TtYy", c)) return Integer(1);
      if (c && std::strchr("FfNn", c)) return Integer(0);
      return {};
    }
    case ColumnKind::kMemo: {
      if (!SelectedMemoFile()) return {};
      int32_t block;
      // The field holds the memo's block number as four binary bytes, not digits; they are copied
      // out because a field's address in the record need not be aligned for an int32_t.
      std::memcpy(&block, FieldAddress(column.field), sizeof block);
      const std::optional<std::string> memo = ReadMemo(block, CurrentWorkarea()->dbf.oem_codepage);
      if (!memo || memo->empty()) return {};
      return Text(AnsiToUtf8(*memo));
    }
  }
  return {};
}

namespace {

// Only the quote passed in is doubled: O'Brien becomes 'O''Brien' as a text literal, but as an
// identifier its apostrophe stays single.
std::string Quoted(const std::string& text, char quote) {
  std::string quoted(1, quote);
  for (char c : text) {
    if (c == quote) quoted.push_back(quote);
    quoted.push_back(c);
  }
  return quoted + quote;
}

}  // namespace

std::string QuoteIdentifier(const std::string& name) { return Quoted(name, '"'); }
std::string QuoteText(const std::string& text) { return Quoted(text, '\''); }

}  // namespace sorvel::sql
