// import_command: CSV rows appended to a table, the whole file under one append lock. The header
// row names the fields (dump's _recno column is passed over, its _deleted column sets the deletion
// flag). A row that cannot be stored stops the import; the rows before it stay written. Memo texts
// go to the memo file only once their whole row has been checked.
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>

#include "engine/SvUtils.h"
#include "engine/dbf4.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/csv_reader.h"
#include "tools/sorvel/edit_session.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/field_values.h"

namespace sorvel::tool {
namespace {

constexpr int kSkippedColumn = -1;
constexpr int kDeletedColumn = 0;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string AtLine(size_t line, const std::string& problem) {
  return "line " + std::to_string(line) + ": " + problem;
}

// The field of each column, kSkippedColumn for _recno; false and the reason for a column that
// names no writable field, or a field twice.
bool MapColumns(const std::vector<std::string>& header, std::vector<int>& columns,
                std::string& problem) {
  std::set<int> seen;
  for (const std::string& name : header) {
    const std::string upper = UpperText(name);
    int field = kSkippedColumn;
    if (upper == "_DELETED") {
      field = kDeletedColumn;
    } else if (upper != "_RECNO") {
      field = WritableField(name, problem);
      if (field == 0) return false;
    }
    if (field != kSkippedColumn && !seen.insert(field).second) {
      problem = "column \"" + name + "\" is given twice";
      return false;
    }
    columns.push_back(field);
  }
  return true;
}

}  // namespace

int ImportCommand(const std::string& table, const std::string& csv_file) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(csv_file.c_str(), "rb"));
  if (!file) {
    std::cerr << "sorvel: cannot open " << csv_file << "\n";
    return kExitNotFound;
  }
  OpenForEditing(table);
  CsvReader reader(file.get());
  CsvRow row;
  if (!reader.Next(row)) {
    if (!reader.error().empty()) return Refused(AtLine(reader.error_line(), reader.error()));
    return Refused(csv_file + " has no header row");
  }
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (!row.fields.empty() && row.fields[0].starts_with(kByteOrderMark)) {
    row.fields[0].erase(0, kByteOrderMark.size());
  }
  std::vector<int> columns;
  std::string problem;
  if (!MapColumns(row.fields, columns, problem)) return Refused(AtLine(row.line, problem));

  if (!WaitFor(ALock)) return LockFailed("append to " + table);
  uint32_t imported = 0;
  int status = kExitOk;
  while (reader.Next(row)) {
    if (row.fields.size() != columns.size()) {
      status = Refused(AtLine(row.line, std::to_string(row.fields.size()) + " values for " +
                                            std::to_string(columns.size()) + " columns"));
      break;
    }
    std::vector<FieldValue> values;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] != kSkippedColumn) values.push_back({columns[i], row.fields[i]});
    }
    ClearRecord();
    if (!PutValues(values, problem)) {
      status = Refused(AtLine(row.line, problem));
      break;
    }
    APPEND();
    ++imported;
  }
  if (status == kExitOk && !reader.error().empty()) {
    status = Refused(AtLine(reader.error_line(), reader.error()));
  }
  Unlock();
  CloseArea();
  std::cout << imported << " records imported\n";
  return status;
}

}  // namespace sorvel::tool
