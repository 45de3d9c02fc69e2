// `sorvel dump` of a 1,000,000-record movie table, in natural order and in the order of a tag,
// run as the built tool with its output to /dev/null: records per second. Reading in tag order
// takes the index semaphore for every step (the tool opens tables shared); the goal is to stay
// within twice the time of the plain dump.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "movie_table.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 1'000'000;
const std::string kTable = "bench-dump.dbf";

bool Run(const std::string& arguments) {
  const std::string command = std::string(SORVEL_TOOL_PATH) + " " + arguments + " > /dev/null";
  return std::system(command.c_str()) == 0;
}

// The table and its index on PREMIERE, whose order visits the records all over the file; made once.
bool MadeTable() {
  static const bool made = [] {
    bench::WriteMovieTable(kTable, kRecords, 0);
    return Run("index " + kTable + " PREMIERE,F,F,PREMIERE '' --quiet");
  }();
  return made;
}

void Dump(benchmark::State& state, const std::string& options) {
  if (!MadeTable()) return state.SkipWithError("the table could not be made");
  for (auto _ : state) {
    if (!Run("dump " + kTable + options + " --quiet")) return state.SkipWithError("the dump failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

void BM_DumpNaturalOrder(benchmark::State& state) { Dump(state, ""); }
BENCHMARK(BM_DumpNaturalOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DumpTagOrder(benchmark::State& state) { Dump(state, " --order PREMIERE"); }
BENCHMARK(BM_DumpTagOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
