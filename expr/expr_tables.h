// expr_tables: what the expression language sees of the open tables: the workareas by number and
// alias, their field lists and current record buffers, and memo texts through the memo layer.
// Nothing here changes the selected workarea or the error state for good.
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

}  // namespace sorvel::expr
