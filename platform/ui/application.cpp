// application: the message loop and the exception handler.
#include "platform/ui/application.h"

#include <stdexcept>

#include "platform/data/DatabaseError.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/forms.h"

namespace sorvel {
namespace {

char kProgramName[] = "sorvel";
char* kDefaultArgv[] = {kProgramName, nullptr};

}  // namespace

void TApplication::Initialize(int argc, char** argv) {
  if (QApplication::instance()) return;
  if (argc <= 0 || !argv) {
    argc_ = 1;
    argv = kDefaultArgv;
  } else {
    argc_ = argc;
  }
  own_application_ = std::make_unique<QApplication>(argc_, argv);
}

TApplication::~TApplication() {
  // After main has returned Qt's own state is partly gone and destroying the QApplication would
  // crash; a program that did not call Finalize leaves it to the operating system.
  (void)own_application_.release();
}

void TApplication::Finalize() {
  MainForm = nullptr;
  own_application_.reset();
}

bool TApplication::Initialized() const { return QApplication::instance() != nullptr; }

void TApplication::Run() {
  Initialize();
  terminated_ = false;
  if (MainForm) MainForm->Show();
  QApplication::setQuitOnLastWindowClosed(true);
  if (MainForm && !MainForm->isVisible()) return;
  QApplication::exec();
  terminated_ = true;
}

void TApplication::Terminate() {
  terminated_ = true;
  QApplication::quit();
}

void TApplication::ProcessMessages() {
  if (Initialized()) QApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleException(TControl* sender) {
  try {
    throw;
  } catch (const EAbort&) {
    // A silent stop: whoever raised it has told the user already, or had nothing to tell.
  } catch (const std::exception& e) {
    if (OnException) {
      OnException(sender, e);
    } else {
      ShowException(e);
    }
  } catch (...) {
    const std::runtime_error unknown("Unknown exception");
    if (OnException) {
      OnException(sender, unknown);
    } else {
      ShowException(unknown);
    }
  }
}

void TApplication::ShowException(const std::exception& e) {
  MessageBox(e.what(), Title, MB_OK | MB_ICONSTOP);
}

}  // namespace sorvel
