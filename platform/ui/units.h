// Twips, the unit of every position and extent in the model, and their pixels.
// The screen is taken as 96 dpi everywhere: 15 twips per pixel on both axes, so
// layouts and drawings are the same on every display and under the offscreen platform.
//
// One rounding rule for the whole program: a twips coordinate lies in the pixel that
// holds it (floor). Rectangles convert their edges, never their sizes, so two controls
// that meet in twips meet in pixels too.
#pragma once

#include <QRect>

#include <cmath>

namespace qen::ui {

inline constexpr int kTwipsPerPixelX = 15;
inline constexpr int kTwipsPerPixelY = 15;

// Twips to the pixel that holds them (floor, so a negative position lies left of 0).
inline int twipsToPixelsX(double twips) { return static_cast<int>(std::floor(twips / kTwipsPerPixelX + 1e-9)); }
inline int twipsToPixelsY(double twips) { return static_cast<int>(std::floor(twips / kTwipsPerPixelY + 1e-9)); }
inline int pixelsToTwipsX(int px) { return px * kTwipsPerPixelX; }
inline int pixelsToTwipsY(int px) { return px * kTwipsPerPixelY; }

// A rectangle given in twips (left, top, width, height) as pixels, edge by edge.
inline QRect twipsRect(double left, double top, double width, double height) {
  const int x0 = twipsToPixelsX(left);
  const int y0 = twipsToPixelsY(top);
  return QRect(x0, y0, twipsToPixelsX(left + width) - x0, twipsToPixelsY(top + height) - y0);
}

}  // namespace qen::ui
