// Arbitrary texts compiled and evaluated against a small table of every field type, on each of
// its records and in an empty workarea: nothing is written outside the pool, no text result is
// longer than the pool allows, and no evaluation finds its pool too small.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "expr/SvParser.h"

namespace {

using namespace sorvel;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

std::string TableName(const char* name) {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/sorvel-fuzz-expr-" + std::to_string(getpid()) + "-" +
         name + ".dbf";
}

void PutRecord(const std::vector<std::string>& values, bool deleted) {
  DbfFile& dbf = CurrentWorkarea()->dbf;
  dbf.record.assign(dbf.record_length, ' ');
  dbf.record[0] = deleted ? kDeletedFlag : kActiveFlag;
  for (size_t i = 0; i < values.size() && i < dbf.fields.size(); ++i) {
    std::memcpy(dbf.record.data() + dbf.fields[i].offset, values[i].data(),
                std::min<size_t>(values[i].size(), dbf.fields[i].length));
  }
  AppendDbfRecord(dbf);
}

void OpenTable(int area, const char* alias, bool with_records) {
  std::vector<FieldDescriptor> fields = {
      {"TITLE", 'C', 20, 0, 0}, {"YEAR", 'N', 4, 0, 0},     {"PRICE", 'N', 8, 2, 0},
      {"COLOR", 'L', 1, 0, 0},  {"PREMIERE", 'D', 8, 0, 0}, {"PLOT", 'M', 10, 0, 0},
      {"LONG", 'C', 254, 0, 0}, {"RATE", 'F', 20, 18, 0},
  };
  const std::string name = TableName(alias);
  DbfFile created;
  CreateDbf(created, name, fields);
  CloseDbf(created);
  Select(area);
  USE(name + " ALIAS " + alias);
  if (with_records) {
    PutRecord({"Amadeus", "1984", "   12.50", "T", "19840919", "      1203", std::string(254, 'x'),
               "-1.5"},
              false);
    PutRecord({"", "****", "abc", "?", "2024XX99", "garbage", "", "1e308"}, true);
    PutRecord(
        {std::string(20, '\xFF'), "-999", "-9999.99", "y", "00000000", "9999999999", "  a  ", ""},
        false);
  }
  std::remove(name.c_str());
}

// Memo texts of every size: the block number picks how many lines of how many characters.
bool MemoLines(int32_t block, std::vector<std::string>& lines) {
  lines.assign(static_cast<size_t>(block % 5), std::string(static_cast<size_t>(block % 301), 'm'));
  return block % 7 != 0;
}

void Setup() {
  EnsureStarted();
  memo_hooks.MemoTextDevice = MemoLines;
  CheckErrorsOff quiet;
  OpenTable(1, "MOVIE", true);
  OpenTable(2, "B", false);
  Select(1);
}

void EvaluateAndCheck(CompiledExpr* handle) {
  error_state.ErrorCode = 0;
  const void* result = Evaluate(handle);
  Require(result == handle->result);
  Require(error_state.ErrorCode != 354);  // the pool was sized for every evaluation
  if (handle->result_type == 'C' || handle->result_type == 'M') {
    const size_t length = std::strlen(static_cast<const char*>(result));
    Require(handle->pool_size == 0 ? length == 0 : length < handle->pool_size);
    if (handle->result_type == 'C') Require(length <= 255);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  error_state.ErrorCode = 0;
  error_state.CheckErrors = false;
  error_state.RaiseErrors = false;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Select(1);
  CompiledExpr* handle = AssignExpr(text);
  if (!handle) {
    Require(error_state.ErrorCode == 351 || error_state.ErrorCode == 217);
    return 0;
  }
  for (int32_t record = 1; record <= 3; ++record) {
    GO(record);
    EvaluateAndCheck(handle);
  }
  Select(2);  // an empty table: every field reads blank
  EvaluateAndCheck(handle);
  Select(3);  // no table at all
  EvaluateAndCheck(handle);
  Select(1);
  FreeExpr(handle);
  Require(handle == nullptr);
  return 0;
}
