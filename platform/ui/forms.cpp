// forms: top-level windows, the screen and the system metrics.
#include "platform/ui/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QScreen>
#include <algorithm>
#include <strings.h>

#include "platform/ui/ansi_text.h"
#include "platform/ui/application.h"

namespace sorvel {
namespace {

// These pixel sizes are what GetSystemMetrics reports; they are fixed values, not read from the
// real window frame.
constexpr int kCaptionHeight = 18;
constexpr int kDialogFrame = 3;
constexpr int kSizingFrame = 4;
// Stand in for the screen size when Qt reports no primary screen, so centring still has numbers to
// work with.
constexpr int kDefaultScreenWidth = 1024;
constexpr int kDefaultScreenHeight = 768;

}  // namespace

// Qt::Window keeps the form a top-level window even when it has an owner widget. The form joins
// Screen's list here, before it is ever shown, so users of that list must test visibility.
TForm::TForm(QWidget* owner) : TControl(owner) {
  setWindowFlags(Qt::Window);
  SetColor(clBtnFace);
  SetParentFont(false);
  resize(320, 240);
  Screen.forms_.push_back(this);
}

TForm::~TForm() {
  // The handler runs first, while the form is still in Screen's list and may still be the main
  // form. Both raw pointers are cleared afterwards so that neither outlives the form.
  if (OnDestroy) Guarded([this] { OnDestroy(this); });
  auto& forms = Screen.forms_;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  if (Application.MainForm == this) Application.MainForm = nullptr;
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  border_style_ = style;
  ApplyWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  border_icons_ = icons;
  ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style) {
  form_style_ = style;
  ApplyWindowFlags();
}

// Rebuilds all the flags from style, icons and form style, so the three setters may be called in
// any order. With the default icons, bsSizeable gets close, minimize and maximize buttons, while
// bsDialog gets only close.
void TForm::ApplyWindowFlags() {
  const bool was_visible = isVisible();
  Qt::WindowFlags flags = Qt::Window;
  switch (border_style_) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsDialog: flags = Qt::Dialog; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool; break;
    default: break;
  }
  if (border_style_ != bsNone) {
    // CustomizeWindowHint turns off Qt's default title bar buttons, so only those added below
    // appear.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (border_icons_.Contains(biSystemMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (border_icons_.Contains(biMinimize) && border_style_ != bsDialog) flags |= Qt::WindowMinimizeButtonHint;
    if (border_icons_.Contains(biMaximize) && border_style_ == bsSizeable) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (form_style_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  // Qt hides a window when its flags change, so a visible form has to be shown again.
  if (was_visible) show();
}

// Gives nullptr when nothing has the focus or when the focused widget is a plain Qt widget.
TControl* TForm::ActiveControl() const { return dynamic_cast<TControl*>(focusWidget()); }

void TForm::SetActiveControl(TControl* control) {
  if (control && control->CanFocus()) control->SetFocus();
}

void TForm::PlaceOnScreen() {
  if (placed_) return;
  // Set before Position is looked at, so placement happens at the first Show only; later calls
  // leave the form where the user moved it.
  placed_ = true;
  const QWidget* centre_on = nullptr;
  switch (Position) {
    case poMainFormCenter:
      // The main form cannot be centred on itself; it falls back to the screen, as does a form
      // without a main form or owner.
      centre_on = Application.MainForm != this ? Application.MainForm : nullptr;
      break;
    case poOwnerFormCenter:
      centre_on = parentWidget() ? parentWidget()->window() : nullptr;
      break;
    case poScreenCenter:
    case poDesktopCenter:
      break;
    default:
      return;
  }
  if (centre_on) {
    move(centre_on->x() + (centre_on->width() - Width()) / 2,
         centre_on->y() + (centre_on->height() - Height()) / 2);
  } else {
    // On a 1024 by 768 screen a 320 by 240 form goes to 352, 264.
    move((Screen.Width() - Width()) / 2, (Screen.Height() - Height()) / 2);
  }
}

void TForm::Show() {
  PlaceOnScreen();
  show();
  raise();
  activateWindow();
}

void TForm::Close() { close(); }

TModalResult TForm::ShowModal() {
  // A result left from an earlier run would end the loop at once.
  ModalResult = mrNone;
  // Must come before Show, because Qt does not apply a modality change to a window already
  // visible.
  setWindowModality(Qt::ApplicationModal);
  Show();
  QEventLoop loop;
  while (ModalResult == mrNone && isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
  // The form was hidden or closed without a result being chosen, which counts as cancel.
  if (ModalResult == mrNone) ModalResult = mrCancel;
  hide();
  setWindowModality(Qt::NonModal);
  return ModalResult;
}

void TForm::CaptionChanged() { setWindowTitle(AnsiToQString(Caption())); }

void TForm::Paint() { Canvas().FillRect(ClientRect()); }

// Without handlers the form is simply hidden. OnCloseQuery can refuse, and then OnClose is not
// asked; OnClose can still refuse with caNone or choose another action.
void TForm::closeEvent(QCloseEvent* event) {
  bool can_close = true;
  TCloseAction action = caHide;
  Guarded([&] {
    if (OnCloseQuery) OnCloseQuery(this, can_close);
    if (can_close && OnClose) OnClose(this, action);
  });
  if (!can_close || action == caNone) {
    event->ignore();
    return;
  }
  if (action == caMinimize) {
    event->ignore();
    showMinimized();
    return;
  }
  event->accept();
  // Deletion is deferred because Qt is still delivering this event to the form.
  if (action == caFree) deleteLater();
}

void TForm::showEvent(QShowEvent* event) {
  TControl::showEvent(event);
  auto& forms = Screen.forms_;
  // Moves the form to the end of the list, which ActiveForm searches from the back.
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  forms.push_back(this);
  if (OnShow) Guarded([this] { OnShow(this); });
}

void TForm::hideEvent(QHideEvent* event) {
  TControl::hideEvent(event);
  if (OnHide) Guarded([this] { OnHide(this); });
}

void TForm::changeEvent(QEvent* event) {
  TControl::changeEvent(event);
  // Qt sends ActivationChange on losing activation too; isActiveWindow lets only the gain through.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && OnActivate) {
    Guarded([this] { OnActivate(this); });
  }
}

// The pointer refers into components_, so a later AddComponent may invalidate it.
const ComponentRef* TForm::FindComponent(const std::string& name) const {
  for (const ComponentRef& ref : components_) {
    if (strcasecmp(ref.name.c_str(), name.c_str()) == 0) return &ref;
  }
  return nullptr;
}

const std::any* TForm::FindHandler(const std::string& name) const {
  // The map's keys are ordered case-sensitively, so a lookup that ignores case has to scan them.
  for (const auto& [handler_name, handler] : handlers_) {
    if (strcasecmp(handler_name.c_str(), name.c_str()) == 0) return &handler;
  }
  return nullptr;
}

bool TForm::BindField(const ComponentRef& ref) const {
  for (const auto& [field_name, bind] : fields_) {
    if (strcasecmp(field_name.c_str(), ref.name.c_str()) == 0) return bind(ref);
  }
  // A component for which the form class registered no field is not an error.
  return true;
}

TForm* TScreen::ActiveForm() const {
  // The active window may be absent or not a TForm, such as a plain Qt dialog; then the list
  // decides.
  if (auto* active = dynamic_cast<TForm*>(QApplication::activeWindow())) return active;
  for (auto form = forms_.rbegin(); form != forms_.rend(); ++form) {
    if ((*form)->isVisible()) return *form;
  }
  return nullptr;
}

int TScreen::Width() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : kDefaultScreenWidth;
}

int TScreen::Height() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : kDefaultScreenHeight;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return Screen.Width();
    case SM_CYSCREEN: return Screen.Height();
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizingFrame;
    default: return 0;
  }
}

}  // namespace sorvel
