// Pagination of a prepared print job into cells (one column of one page each) and the
// drawing of one page: front page or title, the records of the page's cells in columns,
// the summary on the last page, and page header, records header and page footer.
//
// A job without records has one page (the title, the summary, headers and footer).
#pragma once

#include <cstdint>

namespace qen {

class DrawTarget;

void PrintTemplatePages(DrawTarget& target, int32_t pageHeight);
// printing: the print run (true) or a preview (false); a preview on the printer shifts the
// left margin by the printer's physical offset.
void LayoutTemplatePage(DrawTarget& target, int32_t pageIndex, bool printing, int32_t pageHeight);
void ShowPrintProgress(int percent);

}  // namespace qen
