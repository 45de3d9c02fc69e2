// Changing records through a workarea: APPEND of a million records in exclusive use and in shared
// use (the append lock held throughout), and REPLACE of random records each under its own RLock;
// records per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/movie_records.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace {

using namespace sorvel;
using bench::FillMovie;
using bench::SetInt;

constexpr uint32_t kRecords = 1'000'000;
const std::string kTable = "bench-editing.dbf";

void MakeEmptyTable() { bench::CreateEmptyMovieTable(kTable); }

// Both benchmarks open the table through here, so they share one setup. With CheckErrors off, a
// failed USE shows itself in error_state.ErrorCode; the benchmark is then marked as skipped, and
// false tells the caller to return before it touches any record.
bool OpenTable(benchmark::State& state, bool exclusive) {
  StartSorvel();
  error_state.CheckErrors = false;
  USE(kTable + (exclusive ? " EXCLUSIVE" : ""));
  if (error_state.ErrorCode == 0) return true;
  state.SkipWithError("USE failed");
  return false;
}

void Finish() {
  CloseArea();
  std::remove(kTable.c_str());
}

// The argument selects the mode: 1 opens the table EXCLUSIVE, 0 opens it shared. Each iteration
// starts from an empty table made with the clock stopped, so no pass appends to the records of the
// one before.
void BM_Append(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  int64_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MakeEmptyTable();
    if (!OpenTable(state, exclusive)) return;
    ClearRecord();
    state.ResumeTiming();
    if (!ALock()) {
      state.SkipWithError("ALock failed");
      return;
    }
    for (uint32_t n = 1; n <= kRecords; ++n) {
      FillMovie(n);
      APPEND();
    }
    Unlock();
    // Closing is inside the timed part, so work put off until the close counts towards the append
    // rate; removing the file does not.
    CloseArea();
    records += kRecords;
    state.PauseTiming();
    Finish();
    state.ResumeTiming();
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Append)->ArgName("exclusive")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ReplaceUnderRLock(benchmark::State& state) {
  constexpr uint32_t kTableRecords = 100'000;
  MakeEmptyTable();
  if (!OpenTable(state, false)) return;
  ClearRecord();
  ALock();
  for (uint32_t n = 1; n <= kTableRecords; ++n) {
    FillMovie(n);
    APPEND();
  }
  Unlock();
  // The fixed seed makes each run visit the same sequence of records.
  std::mt19937 random(42);
  // The range includes both ends, as record numbers run from 1 to kTableRecords.
  std::uniform_int_distribution<int32_t> pick(1, kTableRecords);
  int64_t records = 0;
  for (auto _ : state) {
    GO(pick(random));
    if (!RLock()) {
      state.SkipWithError("RLock failed");
      break;
    }
    // The value runs from 0 to 199 and then starts over, so two replacements in a row never write
    // the same number; the 201st writes 0 again.
    SetInt(4, static_cast<int32_t>(records % 200));
    REPLACE();
    // Releasing the lock here makes the next iteration pay for a lock of its own.
    UnlockRec(kUnlockAll);
    ++records;
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  Finish();
}
BENCHMARK(BM_ReplaceUnderRLock);

}  // namespace
