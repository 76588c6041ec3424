// The editing rules without the window: snapping, hit testing, handle resizing, alignment
// chains (also looping ones), the rubber band, the clipboard across areas and forms,
// deletion, the stacking order, new elements, template commands and grouping.
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "app/core/property_string.h"
#include "app/engine/queries.h"
#include "app/formula/compiler.h"
#include "app/layouteditor/tests/editor_fixture.h"

namespace qen::test {
namespace {

using layouteditor::EditorModel;
using layouteditor::Rect;
using layouteditor::ResizeByHandle;
using layouteditor::SnapToGrid;

// Calls the editor's model directly and reads back coordinates, ids and property strings. The
// usual path is that MakeTemplate stores boxes as text elements in the engine's tables, OpenModel
// loads one area, and the test selects and changes elements through the model. The model edits its
// own copy of the area, so the tables show an edit only once it has been written back. An
// element's index is its place in the stacking order, while alignment references store ids, so
// tests that reorder elements compare ids.
class EditorModelTest : public EditorTest {
 protected:
  // A template of the fruit form whose records area holds the given boxes (text elements).
  int MakeTemplate(const std::vector<Rect>& boxes, int32_t formId = kFruitForm) {
    // The number is the count of templates before this one is added, giving T0, T1 and so on; the
    // test that moves templates tells them apart by these names.
    const int t = CreateTemplateForForm(formId, "T" + std::to_string(TemplatesInUse()));
    for (int slot = 0; slot < kAreaSlots; ++slot) AreaOf(t, slot).formId = formId;
    for (const Rect& r : boxes) Add(AreaOf(t, kSlotRecords), kLayoutText, r.x, r.y, r.width, r.height);
    return t;
  }
  // Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns the model.
  EditorModel OpenModel(int t, int slot = kSlotRecords) {
    EditorModel m;
    EXPECT_TRUE(m.OpenArea(Eng().LayoutTemplates[static_cast<size_t>(t)].areaIds[static_cast<size_t>(slot)]));
    return m;
  }
  // Takes indexes but stores the target's id. It writes the property directly, past the loop check
  // in SetAlignReference, so tests can build loops on purpose.
  static void Refer(EditorModel& m, int from, const char* key, int to) {
    ParSet(m.area.elements[static_cast<size_t>(from)].props, key, std::to_string(m.area.elements[static_cast<size_t>(to)].id));
  }
  static std::vector<int32_t> Ids(const EditorModel& m) {
    std::vector<int32_t> ids;
    for (int i = 0; i < ElementsInUse(m.area); ++i) ids.push_back(m.area.elements[static_cast<size_t>(i)].id);
    return ids;
  }
};

// 150 / 100 is 1.5 and goes to 200, and -150 goes to -200; rounding by floor(v + 0.5) would give
// -100 there. A step of 0 means no grid and returns the value untouched.
TEST_F(EditorModelTest, SnappingRoundsHalvesAwayFromZero) {
  struct Case { double value, step, expected; };
  for (const Case& c : std::vector<Case>{{149, 100, 100}, {150, 100, 200}, {-150, 100, -200}, {0, 100, 0},
                                         {123.4, 0, 123.4}, {1234, 100, 1200}, {567, 100, 600}, {44, 120, 0}}) {
    EXPECT_DOUBLE_EQ(SnapToGrid(c.value, c.step), c.expected) << c.value << " step " << c.step;
  }
}

// The cases show the handles numbered clockwise from the top: 0 top, 2 right, 3 lower right, 4
// bottom, 6 left, 7 upper left. Dragging handle 7 by 1200 on a box 1000 wide moves the left edge
// by 1000 only, leaving width 0 at x 2000. With varx or vary set, that dimension ignores the drag
// while the other still follows it.
TEST_F(EditorModelTest, HandlesMoveTheirEdgesAndNeverGiveANegativeSize) {
  LayoutElement e;
  e.x = 1000, e.y = 1000, e.width = 1000, e.height = 400;
  struct Case { int handle; double dx, dy; Rect expected; const char* growKey; };
  for (const Case& c : std::vector<Case>{
           {7, 1200, 100, {2000, 1100, 0, 300}, nullptr},   // left move limited to the width
           {3, 200, 50, {1000, 1000, 1200, 450}, nullptr},
           {0, 0, 600, {1000, 1400, 1000, 0}, nullptr},     // the top stops at the bottom
           {6, -300, 0, {700, 1000, 1300, 400}, nullptr},
           {4, 0, 300, {1000, 1000, 1000, 400}, "vary"},    // the height follows the content
           {3, 300, 300, {1000, 1000, 1300, 400}, "vary"},
           {2, 300, 0, {1000, 1000, 1000, 400}, "varx"},
       }) {
    // A fresh copy for each case keeps a growKey from carrying over into the next one.
    LayoutElement el = e;
    if (c.growKey) ParSet(el.props, c.growKey, "1");
    EXPECT_EQ(ResizeByHandle(el, c.handle, c.dx, c.dy, 0), c.expected) << "handle " << c.handle;
  }
  // Snapped to the grid.
  EXPECT_EQ(ResizeByHandle(e, 3, 130, 160, 100), (Rect{1000, 1000, 1100, 600}));
}

TEST_F(EditorModelTest, HitTestingPrefersTheTopElementAndWidensThinOnes) {
  EditorModel m = OpenModel(MakeTemplate({{100, 100, 1000, 500}, {600, 300, 1000, 500}, {3000, 1000, 2000, 0}}));
  EXPECT_EQ(m.HitTest(800, 400), 1);   // the overlap: the later one
  EXPECT_EQ(m.HitTest(200, 150), 0);
  EXPECT_EQ(m.HitTest(1600, 500), 1);  // exactly on the right edge
  EXPECT_EQ(m.HitTest(3500, 960), 2);  // a line of height 0 at y 1000
  EXPECT_EQ(m.HitTest(3500, 1040), 2);
  // 60 twips above the line is a miss, while 40 on either side still hits.
  EXPECT_EQ(m.HitTest(3500, 940), -1);
  // Hit points are canvas positions, so viewTop is added to y: 150 becomes area y 750, below
  // element 0, which ends at 600, and 400 becomes 1000, exactly on the line.
  m.viewTop = 600;
  EXPECT_EQ(m.HitTest(200, 150), -1);
  EXPECT_EQ(m.HitTest(3500, 400), 2);
}

TEST_F(EditorModelTest, TheRubberBandTakesTouchingElementsInCanvasCoordinates) {
  EditorModel m = OpenModel(MakeTemplate({{100, 1000, 1000, 200}, {2000, 100, 500, 500}}));
  // Scrolled by 600, element 0 at area y 1000 to 1200 appears at 400 to 600. The band from 350 to
  // 450 meets it; the one from 100 to 300 ends above it.
  m.viewTop = 600;
  EXPECT_EQ(m.ElementsInRect(0, 350, 1500, 100), std::vector<int>{0});
  EXPECT_TRUE(m.ElementsInRect(0, 100, 1500, 200).empty());
  m.viewTop = 0;
  // Only touching the left edge of element 1.
  EXPECT_EQ(m.ElementsInRect(1500, 200, 500, 10), std::vector<int>{1});
  m.SelectElements(m.ElementsInRect(0, 0, 5000, 5000));
  EXPECT_TRUE(m.HasMulti());
  EXPECT_EQ(m.SelectedIndexes(), (std::vector<int>{0, 1}));
}

TEST_F(EditorModelTest, MovingAMultiSelectionSnapsEachElement) {
  EditorModel m = OpenModel(MakeTemplate({{120, 100, 500, 300}, {110, 900, 500, 300}, {5000, 100, 100, 100}}));
  m.gridStep = 100;
  m.SelectElements({0, 1});
  // Each x is snapped by itself: 120 + 30 = 150 goes to 200 and 110 + 30 = 140 goes to 100, so the
  // distance between the two changes from 10 to 100.
  m.MoveMultiSelection(30, 0);
  EXPECT_EQ(m.area.elements[0].x, 200);
  EXPECT_EQ(m.area.elements[1].x, 100);
  EXPECT_EQ(m.area.elements[2].x, 5000);
}

TEST_F(EditorModelTest, AlignedElementsFollowTheirAnchorAndLoopsEnd) {
  // B follows A, C follows B; then a loop A -> C -> B -> A, and an element following itself.
  EditorModel m = OpenModel(MakeTemplate({{100, 100, 1000, 300}, {1200, 100, 800, 300}, {2100, 100, 500, 300}}));
  Refer(m, 1, "alignx", 0);
  Refer(m, 2, "alignx", 1);
  // A follower keeps its gap to the anchor's right edge. That edge goes from 1100 to 1300, so B
  // moves by 200 from 1200 to 1400, and C, which follows B, from 2100 to 2300.
  EXPECT_TRUE(m.SetElementHorizontal(0, 100, 1200));
  EXPECT_EQ(m.area.elements[1].x, 1400);
  EXPECT_EQ(m.area.elements[2].x, 2300);
  EXPECT_EQ(m.area.elements[1].width, 800);
  EXPECT_TRUE(m.SetElementHorizontal(0, 50, 1200));
  EXPECT_EQ(m.area.elements[1].x, 1350);
  // Unchanged after rounding: nothing moves.
  EXPECT_FALSE(m.SetElementHorizontal(0, 50.3, 1200));
  // 50.3 rounds to the stored 50, so the call returns false and the chain is not walked.
  EXPECT_EQ(m.area.elements[2].x, 2250);

  // Closes the loop. Moving A by 100 shifts B and C by 100 each, and the walk must stop when it
  // comes back to A.
  Refer(m, 0, "alignx", 2);
  EXPECT_TRUE(m.SetElementHorizontal(0, 150, 1200));
  EXPECT_EQ(m.area.elements[0].x, 150);  // moved once, not again through the loop
  EXPECT_EQ(m.area.elements[1].x, 1450);
  EXPECT_EQ(m.area.elements[2].x, 2350);
  // The shortest loop: an element that is its own anchor. The call still has to return and apply
  // the new height.
  Refer(m, 0, "aligny", 0);
  EXPECT_TRUE(m.SetElementVertical(0, 100, 500));
  EXPECT_EQ(m.area.elements[0].height, 500);
}

TEST_F(EditorModelTest, AReferenceThatWouldCloseALoopIsRemoved) {
  EditorModel m = OpenModel(MakeTemplate({{100, 100, 100, 100}, {300, 100, 100, 100}, {600, 100, 100, 100},
                                          {900, 100, 100, 100}}));
  const int32_t a = m.area.elements[0].id, b = m.area.elements[1].id;
  m.selected = 0;
  EXPECT_TRUE(m.SetAlignReference("alignx", b));
  m.selected = 1;
  // B would follow A while A follows B. The call returns false and leaves B's property empty; A's
  // earlier reference stays.
  EXPECT_FALSE(m.SetAlignReference("alignx", a));
  EXPECT_EQ(ParGet(m.area.elements[1].props, "alignx"), "");
  EXPECT_EQ(ParGet(m.area.elements[0].props, "alignx"), std::to_string(b));
  // Picking the element itself keeps what it had.
  m.selected = 0;
  // Choosing the element itself returns true yet changes nothing, so the earlier reference to B is
  // still there.
  EXPECT_TRUE(m.SetAlignReference("alignx", a));
  EXPECT_EQ(ParGet(m.area.elements[0].props, "alignx"), std::to_string(b));
  // A loop of others (C <-> D) reached from the element ends the walk without a change.
  Refer(m, 2, "alignx", 3);
  Refer(m, 3, "alignx", 2);
  m.selected = 1;
  EXPECT_TRUE(m.SetAlignReference("alignx", m.area.elements[2].id));
  // B leads into the loop of C and D but is not part of it. The walk never returns to B, so it has
  // to notice the repetition itself and answer false.
  EXPECT_FALSE(m.AlignmentLoops(1, "alignx"));
  // A reference to an id no element has ends the walk too.
  ParSet(m.area.elements[3].props, "alignx", "9999");
  EXPECT_FALSE(m.AlignmentLoops(1, "alignx"));
}

TEST_F(EditorModelTest, AlignmentButtonsLineUpWithTheFrame) {
  EditorModel m = OpenModel(MakeTemplate({{100, 200, 1000, 300}, {400, 800, 2000, 500}, {9000, 9000, 10, 10}}));
  // The expected boxes are in area coordinates, so a scrolled view must not shift them.
  m.viewTop = 100;
  m.SelectElements({0, 1});
  struct Case { const char* code; Rect first, second; };
  // The frame spans x 100 to 2400 and y 200 to 1300. Centring counts one more pixel, 15 twips: the
  // middle in x is (100 + 2415) / 2 = 1257.5, so the box 1000 wide starts at 757.5, rounded to
  // 758. In y it is 757.5, which puts the box 300 high at 608. The codes ending in 3 stretch both
  // boxes to the whole frame.
  for (const Case& c : std::vector<Case>{
           {"ax1", {100, 200, 1000, 300}, {100, 800, 2000, 500}},
           {"ax2", {1400, 200, 1000, 300}, {400, 800, 2000, 500}},
           {"axc", {758, 200, 1000, 300}, {258, 800, 2000, 500}},  // the frame is a pixel wider on the right
           {"ax3", {100, 200, 2300, 300}, {100, 800, 2300, 500}},
           {"ay1", {100, 200, 1000, 300}, {400, 200, 2000, 500}},
           {"ay2", {100, 1000, 1000, 300}, {400, 800, 2000, 500}},
           {"ayc", {100, 608, 1000, 300}, {400, 508, 2000, 500}},
           {"ay3", {100, 200, 1000, 1100}, {400, 200, 2000, 1100}},
       }) {
    // Works on a copy so that each code starts from the unaligned boxes.
    EditorModel copy = m;
    copy.AlignSelected(c.code);
    const auto box = [&](int i) {
      const LayoutElement& e = copy.area.elements[static_cast<size_t>(i)];
      return Rect{e.x, e.y, e.width, e.height};
    };
    EXPECT_EQ(box(0), c.first) << c.code;
    EXPECT_EQ(box(1), c.second) << c.code;
    EXPECT_EQ(box(2), (Rect{9000, 9000, 10, 10})) << c.code;
  }
}

TEST_F(EditorModelTest, PastingGivesFreshIdsAtAnOffsetAndRemapsReferences) {
  const int t = MakeTemplate({{100, 100, 1000, 300}, {1200, 100, 800, 300}, {100, 900, 800, 300}});
  EditorModel m = OpenModel(t);
  Refer(m, 1, "alignx", 0);  // follows an element that is copied with it
  Refer(m, 2, "aligny", 0);
  m.SelectElements({0, 1});
  m.Copy();
  // Element 2 is not copied; a copy of it is made alone below.
  EXPECT_EQ(m.Paste(), 0);
  EXPECT_EQ(m.Paste(), 0);
  // Three originals and two pastes of two elements each.
  ASSERT_EQ(ElementsInUse(m.area), 7);
  const std::vector<int32_t> ids = Ids(m);
  EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), ids.size());
  // Without a grid the offset is 300 both ways, from 100 to 400.
  EXPECT_EQ(m.area.elements[3].x, 400);
  EXPECT_EQ(m.area.elements[3].y, 400);
  EXPECT_EQ(m.area.elements[5].x, 400);  // the clipboard keeps the originals
  // The copy of element 1 must follow the copy of element 0 made by the same paste, not the
  // original; the second paste gets its own pair.
  EXPECT_EQ(ParGet(m.area.elements[4].props, "alignx"), std::to_string(m.area.elements[3].id));
  EXPECT_EQ(ParGet(m.area.elements[6].props, "alignx"), std::to_string(m.area.elements[5].id));
  EXPECT_EQ(m.SelectedIndexes(), (std::vector<int>{5, 6}));

  m.SelectElements({2});
  m.Copy();
  // The offset is snapped, not the resulting position: 300 / 120 = 2.5 rounds up to 3 steps, or
  // 360, and 100 + 360 = 460 need not lie on the grid.
  m.gridStep = 120;
  EXPECT_EQ(m.Paste(), 0);
  EXPECT_EQ(m.area.elements[7].x, 460);  // 300 snapped to 360
  EXPECT_EQ(ParGet(m.area.elements[7].props, "aligny"), "");  // its anchor was not pasted
}

TEST_F(EditorModelTest, PastingIntoAnotherFormOrTheRecordsAreaSkipsWhatBelongsElsewhere) {
  // A second form: fields of the fruit form mean nothing there.
  UserForm& other = Eng().FormTable[2];
  other.id = 2;
  other.name = "Other";
  Eng().HeadData.formCount = 2;
  const int fruit = MakeTemplate({});
  const int t2 = MakeTemplate({}, 2);
  EditorModel m = OpenModel(fruit, kSlotSummary);
  Add(m.area, kLayoutText, 100, 100, 500, 300);
  Add(m.area, kLayoutData, 100, 500, 500, 300, {{"field", std::to_string(kFruitName)}, {"rec_source", "0"}});
  Add(m.area, kLayoutData, 100, 900, 500, 300, {{"field", "5"}, {"rec_source", "1"}, {"rec_source_form", "2"}});
  Add(m.area, kLayoutFormula, 100, 1300, 500, 300);
  Add(m.area, kLayoutChart, 100, 1700, 500, 300);
  m.SelectElements({0, 1, 2, 3, 4});
  m.Copy();
  // Paste returns how many elements it left out. On form 2 the fruit field, the formula and the
  // chart are dropped, while the data element whose rec_source_form is 2 stays. The records area
  // of the fruit form refuses just the chart, and its title area takes all five.
  struct Case { int tmpl, slot, skipped; std::vector<int16_t> kinds; };
  for (const Case& c : std::vector<Case>{
           {t2, kSlotSummary, 3, {kLayoutText, kLayoutData}},
           {fruit, kSlotRecords, 1, {kLayoutText, kLayoutData, kLayoutData, kLayoutFormula}},
           {fruit, kSlotTitle, 0, {kLayoutText, kLayoutData, kLayoutData, kLayoutFormula, kLayoutChart}},
       }) {
    // The same model opens one area after another, and what was copied must survive the change.
    ASSERT_TRUE(m.OpenArea(Eng().LayoutTemplates[static_cast<size_t>(c.tmpl)].areaIds[static_cast<size_t>(c.slot)]));
    EXPECT_EQ(m.Paste(), c.skipped) << c.tmpl << "/" << c.slot;
    std::vector<int16_t> kinds;
    for (int i = 0; i < ElementsInUse(m.area); ++i) kinds.push_back(m.area.elements[static_cast<size_t>(i)].kind);
    EXPECT_EQ(kinds, c.kinds) << c.tmpl << "/" << c.slot;
  }
}

TEST_F(EditorModelTest, APasteStopsAtTheElementLimit) {
  EditorModel m = OpenModel(MakeTemplate({{100, 100, 100, 100}, {300, 100, 100, 100}}));
  m.SelectElements({0, 1});
  m.Copy();
  // Fills the area to one below the limit, so the first of the two copied elements fits and the
  // second is counted as skipped. After that AddElement reports the full area with -1.
  for (int i = 2; i < layouteditor::kMaxAreaElements - 1; ++i) Add(m.area, kLayoutText, 0, 0, 10, 10);
  EXPECT_EQ(m.Paste(), 1);
  EXPECT_EQ(ElementsInUse(m.area), layouteditor::kMaxAreaElements);
  EXPECT_EQ(m.AddElement(kLayoutText), -1);
}

TEST_F(EditorModelTest, DeletingClearsTheReferencesToTheDeletedElements) {
  EditorModel m = OpenModel(MakeTemplate({{100, 100, 100, 100}, {300, 100, 100, 100}, {600, 100, 100, 100},
                                          {900, 100, 100, 100}}));
  Refer(m, 2, "alignx", 1);
  Refer(m, 3, "aligny", 0);
  const int32_t kept = m.area.elements[0].id;
  Refer(m, 1, "alignx", 0);
  m.SelectElements({1});
  // Deleting index 1 moves the later elements down by one: the former element 2, which followed
  // the deleted one, is now at 1 with its reference cleared, and the former 3 is at 2 with its
  // reference to element 0 intact.
  EXPECT_TRUE(m.DeleteSelected());
  ASSERT_EQ(ElementsInUse(m.area), 3);
  EXPECT_EQ(ParGet(m.area.elements[1].props, "alignx"), "");
  EXPECT_EQ(ParGet(m.area.elements[2].props, "aligny"), std::to_string(kept));
  EXPECT_EQ(m.selected, -1);
  // The deletion left nothing selected, so a second call has nothing to do and returns false.
  EXPECT_FALSE(m.DeleteSelected());
  m.SelectElements({0, 2});
  EXPECT_TRUE(m.DeleteSelected());
  EXPECT_EQ(ElementsInUse(m.area), 1);
  EXPECT_FALSE(m.HasMulti());
}

TEST_F(EditorModelTest, StackingOrderMovesTheSelectionToTheBackOrFront) {
  // The boxes are identical on purpose; the ids alone tell the elements apart after reordering.
  std::vector<Rect> boxes(7, Rect{100, 100, 100, 100});
  EditorModel m = OpenModel(MakeTemplate(boxes));
  const std::vector<int32_t> ids = Ids(m);
  m.SelectElements({2, 5});
  EditorModel back = m;
  back.SendSelectedToBack();
  // The result is that of putting 2 and then 5 at index 0, so the pair ends up reversed. Bringing
  // to the front keeps the pair's order.
  EXPECT_EQ(Ids(back), (std::vector<int32_t>{ids[5], ids[2], ids[0], ids[1], ids[3], ids[4], ids[6]}));
  EXPECT_EQ(back.SelectedIndexes(), (std::vector<int>{0, 1}));
  m.BringSelectedToFront();
  EXPECT_EQ(Ids(m), (std::vector<int32_t>{ids[0], ids[1], ids[3], ids[4], ids[6], ids[2], ids[5]}));
  EXPECT_EQ(m.SelectedIndexes(), (std::vector<int>{5, 6}));
}

TEST_F(EditorModelTest, NewElementsStartWithTheirKindsDefaults) {
  EditorModel m = OpenModel(MakeTemplate({}));
  m.viewTop = 750;
  const int fig = m.AddElement(kLayoutFigure);
  // Refers into the area's element list, so it is read before the next AddElement changes that
  // list.
  const LayoutElement& f = m.area.elements[static_cast<size_t>(fig)];
  EXPECT_EQ(f.x, 100);
  // A new element appears at the top of the visible part, here viewTop 750, not at the top of the
  // area.
  EXPECT_EQ(f.y, 750);
  for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
           {"fig_vertex", "5"}, {"fig_star", "4"}, {"linew", "1"}, {"bordercol", "0"}, {"bkcol", "16724530"}})
    EXPECT_EQ(ParGet(f.props, key), value) << key;
  const int chart = m.AddElement(kLayoutChart);
  EXPECT_EQ(m.area.elements[static_cast<size_t>(chart)].width, 6000);
  EXPECT_EQ(m.area.elements[static_cast<size_t>(chart)].height, 4000);
  EXPECT_EQ(m.selected, chart);
}

TEST_F(EditorModelTest, AreaHeightsStayAboveTheFloorAndGeometryIsThirtyTwoBits) {
  EditorModel m = OpenModel(MakeTemplate({{100, 100, 100, 100}}));
  // Heights are held between 300 and 120000; 40000 lies beyond a signed 16-bit value and must come
  // through unchanged.
  for (const auto& [asked, kept] : std::vector<std::pair<double, int32_t>>{
           {-500, 300}, {0, 300}, {299, 300}, {40000, 40000}, {1e12, 120000}}) {
    m.SetAreaHeight(asked);
    EXPECT_EQ(m.area.height, kept) << asked;
  }
  // Sizes beyond 16 bits survive, and extreme values saturate instead of wrapping.
  EXPECT_TRUE(m.SetElementVertical(0, 50000, 40000));
  EXPECT_EQ(m.area.elements[0].y, 50000);
  // 1e11 does not fit in 32 bits, and converting it without a check would be undefined, so the
  // position stops at the largest int32_t.
  EXPECT_TRUE(m.SetElementHorizontal(0, 1e11, 100));
  EXPECT_EQ(m.area.elements[0].x, std::numeric_limits<int32_t>::max());
}

TEST_F(EditorModelTest, CloningCopiesEveryAreaAndFillsAMissingSlotWithAnEmptyArea) {
  const int t = MakeTemplate({{100, 100, 1000, 300}, {100, 500, 1000, 300}});
  Eng().LayoutTemplates[static_cast<size_t>(t)].name = "Invoice";
  DeleteArea(Eng().LayoutTemplates[static_cast<size_t>(t)].areaIds[kSlotSummary]);
  // Deleting the area does not empty the slot that named it as far as this setup relies on; -1 is
  // written to mark the slot as having no area.
  Eng().LayoutTemplates[static_cast<size_t>(t)].areaIds[kSlotSummary] = -1;
  EditorModel m = OpenModel(t);
  m.area.elements[0].x = 777;  // an edit not yet written back
  // Counted after the summary area was deleted, so a growth by kAreaSlots shows that the clone got
  // an area for the empty slot too.
  const int areasBefore = AreasInUse();
  const int c = m.CloneTemplate("Invoice - clone");
  ASSERT_GE(c, 0);
  EXPECT_EQ(c, TemplatesInUse() - 1);
  EXPECT_EQ(m.templateIndex, c);
  EXPECT_EQ(AreasInUse(), areasBefore + kAreaSlots);
  const LayoutTemplate& clone = Eng().LayoutTemplates[static_cast<size_t>(c)];
  const LayoutTemplate& source = Eng().LayoutTemplates[static_cast<size_t>(t)];
  EXPECT_EQ(clone.name, "Invoice - clone");
  EXPECT_EQ(clone.props, source.props);
  for (int s = 0; s < kAreaSlots; ++s) {
    const LayoutArea* a = TemplateArea(clone, s);
    ASSERT_NE(a, nullptr) << s;
    EXPECT_NE(clone.areaIds[static_cast<size_t>(s)], source.areaIds[static_cast<size_t>(s)]);
    EXPECT_EQ(a->formId, kFruitForm) << s;
  }
  EXPECT_EQ(ElementsInUse(*TemplateArea(clone, kSlotSummary)), 0);
  EXPECT_EQ(TemplateArea(clone, kSlotRecords)->elements[0].x, 777);
  // The source has 777 as well: the pending edit is written back to the edited template before its
  // areas are copied.
  EXPECT_EQ(TemplateArea(source, kSlotRecords)->elements[0].x, 777);
}

TEST_F(EditorModelTest, TemplatesMoveAmongThoseOfTheirFormAndTheLastOneStays) {
  UserForm& other = Eng().FormTable[2];
  other.id = 2;
  Eng().HeadData.formCount = 2;
  // In the table b, of the other form, stands between a and c, so a move within the fruit form has
  // to step over it.
  const int a = MakeTemplate({}), b = MakeTemplate({}, 2), c = MakeTemplate({});
  const auto names = [] {
    std::vector<std::string> n;
    for (int i = 0; i < TemplatesInUse(); ++i) n.push_back(Eng().LayoutTemplates[static_cast<size_t>(i)].name);
    return n;
  };
  const std::vector<std::string> before = names();
  EditorModel m = OpenModel(c);
  EXPECT_TRUE(m.MoveTemplate(true));
  // c and a have changed places and b has kept its position; templateIndex follows the moved
  // template to a's old place.
  EXPECT_EQ(names(), (std::vector<std::string>{before[c], before[b], before[a]}));
  EXPECT_EQ(m.templateIndex, a);
  EXPECT_FALSE(m.MoveTemplate(true));
  EXPECT_TRUE(m.MoveTemplate(false));
  EXPECT_FALSE(m.MoveTemplate(false));
  const int areas = AreasInUse();
  EXPECT_TRUE(m.DeleteEditedTemplate());
  EXPECT_EQ(TemplatesInUse(), 2);
  EXPECT_EQ(AreasInUse(), areas - kAreaSlots);
  // With c gone, editing goes on with a at index 0. Deleting that too leaves just b, of the other
  // form: the refusal protects the last template of the whole table, not the last one of a form.
  EXPECT_EQ(m.templateIndex, 0);
  EXPECT_TRUE(m.DeleteEditedTemplate());
  EXPECT_FALSE(m.DeleteEditedTemplate());
  EXPECT_EQ(TemplatesInUse(), 1);
}

TEST_F(EditorModelTest, GroupingMakesRoomForAHeaderAndATotal) {
  const int t = MakeTemplate({{100, 200, 1000, 300}});
  ParSet(TemplateProps(t), "group_by", std::to_string(kFruitGroup));
  EditorModel m = OpenModel(t);
  ASSERT_TRUE(m.InitGrouping(kFruitAmount));
  ASSERT_EQ(ElementsInUse(m.area), 4);
  // The box moves down by 550, from 200 to 750, below the header's line at 450. Its bottom at 1050
  // stays above the second line at 1150, and the total stands below that at 1250.
  EXPECT_EQ(m.area.elements[0].y, 750);
  const LayoutElement& g = m.area.elements[1];
  EXPECT_EQ(g.kind, kLayoutData);
  EXPECT_EQ(g.x, 100);
  EXPECT_EQ(g.y, 100);
  EXPECT_EQ(ParGet(g.props, "varx"), "1");
  EXPECT_EQ(ParGet(g.props, "field"), std::to_string(kFruitGroup));
  EXPECT_TRUE(LayoutFontFromText(ParGet(g.props, "font")).bold);
  EXPECT_EQ(ParGet(TemplateProps(t), "group_line0"), "450");
  EXPECT_EQ(ParGet(TemplateProps(t), "group_line1"), "1150");
  EXPECT_EQ(ParGet(m.area.elements[2].props, "text"), "Amount:");
  EXPECT_EQ(m.area.elements[3].kind, kLayoutFormula);
  EXPECT_EQ(m.area.elements[3].y, 1250);
  // The total's formula shows the field by its name, as the formula editor writes it, and
  // is compiled from the field's id.
  EXPECT_EQ(neGetFormulaSource(m.area.elements[3].formula), "grouptotal(|Amount|, |sum|)");
  CompiledFormula byId;
  // Compiles the same call with the field's id and 0 in place of the two names. Comparing whole
  // stored values then checks both the shown text and the compiled part.
  ASSERT_EQ(ccCompile("grouptotal(" + std::to_string(kFruitAmount) + ",0)", byId).code, kCompileGood);
  EXPECT_EQ(m.area.elements[3].formula, neMakeFormulaValue("grouptotal(|Amount|, |sum|)", byId));
  EXPECT_GE(m.area.height, 1650);
  // Without a total field only the header is made.
  const int u = MakeTemplate({{100, 200, 1000, 300}});
  EditorModel n = OpenModel(u);
  // This template has no group_by either, and the header is still added: the box and the header
  // make two.
  ASSERT_TRUE(n.InitGrouping(0));
  EXPECT_EQ(ElementsInUse(n.area), 2);
}

TEST_F(EditorModelTest, RecordSourcesNameAUsableRecordOrChangeNothing) {
  UserForm& other = Eng().FormTable[2];
  // The id differs from the table index 2, so a lookup by index in place of id would fail here.
  other.id = 5;
  Eng().HeadData.formCount = 2;
  EditorModel m = OpenModel(MakeTemplate({}));
  Add(m.area, kLayoutData, 100, 100, 1000, 300, {{"field", std::to_string(kFruitName)}});
  // Source 1 needs an existing form and a record id, and source 2 a variable name. The three
  // refusals lack the record id, the form (77 does not exist) and the name in turn, and the field
  // stays as it was.
  EXPECT_FALSE(m.SetRecordSource(0, 1, 5, 0, ""));
  EXPECT_FALSE(m.SetRecordSource(0, 1, 77, 12, ""));
  EXPECT_FALSE(m.SetRecordSource(0, 2, 5, 0, ""));
  EXPECT_EQ(ParGet(m.area.elements[0].props, "field"), std::to_string(kFruitName));
  ASSERT_TRUE(m.SetRecordSource(0, 1, 5, 12, ""));
  const std::string& p = m.area.elements[0].props;
  EXPECT_EQ(ParGet(p, "rec_source"), "1");
  EXPECT_EQ(ParGet(p, "rec_source_id"), "12");
  EXPECT_EQ(ParGet(p, "rec_source_form"), "5");
  EXPECT_EQ(ParGet(p, "field"), "");  // a field of the fruit form means nothing on form 5
  ParSet(m.area.elements[0].props, "field", "3");
  // Changing from source 1 to 2 removes the record id of the former source, so the two kinds never
  // stand side by side in the properties.
  ASSERT_TRUE(m.SetRecordSource(0, 2, 5, 0, "who"));
  EXPECT_EQ(ParGet(m.area.elements[0].props, "rec_source_var"), "who");
  EXPECT_EQ(ParGet(m.area.elements[0].props, "rec_source_id"), "");
  EXPECT_EQ(ParGet(m.area.elements[0].props, "field"), "3");  // same form: the field stays
}

}  // namespace
}  // namespace qen::test
