/*
 * Renders one area in two passes over two copies kept in the shared render state. The first pass,
 * left out in the design view, measures the elements that grow with their content and writes the
 * new sizes into the work copy. The second resolves each element's anchors, shifts it for group
 * bands and record slices, adds it to the extent and, unless only measuring, passes it to
 * DrawLayoutElement. The other copy keeps the geometry from before growth, because alignment
 * preserves the gaps found there. ResolveElementAlignment reads both copies, so RenderArea has to
 * fill them first.
 */
#include "app/layout/area_render.h"

#include <algorithm>
#include <vector>

#include "app/core/property_string.h"
#include "app/core/conversions/number_text.h"
#include "app/layout/draw_target.h"
#include "app/layout/element_drawing.h"
#include "app/layout/layout_tables.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_setup.h"
#include "app/layout/render_state.h"

namespace qen {

namespace area_render_detail {

constexpr int kMaxNumberedElements = 4049;

// Resolves one direction; `resolving` marks the elements on the current chain.
int32_t ResolveAxis(int index, bool horizontal, std::vector<char>& resolving) {
  RenderState& s = Rs();
  LayoutArea& work = s.RenderWorkArea;
  LayoutElement& el = work.elements[static_cast<size_t>(index)];
  const char* key = horizontal ? "alignx" : "aligny";
  const int32_t anchorId = RoundEven(ccTextToNumber(ParGet(el.props, key)));
  if (anchorId == 0) return horizontal ? el.x : el.y;
  const std::optional<int> j = FindAreaElementIndex(work, anchorId);
  // A missing anchor, the element itself, an element already on the chain or an index outside the
  // original copy ends the search here. If A follows B and B follows A, resolving A reaches B,
  // which drops its reference and keeps its own position; A is then placed by B.
  if (!j || *j == index || resolving[static_cast<size_t>(*j)] || *j >= ElementsInUse(s.RenderOrigArea)) {
    ParSet(el.props, key, "");
    return horizontal ? el.x : el.y;
  }
  // The mark stays set only while the anchor is resolved, so two elements may share an anchor
  // without being taken for a loop.
  resolving[static_cast<size_t>(index)] = 1;
  const int32_t anchorPos = ResolveAxis(*j, horizontal, resolving);
  resolving[static_cast<size_t>(index)] = 0;
  const LayoutElement& anchor = work.elements[static_cast<size_t>(*j)];
  const LayoutElement& storedEl = s.RenderOrigArea.elements[static_cast<size_t>(index)];
  const LayoutElement& storedAnchor = s.RenderOrigArea.elements[static_cast<size_t>(*j)];
  // The stored gap to the anchor's far edge is added to that edge as it is after growth. With a
  // stored anchor at 100, 500 wide, and the element at 700, the gap is 100; if the anchor grows to
  // 800, the element lands at 100 + 800 + 100 = 1000. The sums are 64-bit because stored geometry
  // can be large.
  int64_t pos;
  if (horizontal)
    pos = static_cast<int64_t>(anchorPos) + anchor.width + (static_cast<int64_t>(storedEl.x) - storedAnchor.x - storedAnchor.width);
  else
    pos = static_cast<int64_t>(anchorPos) + anchor.height + (static_cast<int64_t>(storedEl.y) - storedAnchor.y - storedAnchor.height);
  const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(pos, -1000000000, 1000000000));
  // With the key cleared and the position stored, a later call returns at the zero-anchor test
  // instead of adding the growth again.
  ParSet(el.props, key, "");
  (horizontal ? el.x : el.y) = clamped;
  return clamped;
}

}  // namespace area_render_detail

using namespace area_render_detail;

void ResolveElementAlignment(int index, int32_t& x, int32_t& y, const std::string& which) {
  RenderState& s = Rs();
  // An index outside the work copy leaves x and y as the caller set them.
  if (index < 0 || index >= ElementsInUse(s.RenderWorkArea)) return;
  std::vector<char> resolving(s.RenderWorkArea.elements.size(), 0);
  if (which != "y") x = ResolveAxis(index, true, resolving);
  else x = s.RenderWorkArea.elements[static_cast<size_t>(index)].x;
  if (which != "x") y = ResolveAxis(index, false, resolving);
  else y = s.RenderWorkArea.elements[static_cast<size_t>(index)].y;
}

std::pair<int32_t, int32_t> RenderArea(DrawTarget& target, LayoutArea& area, int32_t originX, int32_t originY,
                                       const std::vector<std::string>& values, bool design, bool measureOnly,
                                       int32_t groupBandMode) {
  RenderState& s = Rs();
  const PrintJobState& j = Pj();
  const int count = ElementsInUse(area);
  // Value numbering, bounded.
  std::vector<int> valueNumber(static_cast<size_t>(count), 0);
  int next = 0;
  for (int k = NextValueElement(area, 0); k >= 0 && next < kMaxNumberedElements; k = NextValueElement(area, k + 1))
    valueNumber[static_cast<size_t>(k)] = next++;
  // This comes before the copies are taken, so both of them and the caller's area start from the
  // same positions.
  for (int k = 0; k < count; ++k) {
    LayoutElement& el = area.elements[static_cast<size_t>(k)];
    if (el.x < 0) el.x = 0;
    if (el.y < 0) el.y = 0;
  }
  s.RenderWorkArea = area;
  s.RenderOrigArea = area;
  s.RenderTwipsPerPixelX = target.twipsPerPixelX();
  s.RenderTwipsPerPixelY = target.twipsPerPixelY();
  if (!design && IsPrinterReady()) {
    s.PrinterTwipsPerPixelX = PrinterTwipsPerPixelX();
    s.PrinterTwipsPerPixelY = PrinterTwipsPerPixelY();
  } else {
    s.PrinterTwipsPerPixelX = 15;
    s.PrinterTwipsPerPixelY = 15;
  }
  // Returns a reference, so the empty fallback is static and outlives the call.
  const auto valueOf = [&](int k) -> const std::string& {
    static const std::string empty;
    const size_t n = IsValueElementKind(area.elements[static_cast<size_t>(k)].kind) ? static_cast<size_t>(valueNumber[static_cast<size_t>(k)]) : 0;
    return n < values.size() ? values[n] : empty;
  };

  if (!design) {
    // Growth is measured on the whole element, so the page band is switched off for this pass and
    // its former state put back afterwards.
    const bool bandWas = s.PageBand.active;
    s.PageBand.active = false;
    for (int k = 0; k < count; ++k) {
      LayoutElement& el = s.RenderWorkArea.elements[static_cast<size_t>(k)];
      const bool gx = ParGet(area.elements[static_cast<size_t>(k)].props, "varx") == "1";
      const bool gy = ParGet(area.elements[static_cast<size_t>(k)].props, "vary") == "1";
      if (!gx && !gy) continue;
      const UsedSize used = DrawLayoutElement(target, s.RenderWorkArea, k, el.x, el.y, el.width, el.height, valueOf(k),
                                              false, true);
      LayoutElement& w = s.RenderWorkArea.elements[static_cast<size_t>(k)];
      // The used size covers the content alone, so the margins are added: 1200 used with margins
      // of 50 and 70 gives a width of 1320. One measurement serves both directions, and it is made
      // at the stored width and height.
      if (gx) {
        w.width = RoundEven(used.width + ccTextToNumber(ParGet(w.props, "margin0")) + ccTextToNumber(ParGet(w.props, "margin1")));
        ParSet(w.props, "varx", "");
      }
      if (gy) {
        w.height = RoundEven(used.height + ccTextToNumber(ParGet(w.props, "margin2")) + ccTextToNumber(ParGet(w.props, "margin3")));
        ParSet(w.props, "vary", "");
      }
    }
    s.PageBand.active = bandWas;
  }

  const int32_t line0 = ParGetNum(j.PrintTemplate.props, "group_line0");
  const int32_t line1 = ParGetNum(j.PrintTemplate.props, "group_line1");
  const bool header = groupBandMode == 6 || groupBandMode == 2;
  const bool footer = groupBandMode == 6 || groupBandMode == 4;
  const bool isRecordArea = j.PrintTemplate.areaIds[0] == area.id && area.id != 0;
  int32_t right = 0, bottom = 0;
  for (int k = 0; k < count; ++k) {
    const int32_t workY = s.RenderWorkArea.elements[static_cast<size_t>(k)].y;
    // An element exactly on either line belongs to the record band.
    const bool inHeader = workY < line0, inFooter = workY > line1;
    if (groupBandMode != 0 && ((inHeader && !header) || (inFooter && !footer))) continue;
    if (!design && isRecordArea && s.PrintGroupsOnly && !inHeader && !inFooter) continue;
    int32_t x = 0, y = 0;
    ResolveElementAlignment(k, x, y, std::string());
    const LayoutElement& el = s.RenderWorkArea.elements[static_cast<size_t>(k)];
    // Without the header the record band starts at the origin: with the line at 600, an element at
    // 900 is drawn at 300.
    if (groupBandMode != 0 && !header) y -= line0;
    // With the records left out, the footer moves up by the height of the record band.
    if (!design && s.PrintGroupsOnly && inFooter) y -= (line1 - line0);
    // The extent is taken before the slice shift and the absolute position, so neither changes the
    // size returned.
    right = std::max<int32_t>(right, x + el.width);
    bottom = std::max<int32_t>(bottom, y + el.height);
    // Each slice moves the content up by the band height less 300: at height 5000, slice 2 is
    // shifted by 9400.
    if (s.PageBand.active) y -= s.RecordSliceIndex * (s.PageBand.height - 300);
    int32_t pageX = originX + x, pageY = originY + y;
    // An absolute position replaces the origin as well as the band and slice shifts.
    if (!design && ParGet(el.props, "absolutepos") == "1") {
      pageX = RoundEven(ccTextToNumber(ParGet(el.props, "absoluteposx")));
      pageY = RoundEven(ccTextToNumber(ParGet(el.props, "absoluteposy")));
    }
    // Record output draws the element with its stored settings: its growth is already in the
    // size passed, and a text that grew to its width keeps the line it was measured on (with
    // the growth keys cleared it could wrap by a fraction of a twip and lose its last word).
    // The design view draws the working copy, whose marks show where aligned elements go.
    if (!measureOnly)
      DrawLayoutElement(target, design ? s.RenderWorkArea : area, k, pageX, pageY, el.width, el.height, valueOf(k),
                        design, false);
  }
  return {right, bottom};
}

}  // namespace qen
