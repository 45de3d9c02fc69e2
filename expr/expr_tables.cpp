// expr_tables: the open tables, read through the engine's workareas.
#include "expr/expr_tables.h"

#include "engine/codepage.h"
#include "engine/dbf4.h"
#include "expr/expr_codes.h"

namespace sorvel::expr {
namespace {

const Workarea* AreaAt(int area) {
  return area >= 1 && area <= kWorkareaCount ? workareas.areas[area].get() : nullptr;
}

}  // namespace

const DbfFile* TableIn(int area) {
  const Workarea* workarea = AreaAt(area);
  return workarea ? &workarea->dbf : nullptr;
}

int SelectedArea() { return workareas.CurrentArea; }

int AreaOfAlias(std::string_view alias) {
  for (int area = 1; area <= kLastAliasArea; ++area) {
    const Workarea* workarea = AreaAt(area);
    if (workarea && workarea->alias == alias) return area;
  }
  return 0;
}

uint32_t SelectedRecordNumber() {
  const DbfFile* table = TableIn(SelectedArea());
  return table ? table->current_record : 0;
}

bool ReadMemoLines(int area, int32_t block, std::vector<std::string>& lines) {
  lines.clear();
  if (!memo_hooks.MemoTextDevice || !AreaAt(area)) return false;
  // The memo layer reads the memo file of the selected workarea. Select would clear ErrorCode,
  // which evaluation leaves alone, so the number is set and put back directly.
  struct SelectedFor {
    uint8_t previous = workareas.CurrentArea;
    ~SelectedFor() { workareas.CurrentArea = previous; }
  } selected;
  workareas.CurrentArea = static_cast<uint8_t>(area);
  if (!memo_hooks.MemoTextDevice(block, lines)) return false;
  // The device gives the text as stored; fields are read in the ANSI page, and so is a memo.
  if (AreaAt(area)->dbf.oem_codepage) {
    for (std::string& line : lines)
      OemToAnsiBytes(reinterpret_cast<uint8_t*>(line.data()), line.size());
  }
  return true;
}

}  // namespace sorvel::expr
