// Appends with three open tags in shared use, a batch under one held append lock as an import or
// a batch APPEND makes it, against the same appends in exclusive use; records per second. The
// timed span ends with the table closed, so that nothing written late escapes the clock.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/movie_table.h"
#include "bench/movie_records.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "index/svndx.h"

namespace {

using namespace sorvel;
using bench::SetText;

constexpr uint32_t kStartRecords = 100'000;
constexpr uint32_t kAppends = 100'000;
const std::string kTable = "bench-shared-appends.dbf";

const std::vector<TagDefinition> kThreeTags = {{"TITLE", "TITLE", "", false, false},
                                               {"YEAR", "YEAR", "", true, false},
                                               {"DIRECTOR", "DIRECTOR", "YEAR>1950", false, true}};

void BM_AppendWithThreeTagsUnderOneLock(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  StartSorvel();
  error_state.CheckErrors = false;
  for (auto _ : state) {
    state.PauseTiming();
    bench::WriteMovieTable(kTable, kStartRecords, 0);
    Select(1);
    USE(kTable + " EXCLUSIVE");
    MakeIndex(kThreeTags, "");
    CloseArea();
    state.ResumeTiming();
    USE(kTable + (exclusive ? " EXCLUSIVE" : ""));
    SetIndexTo("");
    if (error_state.ErrorCode != 0 || (!exclusive && !ALock())) {
      state.SkipWithError("USE or ALock failed");
      return;
    }
    char text[32];
    for (uint32_t n = 1; n <= kAppends; ++n) {
      const uint32_t mixed = n * 2246822519u;
      ClearRecord();
      std::snprintf(text, sizeof text, "NEW%015u", mixed % 900000000u);
      SetText(1, text);
      const int32_t year = static_cast<int32_t>(1900 + mixed % 120);
      std::memcpy(FieldAddress(2), &year, 4);
      std::snprintf(text, sizeof text, "D%08X", mixed);
      SetText(6, text);
      APPEND();
    }
    if (error_state.ErrorCode != 0) state.SkipWithError(error_state.ErrorMessage.c_str());
    if (!exclusive) Unlock();
    CloseArea();
  }
  state.counters["records/s"] =
      benchmark::Counter(double(kAppends) * double(state.iterations()), benchmark::Counter::kIsRate);
  std::remove(kTable.c_str());
  std::remove("bench-shared-appends.mdx");
  std::remove("bench-shared-appends.dbt");
}
BENCHMARK(BM_AppendWithThreeTagsUnderOneLock)->ArgName("exclusive")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
