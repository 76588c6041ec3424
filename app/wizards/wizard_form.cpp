/*
 * Runs the wizard window: one dialog that holds the pages of many wizard kinds and shows the page
 * that fits the current kind and step. The constructor builds the pages once through the member
 * pointers of the page sets; Init then starts a run by reading the kind, calling the prepare hooks
 * and showing the page. Next and Back change the step and show the page again, while Finish closes
 * the window just when the kind's finish hook returns true. The welcome, connect and share pages
 * are implemented here too, along with the remembered server addresses and ports that the connect
 * page reads and updates.
 */
#include "app/wizards/wizard_form.h"

#include <algorithm>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

#include "app/commands/commands_hosts.h"
#include "app/commands/help_texts.h"
#include "app/core/control_helpers.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/database_file_bytes.h"
#include "app/engine/engine.h"
#include "app/core/conversions/number_text.h"
#include "app/mainwindow/main_form.h"
#include "app/network/net_module.h"
#include "app/wizards/wizard_paint.h"
#include "app/wizards/wizard_widgets.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/units.h"
#include "store/include/vaultrin.h"
#include <QDir>

namespace qen {

// The step caption: painted twice, a grey shadow under the black text.
class StepCaption : public QWidget {
 public:
  // The caption overlaps the page below it, so mouse events pass through to whatever lies
  // underneath.
  explicit StepCaption(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  void SetText(const QString& text) {
    text_ = text;
    QFont f = font();
    // The width is measured with the bold font, since measuring the regular one could cut the text
    // off. The 8 extra pixels leave room for the shifted shadow.
    f.setBold(true);
    setFont(f);
    resize(QFontMetrics(f).horizontalAdvance(text) + 8, height());
    update();
  }
  QString Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(200, 200, 200));
    p.drawText(QRect(2, 2, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    p.setPen(Qt::black);
    p.drawText(QRect(1, 1, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  QString text_;
};

namespace wizard_form_detail {

using wizard_widgets::B;
using wizard_widgets::Q;
using wizard_widgets::AddLabel;

ServerAddressList& ListStorage() {
  static ServerAddressList list;
  return list;
}
// Tells whether the settings were already copied into the list. It must change together with
// ListStorage, as RememberedServers and ForgetRememberedServers do.
bool listLoaded = false;

// Makes a label that merely looks like a link; the caller has to set onClick for it to do
// something.
ui::Label* AddLink(QWidget* parent, const QString& caption, int left, int top, int width) {
  ui::Label* link = AddLabel(parent, caption, left, top, width, 255);
  link->setStyleSheet(QStringLiteral("color: #1a4fb0; text-decoration: underline;"));
  link->setCursor(Qt::PointingHandCursor);
  return link;
}

// The control receiving the focus runs the handler.
class FocusFilter : public QObject {
 public:
  FocusFilter(QObject* parent, std::function<void()> run) : QObject(parent), run_(std::move(run)) {}

 protected:
  // Returning false lets the control take the focus as usual after the handler ran.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) run_();
    return false;
  }

 private:
  std::function<void()> run_;
};

// The port lists offer this port and the four after it, 6420 to 6424. It also stands in when a
// connection line or the remembered ports give no usable number.
constexpr int kDefaultPort = 6420;

}  // namespace wizard_form_detail

// ---------------------------------------------------------------- remembered addresses

void ServerAddressList::Remember(const std::string& address) {
  // Puts the address at the front, so the list runs from the latest used to the oldest and holds
  // an address once. Remembering C in A, B, C drops the old C, shifts A and B back by one and
  // gives C, A, B with the count still 3. The clamp keeps a wrong count from indexing outside the
  // slots.
  int16_t n = std::clamp<int16_t>(count, 0, kSlots);
  int found = -1;
  for (int i = 0; i < n; ++i) {
    // The comparison is exact, so two spellings that differ in case are two entries.
    if (entries[static_cast<size_t>(i)] == address) {
      found = i;
      break;
    }
  }
  // Remove the older copy, or the oldest entry when the list is full.
  int drop = found >= 0 ? found : (n == kSlots ? kSlots - 1 : -1);
  // After this step at least one slot is free, which keeps the shift below inside the array.
  if (drop >= 0) {
    for (int i = drop; i + 1 < n; ++i) entries[static_cast<size_t>(i)] = entries[static_cast<size_t>(i) + 1];
    --n;
  }
  // The shift runs from the back, because going forward would overwrite entries before they were
  // moved.
  for (int i = n; i > 0; --i) entries[static_cast<size_t>(i)] = entries[static_cast<size_t>(i) - 1];
  entries[0] = address;
  count = static_cast<int16_t>(n + 1);
}

// The settings are read on the first call and the same list is handed out afterwards. Changes made
// through the reference stay in memory until StoreRememberedServers copies them back.
ServerAddressList& RememberedServers() {
  using namespace wizard_form_detail;
  ServerAddressList& list = ListStorage();
  if (!listLoaded) {
    listLoaded = true;
    const ProgramSettings& s = Settings();
    // The settings hold ten addresses; a larger stored count names entries that are not there.
    list.count = std::clamp<int16_t>(s.RecentServerCount, 0, static_cast<int16_t>(s.RecentServers.size()));
    for (size_t i = 0; i < s.RecentServers.size(); ++i) list.entries[i] = B(s.RecentServers[i]);
  }
  return list;
}

// Empties the list in memory and leaves the settings alone, so the next RememberedServers call
// loads from them again.
void ForgetRememberedServers() {
  wizard_form_detail::ListStorage() = ServerAddressList{};
  wizard_form_detail::listLoaded = false;
}

void StoreRememberedServers() {
  // Going through RememberedServers loads the list first if need be, so storing before the first
  // use does not replace the saved addresses with empty ones.
  const ServerAddressList& list = RememberedServers();
  ProgramSettings& s = Settings();
  s.RecentServerCount = std::min<int16_t>(list.count, static_cast<int16_t>(s.RecentServers.size()));
  for (size_t i = 0; i < s.RecentServers.size(); ++i) s.RecentServers[i] = wizard_form_detail::Q(list.entries[i]);
}

namespace wizard_form_detail {
QString ServersFile() { return GetUserDataFolder() + QStringLiteral("servers.ini"); }
}  // namespace wizard_form_detail

// A result of 0 means that no usable port is stored for the address; ShowRememberedPort then shows
// the default.
int32_t RememberedPort(const std::string& address) {
  QSettings file(wizard_form_detail::ServersFile(), QSettings::IniFormat);
  file.beginGroup(QStringLiteral("port"));
  return PortFromText(file.value(wizard_form_detail::Q(address)).toString().toStdString());
}

// Group and key must match those RememberedPort reads. QSettings writes the change out at the
// latest when the object goes out of scope.
void RememberPort(const std::string& address, int32_t port) {
  QSettings file(wizard_form_detail::ServersFile(), QSettings::IniFormat);
  file.beginGroup(QStringLiteral("port"));
  file.setValue(wizard_form_detail::Q(address), port);
}

// Splits the line at the bars and takes the second and third fields; the first is not checked
// here. "network|myhost|6500" gives "myhost" and "6500", and a port of 70000 is out of range and
// becomes "6420". With fewer than three fields the result is false and both outputs keep their
// values.
bool ParseConnectionLine(const std::string& line, std::string& address, std::string& port) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    const size_t bar = line.find('|', at);
    fields.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  if (fields.size() < 3) return false;
  address = TrimBlanks(fields[1]);
  const int32_t number = PortFromText(TrimBlanks(fields[2]));
  port = std::to_string(number == 0 ? wizard_form_detail::kDefaultPort : number);
  return true;
}

// Rounds to a whole number and returns 0 for whatever is not a port: 65535.4 gives 65535, while
// 65536 gives 0. The range is tested on the double, so huge values never reach the cast, and a NaN
// fails both comparisons.
int32_t PortFromText(const std::string& text) {
  const double v = std::nearbyint(ccTextToNumber(text));
  return v >= 1 && v <= 65535 ? static_cast<int32_t>(v) : 0;
}

// ---------------------------------------------------------------- the frame

const WizardForm::PageSet* WizardForm::PagesOf(int16_t kind) const {
  // The first set that lists the kind wins. A set with an empty kinds list is never found here;
  // Init runs the hooks of such sets for every kind. Null means that the kind has no pages.
  for (const PageSet& set : page_sets_)
    if (std::find(set.kinds.begin(), set.kinds.end(), kind) != set.kinds.end()) return &set;
  return nullptr;
}

bool WizardForm::KindBuilt(int16_t kind) const { return PagesOf(kind) != nullptr; }

WizardForm::WizardForm(const std::vector<PageSet>& pages, QWidget* parent)
    : WizardWindowBase(parent), page_sets_(pages) {
  setObjectName(QStringLiteral("WizardForm"));
  setWindowIcon(EditionIcon());
  setFixedSize(ui::twipsToPixelsX(7545), ui::twipsToPixelsY(4425));
  WizPic = new WizardPicture(this, QStringLiteral("wiz.gif"), QStringLiteral("Quenmain"));
  SetTwipsGeometry(WizPic, 120, 120, 1935, 4215);
  // The picture column opens the maker's web page, as the about window's mark does.
  WizPic->onClick = [] { OpenLinkOrSay(MakerHomePage()); };

  // The pages are built before the caption and the buttons, so those later children are stacked
  // above them.
  for (const PageSet& set : page_sets_)
    if (set.build) (this->*set.build)();

  StepPic = new StepCaption(this);
  SetTwipsGeometry(StepPic, 2280, 120, 1695, 255);
  StepPic->raise();

  CancelButt = new ui::CommandButton(txtGet(4), this);
  CancelButt->setObjectName(QStringLiteral("CancelButt"));
  BackButt = new ui::CommandButton(txtGet(1905, 1), this);
  NextButt = new ui::CommandButton(txtGet(1905, 2), this);
  FinButt = new ui::CommandButton(txtGet(1905, 0), this);
  GetHelpButt = new ui::CommandButton(txtGet(5, 1), this);
  SetTwipsGeometry(CancelButt, 2160, 3960, 1455, 375);
  SetTwipsGeometry(BackButt, 3720, 3960, 1095, 375);
  SetTwipsGeometry(NextButt, 4800, 3960, 1095, 375);
  SetTwipsGeometry(FinButt, 6000, 3960, 1455, 375);
  // The help button covers Back and Next exactly: it starts at 3720 like Back and ends at 3720 +
  // 2175 = 5895, where Next ends too (4800 + 1095). It therefore stays hidden unless a page
  // without steps shows it.
  SetTwipsGeometry(GetHelpButt, 3720, 3960, 2175, 375);
  GetHelpButt->hide();
  for (ui::CommandButton* b : {CancelButt, BackButt, NextButt, FinButt, GetHelpButt}) {
    // In a dialog, Enter would otherwise press an auto-default button, even while the user types
    // in a text field.
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  CancelButt->onClick = [this] { WizardCancel(); };
  BackButt->onClick = [this] { WizardBack(); };
  NextButt->onClick = [this] { WizardNext(); };
  FinButt->onClick = [this] { WizardFinish(); };
  GetHelpButt->onClick = [this] { ShowHelpTopic(Kind == 11 ? "charts.htm#p1" : "reports.htm"); };
}

WizardForm::~WizardForm() = default;

// The pages share one rectangle, so one at a time should be visible. Entering the page in pages_
// is what lets WizardShowPage hide it and ShownPage find it; the window owns it as its parent.
QWidget* WizardForm::NewPage(const char* name) {
  auto* page = new QWidget(this);
  page->setObjectName(QString::fromLatin1(name));
  page->setAutoFillBackground(true);
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, QColor(250, 250, 252));
  page->setPalette(pal);
  // The selector by object name limits the border to the page itself; a plain rule would be
  // inherited by the controls on it.
  page->setStyleSheet(QStringLiteral("#%1 { border: 1px solid #b8bcc8; }").arg(QString::fromLatin1(name)));
  SetTwipsGeometry(page, 2160, 120, 5295, 3735);
  page->hide();
  pages_.push_back(page);
  return page;
}

// Starts a run on a window that may have served an earlier one, so the step, the kind and the
// pending finish are reset before the hooks run.
void WizardForm::Init() {
  // Common head.
  SetCancelMark(QString());
  // Has to be cleared before the prepare hooks, because PrepareConnect may set it for this run.
  AutoFinishPending = false;
  // A mode that is empty or not a number converts to 0, which is the welcome page.
  Kind = static_cast<int16_t>(Mode().trimmed().toInt());
  WizardStep = 0;
  setEnabled(true);
  preparing_ = true;
  // The order is fixed: sets common to all kinds prepare first, then the set of this kind, and
  // last the common sets get their prepared hook, which can build on what the kind has set up.
  for (const PageSet& set : page_sets_)
    if (set.kinds.empty() && set.prepare) (this->*set.prepare)();
  const PageSet* kind = PagesOf(Kind);
  if (kind != nullptr && kind->prepare) (this->*kind->prepare)();
  for (const PageSet& set : page_sets_)
    if (set.kinds.empty() && set.prepared) (this->*set.prepared)();
  preparing_ = false;
  WizardShowPage();
  if (!KindBuilt(Kind)) {
    // Said plainly rather than showing an empty window.
    ShowMessageBox(txtGet(1990, 3), kMbInformation);
    SetCancelMark(QStringLiteral("1"));
    // The close is left to the event loop, so that it comes after Init has returned. If the window
    // is not visible by then, there is nothing to close.
    QTimer::singleShot(0, this, [this] {
      if (isVisible()) done(QDialog::Rejected);
    });
  }
  if (AutoFinishPending) {
    // The activation of the shown window runs it; a window that never becomes active
    // (no window system) gets the same call from the event loop.
    QTimer::singleShot(0, this, [this] {
      // This call and changeEvent compete for the same flag, and whichever comes first clears it,
      // so the finish is started once.
      if (AutoFinishPending && isVisible()) {
        AutoFinishPending = false;
        WizardFinish();
      }
    });
  }
}

void WizardForm::changeEvent(QEvent* event) {
  WizardWindowBase::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  // The first entry stands for another file, so a count above 1 means there is at least one recent
  // database. Focusing the list also selects the recent option through its focus filter.
  if (Kind == 0 && WelcomeFiles->count() > 1) WelcomeFiles->setFocus();
  if (AutoFinishPending) {
    AutoFinishPending = false;
    // The finish can show message boxes or connect to a server, so it waits until the activation
    // event has been handled.
    QTimer::singleShot(0, this, [this] { WizardFinish(); });
  }
}

QWidget* WizardForm::ShownPage() const {
  // isVisibleTo also answers while the window itself is still hidden, when isVisible would be
  // false for its pages.
  for (QWidget* page : pages_)
    if (page->isVisibleTo(this)) return page;
  return nullptr;
}

void WizardForm::WizardShowPage() {
  for (QWidget* page : pages_) page->hide();
  GetHelpButt->hide();
  // Set back to 1 before the show hook runs, because a hook with more steps raises it, as
  // ShowChartPage does to 2. A set without a show hook just has its single page shown.
  WizardStepCount = 1;
  if (const PageSet* kind = PagesOf(Kind)) {
    if (kind->show)
      (this->*kind->show)();
    else if (kind->page)
      (this->*kind->page)->show();
  }
  StepPic->raise();
  WizardUpdateStep();
}

QString WizardForm::StepCaptionText() const { return StepPic->Text(); }

// On the first of two steps, WizardStep is 0 and the count 2: Next is enabled, Back and Finish are
// not, and the caption counts 1 of 2. On the second step this turns round.
void WizardForm::WizardUpdateStep() {
  const bool last = WizardStep == WizardStepCount - 1;
  NextButt->setEnabled(!last);
  // Kind 7 is left out so that the state its page gave the Finish button is kept.
  if (Kind != 7) FinButt->setEnabled(last && KindBuilt(Kind));
  BackButt->setEnabled(WizardStep != 0);
  QString step;
  if (Kind == 0) {
    setWindowTitle(QStringLiteral("Welcome to Quenmain"));
    step = txtGet(1940, 0);
  } else {
    setWindowTitle(txtGet(1910, Kind));
    if (WizardStepCount > 1) {
      step = txtGet(1900, 1) + QLatin1Char(' ') + QString::number(WizardStep + 1) + QLatin1Char(' ') + txtGet(1900, 2) +
             QLatin1Char(' ') + QString::number(WizardStepCount);
    } else {
      step = txtGet(1910, Kind);
    }
  }
  StepPic->SetText(step);
  if (!last && WizardStepCount != 1) SafeSetFocus(NextButt);
  else SafeSetFocus(FinButt);
}

// The moved hook runs after the step has changed and before the page is shown, so it sees the new
// step and can fill the page in time. It gets true for forward and false for back.
void WizardForm::WizardNext() {
  if (WizardStep >= WizardStepCount - 1) return;
  ++WizardStep;
  if (const PageSet* kind = PagesOf(Kind); kind != nullptr && kind->moved) (this->*kind->moved)(true);
  WizardShowPage();
}

void WizardForm::WizardBack() {
  if (WizardStep <= 0) return;
  --WizardStep;
  if (const PageSet* kind = PagesOf(Kind); kind != nullptr && kind->moved) (this->*kind->moved)(false);
  WizardShowPage();
}

// Hooks may let events through, as FinishConnect does with processEvents, so finishing_ turns away
// a second call while the first is still running. The cleanup object touches the window after
// Finish(true) has returned, which means that Finish must not delete the window.
void WizardForm::WizardFinish() {
  if (finishing_ || !KindBuilt(Kind)) return;
  finishing_ = true;
  // Enabled again on every way out, a failed finish included.
  struct Enable {
    WizardForm* w;
    ~Enable() {
      w->setEnabled(true);
      w->finishing_ = false;
    }
  } enable{this};
  setEnabled(false);
  const PageSet* kind = PagesOf(Kind);
  // A kind without a finish hook counts as done. A false result keeps the window open with its
  // input, so the user can correct it and try again.
  const bool done = kind->finish == nullptr || (this->*kind->finish)();
  if (done) {
    SetCancelMark(QString());
    Finish(true);
  }
}

// The mark is set before the cancel hook runs, so the hook can already see it. The hook has no
// result and cannot stop the window from closing.
void WizardForm::WizardCancel() {
  SetCancelMark(QStringLiteral("1"));
  if (const PageSet* kind = PagesOf(Kind); kind != nullptr && kind->cancel) (this->*kind->cancel)();
  Finish(false);
}

// ---------------------------------------------------------------- welcome page

void WizardForm::BuildWelcomePage() {
  using namespace wizard_form_detail;
  WelcomeFrame = NewPage("WelcomeFrame");
  // Choice 3 is placed at 1080, above choice 2 at 1440, so that the recent databases option stands
  // directly over its list.
  static const int kTops[4] = {360, 720, 1440, 1080};  // choices 0, 1, 2 (recent), 3 (network)
  for (int i = 0; i < 4; ++i) {
    auto* opt = new ui::OptionButton(txtGet(1940, i + 1), WelcomeFrame);
    SetTwipsGeometry(opt, 240, kTops[i], 4455, 255);
    opt->onClick = [this] { WelcomeOptClick(); };
    wizard_widgets::OnEnterOrDoubleClick(opt, opt, [this] { WizardFinish(); });
    WelcomeOpt[static_cast<size_t>(i)] = opt;
  }
  WelcomeLab = AddLabel(WelcomeFrame, QStringLiteral("Recent databases:"), 240, 1800, 2895, 255);
  WelcomeFiles = new QListWidget(WelcomeFrame);
  SetTwipsGeometry(WelcomeFiles, 240, 2040, 4815, 1095);
  wizard_widgets::OnEnterOrDoubleClick(WelcomeFiles, WelcomeFiles, [this] { WizardFinish(); });
  // Key presses reach the list itself but mouse events go to its viewport, so both need the
  // filter.
  wizard_widgets::OnEnterOrDoubleClick(WelcomeFiles->viewport(), WelcomeFiles, [this] { WizardFinish(); });
  WelcomeOpt[0]->setChecked(true);
  connect(WelcomeFiles, &QListWidget::itemPressed, this, [this] { WelcomeOpt[2]->setValue(true); });
  // Reaching the list by keyboard selects the recent option as a mouse press does. The check
  // matters because WelcomeOptClick itself focuses the list; the option is already chosen then and
  // is not set again.
  WelcomeFiles->installEventFilter(new FocusFilter(WelcomeFiles, [this] {
    if (!WelcomeOpt[2]->isChecked()) WelcomeOpt[2]->setValue(true);
  }));
}

void WizardForm::WelcomeOptClick() {
  const bool recent = WelcomeOpt[2]->isChecked();
  // Without the recent option the list allows no selection, so no entry looks chosen while another
  // option is in force.
  WelcomeFiles->setSelectionMode(recent ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
  if (recent) {
    if (WelcomeFiles->currentRow() < 0 && WelcomeFiles->count() > 0) WelcomeFiles->setCurrentRow(0);
    SafeSetFocus(WelcomeFiles);
  } else {
    WelcomeFiles->clearSelection();
  }
}

void WizardForm::PrepareWelcome() {
  WelcomeFiles->clear();
  // The entries show the main window's pictures: an open folder for another file, a
  // database file for each recent one.
  const ui::ImageList* icons = MenuIcons();
  const auto iconOf = [icons](const QString& key) {
    return icons != nullptr && icons->contains(key) ? QIcon(icons->pixmap(key)) : QIcon();
  };
  auto* other = new QListWidgetItem(iconOf(QStringLiteral("open")), txtGet(1941, 0), WelcomeFiles);
  // The key's number is a slot of the recent databases: "file0" names the first, and "file-1"
  // gives -1, which FinishWelcome takes as a request to ask for a file.
  other->setData(Qt::UserRole, QStringLiteral("file-1"));
  const ProgramSettings& s = Settings();
  for (int n = 0; n < static_cast<int>(s.RecentDatabases.size()); ++n) {
    const QString& path = s.RecentDatabases[static_cast<size_t>(n)];
    // The stored list ends at the first empty or "-" entry. Stopping there, instead of skipping
    // it, matches the way the list is filled from the front.
    if (path.isEmpty() || path == QLatin1String("-")) break;
    auto* item = new QListWidgetItem(iconOf(QStringLiteral("filezvb")), ShortenPath(path, 45), WelcomeFiles);
    item->setData(Qt::UserRole, QStringLiteral("file") + QString::number(n));
    item->setToolTip(path);
  }
  // With just the entry for another file there is no recent database to offer, so the example
  // database is chosen.
  if (WelcomeFiles->count() == 1) WelcomeOpt[1]->setValue(true);
  WelcomeOpt[3]->show();
  // Run by hand so that the selection mode fits the chosen option even if none was changed above.
  WelcomeOptClick();
}

bool WizardForm::FinishWelcome() {
  Engine& e = Eng();
  bool result = true;
  QWidget* mainWindow = CHosts().mainWindow ? CHosts().mainWindow() : nullptr;
  // An empty path means that the user is asked for a file, and cancelling gives false, which keeps
  // the wizard open. Through the main window success is read from the engine afterwards; without
  // one the engine opens the path directly and nothing is asked.
  auto open = [&](const std::string& path) {
    if (auto* main = qobject_cast<MainForm*>(mainWindow)) {
      std::string chosen = path;
      if (chosen.empty()) {
        const QString file = ShowOpenFileDialog(QString::fromStdString(DatabaseFileFilter()),
                                                txtGet(1066, 1), false, QString());
        if (file.isEmpty() || file == QLatin1String("cancel")) return false;
        chosen = file.toStdString();
      }
      main->OpenDatabase(chosen);
      return !e.NoDatabaseOpen;
    }
    return e.neOpenDatabase(path, false);
  };
  if (WelcomeOpt[2]->isChecked()) {
    const QListWidgetItem* item = WelcomeFiles->currentItem();
    const QString key = item ? item->data(Qt::UserRole).toString() : QStringLiteral("file-1");
    const int32_t slot = NumberAfterPrefix(key.toStdString());
    const auto& recent = Settings().RecentDatabases;
    // A slot outside the list falls back to asking for a file instead of reading past the stored
    // entries.
    result = slot < 0 || slot >= static_cast<int32_t>(recent.size())
                 ? open(std::string())
                 : open(recent[static_cast<size_t>(slot)].toStdString());
  } else if (WelcomeOpt[0]->isChecked()) {
    // A second wizard runs inside this finish, and its result decides whether the welcome window
    // closes. The network choice works the same way.
    result = ShowWizard(5, std::string(), std::string());
  } else if (WelcomeOpt[1]->isChecked()) {
    result = open((GetUserDataFolder() + QStringLiteral("example.qen")).toStdString());
  } else if (WelcomeOpt[3]->isChecked()) {
    result = ShowWizard(6, std::string(), std::string());
  }
  if (result && mainWindow != nullptr) {
    // Waits for the event loop so that the main window comes forward after this window has closed.
    // Naming it as the timer's context drops the call if it is destroyed before then.
    QTimer::singleShot(0, mainWindow, [mainWindow] {
      mainWindow->raise();
      mainWindow->activateWindow();
    });
  }
  return result;
}

// ---------------------------------------------------------------- connect page

void WizardForm::BuildConnectPage() {
  using namespace wizard_form_detail;
  NetCFrame = NewPage("NetCFrame");
  for (int i = 0; i < 4; ++i) {
    netCLab[static_cast<size_t>(i)] = AddLabel(NetCFrame, txtGet(1980, i), 240, 540 + 480 * i, 1695, 255);
  }
  netCCombo[0] = new ui::ComboBox(NetCFrame);
  netCCombo[0]->setEditable(true);
  SetTwipsGeometry(netCCombo[0], 2040, 510, 3015, 315);
  // A remembered address chosen from the list brings the port last used with it.
  connect(netCCombo[0], &QComboBox::activated, this, [this] { ShowRememberedPort(); });
  netCCombo[1] = new ui::ComboBox(NetCFrame);
  netCCombo[1]->setEditable(true);
  for (int p = kDefaultPort; p <= kDefaultPort + 4; ++p) netCCombo[1]->AddItem(QString::number(p));
  netCCombo[1]->setEditText(QString::number(kDefaultPort));
  SetTwipsGeometry(netCCombo[1], 2040, 990, 1215, 315);
  NetCText[1] = new ui::TextBox(NetCFrame);
  SetTwipsGeometry(NetCText[1], 2040, 1470, 3015, 315);
  // The indexes run against the screen order: NetCText[0] is the masked password field and stands
  // below NetCText[1].
  NetCText[0] = new ui::TextBox(NetCFrame);
  NetCText[0]->setEchoMode(QLineEdit::Password);
  SetTwipsGeometry(NetCText[0], 2040, 1950, 3015, 315);
  netCLab[4] = AddLabel(NetCFrame, txtGet(1866, 0), 240, 2400, 4815, 480);
  NetCLogLab = AddLabel(NetCFrame, QString(), 240, 2940, 4815, 255);
  NetCLogLab->hide();
  netSaveButt = AddLink(NetCFrame, txtGet(1857, 2), 240, 3360, 2500);
  netSaveButt->onClick = [this] { SaveConnectionFile(); };
  NetCHelpLab = AddLink(NetCFrame, txtGet(2550, 1), 3000, 3360, 2055);
  NetCHelpLab->setAlignment(Qt::AlignRight);
  NetCHelpLab->onClick = [] { ShowHelpTopic("net.htm"); };
}

void WizardForm::FillNetConnectCombo() {
  const ServerAddressList& list = RememberedServers();
  netCCombo[0]->Clear();
  // The list starts at entry 1 because entry 0, the latest address, goes into the edit field. With
  // three addresses the field shows the first and the list offers the other two.
  for (int i = 1; i < list.count; ++i) netCCombo[0]->AddItem(wizard_form_detail::Q(list.entries[static_cast<size_t>(i)]));
  netCCombo[0]->setEditText(list.count > 0 ? wizard_form_detail::Q(list.entries[0]) : QString());
  // Setting the text does not emit activated, which reports choices made by the user, so the port
  // is brought along by hand.
  ShowRememberedPort();
}

void WizardForm::PrepareConnect() {
  using namespace wizard_form_detail;
  NetCText[1]->setText(Settings().LastConnectText);
  // A password typed in an earlier run never goes to a server this run did not choose.
  NetCText[0]->clear();
  FillNetConnectCombo();
  std::string address, port;
  // A connection line handed over in WizPicTag takes precedence over the remembered address and
  // port just filled in.
  if (!WizPicTag.isEmpty() && ParseConnectionLine(B(WizPicTag), address, port)) {
    netCCombo[0]->setEditText(Q(address));
    netCCombo[1]->setEditText(Q(port));
    // A file that merely names a host connects by itself only to a host used before.
    const ServerAddressList& list = RememberedServers();
    for (int i = 0; i < list.count; ++i) {
      if (list.entries[static_cast<size_t>(i)] == address) AutoFinishPending = true;
    }
  }
}

void WizardForm::ShowRememberedPort() {
  const int32_t port = RememberedPort(wizard_form_detail::B(netCCombo[0]->currentText()));
  netCCombo[1]->setEditText(QString::number(port != 0 ? port : wizard_form_detail::kDefaultPort));
}

void WizardForm::SaveConnectionFile() {
  using namespace wizard_form_detail;
  QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) desktop = QDir::homePath();
  const QString path = ShowSaveFileDialog(QString::fromStdString(DatabaseFileFilter()), txtGet(1866, 2),
                                          desktop + QStringLiteral("/Remote DB"), false);
  if (path.isEmpty() || path == QLatin1String("cancel")) return;
  // The port is checked before the file is opened, so a wrong one leaves an existing file as it
  // was.
  const int32_t port = PortFromText(B(netCCombo[1]->currentText()));
  if (port == 0) {
    ShowMessageBox(txtGet(1990, 4), kMbWarning);
    return;
  }
  // The open database's own files are the store's: the line would replace the database.
  if (const std::string native = QFile::encodeName(path).toStdString(); IsInUseByOpenDatabase(native)) {
    ShowMessageBox(QString::fromStdString(OpenDatabaseTargetMessage(native)), kMbWarning);
    return;
  }
  QFile file(path);
  if (!OpenFileChecked(file, path, false, "SaveConnectionFile")) return;
  // The form ParseConnectionLine reads back, for example "network|myhost|6420".
  const std::string line = "network|" + B(netCCombo[0]->currentText()) + "|" + std::to_string(port) + "\r\n";
  // The write may merely fill a buffer, so the flush is checked too; a full disk can show up there
  // first.
  if (file.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size()) || !file.flush()) {
    ReportFileError(path, false, "SaveConnectionFile", file.errorString());
    return;
  }
  file.close();
  ShowMessageBox(txtGet(1857, 3), kMbInformation);
}

bool WizardForm::FinishConnect() {
  using namespace wizard_form_detail;
  const std::string address = TrimBlanks(B(netCCombo[0]->currentText()));
  const int32_t port = PortFromText(B(netCCombo[1]->currentText()));
  if (address.empty() || port == 0) {
    ShowMessageBox(txtGet(1990, 4), kMbWarning);
    return false;
  }
  // Address and port are remembered before the attempt, so they are offered again even when the
  // server cannot be reached.
  RememberedServers().Remember(address);
  RememberPort(address, port);
  Settings().LastConnectText = NetCText[1]->text();
  StoreRememberedServers();
  // Must follow RememberPort: refilling sets the port field from the stored value and would
  // otherwise bring back the earlier port. The connection itself uses the local copies taken
  // above.
  FillNetConnectCombo();
  net::NetModule& net = net::NetModule::Instance();
  net.NetHost = address;
  net.NetPort = port;
  FinButt->setEnabled(false);
  NetCLogLab->setText(txtGet(2550, 0));
  NetCLogLab->show();
  // Painting and handling events now puts the progress text on the screen before netConnect holds
  // up this thread.
  repaint();
  QCoreApplication::processEvents();
  const bool connected = net.netConnect(B(NetCText[1]->text()), B(NetCText[0]->text()));
  NetCLogLab->hide();
  FinButt->setEnabled(true);
  // After a failure the password stays in its field for another try, and the false result keeps
  // the window open.
  if (connected) NetCText[0]->clear();
  return connected;
}

// ---------------------------------------------------------------- share page

void WizardForm::BuildSharePage() {
  using namespace wizard_form_detail;
  NetSFrame = NewPage("NetSFrame");
  AddLabel(NetSFrame, txtGet(1980, 1), 240, 540, 1695, 255);
  netSPort = new ui::ComboBox(NetSFrame);
  netSPort->setEditable(true);
  for (int p = kDefaultPort; p <= kDefaultPort + 4; ++p) netSPort->AddItem(QString::number(p));
  netSPort->setEditText(QString::number(kDefaultPort));
  SetTwipsGeometry(netSPort, 2040, 510, 1215, 315);
  netSBackUpCheck = new ui::CheckBox(txtGet(1852, 1), NetSFrame);
  SetTwipsGeometry(netSBackUpCheck, 240, 960, 4815, 285);
  netSIPsLab[0] = AddLabel(NetSFrame, QString(), 240, 1380, 4815, 255);
  netSIPsLab[1] = AddLabel(NetSFrame, QString(), 480, 1650, 4575, 720);
  netSIPsLab[1]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Lets the user copy an address to pass on to others.
  netSIPsLab[1]->setTextInteractionFlags(Qt::TextSelectableByMouse);
  netSLab = AddLabel(NetSFrame, txtGet(1866, 1), 240, 2400, 4815, 480);
  netSNoLoginLab = AddLabel(NetSFrame, txtGet(1990, 5), 240, 2880, 4815, 420);
  netSNoLoginLab->setStyleSheet(QStringLiteral("color: #a03000;"));
  NetSLinkLab[0] = AddLink(NetSFrame, txtGet(2550, 3), 240, 3360, 2500);
  NetSLinkLab[0]->onClick = [] {
    if (auto* main = qobject_cast<MainForm*>(CHosts().mainWindow ? CHosts().mainWindow() : nullptr))
      main->ShowDatabaseProps(1);
  };
  NetSLinkLab[1] = AddLink(NetSFrame, txtGet(2550, 2), 3000, 3360, 2055);
  NetSLinkLab[1]->setAlignment(Qt::AlignRight);
  NetSLinkLab[1]->onClick = [] { ShowHelpTopic("net.htm"); };
}

void WizardForm::PrepareShare() {
  using namespace wizard_form_detail;
  Engine& e = Eng();
  // The check box starts from the choice stored in the open database's properties.
  netSBackUpCheck->setValue(ParGetNum(e.HeadData.props, "net_backup") != 0 ? 1 : 0);
  // The addresses connecting copies can use: the one address the share will listen on
  // (network.ini's share_address), or every address of this computer.
  const std::string bind = net::NetModule::Instance().ShareAddressSetting();
  QString lines;
  if (bind != "0.0.0.0") {
    lines = Q(bind);
  } else {
    std::string ips(5000, ' ');
    const int32_t capacity = static_cast<int32_t>(ips.size());
    const int32_t length = ffGetComputerIPs(ips.data(), &capacity);
    // The call fills the buffer and returns the length used. The clamp keeps a negative or too
    // large length from resizing the string wrongly.
    ips.resize(static_cast<size_t>(std::clamp(length, 0, capacity)));
    lines = Q(TrimBlanks(ips));
    lines.replace(QLatin1Char('|'), QStringLiteral("\r\n"));
  }
  // Several addresses arrive joined by bars and become separate lines, so a line break in the text
  // means more than one and picks the first heading; a single address picks the second.
  netSIPsLab[0]->setText(txtGet(1862, lines.contains(QLatin1Char('\n')) ? 0 : 1));
  netSIPsLab[1]->setText(lines);
  // Without logins anyone who reaches the port can use the database: say so.
  netSNoLoginLab->setVisible(e.userCount == 0);
}

bool WizardForm::FinishShare() {
  using namespace wizard_form_detail;
  Engine& e = Eng();
  // The port is checked first, so a wrong one stops the run before a backup is made.
  const int32_t port = PortFromText(B(netSPort->currentText()));
  if (port == 0) {
    ShowMessageBox(txtGet(1990, 4), kMbWarning);
    return false;
  }
  // The backup comes before the share starts, so it holds the state from before other copies can
  // connect.
  if (netSBackUpCheck->Value() == 1) e.neMakeTempBackup();
  net::NetModule& net = net::NetModule::Instance();
  // Entries left from an earlier share must not appear as clients of this one.
  net.ClientTable.clear();
  // The address comes from the same setting PrepareShare displayed, not from a field on the page;
  // the user can change just the port here.
  return net.netShare(port, net.ShareAddressSetting());
}

}  // namespace qen
