// Natural-order scan through a workarea: GoTop, then SKIP 1 to the end, reading every field of
// the typed record, or only one, in exclusive and in shared use; and, for the limit such a scan
// approaches, every record read on the table file layer alone in exclusive use. Records per
// second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/movie_table.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "engine/file_io.h"
#include "engine/svdbflow.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 1'000'000;
const std::string kTable = "bench-navigation.dbf";

void MakeTable() { bench::WriteMovieTable(kTable, kRecords, 7); }

int64_t Int32At(const uint8_t* slot) {
  int32_t value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

void BM_NaturalScan(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  StartSorvel();
  MakeTable();
  USE(kTable + (exclusive ? " EXCLUSIVE" : ""));
  if (error_state.ErrorCode != 0) {
    state.SkipWithError("USE failed");
    return;
  }
  std::vector<uint8_t*> slots;
  for (int n = 1; n <= FieldCount(); ++n) slots.push_back(FieldAddress(n));
  const uint8_t *title = slots[0], *year = slots[1], *color = slots[2], *runtime = slots[3],
                *stars = slots[4], *director = slots[5], *plot = slots[6], *premiere = slots[7];
  int64_t records = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (GoTop(); !dEOF(); SKIP(1)) {
      sum += title[1] + title[0] + Int32At(year) + color[0] + Int32At(runtime) + stars[20] +
             director[1] + Int32At(plot) + premiere[1] + premiere[0];
      ++records;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  CloseArea();
  std::remove(kTable.c_str());
  std::remove("bench-navigation.dbt");
}
BENCHMARK(BM_NaturalScan)->ArgName("exclusive")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Navigation that shows one field: the title of every record.
void BM_NaturalScanOneField(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  StartSorvel();
  MakeTable();
  USE(kTable + (exclusive ? " EXCLUSIVE" : ""));
  if (error_state.ErrorCode != 0) {
    state.SkipWithError("USE failed");
    return;
  }
  const uint8_t* title = FieldAddress(1);
  int64_t records = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (GoTop(); !dEOF(); SKIP(1)) {
      sum += title[1];
      ++records;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  CloseArea();
  std::remove(kTable.c_str());
  std::remove("bench-navigation.dbt");
}
BENCHMARK(BM_NaturalScanOneField)
    ->ArgName("exclusive")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// The records as the workarea reads them in exclusive use (from the file's view, OEM text turned
// to ANSI), without a workarea or a typed record.
void BM_ReadRecordsExclusive(benchmark::State& state) {
  StartSorvel();
  MakeTable();
  DbfFile dbf;
  dbf.file_name = kTable;
  const uint8_t mode = file_settings.file_mode;
  file_settings.file_mode = kAccessReadWrite | kShareDenyAll;
  OpenDbf(dbf);
  file_settings.file_mode = mode;
  if (error_state.ErrorCode != 0) {
    state.SkipWithError("OpenDbf failed");
    return;
  }
  dbf.oem_codepage = true;
  SetReadAhead(dbf, true);
  int64_t records = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (uint32_t n = 1; n <= dbf.record_count; ++n) {
      GetDbfRecord(dbf, n);
      sum += dbf.record[1];
    }
    records += dbf.record_count;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  CloseDbf(dbf);
  std::remove(kTable.c_str());
  std::remove("bench-navigation.dbt");
}
BENCHMARK(BM_ReadRecordsExclusive)->Unit(benchmark::kMillisecond);

}  // namespace
