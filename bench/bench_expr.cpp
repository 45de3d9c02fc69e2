// Expression evaluation: evaluations per second of three typical index keys and conditions, first
// on records already in memory (the evaluator alone), then while scanning a table with SKIP.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "expr/SvParser.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 100'000;
const std::string kTable = "bench-expr.dbf";
const char* const kExpressions[] = {"UPPER(TITLE)", "DTOS(PREMIERE)+TITLE",
                                    "YEAR > 1950 .AND. .NOT. DELETED()"};

// The movie table, opened in workarea 1.
void OpenMovies() {
  static bool made = false;
  StartSorvel();
  if (!made) {
    std::vector<FieldDescriptor> fields = {{"title", 'C', 20, 0, 0}, {"year", 'N', 4, 0, 0},
                                           {"color", 'L', 1, 0, 0},  {"runtime", 'N', 3, 0, 0},
                                           {"stars", 'C', 50, 0, 0}, {"director", 'C', 20, 0, 0},
                                           {"plot", 'M', 10, 0, 0},  {"premiere", 'D', 8, 0, 0}};
    DbfFile created;
    CreateDbf(created, kTable, fields);
    CloseDbf(created);
    USE(kTable + " EXCLUSIVE");
    DbfFile& dbf = CurrentWorkarea()->dbf;
    for (uint32_t n = 0; n < kRecords; ++n) {
      char record[256];
      std::snprintf(record, sizeof record, "%c%-20.20s%4u%c%3u%-50.50s%-20.20s%10u%04u%02u%02u",
                    n % 10 ? ' ' : '*', n % 3 ? "Amadeus" : "Casablanca", 1900 + n % 120,
                    n % 2 ? 'T' : 'F', 60 + n % 140, "A. Actor, B. Actor", "C. Director", 0u,
                    1900 + n % 120, 1 + n % 12, 1 + n % 28);
      std::memcpy(dbf.record.data(), record, dbf.record_length);
      AppendDbfRecord(dbf);
    }
    CloseArea();
    made = true;
  }
  Select(1);
  if (!CurrentWorkarea()) USE(kTable + " EXCLUSIVE");
}

// The evaluator alone: each evaluation on the next of 1000 records held in memory.
void BM_Evaluate(benchmark::State& state) {
  OpenMovies();
  DbfFile& dbf = CurrentWorkarea()->dbf;
  std::vector<std::vector<uint8_t>> records;
  for (GoTop(); !dEOF() && records.size() < 1000; SKIP(1)) records.push_back(dbf.record);
  CompiledExpr* handle = AssignExpr(kExpressions[state.range(0)]);
  size_t next = 0;
  for (auto _ : state) {
    std::memcpy(dbf.record.data(), records[next].data(), dbf.record.size());
    next = next + 1 == records.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(Evaluate(handle));
  }
  state.SetLabel(kExpressions[state.range(0)]);
  state.SetItemsProcessed(state.iterations());
  FreeExpr(handle);
}
BENCHMARK(BM_Evaluate)->DenseRange(0, 2);

// A whole table: GoTop, then SKIP 1 to the end, evaluating on every record.
void BM_ScanAndEvaluate(benchmark::State& state) {
  OpenMovies();
  CompiledExpr* handle = AssignExpr(kExpressions[state.range(0)]);
  int64_t evaluations = 0;
  for (auto _ : state) {
    for (GoTop(); !dEOF(); SKIP(1)) {
      benchmark::DoNotOptimize(Evaluate(handle));
      ++evaluations;
    }
  }
  state.SetLabel(kExpressions[state.range(0)]);
  state.SetItemsProcessed(evaluations);
  FreeExpr(handle);
}
BENCHMARK(BM_ScanAndEvaluate)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
