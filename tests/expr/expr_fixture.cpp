/*
 * Builds real table files for the expression tests and turns evaluation results into comparable
 * text. Open lays out the records as bytes, writes them to a file in the temporary directory and
 * opens it with USE, so expressions read through the engine itself. The selected workarea is
 * global state: Open leaves its own area selected, while Go puts the earlier one back.
 */
#include "expr/expr_fixture.h"

#include <cstdio>

#include "dates/TimeDate.h"
#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "support/table_bytes.h"

namespace sorvel::test {

ExprTables::ExprTables() { sorvel::Select(1); }

// The tables are closed here because dir_, which holds their files, is destroyed after this body.
ExprTables::~ExprTables() {
  CheckErrorsOff quiet;
  CloseAllAreas();
  sorvel::Select(1);
}

void ExprTables::Open(int area, const std::string& alias, std::vector<FieldDescriptor> fields,
                      std::vector<Row> rows) {
  std::vector<FieldSpec> specs;
  for (const FieldDescriptor& field : fields) {
    specs.push_back({field.name, field.type, static_cast<uint8_t>(field.length), field.decimals});
  }
  std::vector<std::string> records;
  for (const Row& row : rows) {
    std::string record;
    // A row may list fewer values than there are fields; the rest become blanks.
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string value = i < row.values.size() ? row.values[i] : "";
      value.resize(fields[i].length, ' ');
      record += value;
    }
    records.push_back(record);
  }
  Bytes bytes = StandardTable(kVersionPlain, specs, records);
  const uint16_t header_length = Get16(bytes, 8);
  const uint16_t record_length = Get16(bytes, 10);
  for (size_t i = 0; i < rows.size(); ++i) {
    // The first byte of a stored record is its deletion flag, so row 1 has it at header_length +
    // record_length.
    if (rows[i].deleted) bytes[header_length + i * record_length] = kDeletedFlag;
  }
  const std::string name = dir_.file(alias + std::to_string(area) + ".dbf");
  WriteFileBytes(name, bytes);
  CheckErrorsOff quiet;
  sorvel::Select(area);
  CloseArea();
  USE(name + " ALIAS " + alias);
  ASSERT_EQ(error_state.ErrorCode, 0) << error_state.ErrorMessage;
  // An empty table has no record 1 to go to.
  if (!rows.empty()) GO(1);
}

void ExprTables::Go(int area, uint32_t record_number) {
  const uint8_t selected = CurrentAreaNumber();
  sorvel::Select(area);
  GO(static_cast<int32_t>(record_number));
  sorvel::Select(selected);
}

void ExprTables::Select(int area) { sorvel::Select(area); }

void OpenPeople(ExprTables& tables) {
  const std::vector<FieldDescriptor> fields = {
      {"NAME", 'C', 10, 0, 0}, {"CITY", 'C', 15, 0, 0}, {"AMOUNT", 'N', 10, 2, 0},
      {"PAID", 'L', 1, 0, 0},  {"BIRTH", 'D', 8, 0, 0}, {"NOTES", 'M', 10, 0, 0},
      {"COUNT", 'N', 3, 0, 0},
  };
  tables.Open(1, "PEOPLE", fields,
              {{{"SMITH", "BERLIN", "    123.45", "T", "19980315", "         0", "  7"}},
               {{"JONES", "PARIS", "     -2.50", "n", "        ", "          ", "   "}, true}});
  tables.Open(2, "EMPTY", fields, {});
  // Opening EMPTY left workarea 2 selected.
  tables.Select(1);
}

std::string ResultAsText(const CompiledExpr& handle) {
  switch (handle.result_type) {
    case 'C':
    case 'M':
      return ResultText(handle);
    case 'L':
      return ResultLogical(handle) ? ".T." : ".F.";
    case 'D':
      return DayNumberToDtos(ResultNumber(handle));
    default: {
      char text[64];
      // Ten digits hide binary noise: 0.1 + 0.2 prints as 0.3.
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
  // Copied out before FreeExpr releases the handle.
  std::string value = ResultAsText(*handle);
  FreeExpr(handle);
  return value;
}

}  // namespace sorvel::test
