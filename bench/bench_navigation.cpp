// Natural-order scan through a workarea: GoTop, then SKIP 1 to the end, reading every field of
// the typed record, in exclusive and in shared use; records per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 1'000'000;
const std::string kTable = "bench-navigation.dbf";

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
                  60 + n % 140, "F. Murray Abraham, Tom Hulce", "Milos Forman", n % 7,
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

}  // namespace
