// Memos appended and read back through the blob stream, memos per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/svcommon.h"
#include "memo/Memo.h"

namespace {

using namespace sorvel;

const std::string kBase = "bench-memo";

// Source hands out pointers to these two objects, so they live at file scope and stay valid
// between the calls of the memo functions.
DbfFile table;
std::unique_ptr<WorkareaExtension> memo_slot;
MemoTable Source() { return MemoTable{1, &table, false, -1, &memo_slot}; }

// The memo functions learn about their table through Source, so it is registered first, and the
// table's kind byte and file name are set before the memo file is created and opened.
void OpenFreshMemoFile() {
  error_state.CheckErrors = false;
  SetMemoTableSource(Source);
  table.header[0] = kMemoKindDbase4;
  table.file_name = kBase + ".dbf";
  CreateMemofile(table.file_name, kDefaultMemoKind, kDefaultMemoBlockSize, "CreateMemofile()");
  MemoOpen(kBase);
}

std::string Plot(size_t length) {
  std::string text;
  while (text.size() < length) text += "A young composer's rivalry with Mozart.\r\n";
  // Whole lines of 41 bytes are added until the length is reached, then the surplus is cut. For
  // 200 that is five lines, 205 bytes, less the last 5, so the text may end in the middle of a
  // word.
  text.resize(length);
  return text;
}

// Each append takes the lock byte, as in shared use, and leaves the header true for others.
void BM_AppendMemos(benchmark::State& state) {
  OpenFreshMemoFile();
  const std::string text = Plot(static_cast<size_t>(state.range(0)));
  // Each iteration adds another memo, so the file grows for as long as the benchmark runs.
  for (auto _ : state) benchmark::DoNotOptimize(WriteMemo(text, true));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
  MemoClose();
}
BENCHMARK(BM_AppendMemos)->Arg(200)->Arg(20000);

void BM_ReadMemos(benchmark::State& state) {
  OpenFreshMemoFile();
  const std::string text = Plot(static_cast<size_t>(state.range(0)));
  std::vector<int32_t> blocks;
  // WriteMemo returns the block number by which the memo is read back. The 1000 memos are written
  // before the clock starts, and the loop reads them in that order, over and over.
  for (int i = 0; i < 1000; ++i) blocks.push_back(WriteMemo(text, true));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadMemo(blocks[next], true));
    next = (next + 1) % blocks.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
  MemoClose();
  std::remove((kBase + ".dbt").c_str());
}
BENCHMARK(BM_ReadMemos)->Arg(200)->Arg(20000);

void BM_MemoLines(benchmark::State& state) {
  OpenFreshMemoFile();
  // The 20,000 bytes make 487 whole lines and a last one of 33 bytes without a line end.
  const int32_t block = WriteMemo(Plot(20000), false);
  for (auto _ : state) benchmark::DoNotOptimize(GetMemo(block));
  state.SetItemsProcessed(state.iterations());
  MemoClose();
  std::remove((kBase + ".dbt").c_str());
}
BENCHMARK(BM_MemoLines);

}  // namespace
