// Opens arbitrary bytes as a table in a workarea and walks it: forward and backward with deleted
// records shown and hidden, GO to every record, each one through the typed record and back; then
// appends and rewrites a record, and the table must read back with nothing lost.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace {

const std::string& TableName() {
  static const std::string name = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sorvel-fuzz-use-" + std::to_string(getpid()) +
           ".dbf";
  }();
  return name;
}

void CheckPosition() {
  using namespace sorvel;
  const Workarea* area = CurrentWorkarea();
  if (!area) std::abort();
  if (area->dbf.current_record > area->dbf.record_count + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  EnsureStarted();
  error_state = ErrorState{};
  error_state.CheckErrors = false;
  FILE* out = std::fopen(TableName().c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  const uint8_t options = size > 0 ? data[size - 1] : 0;
  dbf_open_settings.compute_record_count = options & 1;
  USE(TableName() + ((options & 2) ? " EXCLUSIVE" : ""));
  if (error_state.ErrorCode != 0) return 0;
  SetIgnoreDel(options & 4);
  int steps = 0;
  for (GoTop(); !dEOF() && error_state.ErrorCode == 0 && steps < 1000; SKIP(1), ++steps) {
    CheckPosition();
    TypedToRecord();
    RecordToTyped();
  }
  for (GoBottom(); !dBOF() && error_state.ErrorCode == 0 && steps < 2000; SKIP(-1), ++steps) {
    CheckPosition();
  }
  for (int32_t n = -1; n <= int64_t{RecCount()} + 1 && n < 200; ++n) {
    error_state.ErrorCode = 0;
    GO(n);
    CheckPosition();
    ClearRecord();
    TypedToRecord();
  }
  // One append and one replace: each fails with a code, or the table reads back with the record
  // added and every old one still there.
  error_state.ErrorCode = 0;
  const uint32_t before = RecCount();
  bool appended = false;
  if ((options & 2) || ALock()) {
    ClearRecord();
    APPEND();
    appended = error_state.ErrorCode == 0;
    Unlock();
  }
  error_state.ErrorCode = 0;
  GO(1);
  if (error_state.ErrorCode == 0 && ((options & 2) || RLock())) {
    REPLACE();
    Unlock();
  }
  error_state.ErrorCode = 0;
  CloseArea();
  if (error_state.ErrorCode != 0) return 0;
  USE(TableName() + ((options & 2) ? " EXCLUSIVE" : ""));
  if (error_state.ErrorCode != 0) std::abort();
  const uint32_t after = RecCount();
  if (appended ? after < before + 1 : after < before) std::abort();
  if (appended) {
    GO(static_cast<int32_t>(before + 1));
    if (error_state.ErrorCode != 0) std::abort();
  }
  error_state.ErrorCode = 0;
  CloseArea();
  dbf_open_settings.compute_record_count = false;
  return 0;
}
