// The grid control: geometry, painting through DrawCell, scrolling, keys, the mouse and the
// in-place editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <map>

#include "platform/ui/grid.h"
#include "ui_test_support.h"

namespace sorvel {
namespace {

using test::CountColor;
using test::PixelAt;

// One DrawCell call as the grid made it, kept so that tests can compare it with CellRect and the
// expected state.
struct DrawnCell {
  int col;
  int row;
  TRect rect;
  TGridDrawState state;
};

// A grid that records what it draws and keeps its cells' texts.
class TestGrid : public TCustomGrid {
 public:
  // Without a border, widget coordinates are cell coordinates, so tests can use pixel positions
  // directly. 400 by 200 has room for the default five columns and five rows with their lines, 325
  // by 125 pixels.
  TestGrid() {
    SetBorderStyle(bsNone);
    resize(400, 200);
  }
  std::vector<DrawnCell> drawn;
  std::map<std::pair<int, int>, std::string> texts;
  std::string mask;
  int widths_changed = 0;

  using TCustomGrid::MoveColumn;

 protected:
  void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState AState) override {
    drawn.push_back({ACol, ARow, ARect, AState});
  }
  // Reading through operator[] adds an empty entry for a cell that has no text yet, so the editor
  // starts empty there.
  std::string GetEditText(int ACol, int ARow) override { return texts[{ACol, ARow}]; }
  void SetEditText(int ACol, int ARow, const std::string& Value) override { texts[{ACol, ARow}] = Value; }
  std::string GetEditMask(int, int) override { return mask; }
  void ColWidthsChanged() override { ++widths_changed; }
};

// Sends a mouse event straight to the widget, which therefore needn't be shown. Qt expects a move
// to name no changed button while still listing the held one, and a release to list none as held;
// a drag is recognised by that held button.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

TEST(Grid, CellGeometryCountsTheGridLinesThatAreShown) {
  TestGrid grid;
  struct Case { TGridOptions options; int col; int row; TRect rect; };
  const TGridOptions all = {goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine};
  // With all lines shown, column 2 starts at 64 + 1 + 64 + 1 = 130. With only the fixed lines, the
  // one after column 1 takes no space and it starts at 129. With none, column 3 starts at 3 * 64 =
  // 192. Right and bottom lie one past the last pixel of the cell.
  const Case cases[] = {
      {all, 0, 0, {0, 0, 64, 24}},
      {all, 1, 0, {65, 0, 129, 24}},
      {all, 2, 1, {130, 25, 194, 49}},
      {{goFixedVertLine, goFixedHorzLine}, 2, 2, {129, 49, 193, 73}},
      {{}, 3, 2, {192, 48, 256, 72}},
  };
  for (const Case& c : cases) {
    grid.SetOptions(c.options);
    EXPECT_EQ(grid.CellRect(c.col, c.row), c.rect) << c.col << "," << c.row;
  }
  grid.SetOptions(all);
  grid.SetColWidths(1, 20);
  // Column 1 is now 20 wide, so column 2 starts at 65 + 20 + 1 = 86.
  EXPECT_EQ(grid.CellRect(2, 1), (TRect{86, 25, 150, 49}));
  EXPECT_EQ(grid.MouseCoord(70, 30), (TGridCoord{1, 1}));
  EXPECT_EQ(grid.MouseCoord(64, 3), (TGridCoord{0, 0})) << "a cell's line belongs to the cell";
  EXPECT_EQ(grid.MouseCoord(399, 199), (TGridCoord{})) << "beyond the last column";
  // The grid has five columns by default, so five fixed ones would leave none for the current
  // cell.
  EXPECT_THROW(grid.SetFixedCols(5), EInvalidGridOperation);
}

TEST(Grid, PaintsEveryVisibleCellThroughDrawCellWithItsState) {
  TestGrid grid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  const QImage image = RenderToImage(grid);
  // Three by three cells all fit, and each must be drawn exactly once, the fixed ones included.
  ASSERT_EQ(grid.drawn.size(), 9u);
  for (const DrawnCell& cell : grid.drawn) {
    SCOPED_TRACE(std::to_string(cell.col) + "," + std::to_string(cell.row));
    EXPECT_EQ(cell.state.Contains(gdFixed), cell.col == 0 || cell.row == 0);
    EXPECT_EQ(cell.state.Contains(gdSelected), cell.col == 1 && cell.row == 1);
    EXPECT_EQ(cell.rect, grid.CellRect(cell.col, cell.row));
  }
  // The grid fills each cell before DrawCell: fixed colour, highlight for the unfocused current cell.
  EXPECT_EQ(PixelAt(image, 10, 10), ColorToRGB(clBtnFace));
  EXPECT_EQ(PixelAt(image, 80, 30), ColorToRGB(clHighlight));
  EXPECT_EQ(PixelAt(image, 150, 30), ColorToRGB(clWindow));
  // The cells are 64 by 24, so x = 64 is the line after the fixed column, x = 129 the line after
  // column 1 and y = 49 the line after row 1.
  EXPECT_EQ(PixelAt(image, 64, 30), clBlack) << "fixed column line";
  EXPECT_EQ(PixelAt(image, 129, 30), clSilver) << "data line";
  EXPECT_EQ(PixelAt(image, 150, 49), clSilver);
  EXPECT_EQ(PixelAt(image, 300, 100), ColorToRGB(clWindow)) << "beyond the cells";
}

TEST(Grid, ScrollBarMovesTheTopRowAndTheKeysKeepTheCurrentRowInView) {
  TestGrid grid;
  grid.SetRowCount(50);
  grid.SetColCount(3);
  QScrollBar* bar = grid.VerticalScrollBar();
  ASSERT_FALSE(bar->isHidden());
  const int visible = grid.VisibleRowCount();
  ASSERT_GT(visible, 2);
  // The visible scroll bar takes 16 pixels from the client width.
  EXPECT_EQ(grid.ClientRect().Width(), 400 - 16);

  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // Row 0 is fixed, so the top row starts at 1 and one step leads to 2.
  EXPECT_EQ(grid.TopRow(), 2);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(grid.TopRow(), 2 + visible);
  EXPECT_EQ(bar->value(), grid.TopRow());
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_FALSE(grid.CellRect(1, 49).Empty()) << "the last row is in view";
  // A row scrolled out above the top has no place on screen and gets an empty rectangle.
  EXPECT_TRUE(grid.CellRect(1, grid.TopRow() - 1).Empty());
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(grid.TopRow(), 1);

  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(grid.Row(), 49);
  EXPECT_FALSE(grid.CellRect(1, 49).Empty());
  QTest::keyClick(&grid, Qt::Key_PageUp);
  // A page is the number of visible rows, for the keys as for the scroll bar above.
  EXPECT_EQ(grid.Row(), 49 - visible);
  QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(grid.Row(), 1);
  EXPECT_EQ(grid.TopRow(), 1);

  grid.SetRowCount(3);
  EXPECT_TRUE(bar->isHidden()) << "everything fits";
}

TEST(Grid, KeysMoveTheCurrentCell) {
  TestGrid grid;
  grid.SetOptions(grid.Options() + TGridOptions{goTabs});
  // Column 3 is left out of the Tab order, so Tab goes from column 2 to 4 and Shift+Tab back from
  // 4 to 2. The arrow keys don't depend on this setting.
  grid.SetTabStops(3, false);
  struct Step { Qt::Key key; Qt::KeyboardModifiers modifiers; int col; int row; };
  // The steps build on one another, starting from cell 1,1, and each pair is the cell expected
  // after its key. Tab in the last column wraps to the first data column of the next row; the
  // arrows stop at the edges and never enter the fixed row or column.
  const Step steps[] = {
      {Qt::Key_Right, Qt::NoModifier, 2, 1},  {Qt::Key_End, Qt::NoModifier, 4, 1},
      {Qt::Key_Right, Qt::NoModifier, 4, 1},  {Qt::Key_Tab, Qt::NoModifier, 1, 2},
      {Qt::Key_Tab, Qt::NoModifier, 2, 2},    {Qt::Key_Tab, Qt::NoModifier, 4, 2},
      {Qt::Key_Backtab, Qt::ShiftModifier, 2, 2}, {Qt::Key_Down, Qt::NoModifier, 2, 3},
      {Qt::Key_Left, Qt::ControlModifier, 1, 3}, {Qt::Key_Up, Qt::NoModifier, 1, 2},
      {Qt::Key_Up, Qt::NoModifier, 1, 1},     {Qt::Key_Up, Qt::NoModifier, 1, 1},
      {Qt::Key_Left, Qt::NoModifier, 1, 1},   {Qt::Key_End, Qt::ControlModifier, 1, 4},
  };
  for (const Step& s : steps) {
    QTest::keyClick(&grid, s.key, s.modifiers);
    EXPECT_EQ((TGridCoord{grid.Col(), grid.Row()}), (TGridCoord{s.col, s.row}))
        << QKeySequence(s.key).toString().toStdString();
  }
  // OnKeyDown sees the key first and may take it.
  grid.OnKeyDown = [](TControl*, uint16_t& key, TShiftState) {
    // Setting the key to 0 takes it away from the grid. Up still works below, which shows that
    // other keys pass through the handler.
    if (key == VK_DOWN) key = 0;
  };
  QTest::keyClick(&grid, Qt::Key_Up);
  EXPECT_EQ(grid.Row(), 3);
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(grid.Row(), 3);
}

TEST(Grid, MouseSizesAndMovesColumnsInTheFixedRow) {
  TestGrid grid;
  grid.SetOptions(grid.Options() + TGridOptions{goColSizing, goColMoving});
  int moved_from = -1;
  int moved_to = -1;
  grid.OnColumnMoved = [&](TControl*, int from, int to) {
    moved_from = from;
    moved_to = to;
  };
  // The border between columns 1 and 2 lies at x = 129.
  SendMouse(grid, QEvent::MouseButtonPress, {130, 5});
  EXPECT_EQ(grid.GridState(), gsColSizing);
  SendMouse(grid, QEvent::MouseMove, {140, 5});
  SendMouse(grid, QEvent::MouseButtonRelease, {150, 5});
  // The new width is the pointer's position less the column's left edge, 150 - 65 = 85. The
  // distance dragged from the press at 130 would give 84 instead.
  EXPECT_EQ(grid.ColWidths(1), 85);
  EXPECT_EQ(grid.GridState(), gsNormal);
  EXPECT_GE(grid.widths_changed, 1);

  // Dragging the title of column 1 onto column 3 moves it there with its width.
  SendMouse(grid, QEvent::MouseButtonPress, {100, 5});
  EXPECT_EQ(grid.GridState(), gsColMoving);
  // The target is taken from CellRect because the wider column 1 has pushed column 3 to the right.
  SendMouse(grid, QEvent::MouseButtonRelease, {grid.CellRect(3, 0).Left + 10, 5});
  EXPECT_EQ(moved_from, 1);
  EXPECT_EQ(moved_to, 3);
  EXPECT_EQ(grid.ColWidths(3), 85);
  // The former column 2 has moved up to index 1 and brought its default width of 64 along.
  EXPECT_EQ(grid.ColWidths(1), 64);

  // In a data row the mouse selects the cell.
  SendMouse(grid, QEvent::MouseButtonPress, {grid.CellRect(2, 3).Left + 5, grid.CellRect(2, 3).Top + 5});
  SendMouse(grid, QEvent::MouseButtonRelease, {grid.CellRect(2, 3).Left + 5, grid.CellRect(2, 3).Top + 5});
  EXPECT_EQ((TGridCoord{grid.Col(), grid.Row()}), (TGridCoord{2, 3}));

  // Without the options the title row does nothing of the kind.
  grid.SetOptions(grid.Options() - TGridOptions{goColSizing, goColMoving});
  // This presses on the border that started a resize before; now the state must stay normal and
  // the drag must leave the width at 64.
  SendMouse(grid, QEvent::MouseButtonPress, {grid.CellRect(1, 0).Right, 5});
  EXPECT_EQ(grid.GridState(), gsNormal);
  SendMouse(grid, QEvent::MouseButtonRelease, {grid.CellRect(1, 0).Right + 30, 5});
  EXPECT_EQ(grid.ColWidths(1), 64);
}

TEST(Grid, InplaceEditorShowsEditsAndHandsBackTheText) {
  TestGrid grid;
  grid.SetOptions(grid.Options() + TGridOptions{goEditing});
  grid.texts[std::make_pair(1, 1)] = "old";
  // The grid has to be shown, since a child of a hidden window never counts as visible and the
  // editor is checked for that below.
  grid.show();
  grid.SetFocus();

  QTest::keyClick(&grid, Qt::Key_F2);
  ASSERT_TRUE(grid.EditorMode());
  TInplaceEdit* editor = grid.InplaceEditor();
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->Text(), "old");
  const TRect cell = grid.CellRect(1, 1);
  EXPECT_EQ(editor->geometry(), QRect(cell.Left, cell.Top, cell.Width(), cell.Height()));
  // The result is "new" and not "oldnew", so opening with F2 must leave the old text selected for
  // typing to replace.
  QTest::keyClicks(editor, "new");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(grid.texts[std::make_pair(1, 1)], "new");

  // Escape gives the old text back and writes nothing.
  QTest::keyClick(&grid, Qt::Key_F2);
  QTest::keyClicks(grid.InplaceEditor(), "zzz");
  QTest::keyClick(grid.InplaceEditor(), Qt::Key_Escape);
  EXPECT_FALSE(grid.EditorMode());
  EXPECT_EQ(grid.texts[std::make_pair(1, 1)], "new");

  // Typing on the grid opens the editor with the key; moving away writes the text.
  grid.texts[std::make_pair(2, 1)] = "abc";
  QTest::keyClick(&grid, Qt::Key_Right);
  QTest::keyClick(&grid, Qt::Key_X);
  ASSERT_TRUE(grid.EditorMode());
  // The key that opened the editor replaced "abc" with "x", and that "x" must not stay selected,
  // or the "y" would overwrite it.
  QTest::keyClicks(grid.InplaceEditor(), "y");
  // Down goes to the editor, not the grid. It has to store the text, close the editor and move the
  // current row, in one key press.
  QTest::keyClick(grid.InplaceEditor(), Qt::Key_Down);
  EXPECT_EQ(grid.texts[std::make_pair(2, 1)], "xy");
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_FALSE(grid.EditorMode());
  grid.hide();
}

TEST(Grid, InplaceEditorKeepsToItsMask) {
  TestGrid grid;
  grid.SetOptions(grid.Options() + TGridOptions{goEditing});
  grid.mask = "99/99/9999;1; ";
  grid.show();
  grid.SetFocus();
  QTest::keyClick(&grid, Qt::Key_F2);
  TInplaceEdit* editor = grid.InplaceEditor();
  EXPECT_TRUE(editor->inputMask().startsWith("00/00/0000")) << editor->inputMask().toStdString();
  // The caret is put at the start because in a masked field typing fills the positions from the
  // caret onwards.
  editor->setCursorPosition(0);
  // The x is dropped, and the caret skips the slashes by itself, so the eight digits fill all the
  // positions.
  QTest::keyClicks(editor, "12x252023");
  EXPECT_EQ(editor->Text(), "12/25/2023") << "letters do not fit a digit";
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(grid.texts[std::make_pair(1, 1)], "12/25/2023");
  grid.hide();
}

TEST(EditMask, TranslatesToQtMasks) {
  struct Case { const char* mask; char date_separator; const char* qt; bool save_literals; char blank; };
  // A mask has three parts split by semicolons: the pattern, a flag for keeping literals in the
  // value, and the blank character. Left out, the last two are true and an underscore. 0 and 9
  // swap their meaning between the two notations, and the slash becomes the date separator. The
  // literal H is escaped because Qt reads a bare H as a hex digit.
  const Case cases[] = {
      {"99/99/9999;1; ", '/', "00/00/0000; ", true, ' '},
      {"9999/99/99;1; ", '.', "0000.00.00; ", true, ' '},
      {"!90:00;1;_", '/', "09:99;_", true, '_'},
      {">LL<ll;0;*", '/', ">AA<aa;*", false, '*'},
      {"AaCc\\9#", '/', "NnXx\\9#;_", true, '_'},
      {"(000) H", '/', "(999) \\H;_", true, '_'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // mask_settings is shared by all masks, so it is set before parsing here and reset after the
    // loop to keep later tests unaffected.
    mask_settings.DateSeparator = c.date_separator;
    const EditMask mask = ParseEditMask(c.mask);
    EXPECT_EQ(mask.ToInputMask().toStdString(), c.qt);
    EXPECT_EQ(mask.save_literals, c.save_literals);
    EXPECT_EQ(mask.blank, c.blank);
  }
  mask_settings = MaskSettings{};
  // With the flag at 0 the value loses its brackets and space; with 1 the text comes back as
  // shown.
  EXPECT_EQ(ParseEditMask("(000) 000;0;_").ValueOf("(123) 456"), "123456");
  EXPECT_EQ(ParseEditMask("(000) 000;1;_").ValueOf("(123) 456"), "(123) 456");
  EXPECT_TRUE(ParseEditMask("").ToInputMask().isEmpty());
}

}  // namespace
}  // namespace sorvel
