// The exported functions of the chart engine over the one chart of the process.
#include <QImage>
#include <QPainter>

#include <cstring>

#include "chart/include/plotcore.h"
#include "chart/src/chart_model.h"
#include "chart/src/chart_render.h"

namespace plotcore {

namespace chart_exports {

// Keeps one chart for the whole process, built on first use, and lets C callers change, read and
// draw it. Setters and getters walk the same path: series by id, then point by id, then a cell by
// name, with a different failure code at each step. Getters share helpers that differ only in
// whether a buffer size comes along. Results pass through one recorder, so the latest can be asked
// for again; asking for it and setting the message callback are not recorded.
ChartContext& Chart() {
  static ChartContext chart;
  return chart;
}

int32_t g_lastResult = 0;

// Successes are recorded too, so a 0 overwrites the code of an earlier failure.
int32_t Done(int32_t result) {
  g_lastResult = result;
  return result;
}

// A null pointer reads as 0 here and in the two readers below, so a missing id addresses the
// series or point with id 0.
int32_t Number(const int32_t* p) { return p ? *p : 0; }
int32_t Id(const int16_t* p) { return p ? *p : 0; }
double Real(const double* p) { return p ? *p : 0; }

Text Copy(const char* text) { return text ? Text(std::string(text)) : Text(); }

// Writes a value into a caller's buffer: unbounded (size null) or within *size bytes.
void WriteOut(const std::string& value, char* out, int32_t* size) {
  // Without a size the whole value and its terminator are copied, so the buffer must hold
  // value.size() + 1 bytes.
  if (size == nullptr) {
    if (out) std::memcpy(out, value.c_str(), value.size() + 1);
    return;
  }
  // The capacity is read before *size is overwritten with the full length, which excludes the
  // terminator and is reported even when nothing was copied. A caller can pass 0 first, then
  // allocate that length plus one.
  const int32_t room = *size;
  if (out && room > 0) {
    // One byte is kept for the terminator: with *size 4, "12.50" arrives as "12." and *size
    // becomes 5. The check for room > 0 keeps room - 1 from going negative before the unsigned
    // conversion.
    const size_t n = std::min(value.size(), static_cast<size_t>(room - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
  }
  *size = static_cast<int32_t>(std::min<size_t>(value.size(), INT32_MAX));
}

int32_t GetCell(std::vector<ChartVariable>& cells, const char* name, char* out, int32_t* size, int32_t noVariable) {
  ChartVariable* cell = FindCell(cells, name);
  if (!cell) return noVariable;
  std::string value;
  // A cell that yields no text leaves the buffer and *size untouched, yet the result is still 0.
  if (CellToText(*cell, value)) WriteOut(value, out, size);
  return 0;
}

int32_t DataGetVar(const int16_t* serId, const int16_t* pointId, const char* name, char* out, int32_t* size) {
  ChartSeries* s = Chart().FindSeries(Id(serId));
  if (!s) return 100;
  ChartPoint* p = s->FindPoint(Id(pointId));
  if (!p) return 10;
  // Needs a named variable because GetCell takes a non-const reference, which cannot bind to a
  // temporary.
  auto cells = PointCells(*p);
  return GetCell(cells, name, out, size, 1);
}

int32_t SerGetVar(const int16_t* serId, const char* name, char* out, int32_t* size) {
  ChartSeries* s = Chart().FindSeries(Id(serId));
  if (!s) return 600;
  auto cells = s->Cells();
  return GetCell(cells, name, out, size, 30);
}

int32_t PicGetVar(const char* name, char* out, int32_t* size) {
  ChartContext& c = Chart();
  if (VarNameMatches("Type", name)) {
    static const char* const kNames[] = {"Line", "Bar", "Pie"};
    // Guards the array index below; kNames must stay in the order of the type values, which start
    // at 1.
    if (c.type < kLine || c.type > kPie) return 1100;
    WriteOut(kNames[c.type - 1], out, size);
    // Reading a pie's type has always answered 3; callers compare against it.
    return c.type == kPie ? 3 : 0;
  }
  return GetCell(c.cells, name, out, size, 300);
}

}  // namespace chart_exports

}  // namespace plotcore

using namespace plotcore;
using namespace plotcore::chart_exports;

#define PLOTCORE_EXPORT extern "C" __attribute__((visibility("default")))

PLOTCORE_EXPORT int32_t XqgSerAdd(const char* name, const int32_t* colour) {
  ChartContext& c = Chart();
  // A pie takes a single series; a second one is refused with 222.
  if (c.type == kPie && !c.series.empty()) return Done(222);
  ChartSeries s;
  // The id is the number of series present before the add, so the first series gets 0.
  s.id = static_cast<int32_t>(c.series.size());
  s.name = Copy(name);
  s.col = Number(colour);
  c.series.push_back(std::move(s));
  return Done(0);
}

PLOTCORE_EXPORT int32_t XqgDataAdd(const int16_t* serId, const double* x, const double* y, const char* label,
                                   const int32_t* colour) {
  // With an unknown series id no point is added, and the result is still 0.
  if (ChartSeries* s = Chart().FindSeries(Id(serId))) {
    ChartPoint p;
    p.id = static_cast<int32_t>(s->points.size());
    p.valX = Real(x);
    p.valY = Real(y);
    p.col = Number(colour);
    p.name = Copy(label);
    s->points.push_back(std::move(p));
  }
  return Done(0);
}

PLOTCORE_EXPORT int32_t XqgPicRender(void* dc, const int32_t* x, const int32_t* y, const int32_t* width,
                                     const int32_t* height) {
  // The device must be a QPainter, since the cast from void* checks nothing.
  if (dc) return Done(RenderChart(*static_cast<QPainter*>(dc), Chart(), Number(x), Number(y), Number(width),
                                  Number(height)));
  // Without a device the chart is laid out on a scrap image, so the result still tells
  // whether it would fit.
  QImage scrap(1, 1, QImage::Format_RGB32);
  // Declared after the image so that it is destroyed first; a painter must not outlive its device.
  QPainter painter(&scrap);
  return Done(RenderChart(painter, Chart(), Number(x), Number(y), Number(width), Number(height)));
}

PLOTCORE_EXPORT int32_t XqgSerDelete(const int16_t* serId) {
  auto& list = Chart().series;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id != Id(serId)) continue;
    // Taken before erase, which invalidates the iterator. Deleting the first series in the list
    // answers 1, another one 0.
    const bool head = it == list.begin();
    list.erase(it);
    return Done(head ? 1 : 0);
  }
  return Done(800);
}

PLOTCORE_EXPORT int32_t XqgDataDelete(const int16_t* serId, const int16_t* pointId) {
  ChartSeries* s = Chart().FindSeries(Id(serId));
  if (!s) return Done(900);
  for (auto it = s->points.begin(); it != s->points.end(); ++it) {
    if (it->id != Id(pointId)) continue;
    s->points.erase(it);
    return Done(0);
  }
  return Done(70);
}

PLOTCORE_EXPORT int32_t XqgDataClear(const int16_t* serId) {
  ChartSeries* s = Chart().FindSeries(Id(serId));
  if (!s) return Done(1000);
  // The series itself stays, and ids of new points start from 0 again.
  s->points.clear();
  return Done(0);
}

PLOTCORE_EXPORT int32_t XqgPicClear(void) {
  Chart().Clear();
  return Done(0);
}

// An alias needs its target defined in this same source file under an unmangled name, which extern
// "C" provides.
PLOTCORE_EXPORT int32_t XqgSerClear(void) __attribute__((alias("XqgPicClear")));

PLOTCORE_EXPORT int32_t XqgDataSetVar(const int16_t* serId, const int16_t* pointId, const char* name,
                                      const char* value) {
  ChartSeries* s = Chart().FindSeries(Id(serId));
  if (!s) return Done(200);
  ChartPoint* p = s->FindPoint(Id(pointId));
  if (!p) return Done(20);
  // Nothing is copied back to the point afterwards, so the write relies on the cells referring to
  // the point's own fields.
  auto cells = PointCells(*p);
  ChartVariable* cell = FindCell(cells, name);
  if (!cell) return Done(3);
  SetCellFromText(*cell, value);
  return Done(0);
}

PLOTCORE_EXPORT int32_t XqgSerSetVar(const int16_t* serId, const char* name, const char* value) {
  ChartSeries* s = Chart().FindSeries(Id(serId));
  if (!s) return Done(700);
  auto cells = s->Cells();
  ChartVariable* cell = FindCell(cells, name);
  if (!cell) return Done(50);
  SetCellFromText(*cell, value);
  return Done(0);
}

PLOTCORE_EXPORT int32_t XqgPicSetVar(const char* name, const char* value) {
  ChartContext& c = Chart();
  if (VarNameMatches("Type", name)) {
    const char* v = value ? value : "";
    int32_t type = 0;
    if (VarNameMatches("line", v)) type = kLine;
    else if (VarNameMatches("bar", v)) type = kBar;
    else if (VarNameMatches("pie", v)) type = kPie;
    else return Done(400);
    // Setting the current type again keeps the data, while a real change clears the chart. The
    // type is assigned after Clear so that clearing cannot undo it.
    if (type != c.type) {
      c.Clear();
      c.type = type;
    }
    return Done(0);
  }
  ChartVariable* cell = FindCell(c.cells, name);
  if (!cell) return Done(500);
  SetCellFromText(*cell, value);
  return Done(0);
}

PLOTCORE_EXPORT int32_t XqgDataGetVar(const int16_t* serId, const int16_t* pointId, const char* name, char* out) {
  return Done(DataGetVar(serId, pointId, name, out, nullptr));
}

PLOTCORE_EXPORT int32_t XqgSerGetVar(const int16_t* serId, const char* name, char* out) {
  return Done(SerGetVar(serId, name, out, nullptr));
}

PLOTCORE_EXPORT int32_t XqgPicGetVar(const char* name, char* out) { return Done(PicGetVar(name, out, nullptr)); }

PLOTCORE_EXPORT void XqgGetLastError(int32_t* result) {
  if (result) *result = g_lastResult;
}

PLOTCORE_EXPORT int32_t XqgDataGetVarN(const int16_t* serId, const int16_t* pointId, const char* name, char* out,
                                       int32_t* size) {
  // A null size would select the unbounded copy, so a capacity of 0 stands in: nothing is written,
  // but the result still tells whether the variable was found.
  int32_t scratch = 0;
  return Done(DataGetVar(serId, pointId, name, out, size ? size : &scratch));
}

PLOTCORE_EXPORT int32_t XqgSerGetVarN(const int16_t* serId, const char* name, char* out, int32_t* size) {
  int32_t scratch = 0;
  return Done(SerGetVar(serId, name, out, size ? size : &scratch));
}

PLOTCORE_EXPORT int32_t XqgPicGetVarN(const char* name, char* out, int32_t* size) {
  int32_t scratch = 0;
  return Done(PicGetVar(name, out, size ? size : &scratch));
}

PLOTCORE_EXPORT void XqgSetMessageCallback(XqgMessageCallback callback) { SetMessageReceiver(callback); }
