// 10k records each with a 200-byte memo appended in exclusive use, left to the system's cache
// and with synchronous writes (every write on disk before it returns); records per second, and
// as x_pascal the ratio to the 33k records/s of the Pascal dataset library measured beside us
// (the goal: 3x). On the lead's machine, sync:0 went from 89.5k/s (2.7x; five writes and a stat
// per record) to about 250k/s (7.5x; one write for the memo, one for the record).
#include <benchmark/benchmark.h>

#include <chrono>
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
constexpr double kPascalRecordsPerSecond = 33'000;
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
  std::chrono::duration<double> timed{0};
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
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t n = 1; n <= kRecords; ++n) {
      const int32_t block = WriteMemo(plot, true);
      std::memcpy(FieldAddress(2), &block, sizeof block);
      APPEND();
    }
    timed += std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    file_settings.synchronous_writes = false;
    if (error_state.ErrorCode != 0) state.SkipWithError(error_state.ErrorMessage.c_str());
    CloseArea();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["x_pascal"] = static_cast<double>(state.iterations() * kRecords) / timed.count() /
                               kPascalRecordsPerSecond;
  std::remove(kTable.c_str());
  std::remove("bench-memo-records.dbt");
}
BENCHMARK(BM_AppendRecordsWithMemos)->ArgName("sync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
