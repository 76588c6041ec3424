// Peak resident memory of the running benchmark (Linux; 0 elsewhere).
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace qen::bench {

// Starts a new peak from the current resident size.
inline void ResetPeakMemory() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

// The peak since the last reset, in MB.
inline double PeakMemoryMb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

}  // namespace qen::bench
