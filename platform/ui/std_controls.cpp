// std_controls: labels, buttons and panels.
#include "platform/ui/std_controls.h"

#include <QTextDocument>
#include <algorithm>

#include "platform/ui/ansi_text.h"

namespace sorvel {
namespace {

// Shared by TLabel and TPanel, so one alignment value gives the same horizontal placement in both.
unsigned AlignmentFlags(TAlignment alignment) {
  switch (alignment) {
    case taLeftJustify: return DT_LEFT;
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
  }
  // Any value not matched above is drawn left-aligned.
  return DT_LEFT;
}

// Takes rect by reference so that bevels can nest: bvNone leaves it as it was, while bvSpace
// shrinks it by width on every side without drawing, keeping the room a drawn bevel would take.
void DrawBevel(TCanvas& canvas, TRect& rect, TPanelBevel bevel, int width) {
  if (bevel == bvNone) return;
  if (bevel == bvSpace) {
    rect = rect.Inflated(-width, -width);
    return;
  }
  // Here only raised and lowered remain; lowered is the same frame with the two colours swapped.
  const bool raised = bevel == bvRaised;
  canvas.Frame3D(rect, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight,
                 width);
}

}  // namespace

TLabel::TLabel(QWidget* parent) : TControl(parent) {
  SetParentColor(true);
  resize(65, 17);
}

// Switching it off keeps the size the label has now, because AdjustBounds returns early.
void TLabel::SetAutoSize(bool on) {
  auto_size_ = on;
  AdjustBounds();
}

// Repaints explicitly because with auto_size_ off AdjustBounds does nothing, yet the text still
// breaks differently.
void TLabel::SetWordWrap(bool on) {
  word_wrap_ = on;
  AdjustBounds();
  update();
}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  update();
}

void TLabel::SetTransparent(bool on) {
  transparent_ = on;
  update();
}

unsigned TLabel::TextFlags() const {
  return AlignmentFlags(alignment_) | DT_EXPANDTABS | (word_wrap_ ? DT_WORDBREAK : DT_SINGLELINE);
}

void TLabel::CaptionChanged() {
  AdjustBounds();
  update();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  AdjustBounds();
}

// Fits the label to its caption by letting DrawText measure into r with DT_CALCRECT. With word
// wrap the width is kept and only the height follows the text; otherwise both do. The canvas gets
// the label's font first, since the measurement depends on it.
void TLabel::AdjustBounds() {
  if (!auto_size_ || Loading()) return;
  Canvas().Font = Font();
  TRect r{0, 0, word_wrap_ ? Width() : 0, 0};
  // An empty caption is measured as one space, so the label keeps the height of a line instead of
  // collapsing to nothing.
  Canvas().DrawText(Caption().empty() ? " " : Caption(), r, TextFlags() | DT_CALCRECT);
  resize(word_wrap_ ? Width() : r.Width(), r.Height());
}

void TLabel::Paint() {
  TCanvas& canvas = Canvas();
  TRect r = ClientRect();
  if (!transparent_) canvas.FillRect(r);
  if (!Enabled()) canvas.Font.SetColor(clGrayText);
  canvas.DrawText(Caption(), r, TextFlags());
}

TButton::TButton(QWidget* parent) : TControl(parent) {
  SetTabStop(true);
  resize(75, 25);
}

// The form's result is set before the base class runs, so an OnClick handler can still replace it.
// A button with mrNone leaves the form's result alone, and so does one without a parent form.
void TButton::Click() {
  if (ModalResult != mrNone) {
    if (TForm* form = ParentForm()) form->ModalResult = ModalResult;
  }
  TControl::Click();
}

// Works inwards, shrinking r after each frame. A focused 75x25 button has 73x23 left after the
// outline, then 69x19 inside the two raised edges, or 71x21 when pressed, which has a single
// frame.
void TButton::Paint() {
  TCanvas& canvas = Canvas();
  TRect r = ClientRect();
  canvas.Brush.Color = clBtnFace;
  canvas.FillRect(r);
  if (Focused() || Default) {
    canvas.Brush.Color = clWindowFrame;
    canvas.FrameRect(r);
    r = r.Inflated(-1, -1);
  }
  if (pressed_) {
    canvas.Brush.Color = clBtnShadow;
    canvas.FrameRect(r);
    r = r.Inflated(-1, -1);
  } else {
    canvas.DrawEdge(r, TEdgeKind::RaisedOuter);
    r = r.Inflated(-1, -1);
    canvas.DrawEdge(r, TEdgeKind::RaisedInner);
    r = r.Inflated(-1, -1);
  }
  if (!Enabled()) canvas.Font.SetColor(clGrayText);
  TRect text = r;
  // The caption moves one pixel right and down while pressed; r itself stays, so the focus
  // rectangle does not shift with it.
  if (pressed_) text = {text.Left + 1, text.Top + 1, text.Right + 1, text.Bottom + 1};
  canvas.DrawText(Caption(), text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (Focused()) canvas.DrawFocusRect(r.Inflated(-1, -1));
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    pressed_ = true;
    if (CanFocus()) SetFocus();
    update();
  }
  TControl::MouseDown(Button, Shift, X, Y);
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    pressed_ = false;
    update();
  }
  TControl::MouseUp(Button, Shift, X, Y);
}

// Key is passed by reference and the base class goes first, so the tests below see any change made
// to it there. Space only presses the button and KeyUp clicks it; Return clicks at once.
void TButton::KeyDown(uint16_t& Key, TShiftState Shift) {
  TControl::KeyDown(Key, Shift);
  if (Key == VK_SPACE) {
    pressed_ = true;
    update();
  } else if (Key == VK_RETURN) {
    Click();
  }
}

void TButton::KeyUp(uint16_t& Key, TShiftState Shift) {
  TControl::KeyUp(Key, Shift);
  // A Space released without pressed_ set, for instance when the key went down in another control,
  // does not click. The flag is cleared before Click, so handlers find the button already up.
  if (Key == VK_SPACE && pressed_) {
    pressed_ = false;
    update();
    Click();
  }
}

TPanel::TPanel(QWidget* parent) : TControl(parent) { resize(185, 41); }

// For properties that alter ClientRect: the children are aligned again before the repaint.
void TPanel::Changed() {
  AlignControls();
  update();
}

void TPanel::SetBevelInner(TPanelBevel bevel) {
  bevel_inner_ = bevel;
  Changed();
}

void TPanel::SetBevelOuter(TPanelBevel bevel) {
  bevel_outer_ = bevel;
  Changed();
}

void TPanel::SetBevelWidth(int width) {
  // Zero or less becomes 1; a panel without a bevel is made with bvNone, not with a zero width.
  bevel_width_ = std::max(1, width);
  Changed();
}

void TPanel::SetBorderWidth(int width) {
  border_width_ = std::max(0, width);
  Changed();
}

void TPanel::SetBorderStyle(TBorderStyle style) {
  border_style_ = style;
  Changed();
}

// Moves only the caption, so the children need no new alignment.
void TPanel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  update();
}

// The insets must match the steps in Paint, or children would cover the frame or leave a gap. With
// border width 3, a border style and two bevels of width 2, the inset is 3+1+2+2 = 8, so a 185x41
// panel gives {8, 8, 177, 33}. bvSpace counts like a drawn bevel.
TRect TPanel::ClientRect() const {
  int inset = border_width_;
  if (border_style_ != bsNone) ++inset;
  if (bevel_outer_ != bvNone) inset += bevel_width_;
  if (bevel_inner_ != bvNone) inset += bevel_width_;
  TRect r{0, 0, Width(), Height()};
  r = r.Inflated(-inset, -inset);
  // A panel smaller than its insets gets an empty rectangle, not an inverted one: width 10 with
  // inset 8 gives Left 8 and Right 2, and Right is raised to 8.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

void TPanel::Paint() {
  TCanvas& canvas = Canvas();
  // Starts from the full bounds, as ClientRect already leaves out the frame drawn here.
  TRect r{0, 0, Width(), Height()};
  canvas.FillRect(r);
  if (border_style_ != bsNone) {
    canvas.Brush.Color = clWindowFrame;
    canvas.FrameRect(r);
    // Puts the panel's own colour back after the frame borrowed the brush.
    canvas.Brush.Color = Color();
    r = r.Inflated(-1, -1);
  }
  DrawBevel(canvas, r, bevel_outer_, bevel_width_);
  r = r.Inflated(-border_width_, -border_width_);
  DrawBevel(canvas, r, bevel_inner_, bevel_width_);
  canvas.DrawText(Caption(), r, AlignmentFlags(alignment_) | DT_VCENTER | DT_SINGLELINE);
}

// The memo is the editor's Qt parent and so deletes it; editor_ needs no delete of its own.
TMemo::TMemo(QWidget* parent) : TControl(parent), editor_(new QPlainTextEdit(this)) {
  editor_->setTabChangesFocus(true);
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  editor_->setFont(Font().ToQFont());
  resize(185, 89);
}

// The editor separates lines with a bare LF, so each becomes CR LF on the way out; SetText does
// the reverse.
std::string TMemo::Text() const {
  QString text = editor_->toPlainText();
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return QStringToAnsi(text);
}

void TMemo::SetText(const std::string& text) {
  QString lines = AnsiToQString(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  editor_->setPlainText(lines);
  // Makes Modified() report changes since the last SetText, not the loading itself.
  editor_->document()->setModified(false);
}

bool TMemo::WordWrap() const { return editor_->lineWrapMode() != QPlainTextEdit::NoWrap; }

void TMemo::SetWordWrap(bool on) {
  editor_->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::FontChanged() {
  TControl::FontChanged();
  editor_->setFont(Font().ToQFont());
}

void TMemo::resizeEvent(QResizeEvent* event) {
  TControl::resizeEvent(event);
  // No layout manages the editor, so it is stretched over the memo by hand at each resize.
  editor_->setGeometry(0, 0, Width(), Height());
}

}  // namespace sorvel
