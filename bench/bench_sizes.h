// The record counts a benchmark runs at: its usual sizes, small ones under QEN_BENCH_SMOKE=1,
// or the list QEN_BENCH_SIZES="n1,n2,..." names.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qen::bench {

inline bool SmokeRun() {
  const char* s = std::getenv("QEN_BENCH_SMOKE");
  return s && std::string(s) == "1";
}

inline std::vector<int64_t> BenchSizes(std::vector<int64_t> usual, std::vector<int64_t> smoke) {
  std::vector<int64_t> sizes = SmokeRun() ? std::move(smoke) : std::move(usual);
  if (const char* s = std::getenv("QEN_BENCH_SIZES")) {
    sizes.clear();
    for (std::string part; *s; ++s) {
      if (*s != ',') part += *s;
      if (*s == ',' || s[1] == 0) {
        if (!part.empty()) sizes.push_back(std::atoll(part.c_str()));
        part.clear();
      }
    }
  }
  return sizes;
}

}  // namespace qen::bench
