// Message boxes through the replaceable service, the halting reporter, and the application's
// exception handler.
#include <gtest/gtest.h>

#include <QTimer>
#include <stdexcept>

#include "engine/svcommon.h"
#include "platform/data/DatabaseError.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/std_controls.h"

namespace sorvel {
namespace {

// The script holds one answer, so only the first box gets mrCancel. Each later box falls back to
// its own first button: mbOK for the second, and mbYes for the third, which comes back as IDYES.
TEST(Dialogs, BoxesReachTheServiceWithTheirButtonsAndType) {
  RecordedMessages messages;
  messages.Answer(mrCancel);
  EXPECT_FALSE(ConfirmOkCancel("Delete Record ?"));
  EXPECT_TRUE(ConfirmOkCancel("Restore Record ?")) << "an empty script answers with the first button";
  EXPECT_EQ(MessageBox("Lock failed [x]", "Title", MB_YESNO | MB_ICONQUESTION), IDYES);
  ShowMessage("plain");

  const auto& requests = messages.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].text, "Delete Record ?");
  EXPECT_EQ(requests[0].type, mtConfirmation);
  EXPECT_EQ(requests[0].buttons, (TMsgDlgButtons{mbOK, mbCancel}));
  EXPECT_EQ(requests[2].caption, "Title");
  EXPECT_EQ(requests[2].buttons, (TMsgDlgButtons{mbYes, mbNo}));
  EXPECT_EQ(requests[2].type, mtConfirmation);
  EXPECT_EQ(requests[3].buttons, (TMsgDlgButtons{mbOK}));
}

TEST(Dialogs, WithNobodyToAnswerTheDefaultBoxCancels) {
  // SetMessageService returns the service it replaces. Keeping that value lets the last line put
  // it back, so tests that run later in the same process don't inherit an empty service.
  const MessageService previous = SetMessageService({});
  EXPECT_FALSE(ConfirmOkCancel("Delete Record ?"));
  EXPECT_EQ(MessageBox("x", "y", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox("x", "y", MB_OK), IDOK);
  SetMessageService(previous);
}

TEST(Dialogs, HaltingReportsAppearInAMessageBox) {
  RecordedMessages messages;
  InstallMessageBoxHaltReporter();
  // Passing nullptr takes the installed reporter out and returns it. The test can then call it
  // directly, without halting anything, and leaves no reporter installed behind it.
  const HaltReporter reporter = SetHaltReporter(nullptr);
  ASSERT_NE(reporter, nullptr);
  reporter(kHaltTitle, "Error # 2 (File not found)");
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].caption, "Program halted.");
  EXPECT_EQ(messages.Requests()[0].type, mtError);
}

TEST(Application, ExceptionsFromHandlersReachTheExceptionHook) {
  TForm form;
  auto* button = new TButton(&form);
  button->OnClick = [](TControl*) { throw std::runtime_error("boom"); };

  std::string seen;
  TControl* sender = nullptr;
  // The hook captures locals by reference while Application outlives the test, so it must be
  // cleared before the test returns.
  Application.OnException = [&](TControl* s, const std::exception& e) {
    sender = s;
    seen = e.what();
  };
  EXPECT_FALSE(button->Guarded([&] { button->Click(); }));
  EXPECT_EQ(seen, "boom");
  EXPECT_EQ(sender, button);

  // With no hook set, the same exception has to end up in a message box instead.
  Application.OnException = nullptr;
  RecordedMessages messages;
  button->Guarded([&] { button->Click(); });
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"boom"}));

  // The silent stop reaches nobody.
  seen.clear();
  button->OnClick = [](TControl*) { throw EAbort(); };
  EXPECT_FALSE(button->Guarded([&] { button->Click(); }));
  Application.OnException = [&](TControl*, const std::exception& e) { seen = e.what(); };
  button->Guarded([&] { button->Click(); });
  Application.OnException = nullptr;
  // The list still holds just the "boom" from the earlier click, so EAbort added no box in either
  // run. The next check shows that the hook was not called for it either.
  EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"boom"}));
  EXPECT_EQ(seen, "");
}

TEST(Application, ProcessMessagesRunsWhatIsPending) {
  bool ran = false;
  // A zero timer fires only once events are processed, so the flag can't turn true before the call
  // below.
  QTimer::singleShot(0, [&] { ran = true; });
  Application.ProcessMessages();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace sorvel
