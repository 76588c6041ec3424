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
// The print progress in percent (100 or more: finished), shown by the print dialog, or in
// the main window's wait bar where no print dialog was made yet.
void ShowPrintProgress(int percent);
// The print progress in the main window's wait bar (language text 2701).
void ShowPrintProgressInWaitBar(int percent);

}  // namespace qen
