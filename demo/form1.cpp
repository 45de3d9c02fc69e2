// form1: the form's handlers.
#include "demo/form1.h"

#include <algorithm>

#include "demo/memo_editor.h"
#include "engine/SvUtils.h"
#include "platform/data/Field.h"

namespace sorvel {
namespace {

constexpr int kTextInset = 2;
// Room left on the screen for a task bar.
constexpr int kTaskbarAllowance = 48;

// The dBase kind of a field's data type: C, N, L, D or M; blank for none of them.
char FieldKind(TFieldType type) {
  switch (type) {
    case ftString: return 'C';
    case ftInteger:
    case ftFloat: return 'N';
    case ftBoolean: return 'L';
    case ftDate: return 'D';
    case ftMemo:
    case ftBlob: return 'M';
    default: return ' ';
  }
}

// The letters the form swaps for 'o', in the order they are replaced.
constexpr char kReplacedLetters[] = {'O', '0', 'A', 'a'};

// Works on the text to be drawn, not on the field, so 100 appears as 1oo while the record keeps
// its value. As 'o' is not itself in the list, no replacement disturbs an earlier one.
std::string ReplaceLetters(std::string text) {
  for (char letter : kReplacedLetters) std::replace(text.begin(), text.end(), letter, 'o');
  return text;
}

std::string Quoted(const char* word) { return std::string("\"") + word + "\""; }

// The caption names what the next click will do, not the present state: a feature that is off
// reads "Enable".
std::string SwitchCaption(bool off, const char* feature) {
  return (off ? "Enable " : "Disable ") + Quoted(feature);
}

}  // namespace

// The names of members and handlers, and the component classes, have to be registered before
// ReadStoredForm, because the stored form refers to them by name.
TForm1::TForm1(std::string_view resource) {
  SetFormClassName("TForm1");
  Field("Label1", Label1);
  Field("Label2", Label2);
  Field("Label3", Label3);
  Field("SvNavigator1", SvNavigator1);
  Field("SvGrid1", SvGrid1);
  Field("Button1", Button1);
  Field("Button2", Button2);
  Field("Button3", Button3);
  Field("SvDbf0", SvDbf0);
  Field("SvDbf1", SvDbf1);
  Handler("SvGrid1ChangeColorsEvent", this, &TForm1::SvGrid1ChangeColorsEvent);
  Handler("SvGrid1DrawDataCell", this, &TForm1::SvGrid1DrawDataCell);
  Handler("Button1Click", this, &TForm1::Button1Click);
  Handler("Button2Click", this, &TForm1::Button2Click);
  Handler("Button3Click", this, &TForm1::Button3Click);
  Handler("SvGrid1KeyDown", this, &TForm1::SvGrid1KeyDown);
  Handler("SvGrid1KeyPress", this, &TForm1::SvGrid1KeyPress);
  Handler("SvGrid1MouseDown", this, &TForm1::SvGrid1MouseDown);
  Handler("SvGrid1DblClick", this, &TForm1::SvGrid1DblClick);
  RegisterCeloraClasses();
  ReadStoredForm(resource);
  // Another resource may lack the table; the pointer then stays null and there is nothing to
  // watch.
  if (SvDbf1) Watcher = std::make_unique<TSvTableWatcher>(*SvDbf1);
}

// A window that would reach past the screen moves towards its top left corner before it shrinks.
void TForm1::SizeForViewing() {
  const int frame = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  const int room_x = Screen.Width();
  const int room_y = Screen.Height() - frame - kTaskbarAllowance;
  const int width = std::min(kOpeningWidth, room_x);
  // Only the grid's growth is added to the window. If the grid is 200 high and the opening rows
  // need 330, the window grows by 130, and the controls around the grid keep their room.
  const int height = std::min(
      Height() + SvGrid1->HeightForDataRows(kOpeningRows) - SvGrid1->Height(), room_y);
  // On a screen 1024 wide, a window 800 wide with its left edge at 300 moves to 224.
  SetBounds(std::clamp(Left(), 0, std::max(0, room_x - width)),
            std::clamp(Top(), 0, std::max(0, room_y - height)), width, height);
}

// Judges the record SvDbf1 stands on when the grid calls. The two tests are independent: a colour
// film of 1939 gets aqua cells and a red indicator. Colours not assigned here stay as the grid
// passed them.
void TForm1::SvGrid1ChangeColorsEvent(TControl*, int, TColor& IndicatorColor, TColor& CellColor,
                                      TColor&, TColor&, TColor&, TColor&, TColor&) {
  if (ChangeColorsOff) return;
  if (SvDbf1->FieldAsBoolean("COLOR")) CellColor = clAqua;
  if (SvDbf1->FieldAsInteger("Year") < 1950) IndicatorColor = clRed;
}

void TForm1::SvGrid1DrawDataCell(TControl*, const TRect& Rect, TField* Field, TGridDrawState) {
  if (OwnerDrawOff) return;
  // With ColorRowsFirst, records marked COLOR are left to the grid, so their aqua is not painted
  // over. With the colour changes off there is no aqua to protect, and the flag has no effect.
  if (!ChangeColorsOff && ColorRowsFirst && SvDbf1->FieldAsBoolean("COLOR")) return;
  // A column without a field, and the check boxes, keep the grid's drawing.
  if (!Field || Field->DataType() == ftBoolean) return;

  TCanvas& canvas = SvGrid1->Canvas();
  std::string text = Field->AsString();
  if (FieldKind(Field->DataType()) == 'N') {
    canvas.Brush.Color = clYellow;
    // The sign has to be read before ReplaceLetters turns the zeros into letters.
    if (TextToInt(text) < 0) canvas.Font.SetColor(clRed);
  }
  text = ReplaceLetters(std::move(text));

  // The whole cell is filled first and the upper half painted over it: a cell from 20 to 41 is
  // purple down to 30. The brush colour is put back after that.
  canvas.FillRect(Rect);
  const TColor brush = canvas.Brush.Color;
  canvas.Brush.Color = clPurple;
  canvas.FillRect({Rect.Left, Rect.Top, Rect.Right, (Rect.Top + Rect.Bottom) / 2});
  canvas.Brush.Color = brush;

  // A clear brush lets the text go on top without a background that would hide the two halves. The
  // solid style is restored for the fills that follow.
  canvas.Brush.Style = bsClear;
  canvas.TextRect(Rect, Rect.Left + kTextInset, Rect.Top + kTextInset, text);
  canvas.Brush.Style = bsSolid;
}

// The flag flips first, since the caption is made from its new value; the repaint then makes the
// visible cells follow it.
void TForm1::Button1Click(TControl*) {
  OwnerDrawOff = !OwnerDrawOff;
  Button1->SetCaption(SwitchCaption(OwnerDrawOff, "OwnerDraw"));
  SvGrid1->Invalidate();
}

void TForm1::Button2Click(TControl*) {
  ChangeColorsOff = !ChangeColorsOff;
  Button2->SetCaption(SwitchCaption(ChangeColorsOff, "ChangeColors"));
  SvGrid1->Invalidate();
}

void TForm1::Button3Click(TControl*) {
  // Priority matters only while both features are on; otherwise the click is ignored and the flag
  // keeps its value.
  if (ChangeColorsOff || OwnerDrawOff) return;
  ColorRowsFirst = !ColorRowsFirst;
  SvGrid1->Invalidate();
}

// Grid columns include the indicator, the Columns collection does not: with an offset of 1, grid
// column 3 is Columns()[2]. The indicator itself gives a negative index and so nullptr.
TField* TForm1::MemoFieldAt(int col) const {
  const int index = col - SvGrid1->IndicatorOffset();
  if (index < 0 || index >= SvGrid1->Columns().Count()) return nullptr;
  TField* field = SvGrid1->Columns()[index].Field();
  return field && field->DataType() == ftMemo ? field : nullptr;
}

void TForm1::OpenMemoEditor(TField& memo) {
  // The cell's own editor shows the text read-only; the dialog takes over.
  SvGrid1->SetEditorMode(false);
  EditMemo(memo);
  SvGrid1->Invalidate();
}

void TForm1::SvGrid1KeyDown(TControl*, uint16_t& Key, TShiftState Shift) {
  if (Key != VK_F2 || !Shift.Empty()) return;
  if (TField* memo = MemoFieldAt(SvGrid1->Col())) {
    // Clearing the key marks it as used. This happens on memo cells only, so F2 keeps its usual
    // effect in the others.
    Key = 0;
    OpenMemoEditor(*memo);
  }
}

void TForm1::SvGrid1KeyPress(TControl*, char& Key) {
  if (Key != '\r') return;
  if (TField* memo = MemoFieldAt(SvGrid1->Col())) {
    Key = 0;
    OpenMemoEditor(*memo);
  }
}

// The double-click event carries no position, so SvGrid1DblClick relies on the cell remembered
// here.
void TForm1::SvGrid1MouseDown(TControl*, TMouseButton, TShiftState, int X, int Y) {
  pressed_cell_ = SvGrid1->MouseCoord(X, Y);
}

void TForm1::SvGrid1DblClick(TControl*) {
  // Presses on the title row are ignored, and so are those in a column that is not the current
  // one, because EditMemo works on the current record and not on the pressed cell.
  if (pressed_cell_.Y < SvGrid1->TitleOffset() || pressed_cell_.X != SvGrid1->Col()) return;
  if (TField* memo = MemoFieldAt(pressed_cell_.X)) OpenMemoEditor(*memo);
}

void RegisterCeloraClasses() {
  RegisterSvGridClasses();
  RegisterSvNavigatorClasses();
  RegisterSvDbfClasses();
}

}  // namespace sorvel
