// What the layout drawing shares while an area is drawn: how the current target is
// rendered, its pixel size, the band of the page body being drawn, the page and record
// being drawn, and the editor's view flags; with the small lookups the drawing uses.
// One instance (Rs()), user-interface thread only. Each writer is named with its field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen {

class DrawTarget;

// Twips per screen pixel (the screen is taken as 96 dots per inch everywhere).
constexpr double kScreenTpp = 15.0;

struct PageBandState {
  bool active = false;
  int32_t top = 0, bottom = 0, height = 0;
};

struct RenderState {
  // SetLayoutRenderMode: true while the print dialog renders (texts measured on the printer).
  bool PrintPreviewMode = false;
  // RenderArea, at every call.
  double RenderTwipsPerPixelX = 15, RenderTwipsPerPixelY = 15;
  double PrinterTwipsPerPixelX = 15, PrinterTwipsPerPixelY = 15;
  LayoutArea RenderWorkArea, RenderOrigArea;
  // LayoutTemplatePage.
  PageBandState PageBand;
  int32_t RecordSliceIndex = 0;
  bool RecordIsSplit = false;
  int32_t PrintRecordNumber = 0;
  // The windows that show pages.
  int32_t PrintPageIndex = 0;
  // PrintTemplatePages.
  int32_t PrintPageCount = 0;
  std::vector<int32_t> PageFirstRecord, PageRecordCount;
  // Columns per page and the front-page flag of the laid-out job, for the per-page specials.
  int32_t PageColumns = 1;
  int32_t FrontPageCells = 0;
  // The print dialog's group button.
  bool PrintGroupsOnly = false;
  // The template editor's view.
  bool LayoutMutedDraw = false;
  std::vector<bool> EditorSelectedElements;
  double ViewTop = 0;
  // The text engine: the surface texts are measured on, and the extent of the last block.
  DrawTarget* TextMeasureTarget = nullptr;
  // The printer, for measuring while the print dialog renders (nullptr: none).
  DrawTarget* PrinterMeasureTarget = nullptr;
  int32_t TextBlockExtentWidth = 0, TextBlockExtentHeight = 0;
};

RenderState& Rs();

void SetLayoutRenderMode(bool printPreview);

// Clips (outTop, outHeight) to the active page band. With copyOnly the values are copied
// and the result is true. An element wholly outside the band (also one below its bottom)
// gives height 0 and false.
bool ClipToPageBand(int32_t& outTop, int32_t& outHeight, int32_t top, int32_t height, bool copyOnly);

// 0 text-like, 1 data field of a picture field, 2 image, figure or chart, 3 data field of
// a related-records grid. Index -1 (or out of range) gives 0.
int16_t GetElementDrawClass(const LayoutArea& area, int index);
int32_t GetElementSourceForm(const LayoutElement& element, int32_t areaFormId);
// 0-based form index of the record type the element's relation field points to; -1 none.
int16_t GetRelatedFormIndex(const std::string& elementProps, int32_t formId);

// The record numbering of the page being drawn, over all of its cells (columns): the
// index of its first print record and the number of records on it.
int32_t PageFirstRecordOfPage();
int32_t PageRecordCountOfPage();

}  // namespace qen
