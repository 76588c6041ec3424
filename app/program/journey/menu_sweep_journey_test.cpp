// Every entry of the main window's menu bar, chosen once each: from the sample database and
// from a house the new-database wizard made, each top menu a test of its own. Each entry is
// chosen the way a user chooses it (its menus opened on the way, and it only when it shows
// enabled) in a program started afresh on a fresh copy of the database, with every box,
// question, file dialog and modal window it opens closed unanswered (as Escape closes it),
// and the links it opens caught. What the user then sees is compared with what they saw
// before: an entry that crashes fails (the sanitized run makes every fault of memory a
// crash), and so does one that showed and changed nothing, unless it is one of the few
// that by their nature show nothing in that state (the table below says why).
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QUrl>

#include <set>

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace menu_sweep_journey_test_detail {

enum class Start { Sample, House };

// One sweep: a database and a top menu of the menu bar (its object name).
struct Sweep {
  Start start;
  const char* menu;
};

// The entries that by their nature show nothing in the state a fresh start leaves: the
// databases where they do (a mask of Start), the entry's object name, and why.
constexpr int kSample = 1, kHouse = 2;
struct Quiet {
  int starts;
  const char* entry;
  const char* why;
};
const Quiet kShowsNothing[] = {
    {kSample | kHouse, "mnuMainField2(0)", "the name already is the main field of the record shown"},
    {kSample | kHouse, "mnuRecOp(4)",
     "the record's values become the defaults of its form's new records: seen when the next one is added"},
    {kSample | kHouse, "mnuLang2(0)", "English is the only language, and the one in use"},
    {kSample | kHouse, "mnuLV_TS(2)", "the folder's own table sheet, ticked: the folder shows with it already"},
    {kSample, "mnuSubRootSort(1)", "the guests' two sub-folders already stand from Z to A"},
};

int MaskOf(Start start) { return start == Start::Sample ? kSample : kHouse; }

// Why the entry shows nothing by its nature in this database; empty when it must show
// something.
QString WhyQuiet(Start start, const QString& entry) {
  for (const Quiet& q : kShowsNothing)
    if ((q.starts & MaskOf(start)) != 0 && entry == QLatin1String(q.entry)) return QString::fromUtf8(q.why);
  return QString();
}

// Catches the links the program hands to the desktop (the browser, the mail program).
class LinkCatcher : public QObject {
  Q_OBJECT
 public:
  QStringList opened;
 public slots:
  void open(const QUrl& url) { opened << url.toString(); }
};

// A leaf entry of the menu bar: its object name and its way ("File > Import and export >
// Import resource...").
struct Entry {
  QString name;
  QString way;
};

class MenuSweepJourney : public JourneyTest, public ::testing::WithParamInterface<Sweep> {
 protected:
  // A copy of the database to start from, made once per test; each entry gets a fresh copy
  // of it.
  void MakeTheDatabase() {
    pristine_ = dir_.filePath(QStringLiteral("pristine.qen"));
    working_ = documents_ + QStringLiteral("Sweep.qen");
    if (GetParam().start == Start::Sample) {
      ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Quenmain/example.qen"),
                              pristine_));
    } else {
      const QString house = documents_ + QStringLiteral("Pension.qen");
      NewLodgingDatabase(house);
      if (HasFatalFailure()) return;
      // Closed as the program ends, so that the file holds all the wizard made.
      ASSERT_TRUE(window_->QueryUnload());
      window_.reset();
      QCoreApplication::processEvents();
      ASSERT_TRUE(QFile::copy(house, pristine_));
    }
    QFile(pristine_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }

  // The program started anew, as a new process would, on a fresh copy of the database.
  void FreshStart() {
    if (window_ && !window_->closed()) {
      platform::dialogs::ScriptedAnswers closing;  // a question on the way out is closed
      window_->QueryUnload();
    }
    window_.reset();
    QCoreApplication::processEvents();
    EndTheRunAsMainDoes();
    ForgetProgramState();
    QFile::remove(working_);
    ASSERT_TRUE(QFile::copy(pristine_, working_));
    QFile(working_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    StartProgramAsMainDoes({working_});
    ASSERT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();
    // What the start put off to its first turns of the event loop (the record bar's note)
    // is done before the user looks.
    QTest::qWait(50);
  }

  // The leaf entries of the top menu that show enabled, each menu told it is about to show
  // as it opens; sub-menus that open are walked.
  static void Leaves(QMenu& menu, const QString& way, std::vector<Entry>& out) {
    emit menu.aboutToShow();
    for (QAction* a : menu.actions()) {
      if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
      const QString caption = a->text().remove(QLatin1Char('&'));
      if (QMenu* sub = a->menu()) {
        if (sub->isEnabled()) Leaves(*sub, way + QStringLiteral(" > ") + caption, out);
        continue;
      }
      out.push_back({a->objectName(), way + QStringLiteral(" > ") + caption});
    }
  }

  std::vector<Entry> EntriesOf(const QString& topMenu) {
    std::vector<Entry> entries;
    auto* menu = window_->findChild<QMenu*>(topMenu);
    if (menu == nullptr) {
      ADD_FAILURE() << "no menu " << topMenu.toStdString();
      return entries;
    }
    EXPECT_TRUE(Unreachable(menu->menuAction()).isEmpty()) << Unreachable(menu->menuAction()).toStdString();
    Leaves(*menu, menu->title().remove(QLatin1Char('&')), entries);
    return entries;
  }

  // What the user sees of the main window, as text: its title, the widgets that show with
  // their places and contents, the marks of the menus' entries, the status bar's hint, the
  // folder and record shown, the focus and the clipboard.
  QString Look() const {
    QStringList parts;
    parts << QStringLiteral("title ") + window_->windowTitle();
    parts << QStringLiteral("closed ") + QString::number(window_->closed());
    parts << QStringLiteral("hint ") + StatusBar().StatusText;
    const Engine& e = Eng();
    parts << QStringLiteral("database %1 folder %2 record %3 form %4")
                 .arg(e.NoDatabaseOpen ? QStringLiteral("none") : DatabaseFile())
                 .arg(e.RootNow.id)
                 .arg(e.RecordNow.id)
                 .arg(e.RecordNow.formId);
    QStringList subFolders;
    for (const int32_t id : e.RootNow.subFolderIds) subFolders << QString::number(id);
    parts << QStringLiteral("sub-folders ") + subFolders.join(QLatin1Char(','));
    parts << QStringLiteral("beeps ") + QString::number(window_->BeepCount);
    // The menus as the user finds them when opening each in turn.
    if (!window_->closed()) {
      for (QAction* top : window_->menuBar()->actions())
        if (top->menu() != nullptr) MenuText(*top->menu(), parts);
    }
    if (!window_->closed()) {
      for (QWidget* w : window_->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window_.get()) || qobject_cast<QMenu*>(w) != nullptr) continue;
        QString line = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        // A label's text is what shows of it (a label fitted to its text shows the same text
        // in a box of another size).
        if (auto* label = qobject_cast<QLabel*>(w)) line += QLatin1Char(' ') + label->text();
        else line += QStringLiteral(" %1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
        if (auto* line_ = qobject_cast<QLineEdit*>(w)) line += QLatin1Char(' ') + line_->text();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) line += QLatin1Char(' ') + plain->toPlainText();
        if (auto* rich = qobject_cast<QTextEdit*>(w)) line += QLatin1Char(' ') + rich->toPlainText();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
          line += QLatin1Char(' ') + button->text() + QString::number(button->isChecked());
        if (auto* combo = qobject_cast<QComboBox*>(w)) line += QLatin1Char(' ') + combo->currentText();
        if (auto* tabs = qobject_cast<QTabBar*>(w)) line += QLatin1Char(' ') + QString::number(tabs->currentIndex());
        if (auto* stack = qobject_cast<QStackedWidget*>(w)) line += QLatin1Char(' ') + QString::number(stack->currentIndex());
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) line += QLatin1Char(' ') + TreeText(*tree);
        if (auto* table = qobject_cast<QTableView*>(w)) line += QLatin1Char(' ') + TableText(*table);
        parts << line;
      }
    }
    if (QWidget* focus = QApplication::focusWidget()) parts << QStringLiteral("focus ") + focus->objectName();
    parts << QStringLiteral("clipboard ") + QApplication::clipboard()->text();
    return parts.join(QLatin1Char('\n'));
  }

  static void MenuText(QMenu& menu, QStringList& parts) {
    emit menu.aboutToShow();
    for (QAction* a : menu.actions()) {
      parts << QStringLiteral("entry %1 \"%2\" %3%4%5").arg(a->objectName(), a->text())
                   .arg(a->isVisible() ? QStringLiteral(" shown") : QString())
                   .arg(a->isEnabled() ? QStringLiteral(" enabled") : QString())
                   .arg(a->isChecked() ? QStringLiteral(" marked") : QString());
      if (a->menu() != nullptr && a->isVisible()) MenuText(*a->menu(), parts);
    }
  }

  static QString TreeText(const QTreeWidget& tree) {
    QString text;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      text += QStringLiteral("|%1%2%3%4").arg(QString(depth, QLatin1Char('.')), item->text(0))
                  .arg(item->isExpanded() ? QStringLiteral("+") : QString())
                  .arg(item == tree.currentItem() ? QStringLiteral("*") : QString());
      for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return text;
  }

  static QString TableText(const QTableView& table) {
    const QAbstractItemModel* model = table.model();
    if (model == nullptr) return QString();
    QString text = QStringLiteral("%1x%2 at %3,%4").arg(model->rowCount()).arg(model->columnCount())
                       .arg(table.currentIndex().row()).arg(table.currentIndex().column());
    for (int col = 0; col < model->columnCount(); ++col) text += QLatin1Char('|') + model->headerData(col, Qt::Horizontal).toString();
    for (int row = 0; row < std::min(model->rowCount(), 30); ++row)
      for (int col = 0; col < model->columnCount(); ++col) text += QLatin1Char('|') + model->index(row, col).data().toString();
    return text;
  }

  // The visible windows beside the main window.
  std::set<QWidget*> OtherWindows() const {
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != window_.get() && w->isVisible() && qobject_cast<QMenu*>(w) == nullptr) shown.insert(w);
    return shown;
  }

  // Chooses the entry in a fresh start and says what the user saw; empty when nothing.
  QString ChooseAndSee(const Entry& entry) {
    FreshStart();
    if (HasFatalFailure()) return QStringLiteral("(no start)");
    QAction* action = ActionNamed(entry.name);
    const QString why = Unreachable(action);
    if (!why.isEmpty()) {
      ADD_FAILURE() << entry.way.toStdString() << " cannot be chosen in a fresh start: " << why.toStdString();
      return QStringLiteral("(unreachable)");
    }
    const QString before = Look();
    const std::set<QWidget*> windowsBefore = OtherWindows();
    QStringList seen;

    LinkCatcher links;
    for (const char* scheme : {"http", "https", "mailto", "file"})
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &links, "open");
    // A modal window or pop-up menu run by itself, not through the program's dialogs, is
    // closed as Escape closes it.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&seen] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        seen << QStringLiteral("pop-up ") + QString::fromLatin1(popup->metaObject()->className());
        popup->close();
      }
      if (QWidget* modal = QApplication::activeModalWidget()) {
        seen << QStringLiteral("modal window ") + QString::fromLatin1(modal->metaObject()->className());
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
      }
    });
    closer.start();
    {
      platform::dialogs::ScriptedAnswers closing;  // nothing answered: each box closed
      action->trigger();
      QCoreApplication::processEvents();
      QTest::qWait(30);
      for (const auto& shown : closing.Log()) {
        static const char* const kKinds[] = {"message", "prompt", "open dialog", "save dialog", "window"};
        seen << QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(kKinds[static_cast<int>(shown.kind)]), shown.title,
                                                shown.text.left(80));
      }
    }
    closer.stop();
    for (const char* scheme : {"http", "https", "mailto", "file"})
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    for (const QString& link : links.opened) seen << QStringLiteral("link ") + link;
    for (QWidget* w : OtherWindows()) {
      if (windowsBefore.count(w) != 0) continue;
      seen << QStringLiteral("window ") + QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                  w->windowTitle();
      w->close();
    }
    QCoreApplication::processEvents();
    if (window_->closed()) {
      seen << QStringLiteral("the program ended");
    } else {
      const QString after = Look();
      if (after != before) seen << QStringLiteral("the main window changed: ") + FirstDifference(before, after);
    }
    return seen.join(QStringLiteral("; "));
  }

  static QString FirstDifference(const QString& before, const QString& after) {
    const QStringList a = before.split(QLatin1Char('\n')), b = after.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
      if (a.value(i) != b.value(i)) return a.value(i).left(120) + QStringLiteral(" -> ") + b.value(i).left(120);
    return QString();
  }

  QString pristine_, working_;
};

TEST_P(MenuSweepJourney, EveryEntryOfTheMenuShowsSomethingAndNoneCrashes) {
  const Sweep sweep = GetParam();
  MakeTheDatabase();
  if (HasFatalFailure()) return;
  FreshStart();
  if (HasFatalFailure()) return;
  const std::vector<Entry> entries = EntriesOf(QString::fromLatin1(sweep.menu));
  ASSERT_FALSE(entries.empty()) << sweep.menu << " offers no entry";
  for (const Entry& entry : entries) {
    const QString seen = ChooseAndSee(entry);
    if (HasFatalFailure()) return;
    std::cout << "  " << entry.way.toStdString() << " (" << entry.name.toStdString() << "): "
              << (seen.isEmpty() ? std::string("nothing") : seen.toStdString()) << "\n";
    const QString why = WhyQuiet(sweep.start, entry.name);
    if (seen.isEmpty() && why.isEmpty())
      ADD_FAILURE() << entry.way.toStdString() << " (" << entry.name.toStdString() << ") showed and changed nothing";
    // The table of quiet entries stays true: one that shows something now leaves it.
    if (!seen.isEmpty() && !why.isEmpty())
      ADD_FAILURE() << entry.name.toStdString() << " is listed as showing nothing (" << why.toStdString()
                    << ") but showed: " << seen.toStdString();
    // The entries that end the program or close the database do what they say.
    if (entry.name == QLatin1String("mnuQuit")) {
      EXPECT_TRUE(window_->closed()) << "File > Quit left the program running";
    }
    if (entry.name == QLatin1String("mnuFile2(3)")) {
      EXPECT_TRUE(Eng().NoDatabaseOpen) << "File > Close database left the database open";
    }
  }
  FreshStart();
  if (HasFatalFailure()) return;
  Picture(*window_, QStringLiteral("MainForm"),
          QStringLiteral("sweep_%1_%2").arg(sweep.start == Start::Sample ? QStringLiteral("sample") : QStringLiteral("house"),
                                            QString::fromLatin1(sweep.menu)));
}

const Sweep kSweeps[] = {
    {Start::Sample, "mnuFile"}, {Start::Sample, "mnuMod"},  {Start::Sample, "mnuAdd"},
    {Start::Sample, "mnuRecord"}, {Start::Sample, "mnuFolder"}, {Start::Sample, "mnuREp"},
    {Start::Sample, "mnuView"}, {Start::Sample, "mnuOpt"},  {Start::Sample, "mnuHelp"},
    {Start::House, "mnuFile"},  {Start::House, "mnuMod"},   {Start::House, "mnuAdd"},
    {Start::House, "mnuRecord"}, {Start::House, "mnuFolder"}, {Start::House, "mnuREp"},
    {Start::House, "mnuView"},  {Start::House, "mnuOpt"},   {Start::House, "mnuHelp"},
};

void PrintTo(const Sweep& sweep, std::ostream* out) {
  *out << (sweep.start == Start::Sample ? "the sample, " : "a new house, ") << sweep.menu;
}

INSTANTIATE_TEST_SUITE_P(MenuSweep, MenuSweepJourney, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                           return std::string(info.param.start == Start::Sample ? "Sample_" : "House_") +
                                  info.param.menu;
                         });

}  // namespace menu_sweep_journey_test_detail
}  // namespace qen::test

#include "menu_sweep_journey_test.moc"
