// The core helpers that the engine calls per record and per cell, each beside the
// standard-library road a reader would compare it with:
//   ccTextToNumber vs std::from_chars, NumberText vs std::to_chars, ParGet over a
//   40-pair property string (cache missed on purpose), number sort keys, IdMap vs
//   std::unordered_map, SortTableRows vs std::stable_sort. QEN_BENCH_SMOKE=1 asks for
//   tiny sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/id_lists.h"
#include "app/core/property_string.h"
#include "app/core/sort_keys.h"
#include "app/core/text_lookup.h"
#include "app/core/conversions/number_text.h"

namespace core_bench {

// The variable's presence alone counts: QEN_BENCH_SMOKE=0 gives the tiny sizes too. The BENCHMARK
// lines call this while statics are initialized, before main.
bool Smoke() { return std::getenv("QEN_BENCH_SMOKE") != nullptr; }

// The fixed seed gives each benchmark the same 1000 texts, for values from -10000 to 9999.99 in
// steps of a hundredth: a draw of 1234567 becomes 234567 / 100 = 2345.67.
std::vector<std::string> NumberTexts() {
  std::mt19937 rng(1);
  std::vector<std::string> out;
  for (int i = 0; i < 1000; ++i) out.push_back(qen::NumberTextPoint((static_cast<double>(rng() % 2000000) - 1e6) / 100));
  return out;
}

void TextToNumber(benchmark::State& state) {
  auto texts = NumberTexts();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(qen::ccTextToNumber(texts[i++ % texts.size()]));
}
BENCHMARK(TextToNumber);

void FromChars(benchmark::State& state) {
  auto texts = NumberTexts();
  size_t i = 0;
  for (auto _ : state) {
    const std::string& t = texts[i++ % texts.size()];
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(FromChars);

void NumberTextOf(benchmark::State& state) {
  double v = 1234.5678;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qen::NumberText(v));
    // A new value each round keeps one number from being formatted over and over; ToChars takes
    // the same steps, so the addition weighs on both alike.
    v += 0.001;
  }
}
BENCHMARK(NumberTextOf);

void ToChars(benchmark::State& state) {
  double v = 1234.5678;
  char buf[64];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15));
    v += 0.001;
  }
}
BENCHMARK(ToChars);

void ParGetMiss(benchmark::State& state) {
  std::string props;
  for (int i = 0; i < 40; ++i) qen::ParSet(props, "key" + std::to_string(i), "value " + std::to_string(i * 7));
  // The pairs run from key0 to key39. Reading the last one and a middle one in turn means that no
  // call asks for the name of the call before it.
  const std::string names[2] = {"key39", "key20"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(qen::ParGet(props, names[i++ & 1]));
}
BENCHMARK(ParGetMiss);

void NumberSortKey(benchmark::State& state) {
  auto texts = NumberTexts();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(qen::MakeSortKey(texts[i++ % texts.size()], qen::kSortNumber));
}
BENCHMARK(NumberSortKey);

// Each number from 1 to n once, in an order fixed by the seed, so both maps fill without
// duplicates and in the same sequence.
std::vector<int32_t> ShuffledKeys(int n) {
  std::vector<int32_t> keys(static_cast<size_t>(n));
  std::iota(keys.begin(), keys.end(), 1);
  std::shuffle(keys.begin(), keys.end(), std::mt19937(2));
  return keys;
}

void IdMapFillAndRead(benchmark::State& state) {
  const auto keys = ShuffledKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The map is built anew each round, so its growth and its destruction are timed along with the
    // fill and the reads.
    qen::IdMap map;
    for (int32_t k : keys) map.Set(k, k);
    // 64 bits are needed: keys 1 to 100000 add up to 5000050000, past the range of int32_t.
    int64_t sum = 0;
    for (int32_t k : keys) sum += map.Get(k);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(IdMapFillAndRead)->Arg(Smoke() ? 1000 : 100000);

void UnorderedMapFillAndRead(benchmark::State& state) {
  const auto keys = ShuffledKeys(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<int32_t, int32_t> map;
    for (int32_t k : keys) map[k] = k;
    int64_t sum = 0;
    // The operator would insert a missing key, but the fill has set them all, so this is a plain
    // read.
    for (int32_t k : keys) sum += map[k];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(UnorderedMapFillAndRead)->Arg(Smoke() ? 1000 : 100000);

// Indexed by column, then row. The first column has just 100 different values, so at 20000 rows
// about 200 share each one and the second column has to decide.
std::vector<std::vector<std::string>> RandomTable(int rows) {
  std::mt19937 rng(3);
  std::vector<std::vector<std::string>> table(2);
  for (int r = 0; r < rows; ++r) {
    table[0].push_back(std::to_string(rng() % 100));
    table[1].push_back(std::to_string(rng()));
  }
  return table;
}

// The row sort moves the placed rows on every insert: quadratic moves, measured here.
void SortRows(benchmark::State& state) {
  const auto table = RandomTable(static_cast<int>(state.range(0)));
  std::vector<int32_t> order;
  for (auto _ : state) {
    qen::SortTableRows(table, static_cast<int32_t>(state.range(0)), order, 2, {false, true});
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(SortRows)->Arg(Smoke() ? 200 : 20000);

void StableSortRows(benchmark::State& state) {
  const auto table = RandomTable(static_cast<int>(state.range(0)));
  std::vector<int32_t> order(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // Back to row order before each sort; otherwise every round after the first would sort rows
    // already in place.
    std::iota(order.begin(), order.end(), 0);
    // Cells compare as text, the first column rising and the second falling: "10" comes before "9"
    // in the first, while between rows equal there, "5" comes before "30" in the second.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
      int c = table[0][static_cast<size_t>(a)].compare(table[0][static_cast<size_t>(b)]);
      if (c != 0) return c < 0;
      return table[1][static_cast<size_t>(a)] > table[1][static_cast<size_t>(b)];
    });
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(StableSortRows)->Arg(Smoke() ? 200 : 20000);

}  // namespace core_bench

// Stands outside the namespace because it defines the program's main, which runs the benchmarks
// registered above.
BENCHMARK_MAIN();
