// form1: the form's handlers.
#include "demo/form1.h"

#include <algorithm>

#include "engine/SvUtils.h"
#include "platform/data/Field.h"

namespace sorvel {
namespace {

constexpr int kTextInset = 2;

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

std::string ReplaceLetters(std::string text) {
  for (char letter : kReplacedLetters) std::replace(text.begin(), text.end(), letter, 'o');
  return text;
}

std::string Quoted(const char* word) { return std::string("\"") + word + "\""; }

std::string SwitchCaption(bool off, const char* feature) {
  return (off ? "Enable " : "Disable ") + Quoted(feature);
}

}  // namespace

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
  RegisterCeloraClasses();
  ReadStoredForm(resource);
}

void TForm1::SvGrid1ChangeColorsEvent(TControl*, int, TColor& IndicatorColor, TColor& CellColor,
                                      TColor&, TColor&, TColor&, TColor&, TColor&) {
  if (ChangeColorsOff) return;
  if (SvDbf1->FieldAsBoolean("COLOR")) CellColor = clAqua;
  if (SvDbf1->FieldAsInteger("Year") < 1950) IndicatorColor = clRed;
}

void TForm1::SvGrid1DrawDataCell(TControl*, const TRect& Rect, TField* Field, TGridDrawState) {
  if (OwnerDrawOff) return;
  if (!ChangeColorsOff && ColorRowsFirst && SvDbf1->FieldAsBoolean("COLOR")) return;
  // A column without a field, and the check boxes, keep the grid's drawing.
  if (!Field || Field->DataType() == ftBoolean) return;

  TCanvas& canvas = SvGrid1->Canvas();
  std::string text = Field->AsString();
  if (FieldKind(Field->DataType()) == 'N') {
    canvas.Brush.Color = clYellow;
    if (TextToInt(text) < 0) canvas.Font.SetColor(clRed);
  }
  text = ReplaceLetters(std::move(text));

  canvas.FillRect(Rect);
  const TColor brush = canvas.Brush.Color;
  canvas.Brush.Color = clPurple;
  canvas.FillRect({Rect.Left, Rect.Top, Rect.Right, (Rect.Top + Rect.Bottom) / 2});
  canvas.Brush.Color = brush;

  canvas.Brush.Style = bsClear;
  canvas.TextRect(Rect, Rect.Left + kTextInset, Rect.Top + kTextInset, text);
  canvas.Brush.Style = bsSolid;
}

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
  if (ChangeColorsOff || OwnerDrawOff) return;
  ColorRowsFirst = !ColorRowsFirst;
  SvGrid1->Invalidate();
}

void RegisterCeloraClasses() {
  RegisterSvGridClasses();
  RegisterSvNavigatorClasses();
  RegisterSvDbfClasses();
}

}  // namespace sorvel
