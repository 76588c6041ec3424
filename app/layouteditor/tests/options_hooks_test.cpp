// Where the editor meets the program's options dialog: the template properties go to its
// report style pages when the program registered them, and the settings command opens the
// editor's own page and takes the grid it leaves in the settings.
#include <gtest/gtest.h>
#include <QAction>

#include "app/commands/commands_hosts.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/layouteditor/tests/editor_fixture.h"
#include "app/mainwindow/main_window_hosts.h"

namespace qen::test {
namespace {

class EditorOptionsHooksTest : public EditorTest {
 protected:
  void TearDown() override {
    CHosts().reportStyleDialog = nullptr;
    WindowHosts().showOptions = nullptr;
    Settings() = saved_;
    EditorTest::TearDown();
  }
  ProgramSettings saved_ = Settings();
};

TEST_F(EditorOptionsHooksTest, TemplatePropertiesGoToTheReportStylePages) {
  const int t = OpenSample();
  layouteditor::Questions().templateProperties = layouteditor::DefaultQuestions().templateProperties;
  std::string shownName, shownProps;
  CHosts().reportStyleDialog = [&](std::string& name, std::string& props, int32_t) {
    shownName = name;
    shownProps = props;
    name = "Fruit by group";
    ParSet(props, "is_system", "1");
    return true;
  };
  const std::string before = TemplateProps(t);
  window_->RunCommand("props");
  const LayoutTemplate& tmpl = Eng().LayoutTemplates[static_cast<size_t>(t)];
  EXPECT_EQ(shownName, "Fruit list");
  EXPECT_EQ(shownProps, before);
  EXPECT_EQ(tmpl.name, "Fruit by group");
  EXPECT_EQ(ParGet(tmpl.props, "is_system"), "1");

  // Cancelled pages change nothing.
  CHosts().reportStyleDialog = [](std::string& name, std::string&, int32_t) {
    name = "Other";
    return false;
  };
  window_->RunCommand("props");
  EXPECT_EQ(tmpl.name, "Fruit by group");
}

TEST_F(EditorOptionsHooksTest, TheSettingsCommandTakesTheGridOfTheEditorsPage) {
  OpenSample();
  int opened = -1;
  WindowHosts().showOptions = [&opened](int mode) {
    opened = mode;
    Settings().LayoutGridShown = true;
    Settings().LayoutGridStep = 283.5;
  };
  auto* settings = window_->findChild<QAction*>("mnuSettings");
  ASSERT_NE(settings, nullptr);
  settings->trigger();
  EXPECT_EQ(opened, 2);
  EXPECT_DOUBLE_EQ(M().gridStep, 283.5);
  WindowHosts().showOptions = [](int) { Settings().LayoutGridShown = false; };
  settings->trigger();
  EXPECT_EQ(M().gridStep, 0);
}

}  // namespace
}  // namespace qen::test
