// Where Celora's messages go: boxes in a window, the halting report among them; standard error
// for a picture, where no box could be answered.
#include <gtest/gtest.h>

#include "components/ucommon.h"
#include "demo/celora_start.h"
#include "engine/svcommon.h"
#include "platform/ui/dialogs.h"

namespace sorvel {
namespace {

TEST(CeloraStart, InAWindowHaltingReportsAndDatasetMessagesAreBoxes) {
  StartCelora(CeloraOutput::kWindow);
  const HaltReporter installed = SetHaltReporter(nullptr);
  SetHaltReporter(installed);
  RecordedMessages boxes;
  installed(kHaltTitle, "Error # 210 (Not a dBASE data file)");
  ShowDatasetMessage("Lock failed [Post]");
  ASSERT_EQ(boxes.Requests().size(), 2u);
  EXPECT_EQ(boxes.Requests()[0].caption, kHaltTitle);
  EXPECT_EQ(boxes.Requests()[0].text, "Error # 210 (Not a dBASE data file)");
  EXPECT_EQ(boxes.Requests()[0].type, mtError);
  EXPECT_EQ(boxes.Requests()[1].text, "Lock failed [Post]");
  SetHaltReporter(nullptr);
}

TEST(CeloraStart, ForAPictureMessagesGoToStandardErrorAndQuestionsAreCancelled) {
  StartCelora(CeloraOutput::kPicture);
  testing::internal::CaptureStderr();
  ShowDatasetMessage("Lock failed [Post]");
  const bool confirmed = ConfirmOkCancel("Delete Record ?");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "celora: Lock failed [Post]\ncelora: Delete Record ?\n");
  EXPECT_FALSE(confirmed);
  SetMessageService({});
}

}  // namespace
}  // namespace sorvel
