// Building and keeping indexes: one C(20) tag over a million records, three tags at once, appends
// with three open tags (exclusive, records per second), and the peak memory of building ten
// million keys under the default budget, measured in a child process (ru_maxrss).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/movie_records.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "index/key_sorter.h"
#include "index/svndx.h"
#include "support/table_bytes.h"

namespace {

using namespace sorvel;
using bench::SetText;

const std::string kTable = "bench-index.dbf";
const std::string kIndex = "bench-index.mdx";

// TITLE C(20), YEAR N(4), CODE C(8): written straight to the file, `records` of them.
void WriteTable(uint32_t records) {
  // The header is built for a table without records, so the count has to be filled in below.
  test::Bytes header = test::StandardTable(0x03, {{"TITLE", 'C', 20}, {"YEAR", 'N', 4}, {"CODE", 'C', 8}}, {});
  header.pop_back();  // the end-of-file byte goes after the records
  // In a dBASE header the record count is the 32-bit little-endian number at offset 4; the copy
  // takes the machine's own byte order, so it counts on a little-endian one.
  std::memcpy(header.data() + 4, &records, 4);
  std::ofstream out(kTable, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  std::string block;
  char record[64];
  for (uint32_t n = 1; n <= records; ++n) {
    // Multiplying by an odd constant modulo 2^32 gives a different value for each n, in scattered
    // order, so CODE is unique and the keys do not arrive sorted. For n = 1, mixed is 2654435761:
    // the title is TITLE000000854435761, the year 1901 and the code 9E3779B1.
    const uint32_t mixed = n * 2654435761u;
    std::snprintf(record, sizeof record, " TITLE%015u%4u%08X", mixed % 900000000u, 1900 + mixed % 120, mixed);
    // A record is 33 bytes: the leading space that marks it as not deleted, then 20 for TITLE, 4
    // for YEAR and 8 for CODE. The length is given so that the terminating zero stays out of the
    // file.
    block.append(record, 33);
    // Records go out in blocks of about 1 MiB. A block holds whole records only, so it is written
    // at 31,776 records, or 1,048,608 bytes.
    if (block.size() >= (1u << 20)) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  // The end-of-file byte taken off the header goes in here, and the last, partly filled block is
  // written with it. With zero records the file is just the header and this byte.
  block.push_back('\x1a');
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

const std::vector<TagDefinition> kOneTag = {{"TITLE", "TITLE", "", false, false}};
const std::vector<TagDefinition> kThreeTags = {{"TITLE", "TITLE", "", false, false},
                                               {"YEAR", "YEAR", "", true, false},
                                               {"CODE", "CODE", "YEAR>1950", false, true}};

bool Open(benchmark::State& state) {
  StartSorvel();
  error_state.CheckErrors = false;
  Select(1);
  USE(kTable + " EXCLUSIVE");
  if (error_state.ErrorCode == 0) return true;
  state.SkipWithError("USE failed");
  return false;
}

// Writing and opening the table happen before the loop, so the time covers MakeIndex alone. Each
// iteration builds the same tags again over the same open table.
void Build(benchmark::State& state, const std::vector<TagDefinition>& tags) {
  const auto records = static_cast<uint32_t>(state.range(0));
  WriteTable(records);
  if (!Open(state)) return;
  for (auto _ : state) {
    if (!MakeIndex(tags, "")) state.SkipWithError(error_state.ErrorMessage.c_str());
  }
  state.counters["records/s"] = benchmark::Counter(double(records) * double(state.iterations()), benchmark::Counter::kIsRate);
  // The areas are closed first, so that the table and its index are no longer in use when they are
  // removed.
  CloseAllAreas();
  std::remove(kTable.c_str());
  std::remove(kIndex.c_str());
}

void BM_BuildOneTag(benchmark::State& state) { Build(state, kOneTag); }
BENCHMARK(BM_BuildOneTag)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildThreeTags(benchmark::State& state) { Build(state, kThreeTags); }
BENCHMARK(BM_BuildThreeTags)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppendWithThreeTags(benchmark::State& state) {
  WriteTable(100'000);
  if (!Open(state)) return;
  MakeIndex(kThreeTags, "");
  SetIndexTo("");
  uint32_t n = 0;
  char text[32];
  for (auto _ : state) {
    ++n;
    // A different odd multiplier from the one in WriteTable scatters the new keys in another
    // order. Their titles begin with NEW, which in byte order comes before TITLE, so they gather
    // ahead of the titles already in the table.
    const uint32_t mixed = n * 2246822519u;
    ClearRecord();
    std::snprintf(text, sizeof text, "NEW%015u", mixed % 900000000u);
    SetText(1, text);
    const int32_t year = static_cast<int32_t>(1900 + mixed % 120);
    // The record buffer takes YEAR as a 4-byte integer, not as digits. memcpy stores it whatever
    // the alignment of the field's address.
    std::memcpy(FieldAddress(2), &year, 4);
    std::snprintf(text, sizeof text, "%08X", mixed);
    SetText(3, text);
    APPEND();
  }
  // The error is looked at once, after the loop, which keeps the check out of the time per append.
  if (error_state.ErrorCode != 0) state.SkipWithError(error_state.ErrorMessage.c_str());
  state.counters["records/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  CloseAllAreas();
  std::remove(kTable.c_str());
  std::remove(kIndex.c_str());
}
// The fixed count lets the table grow from 100,000 to 300,000 records in each run. A count chosen
// by the library would change the size of the indexes, and with it the cost of an append.
BENCHMARK(BM_AppendWithThreeTags)->Iterations(200'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// On Linux ru_maxrss is in KiB. It is the highest resident size the process has reached, so it
// never goes down when memory is given back.
long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The growth of the peak resident size while ten million keys are built, against the budget.
void BM_BuildPeakMemory(benchmark::State& state) {
  const auto records = static_cast<uint32_t>(state.range(0));
  WriteTable(records);
  for (auto _ : state) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return state.SkipWithError("pipe");
    // Since the peak cannot be reset, the build gets a process of its own. The child takes its
    // peak before and after MakeIndex and sends the difference through the pipe, with -1 standing
    // for a failed build.
    const pid_t child = fork();
    if (child == 0) {
      StartSorvel();
      error_state.CheckErrors = false;
      USE(kTable + " EXCLUSIVE");
      const long before = PeakKiB();
      const bool made = MakeIndex(kOneTag, "");
      const long growth[2] = {made ? PeakKiB() - before : -1, before};
      if (write(pipe_ends[1], growth, sizeof growth) != sizeof growth) _exit(2);
      // _exit leaves without running the exit handlers or flushing the stdio buffers that the
      // child copied from the benchmark process.
      _exit(0);
    }
    long growth[2] = {-1, 0};
    if (read(pipe_ends[0], growth, sizeof growth) != sizeof growth) growth[0] = -1;
    // Waiting reaps the child, so none is left behind as a zombie.
    waitpid(child, nullptr, 0);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    if (growth[0] < 0) return state.SkipWithError("build failed");
    // The growth arrives in KiB and the budget is in bytes, hence one division by 1024 here and
    // two below.
    state.counters["peak_growth_MiB"] = double(growth[0]) / 1024.0;
    state.counters["budget_MiB"] = double(mdx::index_build_settings.memory_budget) / (1024.0 * 1024.0);
  }
  std::remove(kTable.c_str());
  std::remove(kIndex.c_str());
}
BENCHMARK(BM_BuildPeakMemory)->Arg(2'000'000)->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
