// expr_tables: the open tables, read by the expression language.
#include "expr/expr_tables.h"

#include <array>

#include "expr/expr_codes.h"

namespace sorvel::expr {
namespace {

constexpr int kAreaCount = 33;

struct StandInArea {
  std::string alias;
  const DbfFile* table = nullptr;
};

struct StandIn {
  std::array<StandInArea, kAreaCount + 1> areas;
  int selected = 1;
};
StandIn stand_in;

}  // namespace

const DbfFile* TableIn(int area) {
  return area >= 1 && area <= kAreaCount ? stand_in.areas[area].table : nullptr;
}

int SelectedArea() { return stand_in.selected; }

int AreaOfAlias(std::string_view alias) {
  for (int area = 1; area <= kLastAliasArea; ++area) {
    if (stand_in.areas[area].table && stand_in.areas[area].alias == alias) return area;
  }
  return 0;
}

uint32_t SelectedRecordNumber() {
  const DbfFile* table = TableIn(SelectedArea());
  return table ? table->current_record : 0;
}

bool ReadMemoLines(int, int32_t, std::vector<std::string>& lines) {
  lines.clear();
  return false;
}

void SetStandInArea(int area, const std::string& alias, const DbfFile* table) {
  if (area < 1 || area > kAreaCount) return;
  stand_in.areas[area] = {alias, table};
}

void SelectStandInArea(int area) { stand_in.selected = area; }

}  // namespace sorvel::expr
