// boolean_box: boolean fields drawn as one of nine box styles, and toggled from the keyboard or
// the mouse.
#include <strings.h>

#include <algorithm>

#include "components/sv_grid.h"
#include "platform/data/BooleanField.h"
#include "platform/ui/resources.h"

namespace sorvel {

namespace {

// Draws a boolean value as an outline and a mark, both looked up by style in one table, and
// toggles it through the grid's edit path. The methods share true_text_ and false_text_:
// LoadBooleanTexts must have run for the column in hand before IsCheckedText gives a meaningful
// answer. Drawing changes the pen and the brush colour and puts both back at the end.
struct BoxStyle {
  TSvBooleanBox style;
  enum Outline { kNone, kRectangle, kEllipse } outline;
  enum Mark { kCross, kTick, kFill, kDot } mark;
  bool red;
};

constexpr BoxStyle kBoxStyles[] = {
    {bbCheckBox, BoxStyle::kRectangle, BoxStyle::kCross, false},
    {bbCheckMark, BoxStyle::kNone, BoxStyle::kTick, false},
    {bbText, BoxStyle::kRectangle, BoxStyle::kCross, false},
    {bbFillBox, BoxStyle::kRectangle, BoxStyle::kFill, false},
    {bbFillBoxRed, BoxStyle::kRectangle, BoxStyle::kFill, true},
    {bbRButton, BoxStyle::kEllipse, BoxStyle::kDot, false},
    {bbRButtonRed, BoxStyle::kEllipse, BoxStyle::kDot, true},
    {bbDot, BoxStyle::kNone, BoxStyle::kDot, false},
    {bbDotRed, BoxStyle::kNone, BoxStyle::kDot, true},
};

// A style missing from the table is drawn as its first entry, bbCheckBox.
const BoxStyle& StyleOf(TSvBooleanBox style) {
  for (const BoxStyle& box : kBoxStyles) {
    if (box.style == style) return box;
  }
  return kBoxStyles[0];
}

}  // namespace

// Asking has a side effect: the column's texts are loaded, so IsCheckedText afterwards compares
// with this column's words and not with those of a column asked before.
bool TCustomSvGrid::IsBooleanColumn(TSvColumn* column) {
  TField* field = column ? column->Field() : nullptr;
  if (!field || field->DataType() != ftBoolean) return false;
  LoadBooleanTexts(field);
  return true;
}

void TCustomSvGrid::LoadBooleanTexts(TField* field) {
  const auto* boolean = dynamic_cast<const TBooleanField*>(field);
  const std::string values = boolean ? boolean->DisplayValues() : std::string();
  if (values.empty()) {
    true_text_ = LoadResString(res::kTrueText);
    false_text_ = LoadResString(res::kFalseText);
    return;
  }
  // "Yes;No" gives Yes and No; "Yes" alone gives Yes and an empty false text.
  const size_t separator = values.find(';');
  true_text_ = values.substr(0, separator);
  false_text_ = separator == std::string::npos ? std::string() : values.substr(separator + 1);
}

bool TCustomSvGrid::IsCheckedText(const std::string& text) const {
  return strcasecmp(text.c_str(), true_text_.c_str()) == 0;
}

void TCustomSvGrid::DrawBooleanBox(const TRect& rect, bool checked) {
  TCanvas& canvas = Canvas();
  const BoxStyle& style = StyleOf(boolean_box_);
  canvas.FillRect(rect);
  // A square: the cell's height centred in a wide cell, else the cell's width at the top.
  TRect box;
  if (rect.Width() > rect.Height()) {
    const int left = rect.Left + (rect.Width() - rect.Height()) / 2;
    box = {left, rect.Top, left + rect.Height(), rect.Bottom};
  } else {
    box = {rect.Left, rect.Top, rect.Right, rect.Top + rect.Width()};
  }
  // Read before the pen is replaced below. A cell 60 by 20 at the origin with a pen of width 1
  // gives the square 20,0 to 40,20, shrunk by 2 to 22,2 to 38,18.
  const int shrink = canvas.Pen.Width + 1;
  box = box.Inflated(-shrink, -shrink);

  const TPen saved_pen = canvas.Pen;
  canvas.Pen = TPen{canvas.Font.Color(), 1, psSolid};
  if (style.outline == BoxStyle::kRectangle) canvas.Rectangle(box);
  if (style.outline == BoxStyle::kEllipse) canvas.Ellipse(box);

  if (checked) {
    const TColor saved_brush = canvas.Brush.Color;
    canvas.Pen.Width = 2;
    canvas.Brush.Color = style.red ? clRed : canvas.Font.Color();
    const int left = box.Left;
    const int top = box.Top;
    const int right = box.Right;
    const int bottom = box.Bottom;
    const int width = right - left;
    switch (style.mark) {
      case BoxStyle::kCross:
        canvas.MoveTo(left + 3, top + 3);
        canvas.LineTo(right - 3, bottom - 3);
        canvas.MoveTo(right - 3, top + 3);
        canvas.LineTo(left + 3, bottom - 3);
        break;
      // In a box from 22,2 to 38,18 the stroke runs from 24,10 to 27,16 and on to 36,2.
      case BoxStyle::kTick:
        canvas.MoveTo(left + 2, top + width / 2);
        canvas.LineTo(left + width / 3, bottom - 2);
        canvas.LineTo(right - 2, top);
        break;
      case BoxStyle::kFill:
        canvas.FillRect(box.Inflated(-1, -1));
        break;
      case BoxStyle::kDot:
        canvas.Pen.Width = 0;
        canvas.Ellipse(box.Inflated(-2, -2));
        break;
    }
    canvas.Brush.Color = saved_brush;
  }
  canvas.Pen = saved_pen;
}

void TCustomSvGrid::ToggleBoolean() {
  if (!options_.Contains(dgEditing) || !CanEditModify()) return;
  TField* field = SelectedField();
  if (!field || !data_link_.Edit()) return;
  // Another column may have loaded its texts since.
  LoadBooleanTexts(field);
  // An edit still pending in the grid wins over the field's value.
  const std::string current = data_link_.PendingEdit() ? edit_text_ : field->Text();
  // Text other than the true text, an unknown word for instance, toggles to true.
  edit_text_ = IsCheckedText(current) ? false_text_ : true_text_;
  data_link_.Modified();
  data_link_.UpdateRecord();
}

}  // namespace sorvel
