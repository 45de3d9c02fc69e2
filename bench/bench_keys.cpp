// Index keys made and compared per second: the work under every search, insertion and sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "index/SvNdxLow.h"

namespace sorvel {
namespace {

constexpr size_t kKeyCount = 4096;  // a power of two, for the index mask below

using NumKey = std::array<uint8_t, kNumKeyLength>;

// The values are rounded to two decimals, as amounts of money are: 1234.5678 becomes 123457
// hundredths, then 1234.57. The fixed seed gives the same list on each call, so the number and
// text benchmarks convert the same amounts.
std::vector<double> RandomAmounts() {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> amount(-1e6, 1e6);
  std::vector<double> values(kKeyCount);
  for (double& value : values) value = std::round(amount(random) * 100) / 100;
  return values;
}

std::vector<NumKey> RandomNumKeys() {
  std::vector<NumKey> keys(kKeyCount);
  const std::vector<double> values = RandomAmounts();
  // The 2 matches the decimals that RandomAmounts keeps.
  for (size_t i = 0; i < kKeyCount; ++i) NumToKey(keys[i].data(), values[i], 2);
  return keys;
}

void BM_NumToKey(benchmark::State& state) {
  const std::vector<double> values = RandomAmounts();
  NumKey key;
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index without a division: after 4095 comes 4096 & 4095, which is 0. The
    // values are made before the loop, so only the conversion is timed.
    NumToKey(key.data(), values[i++ & (kKeyCount - 1)], 2);
    // Without this the compiler could drop the conversion, as nothing else reads the key.
    benchmark::DoNotOptimize(key);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumToKey);

void BM_NumTextToKey(benchmark::State& state) {
  std::vector<std::string> texts;
  for (double value : RandomAmounts()) {
    char text[32];
    // The text is right-aligned in 12 characters, so 1234.50 gets five leading spaces that the
    // conversion has to pass over. The longest value, -1000000.00, takes 11 and still fits.
    std::snprintf(text, sizeof text, "%12.2f", value);  // as an N field holds it
    texts.emplace_back(text);
  }
  NumKey key;
  size_t i = 0;
  for (auto _ : state) {
    NumTextToKey(key.data(), texts[i++ & (kKeyCount - 1)], 2);
    benchmark::DoNotOptimize(key);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumTextToKey);

void BM_CompareNumKeys(benchmark::State& state) {
  const std::vector<NumKey> keys = RandomNumKeys();
  // The comparison is looked up once, ahead of the loop; the loop then times only the call through
  // it.
  const KeyCompare compare = KeyCompareFor(kNumKeyType, false);
  size_t i = 0;
  for (auto _ : state) {
    const NumKey& a = keys[i & (kKeyCount - 1)];
    // The second index is 7i + 1 modulo 4096. It differs from the first by 6i + 1, which is odd
    // and so never a multiple of 4096: a key is never compared with itself. For i = 1000 the pair
    // is 1000 and 2906.
    const NumKey& b = keys[(i * 7 + 1) & (kKeyCount - 1)];
    benchmark::DoNotOptimize(compare(a.data(), b.data(), kNumKeyLength));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareNumKeys);

// Character keys that share a long prefix, as names in a sorted tag do.
void BM_CompareCharKeys(benchmark::State& state) {
  const uint16_t length = static_cast<uint16_t>(state.range(0));
  std::mt19937_64 random(2);
  std::vector<std::vector<uint8_t>> keys(kKeyCount, std::vector<uint8_t>(length, 'A'));
  for (auto& key : keys) {
    // One of the last four bytes gets a random letter, for length 20 one at index 16 to 19. All
    // keys therefore agree on their first length - 4 bytes, and a comparison must read past those
    // to find a difference. At most 101 different keys can arise, so many pairs are equal and are
    // compared to the end.
    key[length - 1 - random() % std::min<uint16_t>(length, 4)] = 'A' + random() % 26;
  }
  const KeyCompare compare = KeyCompareFor(kCharKeyType, false);
  size_t i = 0;
  for (auto _ : state) {
    const auto& a = keys[i & (kKeyCount - 1)];
    const auto& b = keys[(i * 7 + 1) & (kKeyCount - 1)];
    benchmark::DoNotOptimize(compare(a.data(), b.data(), length));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareCharKeys)->Arg(20)->Arg(100);

void BM_CompareDateKeys(benchmark::State& state) {
  std::mt19937_64 random(3);
  std::vector<std::array<uint8_t, kDateKeyLength>> keys(kKeyCount);
  // The day numbers are whole and lie between 2415021 and 2455020.
  for (auto& key : keys) DayNumberToKey(key.data(), 2415021.0 + random() % 40000);
  const KeyCompare compare = KeyCompareFor(kDateKeyType, false);
  size_t i = 0;
  for (auto _ : state) {
    const auto& a = keys[i & (kKeyCount - 1)];
    const auto& b = keys[(i * 7 + 1) & (kKeyCount - 1)];
    benchmark::DoNotOptimize(compare(a.data(), b.data(), kDateKeyLength));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompareDateKeys);

void BM_SoundexCode(benchmark::State& state) {
  const std::string names[] = {"Ashcraft", "Tymczak", "Robert", "Gutierrez", "Honeyman"};
  size_t i = 0;
  // Five names are no power of two, so the index wraps by remainder here instead of by mask.
  for (auto _ : state) benchmark::DoNotOptimize(SoundexCode(names[i++ % 5]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoundexCode);

}  // namespace
}  // namespace sorvel
