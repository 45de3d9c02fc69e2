#include "expr/expr_fixture.h"

#include <cstdio>

#include "dates/TimeDate.h"
#include "engine/svcommon.h"
#include "expr/expr_tables.h"
#include "support/test_support.h"

namespace sorvel::test {

struct ExprTables::Table {
  int area = 0;
  DbfFile dbf;
  std::vector<Row> rows;
};

ExprTables::ExprTables() { expr::SelectStandInArea(1); }

ExprTables::~ExprTables() {
  for (const auto& table : tables_) expr::SetStandInArea(table->area, "", nullptr);
  expr::SelectStandInArea(1);
}

void ExprTables::Open(int area, const std::string& alias, std::vector<FieldDescriptor> fields,
                      std::vector<Row> rows) {
  auto table = std::make_unique<Table>();
  table->area = area;
  uint16_t offset = 1;
  for (FieldDescriptor& field : fields) {
    field.offset = offset;
    offset = static_cast<uint16_t>(offset + field.length);
  }
  table->dbf.fields = std::move(fields);
  table->dbf.field_count = static_cast<uint8_t>(table->dbf.fields.size());
  table->dbf.record_length = offset;
  table->dbf.record.assign(offset, ' ');
  table->dbf.record_count = static_cast<uint32_t>(rows.size());
  table->rows = std::move(rows);
  expr::SetStandInArea(area, alias, &table->dbf);
  tables_.push_back(std::move(table));
  Go(area, 1);
}

void ExprTables::Go(int area, uint32_t record_number) {
  for (const auto& table : tables_) {
    if (table->area != area) continue;
    DbfFile& dbf = table->dbf;
    dbf.record.assign(dbf.record_length, ' ');
    dbf.current_record = record_number;
    if (record_number < 1 || record_number > table->rows.size()) return;
    const Row& row = table->rows[record_number - 1];
    dbf.record[0] = row.deleted ? kDeletedFlag : kActiveFlag;
    for (size_t i = 0; i < row.values.size() && i < dbf.fields.size(); ++i) {
      const FieldDescriptor& field = dbf.fields[i];
      const std::string& value = row.values[i];
      for (size_t j = 0; j < field.length && j < value.size(); ++j) {
        dbf.record[field.offset + j] = static_cast<uint8_t>(value[j]);
      }
    }
  }
}

void ExprTables::Select(int area) { expr::SelectStandInArea(area); }

void OpenPeople(ExprTables& tables) {
  const std::vector<FieldDescriptor> fields = {
      {"NAME", 'C', 10, 0, 0},  {"CITY", 'C', 15, 0, 0}, {"AMOUNT", 'N', 10, 2, 0},
      {"PAID", 'L', 1, 0, 0},   {"BIRTH", 'D', 8, 0, 0}, {"NOTES", 'M', 10, 0, 0},
      {"COUNT", 'N', 3, 0, 0},
  };
  tables.Open(1, "PEOPLE", fields,
              {{{"SMITH", "BERLIN", "    123.45", "T", "19980315", "         0", "  7"}},
               {{"JONES", "PARIS", "     -2.50", "n", "        ", "          ", "   "}, true}});
  tables.Open(2, "EMPTY", fields, {});
  tables.Select(1);
}

std::string ResultAsText(const CompiledExpr& handle) {
  switch (handle.result_type) {
    case 'C':
    case 'M': return ResultText(handle);
    case 'L': return ResultLogical(handle) ? ".T." : ".F.";
    case 'D': return DayNumberToDtos(ResultNumber(handle));
    default: {
      char text[64];
      std::snprintf(text, sizeof text, "%.10g", ResultNumber(handle));
      return text;
    }
  }
}

std::string EvaluateText(const std::string& text) {
  CheckErrorsOff quiet;
  CompiledExpr* handle = AssignExpr(text);
  if (!handle) return "!" + TakeErrorMessage();
  Evaluate(handle);
  std::string value = ResultAsText(*handle);
  FreeExpr(handle);
  return value;
}

}  // namespace sorvel::test
