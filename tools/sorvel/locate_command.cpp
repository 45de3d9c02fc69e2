// locate_command: the record numbers where a field holds a value, found by a sequential scan in
// physical order (deleted records included). The value is written as the field stores it: numbers
// right-aligned, dates as YYYY-MM-DD or YYYY.MM.DD, logical values as T or F. Text the table's page
// cannot hold is in no record.
#include <algorithm>
#include <iostream>

#include "engine/dbf4.h"
#include "engine/dbf4_locate.h"
#include "tools/sorvel/commands.h"
#include "tools/sorvel/table_access.h"
#include "tools/sorvel/utf8_text.h"

namespace sorvel::tool {

int LocateCommand(const std::string& table, const std::string& field, const std::string& value,
                  const LocateSwitches& switches) {
  // Read-only and shared: searching a table never changes it or keeps others out.
  OpenTable(table, TableUse::kRead);
  const int field_number = FieldNamed(field);
  if (field_number == 0) {
    std::cerr << "sorvel: no field \"" << field << "\"\n";
    return kExitUsage;
  }
  const std::string field_words = Field(field_number) + (switches.nocase ? " NOCASE" : "") +
                                  (switches.exact ? " EXACT" : "") +
                                  (switches.contained ? " CONTAINED" : "");
  const int n = LocateField(field_words);
  std::string text, lacking;
  if (!TableTextOf(value, text, lacking)) {
    CloseArea();
    return kExitNotFound;
  }
  if (FieldType(n) == 'D') std::replace(text.begin(), text.end(), '-', '.');
  locate_state.search_text = SearchTextOf(n, Variant(text));
  int status = kExitNotFound;
  for (LocateFrom(1, n); locate_state.search_field != 0; Continue()) {
    std::cout << RecNo() << "\n";
    status = kExitOk;
    if (!switches.all) break;
  }
  CloseArea();
  return status;
}

}  // namespace sorvel::tool
