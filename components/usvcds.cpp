// usvcds: the published table dataset's own operations.
#include "components/usvcds.h"

#include "engine/dbf4.h"
#include "engine/svdbflow.h"

namespace sorvel {

// Moves the dataset to where a search left the engine, and reads fields by shortened names. The
// end of file is asked about only after SelectArea succeeds.
void TSvCDataSet::SyncAfterSeek() {
  if (SelectArea("SyncAfterSeek") && dEOF()) {
    Last();
  } else {
    ResyncToEngine();
  }
}

bool TSvCDataSet::FieldAsBoolean(const std::string& name) {
  return FieldByName(name.substr(0, kFieldNameLimit)).AsBoolean();
}

int TSvCDataSet::FieldAsInteger(const std::string& name) {
  return FieldByName(name.substr(0, kFieldNameLimit)).AsInteger();
}

}  // namespace sorvel
