// Shared set-up of the property windows' tests: a new database in a private store file
// (the engine's default users and groups), the hosts as the program registers them, and
// scripted answers that must all be used.
#pragma once

#include <gtest/gtest.h>

#include "app/engine/icon_list.h"
#include "app/engine/tests/engine_fixture.h"
#include "app/properties/properties_hosts.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::test {

class PropertiesTest : public EngineTest {
 protected:
  void SetUp() override {
    ui::test::app();
    EngineTest::SetUp();
    RegisterPropertiesWindowHosts();
    ASSERT_TRUE(Eng().neCreateNewDatabase());
    // The session of the principal user, as an open without a login dialog leaves it.
    Eng().CurrentUserIndex = 0;
    Eng().CurrentGroupIndex = 0;
  }

  void TearDown() override {
    EXPECT_EQ(answers_.Remaining(), 0) << "scripted answers left over";
    EXPECT_EQ(answers_.Unanswered(), 0) << "a box came up that the test did not answer";
    EXPECT_TRUE(ui::DialogDriver::takeFailures().isEmpty());
    EngineTest::TearDown();
  }

  // The head as stored: the tables are forgotten and read back from the file.
  static void ReloadHead() {
    Engine& e = Eng();
    e.ResetTables();
    ASSERT_TRUE(e.neLoadHead());
  }

  // Puts a picture file into the library under a fixed name and shows it as the program does
  // once a database holding it is opened. The test's database is made without the program's
  // open, and the one icon list of the program may still hold, under this name, the picture
  // of a database an earlier test opened.
  static void AddNamedIcon(const std::string& file, const std::string& name) {
    Eng().neAddIcon(file, name);
    RefreshIconList(Eng());
  }

  // The texts of the boxes shown so far, in order.
  QStringList BoxTexts() const {
    QStringList texts;
    for (const auto& shown : answers_.Log())
      if (shown.kind == platform::dialogs::Kind::MessageBox) texts << shown.text;
    return texts;
  }

  platform::dialogs::ScriptedAnswers answers_;
};

}  // namespace qen::test
