/*
 * Runs the print window: the left column chooses a record scope, a form and a template, and the
 * right side previews the pages. OpenPrinterDialog leaves its request in text tags and changes a
 * hidden text box, which runs Start; from there each choice fires the next handler, from
 * ScopeChange through FormChange and FillTemplateList to TemplateChange, which prepares the job
 * and shows its first page. The window shares the job in Pj(), the page position in Rs() and the
 * stored templates and areas in Eng(). While the progress panel is visible, the choice handlers
 * return at once, so the choices stand still during preparation and printing.
 */
#include "app/layout/printer_form.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/core/colour_units.h"
#include "app/core/status_bar.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/form_lookups.h"
#include "app/layout/layout_tables.h"
#include "app/layout/page_layout.h"
#include "app/layout/print_document.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_setup.h"
#include "app/layout/render_state.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/colour.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/units.h"
#include "platform/ui/wheel_scroll.h"

namespace qen {

namespace printer_form_detail {

// Set by the first call of Instance and kept afterwards: closing the window with Cancel hides it,
// so its widgets, zoom step and input rows last until the next opening.
PrinterForm* g_form = nullptr;
// Upper limit for the text rows that BuildInputRows makes; elements past it get no row.
constexpr int kMaxInputRows = 256;

// Takes twips relative to the parent. Negative sizes become 0, so callers may subtract margins
// from a small window without checking first.
void Place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(ui::twipsRect(left, top, std::max(0, width), std::max(0, height)));
}
// Turns measured pixels back into twips, because the layout arithmetic and Place work in twips.
int Tw(int pixels) { return pixels * ui::kTwipsPerPixelX; }

QString T(int id, int sub = 0) { return txtGet(id, sub); }
QString FormText(const std::string& bytes) { return platform::codepage::Current().ToQString(bytes); }

// The left column's table widths, in twips: its panels, and the three choice boxes that
// start beside their captions. The preview side starts right of the column.
constexpr int kColumnWidth = 3735;
constexpr int kChoiceWidth = 2295;
constexpr int kPreviewLeft = 3960;
constexpr int kWindowWidth = 12780;
constexpr int kWindowHeight = 7935;
// The page bar, from its left: the zoom buttons start after the page buttons, side by side
// a pixel apart, each 1215 wide at most; the groups button, 1455 wide at most and 100 twips
// right of them, ends 100 twips and two pixels inside the window.
constexpr int kZoomLeft = 3240;
constexpr int kZoomWidth = 1215;
constexpr int kZoomGap = ui::kTwipsPerPixelX;
constexpr int kGroupWidth = 1455;
constexpr int kGroupApart = 100;
constexpr int kBarRightMargin = 100;

// The least width in twips of a button that shows the caption whole.
int CaptionTwips(const QWidget& button, const QString& caption) {
  const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button);
  return Tw(QFontMetrics(button.font()).horizontalAdvance(caption) + 2 * margin);
}

// The least widths of the zoom buttons and of the groups button, whichever caption each shows.
struct PageBarLeast {
  int zoom = 0;
  int group = 0;
};
PageBarLeast LeastPageBar(const QWidget& zoomIn, const QWidget& zoomOut, const QWidget& groups) {
  // Each width covers both captions a button may need, so switching the groups caption does not
  // change the least width of the page bar.
  return {std::max(CaptionTwips(zoomIn, T(474, 0)), CaptionTwips(zoomOut, T(474, 1))),
          std::max(CaptionTwips(groups, T(485, 0)), CaptionTwips(groups, T(485, 1)))};
}

// The parent given here owns the panel, as with the other widgets of this window, so nothing has
// to delete it separately.
QFrame* Panel(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(QLatin1String(name));
  return f;
}

}  // namespace printer_form_detail

using namespace printer_form_detail;

PrinterForm& PrinterForm::Instance() {
  if (!g_form) g_form = new PrinterForm();
  return *g_form;
}

// Lets callers ask whether the window exists without creating it, which Instance would do.
bool PrinterForm::Loaded() { return g_form != nullptr; }

// Creates the widgets once and wires their handlers. Many places set here are starting values:
// Start moves the left panels, and LayoutWindow sets the preview side from the real window size.
PrinterForm::PrinterForm() {
  setObjectName(QStringLiteral("PrinterForm"));
  setWindowTitle(T(475));
  resize(ui::twipsToPixelsX(kWindowWidth), ui::twipsToPixelsY(kWindowHeight));
  Frame1 = Panel(this, "Frame1");
  Place(Frame1, 120, 0, kColumnWidth, 1695);
  Label7 = new ui::Label(QString(), Frame1);
  Label7->setObjectName("Label7");
  Place(Label7, 120, 240, 1215, 255);
  WhereCombo = new ui::ComboBox(Frame1);
  WhereCombo->setObjectName("WhereCombo");
  // Its size hint follows the entries of the language in use.
  WhereCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  Place(WhereCombo, 1320, 240, kChoiceWidth, 315);
  Label6 = new ui::Label(QString(), Frame1);
  Label6->setObjectName("Label6");
  Place(Label6, 120, 720, 1215, 255);
  FormCombo = new ui::ComboBox(Frame1);
  FormCombo->setObjectName("FormCombo");
  Place(FormCombo, 1320, 720, kChoiceWidth, 315);
  Label5 = new ui::Label(QString(), Frame1);
  Label5->setObjectName("Label5");
  Place(Label5, 120, 1200, 1215, 255);
  TmpCombo = new ui::ComboBox(Frame1);
  TmpCombo->setObjectName("TmpCombo");
  Place(TmpCombo, 1320, 1200, kChoiceWidth, 315);
  addTmpButt = new ui::CommandButton(QString(), Frame1);
  addTmpButt->setObjectName("addTmpButt");
  addTmpButt->setCaption(T(1502));
  // Lies in the same place as TmpCombo: FillTemplateList shows the list when the form has
  // templates, and otherwise may show this button.
  Place(addTmpButt, 1320, 1200, kChoiceWidth, 255);
  addTmpButt->hide();

  Frame2 = Panel(this, "Frame2");
  Place(Frame2, 120, 1800, kColumnWidth, 2415);
  prnInfoPic = new ui::Label(QString(), Frame2);
  prnInfoPic->setObjectName("prnInfoPic");
  prnInfoPic->setToolTip(T(477, 2));
  Place(prnInfoPic, 120, 240, 3495, 255);
  arEditButt = new ui::CommandButton(QString(), Frame2);
  arEditButt->setObjectName("arEditButt");
  arEditButt->setCaption(T(477, 0));
  Place(arEditButt, 120, 600, 1335, 615);
  for (int i = 0; i < 2; ++i) {
    PrintOpt[i] = new ui::OptionButton(QString(), Frame2);
    PrintOpt[i]->setObjectName(QStringLiteral("PrintOpt%1").arg(i));
    PrintOpt[i]->setText(T(479, i + 1));
    Place(PrintOpt[i], 1560, 600 + 360 * i, 1935, 255);
  }
  PrintOpt[0]->setValue(true);
  HelpButt = new ui::CommandButton(QString(), Frame2);
  HelpButt->setObjectName("HelpButt");
  HelpButt->setCaption(T(5));
  Place(HelpButt, 120, 1320, 1335, 375);
  PrinterButt = new ui::CommandButton(QString(), Frame2);
  PrinterButt->setObjectName("PrinterButt");
  PrinterButt->setCaption(T(477, 1));
  Place(PrinterButt, 1560, 1320, 2055, 375);
  CancelButt = new ui::CommandButton(QString(), Frame2);
  CancelButt->setObjectName("CancelButt");
  CancelButt->setCaption(T(4));
  Place(CancelButt, 120, 1800, 1335, 375);
  PrintButt0 = new ui::CommandButton(QString(), Frame2);
  PrintButt0->setObjectName("PrintButt0");
  PrintButt0->setCaption(T(479, 0));
  Place(PrintButt0, 1560, 1800, 2055, 375);

  Frame3 = Panel(this, "Frame3");
  Place(Frame3, 120, 4320, kColumnWidth, 2415);
  auto* frame3Caption = new QLabel(T(476), Frame3);
  frame3Caption->setObjectName("Frame3Caption");
  Place(frame3Caption, 0, 0, 3600, 240);
  Fr3Pic = Panel(Frame3, "Fr3Pic");
  Place(Fr3Pic, 120, 240, 3255, 2055);
  addScroll = new QScrollBar(Qt::Vertical, Frame3);
  addScroll->setObjectName("addScroll");
  Place(addScroll, 3360, 240, 255, 2055);
  addUpdateButt = new ui::CommandButton(QString(), Fr3Pic);
  addUpdateButt->setObjectName("addUpdateButt");
  addUpdateButt->setCaption(T(1700, 1));
  Place(addUpdateButt, 1440, 600, 1695, 375);
  // Stays hidden until BuildInputRows finds at least one text to edit.
  addUpdateButt->hide();

  Frame4 = Panel(this, "Frame4");
  Place(Frame4, kPreviewLeft, 120, 7815, 375);
  const auto button = [this](const char* name, const QString& caption, int left, int width) {
    auto* b = new ui::CommandButton(QString(), Frame4);
    b->setObjectName(QLatin1String(name));
    b->setCaption(caption);
    Place(b, left, 0, width, 375);
    return b;
  };
  PageButt1 = button("PageButt1", "<<", 0, 495);
  PageButt2 = button("PageButt2", "<", 480, 495);
  PageButt3 = button("PageButt3", ">", 2160, 495);
  PageButt4 = button("PageButt4", ">>", 2640, 495);
  // The places of the zoom and groups buttons last only until LayoutWindow shares out the bar by
  // caption widths.
  ScPlusButt = button("ScPlusButt", T(474, 0), 3240, 1215);
  ScMinusButt = button("ScMinusButt", T(474, 1), 4440, 855);
  GroupButt = button("GroupButt", T(485, 0), 5520, 1455);
  PageLab = new ui::Label(QString(), Frame4);
  PageLab->setObjectName("PageLab");
  PageLab->setAlignment(Qt::AlignCenter);
  QFont bold = PageLab->font();
  bold.setBold(true);
  bold.setPointSize(12);
  PageLab->setFont(bold);
  PageLab->setCaption("-");
  Place(PageLab, 960, 30, 1215, 345);

  BackPic = Panel(this, "BackPic");
  BackPic->setAutoFillBackground(true);
  QPalette grey = BackPic->palette();
  grey.setColor(QPalette::Window, QColor(192, 192, 192));
  BackPic->setPalette(grey);
  Place(BackPic, kPreviewLeft, 600, 6735, 5655);
  ShadowX = Panel(BackPic, "ShadowX");
  ShadowY = Panel(BackPic, "ShadowY");
  for (QFrame* s : {ShadowX, ShadowY}) {
    s->setAutoFillBackground(true);
    QPalette p = s->palette();
    p.setColor(QPalette::Window, Qt::black);
    s->setPalette(p);
  }
  PageImage = new QLabel(BackPic);
  PageImage->setObjectName("PageImage");
  // Makes the label stretch its pixmap to its own size, so ApplyZoom only has to resize the label.
  PageImage->setScaledContents(true);
  AlertLab = new ui::Label(QString(), BackPic);
  AlertLab->setObjectName("AlertLab");
  QFont alert = AlertLab->font();
  alert.setBold(true);
  alert.setPointSize(12);
  AlertLab->setFont(alert);
  AlertLab->setStyleSheet("color: rgb(255, 0, 0)");
  AlertLab->setAlignment(Qt::AlignCenter);
  HScroll1 = new QScrollBar(Qt::Horizontal, BackPic);
  HScroll1->setObjectName("HScroll1");
  VScroll1 = new QScrollBar(Qt::Vertical, BackPic);
  VScroll1->setObjectName("VScroll1");

  PWPic = Panel(this, "PWPic");
  PWPic->setFrameShape(QFrame::Box);
  PWPic->setAutoFillBackground(true);
  Place(PWPic, 4200, 3480, 5535, 855);
  PWLab = new ui::Label(QString(), PWPic);
  PWLab->setObjectName("PWLab");
  PWLab->setCaption(T(1700, 0));
  Place(PWLab, 0, 120, 5295, 255);
  PWBar = new ui::ProgressBar(PWPic);
  PWBar->setObjectName("PWBar");
  PWBar->setRange(0, 100);
  Place(PWBar, 120, 360, 5295, 255);
  PWLab2 = new ui::Label(QString(), PWPic);
  PWLab2->setObjectName("PWLab2");
  Place(PWLab2, 120, 600, 735, 255);
  // The visibility of this panel also serves as a lock: ScopeChange, FormChange, TemplateChange
  // and InputChanged return while it is shown.
  PWPic->hide();

  // Never shown to the user. Changing its text is how OpenPrinterDialog starts the window's work,
  // after the tags have been set.
  actText = new ui::TextBox(this);
  actText->setObjectName("actText");
  actText->hide();
  actText->onChange = [this] { Start(); };

  WhereCombo->onClick = [this] { ScopeChange(); };
  FormCombo->onClick = [this] { FormChange(); };
  TmpCombo->onClick = [this] { TemplateChange(); };
  CancelButt->onClick = [this] { hide(); };
  PrintButt0->onClick = [this] { PrintRun(); };
  HelpButt->onClick = [] {
    if (LHosts().showHelp) LHosts().showHelp("printing.htm");
  };
  PrinterButt->onClick = [this] { PrinterAndPaper(); };
  // The printer's name is a way to its settings too.
  prnInfoPic->onClick = [this] { PrinterAndPaper(); };
  // Hands the editor the first area of the selected template, or -1 when none is selected. The
  // list is filled again afterwards because the editor may have changed the templates;
  // SelectedTemplateId makes the same one chosen again.
  arEditButt->onClick = [this] {
    const int t = FindTemplateIndex(SelectedTemplateId);
    const int32_t area = t >= 0 ? Eng().LayoutTemplates[static_cast<size_t>(t)].areaIds[0] : -1;
    if (LHosts().showLayoutEditor) LHosts().showLayoutEditor(area);
    FillTemplateList();
  };
  addTmpButt->onClick = [this] {
    const int32_t form = FormCombo->ListIndex() >= 0 ? FormCombo->itemData(FormCombo->ListIndex()).toInt() : -1;
    if (LHosts().templateWizard && LHosts().templateWizard(form)) FillTemplateList();
  };
  // The groups-only view has other pages, so the job is prepared anew, which also returns the
  // preview to the first page.
  GroupButt->onClick = [this] {
    Rs().PrintGroupsOnly = !Rs().PrintGroupsOnly;
    TemplateChange();
  };
  PageButt1->onClick = [this] {
    Rs().PrintPageIndex = 0;
    ShowPreviewPage();
  };
  PageButt2->onClick = [this] {
    Rs().PrintPageIndex = std::max(0, Rs().PrintPageIndex - 1);
    ShowPreviewPage();
  };
  PageButt3->onClick = [this] {
    Rs().PrintPageIndex = std::min(Rs().PrintPageCount - 1, Rs().PrintPageIndex + 1);
    ShowPreviewPage();
  };
  PageButt4->onClick = [this] {
    Rs().PrintPageIndex = std::max(0, Rs().PrintPageCount - 1);
    ShowPreviewPage();
  };
  // ZoomStep runs from 0 to 4, and ApplyZoom shows the page at (ZoomStep + 1) fifths of its
  // rendered size.
  ScPlusButt->onClick = [this] {
    ZoomStep = std::min(4, ZoomStep + 1);
    ApplyZoom();
  };
  ScMinusButt->onClick = [this] {
    ZoomStep = std::max(0, ZoomStep - 1);
    ApplyZoom();
  };
  // The two preview scroll bars only move the finished page; nothing is rendered again.
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { PlacePage(); });
  connect(VScroll1, &QScrollBar::valueChanged, this, [this] { PlacePage(); });
  connect(addScroll, &QScrollBar::valueChanged, this, [this] { LayoutWindow(); });
  addUpdateButt->onClick = [this] { UpdateInputs(); };

  LHosts().showProgress = [this](int percent) { ShowPrintProgress(percent); };
  // Printing and paging stay disabled until FillTemplateList has found a template.
  EnablePreview(false);
}

// Runs once per opening, from the change of actText. The tags must be set before that, since they
// are read and used up here. The order matters: lists and widths first, then the scope, whose
// handlers prepare the job, and last the print at once, which needs that job.
void PrinterForm::Start() {
  LHosts().showProgress = [this](int percent) { ShowPrintProgress(percent); };
  // Forgets the template of the previous opening, so that FillTemplateList goes by TmpTag or the
  // default mark instead.
  SelectedTemplateId = -1;
  const bool full = Eng().neCurrentUserIsFullRights(false);
  arEditButt->setVisible(full);
  // HideSelection serves one opening: the scope panel is hidden and the two panels below move up
  // into its place. It is reset right after, so the next opening shows the choices again unless
  // the flag is set anew.
  if (!HideSelection) {
    Frame1->show();
    Place(Frame2, 120, 1800, kColumnWidth, 2415);
    Place(Frame3, 120, 4320, kColumnWidth, 2415);
  } else {
    Frame1->hide();
    Place(Frame2, 120, 0, kColumnWidth, 2415);
    Place(Frame3, 120, 2415 + 200, kColumnWidth, 2415);
  }
  HideSelection = false;
  // Without full rights the editor button is hidden, and the two print options move left into its
  // place.
  const int optionLeft = full ? 1560 : 120;
  for (int i = 0; i < 2; ++i) Place(PrintOpt[i], optionLeft, 600 + 360 * i, 1935, 255);
  Place(prnInfoPic, full ? 120 : optionLeft, 240, 3495, 255);
  Engine& e = Eng();
  // Writes into the stored templates, so a number of copies chosen in an earlier opening does not
  // carry over to this one.
  for (int t = 0; t < TemplatesInUse(); ++t) ParSet(e.LayoutTemplates[static_cast<size_t>(t)].props, "prn_copies", "1");
  setWindowTitle(T(475));
  Label5->setCaption(T(470, 0));
  Label6->setCaption(T(470, 1));
  Label7->setCaption(T(470, 2));
  {
    // Filling the list runs no scope change; choosing the index below does.
    const auto handler = WhereCombo->onClick;
    WhereCombo->onClick = nullptr;
    WhereCombo->clear();
    for (int k = 1; k <= 7; ++k) WhereCombo->addItem(T(472, k));
    // Qt selects the first entry when an empty list gets one, so the choice is cleared before the
    // handler is put back.
    WhereCombo->setCurrentIndex(-1);
    WhereCombo->onClick = handler;
  }
  SizeChoiceColumn();
  // The tag starts with the scope number and may carry data from its fifth character on: "5 -
  // 12,40" gives scope 5 and the data "12,40". Scope k stands at list index k - 1.
  const int n = static_cast<int>(ccTextToNumber(WhereTag.toStdString()));
  int index = 2;
  // A number outside the list falls back to index 3. The tag is then set to 0, which counts as no
  // request. Without a request the index is 2, or 3 when the first result list has rows and no
  // records have been collected yet.
  if (n != 0) {
    ScopeData = TrimBlanks(WhereTag.size() > 4 ? WhereTag.mid(4).toStdString() : std::string());
    index = n - 1 < WhereCombo->ListCount() && n - 1 >= 0 ? n - 1 : 3;
    WhereTag = "0";
  } else if (LHosts().resultListRecords && !LHosts().resultListRecords(1, false).empty() && Pj().PrintRecordCount == 0) {
    index = 3;
  }
  // Choosing the index runs ScopeChange only through a change of index, so an index that is
  // already chosen gets a direct call. Either way the records are collected anew.
  if (WhereCombo->ListIndex() == index) ScopeChange();
  else WhereCombo->setListIndex(index);
  // Any value of 100 or more ends the progress: the panel goes and the left column is enabled
  // again.
  ShowPrintProgress(200);
  // The choices above have already prepared the job, so an enabled print button means that a
  // template was found. The tag is cleared before printing so that it serves one run.
  if (ccTextToNumber(PrintTag.toStdString()) == 1) {
    PrintTag.clear();
    if (PrintButt0->isEnabled()) {
      PrintRun();
    } else {
      // A print at once that finds nothing to print says so instead of passing silently.
      LogMessage(AlertLab->Caption(), QStringLiteral("msg"));
    }
  }
}

// Collects the records of the chosen scope, then offers just those forms that occur among them.
// Choosing a form at the end leads on to FormChange.
void PrinterForm::ScopeChange() {
  if (PWPic->isVisible()) return;
  const int k = WhereCombo->ListIndex() + 1;
  // Scope 5 needs the data kept from the tag; the other scopes are named by their number alone.
  CollectPrintRecords(k == 5 ? "5 - " + ScopeData : std::to_string(k), Pj().PrintCurrentRecord);
  std::vector<bool> used(kMaxForms + 1, false);
  const PrintJobState& j = Pj();
  for (int32_t i = 0; i < j.PrintRecordCount; ++i) {
    // Records whose form is not found leave no mark here and so add no entry to the form list.
    const int f = Eng().FindFormIndex(j.PrintRecordForms[static_cast<size_t>(i)]);
    if (f >= 0 && f < kMaxForms) used[static_cast<size_t>(f)] = true;
  }
  {
    const auto handler = FormCombo->onClick;
    // The handler is taken off while the list is rebuilt. Otherwise clearing and adding entries
    // could start FormChange on a half-filled list.
    FormCombo->onClick = nullptr;
    FormCombo->clear();
    for (int f = 0; f < Eng().HeadData.formCount && f < kMaxForms; ++f)
      if (used[static_cast<size_t>(f)]) {
        // The form with index f is read from entry f + 1 of FormTable, while the marks in used go
        // by f itself.
        const UserForm& form = Eng().FormTable[static_cast<size_t>(f) + 1];
        FormCombo->addItem(FormText(form.name), form.id);
      }
    FormCombo->setCurrentIndex(-1);
    FormCombo->onClick = handler;
  }
  PageLab->setCaption("-");
  addTmpButt->hide();
  FormCombo->setVisible(FormCombo->ListCount() > 0);
  // findData gives -1 when the folder's form has no records here, and max turns that into the
  // first entry. As the index was cleared to -1, setting it runs FormChange.
  if (FormCombo->ListCount() > 0) {
    // The form of the folder the user works in comes first when it has records to print.
    FormCombo->setListIndex(std::max(0, FormCombo->findData(runforms::ShownFolderFormId())));
  } else {
    EnablePreview(false);
    AlertLab->setCaption(T(1515, 0));
    LayoutWindow();
  }
  ApplyZoom();
}

// Narrows the collected records to the chosen form, then offers that form's templates. The index
// check covers an empty or cleared list.
void PrinterForm::FormChange() {
  if (PWPic->isVisible() || FormCombo->ListCount() == 0 || FormCombo->ListIndex() < 0) return;
  SelectPrintRecordsOfForm(FormCombo->itemData(FormCombo->ListIndex()).toInt());
  FillTemplateList();
}

// Offers the templates of the chosen form and selects one, or offers to make one.
// SelectedTemplateId carries the choice over a refill, for example after the editor was open.
void PrinterForm::FillTemplateList() {
  const auto handler = TmpCombo->onClick;
  TmpCombo->onClick = nullptr;
  TmpCombo->clear();
  TmpCombo->setCurrentIndex(-1);
  TmpCombo->onClick = handler;
  const int32_t form = FormCombo->ListIndex() >= 0 ? FormCombo->itemData(FormCombo->ListIndex()).toInt() : -1;
  const int32_t asked = static_cast<int32_t>(ccTextToNumber(TmpTag.toStdString()));
  int wanted = -1;
  const Engine& e = Eng();
  for (int t = 0; t < TemplatesInUse(); ++t) {
    const LayoutTemplate& lt = e.LayoutTemplates[static_cast<size_t>(t)];
    if (ParGetNum(lt.props, "formid") != form) continue;
    TmpCombo->onClick = nullptr;
    TmpCombo->addItem(FormText(lt.name), lt.id);
    TmpCombo->setCurrentIndex(-1);
    TmpCombo->onClick = handler;
    const int item = TmpCombo->ListCount() - 1;
    // A selected or asked template always wins, even over a default found earlier in the list.
    // Among defaults the first one counts. If entry 1 is marked as default and entry 3 is the
    // asked one, wanted goes from 1 to 3.
    if (lt.id == SelectedTemplateId || (asked != -1 && asked == lt.id)) wanted = item;
    else if (wanted < 0 && ParGet(lt.props, "use_by_default") == "1") wanted = item;
  }
  if (wanted < 0 && TmpCombo->ListCount() > 0) wanted = 0;
  // The asked template counts for one fill; after that, changing the form goes by the selection
  // and the default mark.
  TmpTag = "-1";
  if (wanted >= 0) {
    // The index is -1 at this point, so setting it runs TemplateChange, which prepares the job
    // before the preview is switched on below.
    TmpCombo->setListIndex(wanted);
    EnablePreview(true);
    addTmpButt->hide();
  } else {
    const bool full = Eng().neCurrentUserIsFullRights(false);
    // The conditions are checked from left to right: only users with full rights are asked, and
    // the wizard opens only after a yes.
    if (full && ShowMessageBox(T(1551), kMbYesNo | kMbQuestion) == kIdYes && LHosts().templateWizard &&
        LHosts().templateWizard(form)) {
      // Starts over to pick up the new template. If the form still has none, the question comes
      // again.
      FillTemplateList();
      return;
    }
    addTmpButt->setVisible(full);
    EnablePreview(false);
    AlertLab->setCaption(T(1515, 1));
    LayoutWindow();
  }
  ApplyZoom();
}

// Prepares the job for the chosen template and shows its first page. It also serves as the general
// refresh after the printer settings or the groups view have changed.
void PrinterForm::TemplateChange() {
  if (PWPic->isVisible()) return;
  if (TmpCombo->ListCount() == 0 || TmpCombo->ListIndex() < 0) {
    LayoutWindow();
    return;
  }
  // Held until the method returns. The progress calls below let window events run, and a timer
  // among them could otherwise start a second job on the same shared state.
  PrintJobBusy busy;
  if (!busy.acquired()) return;
  ShowPrintProgress(0);
  SelectedTemplateId = TmpCombo->itemData(TmpCombo->ListIndex()).toInt();
  PreparePrintJob(FindTemplateIndex(SelectedTemplateId));
  // The new job may have fewer pages than the old one, so the position goes back to the start
  // before a page is rendered.
  Rs().PrintPageIndex = 0;
  ShowPreviewPage();
  UpdateGroupButton();
  ShowPrintProgress(200);
  BuildInputRows();
  DrawPrinterPicture();
  ApplyZoom();
  LayoutWindow();
}

// The dialog writes straight into the stored template's settings. The job works on a copy, so it
// is prepared again to take them over.
void PrinterForm::PrinterAndPaper() {
  const int t = FindTemplateIndex(SelectedTemplateId);
  if (t < 0 || !LHosts().printerDialogToProps) return;
  LHosts().printerDialogToProps(Eng().LayoutTemplates[static_cast<size_t>(t)].props);
  TemplateChange();
}

// Grouping needs at least one record and a template with a group_by value other than 0. The
// caption follows the current state of the groups view.
void PrinterForm::UpdateGroupButton() {
  GroupButt->setEnabled(Pj().PrintRecordTotal >= 1 && ParGetNum(Pj().PrintTemplate.props, "group_by") != 0);
  GroupButt->setCaption(T(485, Rs().PrintGroupsOnly ? 1 : 0));
}

// Switches between the preview and the message that takes its place. The enabled state of
// PrintButt0 set here is what the page and zoom buttons go by elsewhere.
void PrinterForm::EnablePreview(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{PageImage, ShadowX, ShadowY, prnInfoPic, Frame3, TmpCombo})
    w->setVisible(on);
  AlertLab->setVisible(!on);
  for (QWidget* w : std::initializer_list<QWidget*>{PageButt1, PageButt2, PageButt3, PageButt4, ScPlusButt, ScMinusButt,
                                                    arEditButt, PrinterButt, PrintButt0, PrintOpt[0], PrintOpt[1]})
    w->setEnabled(on);
  // The loop above has enabled the page buttons regardless of position; this turns off those that
  // lead nowhere, such as the back buttons on the first page.
  if (on) UpdatePageButtons();
}

// Renders the current page and keeps the full-size image in PagePic. ApplyZoom measures from that
// image, so repeated zooming does not add up rounding errors.
void PrinterForm::ShowPreviewPage() {
  PagePic = RenderPreviewPage(Rs().PrintPageIndex);
  PageImage->setPixmap(QPixmap::fromImage(PagePic));
  PageLab->setCaption(QStringLiteral("%1/%2").arg(Rs().PrintPageIndex + 1).arg(Rs().PrintPageCount));
  UpdatePageButtons();
  ApplyZoom();
}

void PrinterForm::UpdatePageButtons() {
  const bool notFirst = Rs().PrintPageIndex != 0, notLast = Rs().PrintPageIndex != Rs().PrintPageCount - 1;
  PageButt1->setEnabled(notFirst && PrintButt0->isEnabled());
  PageButt2->setEnabled(notFirst && PrintButt0->isEnabled());
  PageButt3->setEnabled(notLast && PrintButt0->isEnabled());
  PageButt4->setEnabled(notLast && PrintButt0->isEnabled());
}

// The shown size comes from the rendered page: at step 2, a page 1000 pixels wide is shown at 1000
// * 3 / 5 = 600. With no page rendered yet the size is 0.
void PrinterForm::ApplyZoom() {
  ScMinusButt->setEnabled(PrintButt0->isEnabled() && ZoomStep > 0);
  ScPlusButt->setEnabled(PrintButt0->isEnabled() && ZoomStep < 4);
  // Zooming only stretches the finished page.
  const int w = PagePic.width() * (ZoomStep + 1) / 5, h = PagePic.height() * (ZoomStep + 1) / 5;
  PageImage->resize(std::max(0, w), std::max(0, h));
  UpdateScrollRanges();
}

// One scroll step is 500 twips, and 1500 are added for the margins around the page. A page of 9000
// in a panel of 6735 gives (9000 - 6735 + 1500) / 500, rounded down to 7 steps. A maximum of 0
// tells PlacePage to centre the page.
void PrinterForm::UpdateScrollRanges() {
  const int pw = Tw(PageImage->width()), ph = Tw(PageImage->height());
  const int bw = Tw(BackPic->width()), bh = Tw(BackPic->height());
  HScroll1->setMaximum(static_cast<int>(std::floor(std::max(0.0, (pw - bw + 1500) / 500.0))));
  VScroll1->setMaximum(static_cast<int>(std::floor(std::max(0.0, (ph - bh + 1500) / 500.0))));
  // Needed even when the scroll values stay the same, because the page or the panel may have
  // changed size.
  PlacePage();
}

// Without scrolling, the page is centred in the room beside the scroll bar. Otherwise it starts
// 500 twips in and moves 500 per step: at value 7 its left edge is at 500 - 3500 = -3000, so a
// page of 9000 ends at 6000, inside a panel of 6735.
void PrinterForm::PlacePage() {
  const int pw = Tw(PageImage->width()), ph = Tw(PageImage->height());
  const int bw = Tw(BackPic->width()), bh = Tw(BackPic->height());
  const int left = HScroll1->maximum() == 0 ? (bw - pw - Tw(VScroll1->width())) / 2 : 500 - HScroll1->value() * 500;
  const int top = VScroll1->maximum() == 0 ? (bh - ph - Tw(HScroll1->height())) / 2 : 500 - VScroll1->value() * 500;
  Place(PageImage, left, top, pw, ph);
  // The shadow strips are 70 twips thick and begin 20 inside the page edge, so 50 show past it on
  // the right and at the bottom.
  Place(ShadowX, left + pw - 20, top + 50, 70, ph);
  Place(ShadowY, left + 50, top + ph - 20, pw, 70);
  // The stacking order counts: the page covers the inner part of the shadows, and the scroll bars
  // stay above a page that is larger than the panel.
  PageImage->raise();
  HScroll1->raise();
  VScroll1->raise();
}

// The left column keeps its table's width unless the longest record scope needs more: then
// the column and its choice boxes grow by the difference, so that every scope shows whole
// in the window's font, and the preview side moves over.
void PrinterForm::SizeChoiceColumn() {
  // If the longest scope needs 2700 twips, the extra is 2700 - 2295 = 405: the column becomes 4140
  // wide and the preview starts at 4365. The extra is worked out anew at each opening, since the
  // entries depend on the language.
  choiceColumnExtra_ = std::max(0, Tw(WhereCombo->sizeHint().width()) - kChoiceWidth);
  const int width = kChoiceWidth + choiceColumnExtra_;
  Place(Frame1, 120, 0, kColumnWidth + choiceColumnExtra_, 1695);
  Place(WhereCombo, 1320, 240, width, 315);
  Place(FormCombo, 1320, 720, width, 315);
  Place(TmpCombo, 1320, 1200, width, 315);
  Place(addTmpButt, 1320, 1200, width, 255);
  // The window opens that much wider, so that the preview keeps its room; it never gets
  // narrower than the column and the page bar with every caption whole.
  const PageBarLeast least = LeastPageBar(*ScPlusButt, *ScMinusButt, *GroupButt);
  // The groups button's place is rounded down to a pixel: its margin counts in whole pixels.
  const int rightPixels = (kBarRightMargin + ui::kTwipsPerPixelX - 1) / ui::kTwipsPerPixelX + 2;
  // Adds up the same parts that LayoutWindow places along the bar, each at its least width. A
  // change to the bar there has to be made here too, or captions could be cut off at the smallest
  // window size.
  setMinimumWidth(ui::twipsToPixelsX(kPreviewLeft + choiceColumnExtra_ + kZoomLeft + 2 * least.zoom + kZoomGap +
                                     kGroupApart + least.group) + rightPixels);
  // A window already on screen keeps the size the user gave it, and a wider one is not made
  // narrower.
  if (!isVisible()) resize(std::max(this->width(), ui::twipsToPixelsX(kWindowWidth + choiceColumnExtra_)), height());
  LayoutWindow();
}

// Places what depends on the window size. It also runs after changes of the column width, the
// template or the input scroll bar, so it reads the current sizes instead of taking them from an
// event.
void PrinterForm::LayoutWindow() {
  const int W = Tw(width()), H = Tw(height()), p = ui::kTwipsPerPixelX;
  const int previewLeft = kPreviewLeft + choiceColumnExtra_;
  Place(BackPic, previewLeft, 600, std::max(0, W - previewLeft - 100), std::max(0, H - 600 - 100));
  Place(Frame4, previewLeft, 120, W, 375);
  const int bw = Tw(BackPic->width()), bh = Tw(BackPic->height());
  Place(AlertLab, 0, bh / 2 - 300, bw, 600);
  // The scroll bars lie along the right and bottom edges of the panel and leave the corner between
  // them free.
  const int sb = Tw(VScroll1->sizeHint().width());
  Place(VScroll1, bw - sb - p, 0, sb, std::max(0, bh - sb - p));
  Place(HScroll1, 0, std::max(0, bh - sb - p), bw - sb - p, sb);
  // The zoom buttons keep their own widths while the bar has room; in a narrow window they
  // share what is left beside the groups button, and then the groups button too gives up
  // what it does not need, but no button gets narrower than its caption. The groups button
  // keeps to the right edge and never lies over the zoom buttons.
  const int bar = W - previewLeft;
  const int right = kBarRightMargin + 2 * p;
  const PageBarLeast least = LeastPageBar(*ScPlusButt, *ScMinusButt, *GroupButt);
  const int groupWish = std::max(least.group, kGroupWidth);
  // With 15 twips a pixel, a bar of 8820 has room for the full 1215 each. A bar of 6600 leaves
  // (6600 - 3240 - 15 - 100 - 1455 - 130) / 2 = 830 for each zoom button, as long as the captions
  // fit into that.
  const int zoom =
      std::max(least.zoom, std::min(kZoomWidth, (bar - kZoomLeft - kZoomGap - kGroupApart - groupWish - right) / 2));
  const int zoomRight = kZoomLeft + 2 * zoom + kZoomGap;
  const int group = std::max(least.group, std::min(groupWish, bar - right - zoomRight - kGroupApart));
  Place(ScPlusButt, kZoomLeft, 0, zoom, 375);
  Place(ScMinusButt, zoomRight - zoom, 0, zoom, 375);
  // Normally counted from the right edge; the left limit takes over when the bar is too narrow, so
  // that the zoom buttons stay uncovered.
  Place(GroupButt, std::max(zoomRight + kGroupApart, bar - group - right), 0, group, 375);
  // The top is read from the panel itself, because Start places it differently when the choices
  // are hidden. Only its height follows the window.
  const QRect f3 = Frame3->geometry();
  Place(Frame3, Tw(f3.x()), Tw(f3.y()), kColumnWidth, std::max(0, H - Tw(f3.y()) - 100));
  Place(Fr3Pic, 120, 240, 3255, std::max(0, Tw(Frame3->height()) - 240 - 100));
  Place(PWPic, (W - 5535) / 2, (H - 855) / 2, 5535, 855);
  UpdateScrollRanges();
  // Has to come after Frame3 got its height, from which the need for a scroll bar is worked out.
  LayoutInputRows();
}

void PrinterForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayoutWindow();
}

void PrinterForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The first showing in a run centres the window at its own size, made smaller where the
  // screen is; it is not maximized over the program (the user may maximize it).
  if (firstShow_) {
    firstShow_ = false;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // Made to fit first, so that the centring below uses the final size.
      resize(std::min(width(), area.width()), std::min(height(), area.height()));
      move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
  }
  PrintButt0->setFocus();
}

void PrinterForm::wheelEvent(QWheelEvent* event) {
  ui::ScrollBarByWheel(*VScroll1, event->angleDelta().y());
}

// Shows the progress of preparing and printing and locks the left column meanwhile. Values below
// 100 lock, values from 100 on release; the job calls it through the hook in LHosts.
void PrinterForm::ShowPrintProgress(int percent) {
  const bool locked = !Frame1->isEnabled();
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Updates less than 400 ms after the last one drawn are dropped unless they change the lock. So
  // 12 percent right after 11 is skipped, while the first call of a job and the closing 200 get
  // through.
  if (lastProgress_ >= 0 && now - lastProgress_ < 400 && (percent < 100) == locked) return;
  if (percent >= 100) {
    PWPic->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{Frame1, Frame2, TmpCombo, FormCombo, WhereCombo}) w->setEnabled(true);
    lastProgress_ = -1;
  } else {
    PWBar->setValue(std::clamp(percent, 0, 100));
    PWLab2->setCaption(QString::number(percent) + "%");
    PWPic->show();
    PWPic->raise();
    for (QWidget* w : std::initializer_list<QWidget*>{Frame1, Frame2, TmpCombo, FormCombo, WhereCombo}) w->setEnabled(false);
    lastProgress_ = now;
  }
  // With the window not shown, as in a print at once, the progress goes to the wait bar instead.
  if (!isVisible()) {
    qen::ShowPrintProgressInWaitBar(percent);
  } else {
    // Lets the panel repaint without taking clicks or keys. Timers still fire here, which is why a
    // job has to hold PrintJobBusy.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// Prints the prepared job and then puts the preview back on the page it showed. The result is
// false when the user names no file, the output cannot be set or the printing fails.
bool PrinterForm::PrintRun() {
  const int32_t kept = Rs().PrintPageIndex;
  // A file name is asked for only when the output is PDF and none has been set. The answer also
  // decides whether the name is cleared after printing.
  const bool askFile = LayoutPrinter().outputFormat() == QPrinter::PdfFormat && LayoutPrinter().outputFileName().isEmpty();
  if (askFile) {
    const std::optional<QString> file = platform::dialogs::SaveFile(T(479), "PDF|*.pdf", "print.pdf");
    // This replaces the printer: it is asked for anew below, never held across.
    if (!file || !SetChosenPdfOutput(*file)) return false;
  }
  const bool ok = PrintPreparedPages(PrintOpt[0]->Value(), kept);
  // Pages that went to a file rather than to paper: the user is told where they are.
  const QString written = LayoutPrinter().outputFormat() == QPrinter::PdfFormat ? LayoutPrinter().outputFileName() : QString();
  // The name was read before the output is reset below; afterwards it would be empty and the user
  // would get no hint.
  if (ok && !written.isEmpty()) StartStatusHint(QStringLiteral("The pages were written to %1").arg(written));
  // The file named for this print serves this print only: the next one asks again rather
  // than write over it.
  if (askFile) SetPdfOutput(QString());
  Rs().PrintPageIndex = kept;
  // The output may have been replaced above, so the template's printer settings are applied again
  // before the preview is drawn.
  ApplyPrinterProps(Pj().PrintTemplate.props);
  ShowPreviewPage();
  ShowPrintProgress(200);
  EnablePreview(true);
  ApplyZoom();
  return ok;
}

// Gives a text row to each special element of kind 0 in the areas the job uses. Boxes and labels
// are reused from one template to the next, and new ones are made only when a template needs more
// than before.
void PrinterForm::BuildInputRows() {
  const PrintJobState& j = Pj();
  int row = 0;
  std::vector<std::string> keys;
  for (int s = 0; s < kAreaSlots; ++s) {
    if (j.PrintTemplate.areaIds[static_cast<size_t>(s)] <= 0 || !j.SlotUsed[static_cast<size_t>(s)]) continue;
    const LayoutArea& area = j.PrintAreas[static_cast<size_t>(s)];
    for (int k = 0; k < ElementsInUse(area); ++k) {
      const LayoutElement& el = area.elements[static_cast<size_t>(k)];
      if (el.kind != kLayoutSpecial || ccTextToNumber(ParGet(el.props, kSpecialKindKey)) != 0) continue;
      // The area id and the element index name the element, so an area that fills two slots of the
      // template gets one row, not two.
      const std::string key = std::to_string(area.id) + "-" + std::to_string(k);
      if (std::find(keys.begin(), keys.end(), key) != keys.end() || keys.size() >= kMaxInputRows) continue;
      keys.push_back(key);
      if (row >= static_cast<int>(addText.size())) {
        auto* text = new ui::TextBox(Fr3Pic);
        text->setObjectName(QStringLiteral("addText%1").arg(row));
        auto* label = new ui::Label(QString(), Fr3Pic);
        label->setObjectName(QStringLiteral("addLab%1").arg(row));
        // The row number stays with the box for good, while the element it edits changes with the
        // template and is therefore kept in the Tag.
        const int r = row;
        text->onChange = [this, r] { InputChanged(r); };
        connect(text, &QLineEdit::returnPressed, this, [this] { UpdateInputs(); });
        addText.push_back(text);
        addLab.push_back(label);
      }
      ui::TextBox* text = addText[static_cast<size_t>(row)];
      // Slot, three blanks, element index: "2   7" is slot 2, element 7. InputChanged reads the
      // slot from the first character and the index from the fifth, so the two formats must change
      // together and a slot has to stay one digit.
      text->setProperty("Tag", QStringLiteral("%1   %2").arg(s).arg(k));
      // Marks the text as set by the program, so that InputChanged does not write it back into the
      // stored area.
      text->setProperty("loading", true);
      text->setTextValue(FormText(ParGet(el.props, "spectext")));
      text->setProperty("loading", false);
      addLab[static_cast<size_t>(row)]->setCaption(FormText(ParGet(el.props, "specname")) + ":");
      text->show();
      addLab[static_cast<size_t>(row)]->show();
      ++row;
    }
  }
  // Rows left over from a template with more texts are hidden and kept for later use.
  for (size_t i = static_cast<size_t>(row); i < addText.size(); ++i) {
    addText[i]->hide();
    addLab[i]->hide();
  }
  addUpdateButt->setVisible(row > 0);
}

// Writes the typed text into the stored area, not into the job's copy. The preview therefore keeps
// the old text until UpdateInputs runs.
void PrinterForm::InputChanged(int row) {
  if (PWPic->isVisible() || row < 0 || row >= static_cast<int>(addText.size())) return;
  ui::TextBox* text = addText[static_cast<size_t>(row)];
  if (text->property("loading").toBool()) return;
  const QString tag = text->property("Tag").toString();
  if (tag.isEmpty()) return;
  const int slot = tag.at(0).digitValue();
  const int index = static_cast<int>(ccTextToNumber(tag.mid(4).toStdString()));
  if (slot < 0 || slot >= kAreaSlots) return;
  const std::optional<int> area = FindAreaIndex(Pj().PrintTemplate.areaIds[static_cast<size_t>(slot)]);
  if (!area) return;
  LayoutArea& stored = Eng().LayoutAreas[static_cast<size_t>(*area)];
  // The index comes from the job's copy of the area, so it is checked against the stored area
  // before use.
  if (index < 0 || index >= ElementsInUse(stored)) return;
  ParSet(stored.elements[static_cast<size_t>(index)].props, "spectext",
         platform::codepage::B(text->Text()));
}

// Copies the stored areas over the job's copies and draws the current page again, which brings the
// typed texts into the preview. The job itself is not prepared anew, and a slot without an area
// keeps what it had.
void PrinterForm::UpdateInputs() {
  PrintJobState& j = Pj();
  for (int s = 0; s < kAreaSlots; ++s) {
    const LayoutArea* area = TemplateArea(j.PrintTemplate, s);
    if (area) j.PrintAreas[static_cast<size_t>(s)] = *area;
  }
  ShowPreviewPage();
}

// Stacks the rows 600 twips apart, moved up by the scroll value, with the update button below the
// last one.
void PrinterForm::LayoutInputRows() {
  int n = -1;
  // Looks for the last row in use; rows are filled without gaps, so those before it are in use
  // too. isHidden is asked because isVisible would also be false for each row while the window
  // itself is not shown.
  for (int i = static_cast<int>(addText.size()) - 1; i >= 0; --i)
    if (!addText[static_cast<size_t>(i)]->isHidden()) {
      n = i;
      break;
    }
  const int v = addScroll->value();
  const int frameH = Tw(Frame3->height());
  if (n >= 0) {
    // With n = 5 and a button of 375 in a frame of 2415, the overflow is 3000 + 1475 - 2415 =
    // 2060, which gives 2060 / 600 + 1 = 4 scroll steps. One step moves the rows by one.
    const int overflow = 600 * n + (Tw(addUpdateButt->height()) + 1100) - frameH;
    addScroll->setVisible(overflow > 0);
    Place(addScroll, 3360, 240, 255, std::max(0, frameH - 240 - 100));
    addScroll->setMaximum(overflow > 0 ? overflow / 600 + 1 : 0);
  } else {
    addScroll->hide();
  }
  for (int i = 0; i <= n; ++i) {
    // For row 2 at scroll value 1 the box is at 300 + 600 = 900 and its label 240 higher, at 660.
    // Rows scrolled past the top get negative places and are cut off by the panel.
    Place(addText[static_cast<size_t>(i)], 0, 300 + 600 * (i - v), 3135, 285);
    Place(addLab[static_cast<size_t>(i)], 0, 300 + 600 * (i - v) - 240, 3495, 255);
  }
  Place(addUpdateButt, 1440, 100 + 600 * (n + 1 - v), 1695, 375);
}

// Paints the printer's name on a shaded strip the size of the label: first in grey, then in blue
// one pixel higher, so that the grey looks like a shadow.
void PrinterForm::DrawPrinterPicture() {
  // At least one pixel each way, since a painter cannot work on an empty pixmap.
  const int w = std::max(1, prnInfoPic->width()), h = std::max(1, prnInfoPic->height());
  QPixmap pic(w, h);
  const QColor c = palette().color(QPalette::Window);
  pic.fill(c);
  QPainter p(&pic);
  // The outermost rows at top and bottom are 15 lighter than the panel, the fourth its own.
  for (int i = 0; i < 4; ++i) {
    const QColor shade = ui::toQColor(ShiftColor(ui::fromQColor(c), (3 - i) * 5));
    p.setPen(shade);
    p.drawLine(0, i, 500, i);
    p.drawLine(0, h - i - 1, 500, h - i - 1);
  }
  QFont f = p.font();
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(100, 100, 100));
  p.drawText(2, 2 + p.fontMetrics().ascent(), PrinterDeviceName());
  p.setPen(QColor(0, 0, 255));
  p.drawText(2, 1 + p.fontMetrics().ascent(), PrinterDeviceName());
  // The painter has to let go of the pixmap before the label takes it.
  p.end();
  prnInfoPic->setPixmap(pic);
}

// Entry point for opening the print window or printing without showing it. The variables are kept
// as a plain pointer in the job state after this returns, so they must live as long as the job may
// use them.
void OpenPrinterDialog(const FormulaVariables* variables, int32_t currentRecord, const std::string& scopeText,
                       int32_t templateId, int printAtOnce) {
  Pj().PrintVarStore = variables;
  Pj().PrintCurrentRecord = currentRecord;
  // Checked before Instance, so without a printer the window is neither created nor started.
  if (!IsPrinterReady()) {
    ShowMessageBox(txtGet(1567, 1), kMbWarning);
    return;
  }
  PrinterForm& form = PrinterForm::Instance();
  form.WhereTag = QString::fromStdString(scopeText);
  form.TmpTag = QString::number(templateId);
  form.PrintTag = QString::number(printAtOnce);
  // The text has to differ from the last one, because only a change runs Start; a random number
  // with the time in milliseconds sees to that. The tags are set above because Start reads them.
  form.actText->setTextValue(QStringLiteral("%1-%2").arg(QRandomGenerator::global()->generate()).arg(QDateTime::currentMSecsSinceEpoch()));
  // For a print at once, Start has already done the work through the change of text, and the
  // window stays closed.
  if (printAtOnce == 0) platform::dialogs::RunModal(form);
}

}  // namespace qen
