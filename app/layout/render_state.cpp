/*
 * Keeps the one RenderState that the drawing code shares and answers questions from it. The layout
 * and drawing code fills the state first. ClipToPageBand then cuts an element to the active band,
 * and the two page functions work out from the cell lists which records stand on the current page.
 * The element lookups do not use the state: they go from an element's properties to the form and
 * field it shows.
 */
#include "app/layout/render_state.h"

#include <algorithm>

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/layout/layout_tables.h"

namespace qen {

RenderState& Rs() {
  static RenderState state;
  return state;
}

void SetLayoutRenderMode(bool printPreview) { Rs().PrintPreviewMode = printPreview; }

// Without copyOnly, outTop and outHeight are also input: the caller sets them to the element's
// position and height, and top is not read. Without an active band they stay as they are.
bool ClipToPageBand(int32_t& outTop, int32_t& outHeight, int32_t top, int32_t height, bool copyOnly) {
  if (copyOnly) {
    outTop = top;
    outHeight = height;
    return true;
  }
  const PageBandState& band = Rs().PageBand;
  if (!band.active) return true;
  if (outTop < band.top) {
    // Keeps the bottom edge in place while the top moves down. With a band from 1000 to 3000, an
    // element at 800 with height 500 becomes 1000 with height 300.
    outHeight = static_cast<int32_t>(static_cast<int64_t>(outTop) + height - band.top);
    outTop = band.top;
  }
  if (outHeight < 0) outHeight = 0;
  if (outTop > band.bottom) outHeight = 0;  // wholly below the band: outside it
  else if (static_cast<int64_t>(outTop) + outHeight > band.bottom) outHeight = band.bottom - outTop;
  // Only lost height counts as outside, so an element whose own height is 0 still gives true.
  return !(outHeight == 0 && height != 0);
}

int32_t GetElementSourceForm(const LayoutElement& element, int32_t areaFormId) {
  if (ParGetNum(element.props, "rec_source") == 0) return areaFormId;
  return ParGetNum(element.props, "rec_source_form");
}

int16_t GetElementDrawClass(const LayoutArea& area, int index) {
  if (index < 0 || index >= ElementsInUse(area)) return 0;
  const LayoutElement& el = area.elements[static_cast<size_t>(index)];
  if (el.kind == kLayoutImage || el.kind == kLayoutFigure || el.kind == kLayoutChart) return 2;
  if (el.kind != kLayoutData) return 0;
  const UserForm* form = FindUserForm(GetElementSourceForm(el, area.formId));
  const FormElement* fe = form ? FindFormElement(*form, ParGetNum(el.props, "field")) : nullptr;
  if (!fe) return 0;
  if (fe->kind == kElPicture) return 1;
  if (fe->kind == kElRelatedGrid) return 3;
  return 0;
}

int16_t GetRelatedFormIndex(const std::string& elementProps, int32_t formId) {
  const UserForm* form = FindUserForm(formId);
  const FormElement* fe = form ? FindFormElement(*form, ParGetNum(elementProps, "field")) : nullptr;
  if (!fe) return -1;
  return static_cast<int16_t>(Eng().FindFormIndex(ParGetNum(fe->props, "rel_rectype")));
}

int32_t PageFirstRecordOfPage() {
  const RenderState& s = Rs();
  const int32_t columns = std::max(1, s.PageColumns);
  // Front pages take one cell each, later pages one per column. With 1 front cell and 3 columns,
  // page 2 starts at cell (2 - 1) * 3 + 1 = 4.
  const int64_t firstCell = s.PrintPageIndex < s.FrontPageCells
                                ? s.PrintPageIndex
                                : static_cast<int64_t>(s.PrintPageIndex - s.FrontPageCells) * columns + s.FrontPageCells;
  for (int64_t c = firstCell; c < firstCell + columns && c < static_cast<int64_t>(s.PageRecordCount.size()); ++c)
    if (s.PageRecordCount[static_cast<size_t>(c)] > 0 && c < static_cast<int64_t>(s.PageFirstRecord.size()))
      return s.PageFirstRecord[static_cast<size_t>(c)];
  return 0;
}

int32_t PageRecordCountOfPage() {
  const RenderState& s = Rs();
  const int32_t columns = std::max(1, s.PageColumns);
  if (s.PrintPageIndex < s.FrontPageCells) return 0;
  const int64_t firstCell = static_cast<int64_t>(s.PrintPageIndex - s.FrontPageCells) * columns + s.FrontPageCells;
  // Records of a page are consecutive; a record split over cells counts once.
  int32_t first = -1, last = -2;
  for (int64_t c = firstCell; c < firstCell + columns && c < static_cast<int64_t>(s.PageRecordCount.size()) &&
                              c < static_cast<int64_t>(s.PageFirstRecord.size());
       ++c) {
    const int32_t count = s.PageRecordCount[static_cast<size_t>(c)];
    if (count <= 0) continue;
    if (first < 0) first = s.PageFirstRecord[static_cast<size_t>(c)];
    last = s.PageFirstRecord[static_cast<size_t>(c)] + count - 1;
  }
  // Cells starting at records 4 and 6 with counts 3 and 2 give last = 7 and 7 - 4 + 1 = 4 records,
  // not 5, as record 6 stands in both.
  return first < 0 ? 0 : last - first + 1;
}

}  // namespace qen
