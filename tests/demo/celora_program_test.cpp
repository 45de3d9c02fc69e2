// The program itself: --screenshot draws the window over the table where it runs, into a PNG.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "demo/form1.h"
#include "support/test_support.h"
#include "platform/ui/canvas.h"
#include "ui/ui_test_support.h"

namespace sorvel {
namespace {

// Returns the raw result of `std::system`, a wait status that is 0 only when both the `cd` and the
// program succeed. The leak check is turned off so that a leak report at exit cannot turn a good
// run into a failing status.
int RunCelora(const test::TempDir& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.path().string() + "' && ASAN_OPTIONS=detect_leaks=0 '" +
                              CELORA_PATH + "' " + arguments + " 2>/dev/null";
  return std::system(command.c_str());
}

TEST(CeloraProgram, ScreenshotShowsTheTableAndMakesAMissingOne) {
  test::TempDir dir;
  ASSERT_EQ(RunCelora(dir, "--screenshot empty.png"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("movie.dbf")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("movie.dbt")));
  const QImage empty(QString::fromStdString(dir.file("empty.png")));
  ASSERT_FALSE(empty.isNull());
  // The window's opening size, larger than the stored form's 435 x 351.
  EXPECT_EQ(empty.width(), TForm1::kOpeningWidth);
  EXPECT_GT(empty.height(), 351);
  const TRect all{0, 0, empty.width(), empty.height()};

  // The second run starts in the same folder, so this record goes into the table that the first
  // run made.
  ASSERT_EQ(test::RunTool({"append", dir.file("movie.dbf"), "title=Casablanca", "year=1942",
                           "runtime=102"}).status, 0);
  ASSERT_EQ(RunCelora(dir, "--screenshot one.png"), 0);
  const QImage one(QString::fromStdString(dir.file("one.png")));
  // Yellow lies behind numbers and purple on the upper half of owner-drawn cells, so finding both
  // shows that a record was painted.
  EXPECT_GT(test::CountColor(one, all, clYellow), 0);
  EXPECT_GT(test::CountColor(one, all, clPurple), 0);
}

TEST(CeloraProgram, MalformedTableHaltsWithTheReportOnStandardError) {
  test::TempDir dir;
  // Two bytes are too few for a dBASE header, so the table exists but cannot be opened.
  test::WriteFileBytes(dir.file("movie.dbf"), {'x', 'x'});
  // `timeout` ends a program that waits for an answer and then exits with 124, so a hang fails the
  // status check below. Standard error goes to a file because the report is read from it.
  const std::string command = "cd '" + dir.path().string() +
                              "' && ASAN_OPTIONS=detect_leaks=0 timeout 120 '" + CELORA_PATH +
                              "' --screenshot x.png 2>err.txt";
  const int status = std::system(command.c_str());
  // `WEXITSTATUS` means something only after a normal exit, so that is asserted first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 210) << "124 would be a box nobody can answer";
  const test::Bytes err = test::ReadFileBytes(dir.file("err.txt"));
  EXPECT_NE(std::string(err.begin(), err.end()).find("Program halted."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
}

TEST(CeloraProgram, UnwritablePictureIsAFailure) {
  test::TempDir dir;
  EXPECT_NE(RunCelora(dir, "--screenshot no/such/folder/x.png"), 0);
}

}  // namespace
}  // namespace sorvel
