// The designer's geometry in whole twips (32-bit): grid snapping, the selection frame's
// handles, moving limits, resizing by a handle, the rubber band, the multi-selection
// frame, alignment of a multi-selection, scaling toggles and key nudges. No widgets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qen::designer {

struct TwipsRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t right() const { return left + width; }
  int32_t bottom() const { return top + height; }
  bool operator==(const TwipsRect&) const = default;
};

struct TwipsPoint {
  int32_t x = 0, y = 0;
  bool operator==(const TwipsPoint&) const = default;
};

// The design grid: on switches both the dots and snapping.
struct DesignGrid {
  bool on = false;
  int32_t stepX = 120;
  int32_t stepY = 120;
};

// A step read from the settings: below 20 twips (a file edited by hand) it becomes 120,
// the rule the options dialog applies, so the grid loops always advance.
int32_t ClampGridStep(int32_t step);
// Stored geometry: the nearest whole twip, halves to the even neighbour.
int32_t RoundTwips(double value);
// The nearest multiple of the step, halves going up (floor((v + step/2) / step) * step);
// the value unchanged while the grid is off.
double SnapToGrid(double value, int32_t step, bool on);
int32_t SnapX(const DesignGrid& grid, double value);
int32_t SnapY(const DesignGrid& grid, double value);

// The eight handles (100-twip squares) around a rectangle: 0 bottom right, 1 right
// middle, 2 bottom middle, 3 left middle, 4 top middle, 5 top left, 6 bottom left,
// 7 top right; each the top-left corner of its square.
constexpr int32_t kHandleSize = 100;
std::array<TwipsPoint, 8> HandlePositions(const TwipsRect& r);
// The handle under a point (-1 none).
int HandleAt(const TwipsRect& r, TwipsPoint p);

// A press becomes a drag once the pointer left the press point by more than 10 twips on
// either axis.
bool DragStarted(TwipsPoint press, TwipsPoint now);

// Where a dragged element lands: its corner at (pointer - press offset), snapped; then kept
// so that it is never wholly beyond the surface's right or bottom edge nor more than its
// own size beyond the left or top edge.
TwipsPoint DropPlace(TwipsPoint pointer, TwipsPoint pressOffset, const DesignGrid& grid);
TwipsPoint LimitMove(TwipsPoint place, int32_t width, int32_t height, int32_t surfaceWidth, int32_t surfaceHeight);

// Resizing by handle: the flags a press sets and the new rectangle for the pointer's travel
// (dx, dy in twips since the press). A right or bottom edge keeps its last size when the
// new one would be 150 twips or less; a left or top edge stops at 150 (a combo box's width
// at 450). A combo box has no height of its own: the vertical part changes nothing.
struct HandleFlags {
  bool resizeX = false, resizeY = false, right = false, bottom = false;
};
HandleFlags FlagsOfHandle(int handle);
TwipsRect ResizeByHandle(int handle, const TwipsRect& atPress, const TwipsRect& now, int32_t dx, int32_t dy, int kind,
                         const DesignGrid& grid);

// The rubber band from the press point to the pointer, whichever way it went.
TwipsRect BandRect(TwipsPoint press, TwipsPoint now);
// Whether the band catches an element: any overlap, touching edges included.
bool BandCatches(const TwipsRect& band, const TwipsRect& element);
// The band is shown only after the pointer moved more than three pixels from the press.
bool BandStarted(TwipsPoint press, TwipsPoint now, int32_t twipsPerPixel);

// The bounding box of a multi-selection (left, right, top, bottom) and its frame, each
// value snapped on its own.
struct SelectionBounds {
  int32_t left = 50000, right = -50000, top = 50000, bottom = -50000;
  void Add(const TwipsRect& r);
  bool empty() const { return right < left; }
};
TwipsRect SelectionFrame(const SelectionBounds& b, const DesignGrid& grid);

// Alignment of one selected element to the selection's bounds by the operation key
// ("ax1" left, "ax2" right, "ax3" stretch across, "axc" centre across, "ay1" top, "ay2"
// bottom (two pixels above it), "ay3" stretch down, "ayc" centre down); other keys change
// nothing.
TwipsRect AlignRect(const std::string& key, const TwipsRect& r, const SelectionBounds& b, int32_t twipsPerPixel);

// Scaling toggles: three per direction (near edge, size, far edge) to a scaling mode, and
// the click on one (turning on the third of a group turns off the lowest other one).
int16_t ScaleModeFromToggles(bool nearEdge, bool size, bool farEdge);
void ClickScaleToggle(std::array<bool, 6>& toggles, int index);
// The toggles that show a stored mode (the inverse of ScaleModeFromToggles).
std::array<bool, 3> TogglesOfScaleMode(int16_t mode);

// Keys on the surface: an arrow moves the selection by one grid step (one pixel with the
// grid off); with Shift it changes the size instead, never below 150 twips.
TwipsRect NudgeRect(const TwipsRect& r, int dx, int dy, bool resize, const DesignGrid& grid, int32_t twipsPerPixel);

// The grid's dot coordinates along one side: 0, step, 2 step ... up to and including the
// side's length.
std::vector<int32_t> GridLine(int32_t length, int32_t step);
// The dots' colour on a surface colour (0xBBGGRR): black on light, white on dark.
int32_t GridDotColour(int32_t surfaceColour);

}  // namespace qen::designer
