// The table file against shapelib and the plain limits of the machine, on the same million movie
// records: a shared natural scan (through the workarea, and through the file layer alone) against
// shapelib's attribute reads and tuple reads and against 64 KiB preads of the file; an exclusive
// create and append through the workarea against a plain C writer; shared appends under one
// append lock. Records per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <shapefil.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/movie_records.h"
#include "bench/movie_table.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"

namespace {

using namespace sorvel;
using bench::FillMovie;

constexpr uint32_t kRecords = 1'000'000;
const std::string kScanned = "bench-peers-scan.dbf";
const std::string kCreated = "bench-peers-create.dbf";

int64_t Int32At(const uint8_t* slot) {
  int32_t value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

void SetRate(benchmark::State& state, int64_t records) {
  state.counters["records_per_second"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

// Made once for every scan of the program.
void MakeScannedTable() {
  static bool made = false;
  if (made) return;
  bench::WriteMovieTable(kScanned, kRecords, 7);
  made = true;
}

void BM_SharedScanWorkarea(benchmark::State& state) {
  StartSorvel();
  MakeScannedTable();
  USE(kScanned);
  if (error_state.ErrorCode != 0) {
    state.SkipWithError("USE failed");
    return;
  }
  std::vector<uint8_t*> slots;
  for (int n = 1; n <= FieldCount(); ++n) slots.push_back(FieldAddress(n));
  int64_t records = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (GoTop(); !dEOF(); SKIP(1)) {
      sum += slots[0][1] + Int32At(slots[1]) + slots[2][0] + Int32At(slots[3]) + slots[4][20] +
             slots[5][1] + Int32At(slots[6]) + slots[7][1];
      ++records;
    }
    benchmark::DoNotOptimize(sum);
  }
  SetRate(state, records);
  CloseArea();
}
BENCHMARK(BM_SharedScanWorkarea)->Unit(benchmark::kMillisecond);

// The records alone, as the file layer reads them in shared use.
void BM_SharedScanFileLayer(benchmark::State& state) {
  MakeScannedTable();
  file_settings.file_mode = kAccessReadWrite | kShareDenyNone;
  DbfFile dbf;
  dbf.file_name = kScanned;
  OpenDbf(dbf);
  SetReadAhead(dbf, false);
  int64_t records = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench::ReadEveryRecord(dbf));
    records += dbf.record_count;
  }
  SetRate(state, records);
  CloseDbf(dbf);
  file_settings.file_mode = kAccessReadWrite;
}
BENCHMARK(BM_SharedScanFileLayer)->Unit(benchmark::kMillisecond);

// Every field of every record through shapelib's typed attribute reads.
void BM_ShapelibScanFields(benchmark::State& state) {
  MakeScannedTable();
  DBFHandle table = DBFOpen(kScanned.c_str(), "rb");
  if (!table) {
    state.SkipWithError("DBFOpen failed");
    return;
  }
  const int fields = DBFGetFieldCount(table);
  const int count = DBFGetRecordCount(table);
  std::vector<DBFFieldType> types;
  for (int f = 0; f < fields; ++f) types.push_back(DBFGetFieldInfo(table, f, nullptr, nullptr, nullptr));
  int64_t records = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int r = 0; r < count; ++r) {
      for (int f = 0; f < fields; ++f) {
        switch (types[f]) {
          case FTInteger: sum += DBFReadIntegerAttribute(table, r, f); break;
          case FTLogical: sum += DBFReadLogicalAttribute(table, r, f)[0]; break;
          default: sum += DBFReadStringAttribute(table, r, f)[0]; break;
        }
      }
    }
    records += count;
    benchmark::DoNotOptimize(sum);
  }
  SetRate(state, records);
  DBFClose(table);
}
BENCHMARK(BM_ShapelibScanFields)->Unit(benchmark::kMillisecond);

// The raw record bytes through shapelib.
void BM_ShapelibScanTuples(benchmark::State& state) {
  MakeScannedTable();
  DBFHandle table = DBFOpen(kScanned.c_str(), "rb");
  if (!table) {
    state.SkipWithError("DBFOpen failed");
    return;
  }
  const int count = DBFGetRecordCount(table);
  int64_t records = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int r = 0; r < count; ++r) sum += DBFReadTuple(table, r)[1];
    records += count;
    benchmark::DoNotOptimize(sum);
  }
  SetRate(state, records);
  DBFClose(table);
}
BENCHMARK(BM_ShapelibScanTuples)->Unit(benchmark::kMillisecond);

// The limit: the file in 64 KiB preads, a byte of every record touched.
void BM_Pread64KiB(benchmark::State& state) {
  MakeScannedTable();
  const int descriptor = ::open(kScanned.c_str(), O_RDONLY);
  uint8_t prolog[32];
  if (descriptor < 0 || ::pread(descriptor, prolog, sizeof prolog, 0) != sizeof prolog) {
    state.SkipWithError("open failed");
    return;
  }
  const size_t header_length = prolog[8] | (prolog[9] << 8);
  const size_t record_length = prolog[10] | (prolog[11] << 8);
  const size_t per_read = 65536 / record_length;
  std::vector<uint8_t> window(per_read * record_length);
  int64_t records = 0;
  for (auto _ : state) {
    int64_t sum = 0;
    for (uint32_t first = 0; first < kRecords; first += per_read) {
      const ssize_t got = ::pread(descriptor, window.data(), window.size(),
                                  static_cast<off_t>(header_length + first * record_length));
      const size_t whole = got > 0 ? static_cast<size_t>(got) / record_length : 0;
      for (size_t r = 0; r < whole && first + r < kRecords; ++r) sum += window[r * record_length + 1];
    }
    records += kRecords;
    benchmark::DoNotOptimize(sum);
  }
  SetRate(state, records);
  ::close(descriptor);
}
BENCHMARK(BM_Pread64KiB)->Unit(benchmark::kMillisecond);

void MakeEmptyTable() { bench::CreateEmptyMovieTable(kCreated); }

// Create, open, a million APPENDs and close, in exclusive use (exclusive:1) or in shared use with
// the append lock held throughout (exclusive:0).
void BM_CreateAndAppend(benchmark::State& state) {
  const bool exclusive = state.range(0) != 0;
  StartSorvel();
  error_state.CheckErrors = false;
  int64_t records = 0;
  for (auto _ : state) {
    MakeEmptyTable();
    USE(kCreated + (exclusive ? " EXCLUSIVE" : ""));
    if (error_state.ErrorCode != 0 || !ALock()) {
      state.SkipWithError("USE failed");
      return;
    }
    ClearRecord();
    for (uint32_t n = 1; n <= kRecords; ++n) {
      FillMovie(n);
      APPEND();
    }
    Unlock();
    CloseArea();
    records += kRecords;
    state.PauseTiming();
    std::remove(kCreated.c_str());
    state.ResumeTiming();
  }
  SetRate(state, records);
}
BENCHMARK(BM_CreateAndAppend)->ArgName("exclusive")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The limit: a C program writing the header and each record, prepared from the same values, with
// fwrite.
void BM_PlainCWriter(benchmark::State& state) {
  int64_t records = 0;
  for (auto _ : state) {
    MakeEmptyTable();
    std::FILE* file = std::fopen(kCreated.c_str(), "r+b");
    uint8_t prolog[32];
    if (!file || std::fread(prolog, 1, sizeof prolog, file) != sizeof prolog) {
      state.SkipWithError("fopen failed");
      return;
    }
    const size_t header_length = prolog[8] | (prolog[9] << 8);
    const size_t record_length = prolog[10] | (prolog[11] << 8);
    std::fseek(file, static_cast<long>(header_length), SEEK_SET);
    char record[256];
    for (uint32_t n = 1; n <= kRecords; ++n) {
      std::snprintf(record, sizeof record, " %-20.20s%4u%c%3u%-50.50s%-20.20s%5s%8s",
                    n % 3 ? "AMADEUS" : "CASABLANCA", 1900 + n % 120, n % 2 ? 'T' : 'F',
                    60 + n % 140, "F. Murray Abraham, Tom Hulce", "Milos Forman", "", "");
      std::fwrite(record, 1, record_length, file);
    }
    std::fputc(0x1A, file);
    for (int i = 0; i < 4; ++i) prolog[4 + i] = static_cast<uint8_t>(kRecords >> (8 * i));
    std::fseek(file, 0, SEEK_SET);
    std::fwrite(prolog, 1, sizeof prolog, file);
    std::fclose(file);
    records += kRecords;
    state.PauseTiming();
    std::remove(kCreated.c_str());
    state.ResumeTiming();
  }
  SetRate(state, records);
}
BENCHMARK(BM_PlainCWriter)->Unit(benchmark::kMillisecond);

}  // namespace
