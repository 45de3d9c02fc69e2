// memo_hooks: the memo module's start-up. It makes the workareas the memo layer's tables and fills
// the engine's memo hooks, so USE opens a table's memo file, closing the workarea closes it, and
// flushing or reopening a table writes what its memo held back.
#include "engine/dbf4.h"
#include "memo/Memo.h"

namespace sorvel {
namespace {

MemoTable WorkareaMemoTable() {
  MemoTable table;
  table.area = CurrentAreaNumber();
  Workarea* area = CurrentWorkarea();
  if (!area) return table;
  table.dbf = &area->dbf;
  table.exclusive = area->exclusive;
  if (dbf4_settings.open_mode_override) table.open_mode = *dbf4_settings.open_mode_override;
  table.memo_slot = &area->memo_state;
  return table;
}

// The lines of a memo as the text device delivers them.
bool MemoTextLines(int32_t memo_reference, std::vector<std::string>& lines) {
  lines.clear();
  MemoTextFile text;
  AssignMemo(text, &memo_reference);
  if (text.Reset() != 0) return false;
  std::string line;
  while (text.ReadLine(line)) lines.push_back(line);
  text.Close();
  return text.io_result() == 0;
}

// The memo file that is `file`, or the one beside the table whose file it is.
uint16_t SettleMemoOf(const File& file) {
  for (const std::unique_ptr<Workarea>& area : workareas.areas) {
    if (!area || !area->memo_state) continue;
    auto& memo = static_cast<MemoFile&>(*area->memo_state);
    if (&memo.file == &file || &area->dbf.file == &file) return SettleMemo(memo);
  }
  MemoFile* selected = SelectedMemoFile();  // a table source other than the workareas
  return selected && &selected->file == &file ? SettleMemo(*selected) : 0;
}

}  // namespace

void StartMemo() {
  SetMemoTableSource(WorkareaMemoTable);
  memo_hooks.MemoOpen = MemoOpen;
  memo_hooks.MemoClose = MemoClose;
  memo_hooks.MemoTextDevice = MemoTextLines;
  memo_hooks.MemoSettle = SettleMemoOf;
}

}  // namespace sorvel
