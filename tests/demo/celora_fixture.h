// Fixtures of Celora's tests: the form built from its stored form over a small table of movies,
// and the picture of a cell as the form's owner drawing must paint it.
#pragma once

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demo/form1.h"
#include "support/test_support.h"

namespace sorvel::test {

struct Movie {
  std::string title;
  int year;
  bool color;
  double runtime;
};

// Grid columns: the indicator, then the table's fields in order.
inline constexpr int kIndicatorCol = 0;
inline constexpr int kTitleCol = 1;
inline constexpr int kYearCol = 2;
inline constexpr int kColorCol = 3;
inline constexpr int kRuntimeCol = 4;

inline constexpr const char* kRuntimeDefinition = "runtime, N, 3, 0";

// Form1 in a folder of its own with movie.dbf holding these movies (the first grid row holds the
// first movie); without movies there is no table until the form makes one. The grid is made large
// enough to show every row and the first columns.
struct CeloraOnTable {
  explicit CeloraOnTable(const std::vector<Movie>& movies,
                         const char* runtime_definition = kRuntimeDefinition);
  ~CeloraOnTable();

  QImage RenderGrid();
  // A cell's rectangle in the grid's rendering, its border included.
  TRect CellOnWidget(int col, int row) const;
  // The pixels of one cell of a rendering of the grid.
  QImage Cell(const QImage& grid, int col, int row) const;
  // The cell as the owner drawing paints it: the brush colour with a purple upper half, and the
  // text at (2, 2) in the column's font, in `text_color`.
  QImage OwnerDrawnCell(int col, int row, TColor brush, TColor text_color,
                        const std::string& text) const;
  // The cell as the grid paints text by itself on `brush`.
  QImage PlainCell(int col, int row, TColor brush, const std::string& text) const;

  TempDir dir;
  std::filesystem::path previous_directory;
  std::unique_ptr<TForm1> form;
};

}  // namespace sorvel::test

namespace sorvel::test {
// Empty when the two pictures are alike; else how they differ (and both are saved for a look).
std::string Difference(const QImage& actual, const QImage& expected);
}  // namespace sorvel::test
