// What Celora's form paints: letters swapped for 'o', numbers on yellow and negative ones in red,
// the purple upper half, aqua rows for colour films, red indicators before 1950, the check boxes
// left to the grid, and the three buttons switching it all.
#include <gtest/gtest.h>

#include "celora_fixture.h"
#include "ui/ui_test_support.h"

namespace sorvel {
namespace {

using test::CeloraOnTable;
using test::CountColor;
using test::Difference;
using test::kColorCol;
using test::kIndicatorCol;
using test::kRuntimeCol;
using test::kTitleCol;
using test::kYearCol;

// Grid rows: 1 is the current record; the movies under test come after it.
constexpr int kAmadeusRow = 2;
// A movie's grid row is its index in `kMovies` plus one: "Gone" has index 2 and stands in row 3.
constexpr int kGoneRow = 3;
constexpr int kColourRow = 4;

// The values sit at the edges of the drawing rules: 1939 is before 1950 and 1950 is the limit
// itself, -5 is negative, and only the last film is in colour. The order must match the row
// constants above.
const std::vector<test::Movie> kMovies = {
    {"Current", 1960, false, 90},
    {"AMADEUS", 1984, false, 160},
    {"Gone", 1939, false, 100},
    {"COLOUR FILM", 1950, true, -5},
};

// Each case compares one cell of a single rendering with a picture painted from the expected
// brush, text colour and text, so one wrong rule fails only the cells it touches.
TEST(CeloraDrawing, OwnerDrawnCellsSwapLettersAndColourNumbers) {
  CeloraOnTable t(kMovies);
  const QImage grid = t.RenderGrid();
  struct Case {
    const char* what;
    int col, row;
    TColor brush, text_color;
    const char* text;
  };
  // The texts are given after the swap: 100 becomes "1oo" and 1950 becomes "195o", while 1939 has
  // no zero and "Gone" already has a small o, so both stay. In the colour film's row the title is
  // on aqua but the year and runtime stay yellow: the number rule wins over the row colour.
  const Case cases[] = {
      {"AMADEUS", kTitleCol, kAmadeusRow, clWindow, clWindowText, "oMoDEUS"},
      {"Gone", kTitleCol, kGoneRow, clWindow, clWindowText, "Gone"},
      {"1939", kYearCol, kGoneRow, clYellow, clWindowText, "1939"},
      {"100", kRuntimeCol, kGoneRow, clYellow, clWindowText, "1oo"},
      {"1984", kYearCol, kAmadeusRow, clYellow, clWindowText, "1984"},
      {"-5 is red", kRuntimeCol, kColourRow, clYellow, clRed, "-5"},
      {"text of a colour film", kTitleCol, kColourRow, clAqua, clWindowText, "CoLoUR FILM"},
      {"number of a colour film", kYearCol, kColourRow, clYellow, clWindowText, "195o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `Difference` gives an empty string for equal pictures, so comparing with "" prints how they
    // differ when the check fails.
    EXPECT_EQ(Difference(t.Cell(grid, c.col, c.row), t.OwnerDrawnCell(c.col, c.row, c.brush, c.text_color, c.text)), "");
  }
}

// Only the whole-number part of a number decides whether it is drawn in red.
TEST(CeloraDrawing, NegativeFractionOfOneIsNotRed) {
  // The field needs one decimal to hold these values, and its width of 4 just fits "-1.5". Cut to
  // whole numbers, -0.5 becomes 0 and keeps the normal text colour, while -1.5 becomes -1 and
  // turns red.
  CeloraOnTable t({{"Current", 1960, false, 9.5}, {"Fraction", 1955, false, -0.5},
                   {"Minus", 1955, false, -1.5}},
                  "runtime, N, 4, 1");
  const QImage grid = t.RenderGrid();
  EXPECT_EQ(Difference(t.Cell(grid, kRuntimeCol, 2),
                       t.OwnerDrawnCell(kRuntimeCol, 2, clYellow, clWindowText, "-o.5")), "");
  EXPECT_EQ(Difference(t.Cell(grid, kRuntimeCol, 3),
                       t.OwnerDrawnCell(kRuntimeCol, 3, clYellow, clRed, "-1.5")), "");
}

TEST(CeloraDrawing, IndicatorIsRedBeforeNineteenFifty) {
  CeloraOnTable t(kMovies);
  const QImage grid = t.RenderGrid();
  // Counts the red pixels in the indicator cell of a row, in the rendering made before any button
  // is clicked.
  const auto red_in_indicator = [&](int row) {
    return CountColor(grid, t.CellOnWidget(kIndicatorCol, row), clRed);
  };
  EXPECT_GT(red_in_indicator(kGoneRow), 0) << "1939";
  // The limit is exclusive: 1949 would be the last red year.
  EXPECT_EQ(red_in_indicator(kColourRow), 0) << "1950";
  EXPECT_EQ(red_in_indicator(kAmadeusRow), 0) << "1984";

  t.form->Button2->Click();  // colour changes off
  // This needs a new rendering, as `grid` still holds the picture from before the click. The row
  // is the one that was red above.
  EXPECT_EQ(CountColor(t.RenderGrid(), t.CellOnWidget(kIndicatorCol, kGoneRow), clRed), 0);
}

TEST(CeloraDrawing, CheckBoxesKeepTheGridsDrawing) {
  CeloraOnTable t(kMovies);
  const QImage owner_drawn = t.RenderGrid();
  t.form->Button1->Click();  // owner drawing off
  const QImage plain = t.RenderGrid();
  // The rows cover both states of the box: the first two films are not in colour and the third is.
  for (int row : {kAmadeusRow, kGoneRow, kColourRow}) {
    SCOPED_TRACE(row);
    const QImage cell = t.Cell(owner_drawn, kColorCol, row);
    EXPECT_EQ(Difference(cell, t.Cell(plain, kColorCol, row)), "");
    const TRect all{0, 0, cell.width(), cell.height()};
    // Being equal is not enough, since both renderings could carry the same wrong paint; no purple
    // or yellow shows that the owner drawing stayed out of the cell.
    EXPECT_EQ(CountColor(cell, all, clPurple), 0);
    EXPECT_EQ(CountColor(cell, all, clYellow), 0);
  }
  // Without the owner drawing the other cells are the grid's own again.
  EXPECT_EQ(Difference(t.Cell(plain, kTitleCol, kAmadeusRow),
            t.PlainCell(kTitleCol, kAmadeusRow, clWindow, "AMADEUS")), "");
  // Only the owner drawing is off, so the colour film keeps its aqua row while its letters are no
  // longer swapped.
  EXPECT_EQ(Difference(t.Cell(plain, kTitleCol, kColourRow),
            t.PlainCell(kTitleCol, kColourRow, clAqua, "COLOUR FILM")), "");
}

TEST(CeloraDrawing, DrawingPriorityLeavesColourRowsToTheGrid) {
  CeloraOnTable t(kMovies);
  t.form->Button3->Click();
  EXPECT_TRUE(t.form->ColorRowsFirst);
  const QImage grid = t.RenderGrid();
  EXPECT_EQ(Difference(t.Cell(grid, kTitleCol, kColourRow),
            t.PlainCell(kTitleCol, kColourRow, clAqua, "COLOUR FILM")), "");
  // With rows first, the year loses its yellow brush and its swapped zero: it reads "1950" on
  // aqua, not "195o" on yellow.
  EXPECT_EQ(Difference(t.Cell(grid, kYearCol, kColourRow), t.PlainCell(kYearCol, kColourRow, clAqua, "1950")), "");
  // Black-and-white films are still owner drawn.
  EXPECT_EQ(Difference(t.Cell(grid, kTitleCol, kAmadeusRow),
            t.OwnerDrawnCell(kTitleCol, kAmadeusRow, clWindow, clWindowText, "oMoDEUS")), "");

  // A second click goes back to the first order, and the same title cell is owner drawn again,
  // still on aqua.
  t.form->Button3->Click();
  EXPECT_FALSE(t.form->ColorRowsFirst);
  EXPECT_EQ(Difference(t.Cell(t.RenderGrid(), kTitleCol, kColourRow),
            t.OwnerDrawnCell(kTitleCol, kColourRow, clAqua, clWindowText, "CoLoUR FILM")), "");
}

TEST(CeloraDrawing, PriorityToggleDoesNothingWhileAFeatureIsOff) {
  // Each round builds a new form, so just one feature is off at a time.
  for (bool colours_off : {true, false}) {
    SCOPED_TRACE(colours_off ? "colour changes off" : "owner drawing off");
    CeloraOnTable t(kMovies);
    (colours_off ? t.form->Button2 : t.form->Button1)->Click();
    // Taken after the feature is switched off, so a difference could come only from the click on
    // `Button3`.
    const QImage before = t.RenderGrid();
    t.form->Button3->Click();
    EXPECT_FALSE(t.form->ColorRowsFirst);
    EXPECT_EQ(t.RenderGrid(), before);
    EXPECT_EQ(t.form->Button3->Caption(), "Toggle drawing priority");
  }
}

TEST(CeloraDrawing, ColourChangesOffLeavesOwnerDrawingOnWhite) {
  CeloraOnTable t(kMovies);
  t.form->Button2->Click();
  // The letters are still swapped, but the brush is the window colour where aqua was before: the
  // row colour belongs to the colour changes, not to the owner drawing.
  EXPECT_EQ(Difference(t.Cell(t.RenderGrid(), kTitleCol, kColourRow),
            t.OwnerDrawnCell(kTitleCol, kColourRow, clWindow, clWindowText, "CoLoUR FILM")), "");
}

TEST(CeloraDrawing, ButtonCaptionsSayWhatTheNextClickDoes) {
  CeloraOnTable t(kMovies);
  struct Case {
    TButton* button;
    // Points into the form, so that each check reads the flag as it is after the click.
    bool* flag;
    const char* feature;
  };
  const Case cases[] = {
      {t.form->Button1, &t.form->OwnerDrawOff, "\"OwnerDraw\""},
      {t.form->Button2, &t.form->ChangeColorsOff, "\"ChangeColors\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feature);
    EXPECT_EQ(c.button->Caption(), std::string("Disable ") + c.feature);
    c.button->Click();
    // The flags record that a feature is off, so the first click sets the flag to true and the
    // caption then offers to enable the feature again.
    EXPECT_TRUE(*c.flag);
    EXPECT_EQ(c.button->Caption(), std::string("Enable ") + c.feature);
    c.button->Click();
    EXPECT_FALSE(*c.flag);
    EXPECT_EQ(c.button->Caption(), std::string("Disable ") + c.feature);
  }
}

}  // namespace
}  // namespace sorvel
