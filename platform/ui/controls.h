// controls: TControl, the base of every visible component, as a QWidget with the class library's
// properties (bounds, caption, colour, font with ParentFont, alignment and anchors in the parent,
// tab order), its virtual input steps (KeyDown, KeyPress, MouseDown, ...) that fire the On events,
// and painting through a TCanvas. An exception that escapes an event handler goes to Application.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/canvas.h"
#include "platform/ui/graphics.h"
#include "platform/ui/tset.h"

namespace sorvel {

enum class TShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftFlag>;
using enum TShiftFlag;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using enum TMouseButton;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
using enum TAlign;

// The edges of its parent a control keeps its distance to when the parent is resized; with both
// edges of a side it stretches, with neither it keeps its place.
enum class TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind>;
using enum TAnchorKind;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;

enum class TComponentStateFlag { csLoading, csReading, csDesigning, csDestroying };
using TComponentState = TSet<TComponentStateFlag>;
using enum TComponentStateFlag;

// Virtual key codes, as the keyboard handlers of the library's controls test them.
inline constexpr uint16_t VK_BACK = 0x08;
inline constexpr uint16_t VK_TAB = 0x09;
inline constexpr uint16_t VK_RETURN = 0x0D;
inline constexpr uint16_t VK_SHIFT = 0x10;
inline constexpr uint16_t VK_CONTROL = 0x11;
inline constexpr uint16_t VK_MENU = 0x12;
inline constexpr uint16_t VK_ESCAPE = 0x1B;
inline constexpr uint16_t VK_SPACE = 0x20;
inline constexpr uint16_t VK_PRIOR = 0x21;
inline constexpr uint16_t VK_NEXT = 0x22;
inline constexpr uint16_t VK_END = 0x23;
inline constexpr uint16_t VK_HOME = 0x24;
inline constexpr uint16_t VK_LEFT = 0x25;
inline constexpr uint16_t VK_UP = 0x26;
inline constexpr uint16_t VK_RIGHT = 0x27;
inline constexpr uint16_t VK_DOWN = 0x28;
inline constexpr uint16_t VK_INSERT = 0x2D;
inline constexpr uint16_t VK_DELETE = 0x2E;
inline constexpr uint16_t VK_F1 = 0x70;
inline constexpr uint16_t VK_F2 = 0x71;

class TControl;
class TForm;

using TNotifyEvent = std::function<void(TControl* Sender)>;
using TKeyEvent = std::function<void(TControl* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TControl* Sender, char& Key)>;
using TMouseEvent =
    std::function<void(TControl* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TControl* Sender, TShiftState Shift, int X, int Y)>;

// The virtual key of a Qt key, or 0 for keys the library has no code for.
uint16_t VirtualKeyOf(int qt_key);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});

class TControl : public QWidget {
 public:
  explicit TControl(QWidget* parent = nullptr);

  const std::string& Name() const { return name_; }
  void SetName(const std::string& name);

  int Left() const { return x(); }
  int Top() const { return y(); }
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
  void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
  void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
  void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
  virtual void SetBounds(int left, int top, int width, int height);
  // The area inside borders and scroll bars, in the control's client coordinates.
  virtual TRect ClientRect() const { return {0, 0, Width(), Height()}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ParentColor() const { return parent_color_; }
  void SetParentColor(bool on);

  // Changing the font turns ParentFont off; while it is on the font follows the parent's.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font) { font_.Assign(font); }
  bool ParentFont() const { return parent_font_; }
  void SetParentFont(bool on);

  bool Visible() const { return !isHidden(); }
  void SetVisible(bool on) { setVisible(on); }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool on) { setEnabled(on); }

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  // The distances kept are those of the latest SetBounds or SetAnchors.
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int order);
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool on);

  std::string Hint;
  bool ShowHint = false;

  TComponentState ComponentState() const { return component_state_; }
  void SetComponentState(TComponentState state) { component_state_ = state; }
  bool Loading() const { return component_state_.Contains(csLoading); }
  bool Designing() const { return component_state_.Contains(csDesigning); }
  // The stored form has been read into the control: loading ends.
  virtual void Loaded();

  void Invalidate() { update(); }
  void Repaint() { repaint(); }
  // A control with an inner editor counts as focused while the editor has the focus.
  virtual bool Focused() const { return hasFocus(); }
  bool CanFocus() const;
  void SetFocus();
  TForm* ParentForm() const;

  // The canvas of the control: bound to a painter while the control paints, usable for text
  // measurement at any time.
  TCanvas& Canvas() { return canvas_; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Runs `step` with exceptions passed to Application's handler, as every input and painting step
  // of a control does; returns false when one was raised.
  bool Guarded(const std::function<void()>& step);

  // Lays out the children whose Align is set, in the order top, bottom, left, right, client, and
  // moves or stretches the others by their Anchors.
  void AlignControls();

 protected:
  virtual void Paint() {}
  virtual void Click();
  virtual void DblClick();
  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void KeyUp(uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DoEnter();
  virtual void DoExit();
  // Keys that a dialog would otherwise take for itself (Tab moves the focus); a control that
  // handles them answers true.
  virtual bool WantsKey(uint16_t key) const;
  virtual void FontChanged();
  virtual void ColorChanged() { update(); }
  virtual void CaptionChanged() { update(); }
  // Offset of the client area in the widget (borders).
  virtual QPoint ClientOrigin() const { return {0, 0}; }

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PropagateFont();
  void PropagateColor();
  void RealignParent();
  void KeepAnchorOrigin();
  void FollowAnchors(const TRect& parent_area);

  std::string name_;
  std::string caption_;
  TColor color_ = clBtnFace;
  bool parent_color_ = false;
  TFont font_;
  bool parent_font_ = true;
  bool following_parent_ = false;  // the font changes because the parent's did
  TAlign align_ = alNone;
  TAnchors anchors_ = {akLeft, akTop};
  // The bounds anchoring starts from, and the size of the parent's client area then.
  QRect anchor_bounds_;
  QSize anchor_parent_size_;
  int tab_order_ = -1;
  bool tab_stop_ = false;
  TComponentState component_state_;
  TCanvas canvas_;
};

// Renders the widget, shown or not, into an image of its size: what tests look at.
QImage RenderToImage(QWidget& widget);

}  // namespace sorvel
