// grid_data_link: the grid's data link, its field map and its pending edit.
#include "components/grid_data_link.h"

#include "components/sv_grid.h"
#include "platform/data/DataSet.h"
#include "platform/ui/resources.h"

namespace sorvel {

namespace {

// Passes the dataset's notifications on to the grid and keeps the field map and the modified flag
// between them. A layout empties the map and fills it again, and Fields looks the field up in the
// dataset at each call, so no field pointer is held here. ActiveChanged and DataSetChanged drop
// the pending mark before the grid hears of the change.
constexpr size_t kInitialMapRoom = 8;

}  // namespace

TSvGridDataLink::TSvGridDataLink(TCustomSvGrid& grid) : grid_(grid) {
  field_map_.reserve(kInitialMapRoom);
}

// The grid is going: it hears nothing more.
TSvGridDataLink::~TSvGridDataLink() = default;

void TSvGridDataLink::ClearMapping() { field_map_.clear(); }

void TSvGridDataLink::AddFieldIndex(int field_index) {
  if (MappedCount() >= kMaxMappedFields) {
    throw EInvalidGridOperation(LoadResString(res::kTooManyColumns));
  }
  field_map_.push_back(field_index);
}

int TSvGridDataLink::AddMapping(const std::string& field_name) {
  int index = -1;
  if (TDataSet* dataset = DataSet()) {
    if (TField* field = dataset->FindField(field_name)) index = dataset->IndexOfField(field);
  }
  // A name that is not found still takes an entry, so the entries stay in step with the columns
  // they are added for.
  AddFieldIndex(index);
  return MappedCount() - 1;
}

int TSvGridDataLink::FieldIndex(int entry) const {
  if (entry < 0 || entry >= MappedCount()) return -1;
  return field_map_[static_cast<size_t>(entry)];
}

TField* TSvGridDataLink::Fields(int entry) const {
  const int index = FieldIndex(entry);
  TDataSet* dataset = DataSet();
  if (index < 0 || !dataset || index >= dataset->FieldCount()) return nullptr;
  return dataset->Fields(index);
}

void TSvGridDataLink::Reset() {
  if (modified_) {
    modified_ = false;
    RecordChanged(nullptr);
  } else if (TDataSet* dataset = DataSet()) {
    dataset->Cancel();
  }
}

void TSvGridDataLink::ActiveChanged() {
  modified_ = false;
  grid_.LinkActiveChanged(Active());
}

void TSvGridDataLink::DataSetChanged() {
  modified_ = false;
  grid_.DataChanged();
}

void TSvGridDataLink::DataSetScrolled(int distance) { grid_.ScrollData(distance); }

void TSvGridDataLink::EditingChanged() { grid_.EditingChanged(); }

void TSvGridDataLink::LayoutChanged() {
  // Puts back the earlier value, not false, so a nested call leaves the outer one's flag set, even
  // when the layout throws.
  struct FromDataSet {
    bool& flag;
    bool saved;
    ~FromDataSet() { flag = saved; }
  } from_dataset{grid_.layout_from_dataset_, grid_.layout_from_dataset_};
  grid_.layout_from_dataset_ = true;
  grid_.LayoutChanged();
}

void TSvGridDataLink::RecordChanged(TField* field) { grid_.RecordChanged(field); }

void TSvGridDataLink::UpdateData() {
  // A call that arrives while the grid is still writing its text is ignored; done lowers the flag
  // even if the write throws.
  if (in_update_data_) return;
  in_update_data_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{in_update_data_};
  grid_.UpdateData();
}

}  // namespace sorvel
