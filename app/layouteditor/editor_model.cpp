/*
 * Holds the editing state of the layout editor and carries out its commands. One stored area at a
 * time is edited as the working copy `area`: OpenArea first stores the earlier copy through
 * WriteBack, then loads the new one, and OpenTemplate and OpenSlot lead there. Template properties
 * have no such copy and are changed directly in the engine. Commands that work on stored areas
 * call WriteBack first and set areaIndex to -1 before reopening, so that a stale copy does not
 * overwrite their result. Elements are addressed by index, which stacking and deletion shift,
 * while the references "alignx" and "aligny" between them hold ids.
 */
#include "app/layouteditor/editor_model.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <optional>

#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/draw_target.h"
#include "app/layout/element_drawing.h"
#include "app/layout/layout_tables.h"
#include "app/layout/render_state.h"
#include "app/layout/total_formula.h"

namespace qen::layouteditor {

namespace editor_model_detail {

// Screen pixel in twips: the multi-selection frame lies one pixel outside the elements on
// the left and top and two on the right and bottom.
constexpr int32_t kPx = 15;

// Sums are formed in double and narrowed here, so a coordinate that runs out of range stops at the
// int32 limit instead of wrapping. NaN is the one value unequal to itself and becomes 0.
int32_t Clamp32(double v) {
  if (!(v == v)) return 0;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return RoundEven(v);
}

// The id an element refers to under the key; 0 stands for no reference, which is also the result
// for negative or too large numbers. A fraction is cut off.
int32_t RefOf(const LayoutElement& el, const char* key) {
  const double v = ccTextToNumber(ParGet(el.props, key));
  return v > 0 && v < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(v) : 0;
}

// The name of a field of the form; empty when either is missing.
std::string FieldName(int32_t fieldId, int32_t formId) {
  const Engine& e = Eng();
  // Forms are counted from 1 in this table, and the stored count is capped at kMaxForms before it
  // is used as an index.
  for (int f = 1; f <= std::min<int>(e.HeadData.formCount, kMaxForms); ++f) {
    const UserForm& form = e.FormTable[static_cast<size_t>(f)];
    if (form.id != formId) continue;
    for (const FormElement& el : ElementsInUse(form))
      if (el.id == fieldId) return el.name;
  }
  return std::string();
}

}  // namespace editor_model_detail

using namespace editor_model_detail;

// Rounds the distance from zero to the nearest multiple of the step and puts the sign back, so
// both directions behave alike: with step 100, 249 gives 200, 250 gives 300 and -250 gives -300.
// Step 0 turns the grid off and must return before the division.
double SnapToGrid(double value, double step) {
  if (step == 0 || value == 0) return value;
  const double sign = value < 0 ? -1 : 1;
  return sign * step * std::floor(std::fabs(value) / step + 0.5);
}

// Handles run clockwise from the middle of the top edge (0) to the top left corner (7). A handle
// on the left or top changes position and size by opposite amounts, which holds the far edge: x
// 100 and width 500 dragged by 200 at handle 6 give x 300 and width 300, the right edge still at
// 600 without a grid.
Rect ResizeByHandle(const LayoutElement& e, int handle, double dx, double dy, double gridStep) {
  double top = 0, height = 0, left = 0, width = 0;
  switch (handle) {
    case 0: top = dy, height = -dy; break;
    case 1: top = dy, height = -dy, width = dx; break;
    case 2: width = dx; break;
    case 3: height = dy, width = dx; break;
    case 4: height = dy; break;
    case 5: height = dy, left = dx, width = -dx; break;
    case 6: left = dx, width = -dx; break;
    case 7: top = dy, height = -dy, left = dx, width = -dx; break;
    default: break;
  }
  // The left edge stops at the right one and the top at the bottom. Dragging handle 6 of a width
  // of 500 by 700 moves x by 500, and the size check below turns the change of -700 into -500,
  // leaving width 0 rather than a negative one.
  left = std::min<double>(left, e.width);
  top = std::min<double>(top, e.height);
  if (e.width + width < 0) width = -e.width;
  if (e.height + height < 0) height = -e.height;
  // A variable size follows the drawn content (see FitVariableElement), so the mouse changes
  // neither that size nor the position along the same axis, apart from the snapping below.
  if (ParGet(e.props, "vary") == "1") top = 0, height = 0;
  if (ParGet(e.props, "varx") == "1") left = 0, width = 0;
  Rect r;
  r.x = Clamp32(SnapToGrid(e.x + left, gridStep));
  r.y = Clamp32(SnapToGrid(e.y + top, gridStep));
  r.width = std::max(0, Clamp32(SnapToGrid(e.width + width, gridStep)));
  r.height = std::max(0, Clamp32(SnapToGrid(e.height + height, gridStep)));
  return r;
}

// ---- Areas and templates

void EditorModel::WriteBack() {
  Engine& e = Eng();
  // An areaIndex of -1 detaches the working copy: nothing is stored. Other methods rely on this to
  // drop a copy that is out of date.
  if (areaIndex < 0 || areaIndex >= AreasInUse()) return;
  e.LayoutAreas[static_cast<size_t>(areaIndex)] = area;
}

// An unknown id returns before anything changes, so the present area stays open. Reopening the
// area already open keeps its edits, because they are stored before they are read back, but
// selection and scroll position start anew.
bool EditorModel::OpenArea(int32_t areaId) {
  Engine& e = Eng();
  const std::optional<int> index = FindAreaIndex(areaId);
  if (!index) return false;
  // Must run while areaIndex still names the earlier area; after the next line the old elements
  // would be stored over the new area.
  WriteBack();
  areaIndex = *index;
  // The search does not stop at the first match, so the last template that names the area wins.
  // When no template names it, templateIndex and slot keep their earlier values.
  for (int t = 0; t < TemplatesInUse(); ++t)
    for (int s = 0; s < kAreaSlots; ++s)
      if (e.LayoutTemplates[static_cast<size_t>(t)].areaIds[static_cast<size_t>(s)] == areaId) {
        templateIndex = t;
        slot = s;
      }
  area = e.LayoutAreas[static_cast<size_t>(areaIndex)];
  // The element vector holds at least the counted elements.
  area.elementCount = static_cast<int16_t>(ElementsInUse(area));
  selected = -1;
  // One flag more than the greatest element count, so every valid index has its flag whatever the
  // area holds now.
  multi.assign(static_cast<size_t>(kMaxAreaElements) + 1, false);
  viewTop = 0;
  return true;
}

// Opens the first slot whose id names an existing area; false when the template has none.
bool EditorModel::OpenTemplate(int index) {
  if (index < 0 || index >= TemplatesInUse()) return false;
  const LayoutTemplate& t = Eng().LayoutTemplates[static_cast<size_t>(index)];
  for (int s = 0; s < kAreaSlots; ++s)
    if (OpenArea(t.areaIds[static_cast<size_t>(s)])) {
      // OpenArea picks the last template that names the area; when several share it, the one asked
      // for is put back here.
      templateIndex = index;
      return true;
    }
  return false;
}

bool EditorModel::OpenSlot(int slotIndex) {
  const LayoutTemplate* t = EditedTemplate();
  if (!t || slotIndex < 0 || slotIndex >= kAreaSlots) return false;
  return OpenArea(t->areaIds[static_cast<size_t>(slotIndex)]);
}

// The pointer leads into the stored template list, so it should not be kept across a call that
// adds, deletes or swaps templates. CloneTemplate copies the template through it before adding
// one.
const LayoutTemplate* EditorModel::EditedTemplate() const {
  if (templateIndex < 0 || templateIndex >= TemplatesInUse()) return nullptr;
  return &Eng().LayoutTemplates[static_cast<size_t>(templateIndex)];
}

int32_t EditorModel::TemplateWidth() const {
  const LayoutTemplate* t = EditedTemplate();
  // A missing or tiny stored width counts as 100, so drawing has some width to work with; without
  // a template the width is 10000.
  return t ? std::max<int32_t>(100, ParGetNum(t->props, "width")) : 10000;
}

// Writes to the stored template at once, so no WriteBack is needed for it. Widths outside 100 to
// kMaxTwips are moved to the nearer limit.
void EditorModel::SetTemplateWidth(int32_t width) {
  if (templateIndex < 0 || templateIndex >= TemplatesInUse()) return;
  width = std::clamp<int32_t>(width, 100, kMaxTwips);
  ParSet(Eng().LayoutTemplates[static_cast<size_t>(templateIndex)].props, "width", std::to_string(width));
}

// Returns true when the width had to be cut. Elements of the open area are then shifted left to
// fit; those of the template's other areas stay as they are.
bool EditorModel::LimitTemplateWidth() {
  if (templateIndex < 0 || templateIndex >= TemplatesInUse()) return false;
  if (ParGetNum(Eng().LayoutTemplates[static_cast<size_t>(templateIndex)].props, "width") <= kMaxTwips) return false;
  SetTemplateWidth(kMaxTwips);
  const int n = ElementsInUse(area);
  for (int i = 0; i < n; ++i) {
    LayoutElement& el = area.elements[static_cast<size_t>(i)];
    // The sum is taken in 64 bits because x plus width may exceed int32. An element wider than the
    // limit itself goes to x 0 and keeps its width.
    if (static_cast<int64_t>(el.x) + el.width > kMaxTwips) el.x = std::max<int32_t>(0, kMaxTwips - el.width);
  }
  return true;
}

void EditorModel::SetAreaHeight(double height) {
  area.height = std::clamp<int32_t>(Clamp32(height), kMinAreaHeight, kMaxTwips * 4);
}

// Widens the template and heightens the area to what the drawing reaches, and shrinks neither.
// When both grow, the result is Growth::Height, since the height is handled last.
EditorModel::Growth EditorModel::GrowToDrawing(int32_t right, int32_t bottom, int32_t bandsRight) {
  LayoutTemplate* t = templateIndex >= 0 && templateIndex < TemplatesInUse()
                          ? &Eng().LayoutTemplates[static_cast<size_t>(templateIndex)]
                          : nullptr;
  if (t == nullptr) return Growth::None;
  // In the grouped records area the second group line is pulled up to the lowest drawn edge when
  // it lies below it.
  if (slot == kSlotRecords && ParGetNum(t->props, "group_by") > 0 && ParGetNum(t->props, "group_line1") > bottom)
    ParSet(t->props, "group_line1", std::to_string(bottom));
  Growth grown = Growth::None;
  // The stored width is read again for each value, so the greater one decides: from 10000, a right
  // edge of 11000 and one of 12000 in the bands end at 12000.
  for (const int32_t wanted : {right, bandsRight}) {
    if (ParGetNum(t->props, "width") < wanted) {
      SetTemplateWidth(wanted);
      grown = Growth::Width;
    }
  }
  if (area.height < bottom) {
    SetAreaHeight(bottom);
    grown = Growth::Height;
  }
  return grown;
}

// ---- Geometry rules

Rect WidenedBox(Rect r) {
  // A thin element, such as a line of width 0, would be nearly impossible to click, so its box is
  // widened by half of kMinHitSize to the left of x and the rest to the right. The test uses the
  // absolute value, so a long negative width is left alone.
  if (std::abs(r.width) < kMinHitSize) r.x -= kMinHitSize / 2, r.width = kMinHitSize;
  if (std::abs(r.height) < kMinHitSize) r.y -= kMinHitSize / 2, r.height = kMinHitSize;
  return r;
}

// x stays in area twips while y is counted from the top of the view, as the mouse position is.
Rect EditorModel::CanvasBox(int index) const {
  const LayoutElement& el = area.elements[static_cast<size_t>(index)];
  return WidenedBox({el.x, Clamp32(el.y - viewTop), el.width, el.height});
}

// Goes from the last element to the first, because later elements lie on top (BringSelectedToFront
// moves them to the end). Points on the edge count as hits, and -1 means none.
int EditorModel::HitTest(double x, double canvasY) const {
  for (int i = ElementsInUse(area) - 1; i >= 0; --i) {
    const Rect r = CanvasBox(i);
    if (x >= r.x && x <= static_cast<double>(r.x) + r.width && canvasY >= r.y &&
        canvasY <= static_cast<double>(r.y) + r.height)
      return i;
  }
  return -1;
}

// Passes a shift on to the elements that refer to this one, then to those that refer to them,
// level by level. If B is aligned to A and C to B, a shift of 200 at A moves B and C by 200 each.
bool EditorModel::MoveFollowers(int index, const char* key, int32_t delta, bool horizontal) {
  if (delta == 0) return false;
  const int n = ElementsInUse(area);
  // Each element moves once per change: a loop of references ends here.
  std::vector<bool> visited(static_cast<size_t>(n), false);
  // The starting element has already been placed by the caller; marking it keeps a loop of
  // references from moving it a second time.
  visited[static_cast<size_t>(index)] = true;
  std::deque<int> queue{index};
  bool moved = false;
  while (!queue.empty()) {
    const int32_t id = area.elements[static_cast<size_t>(queue.front())].id;
    queue.pop_front();
    for (int j = 0; j < n; ++j) {
      LayoutElement& f = area.elements[static_cast<size_t>(j)];
      if (visited[static_cast<size_t>(j)] || RefOf(f, key) != id) continue;
      visited[static_cast<size_t>(j)] = true;
      int32_t& v = horizontal ? f.x : f.y;
      v = Clamp32(static_cast<double>(v) + delta);
      moved = true;
      queue.push_back(j);
    }
  }
  return moved;
}

// Followers under "alignx" hang on the right edge, so they move by its change and not by that of
// x. From x 100 and width 500, a new width of 700 moves them by 200; x 150 with width 450 leaves
// the edge at 600 and the followers in place.
bool EditorModel::SetElementHorizontal(int index, double left, double width) {
  if (index < 0 || index >= ElementsInUse(area)) return false;
  LayoutElement& e = area.elements[static_cast<size_t>(index)];
  // Compares rounded values, so a difference that rounding removes is no change: for x 100, a left
  // of 100.3 gives floor(100.7999), which is 100. The false result tells the caller nothing was
  // done.
  if (std::floor(left + 0.4999) == e.x && std::floor(width + 0.4999) == e.width) return false;
  // The old edge must be taken before x and width are overwritten, or the followers would get a
  // shift of 0.
  const int64_t oldRight = static_cast<int64_t>(e.x) + e.width;
  e.x = Clamp32(left);
  e.width = Clamp32(width);
  MoveFollowers(index, "alignx", Clamp32(static_cast<double>(static_cast<int64_t>(e.x) + e.width - oldRight)), true);
  return true;
}

// The vertical counterpart of SetElementHorizontal: followers under "aligny" move by the change of
// the bottom edge.
bool EditorModel::SetElementVertical(int index, double top, double height) {
  if (index < 0 || index >= ElementsInUse(area)) return false;
  LayoutElement& e = area.elements[static_cast<size_t>(index)];
  if (std::floor(top + 0.4999) == e.y && std::floor(height + 0.4999) == e.height) return false;
  const int64_t oldBottom = static_cast<int64_t>(e.y) + e.height;
  e.y = Clamp32(top);
  e.height = Clamp32(height);
  MoveFollowers(index, "aligny", Clamp32(static_cast<double>(static_cast<int64_t>(e.y) + e.height - oldBottom)), false);
  return true;
}

// Sizes an element with "varx" or "vary" to what its drawing used plus its margins, 0 and 1 for
// the width, 2 and 3 for the height. Storing through the setters makes the followers shift along.
// Both sizes come from one drawing made with the old width and height.
void EditorModel::FitVariableElement(int index, DrawTarget& target) {
  if (index < 0 || index >= ElementsInUse(area)) return;
  const LayoutElement& e = area.elements[static_cast<size_t>(index)];
  const bool gx = ParGet(e.props, "varx") == "1", gy = ParGet(e.props, "vary") == "1";
  if (!gx && !gy) return;
  const UsedSize used = DrawLayoutElement(target, area, index, 0, 0, e.width, e.height, std::string(), true, true);
  const LayoutElement& now = area.elements[static_cast<size_t>(index)];
  if (gx)
    SetElementHorizontal(index, now.x,
                         used.width + ccTextToNumber(ParGet(now.props, "margin0")) + ccTextToNumber(ParGet(now.props, "margin1")));
  if (gy)
    SetElementVertical(index, now.y,
                       used.height + ccTextToNumber(ParGet(now.props, "margin2")) + ccTextToNumber(ParGet(now.props, "margin3")));
}

// ---- Selection

bool EditorModel::HasMulti() const { return std::find(multi.begin(), multi.end(), true) != multi.end(); }

// Multi-selection flags take precedence over `selected`. The result is in ascending index order,
// which is also the stacking order from the bottom up, and the stacking commands depend on that.
std::vector<int> EditorModel::SelectedIndexes() const {
  std::vector<int> out;
  const int n = ElementsInUse(area);
  if (HasMulti()) {
    for (int i = 0; i < n && i < static_cast<int>(multi.size()); ++i)
      if (multi[static_cast<size_t>(i)]) out.push_back(i);
  } else if (selected >= 0 && selected < n) {
    out.push_back(selected);
  }
  return out;
}

// While a multi-selection stands, `selected` is merely one of its members and goes with it; a
// plain single selection survives the call.
void EditorModel::ClearMultiSelection() {
  const bool had = HasMulti();
  multi.assign(static_cast<size_t>(kMaxAreaElements) + 1, false);
  if (had) selected = -1;
}

// Selecting 3 and 5 sets `selected` to 3 and flags both; selecting 3 alone sets no flags, so
// HasMulti stays false and single-element commands apply.
void EditorModel::SelectElements(const std::vector<int>& indexes) {
  ClearMultiSelection();
  selected = -1;
  if (indexes.empty()) return;
  selected = indexes.front();
  if (indexes.size() == 1) return;
  for (int i : indexes)
    if (i >= 0 && i < static_cast<int>(multi.size())) multi[static_cast<size_t>(i)] = true;
}

// T is counted from the view top, like the mouse position, and W and H must not be negative.
// Touching is enough: an element from 100 to 600 is taken by a rectangle that starts at 600.
std::vector<int> EditorModel::ElementsInRect(double L, double T, double W, double H) const {
  std::vector<int> out;
  for (int i = 0; i < ElementsInUse(area); ++i) {
    const LayoutElement& e = area.elements[static_cast<size_t>(i)];
    const double x = e.x, w = e.width, h = e.height, y = e.y - viewTop;
    if (!(L > x + w || L + W < x || y + h < T || T + H < y)) out.push_back(i);
  }
  return out;
}

Rect EditorModel::MultiFrame() const {
  const std::vector<int> sel = SelectedIndexes();
  if (sel.empty()) return {};
  // The extremes start reversed so that the first element replaces them all, and 64 bits keep the
  // sums below from overflowing.
  int64_t left = std::numeric_limits<int32_t>::max(), top = left, right = std::numeric_limits<int32_t>::min(),
          bottom = right;
  for (int i : sel) {
    const LayoutElement& e = area.elements[static_cast<size_t>(i)];
    const int64_t y = static_cast<int64_t>(std::llround(e.y - viewTop));
    left = std::min<int64_t>(left, e.x);
    top = std::min<int64_t>(top, y);
    right = std::max<int64_t>(right, static_cast<int64_t>(e.x) + e.width);
    bottom = std::max<int64_t>(bottom, y + e.height);
  }
  // For elements reaching from 100 to 600 the frame starts at 85 and is 545 wide, ending at 630.
  // AlignSelected takes exactly these margins off again, so the two must change together.
  return {Clamp32(static_cast<double>(left - kPx)), Clamp32(static_cast<double>(top - kPx)),
          Clamp32(static_cast<double>(right - left + 3 * kPx)), Clamp32(static_cast<double>(bottom - top + 3 * kPx))};
}

// Each element is snapped by itself, so distances between elements off the grid can change: with
// step 100, elements at 130 and 180 moved by 100 land at 200 and 300. Followers outside the
// selection are not moved.
void EditorModel::MoveMultiSelection(double dx, double dy) {
  for (int i : SelectedIndexes()) {
    LayoutElement& e = area.elements[static_cast<size_t>(i)];
    e.x = Clamp32(SnapToGrid(e.x + dx, gridStep));
    e.y = Clamp32(SnapToGrid(e.y + dy, gridStep));
  }
}

bool EditorModel::DropSelected(double left, double top) {
  if (selected < 0 || selected >= ElementsInUse(area)) return false;
  const LayoutElement& e = area.elements[static_cast<size_t>(selected)];
  const int32_t w = e.width, h = e.height;
  // Snapping comes before the limits, so the limits have the last word and the right edge stays
  // within kMaxTwips where the width allows it. The top has no lower limit, as GrowToDrawing can
  // heighten the area.
  left = std::clamp(SnapToGrid(left, gridStep), 0.0, static_cast<double>(std::max(0, kMaxTwips - w)));
  top = std::max(0.0, SnapToGrid(top, gridStep));
  // Both setters must run, so their results are stored first; joined directly with ||, a
  // horizontal change would skip the vertical one.
  const bool cx = SetElementHorizontal(selected, left, w);
  const bool cy = SetElementVertical(selected, top, h);
  return cx || cy;
}

void EditorModel::AlignSelected(const std::string& code) {
  if (!HasMulti()) return;
  // Taken once before the loop, because moving the first element would already change the frame
  // for the next.
  const Rect f = MultiFrame();
  const double L = f.x, T = f.y, W = f.width, H = f.height, v = viewTop;
  for (int i : SelectedIndexes()) {
    LayoutElement& e = area.elements[static_cast<size_t>(i)];
    // The kPx terms remove the frame's margins. With a frame at 85 of width 545, "ax1" puts left
    // edges at 100, "ax2" right edges at 600, and "ax3" stretches to a width of 500. The vertical
    // codes also add v, since the frame is measured from the view top and e.y from the area top.
    if (code == "ax1") e.x = Clamp32(L + kPx);
    else if (code == "ax2") e.x = Clamp32(L + W - e.width - 2 * kPx);
    else if (code == "axc") e.x = Clamp32((L + W / 2) - e.width / 2.0);
    else if (code == "ax3") e.x = Clamp32(L + kPx), e.width = Clamp32(W - 3 * kPx);
    else if (code == "ay1") e.y = Clamp32(T + kPx + v);
    else if (code == "ay2") e.y = Clamp32(T + H - e.height - 2 * kPx + v);
    else if (code == "ayc") e.y = Clamp32((T + H / 2) - e.height / 2.0 + v);
    else if (code == "ay3") e.y = Clamp32(T + kPx + v), e.height = Clamp32(H - 3 * kPx);
  }
}

bool EditorModel::AlignmentLoops(int index, const std::string& key) const {
  const int n = ElementsInUse(area);
  if (index < 0 || index >= n) return false;
  int c = index;
  // A loop through the element returns to it within n steps, so the bound loses none; it ends the
  // walk when the chain runs into a loop elsewhere.
  for (int step = 0; step <= n; ++step) {
    const int32_t t = RefOf(area.elements[static_cast<size_t>(c)], key.c_str());
    if (t <= 0) return false;
    const std::optional<int> next = FindAreaElementIndex(area, t);
    if (!next) return false;
    if (*next == index) return true;
    c = *next;
  }
  // A loop that does not pass through the element: not its loop.
  return false;
}

// False means the reference would have closed a loop: with element 7 aligned to 4, aligning 4 to 7
// is refused. The reference is written first and then tested, so a refusal leaves the property
// empty rather than restoring the earlier one.
bool EditorModel::SetAlignReference(const std::string& key, int32_t targetId) {
  if (selected < 0 || selected >= ElementsInUse(area)) return true;
  LayoutElement& e = area.elements[static_cast<size_t>(selected)];
  if (targetId <= 0) {
    ParSet(e.props, key, "");
    return true;
  }
  // The element itself or an id not in this area is ignored, and the existing reference stays.
  if (targetId != e.id && FindAreaElementIndex(area, targetId)) ParSet(e.props, key, std::to_string(targetId));
  if (AlignmentLoops(selected, key)) {
    ParSet(area.elements[static_cast<size_t>(selected)].props, key, "");
    return false;
  }
  return true;
}

// ---- Clipboard, deletion, stacking

std::vector<LayoutElement> EditorModel::SelectedElements() const {
  std::vector<LayoutElement> out;
  for (int i : SelectedIndexes()) out.push_back(area.elements[static_cast<size_t>(i)]);
  return out;
}

// Keeps copies of the elements together with their form, which Paste needs to tell what still has
// a meaning in the area it pastes into. An empty selection empties the clipboard.
void EditorModel::Copy() {
  clipboard_ = SelectedElements();
  clipboardFormId_ = area.formId;
  clipboardSlot_ = slot;
}

// Returns how many elements were left out; the pasted ones become the selection.
int EditorModel::Paste() {
  int skipped = 0;
  const bool otherForm = clipboardFormId_ != area.formId;
  // The shift keeps copies visible beside their originals and on the grid: step 200 makes it 400.
  // A step above 600 rounds it to 0, and the copies then lie on the originals' coordinates.
  const double offset = SnapToGrid(300, gridStep);
  std::map<int32_t, int32_t> newIds;
  std::vector<int> pasted;
  for (const LayoutElement& c : clipboard_) {
    // A data element with record source 0 takes its field from the area's own form, so it cannot
    // be carried to another form; one with its own source can.
    const bool ownFormField = c.kind == kLayoutData && ccTextToNumber(ParGet(c.props, "rec_source")) == 0;
    if ((c.kind == kLayoutFormula && otherForm) || (c.kind == kLayoutChart && (slot == 0 || otherForm)) ||
        (ownFormField && otherForm) || ElementsInUse(area) >= kMaxAreaElements) {
      ++skipped;
      continue;
    }
    const int index = ElementsInUse(area);
    AddAreaElement(area, index);
    LayoutElement& el = area.elements[static_cast<size_t>(index)];
    // The assignment below overwrites the whole element, so the new id is saved first; without it
    // two elements would share an id and references would be ambiguous.
    const int32_t id = el.id;
    el = c;
    el.id = id;
    el.x = Clamp32(c.x + offset);
    el.y = Clamp32(c.y + offset);
    // Raised within the loop, because the next round takes its free index and the limit check from
    // the count.
    area.elementCount = static_cast<int16_t>(index + 1);
    newIds[c.id] = id;
    pasted.push_back(index);
  }
  // A pasted reference follows the copy of its anchor; one to an element not pasted would
  // tie the copy to whatever element has that id here, so it is dropped.
  for (int i : pasted) {
    LayoutElement& el = area.elements[static_cast<size_t>(i)];
    for (const char* key : {"alignx", "aligny"}) {
      if (ParGet(el.props, key).empty()) continue;
      const auto it = newIds.find(RefOf(el, key));
      ParSet(el.props, key, it != newIds.end() ? std::to_string(it->second) : std::string());
    }
  }
  SelectElements(pasted);
  return skipped;
}

bool EditorModel::DeleteSelected() {
  std::vector<int> sel = SelectedIndexes();
  if (sel.empty()) return false;
  std::vector<int32_t> ids;
  // Ids are collected before the deletion, since the indexes mean other elements afterwards.
  for (int i : sel) ids.push_back(area.elements[static_cast<size_t>(i)].id);
  // Highest index first, so that a removal does not shift the ones still to be deleted.
  std::sort(sel.rbegin(), sel.rend());
  for (int i : sel) DeleteAreaElement(area, i);
  // References to a deleted element would otherwise fall to another element.
  for (int i = 0; i < ElementsInUse(area); ++i) {
    LayoutElement& el = area.elements[static_cast<size_t>(i)];
    for (const char* key : {"alignx", "aligny"})
      if (!ParGet(el.props, key).empty() && std::find(ids.begin(), ids.end(), RefOf(el, key)) != ids.end())
        ParSet(el.props, key, "");
  }
  ClearMultiSelection();
  selected = -1;
  return true;
}

void EditorModel::SendSelectedToBack() {
  const std::vector<LayoutElement> sel = SelectedElements();
  // The ids are looked up anew in each round, because every rotation shifts indexes. Each element
  // goes to index 0 in turn, so the last one ends lowest: X, A, Y, B with A and B selected becomes
  // B, A, X, Y.
  for (const LayoutElement& s : sel) {
    const std::optional<int> k = FindAreaElementIndex(area, s.id);
    if (!k) continue;
    std::rotate(area.elements.begin(), area.elements.begin() + *k, area.elements.begin() + *k + 1);
  }
  std::vector<int> again;
  for (const LayoutElement& s : sel)
    if (const std::optional<int> k = FindAreaElementIndex(area, s.id)) again.push_back(*k);
  std::sort(again.begin(), again.end());
  SelectElements(again);
}

void EditorModel::BringSelectedToFront() {
  const std::vector<LayoutElement> sel = SelectedElements();
  const int n = ElementsInUse(area);
  for (const LayoutElement& s : sel) {
    const std::optional<int> k = FindAreaElementIndex(area, s.id);
    if (!k) continue;
    // Rotates only up to the counted elements, since the vector may hold more than are in use.
    // Elements are taken from the bottom up, so their mutual order stays: A, X, B, Y becomes X, Y,
    // A, B.
    std::rotate(area.elements.begin() + *k, area.elements.begin() + *k + 1, area.elements.begin() + n);
  }
  std::vector<int> again;
  for (const LayoutElement& s : sel)
    if (const std::optional<int> k = FindAreaElementIndex(area, s.id)) again.push_back(*k);
  std::sort(again.begin(), again.end());
  SelectElements(again);
}

// ---- Record source of data elements

bool EditorModel::SetRecordSource(int index, int source, int32_t formId, int32_t recordId,
                                  const std::string& variable) {
  // Source 0 is the area's own record, 1 a fixed record id and 2 a variable; 1 and 2 need an
  // existing form. All checks come before the first write, so a refusal leaves the element
  // unchanged.
  if (index < 0 || index >= ElementsInUse(area)) return false;
  if (source == 1 && (recordId <= 0 || !Eng().neFormExists(formId))) return false;
  if (source == 2 && (variable.empty() || !Eng().neFormExists(formId))) return false;
  if (source < 0 || source > 2) return false;
  LayoutElement& el = area.elements[static_cast<size_t>(index)];
  const int32_t before = GetElementSourceForm(el, area.formId);
  // All four properties are written whatever the source, which clears what the earlier source left
  // behind.
  ParSet(el.props, "rec_source", std::to_string(source));
  ParSet(el.props, "rec_source_id", source == 1 ? std::to_string(recordId) : std::string());
  ParSet(el.props, "rec_source_var", source == 2 ? variable : std::string());
  ParSet(el.props, "rec_source_form", source == 0 ? std::string() : std::to_string(formId));
  // The field belongs to the form it was chosen from, so it is dropped when the source form
  // changes and kept when only the record does.
  if (GetElementSourceForm(el, area.formId) != before) ParSet(el.props, "field", "");
  return true;
}

// ---- Template commands

int EditorModel::CloneTemplate(const std::string& name) {
  // The clone gets areas of its own, one for each slot, so editing it leaves the source template
  // alone.
  Engine& e = Eng();
  if (!EditedTemplate()) return -1;
  // Without this the clone would lack the unsaved edits of the open area.
  WriteBack();
  // Copied by value, because adding a template may move the stored list and leave a reference to
  // the source dangling.
  const LayoutTemplate source = *EditedTemplate();
  const int32_t formId = ParGetNum(source.props, "formid");
  const int t = AddTemplate();
  LayoutTemplate& clone = e.LayoutTemplates[static_cast<size_t>(t)];
  const int32_t id = clone.id;
  clone = source;
  clone.id = id;
  clone.name = name;
  for (int s = 0; s < kAreaSlots; ++s) {
    const int a = AddArea();
    LayoutArea& copy = e.LayoutAreas[static_cast<size_t>(a)];
    const int32_t areaId = copy.id;
    if (const std::optional<int> from = FindAreaIndex(source.areaIds[static_cast<size_t>(s)])) {
      copy = e.LayoutAreas[static_cast<size_t>(*from)];
      copy.id = areaId;
    } else {
      // A slot without an area still gets an empty one, tied to the template's form.
      copy.formId = formId;
    }
    e.LayoutTemplates[static_cast<size_t>(t)].areaIds[static_cast<size_t>(s)] = areaId;
  }
  // The working copy was stored above and need not be stored again when the clone opens.
  areaIndex = -1;
  OpenTemplate(t);
  return t;
}

// The last remaining template cannot be deleted. Afterwards the first template is opened, since
// the old indexes no longer hold.
bool EditorModel::DeleteEditedTemplate() {
  if (TemplatesInUse() <= 1 || !EditedTemplate()) return false;
  // The area about to go is not written back.
  areaIndex = -1;
  DeleteTemplate(templateIndex);
  templateIndex = -1;
  OpenTemplate(0);
  return true;
}

// Swaps with the nearest template of the same form in that direction and passes over those of
// other forms. With forms 1, 2, 1, moving the third up exchanges the first and third. False when
// there is no such neighbour.
bool EditorModel::MoveTemplate(bool up) {
  Engine& e = Eng();
  const LayoutTemplate* t = EditedTemplate();
  if (!t) return false;
  WriteBack();
  const std::string form = ParGet(t->props, "formid");
  const int n = TemplatesInUse();
  int found = -1;
  for (int i = templateIndex + (up ? -1 : 1); i >= 0 && i < n; i += up ? -1 : 1)
    if (ParGet(e.LayoutTemplates[static_cast<size_t>(i)].props, "formid") == form) {
      found = i;
      break;
    }
  if (found < 0) return false;
  std::swap(e.LayoutTemplates[static_cast<size_t>(found)], e.LayoutTemplates[static_cast<size_t>(templateIndex)]);
  templateIndex = found;
  return true;
}

// Sets up grouping in the stored area of slot 0, whichever area is open, and opens that area at
// the end. "group_by" must already be set, as the group element takes its field from it.
// groupElement receives that element's index.
bool EditorModel::InitGrouping(int32_t totalFieldId, int* groupElement) {
  Engine& e = Eng();
  if (!EditedTemplate()) return false;
  WriteBack();
  LayoutTemplate& t = e.LayoutTemplates[static_cast<size_t>(templateIndex)];
  const std::optional<int> a = FindAreaIndex(t.areaIds[0]);
  if (!a) return false;
  LayoutArea& A = e.LayoutAreas[static_cast<size_t>(*a)];
  ParSet(t.props, "group_line0", "450");
  const int n = ElementsInUse(A);
  // Makes room for the group header: an element at y 0 moves to 550, which is 100 below the first
  // group line at 450.
  for (int i = 0; i < n; ++i) A.elements[static_cast<size_t>(i)].y = Clamp32(A.elements[static_cast<size_t>(i)].y + 550.0);
  AddAreaElement(A, n);
  LayoutElement& g = A.elements[static_cast<size_t>(n)];
  g.kind = kLayoutData;
  g.x = 100;
  g.y = 100;
  FontSpec bold = Settings().DefaultElementFont;
  bold.bold = true;
  ParSet(g.props, "text", "");
  ParSet(g.props, "font", LayoutFontText(bold));
  ParSet(g.props, "varx", "1");
  ParSet(g.props, "field", ParGet(t.props, "group_by"));
  A.elementCount = static_cast<int16_t>(n + 1);
  int64_t bottom = 0;
  for (int i = 0; i <= n; ++i)
    bottom = std::max<int64_t>(bottom, static_cast<int64_t>(A.elements[static_cast<size_t>(i)].y) +
                                           A.elements[static_cast<size_t>(i)].height);
  // The second line lies 100 below the lowest element; with a bottom edge at 850 it stands at 950.
  const int32_t line1 = Clamp32(static_cast<double>(bottom) + 100);
  ParSet(t.props, "group_line1", std::to_string(line1));
  // The label and the total are added together or not at all, hence the test for two free places.
  if (totalFieldId > 0 && ElementsInUse(A) + 2 <= kMaxAreaElements) {
    // The group's sum of the field, its source naming the field.
    const std::string formula = TotalFormula("grouptotal", A.formId, totalFieldId);
    if (!formula.empty()) {
      const int k = ElementsInUse(A);
      AddAreaElement(A, k);
      LayoutElement& label = A.elements[static_cast<size_t>(k)];
      label.x = 100;
      label.y = Clamp32(line1 + 100.0);
      label.width = 2000;
      ParSet(label.props, "text", FieldName(totalFieldId, A.formId) + ":");
      AddAreaElement(A, k + 1);
      LayoutElement& total = A.elements[static_cast<size_t>(k + 1)];
      total.kind = kLayoutFormula;
      total.x = 2000;
      total.y = Clamp32(line1 + 100.0);
      total.width = 3000;
      ParSet(total.props, "text", "");
      total.formula = formula;
      A.elementCount = static_cast<int16_t>(k + 2);
    }
  }
  // Measured again because the label and total lie below the second line. The height then only
  // grows, with 100 to spare.
  int64_t needed = 0;
  for (int i = 0; i < ElementsInUse(A); ++i)
    needed = std::max<int64_t>(needed, static_cast<int64_t>(A.elements[static_cast<size_t>(i)].y) +
                                           A.elements[static_cast<size_t>(i)].height);
  A.height = std::max<int32_t>(A.height, Clamp32(static_cast<double>(needed) + 100));
  // The working copy is the stored area now: reopening must not write the old copy back.
  areaIndex = -1;
  if (groupElement) *groupElement = n;
  return OpenArea(t.areaIds[0]);
}

// Refuses a position that would bring the lines within 100 of each other or the moved line within
// 100 of the top. With the second line at 950, the first may go to 849 but not to 850.
bool EditorModel::MoveGroupLine(int line, double y) {
  if (templateIndex < 0 || templateIndex >= TemplatesInUse() || (line != 0 && line != 1)) return false;
  std::string& props = Eng().LayoutTemplates[static_cast<size_t>(templateIndex)].props;
  const double other = ParGetNum(props, line == 0 ? "group_line1" : "group_line0");
  const int32_t t = Clamp32(y);
  if (t <= 100 || (line == 0 && t + 100 >= other) || (line == 1 && t - 100 <= other)) return false;
  ParSet(props, line == 0 ? "group_line0" : "group_line1", std::to_string(t));
  return true;
}

// ---- New elements

int EditorModel::AddElement(int16_t kind) {
  const int index = ElementsInUse(area);
  // Tested before the selection is cleared, so a full area leaves the selection as it was.
  if (index >= kMaxAreaElements) return -1;
  ClearMultiSelection();
  AddAreaElement(area, index);
  LayoutElement& el = area.elements[static_cast<size_t>(index)];
  el.kind = kind;
  if (kind != kLayoutText) ParSet(el.props, "text", "");
  if (kind == kLayoutFigure) {
    ParSet(el.props, "fig_vertex", "5");
    ParSet(el.props, "fig_star", "4");
    ParSet(el.props, "linew", "1");
    ParSet(el.props, "bordercol", "0");
    ParSet(el.props, "bkcol", std::to_string(50 + 256 * 50 + 65536 * 255));
  }
  if (kind == kLayoutChart) el.width = 6000, el.height = 4000;
  el.x = 100;
  // Placed at the top of the view so the new element is in sight; when the view starts above the
  // area, viewTop is negative and the element goes to 0.
  el.y = Clamp32(std::max(0.0, viewTop));
  area.elementCount = static_cast<int16_t>(index + 1);
  selected = index;
  return index;
}

// Replaces the name and all properties of the template. At most one template of a form should be
// its default, so when this one claims it, the mark is taken from the form's others.
void ApplyTemplateProperties(int templateIndex, const std::string& name, const std::string& props) {
  Engine& e = Eng();
  if (templateIndex < 0 || templateIndex >= TemplatesInUse()) return;
  LayoutTemplate& t = e.LayoutTemplates[static_cast<size_t>(templateIndex)];
  t.name = name;
  t.props = props;
  if (ParGet(props, "use_by_default") != "1") return;
  const std::string form = ParGet(props, "formid");
  for (int i = 0; i < TemplatesInUse(); ++i) {
    LayoutTemplate& other = e.LayoutTemplates[static_cast<size_t>(i)];
    if (i != templateIndex && ParGet(other.props, "formid") == form) ParSet(other.props, "use_by_default", "0");
  }
}

}  // namespace qen::layouteditor
