// grid_data_link: TSvGridDataLink, the grid's link to its dataset. It passes the dataset's
// notifications to the grid, keeps the grid's pending edit (the text typed into the current cell
// and not yet written to its field), and holds the field map: for each grid column the index of
// the dataset field it shows, -1 when there is none.
#pragma once

#include <string>
#include <vector>

#include "components/sv_data_link.h"

namespace sorvel {

class TCustomSvGrid;
class TField;

inline constexpr int kMaxMappedFields = 16380;

class TSvGridDataLink : public TSvDataLink {
 public:
  explicit TSvGridDataLink(TCustomSvGrid& grid);
  ~TSvGridDataLink() override;

  // The field map.
  void ClearMapping();
  // Adds the dataset field of that name (-1 when it is missing); returns the entry's index.
  // "Too many columns in grid" once kMaxMappedFields entries are held.
  int AddMapping(const std::string& field_name);
  void AddFieldIndex(int field_index);
  int MappedCount() const { return static_cast<int>(field_map_.size()); }
  int FieldIndex(int entry) const;
  TField* Fields(int entry) const;  // nullptr outside the map and for a -1 entry
  bool DefaultFields() const { return !customized_; }
  void SetCustomized(bool customized) { customized_ = customized; }

  // The pending edit of the current cell.
  void Modified() { modified_ = true; }
  bool PendingEdit() const { return modified_; }
  void ClearModified() { modified_ = false; }
  // Drops the pending edit (the cell shows its field again), or cancels the dataset's edit when
  // there was none.
  void Reset();

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void DataSetScrolled(int distance) override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  TCustomSvGrid& grid_;
  std::vector<int> field_map_;
  bool customized_ = false;
  bool modified_ = false;
  bool in_update_data_ = false;
};

}  // namespace sorvel
