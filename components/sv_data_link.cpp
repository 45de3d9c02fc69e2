// sv_data_link: the active record, mirrored into the engine.
#include "components/sv_data_link.h"

#include "components/library_dataset.h"
#include "platform/data/DataSet.h"

namespace sorvel {

void TSvDataLink::SetActiveRecord(int row) {
  if (row == ActiveRecord()) return;
  TDataLink::SetActiveRecord(row);
  if (auto* library = dynamic_cast<LibraryDataSet*>(DataSet())) library->CopyActiveBufferToEngine();
}

}  // namespace sorvel
