// What the benchmarks of windows share: a new database the engine holds open, and the
// latency figures of steps timed one by one.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/engine/engine.h"
#include "store/include/vaultrin.h"

namespace qen::bench {

// A new, empty database at path, open in the engine with nobody logged in.
inline void OpenNewDatabase(const std::string& path) {
  Engine& e = Eng();
  e.CloseStoreFile();
  e.ResetTables();
  e.NoDatabaseOpen = false;
  ffCreate(path.c_str());
  e.StoreOpen = true;
  e.neCreateNewDatabase();
  e.CurrentUserIndex = -1;
}

// The median and the 95th percentile of the steps' milliseconds, as counters.
inline void ReportLatencies(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

inline double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace qen::bench
