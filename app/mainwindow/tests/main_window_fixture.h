// Shared set-up of the main window's tests: a private program folder (the language texts
// of the source tree and the sample database the build made), a private user data folder,
// the hosts as the program registers them, and scripted dialog answers.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "app/commands/commands_hosts.h"
#include "app/commands/progress.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/core/status_bar.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/startup.h"
#include "app/scripts/action_runner.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/menus.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {

// Hands each step of the main window's please-wait display to `watch` after the window has
// shown it. When the watch ends, the display, the clocks a test paced it by (the display's
// and the scripts') and its state are as the program had them, whatever the test left.
class ProgressWatch {
 public:
  using Step = std::function<void(ProgressView, double, const std::string&)>;
  explicit ProgressWatch(Step watch) : show_(CHosts().progressView) {
    EXPECT_TRUE(show_) << "the window shows no please-wait display";
    CHosts().progressView = [this, watch = std::move(watch)](ProgressView step, double percent,
                                                             const std::string& caption) {
      if (show_) show_(step, percent, caption);
      watch(step, percent, caption);
    };
  }
  ~ProgressWatch() {
    CHosts().progressView = show_;
    SetProgressClock(nullptr);
    ScriptRun().clock = nullptr;
    ResetProgress();
  }
  ProgressWatch(const ProgressWatch&) = delete;
  ProgressWatch& operator=(const ProgressWatch&) = delete;

 private:
  Step show_;
};

// The id of the first folder with the name (a walk from the top); 0 when none.
inline int32_t FolderNamed(const std::string& name) {
  RootRecord top;
  Eng().neLoadRoot(kTopFolderId, top, false, true);
  std::vector<int32_t> todo = top.subFolderIds;
  while (!todo.empty()) {
    const int32_t id = todo.back();
    todo.pop_back();
    RootRecord f;
    Eng().neLoadRoot(id, f, false, true);
    if (f.name == name) return id;
    todo.insert(todo.end(), f.subFolderIds.begin(), f.subFolderIds.end());
  }
  return 0;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::app();
    ASSERT_TRUE(dir_.isValid());
    // Program folder: the texts of the source tree and the samples of the build.
    program_ = dir_.filePath("program") + "/";
    QDir().mkpath(program_ + "Texts");
    QDir().mkpath(program_ + "Quenmain");
    QDir().mkpath(program_ + "data");
    for (const QString& name : QDir(QStringLiteral(QEN_SOURCE_DIR "/data")).entryList(QDir::Files)) {
      QFile::copy(QStringLiteral(QEN_SOURCE_DIR "/data/") + name, program_ + "data/" + name);
    }
    for (const QString& name : QDir(QStringLiteral(QEN_SOURCE_DIR "/Texts")).entryList(QDir::Files)) {
      QFile::copy(QStringLiteral(QEN_SOURCE_DIR "/Texts/") + name, program_ + "Texts/" + name);
    }
    QFile::copy(QStringLiteral(QEN_SOURCE_DIR "/Quenmain/options.ini"), program_ + "Quenmain/options.ini");
    QFile::copy(QStringLiteral(QEN_SOURCE_DIR "/Quenmain/soft_eng.txt"), program_ + "Quenmain/soft_eng.txt");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/Quenmain/example.qen",
                            program_ + "Quenmain/example.qen"))
        << "the build makes the sample database (target qen_sample_databases)";
    qputenv("XDG_DATA_HOME", dir_.filePath("userdata").toUtf8());
    ForgetProgramState();
  }

  // The state a program in a new process starts from, with this test's folders: default
  // settings, the language texts, no hosts, no database.
  void ForgetProgramState() {
    SetProgramFolder(program_);
    ResetUserDataFolder();
    Settings() = ProgramSettings();
    // No hint of an earlier window stays on this one's status bar.
    StatusBar() = StatusBarState{};
    txtLoad(program_ + "Texts/main_eng.txt", false);
    Hosts() = EngineHosts{};
    Eng().CloseStoreFile();
    Eng().ResetTables();
    Eng().NoDatabaseOpen = true;
  }

  void TearDown() override {
    if (window_ && !window_->closed()) window_->QueryUnload();
    window_.reset();
    Eng().CloseStoreFile();
    Hosts() = EngineHosts{};
    EXPECT_EQ(answers_.Remaining(), 0) << "scripted answers left over";
    EXPECT_EQ(answers_.Unanswered(), 0) << "a box came up that the test did not answer";
    for (const auto& shown : answers_.Log()) {
      if (!shown.answered) ADD_FAILURE() << "unanswered: " << shown.text.toStdString();
    }
  }

  // A writable copy of the sample database named `name` in the test's folder; empty when
  // it could not be made.
  QString CopyOfSample(const char* name = "hotel.qen") const {
    const QString copy = dir_.filePath(name);
    if (!QFile::copy(program_ + "Quenmain/example.qen", copy)) return QString();
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return copy;
  }

  // A second language in the program folder, `main_<code>.txt` with the English tips: the
  // English texts named `caption` on their first line, each (from, to) of `changes` made
  // (every `from` must stand in the English file).
  void AddLanguage(const char* code, const char* caption,
                   std::initializer_list<std::pair<const char*, const char*>> changes) {
    QFile english(program_ + "Texts/main_eng.txt");
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    QByteArray texts = english.readAll();
    english.close();
    texts.replace("[English]", QByteArray("[") + caption + "]");
    for (const auto& [from, to] : changes) {
      ASSERT_TRUE(texts.contains(from)) << from;
      texts.replace(from, to);
    }
    QFile out(program_ + "Texts/main_" + code + ".txt");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(texts);
    out.close();
    ASSERT_TRUE(QFile::copy(program_ + "Texts/tips_eng.txt", program_ + "Texts/tips_" + code + ".txt"));
  }

  // The window of a start without a database, shown, opens `path` through File > Open.
  void ShowAndOpenThroughTheFileMenu(const QString& path) {
    window_->resize(1100, 720);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    answers_.Add(platform::dialogs::Answer::Files({path}));
    c().array("mnuFile2")->item(1)->click();
    ASSERT_FALSE(Eng().NoDatabaseOpen);
  }

  // A copy of the sample database, opened in a started window.
  void StartWithSample() {
    const QString copy = CopyOfSample();
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(StartUp({copy}, window_));
    ASSERT_FALSE(Eng().NoDatabaseOpen);
    window_->resize(1100, 720);
  }

  // The sample in a window on screen; the table slot of the shown record's form, 0 when the
  // start failed.
  size_t ShowSampleOnScreen() {
    StartWithSample();
    if (HasFatalFailure()) return 0;
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) return 0;
    return static_cast<size_t>(Eng().FindFormIndex(Eng().RecordNow.formId) + 1);
  }

  // Adds a group (groupId, groupName) with the given rights level to the database's table.
  static void AddGroup(int32_t groupId, int16_t level, const std::string& groupName) {
    Engine& e = Eng();
    DbGroup group;
    group.id = groupId;
    group.accessLevel = level;
    group.name = groupName;
    e.Groups.resize(static_cast<size_t>(e.groupCount));
    e.Groups.push_back(group);
    ++e.groupCount;
  }

  // Logs in as a new user (userId, userName) of a new group (groupId, groupName) with the
  // given rights level.
  static void LogInAsNewUser(int32_t groupId, int16_t level, const char* groupName, int32_t userId,
                             const char* userName) {
    Engine& e = Eng();
    AddGroup(groupId, level, groupName);
    DbUser user;
    user.id = userId;
    user.groupId = groupId;
    user.name = userName;
    user.active = 1;
    e.Users.resize(static_cast<size_t>(e.userCount));
    e.Users.push_back(user);
    e.CurrentUserIndex = e.userCount++;
  }

  // Moves the database's first user, without a password, into a new group (groupId,
  // groupName) with the given rights level and logs them in the way the program does, so
  // that the login's own updates (menus, rights) run. False when the login fails.
  static bool LogInFirstUserWithLevel(int32_t groupId, int16_t level, const std::string& groupName) {
    Engine& e = Eng();
    AddGroup(groupId, level, groupName);
    e.Users[0].groupId = groupId;
    e.Users[0].password.clear();
    e.Users[0].active = 1;
    e.Users[0].loggedIn = false;
    return e.neLogin();
  }

  MainFormControls& c() { return window_->controls(); }

  QTemporaryDir dir_;
  QString program_;
  platform::dialogs::ScriptedAnswers answers_;
  std::unique_ptr<MainForm> window_;
};

}  // namespace qen::test
