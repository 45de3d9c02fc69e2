// The conversion between the record buffer and the typed record alone, on a movie record in
// memory: filling the typed record (every move), and building the record from it with new values
// (APPEND) and with the values it already shows (REPLACE of an unchanged record). Records per
// second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/svdbflow.h"
#include "engine/typed_record.h"

namespace {

using namespace sorvel;

const std::vector<FieldDescriptor> kFields = {
    {"title", 'C', 20, 0, 1},     {"year", 'N', 4, 0, 21},      {"color", 'L', 1, 0, 25},
    {"runtime", 'N', 3, 0, 26},   {"stars", 'C', 50, 0, 29},    {"director", 'C', 20, 0, 79},
    {"plot", 'M', 10, 0, 99},     {"premiere", 'D', 8, 0, 109}, {"rating", 'N', 5, 2, 117}};
// A movie record: its fields at the offsets above, as the table holds them.
std::string MovieRecord(const char* year, char color, const char* premiere) {
  char record[160];
  std::snprintf(record, sizeof record, " %-20s%4s%c%3d%-50s%-20s%10d%8s%5s", "AMADEUS", year, color,
                160, "F. Murray Abraham, Tom Hulce", "Milos Forman", 72, premiere, "8.40");
  return record;
}
const std::string kRecord = MovieRecord("1984", 'T', "19840919");

void BM_RecordToTyped(benchmark::State& state) {
  const TypedLayout layout = LayoutOf(kFields);
  std::vector<uint8_t> record(kRecord.begin(), kRecord.end());
  std::vector<uint8_t> typed(layout.size), inexact(kFields.size());
  for (auto _ : state) {
    RecordToTyped(layout, record.data(), typed.data(), inexact.data());
    benchmark::DoNotOptimize(typed.data());
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordToTyped);

// changed: 1, each write a record whose numbers, logical and date differ from the buffer's, as
// APPEND after the previous record; 0, the values the buffer holds.
void BM_TypedToRecord(benchmark::State& state) {
  const bool changed = state.range(0) != 0;
  const TypedLayout layout = LayoutOf(kFields);
  std::vector<uint8_t> record(kRecord.begin(), kRecord.end());
  std::vector<uint8_t> typed(layout.size), other(layout.size);
  RecordToTyped(layout, record.data(), typed.data(), nullptr);
  const std::string next = MovieRecord("1985", 'F', "19850101");
  RecordToTyped(layout, reinterpret_cast<const uint8_t*>(next.data()), other.data(), nullptr);
  bool flip = false;
  for (auto _ : state) {
    const std::vector<uint8_t>& values = changed && (flip = !flip) ? other : typed;
    TypedToRecord(layout, values.data(), record.data());
    benchmark::DoNotOptimize(record.data());
  }
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TypedToRecord)->ArgName("changed")->Arg(1)->Arg(0);

}  // namespace
