// The program's start registers an answer for every upward call: an entry left empty is
// either on the list of calls whose caller copes without it, or waits for a named window
// and then says so in a message box. Nothing is silently skipped.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "app/commands/commands_hosts.h"
#include "app/core/messages.h"
#include "app/engine/button_bar_text.h"
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/program/host_tables.h"
#include "app/program/program_start.h"
#include "app/program/tests/program_fixture.h"
#include "app/program/waiting_windows.h"
#include "app/scripts/action_text.h"
#include "app/wizards/wizard_paint.h"
#include "platform/testing/loaded_libraries.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {
namespace program_start_test_detail {

std::string Key(const char* table, const char* name) { return std::string(table) + "." + name; }

using ProgramStartTest = ProgramTest;

TEST_F(ProgramStartTest, EveryUpwardCallIsAnsweredOrNamedOnAnExplicitList) {
  StartProgramWithSample();
  const std::vector<HostEntry> entries = AllHostEntries();
  std::set<std::string> known;
  for (const HostEntry& e : entries) known.insert(Key(e.table, e.name));

  std::set<std::string> fallback;
  for (const FallbackEntry& f : FallbackEntries()) {
    EXPECT_TRUE(known.count(Key(f.table, f.name))) << "no such entry: " << Key(f.table, f.name);
    EXPECT_TRUE(fallback.insert(Key(f.table, f.name)).second) << "listed twice: " << Key(f.table, f.name);
  }
  for (const WaitingEntry& w : WaitingEntries()) {
    EXPECT_TRUE(known.count(Key(w.table, w.name))) << "no such entry: " << Key(w.table, w.name);
    EXPECT_FALSE(fallback.count(Key(w.table, w.name))) << "on both lists: " << Key(w.table, w.name);
  }
  for (const HostEntry& e : entries) {
    const std::string key = Key(e.table, e.name);
    if (!e.filled && !fallback.count(key)) {
      ADD_FAILURE() << key << " is empty after the program's start: register its answer where it lives, or, "
                    << "while its window is not built, put it on the waiting list (app/program/waiting_windows.cpp)";
    }
    if (e.filled && fallback.count(key)) {
      ADD_FAILURE() << key << " is answered now: take it off the list of entries left empty";
    }
  }
  for (const WaitingEntry& w : WaitingEntriesFoundFilled()) {
    ADD_FAILURE() << Key(w.table, w.name) << " is answered now (" << w.window << "): take it off the waiting list";
  }
}

// Each upward entry has one answer: a registration that sets an entry another one had
// already answered would silently win over it (the later one decides what the user gets).
// The libraries of rare tasks (mail, document packages, transfers, scanners, sound, SQLite
// tables, spelling, printing) and the many they bring are loaded by their first use, not by
// the start with a database open.
// The main window shows the edition's icon, the one the wizard windows show.
TEST_F(ProgramStartTest, TheMainWindowWearsTheEditionsIcon) {
  StartProgramWithSample();
  ASSERT_FALSE(window_->windowIcon().isNull());
  EXPECT_EQ(window_->windowIcon().cacheKey(), EditionIcon().cacheKey());
}

TEST_F(ProgramStartTest, StartsWithoutTheLibrariesOfRareTasks) {
  StartProgramWithSample();
  for (const char* library : {"libQt6Network", "libzip", "libcrypto", "libcurl", "libsane", "libQt6Multimedia",
                              "libsqlite3", "libhunspell"})
    EXPECT_FALSE(qen::testing::LibraryLoaded(library)) << library;
#ifndef QEN_SANITIZED_BUILD  // a sanitized build links the printing library from the start
  EXPECT_FALSE(qen::testing::LibraryLoaded("libQt6PrintSupport"));
#endif
}

TEST_F(ProgramStartTest, NoRegistrationReplacesAnotherOnesAnswer) {
  StartProgramWithSample();
  for (const std::string& name : HostEntriesSetTwice())
    ADD_FAILURE() << name << " is set by two registrations of the start; keep the one of the window it belongs to";
}

// The database log is not made by the start (the first frame does not show it); the lines
// logged before it is opened are in it when File > Database log opens it, in their order
// and with the time each was logged, and a later line follows them. An error logged before
// it is made opens it with everything logged until then.
TEST_F(ProgramStartTest, TheDatabaseLogMadeOnFirstUseHoldsTheLinesLoggedBeforeWithTheirTimes) {
  StartProgramWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  auto logWindow = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("NetForm")) return w;
    return static_cast<QWidget*>(nullptr);
  };
  EXPECT_EQ(logWindow(), nullptr) << "the start made the database log";
  LogMessage(QStringLiteral("  first line  "), QStringLiteral("Info"));
  const QString firstTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  QTest::qWait(1100);  // the log's times are in seconds: the window comes a second later
  LogMessage(QStringLiteral("second line"), QStringLiteral("Info"));
  EXPECT_EQ(logWindow(), nullptr) << "a plain line made the database log";

  auto* open = window_->findChild<QAction*>(QStringLiteral("mnuDBOpt(2)"));
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isEnabled());
  open->trigger();
  QWidget* log = logWindow();
  ASSERT_NE(log, nullptr) << "File > Database log opened no window";
  EXPECT_TRUE(log->isVisible());
  EXPECT_EQ(log->parentWidget(), window_.get()) << "the log belongs to the main window";
  LogMessage(QStringLiteral("third line"), QStringLiteral("Info"));
  auto* list = log->findChild<QTableWidget*>(QStringLiteral("logList"));
  ASSERT_NE(list, nullptr);
  std::vector<QString> texts;
  for (int row = 0; row < list->rowCount(); ++row) texts.push_back(list->item(row, 2)->text());
  const auto at = [&](const char* text) {
    return std::find(texts.begin(), texts.end(), QString::fromLatin1(text)) - texts.begin();
  };
  ASSERT_LT(at("first line"), list->rowCount()) << "a line logged before the window was made is lost";
  EXPECT_LT(at("first line"), at("second line"));
  EXPECT_LT(at("second line"), at("third line"));
  EXPECT_EQ(list->item(static_cast<int>(at("first line")), 0)->text(), firstTime)
      << "a waiting line took the time the window was made";
  EXPECT_EQ(list->currentRow(), list->rowCount() - 1) << "the newest line is the one selected";
  ui::test::saveGallery(*log, "NetForm", QStringLiteral("after_the_start"));
}

TEST_F(ProgramStartTest, AnErrorLoggedBeforeTheDatabaseLogIsMadeOpensItWithTheLinesBefore) {
  StartProgramWithSample();
  LogMessage(QStringLiteral("a note"), QStringLiteral("Info"));
  LogMessage(QStringLiteral("the disk is full"), QStringLiteral("error"));
  QWidget* log = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("NetForm")) log = w;
  ASSERT_NE(log, nullptr) << "an error made no database log";
  EXPECT_TRUE(log->isVisible()) << "an error is shown at once";
  auto* list = log->findChild<QTableWidget*>(QStringLiteral("logList"));
  ASSERT_NE(list, nullptr);
  ASSERT_GE(list->rowCount(), 2);
  const int last = list->rowCount() - 1;
  EXPECT_EQ(list->item(last - 1, 2)->text(), QStringLiteral("a note"));
  EXPECT_EQ(list->item(last, 2)->text(), QStringLiteral("the disk is full"));
  EXPECT_EQ(list->item(last, 1)->text(), QStringLiteral("Error"));
  EXPECT_EQ(list->item(last, 2)->foreground().color(), QColor(255, 0, 0));
}

// An action's error reaches the database log in the database's letters: the ids and names
// the script wrote ("Müller" is one byte 0xFC in code page 1252) and the paths of the file
// system (UTF-8 on the disk) alike. The action runs from a button of the main window's bar.
TEST_F(ProgramStartTest, ActionErrorsShowInTheDatabaseLogInTheDatabasesLetters) {
  StartProgramWithSample();
  window_->resize(1100, 720);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  const std::string base = files.path().toStdString();  // ASCII: the same in both spellings
  const struct {
    const char* action;
    std::vector<std::string> params;
    QString logged;
  } cases[] = {
      {"deletefiles", {base + "/M\xfcller", "*"},
       QStringLiteral("Error during working with files: -1 Directory doesn't exists: ") + files.path() +
           QStringLiteral("/Müller")},
      {"readfile", {base + "/M\xfcller.txt"},
       QStringLiteral("Error reading file: '") + files.path() + QStringLiteral("/Müller.txt' 53 File not found")},
      {"ufunction", {"M\xfcller"}, QStringLiteral("User function with ID=Müller was not found")},
  };
  answers_.Add(platform::dialogs::Answer::Press(platform::dialogs::kYes));  // file actions, once for this computer
  QWidget* log = nullptr;
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing.action);
    UserButtonBar bar;
    bar.count = 1;
    bar.buttons[0].caption = "Fails";
    bar.buttons[0].action = BuildActionString(failing.action, failing.params);
    BarToHead(bar, Eng().HeadData);
    CHosts().loadUserButtonBar();
    ui::PictureBox* pic = window_->findChild<ui::PictureBox*>(QStringLiteral("ubPic(0)"));
    ASSERT_NE(pic, nullptr);
    const MainForm::ButtonGeometry& g = window_->UserButtonGeometry(0, 0);
    QTest::mouseClick(pic, Qt::LeftButton, {}, QPoint(ui::twipsToPixelsX(g.left + g.width / 2), pic->height() / 2));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("NetForm")) log = w;
    ASSERT_NE(log, nullptr) << "the error opened no database log";
    EXPECT_TRUE(log->isVisible());
    auto* list = log->findChild<QTableWidget*>(QStringLiteral("logList"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->rowCount(), 0);
    EXPECT_EQ(list->item(list->rowCount() - 1, 2)->text(), failing.logged);
  }
  ui::test::saveGallery(*log, "NetForm", QStringLiteral("action_errors"));
}

// Every window the entries waited for has come: nothing waits, so no call of the program can
// end in the message that its window is not there.
TEST_F(ProgramStartTest, NoEntryWaitsForAWindow) {
  StartProgramWithSample();
  for (const WaitingEntry& w : WaitingEntries()) ADD_FAILURE() << w.table << "." << w.name << " waits for " << w.window;
}

}  // namespace program_start_test_detail
}  // namespace qen::test
