// std_controls: the simple controls forms are made of: TLabel, TButton and TPanel, each painted
// with the canvas so that they look the same on every machine and in off-screen renderings, and
// TMemo, a multi-line text editor with scroll bars.
#pragma once

#include <QPlainTextEdit>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"

namespace sorvel {

class TLabel : public TControl {
 public:
  explicit TLabel(QWidget* parent = nullptr);

  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool on);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool on);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);

 protected:
  void Paint() override;
  void CaptionChanged() override;
  void FontChanged() override;

 private:
  unsigned TextFlags() const;
  void AdjustBounds();

  bool auto_size_ = true;
  bool word_wrap_ = false;
  TAlignment alignment_ = taLeftJustify;
  bool transparent_ = false;
};

class TButton : public TControl {
 public:
  explicit TButton(QWidget* parent = nullptr);

  // Sets the form's ModalResult (when the button has one), then fires OnClick.
  void Click() override;

  bool Default = false;
  bool Cancel = false;
  TModalResult ModalResult = mrNone;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyUp(uint16_t& Key, TShiftState Shift) override;

 private:
  bool pressed_ = false;
};

enum class TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };
using enum TPanelBevel;

class TPanel : public TControl {
 public:
  explicit TPanel(QWidget* parent = nullptr);

  TPanelBevel BevelInner() const { return bevel_inner_; }
  void SetBevelInner(TPanelBevel bevel);
  TPanelBevel BevelOuter() const { return bevel_outer_; }
  void SetBevelOuter(TPanelBevel bevel);
  int BevelWidth() const { return bevel_width_; }
  void SetBevelWidth(int width);
  int BorderWidth() const { return border_width_; }
  void SetBorderWidth(int width);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle style);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);

  // Inside the border and the bevels: where aligned children go.
  TRect ClientRect() const override;

 protected:
  void Paint() override;

 private:
  void Changed();

  TPanelBevel bevel_inner_ = bvNone;
  TPanelBevel bevel_outer_ = bvRaised;
  int bevel_width_ = 1;
  int border_width_ = 0;
  TBorderStyle border_style_ = bsNone;
  TAlignment alignment_ = taCenter;
};

// Lines of text to edit. The text is ANSI with CR LF between the lines, as memo fields hold it;
// Tab moves the focus on, so a dialog's buttons can be reached from the keyboard.
class TMemo : public TControl {
 public:
  explicit TMemo(QWidget* parent = nullptr);

  std::string Text() const;
  void SetText(const std::string& text);
  bool ReadOnly() const { return editor_->isReadOnly(); }
  void SetReadOnly(bool on) { editor_->setReadOnly(on); }
  bool WordWrap() const;
  void SetWordWrap(bool on);
  bool Modified() const { return editor_->document()->isModified(); }
  // The editor itself, which has the focus while the memo is edited.
  QPlainTextEdit* Editor() const { return editor_; }
  bool Focused() const override { return editor_->hasFocus(); }

 protected:
  void FontChanged() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPlainTextEdit* editor_;
};

}  // namespace sorvel
