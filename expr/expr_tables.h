// expr_tables: what the expression language sees of the open tables. Field names are looked up in
// a workarea's field list, values read from its current record buffer, memo texts through the memo
// layer. Nothing else of the engine is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/svdbflow.h"

namespace sorvel::expr {

const DbfFile* TableIn(int area);  // none for an empty workarea or a number out of range
int SelectedArea();
int AreaOfAlias(std::string_view alias);  // the first of 1 to 32 with exactly this alias, or 0
uint32_t SelectedRecordNumber();          // 0 for an empty workarea
// The lines of the memo at `block` of the table in `area`; false without a memo layer or when the
// memo cannot be read.
bool ReadMemoLines(int area, int32_t block, std::vector<std::string>& lines);

// Stand-in workareas until the engine's own are in the tree.
void SetStandInArea(int area, const std::string& alias, const DbfFile* table);
void SelectStandInArea(int area);

}  // namespace sorvel::expr
