// Record reads and appends straight on the table file layer, records per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/svcommon.h"
#include "engine/svdbflow.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 1'000'000;

std::vector<FieldDescriptor> MovieFields() {
  return {{"title", 'C', 20, 0, 0},  {"year", 'N', 4, 0, 0},   {"color", 'L', 1, 0, 0},
          {"runtime", 'N', 3, 0, 0}, {"stars", 'C', 50, 0, 0}, {"director", 'C', 20, 0, 0},
          {"plot", 'M', 10, 0, 0},   {"premiere", 'D', 8, 0, 0}};
}

const std::string kTable = "bench-movie.dbf";

void FillTable(uint32_t records) {
  std::vector<FieldDescriptor> fields = MovieFields();
  DbfFile dbf;
  CreateDbf(dbf, kTable, fields);
  dbf.file_name = kTable;
  OpenDbf(dbf);
  std::string record = " AMADEUS             1984T160F. Murray Abraham                                 Milos Forman                 019840919";
  record.resize(dbf.record_length, ' ');
  std::copy(record.begin(), record.end(), dbf.record.begin());
  for (uint32_t n = 0; n < records; ++n) AppendDbfRecord(dbf);
  CloseDbf(dbf);
}

void BM_AppendRecords(benchmark::State& state) {
  for (auto _ : state) FillTable(kRecords);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AppendRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadEveryRecord(benchmark::State& state) {
  FillTable(kRecords);
  DbfFile dbf;
  dbf.file_name = kTable;
  OpenDbf(dbf);
  dbf.oem_codepage = true;
  for (auto _ : state) {
    for (uint32_t n = 1; n <= dbf.record_count; ++n) GetDbfRecord(dbf, n);
  }
  state.SetItemsProcessed(state.iterations() * dbf.record_count);
  CloseDbf(dbf);
  std::remove(kTable.c_str());
  std::remove("bench-movie.dbt");
}
BENCHMARK(BM_ReadEveryRecord)->Unit(benchmark::kMillisecond);

}  // namespace
