// Celora: the demonstration program. One window over movie.dbf in the current directory, whose
// grid cells and row colours the program paints itself. The window opens larger than its stored
// layout, at a size that shows a good many rows. With --screenshot FILE the window is rendered
// off-screen into a PNG at that size instead of being shown, and the program ends.
#include <CLI/CLI.hpp>
#include <QImage>
#include <cstdio>
#include <exception>
#include <string>

#include "demo/celora_start.h"
#include "demo/form1.h"
#include "engine/lifecycle.h"
#include "platform/ui/application.h"

namespace {

int Screenshot(sorvel::TForm1& form, const std::string& file) {
  const QImage image = sorvel::RenderToImage(form);
  if (!image.save(QString::fromStdString(file), "PNG")) {
    std::fprintf(stderr, "celora: could not write %s\n", file.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli("Celora: owner-drawn cells and row colours over movie.dbf", "celora");
  std::string screenshot;
  cli.add_option("--screenshot", screenshot, "render the window into this PNG file and exit");
  CLI11_PARSE(cli, argc, argv);
  // No display is needed for a picture.
  if (!screenshot.empty()) qputenv("QT_QPA_PLATFORM", "offscreen");

  sorvel::StartCelora(screenshot.empty() ? sorvel::CeloraOutput::kWindow
                                         : sorvel::CeloraOutput::kPicture);
  sorvel::Application.Initialize(argc, argv);
  int result = 0;
  try {
    sorvel::TForm1 form;
    form.SizeForViewing();
    if (screenshot.empty()) {
      sorvel::Application.MainForm = &form;
      sorvel::Application.Run();
    } else {
      result = Screenshot(form, screenshot);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "celora: %s\n", e.what());
    result = 1;
  }
  sorvel::ShutdownSorvel();
  sorvel::Application.Finalize();
  return result;
}
