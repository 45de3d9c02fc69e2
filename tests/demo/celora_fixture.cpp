// The fixtures of Celora's tests.
#include "celora_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "ui/ui_test_support.h"

namespace sorvel::test {
namespace {

// The grid's sunken edge, outside its cells.
constexpr int kGridBorder = 2;

// %g drops trailing zeros, so 97.5 stays 97.5 and 120 stays 120, where std::to_string would write
// 120.000000. It keeps six significant digits and rounds anything beyond them.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Creates the table with the command-line tool and appends the movies in the given order, one tool
// run each. The caller supplies the whole runtime column definition, so tests can vary its type
// and width. A failed ASSERT returns from this function only: the remaining movies are not added,
// and the constructor that called it carries on.
void MakeMovieTable(const std::string& table, const std::vector<Movie>& movies,
                    const char* runtime_definition) {
  const ToolRun created = RunTool({"create", table, "title, C, 20, 0", "year, N, 4, 0",
                                   "color, L, 1, 0", runtime_definition, "stars, C, 50, 0",
                                   "director, C, 20, 0", "plot, M, 10, 0", "premiere, D, 10, 0"});
  ASSERT_EQ(created.status, 0) << created.err;
  for (const Movie& m : movies) {
    const ToolRun appended = RunTool(
        {"append", table, "title=" + m.title, "year=" + std::to_string(m.year),
         std::string("color=") + (m.color ? "true" : "false"), "runtime=" + Number(m.runtime),
         "stars=Somebody", "director=Someone", "plot=A plot.",
         "premiere=" + std::to_string(m.year) + "-01-01"});
    ASSERT_EQ(appended.status, 0) << appended.err;
  }
}

// Brings pictures to one pixel format without transparency, so that a comparison sees colours and
// not differences in alpha.
QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

}  // namespace

CeloraOnTable::CeloraOnTable(const std::vector<Movie>& movies, const char* runtime_definition)
    : previous_directory(std::filesystem::current_path()) {
  // Without movies no table is made, and the form starts in a directory where this fixture has put
  // no movie.dbf.
  if (!movies.empty()) MakeMovieTable(dir.file("movie.dbf"), movies, runtime_definition);
  // The form opens movie.dbf where the program runs.
  std::filesystem::current_path(dir.path());
  form = std::make_unique<TForm1>();
  form->SvGrid1->resize(700, 200);
  // Lets Qt deliver the events still pending after the resize before a test measures or draws the
  // grid.
  QApplication::processEvents();
}

CeloraOnTable::~CeloraOnTable() {
  // The form goes first, while the directory it was opened in is still current. The directory is
  // then left before the dir member is destroyed, which happens after this body.
  form.reset();
  std::filesystem::current_path(previous_directory);
}

// CellRect counts from inside the border, while a rendered picture includes it. Both corners move
// by the same 2 pixels, so the cell keeps its size; with bsNone nothing moves.
TRect CeloraOnTable::CellOnWidget(int col, int row) const {
  const TSvGrid& grid = *form->SvGrid1;
  const int border = grid.BorderStyle() == bsNone ? 0 : kGridBorder;
  const TRect r = grid.CellRect(col, row);
  return {r.Left + border, r.Top + border, r.Right + border, r.Bottom + border};
}

QImage CeloraOnTable::RenderGrid() { return Rgb(RenderToImage(*form->SvGrid1)); }

QImage CeloraOnTable::Cell(const QImage& grid, int col, int row) const {
  const TRect r = CellOnWidget(col, row);
  return grid.copy(r.Left, r.Top, r.Width(), r.Height());
}

// Paints the expected picture of an owner-drawn cell on its own canvas, with the cell's corner at
// 0, 0: background, purple upper half, then text. The column list starts at 0 and grid columns
// with data at 1, so col must be at least 1.
QImage CeloraOnTable::OwnerDrawnCell(int col, int row, TColor brush, TColor text_color,
                                     const std::string& text) const {
  const TRect r = form->SvGrid1->CellRect(col, row);
  const TRect cell{0, 0, r.Width(), r.Height()};
  ImageCanvas paint(r.Width(), r.Height());
  TCanvas& canvas = paint.canvas();
  canvas.Font = form->SvGrid1->Columns()[col - 1].Font();
  // The colour has to follow the font assignment, which would otherwise replace it with the
  // column's own.
  canvas.Font.SetColor(text_color);
  canvas.Brush.Color = brush;
  canvas.FillRect(cell);
  canvas.Brush.Color = clPurple;
  canvas.FillRect({0, 0, cell.Right, cell.Bottom / 2});
  // With a clear brush the text is drawn over both halves instead of painting them out in purple.
  canvas.Brush.Style = bsClear;
  canvas.TextRect(cell, 2, 2, text);
  return Rgb(paint.image());
}

QImage CeloraOnTable::PlainCell(int col, int row, TColor brush, const std::string& text) const {
  const TRect r = form->SvGrid1->CellRect(col, row);
  ImageCanvas paint(r.Width(), r.Height());
  TCanvas& canvas = paint.canvas();
  canvas.Font = form->SvGrid1->Columns()[col - 1].Font();
  canvas.Brush.Color = brush;
  // The brush is not cleared here, so TextRect itself lays the background under the text.
  canvas.TextRect({0, 0, r.Width(), r.Height()}, 2, 2, text);
  return Rgb(paint.image());
}

}  // namespace sorvel::test

namespace sorvel::test {

std::string Difference(const QImage& actual, const QImage& expected) {
  // The sizes must agree before the loop, which uses one set of coordinates for both pictures.
  if (actual.size() != expected.size()) {
    return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) +
           " against " + std::to_string(expected.width()) + "x" + std::to_string(expected.height());
  }
  int differing = 0;
  std::string first;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      if (actual.pixel(x, y) == expected.pixel(x, y)) continue;
      // Rows are scanned from the top and each from the left, so the position reported is the
      // topmost difference; later ones are only counted.
      if (differing++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): %06X against %06X", x, y,
                      actual.pixel(x, y) & 0xFFFFFF, expected.pixel(x, y) & 0xFFFFFF);
        first = text;
      }
    }
  }
  if (differing == 0) return {};
  // The counter gives each failed comparison in a process its own pair of files, starting with
  // celora_diff_1_actual.png; a new process starts at 1 again.
  static int saved = 0;
  const std::string base = (std::filesystem::temp_directory_path() / "celora_diff_").string() +
                           std::to_string(++saved);
  actual.save(QString::fromStdString(base + "_actual.png"));
  expected.save(QString::fromStdString(base + "_expected.png"));
  return std::to_string(differing) + " pixels differ, " + first + "; see " + base + "_*.png";
}

}  // namespace sorvel::test
