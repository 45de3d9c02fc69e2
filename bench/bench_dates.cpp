// Date conversions as index keys and grids use them: a day number per stored field, a display
// text per shown cell, a validation per typed date.
#include <benchmark/benchmark.h>

#include <string>

#include "dates/TimeDate.h"

namespace {

using namespace sorvel;

void BM_DtosToDayNumber(benchmark::State& state) {
  const std::string stored = "19991231";
  for (auto _ : state) benchmark::DoNotOptimize(DtosToDayNumber(stored));
}
BENCHMARK(BM_DtosToDayNumber);

void BM_DayNumberToDtos(benchmark::State& state) {
  double x = 2451545;
  for (auto _ : state) benchmark::DoNotOptimize(DayNumberToDtos(x += 1));
}
BENCHMARK(BM_DayNumberToDtos);

void BM_DayNumberToDisplay(benchmark::State& state) {
  date_settings.DateFormatCode = 5;
  date_settings.CenturyOn = true;
  double x = 2451545;
  for (auto _ : state) benchmark::DoNotOptimize(DayNumberToDisplay(x += 1));
}
BENCHMARK(BM_DayNumberToDisplay);

void BM_DisplayToDayNumber(benchmark::State& state) {
  date_settings.DateFormatCode = 5;
  date_settings.CenturyOn = true;
  const std::string display = "31.12.1999";
  for (auto _ : state) benchmark::DoNotOptimize(DisplayToDayNumber(display));
}
BENCHMARK(BM_DisplayToDayNumber);

void BM_ValidateDate(benchmark::State& state) {
  date_settings.DateFormatCode = 5;
  date_settings.CenturyOn = false;
  for (auto _ : state) {
    std::string typed = " 1.2.99";
    benchmark::DoNotOptimize(ValidateDate(typed));
  }
}
BENCHMARK(BM_ValidateDate);

}  // namespace
