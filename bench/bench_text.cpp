// Field texts as UTF-8 and back, texts per second, for the engine's own pages and for pages that
// go through iconv: what every dumped or written field costs at the edge.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/codepage.h"
#include "engine/svdbflow.h"
#include "engine/table_text.h"

namespace {

using namespace sorvel;

// A 50-character field: mostly ASCII, a few letters of the page above 127.
const std::string kField = "F. Murray Abraham, Tom Hulce, Elizabeth Berridge \xE9";

DbfFile TableOfPage(const char* name) {
  DbfFile dbf;
  dbf.codepage = *CodePageNamed(name);
  dbf.oem_codepage = dbf.codepage == OemCodePage();
  return dbf;
}

void BM_AnsiTablesToUtf8(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(AnsiToUtf8(kField));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnsiTablesToUtf8);

void BM_TableTextToUtf8(benchmark::State& state, const char* page) {
  const DbfFile dbf = TableOfPage(page);
  const std::string text = dbf.oem_codepage ? OemToAnsiText(kField) : kField;
  for (auto _ : state) benchmark::DoNotOptimize(TableTextToUtf8(dbf, text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_TableTextToUtf8, cp850, "cp850");
BENCHMARK_CAPTURE(BM_TableTextToUtf8, cp1252, "cp1252");
BENCHMARK_CAPTURE(BM_TableTextToUtf8, cp866, "cp866");
BENCHMARK_CAPTURE(BM_TableTextToUtf8, cp932, "cp932");

void BM_Utf8ToTableText(benchmark::State& state, const char* page) {
  const DbfFile dbf = TableOfPage(page);
  const std::string utf8 = TableTextToUtf8(dbf, dbf.oem_codepage ? OemToAnsiText(kField) : kField);
  std::string text, lacking;
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToTableText(dbf, utf8, text, lacking));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_Utf8ToTableText, cp850, "cp850");
BENCHMARK_CAPTURE(BM_Utf8ToTableText, cp1252, "cp1252");
BENCHMARK_CAPTURE(BM_Utf8ToTableText, utf8, "utf-8");
BENCHMARK_CAPTURE(BM_Utf8ToTableText, cp932, "cp932");

}  // namespace
