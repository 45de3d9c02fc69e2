// form1: TForm1, the one window of Celora. A grid over movie.dbf whose data cells the form paints
// itself (letters swapped for 'o', numbers on yellow, negative ones in red, a purple upper half)
// and whose row colours it sets per record (aqua for colour films, a red indicator before 1950);
// three buttons switch the owner drawing, the colour changes and their priority. Memo cells are
// edited in a dialog of their own (memo_editor.h); what other programs write to the table shows
// at once (table_watcher.h); the grid and the buttons follow the window's size.
#pragma once

#include <memory>
#include <string_view>

#include "components/aSvGrids.h"
#include "components/aSvNav.h"
#include "components/table_watcher.h"
#include "components/usvfds.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/forms.h"
#include "platform/ui/std_controls.h"

namespace sorvel {

// The stored form of TForm1, as built into the program.
std::string_view Form1Resource();

// Registers the classes TForm1's stored form names beyond the platform's own.
void RegisterCeloraClasses();

class TForm1 : public TForm {
 public:
  // Builds the form from `resource` (the built-in stored form unless another is given); the table
  // opens as the form loads.
  explicit TForm1(std::string_view resource = Form1Resource());

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TSvNavigator* SvNavigator1 = nullptr;
  TSvGrid* SvGrid1 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;
  TDataSource* SvDbf0 = nullptr;
  TSvDbf* SvDbf1 = nullptr;

  bool ChangeColorsOff = false;
  bool OwnerDrawOff = false;
  bool ColorRowsFirst = false;
  std::unique_ptr<TSvTableWatcher> Watcher;

  // The size the window opens at: wider than the stored layout and high enough for
  // kOpeningRows rows of the grid, within the screen.
  static constexpr int kOpeningRows = 16;
  static constexpr int kOpeningWidth = 800;
  void SizeForViewing();

  void SvGrid1ChangeColorsEvent(TControl* Sender, int curRow, TColor& IndicatorColor,
                                TColor& CellColor, TColor& CellTextColor, TColor& HiliteColor,
                                TColor& HiliteTextColor, TColor& DeletedColor,
                                TColor& DeletedTextColor);
  void SvGrid1DrawDataCell(TControl* Sender, const TRect& Rect, TField* Field,
                           TGridDrawState State);
  void Button1Click(TControl* Sender);
  void Button2Click(TControl* Sender);
  void Button3Click(TControl* Sender);
  // Enter, F2 and a double click on a memo cell open the memo editor.
  void SvGrid1KeyDown(TControl* Sender, uint16_t& Key, TShiftState Shift);
  void SvGrid1KeyPress(TControl* Sender, char& Key);
  void SvGrid1MouseDown(TControl* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SvGrid1DblClick(TControl* Sender);

 private:
  // The memo field shown in grid column `col`, or nullptr.
  TField* MemoFieldAt(int col) const;
  void OpenMemoEditor(TField& memo);

  TGridCoord pressed_cell_;  // where the last press on the grid fell
};

}  // namespace sorvel
