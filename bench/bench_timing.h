// What every side-by-side benchmark needs around its runs: the seconds a step takes, and an
// end with a message when a step it measures fails (a figure of a failed run would mislead).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace qen::bench {

inline double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline void CheckOrEnd(const char* bench, bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s failed\n", bench, what);
  std::exit(1);
}

}  // namespace qen::bench
