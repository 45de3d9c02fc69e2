// Where Celora's messages go: boxes in a window, the halting report among them; standard error
// for a picture, where no box could be answered.
#include <gtest/gtest.h>

#include "celora_fixture.h"
#include "components/ucommon.h"
#include "dates/TimeDate.h"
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

// Celora's films run from the 1920s on: it shows four-digit years on a platform whose short date
// has two, and a title edited leaves the premiere as stored.
TEST(CeloraStart, PremieresKeepTheirCentury) {
  const DateSettings saved = date_settings;
  const PlatformDateSettings saved_platform = platform_date_settings;
  date_settings.CenturyOn = false;
  SetDateFormat(0);
  StartCelora(CeloraOutput::kPicture);
  EXPECT_TRUE(date_settings.CenturyOn);
  {
    test::CeloraOnTable t({{"Metropolis", 1927, false, 153}});
    TSvDbf& movies = *t.form->SvDbf1;
    EXPECT_EQ(movies.FieldByName("PREMIERE").DisplayText(), "01/01/1927");
    movies.Edit();
    movies.FieldByName("TITLE").SetAsString("Metropolis II");
    movies.Post();
    const test::ToolRun dump = test::RunTool({"dump", t.dir.file("movie.dbf"), "--format", "csv"});
    EXPECT_NE(dump.out.find("Metropolis II,1927,false,153,Somebody,Someone,A plot.,1927-01-01"),
              std::string::npos) << dump.out;
  }
  SetMessageService({});
  platform_date_settings = saved_platform;
  date_settings = saved;
}

}  // namespace
}  // namespace sorvel
