// application: the one application object. It owns the QApplication, runs the message loop until
// the main form closes, processes pending messages on request, and is where exceptions raised in
// event handlers end up: OnException when assigned, else a message box with the exception's text;
// EAbort, the silent stop, is passed over.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace sorvel {

class TControl;
class TForm;

using TExceptionEvent = std::function<void(TControl* Sender, const std::exception& E)>;

class TApplication {
 public:
  TApplication() = default;
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates the QApplication unless one exists; a GUI program calls it first.
  void Initialize(int argc = 0, char** argv = nullptr);
  // Destroys the QApplication made by Initialize; a program calls it before main returns, while
  // Qt's own process-wide state still exists.
  void Finalize();
  bool Initialized() const;
  // The first form shown through Run becomes the main form unless one was set.
  TForm* MainForm = nullptr;
  std::string Title = "Sorvel";
  TExceptionEvent OnException;

  // Shows the main form and runs the message loop until it closes or Terminate is called.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  void ProcessMessages();

  // Called inside a catch block: passes the exception being handled to OnException or shows it.
  void HandleException(TControl* sender);
  void ShowException(const std::exception& e);

 private:
  std::unique_ptr<QApplication> own_application_;
  int argc_ = 0;
  bool terminated_ = false;
};

inline TApplication Application;

}  // namespace sorvel
