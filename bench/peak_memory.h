// Peak resident memory of the running benchmark (Linux; 0 elsewhere).
//
// The kernel's own peak (VmHWM) can be reset through /proc/self/clear_refs, but not in every
// sandbox: where the reset is refused the peak of an earlier, larger step would be reported
// for every later one. So the peak is taken by a sampler thread that reads the resident size
// every millisecond from the reset on; it misses only spikes shorter than that.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace qen::bench {

namespace peak_memory_detail {

inline double ResidentMb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long total = 0, resident = 0;
  const int got = std::fscanf(f, "%ld %ld", &total, &resident);
  std::fclose(f);
  if (got != 2) return 0;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline std::atomic<double>& Peak() {
  static std::atomic<double> peak{0};
  return peak;
}

// Bumped by every reset, so a sample read before a reset cannot raise the new peak.
inline std::atomic<unsigned>& Generation() {
  static std::atomic<unsigned> generation{0};
  return generation;
}

inline std::atomic<double>& AtReset() {
  static std::atomic<double> atReset{0};
  return atReset;
}

inline void Raise(double mb) {
  double seen = Peak().load();
  while (mb > seen && !Peak().compare_exchange_weak(seen, mb)) {
  }
}

inline void EnsureSampler() {
  static const bool started = [] {
    std::thread([] {
      for (;;) {
        const unsigned generation = Generation().load();
        const double mb = ResidentMb();
        if (generation == Generation().load()) Raise(mb);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }).detach();
    return true;
  }();
  (void)started;
}

}  // namespace peak_memory_detail

// Starts a new peak from the current resident size.
inline void ResetPeakMemory() {
  peak_memory_detail::EnsureSampler();
  ++peak_memory_detail::Generation();
  const double now = peak_memory_detail::ResidentMb();
  peak_memory_detail::AtReset().store(now);
  peak_memory_detail::Peak().store(now);
}

// The peak since the last reset, in MB.
inline double PeakMemoryMb() {
  peak_memory_detail::Raise(peak_memory_detail::ResidentMb());
  return peak_memory_detail::Peak().load();
}

// How far the peak since the last reset rose above the resident size at that reset, in MB:
// what one step needed, whatever earlier steps left allocated.
inline double PeakGrowthMb() { return PeakMemoryMb() - peak_memory_detail::AtReset().load(); }

}  // namespace qen::bench
