// What the grid paints: titles, deleted rows, row colours from OnChangeColorsEvent, the boolean
// box styles, the indicator images, depressed titles and the colours the drawing events see.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "grid_fixtures.h"
#include "platform/data/BooleanField.h"
#include "platform/data/DataSet.h"
#include "platform/ui/resources.h"
#include "ui/ui_test_support.h"

namespace sorvel {
namespace {

using test::CountColor;
using test::GridOnTable;
using test::PixelAt;

// Renders the grid to an image and checks it by counting pixels of a colour inside a cell or
// reading single pixels. GridOnTable supplies the grid and the movie table, CellRect gives each
// cell's place, and Inner cuts off the margin so that lines and edges do not count. Where text or
// a mark covers part of a background, the checks ask for a share of the area instead of an exact
// number. The drawing events are checked through what their handlers record during one Render.
// Most tests move the current record first, because the highlighted cell would hide the colours
// they look for.
constexpr int kTitleCol = 1;
// Grid positions count the indicator as 0, so the third field, COLOR, is grid column 3 but
// Columns()[2].
constexpr int kColorCol = 3;

// The cell's rectangle less a margin, where only its background and text are painted.
TRect Inner(const TSvGrid& grid, int col, int row, int margin = 1) {
  return grid.CellRect(col, row).Inflated(-margin, -margin);
}

int Area(const TRect& r) { return r.Width() * r.Height(); }

TEST(GridDrawing, TitlesAndDataAreWrittenInTheirCells) {
  GridOnTable t(3);
  const QImage image = t.Render();
  for (int col = 1; col <= 4; ++col) {
    SCOPED_TRACE(col);
    EXPECT_GT(CountColor(image, Inner(*t.grid, col, 0, 2), clWindowText), 0) << "title text";
    EXPECT_GT(CountColor(image, Inner(*t.grid, col, 0, 2), clBtnFace), 0) << "title face";
  }
  // Row 0 holds the titles, so grid row 2 shows record 2 as long as the table is not scrolled.
  EXPECT_GT(CountColor(image, Inner(*t.grid, kTitleCol, 2), clWindowText), 0) << "Movie 2";
  EXPECT_GT(CountColor(image, Inner(*t.grid, kTitleCol, 2), clWindow), 0);
}

TEST(GridDrawing, DeletedRowIsRedUnlessSelected) {
  GridOnTable t(4);
  // Keeps the highlight drawn whether or not the grid has the focus at the time of painting.
  t.grid->SetOptions(t.grid->Options() + TSvGridOptions{dgAlwaysShowSelection});
  t.table->RecNo();
  t.table->MoveBy(1);  // record 2 is current
  // Writing the set directly sends no data event, unlike SetDeleted, so Refresh has to tell the
  // grid.
  t.table->deleted = {2, 3};
  t.table->Refresh();
  const QImage image = t.Render();
  for (int col = 1; col <= 4; ++col) {
    SCOPED_TRACE(col);
    EXPECT_EQ(CountColor(image, Inner(*t.grid, col, 1), clRed), 0) << "record 1 is not deleted";
    // Text covers part of the cell, so more than half of the area being red is taken as a red
    // background.
    EXPECT_GT(CountColor(image, Inner(*t.grid, col, 3), clRed), Area(Inner(*t.grid, col, 3)) / 2);
  }
  // The current cell of a deleted row shows the highlight; the rest of its row is red.
  EXPECT_EQ(t.grid->Row(), 2);
  EXPECT_GT(CountColor(image, Inner(*t.grid, kTitleCol, 2), clHighlight), 0);
  EXPECT_EQ(CountColor(image, Inner(*t.grid, kTitleCol, 2), clRed), 0);
  EXPECT_GT(CountColor(image, Inner(*t.grid, 2, 2), clRed), 0);
}

TEST(GridDrawing, ChangeColorsEventPaintsItsRowAndIndicator) {
  GridOnTable t(4);
  std::vector<int> rows;
  // The handler receives the colours by reference and changes just the ones it cares about: the
  // indicator's on record 1 and the cells' on record 3, whose year is 1950 + 3.
  t.grid->OnChangeColorsEvent = [&](TControl*, int row, TColor& indicator, TColor& cell, TColor&,
                                    TColor&, TColor&, TColor&, TColor&) {
    rows.push_back(row);
    // The handler reads the row being painted.
    if (t.table->FieldByName("TITLE").AsString() == "Movie 1") indicator = clRed;
    if (t.table->FieldByName("YEAR").AsInteger() == 1953) cell = clAqua;
  };
  // Showing the grid may already have painted rows, so the count starts again just before the
  // rendering under test.
  t.table->engine_copies = 0;
  const QImage image = t.Render();
  EXPECT_GE(std::count(rows.begin(), rows.end(), 3), 1) << "the platform row, title included";
  EXPECT_EQ(std::count(rows.begin(), rows.end(), 0), 0) << "never for the title row";
  EXPECT_GT(t.table->engine_copies, 0) << "each row reaches the engine's current record";

  const TRect indicator = Inner(*t.grid, 0, 1, 0);
  EXPECT_GT(CountColor(image, indicator, clRed), Area(indicator) / 3);
  EXPECT_GT(CountColor(image, indicator, clBlack), 0) << "the arrow over the red";
  EXPECT_EQ(CountColor(image, Inner(*t.grid, 0, 2, 0), clRed), 0);
  for (int col = 1; col <= 4; ++col) {
    EXPECT_GT(CountColor(image, Inner(*t.grid, col, 3), clAqua), Area(Inner(*t.grid, col, 3)) / 2);
    EXPECT_EQ(CountColor(image, Inner(*t.grid, col, 2), clAqua), 0);
  }
  // Painting moves the dataset's active record from row to row so that fields read correctly;
  // afterwards it must stand where it did.
  EXPECT_EQ(t.CurrentTitle(), "Movie 1") << "the active record is put back";
}

TEST(GridDrawing, EveryBooleanBoxStyleForTrueAndFalse) {
  struct Case {
    TSvBooleanBox style;
    bool outline;     // a frame or ring around the box
    TColor mark;      // the colour that marks true
  };
  // The red styles colour just the mark: their outline is still expected in the window text
  // colour.
  const Case cases[] = {
      {bbCheckBox, true, clWindowText}, {bbCheckMark, false, clWindowText},
      {bbFillBox, true, clWindowText},  {bbFillBoxRed, true, clRed},
      {bbRButton, true, clWindowText},  {bbRButtonRed, true, clRed},
      {bbDot, false, clWindowText},     {bbDotRed, false, clRed},
  };
  GridOnTable t(3, 500, 200);
  // Makes the cell wider than it is high, so there is room beside the square to check that it
  // stays empty.
  t.grid->Columns()[2].SetWidth(60);
  const int rows[] = {1, 2};  // COLOR true on record 1, false on record 2
  t.table->MoveBy(2);         // keep the highlight away from both rows
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.style));
    t.grid->SetBooleanBox(c.style);
    const QImage image = t.Render();
    for (int row : rows) {
      const bool checked = row == 1;
      const TRect cell = t.grid->CellRect(kColorCol, row);
      // The square box, centred, shrunk by the pen width + 1.
      const int side = cell.Height();
      // In a cell 60 wide and 17 high the square starts (60 - 17) / 2 = 21 pixels in, and the box
      // inside it runs from 23 to 36.
      const int left = cell.Left + (cell.Width() - side) / 2;
      const TRect box{left + 2, cell.Top + 2, left + side - 2, cell.Bottom - 2};
      // Looks well inside the box, so that an outline in the same colour as the mark is not
      // counted as a mark.
      const TRect centre = box.Inflated(-3, -3);
      const int marked = CountColor(image, centre, c.mark);
      if (checked) {
        EXPECT_GT(marked, 0) << "row " << row;
      } else {
        EXPECT_EQ(marked, 0) << "row " << row;
      }
      const int middle = (box.Left + box.Right) / 2;
      // Three pixels wide and one high, at the middle of the top edge, where a square frame and a
      // round ring both have to pass.
      const TRect top_edge{middle - 1, box.Top, middle + 2, box.Top + 1};
      EXPECT_EQ(CountColor(image, top_edge, clWindowText) > 0, c.outline) << "row " << row;
      EXPECT_EQ(CountColor(image, TRect{cell.Left, cell.Top, left, cell.Bottom}, clWindowText), 0)
          << "nothing beside the square";
    }
  }
  // bbText writes the field's display text; display values give the texts and the check.
  auto& color = static_cast<TBooleanField&>(t.table->FieldByName("COLOR"));
  // The text before the semicolon stands for true and the one after it for false.
  color.SetDisplayValues("Yes;No");
  t.grid->SetBooleanBox(bbText);
  const QImage text_image = t.Render();
  EXPECT_GT(CountColor(text_image, Inner(*t.grid, kColorCol, 1, 2), clWindowText), 0);
  EXPECT_EQ(t.grid->TrueText(), "Yes");
  EXPECT_EQ(t.grid->FalseText(), "No");
  t.grid->SetBooleanBox(bbCheckMark);
  const QImage tick = t.Render();
  const TRect cell = t.grid->CellRect(kColorCol, 1);
  // With display values set, the check depends on the field showing its true text, and record 1
  // shows "Yes".
  EXPECT_GT(CountColor(tick, cell, clWindowText), 0) << "Yes is checked";
}

// The indicator cell shows the image of the dataset's state, placed at the cell's right.
TEST(GridDrawing, IndicatorShowsArrowPencilAndStar) {
  GridOnTable t(3);
  // Compares the indicator cell pixel by pixel with the bitmap resource, then checks that the
  // other data rows have no black in theirs.
  auto expect_image = [&](const char* bitmap, int row) {
    SCOPED_TRACE(bitmap);
    const QImage image = t.Render();
    const TRect cell = t.grid->CellRect(0, row);
    const TBitmap expected = LoadBitmapResource(bitmap);
    // Fixed cells with both kinds of lines are inset by 1 inside their 3-D edges.
    const int x = cell.Right - 1 - kIndicatorWidth - 1;
    // Centres the image between the two edges, each of which takes one pixel of the cell's height.
    const int y = (cell.Top + 1 + cell.Bottom - 1 - kIndicatorHeight) / 2;
    for (int dy = 0; dy < kIndicatorHeight; ++dy) {
      for (int dx = 0; dx < kIndicatorWidth; ++dx) {
        // Just black against not black is compared, so the colour behind the image does not
        // matter.
        const bool black = expected.Pixel(dx, dy) == clBlack;
        ASSERT_EQ(PixelAt(image, x + dx, y + dy) == clBlack, black) << dx << "," << dy;
      }
    }
    for (int other = 1; other < t.grid->RowCount(); ++other) {
      if (other != row) {
        EXPECT_EQ(CountColor(image, Inner(*t.grid, 0, other), clBlack), 0);
      }
    }
  };
  EXPECT_EQ(t.grid->CellRect(0, 1).Width(), kIndicatorColumnWidth);
  expect_image(kArrowBitmap, 1);
  t.table->MoveBy(1);
  t.table->Edit();
  expect_image(kEditBitmap, 2);
  t.table->Cancel();
  // The new record goes in at the current position, so the star shows in row 2, where the pencil
  // was before.
  t.table->Insert();
  expect_image(kInsertBitmap, 2);
  t.table->Cancel();
}

TEST(GridDrawing, RightClickDepressesATitle) {
  GridOnTable t(3);
  std::vector<std::string> depressed;
  t.grid->OnDepressTitle = [&](TControl*, TSvColumn* column) {
    depressed.push_back(column->Title().Caption());
  };
  // The top left pixel lies on the title's 3-D edge: light when the title is raised, dark when it
  // is sunken.
  auto top_left = [&](int col) {
    const TRect cell = t.grid->CellRect(col, 0);
    return PixelAt(t.Render(), cell.Left, cell.Top);
  };
  const TColor raised = top_left(2);
  EXPECT_EQ(raised, ColorToRGB(clBtnHighlight));
  t.Click(2, 0, Qt::RightButton);
  EXPECT_EQ(t.grid->DepressedTitle(), 1);
  EXPECT_EQ(top_left(2), ColorToRGB(cl3DDkShadow)) << "sunken";
  // At most one title is depressed, so pressing COLOR has to raise YEAR again.
  t.Click(3, 0, Qt::RightButton);
  EXPECT_EQ(top_left(2), raised);
  EXPECT_EQ(top_left(3), ColorToRGB(cl3DDkShadow));
  EXPECT_EQ(depressed, (std::vector<std::string>{"YEAR", "COLOR"}));

  t.grid->SetDepressDisabled(true);
  // Disabling also releases the title that is depressed at that moment; later right clicks then
  // neither press a title nor fire the event.
  EXPECT_EQ(t.grid->DepressedTitle(), -1);
  t.Click(2, 0, Qt::RightButton);
  EXPECT_EQ(t.grid->DepressedTitle(), -1);
  EXPECT_EQ(depressed.size(), 2u);
}

TEST(GridDrawing, DrawingEventsSeeTheFinalColours) {
  GridOnTable t(4);
  t.grid->SetOptions(t.grid->Options() + TSvGridOptions{dgAlwaysShowSelection});
  t.table->deleted = {3};
  // Row 2 gets its own cell and text colours. For row 3 just the text of deleted rows changes, so
  // its red background has to stay.
  t.grid->OnChangeColorsEvent = [&](TControl*, int row, TColor&, TColor& cell, TColor& text,
                                    TColor&, TColor&, TColor&, TColor& deleted_text) {
    if (row == 2) cell = clAqua, text = clNavy;
    if (row == 3) deleted_text = clYellow;
  };
  struct Seen {
    TColor brush;
    TColor font;
    std::string field;
  };
  std::map<int, Seen> seen;  // by row, for the TITLE column
  t.grid->OnDrawDataCell = [&](TControl* sender, const TRect& rect, TField* field, TGridDrawState) {
    auto* grid = static_cast<TSvGrid*>(sender);
    // The event passes no row, so it is found from a point just inside the cell's rectangle.
    const int row = grid->MouseCoord(rect.Left + 1, rect.Top + 1).Y;
    if (field && field->FieldName() == "TITLE") {
      // Brush and font are read from the canvas during the event, when they hold the colours
      // chosen for this cell.
      seen[row] = {grid->Canvas().Brush.Color, grid->Canvas().Font.Color(), field->AsString()};
    }
  };
  int column_cells = 0;
  t.grid->OnDrawColumnCell = [&](TControl*, const TRect&, int, TSvColumn* column, TGridDrawState) {
    if (column) ++column_cells;
  };
  t.Render();
  EXPECT_EQ(seen[1].brush, clHighlight) << "the current cell";
  EXPECT_EQ(seen[1].font, clHighlightText);
  EXPECT_EQ(seen[2].brush, clAqua);
  EXPECT_EQ(seen[2].font, clNavy);
  EXPECT_EQ(seen[3].brush, clRed) << "deleted";
  EXPECT_EQ(seen[3].font, clYellow);
  EXPECT_EQ(seen[4].brush, clWindow);
  EXPECT_EQ(seen[3].field, "Movie 3") << "the handler reads its own row";
  // Four records by four columns, each cell reported once; calls without a column are not counted.
  EXPECT_EQ(column_cells, 16);
}

TEST(GridDrawing, OptionsWithoutColumnLinesDrawRowLinesOnly) {
  GridOnTable t(3);
  t.grid->SetOptions(kDefaultSvGridOptions - TSvGridOptions{dgColLines});
  // Moves the highlight to row 3, away from the cells that are measured.
  t.table->MoveBy(2);
  const QImage image = t.Render();
  const TRect first = t.grid->CellRect(1, 1);
  const TRect next = t.grid->CellRect(2, 1);
  // A rectangle's right edge is exclusive, so equal values mean that the cells touch.
  EXPECT_EQ(next.Left, first.Right) << "no vertical line between data cells";
  const TRect below = t.grid->CellRect(1, 2);
  EXPECT_EQ(below.Top, first.Bottom + 1);
  // Bottom is exclusive too, so this pixel lies in the one-pixel gap between the rows.
  EXPECT_EQ(PixelAt(image, first.Left + 3, first.Bottom), ColorToRGB(clSilver)) << "row line";
}

}  // namespace
}  // namespace sorvel
