// Fuzz target: arbitrary text as a script of chart engine calls. Each line is one call:
//   P name value        picture variable (also "P Type pie")
//   S sid name value    series variable
//   D sid pid name value  point variable
//   A colour name       add a series
//   d sid x y label     add a point
//   x sid | y sid pid | c sid | C   delete a series, a point; clear points; clear all
//   g name | h sid name | i sid pid name   read a variable back (bounded reads)
//   R w h               render into a small image
// Whatever the variables say, parsing and drawing must end, without crashing or touching
// memory outside its buffers. The chart is drawn once more at the end of every input.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "plotcore.h"

namespace chart_vars_fuzz {

void EnsureApp() {
  static int argc = 1;
  static char name[] = "chart_vars";
  static char* argv[] = {name, nullptr};
  if (!QGuiApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(argc, argv);
  }
}

void Render(int w, int h) {
  QImage image(std::clamp(w, 1, 160), std::clamp(h, 1, 120), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  int32_t x = 0, y = 0, ww = image.width(), hh = image.height();
  XqgPicRender(&painter, &x, &y, &ww, &hh);
}

std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  return rest;
}

void ReadBack(int kind, int16_t sid, int16_t pid, const std::string& name) {
  char buf[64];
  int32_t size = sizeof buf;
  if (kind == 0) XqgPicGetVarN(name.c_str(), buf, &size);
  if (kind == 1) XqgSerGetVarN(&sid, name.c_str(), buf, &size);
  if (kind == 2) XqgDataGetVarN(&sid, &pid, name.c_str(), buf, &size);
}

}  // namespace chart_vars_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace chart_vars_fuzz;
  EnsureApp();
  XqgPicSetVar("Type", "line");
  XqgPicClear();
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  int renders = 0;
  uint32_t points = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string op, name;
    int sid = 0, pid = 0;
    in >> op;
    if (op == "P") {
      in >> name;
      XqgPicSetVar(name.c_str(), Rest(in).c_str());
    } else if (op == "S") {
      in >> sid >> name;
      const int16_t s = static_cast<int16_t>(sid);
      XqgSerSetVar(&s, name.c_str(), Rest(in).c_str());
    } else if (op == "D") {
      in >> sid >> pid >> name;
      const int16_t s = static_cast<int16_t>(sid), p = static_cast<int16_t>(pid);
      XqgDataSetVar(&s, &p, name.c_str(), Rest(in).c_str());
    } else if (op == "A") {
      int32_t colour = 0;
      in >> colour;
      XqgSerAdd(Rest(in).c_str(), &colour);
    } else if (op == "d") {
      double x = 0, y = 0;
      in >> sid >> x >> y;
      const int16_t s = static_cast<int16_t>(sid);
      const int32_t colour = static_cast<int32_t>(0x9E3779u * static_cast<uint32_t>(++points) & 0xFFFFFF);
      XqgDataAdd(&s, &x, &y, Rest(in).c_str(), &colour);
    } else if (op == "x" || op == "c") {
      in >> sid;
      const int16_t s = static_cast<int16_t>(sid);
      op == "x" ? XqgSerDelete(&s) : XqgDataClear(&s);
    } else if (op == "y") {
      in >> sid >> pid;
      const int16_t s = static_cast<int16_t>(sid), p = static_cast<int16_t>(pid);
      XqgDataDelete(&s, &p);
    } else if (op == "C") {
      XqgPicClear();
    } else if (op == "g") {
      in >> name;
      ReadBack(0, 0, 0, name);
    } else if (op == "h") {
      in >> sid >> name;
      ReadBack(1, static_cast<int16_t>(sid), 0, name);
    } else if (op == "i") {
      in >> sid >> pid >> name;
      ReadBack(2, static_cast<int16_t>(sid), static_cast<int16_t>(pid), name);
    } else if (op == "R" && renders < 8) {
      int w = 0, h = 0;
      in >> w >> h;
      Render(w, h);
      ++renders;
    }
  }
  Render(96, 64);
  int32_t last = 0;
  XqgGetLastError(&last);
  return 0;
}
