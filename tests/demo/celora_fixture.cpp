// The fixtures of Celora's tests. Until the file dataset exists, a table in memory stands in for
// the form's TSvDbf, registered under its class name.
#include "celora_fixture.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "platform/data/DateTime.h"
#include "platform/memory_dataset.h"
#include "ui/ui_test_support.h"

namespace sorvel::test {
namespace {

std::vector<Movie> next_movies;

// The grid's sunken edge, outside its cells.
constexpr int kGridBorder = 2;

class MovieTableStandIn : public MemoryDataSet {
 public:
  MovieTableStandIn()
      : MemoryDataSet({
            {"TITLE", ftString, 20},
            {"YEAR", ftInteger},
            {"COLOR", ftBoolean},
            {"RUNTIME", ftFloat},
            {"STARS", ftString, 50},
            {"DIRECTOR", ftString, 20},
            {"PLOT", ftMemo},
            {"PREMIERE", ftDate},
        }) {
    for (const Movie& m : next_movies) {
      AddRow({m.title, m.year, m.color, m.runtime, "Somebody", "Someone", "A plot.",
              Variant::FromDateTime(EncodeDate(m.year, 1, 1))});
    }
  }
  ~MovieTableStandIn() override { Close(); }
  bool open_when_loaded = false;
};

void RegisterStandIns() {
  static const bool registered = [] {
    RegisterCeloraClasses();
    RegisterComponentClass<MovieTableStandIn>("TSvDbf")
        .Inherits<TDataSet>()
        .Creatable()
        .Boolean("Active", [](MovieTableStandIn& t, bool on) { t.open_when_loaded = on; })
        .Ignored("DbfFileName")
        .Ignored("DbfFields")
        .Ignored("HideDeletedRecs")
        .Ignored("TableLanguage")
        .Ignored("ReadOnly")
        .Ignored("CreateIndex")
        .Ignored("Exclusive")
        .OnLoaded([](MovieTableStandIn& t) {
          if (t.open_when_loaded) t.Open();
        });
    return true;
  }();
  (void)registered;
}

QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

}  // namespace

CeloraOnTable::CeloraOnTable(const std::vector<Movie>& movies) {
  RegisterStandIns();
  next_movies = movies;
  form = std::make_unique<TForm1>();
  form->SvGrid1->resize(700, 200);
  QApplication::processEvents();
}

CeloraOnTable::~CeloraOnTable() { form.reset(); }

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

QImage CeloraOnTable::OwnerDrawnCell(int col, int row, TColor brush, TColor text_color,
                                     const std::string& text) const {
  const TRect r = form->SvGrid1->CellRect(col, row);
  const TRect cell{0, 0, r.Width(), r.Height()};
  ImageCanvas paint(r.Width(), r.Height());
  TCanvas& canvas = paint.canvas();
  canvas.Font = form->SvGrid1->Columns()[col - 1].Font();
  canvas.Font.SetColor(text_color);
  canvas.Brush.Color = brush;
  canvas.FillRect(cell);
  canvas.Brush.Color = clPurple;
  canvas.FillRect({0, 0, cell.Right, cell.Bottom / 2});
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
  canvas.TextRect({0, 0, r.Width(), r.Height()}, 2, 2, text);
  return Rgb(paint.image());
}

}  // namespace sorvel::test

namespace sorvel::test {

std::string Difference(const QImage& actual, const QImage& expected) {
  if (actual.size() != expected.size()) {
    return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) +
           " against " + std::to_string(expected.width()) + "x" + std::to_string(expected.height());
  }
  int differing = 0;
  std::string first;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      if (actual.pixel(x, y) == expected.pixel(x, y)) continue;
      if (differing++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): %06X against %06X", x, y,
                      actual.pixel(x, y) & 0xFFFFFF, expected.pixel(x, y) & 0xFFFFFF);
        first = text;
      }
    }
  }
  if (differing == 0) return {};
  static int saved = 0;
  const std::string base = (std::filesystem::temp_directory_path() / "celora_diff_").string() +
                           std::to_string(++saved);
  actual.save(QString::fromStdString(base + "_actual.png"));
  expected.save(QString::fromStdString(base + "_expected.png"));
  return std::to_string(differing) + " pixels differ, " + first + "; see " + base + "_*.png";
}

}  // namespace sorvel::test
