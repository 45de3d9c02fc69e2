// The fixtures of the grid's tests.
#include "grid_fixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "platform/data/DateTime.h"
#include "platform/ui/controls.h"

namespace sorvel::test {

// Fills the movie table from the record number alone, so tests can work out what any row holds,
// and puts a visible, focused grid on it for them to render, click and type into. The table is
// opened before the grid is attached, and on the way out the grid goes before the source drops its
// dataset.
MovieTable::MovieTable(int count)
    : MemoryDataSet({
          {"TITLE", ftString, 20},
          {"YEAR", ftInteger},
          {"COLOR", ftBoolean},
          {"PREMIERE", ftDate},
      }) {
  for (int i = 1; i <= count; ++i) {
    // Record 2 becomes "Movie 2", 1952, false and 3 March 1952. The remainders keep the month
    // within 1 to 12 and the day within 1 to 28, so the date is valid in every month.
    AddRow({"Movie " + std::to_string(i), 1950 + i, i % 2 == 1,
            Variant::FromDateTime(EncodeDate(1950 + i % 50, 1 + i % 12, 1 + i % 28))});
  }
}

void MovieTable::SetDeleted(bool mark) {
  // A mark that is already as wanted causes no data event.
  if (mark == Deleted()) return;
  CheckBrowseMode();
  if (mark) {
    deleted.insert(RecNo());
  } else {
    deleted.erase(RecNo());
  }
  // Sent after the set has changed, so whoever redraws on it finds the new mark.
  DataEvent(deDataSetChange);
}

GridOnTable::GridOnTable(int records, int width, int height)
    : table(std::make_unique<MovieTable>(records)), source(table.get()) {
  table->Open();
  grid = std::make_unique<TSvGrid>();
  grid->SetBorderStyle(bsNone);
  grid->resize(width, height);
  grid->SetDataSource(&source);
  grid->show();
  grid->SetFocus();
  QApplication::processEvents();
}

GridOnTable::~GridOnTable() {
  // The grid refers to the source, so it has to go first.
  grid.reset();
  source.SetDataSet(nullptr);
}

QImage GridOnTable::Render() { return RenderToImage(*grid); }

QPoint GridOnTable::CellCentre(int col, int row) const {
  const TRect r = grid->CellRect(col, row);
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

std::string GridOnTable::CurrentTitle() const { return table->FieldByName("TITLE").AsString(); }

void GridOnTable::Click(int col, int row, Qt::MouseButton button) {
  const QPoint at = CellCentre(col, row);
  QTest::mousePress(grid.get(), button, Qt::NoModifier, at);
  QTest::mouseRelease(grid.get(), button, Qt::NoModifier, at);
}

void GridOnTable::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // While the editor is open and visible it takes the keys, as it would for a user; otherwise the
  // grid does.
  QWidget* target = grid->EditorMode() && grid->InplaceEditor()->isVisible()
                        ? static_cast<QWidget*>(grid->InplaceEditor())
                        : grid.get();
  QTest::keyClick(target, key, modifiers);
}

}  // namespace sorvel::test
