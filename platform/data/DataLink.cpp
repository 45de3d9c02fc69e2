// DataLink: following the dataset's window and state.
#include "platform/data/DataLink.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

namespace sorvel {

// The derived part is already destroyed here, so an ActiveChanged or EditingChanged raised by this
// call runs the empty base version and not a control's override.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source_ == source) return;
  if (source_) source_->RemoveLink(this);
  source_ = source;
  if (source_) source_->AddLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool read_only) {
  if (read_only_ == read_only) return;
  read_only_ = read_only;
  UpdateState();
}

void TDataLink::SetBufferCount(int count) {
  count = std::max(count, 1);
  if (buffer_count_ == count) return;
  buffer_count_ = count;
  if (TDataSet* dataset = DataSet()) {
    dataset->UpdateBufferCount();
    if (active_) FollowWindow(0);
  }
}

int TDataLink::RecordCount() const {
  if (!active_) return 0;
  // The slice may reach past the end of the window: with 10 records held, a slice starting at 8
  // and a buffer count of 5, the result is 2.
  return std::clamp(DataSet()->record_count_ - first_record_, 0, buffer_count_);
}

int TDataLink::ActiveRecord() const {
  if (!active_) return 0;
  return DataSet()->active_record_ - first_record_;
}

void TDataLink::SetActiveRecord(int row) {
  if (active_) DataSet()->SetActiveRecord(first_record_ + row);
}

bool TDataLink::Bof() const { return active_ && DataSet()->Bof(); }
bool TDataLink::Eof() const { return active_ && DataSet()->Eof(); }

bool TDataLink::Edit() {
  if (!read_only_ && source_) source_->Edit();
  // Returns the flag that UpdateState keeps, not whether a request was made, so a read-only link
  // answers false even when the dataset is already editing.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While UpdateData writes the fields, DataEvent holds back the resulting deFieldChange events;
  // otherwise the control would reload itself in the middle of its own write. The guard clears the
  // flag even when UpdateData throws.
  updating_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{updating_};
  UpdateData();
}

int TDataLink::MoveBy(int distance) { return active_ ? DataSet()->MoveBy(distance) : 0; }

void TDataLink::UpdateState() {
  const TDataSetState state = source_ ? source_->State() : dsInactive;
  const bool active = state != dsInactive;
  if (active != active_) {
    active_ = active;
    if (active_) {
      first_record_ = 0;
      // The slice is placed before ActiveChanged runs, so an override can already ask for
      // ActiveRecord and RecordCount.
      FollowWindow(0);
    }
    ActiveChanged();
  }
  const bool editing = active_ && !read_only_ && (state == dsEdit || state == dsInsert);
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

// `shift` is how far the window's records moved to lower indexes. The slice first follows its
// records, then shows as many records as it can, then moves as little as needed to hold the
// active record.
int TDataLink::FollowWindow(int shift) {
  const TDataSet* dataset = DataSet();
  const int old_first = first_record_;
  int first = first_record_ - shift;
  first = std::min(first, std::max(dataset->record_count_ - buffer_count_, 0));
  first = std::min(first, dataset->active_record_);
  first = std::max(first, dataset->active_record_ - buffer_count_ + 1);
  first_record_ = std::max(first, 0);
  // The result is the slice's move relative to its records, not to the old index. With 10 records,
  // 4 rows, a slice at 2, the active record at 7 and no shift, the lower bound 7 - 4 + 1 puts the
  // slice at 4 and the result is 2.
  return first_record_ - (old_first - shift);
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (!active_) return;
  switch (event) {
    case deFieldChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
      RecordChanged(nullptr);
      break;
    case deDataSetChange:
      FollowWindow(0);
      DataSetChanged();
      break;
    case deDataSetScroll:
      DataSetScrolled(FollowWindow(static_cast<int>(info)));
      break;
    case deLayoutChange:
      FollowWindow(0);
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deUpdateState:
      // State changes reach the control through UpdateState, which compares the old flags with the
      // new ones, so nothing is raised here.
      break;
  }
}

}  // namespace sorvel
