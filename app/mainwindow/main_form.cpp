// MainForm: creation from the control table, resize, placement, closing and the status
// lamp timer.
#include "app/mainwindow/main_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QPainter>
#include <QPolygonF>
#include <QProgressBar>
#include <QStyle>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>

#include <cstring>

#include "app/commands/main_window_states.h"
#include "app/commands/progress.h"
#include "app/commands/record_windows.h"
#include "app/core/control_helpers.h"
#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/status_bar.h"
#include "app/engine/engine.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/formula/evaluator.h"
#include "app/mainwindow/caption_bars.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/user_timers.h"
#include "app/mainwindow/main_form_geometry.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/status_bar_host.h"
#include "app/network/net_module.h"
#include "app/runforms/form_host.h"
#include "app/runforms/part_tabs.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/timer.h"
#include "platform/ui/units.h"
#include "platform/ui/wheel_scroll.h"

namespace qen {

using WidgetList = std::vector<QWidget*>;

MainWindowHosts& WindowHosts() {
  static MainWindowHosts hosts;
  return hosts;
}

namespace main_form_detail {

MainForm* g_instance = nullptr;
std::unique_ptr<MainStatusBar> g_statusHost;

const ControlRow kControls[] = {
    {"BackPic", ControlKind::Picture, ""},
    {"MainPic", ControlKind::Picture, "BackPic"},
    {"HScroll1", ControlKind::HScroll, "BackPic"},
    {"VScroll1", ControlKind::Scroll, "BackPic"},
    {"CornerPic", ControlKind::Picture, "BackPic"},
    {"RecordBarPic", ControlKind::Picture, "BackPic"},
    {"RecBarBkPic", ControlKind::Picture, "BackPic"},
    {"RecLinkPic", ControlKind::Picture, "RecordBarPic"},
    {"RecInfoLab", ControlKind::Label, "RecordBarPic"},
    {"RecRefreshLab", ControlKind::Label, "RecordBarPic"},
    {"FormsSwitch", ControlKind::Picture, "BackPic"},
    {"RecNLab", ControlKind::Label, "BackPic"},
    {"MainList", ControlKind::Tree, ""},
    {"TreeWB", ControlKind::Html, ""},
    {"ReportList", ControlKind::Grid, ""},
    {"ReportPic", ControlKind::Picture, ""},
    {"ListListPic", ControlKind::Picture, ""},
    {"FormTreePic", ControlKind::Picture, ""},
    {"RootsPic", ControlKind::Picture, ""},
    {"RootWB", ControlKind::Html, "RootsPic"},
    {"MainGrid", ControlKind::Grid, ""},
    {"MReportList", ControlKind::Grid, ""},
    {"FormListPic", ControlKind::Picture, ""},
    {"RootInfPic", ControlKind::Picture, ""},
    {"MReportPic", ControlKind::Picture, ""},
    {"ubBackPic(0)", ControlKind::Picture, ""},
    {"ubBackPic(1)", ControlKind::Picture, ""},
    {"ubBackPic(2)", ControlKind::Picture, ""},
    {"ubPic(0)", ControlKind::Picture, ""},
    {"ubPic(1)", ControlKind::Picture, ""},
    {"ubPic(2)", ControlKind::Picture, ""},
    {"UpLogo", ControlKind::Picture, ""},
    {"MainStatus", ControlKind::Picture, ""},
    {"ccErrPic", ControlKind::Picture, ""},
    {"ccErrButt(0)", ControlKind::Button, "ccErrPic"},
    {"ccErrButt(1)", ControlKind::Button, "ccErrPic"},
    {"PleaseWaitPic", ControlKind::Picture, ""},
    {"PleaseWaitBar", ControlKind::Progress, "PleaseWaitPic"},
    {"PleaseWaitText", ControlKind::Label, "PleaseWaitPic"},
    {"DebugFrame", ControlKind::Frame, ""},
    {"DebugLab(0)", ControlKind::Label, "DebugFrame"},
    {"DebugLab(1)", ControlKind::Label, "DebugFrame"},
    {"DebugDragLab", ControlKind::Label, "DebugFrame"},
    {"DebugCheck(0)", ControlKind::Check, "DebugFrame"},
    {"DebugCheck(1)", ControlKind::Check, "DebugFrame"},
    {"DebugCloseButt", ControlKind::Button, "DebugFrame"},
};

// The kinds made on first use: costly to make, and not shown without a database.
bool MadeOnFirstUse(ControlKind kind) { return kind == ControlKind::Grid || kind == ControlKind::Html; }

QWidget* MakeControl(ControlKind kind, QWidget* parent) {
  switch (kind) {
    case ControlKind::Tree: return new ui::TreeView(parent);
    case ControlKind::Html: return new ui::HtmlView(parent);
    case ControlKind::Grid: return new ui::RecordGrid(parent);
    case ControlKind::Picture: return new ui::PictureBox(parent);
    case ControlKind::Label: return new ui::Label(QString(), parent);
    case ControlKind::Scroll: return new QScrollBar(Qt::Vertical, parent);
    case ControlKind::HScroll: return new QScrollBar(Qt::Horizontal, parent);
    case ControlKind::Button: return new ui::CommandButton(QString(), parent);
    case ControlKind::Progress: return new QProgressBar(parent);
    case ControlKind::Frame: return new ui::Frame(QString(), parent);
    case ControlKind::Check: return new ui::CheckBox(QString(), parent);
  }
  return nullptr;
}

// Places a widget at a twips rectangle by converting its edges, so that neighbours meet.
void Place(QWidget* w, const mainwindow::TwipsRect& r) {
  if (w == nullptr) return;
  const int x1 = ui::twipsToPixelsX(r.left);
  const int y1 = ui::twipsToPixelsY(r.top);
  const int x2 = ui::twipsToPixelsX(static_cast<double>(r.left) + r.width);
  const int y2 = ui::twipsToPixelsY(static_cast<double>(r.top) + r.height);
  w->setGeometry(x1, y1, x2 - x1, y2 - y1);
}
void PlaceKeepSize(QWidget* w, int32_t left, int32_t top) {
  if (w == nullptr) return;
  w->move(ui::twipsToPixelsX(left), ui::twipsToPixelsY(top));
}
int32_t TwipsW(const QWidget* w) { return w == nullptr ? 0 : ui::pixelsToTwipsX(w->width()); }
int32_t TwipsH(const QWidget* w) { return w == nullptr ? 0 : ui::pixelsToTwipsY(w->height()); }

// A clear 16-pixel icon with a smoothing painter on it; Done() ends the painting and
// hands the icon on.
struct IconCanvas {
  QPixmap icon{16, 16};
  QPainter painter;
  IconCanvas() {
    icon.fill(Qt::transparent);
    painter.begin(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
  }
  QPixmap Done() {
    painter.end();
    return icon;
  }
};

QPixmap FolderIcon(QColor colour) {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  p.setPen(colour.darker(150));
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
  p.drawRect(QRectF(1.5, 2.5, 5, 2));
  return canvas.Done();
}

// A field (the key "dbnext" of the lists of a form's fields): a white box holding a line
// of text and the caret.
QPixmap FieldIcon() {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  p.setPen(QColor(70, 90, 130));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(0.5, 3.5, 15, 9));
  p.setPen(QPen(QColor(60, 60, 60), 1.4));
  p.drawLine(QPointF(3, 8), QPointF(9.5, 8));
  p.setPen(QPen(QColor(20, 20, 20), 1));
  p.drawLine(QPointF(12.5, 5.5), QPointF(12.5, 10.5));
  return canvas.Done();
}

// A padlock: the sign of a folder closed to the logged-in user.
QPixmap LockIcon() {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  p.setPen(QPen(QColor(110, 110, 110), 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(4.5, 1.5, 7, 8), 3, 3);
  p.setPen(QColor(140, 100, 20));
  p.setBrush(QColor(225, 180, 60));
  p.drawRoundedRect(QRectF(2.5, 6.5, 11, 8), 1.5, 1.5);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(90, 60, 10));
  p.drawRect(QRectF(7, 9, 2, 3.5));
  return canvas.Done();
}

// An open folder (the key "open": opening a file): the folder's back with its front
// flap tilted open.
QPixmap OpenFolderIcon() {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  const QColor colour(236, 190, 80);
  p.setPen(colour.darker(150));
  p.setBrush(colour.darker(115));
  p.drawRoundedRect(QRectF(1.5, 3.5, 12, 10), 1.5, 1.5);
  p.setBrush(colour.lighter(115));
  p.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(4.5, 7.5), QPointF(15.5, 7.5), QPointF(12.5, 13.5)}));
  return canvas.Done();
}

// A database file (the key "filezvb"): a sheet with a folded corner holding a small stack of
// records.
QPixmap DatabaseFileIcon() {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  p.setPen(QColor(90, 100, 120));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(2.5, 0.5), QPointF(10.5, 0.5), QPointF(13.5, 3.5), QPointF(13.5, 15.5),
                           QPointF(2.5, 15.5)}));
  p.setBrush(QColor(110, 150, 210));
  for (int row = 0; row < 3; ++row) p.drawRect(QRectF(4.5, 5.5 + 3 * row, 7, 2));
  return canvas.Done();
}

// A print layout (the key "ar" of the layout editor's template list): a page with its
// header band on top and rows of fields below.
QPixmap LayoutTemplateIcon() {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  p.setPen(QColor(90, 100, 120));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 0.5, 11, 15));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 90, 170));
  p.drawRect(QRectF(3, 1, 10, 3));
  p.setBrush(QColor(150, 150, 150));
  for (int row = 0; row < 4; ++row) p.drawRect(QRectF(4.5, 6 + 2.5 * row, row % 2 ? 5 : 7, 1.2));
  return canvas.Done();
}

// A variable (the key "var": the by-variable entry of the folder picker): the "$" that
// names a variable, in a green box.
QPixmap VariableIcon() {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  p.setPen(QColor(40, 110, 60));
  p.setBrush(QColor(210, 240, 210));
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
  QFont font = p.font();
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("$"));
  return canvas.Done();
}

// The pointer of a list of slots (the keys "arsel" for the one being edited and "arnosel"
// for the others): a narrow arrow, blue when it marks the edited slot and grey otherwise.
QPixmap SlotArrowIcon(bool current) {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  const QColor colour = current ? QColor(0, 0, 200) : QColor(170, 170, 170);
  p.setPen(colour.darker(130));
  p.setBrush(colour);
  p.drawPolygon(QPolygonF({QPointF(2.5, 3.5), QPointF(10.5, 8), QPointF(2.5, 12.5)}));
  return canvas.Done();
}

// A lamp (the key "lamp"): the light bulb beside a hint on the status bar.
QPixmap LampIcon() {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  p.setPen(QColor(170, 120, 10));
  p.setBrush(QColor(255, 215, 60));
  p.drawEllipse(QRectF(3.5, 0.5, 9, 9));
  p.drawRect(QRectF(5.5, 8.5, 5, 2));
  p.setPen(QColor(90, 90, 90));
  p.setBrush(QColor(170, 170, 170));
  p.drawRect(QRectF(5.5, 10.5, 5, 3));
  p.drawLine(QPointF(6, 12), QPointF(10, 12));
  p.setBrush(QColor(90, 90, 90));
  p.drawRect(QRectF(6.5, 13.5, 3, 1.5));
  return canvas.Done();
}

// The help sign (the key "help"): a question mark in a blue disc, beside the help line of
// the status bar.
QPixmap HelpIcon() {
  IconCanvas canvas;
  QPainter& p = canvas.painter;
  p.setPen(QColor(30, 70, 150));
  p.setBrush(QColor(60, 120, 210));
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(5, 3, 6, 5.5), 150 * 16, -240 * 16);
  p.drawLine(QPointF(8, 8.5), QPointF(8, 10));
  p.drawPoint(QPointF(8, 12.8));
  return canvas.Done();
}

}  // namespace main_form_detail

const ControlRow* MainFormControlTable(int* count) {
  *count = static_cast<int>(std::size(main_form_detail::kControls));
  return main_form_detail::kControls;
}

MainForm* MainForm::Instance() { return main_form_detail::g_instance; }

MainForm::MainForm() : c_(std::make_unique<MainFormControls>()) {
  main_form_detail::g_instance = this;
  setObjectName("MainForm");
  BuildControls();
  BuildMenus();
  WireControls();
  // A timer with nothing to do does not wake the program: the idle window costs only the
  // wake-ups of the timers that work.
  for (ui::Timer* t : {c_->animTimer, c_->SecTimer, c_->NetTimer, c_->PopupClickTimer, c_->TimersTimer, c_->BackupTimer,
                       c_->RootHTMLTimer, c_->vzTimer}) {
    if (!t->onTimer) t->setEnabled(false);
  }
  c_->RootHTMLTimer->setEnabled(false);  // started by a clicked link
  // A letter typed anywhere in the program that the character set cannot hold is told here.
  platform::codepage::SetNotHeldNotice([this](const QString& letters, int page) { TellLettersNotHeld(letters, page); });
  Load();
  UpdateIdleTimers();
}

MainForm::~MainForm() {
  if (main_form_detail::g_instance == this) main_form_detail::g_instance = nullptr;
  platform::codepage::SetNotHeldNotice(nullptr);
  SetFolderTreeView(nullptr);
  if (MenuIcons() == c_->MenuIm.get()) SetMenuIcons(nullptr);
  SetStatusBarHost(nullptr);
  main_form_detail::g_statusHost.reset();
}

void MainForm::BuildControls() {
  using namespace main_form_detail;
  MainFormControls& c = *c_;
  c.client = new QWidget(this);
  c.client->setObjectName("client");
  c.client->setAutoFillBackground(true);
  setCentralWidget(c.client);
  for (const ControlRow& row : kControls) {
    if (MadeOnFirstUse(row.kind)) continue;
    QWidget* parent = row.parent[0] == '\0' ? c.client : c.control(QString::fromLatin1(row.parent));
    QWidget* w = MakeControl(row.kind, parent);
    w->setObjectName(QString::fromLatin1(row.name));
    c.byName[w->objectName()] = w;
  }
  // The record grids and the HTML views are made when first used.
  auto later = [this](const char* name) { return [this, name] { return MakeControlOnFirstUse(name); }; };
  c.TreeWB.setMaker([make = later("TreeWB")] { return static_cast<ui::HtmlView*>(make()); });
  c.RootWB.setMaker([make = later("RootWB")] { return static_cast<ui::HtmlView*>(make()); });
  c.MainGrid.setMaker([make = later("MainGrid")] { return static_cast<ui::RecordGrid*>(make()); });
  c.ReportList.setMaker([make = later("ReportList")] { return static_cast<ui::RecordGrid*>(make()); });
  c.MReportList.setMaker([make = later("MReportList")] { return static_cast<ui::RecordGrid*>(make()); });
  c.MainGrid.whenBuilt([this](ui::RecordGrid* grid) {
    if (c_->mainGridLook) c_->mainGridLook(grid);
  });
  auto pic = [&](const char* n) { return static_cast<ui::PictureBox*>(c.control(n)); };
  auto lab = [&](const char* n) { return static_cast<ui::Label*>(c.control(n)); };
  c.MainList = static_cast<ui::TreeView*>(c.control("MainList"));
  c.ReportPic = pic("ReportPic");
  c.MReportPic = pic("MReportPic");
  c.RecRefreshLab = lab("RecRefreshLab");
  c.FormTreePic = pic("FormTreePic");
  c.FormListPic = pic("FormListPic");
  c.ListListPic = pic("ListListPic");
  c.RootInfPic = pic("RootInfPic");
  c.RecNLab = lab("RecNLab");
  c.RecordBarPic = pic("RecordBarPic");
  c.RecBarBkPic = pic("RecBarBkPic");
  c.RecInfoLab = lab("RecInfoLab");
  c.RecLinkPic = pic("RecLinkPic");
  c.FormsSwitch = pic("FormsSwitch");
  for (int i = 0; i < 3; ++i) {
    c.ubPic[i] = pic(QStringLiteral("ubPic(%1)").arg(i).toLatin1().constData());
    c.ubBackPic[i] = pic(QStringLiteral("ubBackPic(%1)").arg(i).toLatin1().constData());
    c.ubBackPic[i]->hide();
  }
  c.BackPic = pic("BackPic");
  c.MainPic = pic("MainPic");
  c.HScroll1 = static_cast<QScrollBar*>(c.control("HScroll1"));
  c.VScroll1 = static_cast<QScrollBar*>(c.control("VScroll1"));
  ui::InstallWheelScroll(*c.BackPic, *c.VScroll1);
  c.MainStatus = pic("MainStatus");
  c.ccErrPic = pic("ccErrPic");
  c.ccErrButt[0] = static_cast<ui::CommandButton*>(c.control("ccErrButt(0)"));
  c.ccErrButt[1] = static_cast<ui::CommandButton*>(c.control("ccErrButt(1)"));
  c.PleaseWaitPic = pic("PleaseWaitPic");
  c.PleaseWaitBar = static_cast<QProgressBar*>(c.control("PleaseWaitBar"));
  c.PleaseWaitText = lab("PleaseWaitText");
  c.PleaseWaitText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  c.PleaseWaitBar->setTextVisible(false);
  c.DebugFrame = static_cast<ui::Frame*>(c.control("DebugFrame"));
  for (int i = 0; i < 2; ++i) {
    c.DebugLab[i] = lab(i == 0 ? "DebugLab(0)" : "DebugLab(1)");
    c.DebugCheck[i] = static_cast<ui::CheckBox*>(c.control(i == 0 ? "DebugCheck(0)" : "DebugCheck(1)"));
  }
  c.DebugDragLab = lab("DebugDragLab");
  c.DebugCloseButt = static_cast<ui::CommandButton*>(c.control("DebugCloseButt"));
  c.RootsPic = pic("RootsPic");
  c.UpLogo = pic("UpLogo");
  c.CornerPic = pic("CornerPic");
  c.FormArea = new runforms::FormHost(true, c.MainPic);
  c.FormArea->setObjectName("FormArea");
  c.FormsSwitch->setScaleMode(ui::PictureBox::Scale::Pixels);
  c.FormsSwitch->resize(c.FormsSwitch->width(), runforms::kFormTabsHeight);

  // Icons of the tree and the menus.
  c.MenuIm = std::make_unique<ui::ImageList>();
  // Keys of one colour share one picture, drawn once.
  const QPixmap folder = FolderIcon(QColor(236, 190, 80)), recycled = FolderIcon(QColor(150, 160, 170)),
                records = FolderIcon(QColor(110, 180, 110));
  c.MenuIm->add("xxxxxx", folder);
  c.MenuIm->add("root", folder);
  c.MenuIm->add("<ico>root", folder);
  c.MenuIm->add("<ico>recycle", recycled);
  c.MenuIm->add("<ico>record", records);
  c.MenuIm->add("bin", recycled);
  c.MenuIm->add("rep", FolderIcon(QColor(90, 140, 230)));
  c.MenuIm->add("form", records);
  c.MenuIm->add("attach", FolderIcon(QColor(200, 120, 60)));
  c.MenuIm->add("link", FolderIcon(QColor(90, 120, 200)));
  c.MenuIm->add("lock", LockIcon());
  c.MenuIm->add("dbnext", FieldIcon());
  c.MenuIm->add("open", OpenFolderIcon());
  c.MenuIm->add("filezvb", DatabaseFileIcon());
  c.MenuIm->add("lamp", LampIcon());
  c.MenuIm->add("help", HelpIcon());
  c.MenuIm->add("var", VariableIcon());
  c.MenuIm->add("arsel", SlotArrowIcon(true));
  c.MenuIm->add("arnosel", SlotArrowIcon(false));
  c.MenuIm->add("ar", LayoutTemplateIcon());
  SetMenuIcons(c.MenuIm.get());

  // Fixed looks.
  // The developer panel's design place and parts (pixels).
  c.DebugFrame->setGeometry(200, 160, 260, 120);
  c.DebugFrame->setTitle(QStringLiteral("Developer"));
  // The panel lies over the grid and the form: without a ground of its own they would show
  // through between its labels.
  c.DebugFrame->setAutoFillBackground(true);
  c.DebugDragLab->setGeometry(8, 18, 180, 16);
  c.DebugDragLab->setText(QStringLiteral("Drag here"));
  c.DebugDragLab->setCursor(Qt::SizeAllCursor);
  c.DebugCloseButt->setGeometry(196, 16, 56, 22);
  c.DebugCloseButt->setText(QStringLiteral("Close"));
  for (int i = 0; i < 2; ++i) {
    c.DebugLab[i]->setGeometry(8, 44 + 34 * i, 130, 18);
    c.DebugCheck[i]->setGeometry(140, 44 + 34 * i, 112, 18);
    c.DebugCheck[i]->setText(QStringLiteral("Keep in -empty"));
  }
  c.UpLogo->hide();
  c.ccErrPic->hide();
  c.PleaseWaitPic->hide();
  c.DebugFrame->hide();
  c.MReportPic->hide();
  c.RecLinkPic->hide();
  c.CornerPic->hide();
  c.FormsSwitch->hide();  // shown by forms of more than one part
  c.RecBarBkPic->hide();
  c.HScroll1->hide();
  c.VScroll1->hide();
  c.ubPic[1]->hide();
  c.ubPic[2]->hide();
  for (ui::PictureBox* splitter : {c.FormTreePic, c.FormListPic, c.ListListPic}) {
    splitter->setBackColor(Rgb(236, 236, 236));
    splitter->setCursor(splitter == c.FormTreePic ? Qt::SplitHCursor : Qt::SplitVCursor);
  }
  c.RecNLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The counter shares the top right corner of the form area with the record bar's note:
  // it lies under the bar, so it shows while no record does and the note while one does.
  c.RecNLab->stackUnder(c.RecordBarPic);
  c.RecInfoLab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  c.RecRefreshLab->setCursor(Qt::PointingHandCursor);
  c.MainStatus->setScaleMode(ui::PictureBox::Scale::Twips);
  c.MainStatus->resize(c.MainStatus->width(), 22);
  c.ubPic[0]->resize(c.ubPic[0]->width(), 0);
  c.RootInfPic->resize(c.RootInfPic->width(), 44);
  c.BackPic->setBackColor(Rgb(255, 255, 255));
  c.RootsPic->setBackColor(Rgb(255, 255, 255));
  c.MainPic->setBackColor(Rgb(255, 255, 255));

  // Timers: all run from the window's load to the end of the process.
  auto timer = [&](const char* name, int ms) {
    auto* t = new ui::Timer(this);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(ms);
    return t;
  };
  c.animTimer = timer("animTimer", 50);
  c.SecTimer = timer("SecTimer", 1000);
  c.NetTimer = timer("NetTimer", 1000);
  c.PopupClickTimer = timer("PopupClickTimer", 10);
  c.TimersTimer = timer("TimersTimer", 500);
  c.BackupTimer = timer("BackupTimer", IntervalBackupMinuteMs());
  c.RootHTMLTimer = timer("RootHTMLTimer", 50);
  c.vzTimer = timer("vzTimer", 10);

  main_form_detail::g_statusHost = std::make_unique<MainStatusBar>(c.MainStatus, c.BackPic, c.ubBackPic[0]);
  SetStatusBarHost(main_form_detail::g_statusHost.get());
  SetFolderTreeView(c.MainList);
}

QWidget* MainForm::MakeControlOnFirstUse(const char* name) {
  using namespace main_form_detail;
  MainFormControls& c = *c_;
  const size_t count = std::size(kControls);
  size_t index = 0;
  while (index < count && std::strcmp(kControls[index].name, name) != 0) ++index;
  if (index == count) return nullptr;
  const ControlRow& row = kControls[index];
  QWidget* parent = row.parent[0] == '\0' ? c.client : c.control(QString::fromLatin1(row.parent));
  QWidget* w = MakeControl(row.kind, parent);
  w->setObjectName(QString::fromLatin1(row.name));
  // Hidden, as the view without a database leaves these; the layout shows what it needs.
  w->hide();
  c.byName[w->objectName()] = w;
  // Its place in the stacking order is the table's: under the first control after it in the
  // same container, or below all others where none follows.
  QWidget* above = nullptr;
  for (size_t k = index + 1; k < count && above == nullptr; ++k) {
    QWidget* next = c.control(QString::fromLatin1(kControls[k].name));
    if (next != nullptr && next->parentWidget() == parent) above = next;
  }
  if (above != nullptr) {
    w->stackUnder(above);
  } else {
    w->lower();
  }
  return w;
}

void MainForm::Load() {
  MainFormControls& c = *c_;
  c.MainList->setImageList(c.MenuIm.get());
  if (auto* m = c.menu("mnuMod")) m->setVisible(true);
  if (auto* m = c.menu("mnuQueryOp")) m->setVisible(false);
  // The form area's container: tall, with a grey line at its left edge.
  c.BackPic->Move(0, 0, 6000, 15000);
  c.BackPic->Line(0, 0, 0, 15000, Rgb(190, 190, 190));
  setWindowTitle(ProgramTitle());
  resize(900, 640);
}

// ---- Resize, placement, closing

void MainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  ++ResizeCount;
  if (windowState() & Qt::WindowMinimized) return;
  Engine& e = Eng();
  const int32_t height = ui::pixelsToTwipsY(c_->client->height());
  bool skip = !isVisible() || e.NoDatabaseOpen || e.ImportSourceOpen;
  if (!skip && lastHeightTwips_ > 0 && lastHeightTwips_ != height) {
    // The base is the height this handler saw last, so that maximising and restoring
    // bring the pane back where it was.
    e.HeadData.contentSplit = mainwindow::AdjustRecordPaneHeight(e.HeadData.contentSplit, lastHeightTwips_, height);
  }
  lastHeightTwips_ = height;
  // A window wider than the screen the bars were drawn for gets them drawn again.
  for (int bar = 0; bar < 3 && !e.NoDatabaseOpen; ++bar) {
    const ui::PictureBox* pic = c_->ubPic[static_cast<size_t>(bar)];
    if (pic->height() > 0 && pic->width() < width()) RedrawButtonBar(bar);
  }
  Form_OnSize(skip);
  if (ResizeCount > 1 && !skip) SetFormSizeToINI();
  if (skip) {
    // Nothing open: the status bar still sits at the bottom.
    c_->MainStatus->setGeometry(0, c_->client->height() - c_->MainStatus->height(), c_->client->width(),
                                c_->MainStatus->height());
    PlaceWaitPanel();
    UpdateStatusBar();
  }
}

// The database of the command line opens before the window first shows, and the resize
// that comes with showing arrives while the window is not yet visible; without a window
// manager no later resize follows. So the parts are laid out over the size the window
// shows at.
void MainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  const Engine& e = Eng();
  if (e.NoDatabaseOpen || e.ImportSourceOpen || (windowState() & Qt::WindowMinimized)) return;
  lastHeightTwips_ = ui::pixelsToTwipsY(c_->client->height());
  Form_OnSize(false);
}

void MainForm::SetFormSizeToINI() {
  ProgramSettings& s = Settings();
  int16_t state = 0;
  if (windowState() & Qt::WindowMinimized) state = 1;
  else if (windowState() & Qt::WindowMaximized) state = 2;
  if (s.MainWindowState != 1) s.MainWindowState = state;
  if (state == 0) {
    s.MainWindowHeight = ui::pixelsToTwipsY(height());
    s.MainWindowWidth = ui::pixelsToTwipsX(width());
    // The client rectangle, as the next start restores it: the frame's corner (x(), y())
    // lies a title bar higher, and the window crept up by that much at every start.
    s.MainWindowLeft = ui::pixelsToTwipsX(geometry().x());
    s.MainWindowTop = ui::pixelsToTwipsY(geometry().y());
  }
}

bool MainForm::QueryUnload() {
  if (closed_) return true;
  // A long operation still runs (its events run inside it): closing now would pull the
  // database from under it. It ends first; then the window may close.
  if (Progress().depth > 0) return false;
  SetFormSizeToINI();
  QDir::setCurrent(GetProgramFolder());
  Engine& e = Eng();
  if (!e.NoDatabaseOpen) CommitFormEdits();
  e.neSaveAll();
  if (!e.neCloseDB()) return false;
  SaveINI();
  ClearFolderTree();
  // From here on nothing stops the close: the other windows go first.
  UnloadAllForms();
  RemoveTempFolder();
  QFile lastRun(GetUserDataFolder() + "lastrun.txt");
  if (lastRun.open(QIODevice::WriteOnly | QIODevice::Truncate)) lastRun.close();
  // The record windows go with the main window: kept until the program's statics end, they
  // would be destroyed after the application object, which their destruction needs.
  ResetRecordWindows();
  closed_ = true;
  hide();
  return true;
}

void MainForm::closeEvent(QCloseEvent* event) {
  if (!QueryUnload()) {
    event->ignore();
    return;
  }
  event->accept();
  QCoreApplication::exit(0);
}

void MainForm::CloseSoftware() {
  if (QueryUnload()) QCoreApplication::exit(0);
}

void MainForm::animTimer_Timer() {
  Engine& e = Eng();
  // Behind the form designer the window keeps still: a folder chosen just before it
  // opened waits, and opens with the forms as they come back from the designer.
  if (DesignerOpen()) return;
  if (!e.ImportSourceOpen) {
    if (TreeClickDelay > 0) {
      --TreeClickDelay;
      if (TreeClickDelay == 0 && c_->MainList->isEnabled()) OpenSelectedFolderNode();
    }
    UpdateStatusPanels(false);
  }
  if (!AnimTimerHasWork()) UpdateIdleTimers();
}

void MainForm::ccErrButt_Click(int index) {
  if (index == 1) {
    ClearFormulaError();
    return;
  }
  if (FormulaErrorRecordId > 0 && !Eng().NoDatabaseOpen) frSetRecord(FormulaErrorRecordId);
  ShowMessageBox(formulaErrorText_, kMbInformation);
}

void MainForm::SetFormulaErrorStrip(bool visible, const std::string& text) {
  MainFormControls& c = *c_;
  formulaErrorText_ = visible ? text : std::string();
  if (visible) {
    DrawFormulaErrorStrip();
    c.ccErrPic->show();
    c.ccErrPic->raise();
  } else {
    c.ccErrPic->hide();
  }
}

bool MainForm::FormulaErrorStripShown() const { return !c_->ccErrPic->isHidden(); }

void MainForm::DrawFormulaErrorStrip() {
  MainFormControls& c = *c_;
  ui::PictureBox& strip = *c.ccErrPic;
  const QString caption = txtGet(1160, 1);
  // Room for the caption and the two buttons at the strip's right end.
  const QFontMetrics metrics(strip.font());
  const int buttonHeight = 20;
  int buttonsWidth = 0;
  int buttonWidth[2];
  for (int i = 0; i < 2; ++i) {
    c.ccErrButt[i]->setText(txtGet(1163, i));
    buttonWidth[i] = QFontMetrics(c.ccErrButt[i]->font()).horizontalAdvance(c.ccErrButt[i]->text()) + 20;
    buttonsWidth += buttonWidth[i] + 4;
  }
  const int wanted = metrics.horizontalAdvance(caption) + 24 + 16 + buttonsWidth + 8;
  const int width = std::min(wanted, std::max(200, c.client->width()));
  strip.resize(width, 24);
  frDrawBar(strip, ui::pixelsToTwipsY(24), ui::pixelsToTwipsX(width), Rgb(255, 100, 100), caption, QString(),
            static_cast<int16_t>(-18 * ui::kTwipsPerPixelX), QString(), -1);
  int x = width - 6;
  for (int i = 1; i >= 0; --i) {
    x -= buttonWidth[i];
    c.ccErrButt[i]->setGeometry(x, 2, buttonWidth[i], buttonHeight);
    c.ccErrButt[i]->show();
    x -= 4;
  }
  strip.move(c.client->width() - width, 0);
}

void MainForm::ClearFormulaError() {
  if (!FormulaErrorStripShown()) return;
  ccResetFormulaError();
  Engine& e = Eng();
  if (!e.NoDatabaseOpen && e.RootNow.id > 0) frSetRoot(e.RootNow.id, e.RecordNow.id, false);
}

// ---- Views

void MainForm::DropPendingRequests() {
  ButtonMenuPendingSlot = 0;
  ButtonMenuPendingBar = 0;
  PendingRecordCommand = 0;
  PendingPopupCommand.clear();
  PendingLinkName.clear();
  PendingLinkParams.clear();
}

void MainForm::ShowNoDbView() {
  MainFormControls& c = *c_;
  // The commands' no-database view hides the parts and disables the menus.
  qen::ShowNoDbView();
  ClearFolderTree();
  if (ui::RecordGrid* grid = c.MainGrid.ifBuilt()) {
    grid->removeAllRows();
    grid->removeAllColumns();
  }
  FormRecordID = -1;
  FormFormI = -1;
  NoRecordList = true;
  DropPendingRequests();
  UserButtonBars[2].shown = false;
  UpdateMenusForDatabase();
  UpdateIdleTimers();
  frSetCaption();
  c.client->update();
}

void MainForm::ShowWorkView() {
  MainFormControls& c = *c_;
  for (QWidget* w : WidgetList{c.BackPic, c.FormTreePic, c.FormListPic, c.ListListPic, c.ReportPic, c.RootInfPic}) {
    w->show();
  }
  // The query results list is shown by the layout below when there are results to show;
  // one not made yet is not made for that.
  if (ui::RecordGrid* list = c.ReportList.ifBuilt()) list->show();
  UpdateMenusForDatabase();
  frSetCaption();
  lastHeightTwips_ = ui::pixelsToTwipsY(c.client->height());
  Form_OnSize(false);
}

void MainForm::frSetCaption() {
  Engine& e = Eng();
  QString caption;
  if (!e.NoDatabaseOpen) {
    QString name = QString::fromStdString(e.HeadData.filePath);
    caption = name.mid(name.lastIndexOf('/') + 1);
    if (ParGetNum(e.HeadData.props, "nomessages") == 1) caption += QStringLiteral(": ") + txtGet(307, 2);
    net::NetModule& network = net::NetModule::Instance();
    if (e.NetMode == 1) {
      // What a connecting copy types: the port the share listens on and the addresses it
      // can be reached at; then the copies connected to it.
      QStringList addresses;
      for (const std::string& a : network.ShareAddresses()) addresses << QString::fromStdString(a);
      caption += QStringLiteral(" - Server(%1):").arg(network.SharePort()) + addresses.join(QStringLiteral(", ")) +
                 QStringLiteral(" (%1: %2)").arg(txtGet(1854, 1)).arg(network.ClientTable.size());
    } else if (e.NetMode == 2) {
      caption = QStringLiteral("%1:%2").arg(QString::fromStdString(network.NetHost.empty() ? "127.0.0.1" : network.NetHost))
                    .arg(network.NetPort);
    }
  }
  if (!caption.isEmpty()) caption += QStringLiteral(" - ");
  caption += ProgramTitle();
  if (!caption.isEmpty()) caption[0] = caption[0].toUpper();
  setWindowTitle(caption);
  UpdateIdleTimers();
}

// ---- Layout

mainwindow::LayoutInput MainForm::CurrentLayoutInput() const {
  using namespace main_form_detail;
  const MainFormControls& c = *c_;
  const Engine& e = Eng();
  mainwindow::LayoutInput in;
  in.clientWidth = TwipsW(c.client);
  in.clientHeight = TwipsH(c.client);
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  in.screenWidth = screen != nullptr ? ui::pixelsToTwipsX(screen->geometry().width()) : 1920 * 15;
  if (in.screenWidth < in.clientWidth) in.screenWidth = in.clientWidth;
  in.toolbarShown = e.ToolbarShown;
  in.bar2Shown = UserButtonBars[2].shown;
  in.toolbarHeight = TwipsH(c.ubPic[0]);
  in.upLogoVisible = !c.UpLogo->isHidden();
  in.upLogoHeight = TwipsH(c.UpLogo);
  in.statusBarHeight = Settings().StatusBarShown ? TwipsH(c.MainStatus) : 0;
  in.foldersShown = e.FoldersShown;
  in.recordsShown = e.RecordsShown;
  in.queryResultsShown = e.QueryResultsShown;
  in.swapViews = Settings().FormListLayout == 1;
  in.secondListShown = SecondListShown;
  in.paneDragging = PaneDragging;
  in.noRecordList = NoRecordList;
  in.databaseOpen = !e.NoDatabaseOpen;
  in.treeviewWb = 0;
  in.rootContentType = 0;
  in.rootToolbarShow = 0;
  in.treePanelWidth = e.HeadData.treeWidth;
  in.recordPaneHeight = e.HeadData.contentSplit;
  in.treeSplitHeight = TreeSplitHeight;
  in.infoStripHeight = TwipsH(c.RootInfPic);
  in.recNLabWidth = TwipsW(c.RecNLab);
  in.recInfoLabWidth = TwipsW(c.RecInfoLab);
  in.recInfoLabHeight = TwipsH(c.RecInfoLab);
  in.recRefreshLabWidth = TwipsW(c.RecRefreshLab);
  in.recordBarVisible = !c.RecordBarPic->isHidden();
  return in;
}

}  // namespace qen

namespace qen {

void MainForm::ApplyMainWindowLook(bool keepGeometry) {
  const ProgramSettings& s = Settings();
  if (!keepGeometry && (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The saved client rectangle, kept inside what the screen offers: a scaled screen has
    // fewer logical pixels than the one the size was saved on.
    const mainwindow::PixelRect r = mainwindow::RestoredWindowRect(
        {ui::twipsToPixelsX(s.MainWindowLeft), ui::twipsToPixelsY(s.MainWindowTop), ui::twipsToPixelsX(s.MainWindowWidth),
         ui::twipsToPixelsY(s.MainWindowHeight)},
        {area.x(), area.y(), area.width(), area.height()}, style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    setGeometry(r.left, r.top, r.width, r.height);
    if (s.MainWindowState == 2) setWindowState(Qt::WindowMaximized);
  }
  c_->MainStatus->setVisible(s.StatusBarShown);
  // The window's three fonts, from the options' font page: the folder tree and the record
  // grid take the font of the folder tree and lists, the form-part tabs that of the form
  // windows. The grid's columns and headings keep the fonts of their table sheet.
  ApplyFontSpec(s.MainFont, c_->MainList);
  c_->mainGridLook = [font = s.MainFont](ui::RecordGrid* grid) { ApplyFontSpec(font, grid); };
  if (ui::RecordGrid* grid = c_->MainGrid.ifBuilt()) c_->mainGridLook(grid);
  ApplyFontSpec(s.FormWindowFont, c_->FormsSwitch);
  if (c_->FormsSwitch->isVisible()) DrawPartTabs();
  // A hidden strip is drawn when a formula error shows it, in the fonts of that moment.
  if (FormulaErrorStripShown()) DrawFormulaErrorStrip();
}

void MainForm::frInitTrayIconData() {
  auto* tray = findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon"));
  if (tray == nullptr) {
    tray = new QSystemTrayIcon(this);
    tray->setObjectName(QStringLiteral("TrayIcon"));
  }
  const QIcon own = windowIcon().isNull() ? QApplication::windowIcon() : windowIcon();
  tray->setIcon(own.isNull() ? QIcon(c_->MenuIm->pixmap(QStringLiteral("form"))) : own);
  tray->setToolTip(ProgramTitle());
}

}  // namespace qen
