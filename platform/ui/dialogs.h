// dialogs: message boxes, message dialogs and confirmations. Every box goes through one replaceable
// message service: by default a modal Qt message box; tests install RecordedMessages, which records
// each request and answers from a script. Where nobody can answer (no display), the default service
// writes the message to standard error and gives the box's cancelling answer.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/tset.h"

namespace sorvel {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;

enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll,
                        mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
using enum TMsgDlgBtn;

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;

// MessageBox flags and answers (the answers equal the modal results).
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_RETRYCANCEL = 0x05;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = mrOk;
inline constexpr int IDCANCEL = mrCancel;
inline constexpr int IDABORT = mrAbort;
inline constexpr int IDRETRY = mrRetry;
inline constexpr int IDIGNORE = mrIgnore;
inline constexpr int IDYES = mrYes;
inline constexpr int IDNO = mrNo;

// One box as the service sees it; texts in ANSI.
struct MessageRequest {
  std::string caption;
  std::string text;
  TMsgDlgType type = mtInformation;
  TMsgDlgButtons buttons = {mbOK};
};

using MessageService = std::function<TModalResult(const MessageRequest&)>;
// Installs a service and returns the previous one; an empty service restores the default.
MessageService SetMessageService(MessageService service);

int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                        int help_context = 0);
void ShowMessage(const std::string& text);
// A confirmation with OK and Cancel: true unless the answer was Cancel.
bool ConfirmOkCancel(const std::string& text);

// The answer a box gives when it is dismissed (Escape): Cancel, else No, else the only button.
TModalResult CancellingAnswer(TMsgDlgButtons buttons);

// For tests: records every box while it lives and answers each with the next scripted answer, or
// with the first button of the box when the script is empty.
class RecordedMessages {
 public:
  RecordedMessages();
  ~RecordedMessages();
  RecordedMessages(const RecordedMessages&) = delete;
  RecordedMessages& operator=(const RecordedMessages&) = delete;

  void Answer(TModalResult answer) { answers_.push_back(answer); }
  const std::vector<MessageRequest>& Requests() const { return requests_; }
  std::vector<std::string> Texts() const;

 private:
  std::vector<MessageRequest> requests_;
  std::deque<TModalResult> answers_;
  MessageService previous_;
};

// Makes halting reports of the error state appear in a message box (through the message service).
void InstallMessageBoxHaltReporter();

}  // namespace sorvel
