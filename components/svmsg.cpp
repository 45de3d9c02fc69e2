// svmsg: the message window's layout and the progress row.
#include "components/svmsg.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/resources.h"

namespace sorvel {
namespace {

constexpr int kTextMargin = 30;      // around the text, both ways together
constexpr int kBoxFrame = 4;         // the bevelled rim of the borderless box
constexpr int kBackgroundBevel = 2;
constexpr const char* kCaptionFont = "System";

int CaptionWidth(const std::string& caption) {
  TCanvas canvas;
  canvas.Font.SetName(kCaptionFont);
  return canvas.TextWidth(caption);
}

}  // namespace

TSvMsg::TSvMsg(QWidget* owner) : TForm(owner) {
  background_ = new TPanel(this);
  background_->SetBevelWidth(kBackgroundBevel);
  background_->SetAlign(alClient);
  text_panel_ = new TPanel(this);
  text_panel_->SetParentFont(true);
  text_panel_->SetParentColor(true);
  text_panel_->SetBorderStyle(bsSingle);
  text_panel_->SetBevelInner(bvNone);
  text_panel_->SetEnabled(true);
  text_panel_->SetVisible(true);
  // Shown, it must not take the focus from the form the user works in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  SetBorderStyle(bsNone);
  SetBorderIcons({});
  SetFormStyle(fsStayOnTop);
  setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  resize(0, 0);
  SetColor(clYellow);
  SetVisible(false);
  centre_on_ = Screen.ActiveForm();
}

void TSvMsg::ShowText(const std::string& text) {
  ShowCurrentText(text.empty() ? text_ : text);
}

void TSvMsg::ShowCurrentText(const std::string& text) {
  text_ = text;
  Canvas().Font = Font();
  const int text_height = Canvas().TextHeight(text_);
  const int text_width = Canvas().TextWidth(text_);

  const TFormBorderStyle border = Caption().empty() ? bsNone : bsDialog;
  const bool border_changed = border != BorderStyle();
  if (border_changed) {
    SetBorderStyle(border);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  }
  const bool dialog = border == bsDialog;
  int caption = 0;
  int frame_x = kBoxFrame;
  int frame_y = kBoxFrame;
  int caption_width = 0;
  if (dialog) {
    caption = GetSystemMetrics(SM_CYCAPTION);
    frame_x = GetSystemMetrics(SM_CXDLGFRAME);
    frame_y = GetSystemMetrics(SM_CYDLGFRAME);
    caption_width = CaptionWidth(Caption());
  }
  background_->SetVisible(!dialog);

  // The window's outer size; with a dialog frame the window manager draws the frame and the
  // title bar around a client area that much smaller.
  const int width = std::max(text_width + kTextMargin, caption_width);
  const int height = text_height + kTextMargin + caption;
  const int outer_x = dialog ? 2 * frame_x : 0;
  const int outer_y = dialog ? caption + 2 * frame_y : 0;
  if (Width() + outer_x < width || Height() + outer_y < height || border_changed) {
    resize(width - outer_x, height - outer_y);
    AlignControls();
    if (centre_on_) {
      const QRect form = centre_on_->frameGeometry();
      move(form.left() + (form.width() - width) / 2, form.top() + (form.height() - height) / 2);
    } else {
      move((Screen.Width() - width) / 2, (Screen.Height() - height) / 2);
    }
    text_panel_->SetBounds(dialog ? 0 : frame_x, dialog ? 0 : frame_y, width - 2 * frame_x,
                           height - caption - 2 * frame_y);
    SetVisible(true);
  }
  text_panel_->SetCaption(text_);
  text_panel_->Repaint();
  Application.ProcessMessages();
}

TSvProgress100::TSvProgress100(QWidget* owner)
    : TSvProgress100(owner, LoadResString(res::kProgressCaption)) {}

TSvProgress100::TSvProgress100(QWidget* owner, const std::string& caption)
    : TSvMsg(owner), progress_(kBars, kBar) {
  SetCaption(caption);
  ShowText(progress_);
}

// An empty row is shown as empty, not as the last text again.
void TSvProgress100::Step() {
  if (progress_.empty()) {
    progress_.assign(kBars, kBar);
  } else {
    progress_.erase(0, 1);
  }
  ShowCurrentText(progress_);
}

}  // namespace sorvel
