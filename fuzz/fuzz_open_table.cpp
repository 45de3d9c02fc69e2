// Opens arbitrary bytes as a table, reads every record, rewrites the first and closes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/svcommon.h"
#include "engine/svdbflow.h"

namespace {

// Writes the input out as a table file and takes it through open, read, rewrite, append, flag
// change and close. Results are not compared; a run fails only by crashing or hanging. The process
// id in the name keeps parallel runs apart.
const std::string& TableName() {
  static const std::string name = [] {
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/sorvel-fuzz-" + std::to_string(getpid()) + ".dbf";
  }();
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvel;
  error_state = ErrorState{};
  error_state.CheckErrors = false;
  FILE* out = std::fopen(TableName().c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  DbfFile dbf;
  dbf.file_name = TableName();
  // The last byte is both file content and the switch for this setting.
  dbf_open_settings.compute_record_count = size > 0 && (data[size - 1] & 1);
  OpenDbf(dbf);
  if (error_state.ErrorCode != 0) return 0;
  dbf.oem_codepage = true;
  for (uint32_t n = 1; n <= dbf.record_count; ++n) {
    GetDbfRecord(dbf, n);
    if (error_state.ErrorCode != 0) break;
  }
  if (dbf.record_count > 0) {
    GetDbfRecord(dbf, 1);
    // The record is written back only after a clean read has filled it.
    if (error_state.ErrorCode == 0) PutDbfRecord(dbf, 1);
  }
  // Reached even when reading stopped at an error.
  AppendDbfRecord(dbf);
  SetProductionIndexFlag(dbf, true);
  CloseDbf(dbf);
  return 0;
}
