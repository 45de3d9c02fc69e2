// row_switch: reading another row of the grid's data link. The link's active record is switched
// to the row for the life of the scope and put back afterwards, also when an event handler
// raises. Through TSvDataLink the row is mirrored into the engine's current record as well.
#pragma once

#include "components/grid_data_link.h"

namespace sorvel {

class RowSwitch {
 public:
  RowSwitch(TSvGridDataLink& link, int row, bool mirror_to_engine)
      : link_(link), saved_(link.ActiveRecord()), mirror_(mirror_to_engine) {
    Switch(row);
  }
  ~RowSwitch() {
    try {
      Switch(saved_);
    } catch (...) {
      // Putting the old row back cannot fail in a way anyone could mend here.
    }
  }
  RowSwitch(const RowSwitch&) = delete;
  RowSwitch& operator=(const RowSwitch&) = delete;

 private:
  void Switch(int row) {
    if (mirror_) {
      link_.SetActiveRecord(row);
    } else {
      link_.TDataLink::SetActiveRecord(row);
    }
  }

  TSvGridDataLink& link_;
  int saved_;
  bool mirror_;
};

}  // namespace sorvel
