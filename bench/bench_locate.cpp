// Locate of a value no record holds in a million-record table: a full scan of one field, as a
// prefix, case-insensitive and contained search, in exclusive and in shared use; records per
// second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/dbf4_locate.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 1'000'000;
const std::string kTable = "bench-locate.dbf";

// The movie table with a million records, written in one go.
void MakeTable() {
  std::vector<FieldDescriptor> fields = {
      {"title", 'C', 20, 0, 0},  {"year", 'N', 4, 0, 0},   {"color", 'L', 1, 0, 0},
      {"runtime", 'N', 3, 0, 0}, {"stars", 'C', 50, 0, 0}, {"director", 'C', 20, 0, 0},
      {"plot", 'M', 10, 0, 0},   {"premiere", 'D', 8, 0, 0}};
  DbfFile dbf;
  CreateDbf(dbf, kTable, fields);
  std::fstream file(kTable, std::ios::in | std::ios::out | std::ios::binary);
  char header[32];
  file.read(header, sizeof header);
  const uint16_t header_length = static_cast<uint8_t>(header[8]) | (static_cast<uint8_t>(header[9]) << 8);
  const uint16_t record_length = static_cast<uint8_t>(header[10]) | (static_cast<uint8_t>(header[11]) << 8);
  std::string records;
  records.reserve(static_cast<size_t>(kRecords) * record_length + 1);
  for (uint32_t n = 0; n < kRecords; ++n) {
    char record[256];
    std::snprintf(record, sizeof record, " %-20.20s%4u%c%3u%-50.50s%-20.20s%10u%04u%02u%02u",
                  n % 3 ? "AMADEUS" : "CASABLANCA", 1900 + n % 120, n % 2 ? 'T' : 'F',
                  60 + n % 140, "F. Murray Abraham, Tom Hulce", "Milos Forman", 0u,
                  1900 + n % 120, 1 + n % 12, 1 + n % 28);
    records.append(record, record_length);
  }
  records.push_back(0x1A);
  file.seekp(header_length);
  file.write(records.data(), static_cast<std::streamsize>(records.size()));
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<char>(kRecords >> (8 * i));
  file.seekp(0);
  file.write(header, sizeof header);
}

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
