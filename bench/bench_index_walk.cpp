// Walking a tag of 1,000,000 records and finding existing keys at random, in exclusive and in
// shared use: records per second and finds per second. The index file is written by the tests'
// own layout builder. In shared use every Find and every step is read under the index semaphore;
// the goal for shared seeks is 20 times the Pascal dataset library's, about 200k/s (its seeks ran
// at 532k/s / 54, about 9.9k/s, on the machine the goal was measured on). The finds draw on 4096
// keys, or on keys all over the tag; a shared index keeps the leaves of either while nobody
// changes it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/dbf4.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "support/mdx_bytes.h"
#include "support/table_bytes.h"

namespace {

using namespace sorvel;

constexpr uint32_t kRecords = 1'000'000;
constexpr uint16_t kKeyLength = 10;

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string KeyOf(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "K%09u", n);
  return text;
}

// Record r holds the key of number order[r - 1]; the tag lists records by key.
void WriteFiles(const std::string& base, bool shuffled) {
  std::vector<uint32_t> order(kRecords);
  std::iota(order.begin(), order.end(), 0u);
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<std::string> records(kRecords);
  std::vector<uint32_t> record_of(kRecords);
  for (uint32_t r = 0; r < kRecords; ++r) {
    records[r] = KeyOf(order[r]);
    record_of[order[r]] = r + 1;
  }
  WriteFile(base + ".dbf", test::StandardTable(0x03, {{"KEY", 'C', kKeyLength}}, records));
  test::MdxTag tag;
  tag.name = tag.expression = "KEY";
  tag.key_length = kKeyLength;
  tag.entries.resize(kRecords);
  for (uint32_t n = 0; n < kRecords; ++n) {
    tag.entries[n].key = test::CharKey(KeyOf(n), kKeyLength);
    tag.entries[n].record = record_of[n];
  }
  WriteFile(base + ".mdx", test::BuildMdx(base, {tag}));
}

class Indexed {
 public:
  explicit Indexed(bool shuffled, bool shared = false) : base_(shuffled ? "bench-shuffled" : "bench-ordered") {
    WriteFiles(base_, shuffled);
    SetCheckErrors(true);
    Select(1);
    USE(base_ + (shared ? ".dbf" : ".dbf EXCLUSIVE"));
    SetIndexTo("");
  }
  ~Indexed() {
    CloseAllAreas();
    std::remove((base_ + ".dbf").c_str());
    std::remove((base_ + ".mdx").c_str());
  }

 private:
  std::string base_;
};

void WalkInTagOrder(benchmark::State& state, bool shuffled, bool shared = false) {
  Indexed indexed(shuffled, shared);
  uint64_t walked = 0;
  for (auto _ : state) {
    for (GoTop(); !dEOF(); SKIP(1)) ++walked;
  }
  if (walked != static_cast<uint64_t>(state.iterations()) * kRecords) state.SkipWithError("the walk missed records");
  state.SetItemsProcessed(static_cast<int64_t>(walked));
}

void BM_WalkTagOrder_KeysInRecordOrder(benchmark::State& state) { WalkInTagOrder(state, false); }
BENCHMARK(BM_WalkTagOrder_KeysInRecordOrder)->Unit(benchmark::kMillisecond);

void BM_WalkTagOrder_KeysShuffled(benchmark::State& state) { WalkInTagOrder(state, true); }
BENCHMARK(BM_WalkTagOrder_KeysShuffled)->Unit(benchmark::kMillisecond);

void BM_WalkTagOrder_KeysShuffled_Shared(benchmark::State& state) { WalkInTagOrder(state, true, true); }
BENCHMARK(BM_WalkTagOrder_KeysShuffled_Shared)->Unit(benchmark::kMillisecond);

// The index alone: the record numbers of the tag in order, no records read.
void BM_StepTagEntries(benchmark::State& state) {
  Indexed indexed(true);
  uint64_t stepped = 0;
  for (auto _ : state) {
    FindFirstRec();
    for (uint32_t n = 1; n < kRecords; ++n) _FindNextRec();
    stepped += kRecords;
  }
  state.SetItemsProcessed(static_cast<int64_t>(stepped));
}
BENCHMARK(BM_StepTagEntries)->Unit(benchmark::kMillisecond);

// `pool` keys, a power of two, drawn at random.
void FindExistingKeys(benchmark::State& state, bool shared, size_t pool = 4096) {
  Indexed indexed(true, shared);
  std::mt19937 random(11);
  std::uniform_int_distribution<uint32_t> number(0, kRecords - 1);
  std::vector<std::string> keys(pool);
  for (std::string& key : keys) key = KeyOf(number(random));
  size_t i = 0;
  int64_t missed = 0;
  for (auto _ : state) {
    Find(keys[i++ & (keys.size() - 1)]);
    missed += index_search.IndexFound ? 0 : 1;
  }
  if (missed) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(state.iterations());
}

void BM_FindExistingKeys(benchmark::State& state) { FindExistingKeys(state, false); }
BENCHMARK(BM_FindExistingKeys);

void BM_FindExistingKeys_Shared(benchmark::State& state) { FindExistingKeys(state, true); }
BENCHMARK(BM_FindExistingKeys_Shared);

// Keys all over the tag: nearly every leaf, which a shared index keeps too (a tag this size has
// about 16,000).
void BM_FindExistingKeys_Shared_AllOver(benchmark::State& state) { FindExistingKeys(state, true, 1 << 18); }
BENCHMARK(BM_FindExistingKeys_Shared_AllOver);

}  // namespace
