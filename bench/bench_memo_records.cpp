// 10k records each with a 200-byte memo appended in exclusive use, left to the system's cache
// and with synchronous writes (every write on disk before it returns); records per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/file_io.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "memo/Memo.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 10'000;
const std::string kTable = "bench-memo-records.dbf";

void MakeEmptyTable() {
  std::vector<FieldDescriptor> fields = {{"title", 'C', 20, 0, 0}, {"plot", 'M', 10, 0, 0}};
  DbfFile dbf;
  CreateDbf(dbf, kTable, fields);
}

std::string Plot() {
  std::string text;
  while (text.size() < 200) text += "A young composer's rivalry with Mozart.\r\n";
  text.resize(200);
  return text;
}

void BM_AppendRecordsWithMemos(benchmark::State& state) {
  const bool synchronous = state.range(0) != 0;
  const std::string plot = Plot();
  StartSorvel();
  error_state.CheckErrors = false;
  for (auto _ : state) {
    state.PauseTiming();
    MakeEmptyTable();
    USE(kTable + " EXCLUSIVE");
    if (error_state.ErrorCode != 0) {
      state.SkipWithError("USE failed");
      return;
    }
    ClearRecord();
    file_settings.synchronous_writes = synchronous;
    state.ResumeTiming();
    for (uint32_t n = 1; n <= kRecords; ++n) {
      const int32_t block = WriteMemo(plot, true);
      std::memcpy(FieldAddress(2), &block, sizeof block);
      APPEND();
    }
    state.PauseTiming();
    file_settings.synchronous_writes = false;
    if (error_state.ErrorCode != 0) state.SkipWithError(error_state.ErrorMessage.c_str());
    CloseArea();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  std::remove(kTable.c_str());
  std::remove("bench-memo-records.dbt");
}
BENCHMARK(BM_AppendRecordsWithMemos)->ArgName("sync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
