// Natural-order scan through a workarea: GoTop, then SKIP 1 to the end, reading every field of
// the typed record, or only one, in exclusive and in shared use, with every slot converted on
// each move or each slot when it is read (convert-on-read); and, for the limit such a scan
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

// Opens the movie table; false after reporting the failure. With `lazy` the workarea converts
// each slot when it is read.
bool OpenMovieTable(benchmark::State& state, bool exclusive, bool lazy) {
  StartSorvel();
  MakeTable();
  USE(kTable + (exclusive ? " EXCLUSIVE" : ""));
  if (error_state.ErrorCode != 0) {
    state.SkipWithError("USE failed");
    return false;
  }
  SetConvertOnRead(lazy);
  return true;
}

void Finish(benchmark::State& state, int64_t records) {
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  CloseArea();
  std::remove(kTable.c_str());
  std::remove("bench-navigation.dbt");
}

// Exclusive and shared use, each with every slot converted on a move and converted on read.
void UsesAndModes(benchmark::internal::Benchmark* family) {
  family->ArgNames({"exclusive", "lazy"})->Unit(benchmark::kMillisecond);
  for (int exclusive : {1, 0}) {
    for (int lazy : {0, 1}) family->Args({exclusive, lazy});
  }
}

// Every field of every record. Eager, through the slot addresses taken once, as callers of the
// default mode do; lazy, through a FieldAddress call per field and record, as its contract asks.
void BM_NaturalScan(benchmark::State& state) {
  const bool lazy = state.range(1) != 0;
  if (!OpenMovieTable(state, state.range(0) != 0, lazy)) return;
  std::vector<uint8_t*> kept;
  for (int n = 1; n <= FieldCount(); ++n) kept.push_back(FieldAddress(n));
  auto slot = [&](int n) -> const uint8_t* { return lazy ? FieldAddress(n) : kept[n - 1]; };
  int64_t records = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (GoTop(); !dEOF(); SKIP(1)) {
      const uint8_t *title = slot(1), *year = slot(2), *color = slot(3), *runtime = slot(4),
                    *stars = slot(5), *director = slot(6), *plot = slot(7), *premiere = slot(8);
      sum += title[1] + title[0] + Int32At(year) + color[0] + Int32At(runtime) + stars[20] +
             director[1] + Int32At(plot) + premiere[1] + premiere[0];
      ++records;
    }
    benchmark::DoNotOptimize(sum);
  }
  Finish(state, records);
}
BENCHMARK(BM_NaturalScan)->Apply(UsesAndModes);

// Navigation that shows one field: the title of every record.
void BM_NaturalScanOneField(benchmark::State& state) {
  const bool lazy = state.range(1) != 0;
  if (!OpenMovieTable(state, state.range(0) != 0, lazy)) return;
  const uint8_t* kept = FieldAddress(1);
  int64_t records = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (GoTop(); !dEOF(); SKIP(1)) {
      sum += (lazy ? FieldAddress(1) : kept)[1];
      ++records;
    }
    benchmark::DoNotOptimize(sum);
  }
  Finish(state, records);
}
BENCHMARK(BM_NaturalScanOneField)->Apply(UsesAndModes);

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
    benchmark::DoNotOptimize(bench::ReadEveryRecord(dbf));
    records += dbf.record_count;
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  CloseDbf(dbf);
  std::remove(kTable.c_str());
  std::remove("bench-navigation.dbt");
}
BENCHMARK(BM_ReadRecordsExclusive)->Unit(benchmark::kMillisecond);

}  // namespace
