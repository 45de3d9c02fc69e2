// library_dataset: what the data-aware controls ask of the library's own table dataset beyond the
// dataset framework. The grid and the navigator reach the deletion mark of a record, restoring it,
// and the engine's current record through this one interface, found by dynamic_cast on the
// dataset of their data source; any other dataset is served by the framework alone.
#pragma once

namespace sorvel {

class LibraryDataSet {
 public:
  virtual ~LibraryDataSet() = default;

  // Whether the active record is marked deleted.
  virtual bool Deleted() = 0;
  // True marks the active record deleted (the framework's delete), false restores it.
  virtual void SetDeleted(bool deleted) = 0;
  // False while only the table's structure is shown (one record, nothing to scroll).
  virtual bool UsesLiveTable() = 0;
  // Copies the active record buffer into the engine's current record, so that code reading the
  // engine sees the row a control is drawing.
  virtual void CopyActiveBufferToEngine() = 0;
};

}  // namespace sorvel
