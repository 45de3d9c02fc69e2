// usvcds: TSvCDataSet, the table dataset with its published properties, the read-only switch and
// two field accessors.
#pragma once

#include <string>

#include "components/ucommon.h"

namespace sorvel {

class TSvCDataSet : public TSvDataSet {
 public:
  using TSvDataSet::TSvDataSet;

  bool ReadOnly = false;

  // After an index search moved the engine: the last record when it found nothing, else the
  // record it stands on.
  void SyncAfterSeek();
  // The field found by the first 10 characters of the name ("Field 'X' not found" otherwise).
  bool FieldAsBoolean(const std::string& name);
  int FieldAsInteger(const std::string& name);

 protected:
  bool GetCanModify() override { return !ReadOnly; }
};

}  // namespace sorvel
