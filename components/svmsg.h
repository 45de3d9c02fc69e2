// svmsg: TSvMsg, a small window above all others that shows one line of text without taking the
// focus from the form at work, and TSvProgress100, which shows progress in it as a row of 100
// bars that loses one bar at each step. Both are built in code. Without a caption the window is a
// yellow borderless box; with one it has a dialog frame and title bar. It grows to fit a longer
// text and never shrinks, so that a changing text does not make it jump about.
#pragma once

#include <QPointer>
#include <string>

#include "platform/ui/forms.h"
#include "platform/ui/std_controls.h"

namespace sorvel {

class TSvMsg : public TForm {
 public:
  // Invisible and of no size until a text is shown; it will centre on the form active now.
  explicit TSvMsg(QWidget* owner = nullptr);

  // Shows the text (an empty one shows the current text again) and paints it at once, so that it
  // is seen while the caller keeps working.
  void ShowText(const std::string& text = {});
  const std::string& Text() const { return text_; }

  TPanel* BackgroundPanel() const { return background_; }
  TPanel* TextPanel() const { return text_panel_; }
  TForm* CentreOn() const { return centre_on_; }

 protected:
  // Makes `text` current even when empty, then shows it.
  void ShowCurrentText(const std::string& text);

 private:
  TPanel* background_;
  TPanel* text_panel_;
  std::string text_;
  QPointer<TForm> centre_on_;  // forgets a form that is gone
};

class TSvProgress100 : public TSvMsg {
 public:
  static constexpr size_t kBars = 100;
  static constexpr char kBar = '|';

  explicit TSvProgress100(QWidget* owner = nullptr);
  // Shows the full row of bars at once.
  TSvProgress100(QWidget* owner, const std::string& caption);

  // One bar less; after the last one the row starts full again.
  void Step();
  const std::string& ProgressText() const { return progress_; }

 private:
  std::string progress_;
};

}  // namespace sorvel
