// Locate of a value no record holds in a million-record table: a full scan of one field, as a
// prefix, case-insensitive and contained search, in exclusive and in shared use; records per
// second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/movie_table.h"
#include "engine/dbf4.h"
#include "engine/dbf4_locate.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 1'000'000;
const std::string kTable = "bench-locate.dbf";

void MakeTable() { bench::WriteMovieTable(kTable, kRecords, 0); }

void BM_LocateAbsent(benchmark::State& state, const char* field_words, const char* text) {
  const bool exclusive = state.range(0) != 0;
  StartSorvel();
  MakeTable();
  USE(kTable + (exclusive ? " EXCLUSIVE" : ""));
  if (error_state.ErrorCode != 0) {
    state.SkipWithError("USE failed");
    return;
  }
  int64_t records = 0;
  for (auto _ : state) {
    GoTop();
    if (Locate(field_words, text)) state.SkipWithError("found a value that is not there");
    records += RecCount();
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  CloseArea();
  std::remove(kTable.c_str());
}
BENCHMARK_CAPTURE(BM_LocateAbsent, prefix, "director", "Stanley Kubrick")
    ->ArgName("exclusive")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocateAbsent, nocase, "director NOCASE", "STANLEY KUBRICK")
    ->ArgName("exclusive")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocateAbsent, contained, "stars CONTAINED", "Kubrick")
    ->ArgName("exclusive")->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
