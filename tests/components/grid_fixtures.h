// Fixtures of the grid's tests: a small table of movies in memory that also answers as the
// library's dataset (deletion marks, restoring, the engine's current record), and a grid on it
// in a window of its own, rendered off-screen.
#pragma once

#include <QImage>
#include <memory>
#include <set>
#include <string>

#include "components/aSvGrids.h"
#include "platform/data/DataSource.h"
#include "platform/memory_dataset.h"

namespace sorvel::test {

// Records are marked deleted by record number, as a table marks them in place.
class MovieTable : public MemoryDataSet, public LibraryDataSet {
 public:
  // TITLE C 20, YEAR integer, COLOR boolean (odd rows true), PREMIERE date; `count` rows
  // "Movie 1" 1951 ..., not yet open.
  explicit MovieTable(int count);
  ~MovieTable() override { Close(); }

  std::set<int> deleted;         // record numbers marked deleted
  int engine_copies = 0;         // rows copied into the engine's current record
  bool live = true;

  bool Deleted() override { return deleted.count(RecNo()) > 0; }
  void SetDeleted(bool mark) override;
  bool UsesLiveTable() override { return live; }
  void CopyActiveBufferToEngine() override { ++engine_copies; }
};

// A grid over a table, in a shown window with the focus, so keys and clicks reach it.
struct GridOnTable {
  explicit GridOnTable(int records, int width = 400, int height = 200);
  ~GridOnTable();

  QImage Render();
  // The centre of a cell (grid column, grid row) in widget coordinates.
  QPoint CellCentre(int col, int row) const;
  std::string CurrentTitle() const;
  void Click(int col, int row, Qt::MouseButton button = Qt::LeftButton);
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  std::unique_ptr<MovieTable> table;
  TDataSource source;
  std::unique_ptr<TSvGrid> grid;
};

}  // namespace sorvel::test
