// dialogs: the message service and its default, Qt message boxes.
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

#include "engine/svcommon.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/application.h"

namespace sorvel {
namespace {

// Turns each kind of message call into a MessageRequest and passes it through Ask to
// message_service, the one shared service that SetMessageService replaces. The default service,
// ShowQtBox, uses kButtons both to put buttons in the Qt box and to turn the pressed one back into
// a modal result. RecordedMessages takes the service's place while it lives and puts the previous
// one back at its end.
struct ButtonInfo {
  TMsgDlgBtn button;
  TModalResult result;
  QMessageBox::StandardButton standard;
};

constexpr ButtonInfo kButtons[] = {
    {mbYes, mrYes, QMessageBox::Yes},           {mbNo, mrNo, QMessageBox::No},
    {mbOK, mrOk, QMessageBox::Ok},              {mbCancel, mrCancel, QMessageBox::Cancel},
    {mbAbort, mrAbort, QMessageBox::Abort},     {mbRetry, mrRetry, QMessageBox::Retry},
    {mbIgnore, mrIgnore, QMessageBox::Ignore},  {mbAll, mrAll, QMessageBox::YesToAll},
    {mbNoToAll, mrNoToAll, QMessageBox::NoToAll}, {mbYesToAll, mrYesToAll, QMessageBox::YesToAll},
    {mbHelp, mrNone, QMessageBox::Help},
};

// Indexed by the low four bits of the MessageBox flags, so the order follows the MB_ values:
// MB_YESNO is 4 and finds {mbYes, mbNo}.
const TMsgDlgButtons kBoxButtons[] = {
    {mbOK},           {mbOK, mbCancel}, {mbAbort, mbRetry, mbIgnore},
    {mbYes, mbNo, mbCancel}, {mbYes, mbNo}, {mbRetry, mbCancel},
};

struct TypeOfIcon {
  unsigned icon;
  TMsgDlgType type;
};

constexpr TypeOfIcon kIcons[] = {
    {MB_ICONSTOP, mtError},
    {MB_ICONQUESTION, mtConfirmation},
    {MB_ICONEXCLAMATION, mtWarning},
    {MB_ICONINFORMATION, mtInformation},
};

struct DialogCaption {
  TMsgDlgType type;
  const char* caption;
};

constexpr DialogCaption kCaptions[] = {
    {mtWarning, "Warning"},
    {mtError, "Error"},
    {mtInformation, "Information"},
    {mtConfirmation, "Confirm"},
};

// "First" means the order of kButtons, not the order in which the caller named the buttons: {mbOK,
// mbNo} gives mrNo. An empty set gives mrOk.
TModalResult FirstAnswer(TMsgDlgButtons buttons) {
  for (const ButtonInfo& info : kButtons) {
    if (buttons.Contains(info.button)) return info.result;
  }
  return mrOk;
}

// A QMessageBox needs an application object, and on these two platforms no user sees the box, so
// its exec() would wait without end.
bool NobodyCanAnswer() {
  if (!QApplication::instance()) return true;
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

TModalResult ShowQtBox(const MessageRequest& request) {
  if (NobodyCanAnswer()) {
    std::fprintf(stderr, "%s\n%s\n", request.caption.c_str(), request.text.c_str());
    std::fflush(stderr);
    return CancellingAnswer(request.buttons);
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (request.type) {
    case mtWarning: icon = QMessageBox::Warning; break;
    case mtError: icon = QMessageBox::Critical; break;
    case mtInformation: icon = QMessageBox::Information; break;
    case mtConfirmation: icon = QMessageBox::Question; break;
    case mtCustom: break;
  }
  QMessageBox box(icon, AnsiToQString(request.caption), AnsiToQString(request.text));
  for (const ButtonInfo& info : kButtons) {
    if (request.buttons.Contains(info.button)) box.addButton(info.standard);
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // The pressed button is matched by pointer against those the request asked for. If none matches,
  // the cancelling answer applies; for an empty set, where Qt adds an OK button of its own, that
  // is mrOk.
  for (const ButtonInfo& info : kButtons) {
    if (request.buttons.Contains(info.button) && clicked == box.button(info.standard)) {
      return info.result;
    }
  }
  return CancellingAnswer(request.buttons);
}

MessageService message_service = ShowQtBox;

TModalResult Ask(const MessageRequest& request) { return message_service(request); }

void ReportHaltInBox(const std::string& title, const std::string& text) {
  Ask({title, text, mtError, {mbOK}});
}

}  // namespace

MessageService SetMessageService(MessageService service) {
  MessageService previous = message_service;
  // An empty function is never stored, so Ask can call the service without checking it.
  message_service = service ? std::move(service) : MessageService(ShowQtBox);
  return previous;
}

// {mbYes, mbNo, mbCancel} gives mrCancel, {mbYes, mbNo} gives mrNo, and {mbAbort, mbRetry,
// mbIgnore} falls through to mrAbort.
TModalResult CancellingAnswer(TMsgDlgButtons buttons) {
  if (buttons.Contains(mbCancel)) return mrCancel;
  if (buttons.Contains(mbNo)) return mrNo;
  return FirstAnswer(buttons);
}

// For flags 0x24 the low digit 4 selects Yes and No, and 0x20 selects mtConfirmation. A low digit
// above 5 keeps the single OK button, and unknown icon bits keep mtCustom, which shows no icon.
int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  MessageRequest request{caption, text, mtCustom, kBoxButtons[0]};
  const unsigned kind = flags & 0x0F;
  if (kind < std::size(kBoxButtons)) request.buttons = kBoxButtons[kind];
  for (const TypeOfIcon& entry : kIcons) {
    if ((flags & 0xF0) == entry.icon) request.type = entry.type;
  }
  return Ask(request);
}

// mtCustom has no row in kCaptions, so its box keeps the application's title.
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  MessageRequest request{Application.Title, text, type, buttons};
  for (const DialogCaption& entry : kCaptions) {
    if (entry.type == type) request.caption = entry.caption;
  }
  return Ask(request);
}

void ShowMessage(const std::string& text) { Ask({Application.Title, text, mtCustom, {mbOK}}); }

// Where nobody can answer, the default service returns mrCancel, so this is false and the
// navigator deletes nothing.
bool ConfirmOkCancel(const std::string& text) {
  return MessageDlg(text, mtConfirmation, {mbOK, mbCancel}) != mrCancel;
}

RecordedMessages::RecordedMessages() {
  // The service holds `this`, so it must not be called after the recorder is gone. With mrCancel
  // alone in the script, a first OK and Cancel box gets mrCancel and a second one mrOk.
  previous_ = SetMessageService([this](const MessageRequest& request) {
    requests_.push_back(request);
    if (answers_.empty()) return FirstAnswer(request.buttons);
    const TModalResult answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

// Nested recorders must end in reverse order, or the service of one already destroyed would be
// installed again.
RecordedMessages::~RecordedMessages() { SetMessageService(previous_); }

std::vector<std::string> RecordedMessages::Texts() const {
  std::vector<std::string> texts;
  for (const MessageRequest& request : requests_) texts.push_back(request.text);
  return texts;
}

// Halt reports go through Ask too, so a living RecordedMessages records them instead of showing a
// box.
void InstallMessageBoxHaltReporter() { SetHaltReporter(ReportHaltInBox); }

}  // namespace sorvel
