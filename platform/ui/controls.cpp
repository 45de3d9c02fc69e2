// controls: the common behaviour of visible components.
#include "platform/ui/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "platform/ui/ansi_text.h"
#include "platform/ui/application.h"
#include "platform/ui/forms.h"

namespace sorvel {
namespace {

// Gives widgets the class library's behaviour: Qt events are translated into virtual methods such
// as KeyDown and MouseDown, whose base versions call the matching On... handler if one is
// assigned. Input, focus and paint handlers run inside Guarded, which hands exceptions to
// Application. Colour and font flow from parent to child while the child still follows its parent.
// Layout runs through AlignControls, which a control calls on itself when resized and on its
// parent when its own bounds or alignment change.
struct KeyMapping {
  int qt_key;
  uint16_t vk;
};

// Several Qt keys share one code: Backtab is Tab with Shift, told apart by the shift state, and
// both Enter keys give VK_RETURN.
constexpr KeyMapping kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},  {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},     {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},    {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE}, {Qt::Key_F1, VK_F1},
    {Qt::Key_F2, VK_F2},
};

TMouseButton ButtonOf(Qt::MouseButton button) {
  // Buttons other than right and middle are reported as left.
  if (button == Qt::RightButton) return mbRight;
  if (button == Qt::MiddleButton) return mbMiddle;
  return mbLeft;
}

}  // namespace

uint16_t VirtualKeyOf(int qt_key) {
  for (const KeyMapping& mapping : kKeys) {
    if (mapping.qt_key == qt_key) return mapping.vk;
  }
  if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) || (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)) {
    return static_cast<uint16_t>(qt_key);  // letters and digits share their codes with ASCII
  }
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) {
    // The F-key codes run in sequence, so F5 gives VK_F1 + 4.
    return static_cast<uint16_t>(VK_F1 + (qt_key - Qt::Key_F1));
  }
  // Zero means there is no code; the key handlers then skip KeyDown and KeyUp, though a typed
  // character still reaches KeyPress.
  return 0;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState state;
  if (modifiers & Qt::ShiftModifier) state.Include(ssShift);
  if (modifiers & Qt::AltModifier) state.Include(ssAlt);
  if (modifiers & Qt::ControlModifier) state.Include(ssCtrl);
  if (buttons & Qt::LeftButton) state.Include(ssLeft);
  if (buttons & Qt::RightButton) state.Include(ssRight);
  if (buttons & Qt::MiddleButton) state.Include(ssMiddle);
  return state;
}

TControl::TControl(QWidget* parent) : QWidget(parent) {
  if (auto* parent_control = dynamic_cast<TControl*>(parent)) font_ = parent_control->Font();
  // Set after the parent's font is copied, so this control's FontChanged does not run for that
  // copy and the control goes on following its parent.
  font_.OnChange = [this] { FontChanged(); };
  setFocusPolicy(Qt::NoFocus);
  resize(0, 0);
}

void TControl::SetName(const std::string& name) {
  name_ = name;
  setObjectName(QString::fromStdString(name));
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Negative sizes are taken as 0.
  setGeometry(left, top, std::max(0, width), std::max(0, height));
  // Must come before RealignParent: the parent's layout calls FollowAnchors, which would otherwise
  // work from the old recorded bounds and could move an anchored control back.
  KeepAnchorOrigin();
  // A hidden widget hears of its new size only when shown; the children are laid out now.
  AlignControls();
  RealignParent();
}

void TControl::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  CaptionChanged();
}

void TControl::SetColor(TColor color) {
  // Setting a colour explicitly ends the following of the parent, even when the colour is the one
  // already shown.
  parent_color_ = false;
  if (color == color_) return;
  color_ = color;
  ColorChanged();
  PropagateColor();
}

void TControl::SetParentColor(bool on) {
  parent_color_ = on;
  // Switching off keeps the present colour; it just stops later changes from the parent.
  if (!on) return;
  if (auto* parent = dynamic_cast<TControl*>(parentWidget())) {
    color_ = parent->Color();
    parent_color_ = true;
    ColorChanged();
    PropagateColor();
  }
}

void TControl::PropagateColor() {
  for (QObject* child : children()) {
    auto* control = dynamic_cast<TControl*>(child);
    // A child with its own colour stops the spread, so controls below it are not reached through
    // it.
    if (!control || !control->parent_color_) continue;
    control->color_ = color_;
    control->ColorChanged();
    control->PropagateColor();
  }
}

void TControl::SetParentFont(bool on) {
  parent_font_ = on;
  if (!on) return;
  if (auto* parent = dynamic_cast<TControl*>(parentWidget())) {
    // The flag tells FontChanged that this change comes from the parent; without it the assignment
    // would clear parent_font_, which was just set.
    following_parent_ = true;
    font_.Assign(parent->Font());
    following_parent_ = false;
  }
}

void TControl::FontChanged() {
  // A change made on the control itself ends the following, while one handed down by the parent
  // does not.
  if (!following_parent_) parent_font_ = false;
  PropagateFont();
  update();
}

void TControl::PropagateFont() {
  for (QObject* child : children()) {
    auto* control = dynamic_cast<TControl*>(child);
    if (!control || !control->parent_font_) continue;
    // Marks the change as the parent's for the child's FontChanged, which in turn passes the font
    // on to its own children.
    control->following_parent_ = true;
    control->font_.Assign(font_);
    control->following_parent_ = false;
  }
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  RealignParent();
}

void TControl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  KeepAnchorOrigin();
}

void TControl::KeepAnchorOrigin() {
  // Records the bounds together with the parent's client size at that moment; FollowAnchors
  // measures growth from this pair. Without a TControl parent the size is left invalid, which
  // switches anchoring off.
  anchor_bounds_ = geometry();
  const auto* parent = dynamic_cast<const TControl*>(parentWidget());
  anchor_parent_size_ = parent ? QSize(parent->ClientWidth(), parent->ClientHeight()) : QSize();
}

// Each side of the control follows the parent's edges it is anchored to: with the far edge alone
// it moves, with both edges it grows by what the parent grew.
void TControl::FollowAnchors(const TRect& parent_area) {
  // Left and top anchors alone mean a fixed position, so nothing has to be worked out.
  if (anchors_ == TAnchors{akLeft, akTop} || !anchor_parent_size_.isValid()) return;
  const int grown_x = parent_area.Width() - anchor_parent_size_.width();
  const int grown_y = parent_area.Height() - anchor_parent_size_.height();
  // Starts from the recorded bounds, not the current ones, so repeated resizing adds up no error
  // and a control squeezed to width 0 gets its width back when the parent grows again.
  QRect r = anchor_bounds_;
  if (anchors_.Contains(akRight)) {
    if (anchors_.Contains(akLeft)) {
      // If the parent grew from 200 to 260, a control at left 10 and width 50 becomes 110 wide
      // here; with the right anchor alone it moves to left 70 instead.
      r.setWidth(std::max(0, r.width() + grown_x));
    } else {
      r.moveLeft(r.left() + grown_x);
    }
  }
  if (anchors_.Contains(akBottom)) {
    if (anchors_.Contains(akTop)) {
      r.setHeight(std::max(0, r.height() + grown_y));
    } else {
      r.moveTop(r.top() + grown_y);
    }
  }
  if (r == geometry()) return;
  // Calls setGeometry and not SetBounds, which would record a new origin and realign the parent in
  // the middle of its own layout.
  setGeometry(r);
  AlignControls();
}

void TControl::RealignParent() {
  if (auto* parent = dynamic_cast<TControl*>(parentWidget())) parent->AlignControls();
}

void TControl::SetTabOrder(int order) { tab_order_ = order; }

void TControl::SetTabStop(bool on) {
  tab_stop_ = on;
  // A control that takes no focus stays that way when the tab stop is switched off; one that does
  // can still be focused by a click.
  if (focusPolicy() != Qt::NoFocus || on) setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void TControl::Loaded() { component_state_.Exclude(csLoading).Exclude(csReading); }

bool TControl::CanFocus() const {
  if (focusPolicy() == Qt::NoFocus) return false;
  for (const QWidget* w = this; w; w = w->parentWidget()) {
    // One disabled or hidden ancestor is enough to refuse the focus; the walk ends at the
    // enclosing window, whose own owner does not matter.
    if (!w->isEnabled() || w->isHidden()) return false;
    if (w->isWindow()) break;
  }
  return true;
}

void TControl::SetFocus() {
  if (QWidget* window = this->window(); window->isVisible()) window->activateWindow();
  setFocus(Qt::OtherFocusReason);
}

TForm* TControl::ParentForm() const {
  // Starts at the control itself, so a form returns itself; a control outside a form gets null.
  for (QWidget* w = const_cast<TControl*>(this); w; w = w->parentWidget()) {
    if (auto* form = dynamic_cast<TForm*>(w)) return form;
  }
  return nullptr;
}

bool TControl::Guarded(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (...) {
    // Nothing may leave an event handler into Qt, not even a failing exception handler.
    try {
      // HandleException needs the exception still being handled, so the call has to stay inside
      // this catch block.
      Application.HandleException(this);
    } catch (...) {
    }
    return false;
  }
}

void TControl::AlignControls() {
  std::vector<TControl*> aligned;
  for (QObject* child : children()) {
    auto* control = dynamic_cast<TControl*>(child);
    if (!control) continue;
    // Controls without alignment only follow their anchors and take no space from the aligned
    // ones.
    if (control->align_ == alNone) {
      control->FollowAnchors(ClientRect());
    } else if (!control->isHidden()) {
      aligned.push_back(control);
    }
  }
  if (aligned.empty()) return;
  TRect free_area = ClientRect();
  // The order decides who gets the corners: top and bottom take the full width before left and
  // right share the height between them. In a 300x200 area, a top control 20 high leaves a left
  // one 50 wide at (0, 20) with height 180, and the client control gets (50, 20) with 250x180.
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    // Within one pass the controls are placed in the order of the parent's child list, each next
    // to the one before.
    for (TControl* control : aligned) {
      if (control->align_ != pass) continue;
      QRect r = control->geometry();
      switch (pass) {
        case alTop:
          r = QRect(free_area.Left, free_area.Top, free_area.Width(), r.height());
          free_area.Top += r.height();
          break;
        case alBottom:
          r = QRect(free_area.Left, free_area.Bottom - r.height(), free_area.Width(), r.height());
          free_area.Bottom -= r.height();
          break;
        case alLeft:
          r = QRect(free_area.Left, free_area.Top, r.width(), free_area.Height());
          free_area.Left += r.width();
          break;
        case alRight:
          r = QRect(free_area.Right - r.width(), free_area.Top, r.width(), free_area.Height());
          free_area.Right -= r.width();
          break;
        default:
          // The client pass takes nothing off the free area, so several alClient controls lie on
          // top of each other. The size is clamped because the others may already have used more
          // than there was.
          r = QRect(free_area.Left, free_area.Top, std::max(0, free_area.Width()),
                    std::max(0, free_area.Height()));
          break;
      }
      // SetBounds here would call RealignParent and so enter this method again without end.
      control->setGeometry(r);
    }
  }
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TControl::KeyUp(uint16_t& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TControl::DoExit() {
  if (OnExit) OnExit(this);
}

bool TControl::WantsKey(uint16_t) const { return false; }

bool TControl::event(QEvent* event) {
  // Tab normally moves the focus before the control sees it.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Calling keyPressEvent directly and returning true keeps Qt from moving the focus. The base
    // WantsKey returns false, so a control has to override it to receive Tab.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && WantsKey(VK_TAB)) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(event);
}

void TControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPoint origin = ClientOrigin();
  // Paint then works in client coordinates, with (0, 0) at ClientOrigin, the same origin the mouse
  // handlers subtract.
  painter.translate(origin);
  canvas_.Begin(&painter);
  // Font, brush and pen are reset for each painting, so what Paint changes on the canvas does not
  // carry over to the next one.
  canvas_.Font = font_;
  canvas_.Brush = TBrush{color_, bsSolid};
  canvas_.Pen = TPen{};
  Guarded([this] { Paint(); });
  // Reached even when Paint throws, because Guarded swallows the exception; the canvas must be
  // unbound before the local painter is destroyed.
  canvas_.End();
}

void TControl::keyPressEvent(QKeyEvent* event) {
  // Both steps share one guard, so an exception in KeyDown also drops the KeyPress that would
  // follow.
  Guarded([&] {
    uint16_t key = VirtualKeyOf(event->key());
    const TShiftState shift = ShiftStateOf(event->modifiers());
    if (key) KeyDown(key, shift);
    // As on the desktop, the character follows even when KeyDown cleared the key.
    const QString text = event->text();
    // Keys such as the arrows carry no text and end here; a character that converts to nothing
    // gives '\0' and is dropped too.
    if (text.size() == 1) {
      std::string ansi = QStringToAnsi(text);
      char c = ansi.empty() ? '\0' : ansi[0];
      if (c) KeyPress(c);
    }
  });
}

void TControl::keyReleaseEvent(QKeyEvent* event) {
  Guarded([&] {
    uint16_t key = VirtualKeyOf(event->key());
    if (key) KeyUp(key, ShiftStateOf(event->modifiers()));
  });
}

void TControl::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint() - ClientOrigin();
  Guarded([&] {
    MouseDown(ButtonOf(event->button()), ShiftStateOf(event->modifiers(), event->buttons()), p.x(),
              p.y());
  });
}

void TControl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint() - ClientOrigin();
  Guarded([&] { MouseMove(ShiftStateOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
}

void TControl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint() - ClientOrigin();
  Guarded([&] {
    // Qt's buttons() no longer holds the released button, so releasing the left one reports a
    // shift state without ssLeft, unlike the press.
    MouseUp(ButtonOf(event->button()), ShiftStateOf(event->modifiers(), event->buttons()), p.x(),
            p.y());
    // Click follows MouseUp and needs the left button to be released inside the widget, so
    // dragging off it cancels the click. The test uses widget coordinates, hence the position
    // without the origin taken off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
  });
}

void TControl::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint() - ClientOrigin();
  Guarded([&] {
    TShiftState shift = ShiftStateOf(event->modifiers(), event->buttons());
    // Qt sends a double-click event in place of the second press, so MouseDown is called from here
    // and ssDouble marks it. The release that follows still brings MouseUp and Click.
    shift.Include(ssDouble);
    MouseDown(ButtonOf(event->button()), shift, p.x(), p.y());
    DblClick();
  });
}

void TControl::focusInEvent(QFocusEvent* event) {
  // Qt's own focus handling runs first, so DoEnter finds the widget already updated.
  QWidget::focusInEvent(event);
  Guarded([this] { DoEnter(); });
}

void TControl::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  Guarded([this] { DoExit(); });
}

void TControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // This covers resizes that did not come through SetBounds, such as the user dragging a window's
  // border or a parent's layout.
  AlignControls();
}

QImage RenderToImage(QWidget& widget) {
  if (widget.testAttribute(Qt::WA_PendingResizeEvent) || !widget.isVisible()) {
    // A widget not yet shown may not have had its style and font settled, which the picture
    // depends on.
    widget.ensurePolished();
  }
  // grab also draws the child widgets; the conversion gives callers one fixed pixel format without
  // alpha.
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace sorvel
