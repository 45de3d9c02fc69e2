// DataSource: the meeting point of one dataset and the data links of its controls. It passes the
// dataset's events on to every link and tells its own listeners of state and data changes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/data/DataSetTypes.h"

namespace sorvel {

class TDataLink;
class TField;

class TDataSource {
 public:
  TDataSource() = default;
  explicit TDataSource(TDataSet* dataset) { SetDataSet(dataset); }
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return dataset_; }
  void SetDataSet(TDataSet* dataset);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);  // a disabled source shows its links an inactive dataset
  bool AutoEdit = true;           // a control's change puts the dataset into the edit state
  TDataSetState State() const { return state_; }
  void Edit();  // with AutoEdit, from browse to edit

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField* field)> OnDataChange;  // field: nullptr for a record
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

  TDataSet* dataset_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

}  // namespace sorvel
