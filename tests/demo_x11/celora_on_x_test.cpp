// Celora driven as a user drives it: on a private X server (Xvfb), with real key presses and
// clicks sent by xdotool, while another program changes and locks the table. Skipped, saying why,
// where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "demo/celora_start.h"
#include "demo/form1.h"
#include "platform/data/Field.h"
#include "platform/ui/application.h"
#include "support/test_support.h"

// The session bus library the platform plugin loads keeps a buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace sorvel {
namespace {

using test::RunTool;

constexpr int kMovies = 20;
constexpr int kPlotColumn = 6;

// Runs the event loop until `done`, at most `ms` milliseconds.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// The X server, started once for the tests of this program and stopped after them, with the
// program's QApplication on it.
struct PrivateDisplay {
  std::string missing;  // what is not installed, when the tests cannot run
  QProcess server;
  int argc = 1;
  char name[16] = "celora_on_x";
  char* argv[2] = {name, nullptr};

  PrivateDisplay() {
    for (const char* tool : {"Xvfb", "xdotool"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) missing += std::string(" ") + tool;
    }
    if (!missing.empty()) return;
    // -displayfd picks a free display number and writes it once the server accepts clients.
    server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!server.waitForStarted(5000) || !server.waitForReadyRead(10000)) {
      missing = " a running Xvfb";
      return;
    }
    const std::string display = ":" + server.readAllStandardOutput().trimmed().toStdString();
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    StartCelora(CeloraOutput::kWindow);
    Application.Initialize(argc, argv);
  }
  ~PrivateDisplay() {
    if (server.state() == QProcess::NotRunning) return;
    Application.Finalize();
    server.terminate();
    server.waitForFinished(5000);
  }
};

PrivateDisplay* display = nullptr;

class CeloraOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display = new PrivateDisplay; }
  static void TearDownTestSuite() {
    delete display;
    display = nullptr;
  }

  void SetUp() override {
    if (!display->missing.empty()) {
      GTEST_SKIP() << "Celora is not driven on X here: missing" << display->missing
                   << " (./dev test installs xvfb and xdotool)";
    }
    MakeTable();
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    form_ = std::make_unique<TForm1>();
    form_->SizeForViewing();
    form_->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    ASSERT_TRUE(XDo("xdotool windowfocus --sync " + Window()));
    ASSERT_TRUE(PumpUntil([&] { return form_->isActiveWindow(); }));
    form_->SvGrid1->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return form_->SvGrid1->Focused(); }));
  }

  void TearDown() override {
    form_.reset();
    if (!previous_directory_.empty()) std::filesystem::current_path(previous_directory_);
  }

  // Movies "Movie 1" to "Movie 20", each with the plot "Plot n.".
  void MakeTable() {
    ASSERT_EQ(RunTool({"create", Table(), "title, C, 20, 0", "year, N, 4, 0", "color, L, 1, 0",
                       "runtime, N, 3, 0", "stars, C, 50, 0", "director, C, 20, 0",
                       "plot, M, 10, 0", "premiere, D, 10, 0"})
                  .status,
              0);
    const std::string csv = dir_.file("movies.csv");
    std::ofstream out(csv);
    out << "title,year,color,runtime,plot\n";
    for (int n = 1; n <= kMovies; ++n) {
      out << "Movie " << n << "," << 1920 + n << ",false," << 90 + n << ",Plot " << n << ".\n";
    }
    out.close();
    const test::ToolRun imported = RunTool({"import", Table(), csv});
    ASSERT_EQ(imported.status, 0) << imported.err;
  }

  std::string Table() const { return dir_.file("movie.dbf"); }
  std::string Window() const { return std::to_string(form_->winId()); }
  std::string Dump() const { return RunTool({"dump", Table(), "--format", "csv"}).out; }
  std::string DumpLine(int recno) const {
    const std::string dump = Dump();
    const std::string start = "\n" + std::to_string(recno) + ",";
    const size_t at = dump.find(start);
    if (at == std::string::npos) return {};
    return dump.substr(at + 1, dump.find('\n', at + 1) - at - 1);
  }

  // Runs a script of xdotool commands while Celora goes on handling its events, through which
  // the keys and clicks arrive (a dialog they open runs inside, and the script goes on to answer
  // it); then lets the last of them arrive. A window the script left open is closed after a while,
  // so that a lost key fails the test instead of hanging it.
  bool XDo(const std::string& script) {
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [this] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != form_.get() && window->isVisible()) window->close();
      }
    });
    rescue.start(20000);
    QProcess xdotool;
    xdotool.start("sh", {"-c", QString::fromStdString(script)});
    if (!xdotool.waitForStarted(5000)) return false;
    PumpUntil([&] { return xdotool.state() == QProcess::NotRunning; }, 30000);
    PumpFor(200);
    const bool rescued = !rescue.isActive();
    return !rescued && xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
  }
  // `xdotool key` with each key named, and `xdotool type` with the text.
  static std::string Keys(const std::string& keys) { return "xdotool key --delay 20 " + keys + "; "; }
  static std::string Type(const std::string& text) {
    return "xdotool type --delay 20 '" + text + "'; ";
  }

  // The centre of a grid cell on the screen, as xdotool's mousemove takes it.
  std::string CellOnScreen(int col, int row) const {
    const TRect cell = form_->SvGrid1->CellRect(col, row);
    const int border = form_->SvGrid1->BorderStyle() == bsNone ? 0 : 2;
    const QPoint at = form_->SvGrid1->mapToGlobal(
        QPoint((cell.Left + cell.Right) / 2 + border, (cell.Top + cell.Bottom) / 2 + border));
    return std::to_string(at.x()) + " " + std::to_string(at.y());
  }

  test::TempDir dir_;
  std::filesystem::path previous_directory_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(CeloraOnX, TabBetweenTheCellsOfANewRowKeepsEveryValueTyped) {
  ASSERT_TRUE(XDo(Keys("Insert") + Type("Solaris") + Keys("Tab") + Type("1972") +
                  Keys("Tab space Tab") + Type("167") + Keys("Up")));
  EXPECT_EQ(form_->SvDbf1->State(), dsBrowse);
  EXPECT_EQ(DumpLine(kMovies + 1).rfind(std::to_string(kMovies + 1) + ",false,Solaris,1972,true,167,", 0),
            0u)
      << Dump();
}

TEST_F(CeloraOnX, DoubleClickOnAMemoOpensItsDialogOkWritesItEscapeGivesItUp) {
  ASSERT_TRUE(XDo(Keys("End Left")));  // to PLOT, the column before the last
  ASSERT_EQ(form_->SvGrid1->SelectedIndex(), kPlotColumn);
  ASSERT_TRUE(XDo("xdotool mousemove " + CellOnScreen(kPlotColumn + 1, 2) +
                  " sleep 0.2 click --repeat 2 --delay 80 1; sleep 1; " + Keys("ctrl+a") +
                  Type("A new plot.") + Keys("Tab Return")));
  EXPECT_EQ(form_->SvDbf1->RecNo(), 2);
  EXPECT_EQ(form_->SvDbf1->FieldByName("PLOT").AsString(), "A new plot.");
  EXPECT_NE(DumpLine(2).find("A new plot."), std::string::npos) << Dump();
  EXPECT_NE(DumpLine(1).find("Plot 1."), std::string::npos) << Dump();

  // Escape gives the dialog up, whatever was typed.
  ASSERT_TRUE(XDo("xdotool mousemove " + CellOnScreen(kPlotColumn + 1, 2) +
                  " sleep 0.2 click --repeat 2 --delay 80 1; sleep 1; " + Type("Not kept.") +
                  Keys("Escape")));
  EXPECT_EQ(form_->SvDbf1->State(), dsBrowse);
  EXPECT_EQ(form_->SvDbf1->FieldByName("PLOT").AsString(), "A new plot.");
}

TEST_F(CeloraOnX, OpensShowingFifteenRowsAndGrowsWithTheWindow) {
  EXPECT_GE(form_->SvGrid1->VisibleDataRows(), 15);
  const int grid_width = form_->SvGrid1->Width();
  const int window_width = form_->Width();
  ASSERT_TRUE(XDo("xdotool windowsize --sync " + Window() + " 1000 700"));
  ASSERT_TRUE(PumpUntil([&] { return form_->Width() == 1000 && form_->Height() == 700; }));
  EXPECT_EQ(form_->SvGrid1->Width(), grid_width + 1000 - window_width);
  EXPECT_GE(form_->SvGrid1->VisibleDataRows(), 15);
  EXPECT_EQ(form_->Button2->Left() + form_->Button2->Width(), 1000 - (435 - 409));
  EXPECT_EQ(form_->Button1->Top() + form_->Button1->Height(), 700 - (351 - 321));
}

// In a window tall enough for every row and one more, the row another program appends shows by
// itself, the current record staying where it is.
TEST_F(CeloraOnX, AnAppendByAnotherProgramShowsWithinASecond) {
  ASSERT_TRUE(XDo("xdotool windowsize --sync " + Window() + " 1000 700"));
  ASSERT_TRUE(PumpUntil([&] { return form_->SvGrid1->VisibleDataRows() > kMovies; }));
  ASSERT_TRUE(XDo(Keys("Down")));
  ASSERT_EQ(form_->SvGrid1->DataLink().RecordCount(), kMovies);
  ASSERT_EQ(RunTool({"append", Table(), "title=Stalker", "year=1979"}).status, 0);
  EXPECT_TRUE(PumpUntil([&] { return form_->SvGrid1->DataLink().RecordCount() == kMovies + 1; },
                        1000));
  EXPECT_EQ(form_->SvDbf1->RecNo(), 2);
  EXPECT_EQ(form_->SvGrid1->Row(), form_->SvGrid1->TitleOffset() + 1);
}

TEST_F(CeloraOnX, TypedValuesStayAfterALockFailure) {
  std::vector<std::string> messages;
  const auto show = dataset_settings.ShowMessage;
  dataset_settings.ShowMessage = [&](const std::string& text) {
    messages.push_back(text);
    show(text);
  };
  QProcess holder;  // another program holding record 1
  holder.start(SORVEL_TOOL_PATH, {"lock", QString::fromStdString(Table()), "1", "--hold", "30"});
  ASSERT_TRUE(holder.waitForStarted(5000));
  ASSERT_TRUE(PumpUntil([&] { return holder.canReadLine() || holder.waitForReadyRead(50); }));

  // Up from the first row posts it; the lock fails, the box says so, Return closes it.
  ASSERT_TRUE(XDo(Type("Nosferatu") + Keys("Up") + "sleep 1; " + Keys("Return")));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Lock failed [Post]; the record is locked by another program: try again or press Esc");
  EXPECT_EQ(form_->SvDbf1->State(), dsEdit);
  EXPECT_EQ(form_->SvDbf1->FieldByName("TITLE").AsString(), "Nosferatu");
  EXPECT_EQ(DumpLine(1).rfind("1,false,Movie 1,", 0), 0u) << Dump();

  holder.kill();
  holder.waitForFinished(5000);
  ASSERT_TRUE(XDo(Keys("Down")));
  EXPECT_EQ(form_->SvDbf1->State(), dsBrowse);
  EXPECT_EQ(DumpLine(1).rfind("1,false,Nosferatu,", 0), 0u) << Dump();
  dataset_settings.ShowMessage = show;
}

}  // namespace
}  // namespace sorvel
