// DataSource: passing the dataset's events to the links.
#include "platform/data/DataSource.h"

#include <algorithm>

#include "platform/data/DataLink.h"
#include "platform/data/DataSet.h"

namespace sorvel {

// Relays a dataset's events to the attached links first, then to the source's own handlers. state_
// holds the dataset's state, or dsInactive when the source is disabled or has no dataset, and
// UpdateState recomputes it and tells listeners only of a real change. Loops over links_ run on a
// copy, because a notified link may add or remove links and that would invalidate the iterators.
TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataset) {
  if (dataset_ == dataset) return;
  if (dataset_) dataset_->UnregisterDataSource(this);
  dataset_ = dataset;
  if (dataset_) dataset_->RegisterDataSource(this);
  UpdateState();
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  UpdateState();
}

void TDataSource::Edit() {
  if (AutoEdit && dataset_ && state_ == dsBrowse) dataset_->Edit();
}

void TDataSource::UpdateState() {
  const TDataSetState state = enabled_ && dataset_ ? dataset_->State() : dsInactive;
  if (state == state_) return;
  // Stored before anyone is told, so a link or handler that reads State() sees the new value.
  state_ = state;
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->UpdateState();
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // Handled ahead of the inactive check below: a source at dsInactive must still learn that its
  // dataset has opened.
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == dsInactive) return;
  for (TDataLink* link : std::vector<TDataLink*>(links_)) link->DataEvent(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::AddLink(TDataLink* link) {
  links_.push_back(link);
  if (dataset_) dataset_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  if (dataset_) dataset_->UpdateBufferCount();
}

}  // namespace sorvel
