// Shared by the chart control's tests: reading back what the engine received.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "plotcore.h"

namespace qen::plotvane::test {

inline std::string PicVar(const char* name) {
  char buf[512];
  int32_t size = sizeof buf;
  if (XqgPicGetVarN(name, buf, &size) != 0 && XqgPicGetVarN(name, buf, &size) != 3) return "<none>";
  return buf;
}

inline std::string PointVar(int series, int point, const char* name) {
  char buf[512];
  int32_t size = sizeof buf;
  const int16_t s = static_cast<int16_t>(series), p = static_cast<int16_t>(point);
  if (XqgDataGetVarN(&s, &p, name, buf, &size) != 0) return "<none>";
  return buf;
}

inline double PointNum(int series, int point, const char* name) { return std::stod(PointVar(series, point, name)); }

}  // namespace qen::plotvane::test
