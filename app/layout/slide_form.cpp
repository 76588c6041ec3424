/*
 * Shows the result of a template for a set of records as one long picture in a scrolling window,
 * and prints it. OpenReportWindow makes the window, and Init leads through ShowResult to
 * PrepareResult. That method borrows the shared print state to collect, sort, total and lay out
 * the records, then keeps the outcome in the window's members. RenderReport lends these members
 * back to the shared state while it draws, for the screen as well as for QuickPrint. PrepareResult
 * therefore has to succeed before there is anything to draw.
 */
#include "app/layout/slide_form.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/formula/formula_host.h"
#include "app/layout/area_render.h"
#include "app/layout/draw_target.h"
#include "app/layout/layout_tables.h"
#include "app/layout/page_layout.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_setup.h"
#include "app/layout/render_state.h"
#include "plotvane/chart_feed.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/units.h"

namespace qen {

namespace slide_form_detail {

constexpr int kMaxResultWindows = 256;

// The windows delete themselves when closed. A QPointer turns null then, so entries left behind
// can be recognised and dropped.
std::vector<QPointer<SlideForm>>& Windows() {
  static std::vector<QPointer<SlideForm>> windows;
  return windows;
}

// The picture the result is drawn in: as high as the whole result, drawn where exposed.
class ResultPicture : public QWidget {
 public:
  explicit ResultPicture(SlideForm* form) : QWidget(form), form_(form) {
    setObjectName(QStringLiteral("OutPic"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    DrawTarget target(&painter, this, ui::kTwipsPerPixelX, ui::kTwipsPerPixelY, false);
    // The exposed pixel rows become the clip range in twips. QRect::bottom() is the last row
    // inside the rectangle, hence the + 1: rows 10 to 19 clip from 10 to 20 rows' worth of twips.
    form_->RenderReport(target, 0, 0, event->rect().top() * ui::kTwipsPerPixelY,
                        (event->rect().bottom() + 1) * ui::kTwipsPerPixelY);
  }

 private:
  SlideForm* form_;
};

// A measuring surface at screen resolution.
struct ScreenMeasure {
  // The image has to stand before the target, which takes its address on construction. 3780 dots
  // per metre are 96 per inch, and 1440 twips / 96 gives the 15 twips per pixel passed to the
  // target.
  QImage image{8, 8, QImage::Format_RGB32};
  DrawTarget target{nullptr, &image, 15, 15, false};
  ScreenMeasure() {
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
  }
};

}  // namespace slide_form_detail

using namespace slide_form_detail;

SlideForm::SlideForm() {
  setObjectName(QStringLiteral("SlideForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menuBar = new QMenuBar(this);
  QMenu* menu = menuBar->addMenu(txtGet(1670, 0));
  menu->setObjectName(QStringLiteral("mnuSummary"));
  mnuRename = menu->addAction(txtGet(1670, 4));
  mnuPrint = menu->addAction(txtGet(1670, 1));
  mnuRefresh = menu->addAction(txtGet(1670, 2));
  mnuClose = menu->addAction(txtGet(1670, 3));
  mnuRename->setObjectName("mnuRename");
  mnuPrint->setObjectName("mnuPrint");
  mnuRefresh->setObjectName("mnuRefresh");
  mnuClose->setObjectName("mnuClose");
  layout->setMenuBar(menuBar);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("OutScroll"));
  OutPic = new ResultPicture(this);
  scroll_->setWidget(OutPic);
  layout->addWidget(scroll_);
  connect(mnuRename, &QAction::triggered, this, [this] { Rename(); });
  connect(mnuPrint, &QAction::triggered, this, [this] { QuickPrint(); });
  connect(mnuRefresh, &QAction::triggered, this, [this] { ShowResult(false); });
  connect(mnuClose, &QAction::triggered, this, [this] { close(); });
}

// The window's own entry is not null yet at this point, so it is found by comparing with this.
SlideForm::~SlideForm() {
  auto& list = Windows();
  list.erase(std::remove_if(list.begin(), list.end(), [this](const QPointer<SlideForm>& w) { return w.isNull() || w == this; }),
             list.end());
}

// An empty title is filled in from the scope and handed back to the caller. False means that no
// result could be prepared, and the window should not be shown.
bool SlideForm::Init(int32_t templateId, const std::string& kind, const std::string& scopeText, std::string& title,
                     const FormulaVariables* variables) {
  // The window keeps its own copy of the variables, as a later refresh or print reads them again
  // when the caller's may be gone.
  variables_ = variables != nullptr ? variables->Clone() : nullptr;
  ResultKind = kind;
  ResultTemplateId = templateId;
  ResultScope = scopeText;
  if (title.empty()) {
    // The number at the start of the scope text tells how the records were chosen, and so which
    // name suits the window. When that yields nothing, the time of day serves as the title.
    const int n = static_cast<int>(ccTextToNumber(scopeText));
    const Engine& e = Eng();
    switch (n) {
      case 1:
        if (e.RecordNow.id > 0 && QHosts().recordTitle) title = QHosts().recordTitle(e.RecordNow.id);
        break;
      case 2: title = e.RootNow.name; break;
      case 3: title = txtGetBytes(472, 3); break;
      case 4:
      case 6:
      case 7: title = "Query Results"; break;
      // Here the name follows from the fifth character on. The length test keeps substr from
      // starting beyond the end of a short text, which would throw.
      case 5: title = TrimBlanks(scopeText.size() > 4 ? scopeText.substr(4) : std::string()); break;
      default: break;
    }
    if (title.empty()) title = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
  }
  setWindowTitle(platform::codepage::Current().ToQString(title));
  ResultTemplateIndex = FindTemplateIndex(templateId);
  if (ResultTemplateIndex < 0) {
    ShowMessageBox(txtGet(558, 0), kMbWarning);
    return false;
  }
  ResultFormId = ParGetNum(Eng().LayoutTemplates[static_cast<size_t>(ResultTemplateIndex)].props, "formid");
  // Texts are to be measured for the screen here, not on the printer as in the print dialog.
  SetLayoutRenderMode(false);
  return ShowResult(true);
}

bool SlideForm::PrepareResult(bool centre) {
  // Looked up by id each time, as the index may have changed or the template gone since the last
  // refresh.
  ResultTemplateIndex = FindTemplateIndex(ResultTemplateId);
  if (ResultTemplateIndex < 0) {
    ShowMessageBox(txtGet(558, 0), kMbWarning);
    return false;
  }
  // There is one print state for the whole program. When another job holds it, the method gives up
  // without a message and the window keeps its earlier result.
  PrintJobBusy busy;
  if (!busy.acquired()) return false;
  PrintJobState& j = Pj();
  // The shared print state reads this window's variables while the result is prepared.
  struct KeptVariables {
    PrintJobState& job;
    const FormulaVariables* kept;
    ~KeptVariables() { job.PrintVarStore = kept; }
  } keptVariables{j, j.PrintVarStore};
  // Set only after keptVariables has noted the former pointer; its destructor puts that one back
  // however the method is left.
  j.PrintVarStore = variables_.get();
  // The scope is read the first time, and again as long as it has given no records. After that the
  // noted ids are used, so a refresh shows the same records with their present values, even if the
  // current record is another one by then.
  if (ResultRecordCount == 0) {
    CollectPrintRecords(ResultScope, Eng().RecordNow.id);
    SelectPrintRecordsOfForm(ResultFormId);
    ResultRecordIds = j.PrintRecordIds;
    ResultRecordCount = static_cast<int32_t>(ResultRecordIds.size());
  } else {
    ClearPrintRecords();
    for (int32_t id : ResultRecordIds) AddPrintRecord(id);
    SelectPrintRecordsOfForm(ResultFormId);
  }
  const bool summary = ResultKind != "report";
  // Sorting comes before the totals, because a group is a run of neighbouring records with equal
  // values.
  SortPrintRecords(ResultTemplateIndex);
  BuildGroupTotals(summary);
  ScreenMeasure measure;
  PrintTemplatePages(measure.target, 32000 * 15);
  if (Hosts().setProgress) Hosts().setProgress(200, std::string());

  // The window keeps what it shows.
  template_ = j.PrintTemplate;
  areas_ = j.PrintAreas;
  used_ = j.SlotUsed;
  areaValues_ = j.AreaValues;
  recordValues_ = j.RecordValues;
  recordBands_ = j.RecordGroupBands;
  charts_ = std::move(j.Charts);
  // What a moved-from container holds is not specified, so it is emptied explicitly for the next
  // job.
  j.Charts.clear();
  chartProps_ = j.ChartDataProps;
  // The lower limit keeps a template with a missing or tiny width from giving a picture without
  // any width.
  width_ = std::max(100, ParGetNum(template_.props, "width"));
  pieces_.clear();
  // Runs an area on the measuring surface to learn its height. A slot the template does not use
  // counts as 0.
  const auto measureSlot = [&](int slot) {
    return used_[static_cast<size_t>(slot)]
               ? RenderArea(measure.target, areas_[static_cast<size_t>(slot)], 0, 0, areaValues_[static_cast<size_t>(slot)],
                            false, true, 0).second
               : 0;
  };
  if (!summary) {
    // The pieces stand in drawing order, and -1 marks one that belongs to no single record. Page
    // headers and footers are left out, as the result is one continuous strip. A summary window
    // has the summary piece alone.
    pieces_.push_back({kSlotTitle, -1, measureSlot(kSlotTitle)});
    for (int32_t r = 0; r < j.PrintRecordTotal; ++r) pieces_.push_back({kSlotRecords, r, j.RecordHeights[static_cast<size_t>(r)]});
  }
  pieces_.push_back({kSlotSummary, -1, measureSlot(kSlotSummary)});
  contentHeight_ = 0;
  for (const Piece& p : pieces_) contentHeight_ += p.height;

  // The picture holds the whole result; the window is at most as high as the screen and
  // scrolls what does not fit.
  const int pw = ui::twipsToPixelsX(width_), ph = ui::twipsToPixelsY(contentHeight_) + 2;
  OutPic->resize(pw, ph);
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect(0, 0, 1280, 1024);
  const int frameW = scroll_->frameWidth() * 2 + 2, menuH = layout()->menuBar() ? layout()->menuBar()->sizeHint().height() : 0;
  resize(std::min(screen.width(), pw + frameW + 20), std::min(screen.height() - 40, ph + frameW + menuH));
  // A refresh passes false, so the window stays where the user moved it.
  if (centre) move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
  return true;
}

bool SlideForm::ShowResult(bool centre) {
  if (!PrepareResult(centre)) return false;
  // Asks for a repaint explicitly, since a result of unchanged size would not cause one by itself.
  OutPic->update();
  return true;
}

// Draws the result with its top left corner at (x, y), limited to the pieces that touch the range
// from clipTop to clipBottom. The range is in the same coordinates as y, not relative to it.
void SlideForm::RenderReport(DrawTarget& target, int32_t x, int32_t y, int32_t clipTop, int32_t clipBottom) {
  // The shared print state serves this window for the length of the drawing.
  PrintJobState& j = Pj();
  RenderState& s = Rs();
  const LayoutTemplate keptTemplate = j.PrintTemplate;
  const PageBandState keptBand = s.PageBand;
  j.PrintTemplate = template_;
  // Swapped instead of copied. The second swap below returns both sides to their owners, so
  // nothing may leave the method in between.
  std::swap(j.Charts, charts_);
  std::swap(j.ChartDataProps, chartProps_);
  // A band left active by a page layout would make ClipToPageBand cut the elements of this window.
  s.PageBand.active = false;
  int32_t top = y;
  for (const Piece& p : pieces_) {
    // A piece that ends exactly at clipTop or starts exactly at clipBottom is not drawn.
    // QuickPrint relies on this to get one piece at a time.
    if (top + p.height > clipTop && top < clipBottom && used_[static_cast<size_t>(p.slot)]) {
      const std::vector<std::string>& values =
          p.slot == kSlotRecords ? recordValues_[static_cast<size_t>(p.record)] : areaValues_[static_cast<size_t>(p.slot)];
      // Records are numbered from 1; the title and the summary, with record -1, get 0.
      s.PrintRecordNumber = p.record + 1;
      RenderArea(target, areas_[static_cast<size_t>(p.slot)], x, top, values, false, false,
                 p.slot == kSlotRecords ? recordBands_[static_cast<size_t>(p.record)] : 0);
    }
    // Skipped pieces move the position on as well, or those after them would be drawn too high.
    top += p.height;
  }
  j.PrintTemplate = keptTemplate;
  std::swap(j.Charts, charts_);
  std::swap(j.ChartDataProps, chartProps_);
  s.PageBand = keptBand;
}

bool SlideForm::QuickPrint() {
  // Prepares the result anew, so the printout shows the present data and not what the window last
  // held.
  if (!ShowResult(false)) return false;
  QPrinter& printer = LayoutPrinter();
  // PDF output without a file name has nowhere to go yet, so the user is asked. Cancelling, or
  // choosing a file that is refused, ends the print.
  if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) {
    const std::optional<QString> file = platform::dialogs::SaveFile(txtGet(1670, 1), "PDF|*.pdf", "result.pdf");
    if (!file || !SetChosenPdfOutput(*file)) return false;
  }
  // The properties are applied after the output is chosen, because choosing a file makes a new
  // printer object with default settings.
  ApplyPrinterProps(template_.props);
  // Fetched again for the same reason: the earlier reference may belong to the replaced object.
  QPrinter& ready = LayoutPrinter();
  QPainter painter;
  if (!painter.begin(&ready)) {
    ShowMessageBox(txtGet(767, 0), kMbWarning);
    return false;
  }
  DrawTarget target(&painter, &ready, PrinterTwipsPerPixelX(), PrinterTwipsPerPixelY(), true);
  const int32_t pageHeight = PrinterPageHeightTwips();
  target.setFont(LayoutFont(LayoutFontText(Settings().BarCaptionFont)));
  target.currentX = 700;
  target.currentY = 700;
  target.foreColor = 0;
  target.print(windowTitle());
  int32_t y = 700 + RoundEven(target.textHeight(windowTitle()));
  // Each area on the page where it fits whole; a new page where it does not.
  for (const Piece& p : pieces_) {
    // The second condition stops a piece taller than the page from leaving an empty page: at the
    // top margin it is drawn anyway. On a page 16838 high the limit is 16138, so a piece of 1500
    // at 15000 would end at 16500 and moves to the next page.
    if (y + p.height > pageHeight - 700 && y > 700) {
      ready.newPage();
      y = 700;
    }
    // The whole result is shifted so that this piece lands at y, and the clip range leaves out its
    // neighbours. With heights 1100, 300 and 300, the third piece at y = 2500 needs the origin
    // 2500 - 1400 = 1100.
    RenderReport(target, 700, y - [&] {
      int32_t before = 0;
      for (const Piece& q : pieces_) {
        // Compared by address, as two records may have pieces with equal contents.
        if (&q == &p) break;
        before += q.height;
      }
      return before;
    }(), y, y + p.height);
    y += p.height;
  }
  painter.end();
  return true;
}

// Changes the window title, which QuickPrint also prints as the heading. A refresh does not set it
// again.
void SlideForm::Rename() {
  const std::optional<QString> text = platform::dialogs::Prompt(windowTitle(), txtGet(1671, 0), windowTitle());
  if (text) setWindowTitle(*text);
}

bool OpenReportWindow(int32_t templateId, const std::string& kindText, const std::string& scopeText, bool modal,
                      const FormulaVariables* variables) {
  auto& list = Windows();
  // Closed windows are dropped first, so that they do not count towards the limit.
  list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<SlideForm>& w) { return w.isNull(); }), list.end());
  if (static_cast<int>(list.size()) >= kMaxResultWindows) return false;
  const std::string kind = kindText.rfind("rep", 0) == 0 ? "report" : "summary";
  auto* form = new SlideForm();
  std::string title;
  if (!form->Init(templateId, kind, scopeText, title, variables)) {
    delete form;
    return false;
  }
  // Listed before it is shown, so that CloseResultWindows can reach a modal window too. After
  // RunModal the form may already be deleted and must not be used.
  list.emplace_back(form);
  if (modal) platform::dialogs::RunModal(*form);
  else form->show();
  return true;
}

int ResultWindowCount() {
  auto& list = Windows();
  list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<SlideForm>& w) { return w.isNull(); }), list.end());
  return static_cast<int>(list.size());
}

void CloseResultWindows() {
  // Closed as the user closes them (each goes once its events are done), so that one
  // shown modally leaves its own loop first.
  const std::vector<QPointer<SlideForm>> list = Windows();
  // The list is emptied before the closing starts, so ResultWindowCount no longer counts these
  // windows although some may still await deletion. The loop runs over the copy, which a
  // destructor does not change.
  Windows().clear();
  for (const QPointer<SlideForm>& w : list)
    if (w) w->close();
}

}  // namespace qen
