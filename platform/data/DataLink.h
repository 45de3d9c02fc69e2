// DataLink: how a data-aware control follows a dataset through a data source. A link asks for
// BufferCount records (a grid for its visible rows, an edit control for one) and sees its own
// slice of the dataset's buffer window: ActiveRecord is the active record's row in that slice.
// The dataset keeps the slice around its active record and tells the link what happened through
// the notifications below, which a control overrides.
#pragma once

#include <cstdint>

#include "platform/data/DataSetTypes.h"

namespace sorvel {

class TDataSource;
class TField;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }    // linked to an open dataset
  bool Editing() const { return editing_; }  // the dataset edits or inserts and the link may write
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only);

  int BufferCount() const { return buffer_count_; }
  void SetBufferCount(int count);  // at least 1
  int RecordCount() const;         // records held in the slice, at most BufferCount
  int ActiveRecord() const;        // row of the active record in the slice
  // Makes another row of the slice the dataset's active record, for reading its fields (a grid
  // drawing its rows); the caller puts the old row back.
  virtual void SetActiveRecord(int row);
  bool Bof() const;
  bool Eof() const;

  bool Edit();          // puts the dataset into the edit state when allowed; whether it edits
  void UpdateRecord();  // writes the control's pending edit (UpdateData)
  int MoveBy(int distance);

 protected:
  // Notifications, all while Active() except ActiveChanged.
  virtual void ActiveChanged() {}    // the dataset opened or closed
  virtual void CheckBrowseMode() {}  // the dataset is about to post or cancel
  virtual void DataSetChanged() { RecordChanged(nullptr); }  // the window was rebuilt
  virtual void DataSetScrolled(int) { DataSetChanged(); }    // the slice moved by rows
  virtual void EditingChanged() {}                           // Editing() changed: the state
  virtual void LayoutChanged() { DataSetChanged(); }         // fields added, moved, shown or hidden
  virtual void RecordChanged(TField*) {}  // a field (or, nullptr, the record) changed
  virtual void UpdateData() {}            // write the pending edit into the fields

 private:
  friend class TDataSource;
  friend class TDataSet;

  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  int FollowWindow(int shift);  // keeps the slice around the active record; returns its move

  TDataSource* source_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool read_only_ = false;
  bool updating_ = false;
  int buffer_count_ = 1;
  int first_record_ = 0;  // where the slice starts in the dataset's window
};

}  // namespace sorvel
