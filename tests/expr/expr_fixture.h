// Tables opened in workareas for the expression tests, and the value of an evaluation as text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/svdbflow.h"
#include "expr/SvParser.h"
#include "support/test_support.h"

namespace sorvel::test {

struct Row {
  std::vector<std::string> values;  // as stored, cut or blank-padded to the field length
  bool deleted = false;
};

class ExprTables {
 public:
  ExprTables();
  ~ExprTables();
  // Opens a table of these fields and rows in `area` under `alias`, on its first record.
  void Open(int area, const std::string& alias, std::vector<FieldDescriptor> fields,
            std::vector<Row> rows);
  void Go(int area, uint32_t record_number);
  void Select(int area);

 private:
  TempDir dir_;
};

// The people table in workarea 1 (alias PEOPLE) and an empty table in workarea 2 (alias EMPTY):
//   NAME C 10, CITY C 15, AMOUNT N 10 2, PAID L, BIRTH D, NOTES M, COUNT N 3 0
void OpenPeople(ExprTables& tables);

// The result of the latest evaluation as C/M text, N with up to 10 significant digits,
// L .T./.F., D as stored text.
std::string ResultAsText(const CompiledExpr& handle);

// Compiles, evaluates and frees; "!" and the error message when the text does not compile.
std::string EvaluateText(const std::string& text);

}  // namespace sorvel::test
