// The designer's geometry: tables of cases, no widgets.
#include "app/designer/design_geometry.h"

#include <gtest/gtest.h>

namespace qen::designer {
namespace {

// Checks the arithmetic behind the design surface on plain numbers in twips, from snapping and
// handles to alignment, scaling toggles and grid lines. The functions take what they need as
// arguments, so the tests keep no shared state and can run in any order. Where a test walks a
// table, a failing case is printed with it. Two roundings meet here: snapping takes halves up,
// while storing a twip takes halves to the even neighbour, and the expected numbers depend on
// which one applies.
TEST(DesignGeometryTest, SnappingGoesToTheNearestStepWithHalvesUp) {
  struct Case {
    double value;
    int32_t step;
    bool on;
    double expected;
  };
  // 60 / 120 = 0.5 goes up to 120, where halves to even would give 0; -61 lies just past -0.5
  // steps and goes to -120.
  const Case cases[] = {
      {59, 120, true, 0},       {60, 120, true, 120},    {180, 120, true, 240},   {-61, 120, true, -120},
      {0, 120, true, 0},        {1234.6, 120, false, 1234.6}, {-7.25, 120, false, -7.25},
      // A step below 20 from a hand-edited settings file becomes 120: the loops advance.
      {59, 0, true, 0},         {61, 0, true, 120},      {61, 5, true, 120},      {25, 20, true, 20},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(SnapToGrid(c.value, c.step, c.on), c.expected) << c.value << " step " << c.step;
  EXPECT_EQ(ClampGridStep(19), 120);
  EXPECT_EQ(ClampGridStep(-5), 120);
  EXPECT_EQ(ClampGridStep(20), 20);
}

TEST(DesignGeometryTest, StoredTwipsRoundHalvesToEven) {
  const std::pair<double, int32_t> cases[] = {{1234.6, 1235}, {1234.5, 1234}, {1235.5, 1236}, {-0.5, 0}, {45.5, 46}, {44.5, 44}};
  for (const auto& [v, e] : cases) EXPECT_EQ(RoundTwips(v), e) << v;
}

TEST(DesignGeometryTest, HandlesSitAroundTheRectangle) {
  // Handles are 100 twips wide and lie outside the edges: left and top ones start 100 before the
  // edge, right and bottom ones on it. In order they are bottom right, right, bottom, left, top,
  // top left, bottom left, top right; the resize cases use these numbers.
  const auto h = HandlePositions({1000, 500, 2001, 300});
  const TwipsPoint expected[8] = {{3001, 800}, {3001, 600}, {1950, 800}, {900, 600},
                                  {1950, 400}, {900, 400},  {900, 800},  {3001, 400}};
  // 2001 / 2 - 50 = 950.5 lies between two twips: the even neighbour.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(h[static_cast<size_t>(i)], expected[i]) << "handle " << i;
  EXPECT_EQ(HandleAt({1000, 500, 2001, 300}, {3050, 850}), 0);
  EXPECT_EQ(HandleAt({1000, 500, 2001, 300}, {950, 450}), 5);
  EXPECT_EQ(HandleAt({1000, 500, 2001, 300}, {2000, 650}), -1);
}

// The distance counts for each axis alone, not along the diagonal: 10 on both is still a click, 11
// on one starts the drag.
TEST(DesignGeometryTest, ADragStartsBeyondTenTwipsOnEitherAxis) {
  EXPECT_FALSE(DragStarted({100, 100}, {110, 110}));
  EXPECT_FALSE(DragStarted({100, 100}, {90, 90}));
  EXPECT_TRUE(DragStarted({100, 100}, {111, 100}));
  EXPECT_TRUE(DragStarted({100, 100}, {100, 89}));
}

TEST(DesignGeometryTest, DropsSnapAndStayWithinTheSurface) {
  const DesignGrid on{true, 120, 120}, off{false, 120, 120};
  // The guide example: press point 50 right, 30 below the corner, pointer at (500, 260).
  EXPECT_EQ(DropPlace({500, 260}, {50, 30}, on), (TwipsPoint{480, 240}));
  // Pointer less press point gives 450 and 230; on the grid these are 3.75 and 1.92 steps, hence
  // the 480 and 240 above.
  EXPECT_EQ(DropPlace({500, 260}, {50, 30}, off), (TwipsPoint{450, 230}));
  struct Case {
    TwipsPoint place, expected;
  };
  const Case cases[] = {
      {{-1001, 50}, {-1000, 50}},  // never more than its own width beyond the left edge
      {{50, -301}, {50, -300}},
      {{9500, 50}, {9000, 50}},  // never wholly beyond the right edge
      {{50, 7000}, {50, 6000}},
      {{-1000, -300}, {-1000, -300}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LimitMove(c.place, 1000, 300, 9000, 6000), c.expected) << c.place.x << "," << c.place.y;
}

TEST(DesignGeometryTest, HandlesResizeWithMinimumsAndSnapping) {
  const DesignGrid off{false, 120, 120}, on{true, 120, 120};
  const TwipsRect r{1000, 1000, 600, 300};
  struct Case {
    const char* what;
    int handle;
    int32_t dx, dy;
    int kind;
    DesignGrid grid;
    TwipsRect expected;
  };
  // The drag is added to the size at the press, then snapped: 675 gives 720, 645 gives 600. The
  // minimum width is 150 for kind 2 and 450 for kind 4. In the snapped minimum 450 becomes 480,
  // and 1600 - 480 = 1120 snaps to 1080, so the right edge ends at 1560 instead of 1600.
  const Case cases[] = {
      {"right handle 5 pixels out, snapped", 1, 75, 0, 2, on, {1000, 1000, 720, 300}},
      {"right handle 3 pixels out keeps 600", 1, 45, 0, 2, on, {1000, 1000, 600, 300}},
      {"right handle far in keeps the last size", 1, -500, 0, 2, off, {1000, 1000, 600, 300}},
      {"left handle far in stops at 150", 3, 900, 0, 2, off, {1450, 1000, 150, 300}},
      {"left handle of a combo stops at 450", 3, 900, 0, 4, off, {1150, 1000, 450, 300}},
      {"left minimum snapped", 3, 900, 0, 4, on, {1080, 1000, 480, 300}},
      {"combo top handle changes nothing", 4, 0, -300, 4, off, {1000, 1000, 600, 300}},
      {"combo corner changes only the width", 0, 60, 300, 4, off, {1000, 1000, 660, 300}},
      {"bottom right corner", 0, 150, 150, 2, off, {1000, 1000, 750, 450}},
      {"top handle keeps the bottom edge", 4, 0, -200, 2, off, {1000, 800, 600, 500}},
      {"top left corner", 5, -100, -100, 2, off, {900, 900, 700, 400}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResizeByHandle(c.handle, r, r, c.dx, c.dy, c.kind, c.grid), c.expected) << c.what;
  // A right edge that went below 150 keeps the size it had reached.
  const TwipsRect reached{1000, 1000, 200, 300};
  EXPECT_EQ(ResizeByHandle(1, r, reached, -460, 0, 2, off).width, 200);
}

TEST(DesignGeometryTest, TheRubberBandCatchesOverlapsIncludingTouchingEdges) {
  EXPECT_EQ(BandRect({500, 400}, {100, 100}), BandRect({100, 100}, {500, 400}));
  EXPECT_EQ(BandRect({500, 400}, {100, 100}), (TwipsRect{100, 100, 400, 300}));
  const TwipsRect band{1000, 1000, 500, 500};
  EXPECT_TRUE(BandCatches(band, {0, 1000, 1000, 100}));   // right edge on the band's left edge
  EXPECT_FALSE(BandCatches(band, {0, 1000, 999, 100}));
  EXPECT_TRUE(BandCatches(band, {1500, 1500, 10, 10}));   // corner on corner
  EXPECT_FALSE(BandCatches(band, {1501, 1000, 10, 10}));
  // The limit is three times the 15 passed in: 45 is not yet a band, 46 is.
  EXPECT_FALSE(BandStarted({0, 0}, {45, 0}, 15));
  EXPECT_TRUE(BandStarted({0, 0}, {46, 0}, 15));
}

TEST(DesignGeometryTest, TheMultiSelectionFrameSnapsEachValue) {
  SelectionBounds b;
  b.Add({100, 100, 1000, 250});
  b.Add({2000, 500, 1000, 250});
  EXPECT_EQ(SelectionFrame(b, {true, 120, 120}), (TwipsRect{120, 120, 2880, 600}));
  EXPECT_EQ(SelectionFrame(b, {false, 120, 120}), (TwipsRect{100, 100, 2900, 650}));
  SelectionBounds c;
  c.Add({130, 70, 520, 340});
  // The size is snapped by itself, not as the difference of snapped edges: the height 340 gives
  // 360, while the bottom edge 410 snapped to 360 less the top 120 would leave 240.
  EXPECT_EQ(SelectionFrame(c, {true, 120, 120}), (TwipsRect{120, 120, 480, 360}));
}

TEST(DesignGeometryTest, AlignmentFollowsTheSelectionBounds) {
  SelectionBounds b;
  b.left = 0, b.right = 101, b.top = 100, b.bottom = 1100;
  const TwipsRect r{30, 300, 10, 200};
  struct Case {
    const char* key;
    TwipsRect expected;
  };
  // "axc" centres at (101 - 10) / 2 = 45.5, stored as the even 46; with the right bound at 99
  // below, 44.5 becomes 44. "ay2" stops 30 short of the bottom bound: 1100 - 200 - 30 = 870. The
  // "3" keys stretch to both bounds, and an unknown key leaves the rectangle as it was.
  const Case cases[] = {
      {"ax1", {0, 300, 10, 200}},  {"ax2", {91, 300, 10, 200}},  {"axc", {46, 300, 10, 200}},
      {"ax3", {0, 300, 101, 200}}, {"ay1", {30, 100, 10, 200}},  {"ay2", {30, 870, 10, 200}},
      {"ayc", {30, 500, 10, 200}}, {"ay3", {30, 100, 10, 1000}}, {"zz", {30, 300, 10, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(AlignRect(c.key, r, b, 15), c.expected) << c.key;
  b.right = 99;
  EXPECT_EQ(AlignRect("axc", r, b, 15).left, 44);
}

TEST(DesignGeometryTest, ScalingTogglesMakeModesAndStayTwoPerGroup) {
  EXPECT_EQ(ScaleModeFromToggles(false, false, false), 0);
  EXPECT_EQ(ScaleModeFromToggles(true, false, false), 2);
  EXPECT_EQ(ScaleModeFromToggles(false, true, false), 6);
  EXPECT_EQ(ScaleModeFromToggles(false, false, true), 3);
  EXPECT_EQ(ScaleModeFromToggles(true, true, false), 4);
  EXPECT_EQ(ScaleModeFromToggles(true, false, true), 1);
  EXPECT_EQ(ScaleModeFromToggles(false, true, true), 5);
  EXPECT_EQ(ScaleModeFromToggles(true, true, true), 0);
  // The round trip is checked from mode to toggles and back only, since no toggle and all three
  // both give mode 0.
  for (int16_t m = 0; m <= 6; ++m) {
    const auto t = TogglesOfScaleMode(m);
    EXPECT_EQ(ScaleModeFromToggles(t[0], t[1], t[2]), m);
  }
  std::array<bool, 6> t{true, true, false, false, false, false};
  ClickScaleToggle(t, 2);  // the third of the group turns the lowest other one off
  EXPECT_EQ(t, (std::array<bool, 6>{false, true, true, false, false, false}));
  EXPECT_EQ(ScaleModeFromToggles(t[0], t[1], t[2]), 5);
  // Toggles 1 and 2 are on, so the lowest other one, 1, goes off.
  ClickScaleToggle(t, 0);
  EXPECT_EQ(t, (std::array<bool, 6>{true, false, true, false, false, false}));
  ClickScaleToggle(t, 3);  // the vertical group never touches the horizontal one
  EXPECT_EQ(t, (std::array<bool, 6>{true, false, true, true, false, false}));
}

TEST(DesignGeometryTest, KeysMoveByAStepAndResizeWithShift) {
  const DesignGrid on{true, 120, 120}, off{false, 120, 120};
  // The moved axis snaps after the step, 130 + 120 = 250 to 240, and the other keeps its off-grid
  // 250. Without the grid the step is the 15 passed in; the last case stops at the minimum, as 160
  // - 15 = 145 is below 150.
  EXPECT_EQ(NudgeRect({130, 250, 600, 300}, 1, 0, false, on, 15), (TwipsRect{240, 250, 600, 300}));
  EXPECT_EQ(NudgeRect({130, 250, 600, 300}, 0, -1, false, off, 15), (TwipsRect{130, 235, 600, 300}));
  EXPECT_EQ(NudgeRect({130, 250, 600, 300}, 1, 0, true, on, 15), (TwipsRect{130, 250, 720, 300}));
  EXPECT_EQ(NudgeRect({130, 250, 160, 160}, 0, -1, true, off, 15), (TwipsRect{130, 250, 160, 150}));
}

TEST(DesignGeometryTest, GridLinesIncludeTheFarEdgeAndDotsContrast) {
  // Lines at 0, 120 and so on to 960 make nine; the next, 1080, lies past the extent.
  EXPECT_EQ(GridLine(1000, 120).size(), 9u);
  EXPECT_EQ(GridLine(960, 120).back(), 960);
  EXPECT_EQ(GridLine(100, 0).size(), 1u);  // a zero step never loops for ever
  EXPECT_EQ(GridDotColour(0xFFFFFF), 0x000000);
  EXPECT_EQ(GridDotColour(0x202020), 0xFFFFFF);
}

}  // namespace
}  // namespace qen::designer
