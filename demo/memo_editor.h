// memo_editor: Celora's editor for memo fields, which the grid cannot edit in its cells. A dialog
// shows the whole text of the current record's memo, several lines with scroll bars; OK writes
// the text back through the dataset's blob stream (a new memo in the memo file) and posts the
// record under its record lock, Cancel leaves everything as it was.
#pragma once

#include <string>

#include "platform/ui/forms.h"
#include "platform/ui/std_controls.h"

namespace sorvel {

class TField;

class TMemoEditor : public TForm {
 public:
  // Titled `caption`, showing `text` (ANSI, lines ended by CR LF).
  TMemoEditor(const std::string& caption, const std::string& text);

  TMemo* Memo = nullptr;
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;
};

// Shows the memo of `field` on its dataset's current record; OK writes what is in the dialog then
// (WriteMemo). Returns whether it was written. A post that fails leaves the row being edited, the
// new text in it. The memo of a dataset that cannot be changed is shown read-only.
bool EditMemo(TField& field);

// Writes `text` as the memo of `field` through the dataset's blob stream; a dataset that was only
// browsing posts the record at once, one already being edited goes on being edited.
void WriteMemo(TField& field, const std::string& text);

}  // namespace sorvel
