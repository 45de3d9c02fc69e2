// sv_data_link: TSvDataLink, the data link of the library's controls. Making another row of its
// slice the active record also puts that row into the engine's current record when the dataset
// is the library's own, so event handlers may read either.
#pragma once

#include "platform/data/DataLink.h"

namespace sorvel {

class TSvDataLink : public TDataLink {
 public:
  void SetActiveRecord(int row) override;
};

}  // namespace sorvel
