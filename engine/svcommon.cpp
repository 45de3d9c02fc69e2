// svcommon: recording and reporting failures.
#include "engine/svcommon.h"

#include <cstdio>
#include <cstdlib>

#include "engine/lifecycle.h"

namespace sorvel {
namespace {

void ReportToStandardError(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s\n%s\n", title.c_str(), text.c_str());
  std::fflush(stderr);
}

HaltReporter halt_reporter = ReportToStandardError;

// The report text: the code text, a line break and the pending message (which is taken).
std::string ReportText() { return ErrorText(error_state.ErrorCode) + "\r\n" + TakeErrorMessage(); }

}  // namespace

HaltReporter SetHaltReporter(HaltReporter reporter) {
  HaltReporter previous = halt_reporter;
  // Null brings back the default, so halt_reporter is never null and ReportError can call it
  // unchecked.
  halt_reporter = reporter ? reporter : ReportToStandardError;
  return previous;
}

void SetError(uint16_t code, const std::string& message) {
  error_state.ErrorCode = code;
  error_state.PendingErrorCode = code;
  error_state.ErrorMessage = message;
  // The state is filled first because ReportError reads it. With CheckErrors off the failure is
  // just recorded; with it on this call may throw or end the process.
  if (error_state.CheckErrors) ReportError();
}

void ReportError() {
  // A failure during the shutdown below comes back here; without this test it would be reported
  // again and start a second exit.
  if (error_state.ProgramHalted) return;
  error_state.PendingErrorCode = error_state.ErrorCode;
  if (error_state.ErrorCode == 0) return;
  std::string text = ReportText();
  if (error_state.RaiseErrors) throw ESorvelError(text);
  if (text.size() > kHaltTextLimit) text.resize(kHaltTextLimit);
  halt_reporter(kHaltTitle, text);
  error_state.ProgramHalted = true;
  // The code is kept before the shutdown, whose steps may change ErrorCode.
  const int exit_code = error_state.ErrorCode;
  ShutdownSorvel();
  std::exit(exit_code);
}

void SetErrorOrRaise(uint16_t code, const std::string& message) {
  SetError(code, message);
  // With CheckErrors on, SetError has already passed the failure to ReportError.
  if (!error_state.CheckErrors) throw ESorvelError(FullErrorText());
}

std::string TakeErrorMessage() {
  std::string message = std::move(error_state.ErrorMessage);
  // ErrorCode is left alone, as ReportError still needs it for the exit code after taking the
  // message.
  error_state.ErrorMessage.clear();
  error_state.PendingErrorCode = 0;
  return message;
}

std::string FullErrorText() {
  if (error_state.PendingErrorCode == 0) return "";
  // The code's text is built first, since TakeErrorMessage clears PendingErrorCode; a second call
  // therefore returns an empty string.
  std::string text = ErrorText(error_state.PendingErrorCode) + "\r\n";
  return text + TakeErrorMessage();
}

bool SetCheckErrors(bool on) {
  bool previous = error_state.CheckErrors;
  error_state.CheckErrors = on;
  return previous;
}

bool SetRaiseErrors(bool on) {
  bool previous = error_state.RaiseErrors;
  error_state.RaiseErrors = on;
  return previous;
}

}  // namespace sorvel
