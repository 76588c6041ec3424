// Drawing one layout element on a target: the frame every element goes through (band
// clipping, background, picture, borders, design marks, used size) and the content of
// each kind (text, value, formula and special texts; pictures; figures; tables of
// related records; charts). Positions are twips on the target.
//
// Drawing never changes the element: the table content lays its cells out on a copy of
// the element's settings.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <utility>

#include "app/engine/engine_types.h"

namespace qen {

class DrawTarget;

struct UsedSize {
  int32_t width = 0;
  int32_t height = 0;
};

// design: the editor's design view (captions and marks instead of record data).
UsedSize DrawLayoutElement(DrawTarget& target, const LayoutArea& area, int index, int32_t x, int32_t y, int32_t width,
                           int32_t height, const std::string& valueText, bool design, bool measureOnly);
void DrawArrowHead(DrawTarget& target, double x, double y, double length, double angleDegrees, int32_t colour);

// The text an element of kinds 0 to 3 shows (before its text format).
QString ElementText(const LayoutArea& area, int index, const std::string& valueText, bool design);
// The text of a special in record output.
std::string SpecialText(int which, const LayoutElement& element, const std::string& valueText);

// Content of the drawing classes other than text.
void DrawBackgroundPicture(DrawTarget& target, const LayoutElement& element, int32_t x, int32_t y, int32_t w, int32_t h);
void DrawImageElement(DrawTarget& target, const LayoutElement& element, int32_t x, int32_t y, int32_t w, int32_t h);
// True when the value was a stored picture (drawn, or nothing when it cannot be read).
bool DrawPictureField(DrawTarget& target, const LayoutElement& element, const std::string& value, int32_t x, int32_t y,
                      int32_t w, int32_t h, bool measureOnly);
void DrawPictureFieldMark(DrawTarget& target, int32_t x, int32_t y, int32_t w, int32_t h);
void DrawFigure(DrawTarget& target, int32_t x, int32_t y, int32_t w, int32_t h, const std::string& props);
// The figure's outline points in device pixels (polygon and star).
std::vector<std::pair<int, int>> FigurePoints(double X, double Y, double W, double H, int shape, int vertices,
                                              double star, double rotationDegrees);
UsedSize DrawTableElement(DrawTarget& target, const LayoutArea& area, const LayoutElement& element,
                          const std::string& value, int32_t x, int32_t y, int32_t w, bool design, bool measureOnly);
void DrawChartElement(DrawTarget& target, const LayoutArea& area, int index, int32_t x, int32_t y, int32_t w,
                      int32_t h, bool design);

}  // namespace qen
