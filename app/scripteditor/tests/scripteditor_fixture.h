// Shared set-up of the script editor windows' tests: a new database in a private store
// file, the action catalogue of the source tree, the hosts as the program registers
// them, and scripted answers that must all be used.
#pragma once

#include <gtest/gtest.h>

#include <QLocale>

#include "app/commands/commands_hosts.h"
#include "app/commands/commands_window_hosts.h"
#include "app/engine/engine.h"
#include "app/engine/tests/engine_fixture.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/scripteditor/script_editor_state.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/scripteditor_hosts.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/core/property_string.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {

inline std::string Act(const std::string& name, const std::vector<std::string>& params = {}) {
  return BuildActionString(name, params);
}

inline ScriptLine Line(int16_t tip, const std::string& text = std::string(), const std::string& props = std::string()) {
  return ScriptLine{tip, text, props};
}

inline std::string Prop(const std::string& k, const std::string& v) {
  std::string p;
  ParSet(p, k, v);
  return p;
}

class ScriptEditorTest : public EngineTest {
 protected:
  void SetUp() override {
    ui::test::app();
    EngineTest::SetUp();
    ASSERT_TRUE(Eng().neCreateNewDatabase());
    Eng().CurrentUserIndex = 0;
    Eng().CurrentGroupIndex = 0;
    Eng().RecordNow = DbRecord{};
    Eng().RecordNow.id = -1;
    ASSERT_TRUE(LoadActionCatalog(SourceRoot(), "none")) << ActionCatalog().loadError;
    ResetScriptState();
    SHosts() = ScriptHosts{};
    SHosts().sleep = [](int) {};
    CHosts() = CommandsHosts{};
    RegisterCommandsWindowHosts();
    RegisterScriptEditorWindowHosts();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    LineClipboard().clear();
    ClearVarNameLists(EditorVarNameLists());
  }

  void TearDown() override {
    EXPECT_EQ(answers_.Remaining(), 0) << "scripted answers left over";
    EXPECT_EQ(answers_.Unanswered(), 0) << "a box came up that the test did not answer";
    EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
    // A picture shows a shared window; the next test starts with it hidden.
    SharedScriptForm().hide();
    SharedSelectActForm().hide();
    SHosts() = ScriptHosts{};
    CHosts() = CommandsHosts{};
    EngineTest::TearDown();
  }

  QStringList BoxTexts() const {
    QStringList texts;
    for (const auto& shown : answers_.Log())
      if (shown.kind == platform::dialogs::Kind::MessageBox) texts << shown.text;
    return texts;
  }

  platform::dialogs::ScriptedAnswers answers_;
};

}  // namespace qen::test
