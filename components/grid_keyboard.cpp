// grid_keyboard: the keys of the grid. Moves between records go to the dataset (the grid's rows
// follow it); moves between columns stay in the grid. Ctrl+Delete deletes the current record, or
// restores it when the library's dataset shows it marked deleted.
#include "components/library_dataset.h"
#include "components/sv_grid.h"
#include "platform/data/DataSet.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/resources.h"

namespace sorvel {

// Turns keys into record moves, column moves and edits. KeyDown first lets the inherited handler
// see the key, then acts only while the link is active; a key it deals with is set to 0, and one
// it leaves alone returns early with its value intact. Record moves go through MoveBy, PriorRecord
// and NextRecord, the last two also dropping or appending blank records. Column moves go through
// MoveToColumn, which raises the exit and enter events. KeyPress toggles boolean cells and puts
// the dataset into the edit state once the editor's text has changed.
void TCustomSvGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
  TControl::KeyDown(Key, Shift);
  if (Key == 0 || !data_link_.Active()) return;
  TDataSet* dataset = data_link_.DataSet();
  const bool ctrl = Shift.Contains(ssCtrl);
  const bool row_select = options_.Contains(dgRowSelect);
  const bool one_column = columns_.Count() <= 1;
  const int last_column = columns_.Count() - 1;
  const int page = data_link_.BufferCount();
  // Distances from the active record to the ends of the visible buffer. With active record 3 of 10
  // buffered records they are -3 and 6.
  const int to_first_visible = -data_link_.ActiveRecord();
  const int to_last_visible = data_link_.RecordCount() - 1 - data_link_.ActiveRecord();
  switch (Key) {
    case VK_UP:
      if (ctrl) {
        MoveBy(to_first_visible);
      } else {
        PriorRecord();
      }
      break;
    case VK_DOWN:
      if (ctrl) {
        MoveBy(to_last_visible);
      } else {
        NextRecord();
      }
      break;
    case VK_PRIOR:
      MoveBy(ctrl ? to_first_visible : -page);
      break;
    case VK_NEXT:
      MoveBy(ctrl ? to_last_visible : page);
      break;
    case VK_HOME:
      if (ctrl || one_column || row_select) {
        dataset->First();
      } else {
        MoveToColumn(0);
      }
      break;
    case VK_END:
      if (ctrl || one_column || row_select) {
        dataset->Last();
      } else {
        MoveToColumn(last_column);
      }
      break;
    case VK_LEFT:
      if (ctrl) {
        MoveToColumn(0);
      } else if (row_select) {
        PriorRecord();
      } else {
        MoveToColumn(SelectedIndex() - 1);
      }
      break;
    case VK_RIGHT:
      if (ctrl) {
        MoveToColumn(last_column);
      } else if (row_select) {
        NextRecord();
      } else {
        MoveToColumn(SelectedIndex() + 1);
      }
      break;
    case VK_DELETE:
      if (!ctrl) return;
      DeleteOrRestore();
      break;
    case VK_INSERT:
      if (read_only_ || Shift.Contains(ssShift)) return;
      dataset->Insert();
      break;
    case VK_TAB:
      if (!options_.Contains(dgTabs) || Shift.Contains(ssAlt)) return;
      Tab(Shift.Contains(ssShift));
      break;
    case VK_ESCAPE:
      CancelOrUndo();
      break;
    case VK_F2:
      ShowEditor();
      break;
    default:
      return;
  }
  Key = 0;
}

void TCustomSvGrid::KeyPress(char& Key) {
  const auto byte = static_cast<unsigned char>(Key);
  if (data_link_.Active() && IsBooleanColumn(SelectedColumn())) {
    // A boolean cell is toggled, never typed into.
    const bool toggles = Key == '\r' || Key == ' ';
    // The unsigned byte matters: characters above 127 would be negative in a signed char and slip
    // past the test for 32. Control codes such as Escape are not caught here.
    const bool ignored = Key == '\b' || (byte >= 32 && byte != 127);
    if (toggles || ignored) {
      TControl::KeyPress(Key);
      // A handler that set the key to 0 has consumed it, so the cell is not toggled.
      if (Key != 0 && toggles) ToggleBoolean();
      Key = 0;
      return;
    }
  }
  if (Key == '\r' && !options_.Contains(dgAlwaysShowEditor) && data_link_.Active()) {
    // The typed text reaches the field before the editor closes.
    UpdateText();
    data_link_.UpdateRecord();
  }
  TCustomGrid::KeyPress(Key);
  if (EditorMode() && InplaceEditor()->Modified()) BeginEditing();
}

void TCustomSvGrid::MoveBy(int distance) {
  if (distance != 0) data_link_.MoveBy(distance);
}

// Typed changes can sit in three places: the dataset's record, the link's pending mark and the
// editor's own text. Only when all three are untouched may a new record be dropped by moving off
// it.
bool TCustomSvGrid::NothingModified() {
  return !data_link_.DataSet()->Modified() && !data_link_.PendingEdit() &&
         !(EditorMode() && InplaceEditor()->Modified());
}

void TCustomSvGrid::PriorRecord() {
  TDataSet* dataset = data_link_.DataSet();
  // Going up from an untouched new record at the end cancels it; the cancel takes the place of the
  // move.
  if (dataset->State() == dsInsert && NothingModified() && dataset->Eof()) {
    dataset->Cancel();
  } else {
    MoveBy(-1);
  }
}

void TCustomSvGrid::NextRecord() {
  TDataSet* dataset = data_link_.DataSet();
  if (dataset->State() == dsInsert && NothingModified()) {
    // An untouched new record at the end stays as it is, so pressing Down again does not pile up
    // blank records.
    if (dataset->Eof()) return;
    dataset->Cancel();
  } else {
    MoveBy(1);
  }
  // Reached after the move: running past the last record appends a new one if the grid and the
  // dataset allow editing.
  if (dataset->Eof() && dataset->CanModify() && !read_only_ && options_.Contains(dgEditing) &&
      AutoAppend) {
    dataset->Append();
  }
}

void TCustomSvGrid::MoveToColumn(int data_column) {
  if (columns_.Count() == 0) return;
  // With 5 columns, 7 becomes 4 and -1 becomes 0. Left in the first column therefore ends at the
  // test below and raises no events.
  data_column = std::clamp(data_column, 0, columns_.Count() - 1);
  const int col = data_column + indicator_offset_;
  if (col == Col()) return;
  ColExit();
  MoveCurrent(col, Row());
  // The move can be refused; the enter event is raised only if the current cell really is the new
  // column.
  if (Col() == col) ColEnter();
}

// Through the columns that are tab stops, on to the next or prior record at either end.
void TCustomSvGrid::Tab(bool backwards) {
  const int count = columns_.Count();
  if (count == 0) return;
  const int original = SelectedIndex();
  int column = original;
  // The record changes at the wrap, before a tab stop is found. From column 2 of 3, Tab calls
  // NextRecord and goes on at column 0. Coming back to the original column ends the search, and
  // the step limit ends it in any case.
  for (int step = 0; step <= 2 * count; ++step) {
    column += backwards ? -1 : 1;
    if (column >= count) {
      NextRecord();
      column = 0;
    } else if (column < 0) {
      PriorRecord();
      column = count - 1;
    }
    if (column == original) return;
    if (TabStops(column + indicator_offset_)) {
      MoveToColumn(column);
      return;
    }
  }
}

void TCustomSvGrid::CancelOrUndo() {
  if (EditorMode() && InplaceEditor()->Modified()) {
    InplaceEditor()->Reset();
    // Marks an edit as pending so that the Reset below only restores the cell. Without it, text
    // that was changed in the editor alone would make Reset cancel the whole record.
    data_link_.Modified();
  }
  data_link_.Reset();
  if (!options_.Contains(dgAlwaysShowEditor)) HideEditor();
}

void TCustomSvGrid::DeleteOrRestore() {
  TDataSet* dataset = data_link_.DataSet();
  if (read_only_ || !dataset->CanModify()) return;
  // Nothing to ask about on an empty table.
  if (dataset->State() == dsBrowse && dataset->IsEmpty()) return;
  LibraryDataSet* library = LibraryData();
  if (library && library->Deleted()) {
    if (options_.Contains(dgConfirmRestore) &&
        !ConfirmOkCancel(LoadResString(res::kRestoreRecordQuestion))) {
      return;
    }
    library->SetDeleted(false);
    return;
  }
  if (options_.Contains(dgConfirmDelete) &&
      !ConfirmOkCancel(LoadResString(res::kDeleteRecordQuestion))) {
    return;
  }
  // With a library dataset the record is only marked, which is what lets the branch above restore
  // it.
  if (library) {
    library->SetDeleted(true);
  } else {
    dataset->Delete();
  }
}

void TCustomSvGrid::ColEnter() {
  if (OnColEnter) OnColEnter(this);
}

void TCustomSvGrid::ColExit() {
  if (OnColExit) OnColExit(this);
}

}  // namespace sorvel
