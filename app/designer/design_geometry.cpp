// The designer's geometry in whole twips.
#include "app/designer/design_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qen::designer {

// Plain arithmetic on twips, with no state kept between calls. Positions and sizes are mostly
// worked out in double and brought back to 32 bits by RoundTwips, while snapping runs through
// SnapToGrid with a step that ClampGridStep has made usable. The handle number ties
// HandlePositions, HandleAt, FlagsOfHandle and ResizeByHandle together, so their order must agree.
// A multi-selection is first gathered with SelectionBounds::Add, and the bounds then feed
// SelectionFrame and AlignRect.
int32_t ClampGridStep(int32_t step) { return step < 20 ? 120 : step; }

int32_t RoundTwips(double value) {
  const double r = std::nearbyint(value);  // the default rounding mode: halves to even
  // Out-of-range values are cut to the 32-bit limits before the cast, because converting such a
  // double to int32_t is undefined.
  if (r > 2147483647.0) return INT32_MAX;
  if (r < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

double SnapToGrid(double value, int32_t step, bool on) {
  if (!on) return value;
  // The clamped step is at least 20, so the division below never meets zero. With step 120, 179
  // gives 120 and 180 gives 240; floor keeps the rule below zero, where -60 gives 0 and -61 gives
  // -120.
  const double s = ClampGridStep(step);
  return std::floor((value + s / 2) / s) * s;
}

int32_t SnapX(const DesignGrid& grid, double value) { return RoundTwips(SnapToGrid(value, grid.stepX, grid.on)); }
int32_t SnapY(const DesignGrid& grid, double value) { return RoundTwips(SnapToGrid(value, grid.stepY, grid.on)); }

std::array<TwipsPoint, 8> HandlePositions(const TwipsRect& r) {
  const double x = r.left, y = r.top, w = r.width, h = r.height;
  // The 50 used below is half a handle, which centres it on an edge; 100 is a whole one, which
  // puts it outside. A 1000 by 600 rectangle at (0, 0) has handle 1 at (1000, 250) and handle 3 at
  // (-100, 250).
  auto p = [](double a, double b) { return TwipsPoint{RoundTwips(a), RoundTwips(b)}; };
  return {p(x + w, y + h),           p(x + w, y + h / 2 - 50), p(x + w / 2 - 50, y + h), p(x - 100, y + h / 2 - 50),
          p(x + w / 2 - 50, y - 100), p(x - 100, y - 100),      p(x - 100, y + h),        p(x + w, y - 100)};
}

int HandleAt(const TwipsRect& r, TwipsPoint p) {
  const auto handles = HandlePositions(r);
  for (int i = 0; i < 8; ++i) {
    const TwipsPoint h = handles[static_cast<size_t>(i)];
    // The far edges are exclusive: a handle at x = 1000 covers 1000 to 1099. Where the handles of
    // a very small rectangle overlap, the lowest number wins.
    if (p.x >= h.x && p.x < h.x + kHandleSize && p.y >= h.y && p.y < h.y + kHandleSize) return i;
  }
  return -1;
}

bool DragStarted(TwipsPoint press, TwipsPoint now) {
  // Widened to 64 bits so that the difference of two distant coordinates cannot overflow.
  const bool nearX = std::abs(int64_t{press.x} - now.x) <= 10;
  const bool nearY = std::abs(int64_t{press.y} - now.y) <= 10;
  return !(nearX && nearY);
}

TwipsPoint DropPlace(TwipsPoint pointer, TwipsPoint pressOffset, const DesignGrid& grid) {
  // Taking off the press offset keeps the grabbed spot under the pointer: pointer 1000 with offset
  // 130 gives 870, which a 120 grid turns into 840.
  return {SnapX(grid, static_cast<double>(pointer.x) - pressOffset.x),
          SnapY(grid, static_cast<double>(pointer.y) - pressOffset.y)};
}

TwipsPoint LimitMove(TwipsPoint place, int32_t width, int32_t height, int32_t surfaceWidth, int32_t surfaceHeight) {
  TwipsPoint p = place;
  // The limits are applied to the place as given and not snapped again, so an element stopped here
  // can lie off the grid.
  if (p.x < -width) p.x = -width;
  if (p.y < -height) p.y = -height;
  if (p.x > surfaceWidth) p.x = surfaceWidth;
  if (p.y > surfaceHeight) p.y = surfaceHeight;
  return p;
}

// With resizeX set, right tells which edge moves: true the right one, false the left one; bottom
// does the same for resizeY. An unknown handle, such as the -1 of HandleAt, sets nothing, and
// ResizeByHandle then returns the current rectangle.
HandleFlags FlagsOfHandle(int handle) {
  switch (handle) {
    case 0: return {true, true, true, true};
    case 1: return {true, false, true, false};
    case 2: return {false, true, false, true};
    case 3: return {true, false, false, false};
    case 4: return {false, true, false, false};
    case 5: return {true, true, false, false};
    case 6: return {true, true, false, true};
    case 7: return {true, true, true, false};
    default: return {};
  }
}

TwipsRect ResizeByHandle(int handle, const TwipsRect& atPress, const TwipsRect& now, int32_t dx, int32_t dy, int kind,
                         const DesignGrid& grid) {
  constexpr int kCombo = 4;
  const HandleFlags f = FlagsOfHandle(handle);
  TwipsRect r = now;
  if (f.resizeX) {
    if (f.right) {
      // Sizes come from the rectangle at the press plus the whole travel, not from the last
      // result, so snapping errors do not add up during a drag.
      const int32_t w = SnapX(grid, static_cast<double>(atPress.width) + dx);
      if (w > 150) r.width = w;
    } else {
      double w = static_cast<double>(atPress.width) - dx;
      if (w < 150) w = 150;
      if (kind == kCombo && w < 450) w = 450;
      const int32_t sw = SnapX(grid, w);
      // The left edge follows from the snapped width to hold the right edge in place. With left
      // 100, width 500, dx 60 and a 120 grid, 440 snaps to 480 and left becomes 600 - 480 = 120.
      r.left = SnapX(grid, static_cast<double>(atPress.left) + atPress.width - sw);
      r.width = sw;
    }
  }
  if (f.resizeY && kind != kCombo) {
    if (f.bottom) {
      const int32_t h = SnapY(grid, static_cast<double>(atPress.height) + dy);
      if (h > 150) r.height = h;
    } else {
      double h = static_cast<double>(atPress.height) - dy;
      if (h < 150) h = 150;
      const int32_t sh = SnapY(grid, h);
      r.top = SnapY(grid, static_cast<double>(atPress.top) + atPress.height - sh);
      r.height = sh;
    }
  }
  return r;
}

TwipsRect BandRect(TwipsPoint press, TwipsPoint now) {
  return {std::min(press.x, now.x), std::min(press.y, now.y), std::abs(now.x - press.x), std::abs(now.y - press.y)};
}

bool BandCatches(const TwipsRect& band, const TwipsRect& e) {
  // Each clause is one way to lie wholly apart. The sums are made in 64 bits so that far edges
  // cannot overflow.
  return !(band.left > int64_t{e.left} + e.width || int64_t{band.left} + band.width < e.left ||
           band.top > int64_t{e.top} + e.height || int64_t{band.top} + band.height < e.top);
}

bool BandStarted(TwipsPoint press, TwipsPoint now, int32_t twipsPerPixel) {
  const double dx = static_cast<double>(now.x) - press.x, dy = static_cast<double>(now.y) - press.y;
  // This is the straight distance, unlike the test per axis in DragStarted: at 15 twips per pixel
  // the limit is 45, so a travel of (30, 40), 50 long, already shows the band.
  return std::sqrt(dx * dx + dy * dy) > 3.0 * twipsPerPixel;
}

void SelectionBounds::Add(const TwipsRect& r) {
  // The starting bounds are inside out (left 50000, right -50000), so the first rectangle within
  // that range replaces all four, and empty() holds until then.
  left = std::min(left, r.left);
  top = std::min(top, r.top);
  right = std::max(right, r.left + r.width);
  bottom = std::max(bottom, r.top + r.height);
}

TwipsRect SelectionFrame(const SelectionBounds& b, const DesignGrid& grid) {
  // With a 120 grid, bounds from 100 to 700 give left 120 and width 600, so the frame ends at 720.
  return {SnapX(grid, b.left), SnapY(grid, b.top), SnapX(grid, static_cast<double>(b.right) - b.left),
          SnapY(grid, static_cast<double>(b.bottom) - b.top)};
}

TwipsRect AlignRect(const std::string& key, const TwipsRect& r, const SelectionBounds& b, int32_t twipsPerPixel) {
  TwipsRect n = r;
  if (key == "ax1") {
    n.left = b.left;
  } else if (key == "ax2") {
    n.left = b.right - r.width;
  } else if (key == "axc") {
    // Halves are kept until the final rounding: bounds 0 to 1000 and width 301 give 349.5, stored
    // as 350.
    n.left = RoundTwips((static_cast<double>(b.left) + b.right) / 2 - r.width / 2.0);
  } else if (key == "ax3") {
    n.left = b.left;
    n.width = b.right - b.left;
  } else if (key == "ay1") {
    n.top = b.top;
  } else if (key == "ay2") {
    n.top = b.bottom - r.height - 2 * twipsPerPixel;
  } else if (key == "ayc") {
    n.top = RoundTwips((static_cast<double>(b.top) + b.bottom) / 2 - r.height / 2.0);
  } else if (key == "ay3") {
    n.top = b.top;
    n.height = b.bottom - b.top;
  }
  return n;
}

int16_t ScaleModeFromToggles(bool nearEdge, bool size, bool farEdge) {
  // Indexed by the toggles as bits: near edge 1, size 2, far edge 4. Near edge with size is 3 and
  // gives mode 4; all three would be 7, which has no entry and gives 0.
  static constexpr int16_t kModes[7] = {0, 2, 6, 4, 3, 1, 5};
  const int v = (nearEdge ? 1 : 0) + (size ? 2 : 0) + (farEdge ? 4 : 0);
  return v < 7 ? kModes[v] : 0;
}

std::array<bool, 3> TogglesOfScaleMode(int16_t mode) {
  switch (mode) {
    case 2: return {true, false, false};
    case 6: return {false, true, false};
    case 3: return {false, false, true};
    case 4: return {true, true, false};
    case 1: return {true, false, true};
    case 5: return {false, true, true};
    default: return {false, false, false};
  }
}

void ClickScaleToggle(std::array<bool, 6>& toggles, int index) {
  if (index < 0 || index > 5) return;
  toggles[static_cast<size_t>(index)] = !toggles[static_cast<size_t>(index)];
  // Toggles 0 to 2 form one direction and 3 to 5 the other; a click touches only its own group.
  const int first = index >= 3 ? 3 : 0;
  bool anyOff = false;
  int remembered = -1;
  for (int k = first; k < first + 3; ++k) {
    if (!toggles[static_cast<size_t>(k)]) anyOff = true;
    else if (remembered < 0 && k != index) remembered = k;
  }
  // With 0 and 1 on, a click on 2 turns 0 off again, so the click never leaves its group with all
  // three on.
  if (!anyOff && remembered >= 0) toggles[static_cast<size_t>(remembered)] = false;
}

TwipsRect NudgeRect(const TwipsRect& r, int dx, int dy, bool resize, const DesignGrid& grid, int32_t twipsPerPixel) {
  const int32_t sx = grid.on ? ClampGridStep(grid.stepX) : twipsPerPixel;
  const int32_t sy = grid.on ? ClampGridStep(grid.stepY) : twipsPerPixel;
  TwipsRect n = r;
  if (resize) {
    // The size is snapped before the step is added: with a 120 grid, width 500 becomes 480 and one
    // step right gives 600.
    n.width = std::max<int32_t>(150, grid.on ? SnapX(grid, r.width) + dx * sx : r.width + dx * sx);
    n.height = std::max<int32_t>(150, grid.on ? SnapY(grid, r.height) + dy * sy : r.height + dy * sy);
    // An axis without travel gets its old size back, undoing the snapping and the minimum applied
    // above.
    if (dx == 0) n.width = r.width;
    if (dy == 0) n.height = r.height;
  } else {
    if (dx != 0) n.left = (grid.on ? SnapX(grid, r.left) : r.left) + dx * sx;
    if (dy != 0) n.top = (grid.on ? SnapY(grid, r.top) : r.top) + dy * sy;
  }
  return n;
}

std::vector<int32_t> GridLine(int32_t length, int32_t step) {
  std::vector<int32_t> out;
  const int32_t s = ClampGridStep(step);
  // Counting in 64 bits keeps the last addition from overflowing near the 32-bit limit; a negative
  // length gives no dots.
  for (int64_t v = 0; v <= length; v += s) out.push_back(static_cast<int32_t>(v));
  return out;
}

int32_t GridDotColour(int32_t surfaceColour) {
  // Red is the lowest byte. An average of exactly 150 still counts as dark and gets white dots.
  const int r = surfaceColour & 0xFF, g = (surfaceColour >> 8) & 0xFF, b = (surfaceColour >> 16) & 0xFF;
  return (r + g + b) / 3.0 > 150 ? 0x000000 : 0xFFFFFF;
}

}  // namespace qen::designer
