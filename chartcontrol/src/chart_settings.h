// Turning the property string into the engine's picture variables, rendering, and the
// sample chart shown by previews.
#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QPainter;

namespace qen::plotvane {

struct ChartKey {
  const char* key;
  QString def;
};

// The 71 chart keys with their defaults, in table order.
const ChartKey* ChartKeys(int* count);
// Defaults a new chart gets for keys that are not sent to the engine (label and point
// limits, autoscale, series names and colours, pie sector colours). Stored charts without
// them keep reading as they always did.
std::vector<std::pair<QString, QString>> DataPathDefaults();

// Module scale factors shared by all instances.
double& ModulePixelK();
double& ModuleFontK();

// The picture variables (name, value) that the settings give, in the order they are sent:
// the 71 keys adjusted for the engine, LabD_3D, then the engine constants.
std::vector<std::pair<QString, QString>> ChartVariables(const QString& props, int16_t CharsetI);
// Sends every chart key (and the engine constants) to the engine. Unless keepSeries,
// the engine's series are removed first. CharsetI below 0 keeps the font specs' own.
void SendChartSettings(const QString& props, bool keepSeries, int16_t CharsetI);
// XqgPicRender into the rectangle; a non-zero code is written as a text at (x, y).
void RenderChart(QPainter* hdc, int32_t x, int32_t y, int32_t w, int32_t h);
void RenderSample(const QString& ParSS, QPainter* hdc, int32_t ex, int32_t ey, int32_t ew, int32_t eh,
                  int PicSerN, int PicDataN, int16_t CharsetI);

// Label cut to "text_limit" characters plus "..." (an absent limit reads 0).
QString LimitText(const QString& props, const QString& text);
// Colour of series k at category position c; pie sectors take pie_sector_col0..15.
int32_t PointColour(const QString& props, int k, int c);

}  // namespace qen::plotvane
