/*
 * Runs a print job from template to output: PreparePrintJob sorts, computes and paginates, then
 * PrintPreparedPages or RenderPreviewPage draws from the state it left. PrintTemplateToPdf does
 * the whole run by itself, including collecting the folder's records. Text is measured against the
 * printer even for the preview, through a target registered in Rs() for the length of a scope.
 */
#include "app/layout/print_document.h"

#include <QPainter>
#include <QPrinter>

#include <cmath>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/layout/draw_target.h"
#include "app/layout/layout_tables.h"
#include "app/layout/page_layout.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_setup.h"
#include "app/layout/render_state.h"

namespace qen {

namespace print_document_detail {

// Measuring on the printer for the length of a scope.
class PrinterMeasuring {
 public:
  // Without a painter the target serves for measuring only. The target registered before is kept,
  // so scopes may be nested.
  explicit PrinterMeasuring(QPainter* painter = nullptr)
      : target_(painter, &LayoutPrinter(), PrinterTwipsPerPixelX(), PrinterTwipsPerPixelY(), true),
        kept_(Rs().PrinterMeasureTarget) {
    target_.setSizeTwips(PrinterPageWidthTwips(), PrinterPageHeightTwips());
    Rs().PrinterMeasureTarget = &target_;
  }
  // Rs() must not keep the address of a target that is going away, so the text measuring pointer
  // is cleared if it was set to this one.
  ~PrinterMeasuring() {
    Rs().PrinterMeasureTarget = kept_;
    if (Rs().TextMeasureTarget == &target_) Rs().TextMeasureTarget = nullptr;
  }
  DrawTarget& target() { return target_; }
  PrinterMeasuring(const PrinterMeasuring&) = delete;
  PrinterMeasuring& operator=(const PrinterMeasuring&) = delete;

 private:
  DrawTarget target_;
  DrawTarget* kept_;
};

}  // namespace print_document_detail

using namespace print_document_detail;

// Expects SelectPrintRecordsOfForm to have filled the job's records. The steps build on each
// other: sorting also copies the template and its areas, the values are computed from those, and
// the pagination needs the values to measure heights.
bool PreparePrintJob(int templateIndex, bool summary) {
  if (templateIndex < 0 || templateIndex >= TemplatesInUse()) return false;
  ShowPrintProgress(0);
  SetLayoutRenderMode(true);
  SortPrintRecords(templateIndex);
  ShowPrintProgress(25);
  BuildGroupTotals(summary);
  ShowPrintProgress(50);
  // Made only now because SortPrintRecords has applied the template's printer settings, which the
  // page size is read after.
  PrinterMeasuring measuring;
  PrintTemplatePages(measuring.target(), PrinterPageHeightTwips());
  ShowPrintProgress(99);
  Rs().PrintPageIndex = 0;
  ShowPrintProgress(200);
  return true;
}

bool PrintPreparedPages(bool allPages, int32_t pageIndex) {
  PrintJobBusy busy;
  if (!busy.acquired()) return false;
  QPrinter& printer = LayoutPrinter();
  ApplyPrinterProps(Pj().PrintTemplate.props);
  QPainter painter;
  if (!painter.begin(&printer)) {
    ShowMessageBox(txtGetBytes(767, 0), kMbWarning);
    return false;
  }
  // Drawing a page overwrites PrintPageIndex, so the page shown before the run is put back
  // afterwards.
  const int32_t kept = Rs().PrintPageIndex;
  PrinterMeasuring measuring(&painter);
  DrawTarget& target = measuring.target();
  const int32_t height = PrinterPageHeightTwips();
  const int32_t count = Rs().PrintPageCount;
  bool first = true;
  for (int32_t p = allPages ? 0 : pageIndex; p < (allPages ? count : pageIndex + 1); ++p) {
    // Pages are separated, not ended, by newPage, so no blank sheet follows the last one.
    if (!first) printer.newPage();
    first = false;
    if (allPages) ShowPrintProgress(static_cast<int>(std::floor(static_cast<double>(p) / count * 100)));
    LayoutTemplatePage(target, p, true, height);
  }
  painter.end();
  Rs().PrintPageIndex = kept;
  ShowPrintProgress(200);
  return true;
}

QImage RenderPreviewPage(int32_t pageIndex) {
  ApplyPrinterProps(Pj().PrintTemplate.props);
  const int32_t width = PrinterPageWidthTwips(), height = PrinterPageHeightTwips();
  QImage image(std::max(1, TwipsToDevice(width, 15)), std::max(1, TwipsToDevice(height, 15)), QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);  // 96 dots per inch: 15 twips per pixel
  image.setDotsPerMeterY(3780);
  image.fill(Qt::white);
  // The page is drawn into the picture while the printer stays the registered measuring target.
  PrinterMeasuring measuring;
  QPainter painter(&image);
  DrawTarget target(&painter, &image, 15, 15, false);
  Rs().PrintPageIndex = pageIndex;
  LayoutTemplatePage(target, pageIndex, false, height);
  // The printable area of the printer.
  painter.setPen(QColor(128, 128, 128));
  painter.setBrush(Qt::NoBrush);
  const QRectF paint = LayoutPrinter().pageLayout().paintRectPoints();
  // The rectangle comes in points, 20 twips each. A one pixel outline covers width + 1 pixels,
  // hence the - 1.
  painter.drawRect(TwipsToDevice(paint.left() * 20, 15), TwipsToDevice(paint.top() * 20, 15),
                   TwipsToDevice(paint.width() * 20, 15) - 1, TwipsToDevice(paint.height() * 20, 15) - 1);
  return image;
}

bool PrintTemplateToPdf(const std::string& templateName, int32_t folderId, const QString& pdfPath, std::string& error) {
  Engine& e = Eng();
  int templateIndex = -1;
  for (int i = 0; i < TemplatesInUse(); ++i)
    if (e.LayoutTemplates[static_cast<size_t>(i)].name == templateName) {
      templateIndex = i;
      break;
    }
  if (templateIndex < 0) {
    error = "no template named " + templateName;
    return false;
  }
  RootRecord folder;
  if (!e.neIsRootElement(folderId) || !e.neReadRoot(folderId, folder)) {
    error = "no folder " + std::to_string(folderId);
    return false;
  }
  if (e.GetFolderAccess(folder, -1, 1) < 1) {
    error = "the folder may not be seen";
    return false;
  }
  SetPdfOutput(pdfPath);
  {
    // The block ends before the pages are printed, because PrintPreparedPages takes the busy flag
    // itself and would give up if it were still held here.
    PrintJobBusy busy;
    if (!busy.acquired()) {
      error = "another print job is running";
      return false;
    }
    LayoutHosts kept = LHosts();
    // The hook refers to the local folder, so the hosts are put back as soon as the records are
    // collected.
    LHosts().currentFolderRecords = [&folder] { return folder.recordIds; };
    CollectPrintRecords("2", -1);
    LHosts() = kept;
    SelectPrintRecordsOfForm(ParGetNum(e.LayoutTemplates[static_cast<size_t>(templateIndex)].props, "formid"));
    if (!PreparePrintJob(templateIndex)) {
      error = "the template cannot be printed";
      return false;
    }
  }
  if (!PrintPreparedPages(true, 0)) {
    error = "the printer refused the output";
    return false;
  }
  return true;
}

}  // namespace qen
