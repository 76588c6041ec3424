/*
 * Builds and runs the communication window and keeps the log for it until it exists.
 * StartNetworkSide notes the owner and the network mode and installs the window, or a waiting log,
 * as log host. TheNetForm makes the window on first use, moves the waiting lines into it and puts
 * it in the waiting log's place. From then on its lists are filled from the net module's client
 * table and from the failed-mail list, whose change callback runs RefillMails. The shared pointer
 * g_form is null before the window is made and again after its destructor.
 */
#include "app/mainwindow/net_form.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTime>
#include <QTreeWidget>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/language_texts.h"
#include "core/settings.h"
#include "engine/engine.h"
#include "engine/engine_hosts.h"
#include "network/failed_mails.h"
#include "network/net_module.h"
#include "network/smtp_client.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/units.h"
#include "store/include/vaultrin.h"

namespace qen::net {

// Plain pointers to the child widgets. Qt's parent ownership deletes the widgets, so this struct
// frees nothing and its pointers are valid as long as the window is.
struct NetFormControls {
  ui::TabStrip* TabStrip1 = nullptr;
  QWidget* LogFrame = nullptr;
  QTableWidget* logList = nullptr;
  QPushButton* CopyButt = nullptr;
  QWidget* MailsFrame = nullptr;
  QTreeWidget* MailsList = nullptr;
  QPushButton* ResendAllButt = nullptr;
  QPushButton* ResendButt = nullptr;
  QPushButton* RemoveButt = nullptr;
  QWidget* ClientsFrame = nullptr;
  QTreeWidget* CList = nullptr;
  QWidget* PWFrame = nullptr;
  QLabel* PWLab = nullptr;
  QPushButton* CancelButt = nullptr;
  QPushButton* HelpButt = nullptr;
};

namespace net_form_detail {

// The window's controls in twips: name, left, top, width, height.
struct Place {
  const char* name;
  int left, top, width, height;
};
constexpr int kFormWidth = 9300, kFormHeight = 6300;
// Positions are relative to the parent given to Make, so the controls inside a frame start again
// near 0. The three frames share one rectangle, because TabStrip1_Click shows one of them at a
// time. At 96 dots per inch 15 twips make a pixel, so 8940 twips are 596 pixels.
constexpr Place kPlaces[] = {
    {"TabStrip1", 120, 120, 9060, 5340},
    {"LogFrame", 180, 540, 8940, 4860},
    {"MailsFrame", 180, 540, 8940, 4860},
    {"ClientsFrame", 180, 540, 8940, 4860},
    // inside a frame
    {"logList", 60, 60, 8820, 4200},
    {"CopyButt", 60, 4380, 1500, 375},
    {"MailsList", 60, 60, 8820, 4200},
    {"ResendAllButt", 60, 4380, 1500, 375},
    {"ResendButt", 1680, 4380, 1500, 375},
    {"RemoveButt", 3300, 4380, 1500, 375},
    {"CList", 60, 60, 8820, 4680},
    // the window again
    {"PWFrame", 2400, 2400, 4500, 900},
    {"PWLab", 120, 300, 4260, 300},
    {"CancelButt", 7980, 5640, 1200, 375},
    {"HelpButt", 6660, 5640, 1200, 375},
};

// A name that is not in the table gives an empty rectangle, and Make would then build a control of
// no size. A new control therefore needs its row in kPlaces under exactly the same name.
QRect PlaceOf(const char* name) {
  for (const Place& p : kPlaces)
    if (std::string_view(p.name) == name) return ui::twipsRect(p.left, p.top, p.width, p.height);
  return {};
}

template <typename T>
T* Make(QWidget* parent, const char* name) {
  // The parent owns the new control. The object name is more than a label: the style sheet of
  // PWFrame finds its widget by it.
  T* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(PlaceOf(name));
  return w;
}

QTreeWidget* ReportView(QWidget* parent, const char* name, int columns) {
  auto* v = Make<QTreeWidget>(parent, name);
  v->setColumnCount(columns);
  v->setRootIsDecorated(false);
  v->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v->setUniformRowHeights(true);
  return v;
}

void ColumnWidths(QTreeWidget* view, std::initializer_list<int> twips) {
  int col = 0;
  // At least as wide as the column's caption, which the font may make wider than planned.
  for (int w : twips) {
    // The size hint measures the caption, so the header labels must be set before this is called.
    // Callers give one width fewer than there are columns; the last column takes the space left.
    view->setColumnWidth(col, std::max(ui::twipsToPixelsX(w), view->header()->sectionSizeHint(col)));
    ++col;
  }
  view->header()->setStretchLastSection(true);
}

using platform::codepage::Q;

// Set by TheNetForm once the constructor has returned and cleared by the destructor. Code that
// must not build the window tests this pointer instead of calling TheNetForm.
NetForm* g_form = nullptr;

// What the start-up settled for the window made later: its owner and the network mode
// its tabs are for.
struct Start {
  bool done = false;
  // A QPointer, so it turns null by itself if the main window is destroyed before the
  // communication window is made.
  QPointer<QWidget> owner;
  int netMode = -1;
};
Start g_start;

// The log host from the start on: lines go to the window once it is made and wait for it
// until then, so that a start does not build a window the first frame does not show.
class WaitingLog : public LogHost {
 public:
  struct Line {
    QTime at;
    QString text;
    QString kind;
  };
  void AddLine(const QString& text, const QString& kind) override {
    if (g_form != nullptr) {
      g_form->AddLine(text, kind);
    } else {
      lines_.push_back({QTime::currentTime(), text, kind});
    }
  }
  // Asks through g_form, so the question alone does not build the window; Show goes through
  // TheNetForm and does.
  bool IsShown() const override { return g_form != nullptr && g_form->IsShown(); }
  void Show() override { TheNetForm().Show(); }
  // The waiting lines, taken.
  std::vector<Line> Take() { return std::exchange(lines_, {}); }

 private:
  std::vector<Line> lines_;
};
WaitingLog g_waitingLog;

}  // namespace net_form_detail

using namespace net_form_detail;

// The order matters here: the controls are made first, then the signals and tabs are connected,
// the lists filled and the first tab chosen. The callback of the failed-mail list comes last, so
// that RefillMails cannot run before its controls exist.
NetForm::NetForm(QWidget* parent, int netMode) : QWidget(parent, Qt::Window), c_(std::make_unique<NetFormControls>()) {
  setObjectName(QStringLiteral("NetForm"));
  setFixedSize(ui::twipsToPixelsX(kFormWidth), ui::twipsToPixelsY(kFormHeight));
  setWindowTitle(txtGet(2120, 2));
  NetFormControls& c = *c_;
  c.TabStrip1 = Make<ui::TabStrip>(this, "TabStrip1");
  c.TabStrip1->setDrawBase(true);
  c.LogFrame = Make<QWidget>(this, "LogFrame");
  c.MailsFrame = Make<QWidget>(this, "MailsFrame");
  c.ClientsFrame = Make<QWidget>(this, "ClientsFrame");

  c.logList = Make<QTableWidget>(c.LogFrame, "logList");
  c.logList->setColumnCount(3);
  c.logList->setHorizontalHeaderLabels({txtGet(2124, 0), txtGet(2124, 1), txtGet(2124, 2)});
  c.logList->setColumnWidth(0, ui::twipsToPixelsX(1200));
  c.logList->setColumnWidth(1, ui::twipsToPixelsX(1200));
  c.logList->horizontalHeader()->setStretchLastSection(true);
  c.logList->verticalHeader()->setVisible(false);
  c.logList->verticalHeader()->setDefaultSectionSize(static_cast<int>(c.logList->fontMetrics().height() * 1.3));
  c.logList->setSelectionBehavior(QAbstractItemView::SelectRows);
  c.logList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  c.CopyButt = Make<QPushButton>(c.LogFrame, "CopyButt");
  c.CopyButt->setText(txtGet(2121, 0));

  c.MailsList = ReportView(c.MailsFrame, "MailsList", 6);
  c.MailsList->setHeaderLabels({txtGet(1865, 1), txtGet(1865, 2), txtGet(1865, 3), txtGet(1865, 4), txtGet(1865, 5),
                                txtGet(1865, 6)});
  ColumnWidths(c.MailsList, {1260, 1920, 1500, 1440, 1140});
  c.ResendAllButt = Make<QPushButton>(c.MailsFrame, "ResendAllButt");
  c.ResendAllButt->setText(txtGet(1867, 0));
  c.ResendButt = Make<QPushButton>(c.MailsFrame, "ResendButt");
  c.ResendButt->setText(txtGet(1867, 1));
  c.RemoveButt = Make<QPushButton>(c.MailsFrame, "RemoveButt");
  c.RemoveButt->setText(txtGet(1867, 2));

  c.CList = ReportView(c.ClientsFrame, "CList", 5);
  c.CList->setHeaderLabels({txtGet(1856, 0), txtGet(1856, 1), txtGet(1856, 2), txtGet(1856, 3), txtGet(1856, 4)});
  ColumnWidths(c.CList, {1800, 1500, 2160, 2160});

  c.PWFrame = Make<QWidget>(this, "PWFrame");
  // The frame lies over the lists as a sibling of their frames. Without a filled background the
  // rows under it would show through.
  c.PWFrame->setAutoFillBackground(true);
  c.PWFrame->setStyleSheet(QStringLiteral("#PWFrame { border: 1px solid palette(dark); }"));
  c.PWLab = Make<QLabel>(c.PWFrame, "PWLab");
  c.PWLab->setText(txtGet(1700, 0));
  c.PWLab->setAlignment(Qt::AlignCenter);
  c.PWFrame->hide();
  c.CancelButt = Make<QPushButton>(this, "CancelButt");
  c.CancelButt->setText(txtGet(8, 0));
  c.HelpButt = Make<QPushButton>(this, "HelpButt");
  c.HelpButt->setText(txtGet(5, 0));
  c.TabStrip1->lower();

  connect(c.CopyButt, &QPushButton::clicked, this, [this] { CopyButt_Click(); });
  connect(c.RemoveButt, &QPushButton::clicked, this, [this] { RemoveButt_Click(); });
  connect(c.ResendAllButt, &QPushButton::clicked, this, [this] { ResendEmails(true); });
  connect(c.ResendButt, &QPushButton::clicked, this, [this] { ResendEmails(false); });
  connect(c.CancelButt, &QPushButton::clicked, this, [this] { hide(); });
  connect(c.HelpButt, &QPushButton::clicked, this, [] {
    if (Hosts().showHelpTopic) Hosts().showHelpTopic("net.htm");
  });

  // The tabs: log, the connected copies (not on a connected copy), failed mails.
  c.TabStrip1->AddTab(QStringLiteral("log"), txtGet(2122, 0));
  // A mode of 0 or more given by the caller wins over the engine's present one. With a stored 0,
  // the tab is made even if the engine has changed to 2 since the start; with -1 the engine
  // decides.
  if ((netMode >= 0 ? netMode : Eng().NetMode) != 2) c.TabStrip1->AddTab(QStringLiteral("clist"), txtGet(1854, 1));
  c.TabStrip1->AddTab(QStringLiteral("mails"), txtGet(1865, 0));
  c.TabStrip1->onClick = [this] { TabStrip1_Click(); };
  UpdateClientsList(false);
  RefillMails();
  c.TabStrip1->setSelectedIndex(0);
  // Called directly so that the frames match the selected tab from the start: the log is shown and
  // the other two are hidden.
  TabStrip1_Click();
  mail::FailedMailList::Instance().SetChangedCallback([this] { RefillMails(); });
}

NetForm::~NetForm() {
  // The callback holds `this`, so it must go before the window does; a later change of the list
  // would otherwise call into a destroyed object. The log host is cleared only if it is still this
  // window, which leaves a host set by others in place.
  mail::FailedMailList::Instance().SetChangedCallback(nullptr);
  if (GetLogHost() == this) SetLogHost(nullptr);
  if (g_form == this) g_form = nullptr;
}

void NetForm::Show() {
  // The first showing places the window over the program's active window, not where
  // the system puts a new window (the screen's corner).
  if (!property("placed").toBool()) {
    setProperty("placed", true);
    QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : QApplication::activeWindow();
    if (over != nullptr && over != this) {
      const QPoint centre = over->frameGeometry().center();
      move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
  }
  show();
  // Opened from a menu, it comes in front of the window the menu belongs to and takes
  // the keys, also when it was open behind it already.
  raise();
  activateWindow();
}

void NetForm::closeEvent(QCloseEvent* event) {
  // Set by CloseForGood alone. In the usual case the event is refused and the window hidden, so
  // its log lines and list rows are still there at the next showing.
  if (closing_) {
    event->accept();
    return;
  }
  event->ignore();
  hide();
}

void NetForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Goes through closeEvent, so Escape hides the window by the same path as the title bar.
    // Escape with a modifier key is left to the base class.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void NetForm::CloseForGood() {
  // Must be set before close(), which asks closeEvent at once. It is not reset, so later closes
  // are accepted too.
  closing_ = true;
  close();
}

void NetForm::TabStrip1_Click() {
  NetFormControls& c = *c_;
  // The frame is chosen by the tab's key and not its index, because index 1 is "clist" or "mails"
  // depending on whether the tab of connected copies was made.
  const QString key = c.TabStrip1->TabKey(c.TabStrip1->SelectedIndex());
  c.ClientsFrame->setVisible(key == QLatin1String("clist"));
  c.MailsFrame->setVisible(key == QLatin1String("mails"));
  c.LogFrame->setVisible(key == QLatin1String("log"));
}

void NetForm::AddLine(const QString& input, const QString& kind) { AddLineAt(QTime::currentTime(), input, kind); }

void NetForm::AddLineAt(const QTime& at, const QString& input, const QString& kind) {
  QString text = input.trimmed();
  // Input of nothing but blanks and line breaks adds no row.
  if (text.isEmpty()) return;
  int a = 0, b = text.size();
  while (a < b && (text[a] == QLatin1Char('\r') || text[a] == QLatin1Char('\n'))) ++a;
  while (b > a && (text[b - 1] == QLatin1Char('\r') || text[b - 1] == QLatin1Char('\n'))) --b;
  text = text.mid(a, b - a).trimmed();
  if (text.isEmpty()) return;
  QTableWidget* list = c_->logList;
  const int row = list->rowCount();
  list->insertRow(row);
  const QString cells[3] = {at.toString(QStringLiteral("HH:mm:ss")), kind, text};
  for (int col = 0; col < 3; ++col) {
    auto* item = new QTableWidgetItem(cells[col]);
    // The kind is compared exactly: "Error" is red, while "error" keeps the usual colour.
    if (kind == QLatin1String("Error")) item->setForeground(QColor(255, 0, 0));
    list->setItem(row, col, item);
  }
  // The new row becomes the current and selected one and is scrolled into view, so the copy button
  // takes the newest line unless the user selects others afterwards.
  list->setCurrentCell(row, 0);
  list->selectRow(row);
  list->scrollToItem(list->item(row, 0));
}

QString NetForm::SelectedLogText() const {
  QString out;
  QTableWidget* list = c_->logList;
  for (const QTableWidgetSelectionRange& r : list->selectedRanges()) {
    for (int row = r.topRow(); row <= r.bottomRow(); ++row) {
      QTableWidgetItem* t = list->item(row, 0);
      QTableWidgetItem* k = list->item(row, 1);
      QTableWidgetItem* d = list->item(row, 2);
      if (!t || !k || !d) continue;
      // A row logged at 12:30:05 with kind msg and text Ready becomes ">12:30:05 msg Ready" and a
      // line break. Rows lacking one of the three cells are passed over.
      out += QLatin1Char('>') + t->text() + QLatin1Char(' ') + k->text() + QLatin1Char(' ') + d->text() +
             QStringLiteral("\r\n");
    }
  }
  return out;
}

void NetForm::CopyButt_Click() {
  QClipboard* clip = QApplication::clipboard();
  clip->clear();
  clip->setText(SelectedLogText());
  QApplication::beep();
}

void NetForm::UpdateClientsList(bool keep) {
  // With `keep` the rows stay as they are; without it the list is built anew.
  if (keep) return;
  QTreeWidget* list = c_->CList;
  list->clear();
  const Engine& e = Eng();
  for (const ClientEntry& entry : NetModule::Instance().ClientTable) {
    QString name = QStringLiteral("???"), group = QStringLiteral("???");
    if (entry.userIndex >= 0 && entry.userIndex < static_cast<int>(e.Users.size())) {
      const DbUser& u = e.Users[static_cast<size_t>(entry.userIndex)];
      name = Q(u.name);
      const int16_t g = e.neGroupIndexById(u.groupId);
      group = g >= 0 && g < static_cast<int>(e.Groups.size()) ? Q(e.Groups[static_cast<size_t>(g)].name) : QString();
    }
    auto* item = new QTreeWidgetItem(list, {name, group, QString::fromStdString(entry.connectedAt),
                                            QString::fromStdString(entry.lastMessageAt),
                                            QString::number(entry.messageCount)});
    item->setData(0, Qt::UserRole, QStringLiteral("clie%1").arg(entry.clientId));
  }
}

void NetForm::RefillMails() {
  QTreeWidget* list = c_->MailsList;
  list->clear();
  for (const mail::FailedMail& m : mail::FailedMailList::Instance().Entries()) {
    auto* item = new QTreeWidgetItem(list, {Q(m.server), QString::fromStdString(m.failedAt), Q(m.mail.recipients),
                                            Q(m.mail.subject), QString::number(m.mail.attachments.size()),
                                            Q(m.errorText)});
    // The row carries its mail's id as text, for example "mail17"; the button handlers cut off the
    // first four characters and read 17. Changing the prefix's length would break them. Clearing
    // the list also drops the user's selection.
    item->setData(0, Qt::UserRole, QStringLiteral("mail%1").arg(m.id));
  }
  UpdateMailButts();
}

void NetForm::UpdateMailButts() {
  const bool any = c_->MailsList->topLevelItemCount() > 0;
  c_->ResendAllButt->setEnabled(any);
  c_->ResendButt->setEnabled(any);
  c_->RemoveButt->setEnabled(any);
}

void NetForm::RemoveButt_Click() {
  if (resending_) {
    QApplication::beep();
    return;
  }
  // The ids are collected before the first removal. Remove may run the change callback, and
  // RefillMails deletes the row items this loop reads.
  std::vector<int32_t> ids;
  QTreeWidget* list = c_->MailsList;
  for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    if (item->isSelected()) ids.push_back(item->data(0, Qt::UserRole).toString().mid(4).toInt());
  }
  for (int32_t id : ids) mail::FailedMailList::Instance().Remove(id);
  RefillMails();
}

void NetForm::ResendEmails(bool all) {
  if (resending_) {
    QApplication::beep();
    return;
  }
  // While this is set, another resend or a removal only beeps, so neither can start in the middle
  // of the sending.
  resending_ = true;
  c_->PWFrame->raise();
  c_->PWFrame->show();
  mail::FailedMailList& failed = mail::FailedMailList::Instance();
  mail::MapiModule& mapi = mail::MapiModule::Instance();
  // Which mails: the selected rows, and with "all" every row that shows an error.
  std::vector<int32_t> ids;
  QTreeWidget* list = c_->MailsList;
  for (int i = list->topLevelItemCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    // Column 5 holds the error text. With `all`, a row without an error is still taken if it is
    // selected.
    if (item->isSelected() || (all && !item->text(5).isEmpty()))
      ids.push_back(item->data(0, Qt::UserRole).toString().mid(4).toInt());
  }
  // Neighbouring mails with the same server, login and password share one connection. A key holds
  // at least its two separators, so it never equals this empty start value and the first mail
  // always connects.
  std::string lastKey;
  bool connected = false;
  std::vector<std::pair<int32_t, std::string>> outcome;
  // The passwords asked for in this resend, per server and login: the user is asked once
  // for all the kept mails of a login, and a cancel keeps them all as they are.
  std::map<std::string, std::optional<std::string>> asked;
  for (int32_t id : ids) {
    const int32_t index = failed.Find(id);
    if (index < 0) continue;
    // A copy is taken, so the password filled in below stays out of the kept list and the mail
    // does not depend on the list staying unchanged during the sending. An id no longer in the
    // list is skipped.
    mail::FailedMail m = failed.Entries()[static_cast<size_t>(index)];
    if (m.password.empty() && m.loginNeeded && Hosts().askPassword) {
      // A mail kept from an earlier run: its password was never written down.
      const std::string who = m.server + '\x01' + m.login;
      auto it = asked.find(who);
      // A cancel is stored as an empty optional, which differs from no entry at all, so later
      // mails of the same server and login are skipped without a new question.
      if (it == asked.end()) it = asked.emplace(who, Hosts().askPassword(m.login + "@" + m.server)).first;
      // Not given: no login is tried with an empty password, and the mail stays unsent.
      if (!it->second) continue;
      m.password = *it->second;
    }
    const std::string key = m.server + '\x01' + m.login + '\x01' + m.password;
    if (key != lastKey) {
      mapi.mapiQuit();
      connected = mapi.mapiConnect(m.server, m.login, m.password, m.loginNeeded);
      lastKey = key;
    }
    // After a failed connection the following mails with the same key are skipped without another
    // attempt. They get no entry in `outcome` and so keep the error they had.
    if (!connected) continue;
    mapi.mapiSendMail(m.mail, mail::kFailLogOnly);
    outcome.emplace_back(id, mapi.mapiGetLastError());
  }
  mapi.mapiQuit();
  // A mail that failed again keeps its new error in the list itself, so the row says it
  // also after the list is shown anew and in the next run.
  for (const auto& [id, error] : outcome) {
    // An empty error means the mail went out, so it leaves the list.
    if (error.empty()) failed.Remove(id);
    else failed.SetError(id, error);
  }
  RefillMails();
  c_->PWFrame->hide();
  resending_ = false;
  UpdateMailButts();
}

NetForm& TheNetForm() {
  if (g_form != nullptr) return *g_form;
  // The constructor gets no owner; it is set below. Without an earlier StartNetworkSide the mode
  // is -1, which makes the constructor ask the engine.
  g_form = new NetForm(nullptr, g_start.done ? g_start.netMode : -1);
  if (g_start.owner != nullptr) {
    g_form->setParent(g_start.owner, Qt::Window);
    g_form->setFixedSize(ui::twipsToPixelsX(kFormWidth), ui::twipsToPixelsY(kFormHeight));
  }
  if (GetLogHost() == &g_waitingLog) {
    // The waiting lines go in with their own times before the window becomes log host, which keeps
    // the log in the order of logging.
    for (const WaitingLog::Line& line : g_waitingLog.Take()) g_form->AddLineAt(line.at, line.text, line.kind);
    SetLogHost(g_form);
  }
  return *g_form;
}

void StartNetworkSide(QWidget* mainWindow) {
  g_start.done = true;
  g_start.owner = mainWindow;
  // The mode is noted now because the window may be made much later, when the engine's mode can
  // have changed.
  g_start.netMode = Eng().NetMode;
  if (g_form != nullptr) {
    // Made before (a test's window, or a second start): it becomes the log host as it is.
    if (mainWindow != nullptr) {
      g_form->setParent(mainWindow, Qt::Window);
      g_form->setFixedSize(ui::twipsToPixelsX(kFormWidth), ui::twipsToPixelsY(kFormHeight));
    }
    SetLogHost(g_form);
  } else {
    SetLogHost(&g_waitingLog);
    // The window would have gone with its owner: so does the log that waits for it.
    if (mainWindow != nullptr)
      QObject::connect(mainWindow, &QObject::destroyed, [] {
        // Needed only while no window exists. One that was made belongs to the main window, is
        // destroyed with it and clears the log host in its destructor.
        if (g_form == nullptr && GetLogHost() == &g_waitingLog) {
          g_waitingLog.Take();
          SetLogHost(nullptr);
        }
      });
  }
  NetModule& net = NetModule::Instance();
  // The settings are read before netInit, so that the network starts with them already in place.
  net.LoadShareSettings(GetUserDataFolder() + QStringLiteral("network.ini"));
  net.netInit();
  // A window not made yet fills itself from the lists when it is made.
  net.hooks.updateClientsList = [] {
    if (g_form != nullptr) g_form->UpdateClientsList(false);
  };
  net.hooks.hideNetWindow = [] {
    if (g_form != nullptr) g_form->hide();
  };
  Hosts().refreshNetWindow = [] {
    if (g_form != nullptr) g_form->UpdateClientsList(true);
  };
}

}  // namespace qen::net
