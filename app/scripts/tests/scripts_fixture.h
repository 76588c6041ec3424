// What the script tests share: a new database made by the engine, the action catalogue
// loaded, the script state reset, and small builders of actions and script lines.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QLocale>

#include <string>
#include <utility>
#include <vector>

#include "app/core/hosts.h"
#include "app/core/property_string.h"
#include "app/engine/record_operations.h"
#include "app/engine/tests/engine_fixture.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/script_wide.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {

namespace dlg = platform::dialogs;

// The program's log while a test runs: its lines kept for the test to read; the log is the
// program's again when this ends.
struct CapturedLog : LogHost {
  CapturedLog() { SetLogHost(this); }
  ~CapturedLog() override { SetLogHost(nullptr); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  void AddLine(const QString& text, const QString&) override { lines << text; }
  bool IsShown() const override { return true; }
  void Show() override {}
  QStringList lines;
};

// Starts a Python server (code prints "ready <port>" once it listens) serving dir; the port,
// or "" with a failure recorded. The modules come with the project's dependencies.
inline std::string StartPythonServer(QProcess& server, const QString& code, const QString& dir) {
  const QString python = QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  server.start(python, {QStringLiteral("-c"), code, dir});
  if (!server.waitForStarted(5000)) {
    ADD_FAILURE() << "python3 did not start (scripts/install-deps.sh installs it)";
    return {};
  }
  QByteArray line;
  for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
    server.waitForReadyRead(100);
    line += server.readAllStandardOutput();
    if (server.state() != QProcess::Running) break;
  }
  const QList<QByteArray> words = line.trimmed().split(' ');
  if (!line.startsWith("ready") || words.size() != 2) {
    ADD_FAILURE() << "the server did not start: " << line.toStdString() << server.readAllStandardError().toStdString();
    return {};
  }
  return words.at(1).toStdString();
}

inline std::string Act(const std::string& name, std::vector<std::string> p = {}) { return BuildActionString(name, p); }

inline ScriptLine L(int16_t type, const std::string& text = "", const std::string& props = "") { return {type, text, props}; }

inline std::string Script(const std::vector<ScriptLine>& lines) {
  return BuildScriptText(static_cast<int32_t>(lines.size()), lines);
}

inline std::string Props(const std::string& k, const std::string& v) {
  std::string p;
  ParSet(p, k, v);
  return p;
}

inline std::string Python() { return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

class ScriptsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_TRUE(Eng().neCreateNewDatabase());
    Engine& e = Eng();
    e.HeadData.filePath = path_;
    e.RootNow = RootRecord{};
    e.RootNow.id = -1;
    e.RecordNow = DbRecord{};
    e.RecordNow.id = -1;
    e.CurrentUserIndex = -1;
    TheDiskProbes() = DiskProbes{};
    TheDiskProbes().freeSpace = [] { return 1e12; };
    ASSERT_TRUE(LoadActionCatalog(SourceRoot(), "none")) << ActionCatalog().loadError;
    ResetScriptState();
    SHosts() = ScriptHosts{};
    SHosts().sleep = [](int) {};
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    record_.id = -1;
  }
  void TearDown() override {
    SHosts() = ScriptHosts{};
    TheDiskProbes() = DiskProbes{};
    EngineTest::TearDown();
  }
  // A text field of the form, as the designer adds one.
  static void AddTextField(UserForm& form, int32_t id, const std::string& name) {
    FormElement el;
    el.id = id;
    el.kind = kElText;
    el.name = name;
    form.elements.push_back(el);
    form.elementCount = static_cast<int16_t>(form.elements.size());
  }
  std::string Run(const std::string& action) {
    bool stop = false;
    return RunActionStringFor(action, record_, nullptr, vars_, stop);
  }
  std::string Var(const std::string& name) { return GetVarValue(vars_, name, false, false, true); }
  // A record of the database's first form in the top folder.
  int32_t NewRecord(const std::vector<std::pair<int32_t, std::string>>& values = {}) {
    DbRecord r = NewRecordElement(Eng().FormTable[1].id);
    r.folderId = kTopFolderId;
    for (const auto& [f, v] : values) {
      r.fieldIds.push_back(f);
      r.values.push_back(v);
    }
    EXPECT_TRUE(Eng().neWriteRecord(r));
    RootRecord top;
    Eng().neReadRoot(kTopFolderId, top);
    top.recordIds.push_back(r.id);
    Eng().neWriteRoot(kTopFolderId, top);
    Eng().RootCacheIndex.Set(kTopFolderId, -1);
    return r.id;
  }
  DbRecord record_;
  VarStore vars_;
};

}  // namespace qen::test
