// The folder info strip: its zones and the folder commands behind a double click.
#include <QAction>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/input_form.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace info_strip_test_detail {

using platform::dialogs::Answer;

TEST(InfoStrip, ZonesFollowTheNameWidth) {
  struct Case {
    double x, y, name;
    const char* zone;
  };
  const Case cases[] = {
      {19, 5, 50, "ico"},    {20, 5, 50, "name"},  {74, 19, 50, "name"}, {75, 19, 50, "col"},
      {5, 20, 50, "info"},   {300, 40, 50, "info"}, {140, 5, 200, "name"}, {140, 5, 10, "col"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InfoStripZone(c.x, c.y, c.name).toStdString(), c.zone) << c.x << "," << c.y << " name " << c.name;
  }
}

TEST_F(MainWindowTest, DoubleClickOnTheTextEditsTheDescriptionAndACancelWritesNothing) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t folder = e.RootNow.id;
  const std::string before = ParGet(e.RootNow.props, "info");
  ASSERT_FALSE(before.empty());
  // A right release sets the zone first; a double click then uses it.
  window_->RootInfPic_MouseUp(1, 40, 30);
  EXPECT_EQ(c().RootInfPic->Tag, "info");
  answers_.Add(Answer::Cancel());
  window_->RootInfPic_DblClick();
  RootRecord stored;
  e.neReadRoot(folder, stored);
  EXPECT_EQ(ParGet(stored.props, "info"), before) << "a cancelled dialog leaves the folder as it was";

  Dialogs().gPresetInputCount = 1;
  Dialogs().gPresetInputText = "Quiet rooms on the top floor";
  EXPECT_TRUE(window_->EditFolderInfo());
  e.neReadRoot(folder, stored);
  EXPECT_EQ(ParGet(stored.props, "info"), "Quiet rooms on the top floor");
  EXPECT_EQ(ParGet(e.RootNow.props, "info"), "Quiet rooms on the top floor");

  window_->RootInfPic_MouseUp(1, 600, 5);
  EXPECT_EQ(c().RootInfPic->Tag, "col");
}

// A double click on the folder's name in the strip asks for the new name under "Name:",
// offering the name the folder has; the tree and the file then hold the name typed. A user
// who may not edit the folder hears so and is asked nothing.
TEST_F(MainWindowTest, DoubleClickOnTheNameAsksForTheFoldersNewName) {
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Engine& e = Eng();
  const int32_t folder = e.RootNow.id;
  const QString before = QString::fromStdString(e.RootNow.name);
  ASSERT_FALSE(before.isEmpty());
  ui::PictureBox& strip = *c().RootInfPic;
  const QPoint onTheName(30, 8);
  QString prompt, offered;
  answers_.Add(Answer::Modal(1, [&](QDialog& d) {
    auto& form = static_cast<InputForm&>(d);
    prompt = form.Label1->text();
    offered = form.Text1->text();
    form.Text1->setText(QStringLiteral("Garden rooms"));
    form.OkButt->click();
  }));
  DoubleClick(&strip, onTheName);
  QCoreApplication::processEvents();
  EXPECT_EQ(prompt, QStringLiteral("Name:"));
  EXPECT_EQ(offered, before);
  RootRecord stored;
  e.neReadRoot(folder, stored);
  EXPECT_EQ(stored.name, "Garden rooms");
  ui::TreeView& tree = *c().MainList;
  ASSERT_NE(tree.Node(tree.SelectedKey()), nullptr);
  EXPECT_EQ(tree.Node(tree.SelectedKey())->text(0), QStringLiteral("Garden rooms"));

  LogInAsNewUser(71, 1, "viewers", 171, "viewer");
  window_->frSetRoot(folder, 0, false);
  const size_t shown = answers_.Log().size();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  DoubleClick(&strip, onTheName);
  QCoreApplication::processEvents();
  ASSERT_EQ(answers_.Log().size(), shown + 1) << "one box: the refusal, and no name asked";
  EXPECT_EQ(answers_.Log().back().kind, platform::dialogs::Kind::MessageBox);
  EXPECT_EQ(answers_.Log().back().text, txtGet(2530, 1).replace("[*]", QStringLiteral("Garden rooms")));
  e.neReadRoot(folder, stored);
  EXPECT_EQ(stored.name, "Garden rooms");
  EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + "/MainForm_renamed_folder.png"));
  e.CurrentUserIndex = -1;
}

// The folder's icon is one command, from the Folder menu as from a double click on the
// strip's icon: a user who may edit the folder (level 2) changes it either way, one who may
// only read it hears why and is shown no picker.
TEST_F(MainWindowTest, TheFolderMenuAndTheStripChangeTheIconUnderTheSameRights) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t folder = e.RootNow.id;
  const auto picker = CHosts().iconPicker;
  int asked = 0;
  CHosts().iconPicker = [&asked](const std::string& key, int16_t, bool) {
    ++asked;
    return key + "x";
  };
  const std::string before = e.RootNow.icon;
  LogInAsNewUser(72, 2, "editors", 172, "editor");
  window_->frSetRoot(folder, 0, false);
  window_->findChild<QAction*>(QStringLiteral("mnuRootAct(2)"))->trigger();
  RootRecord stored;
  ASSERT_TRUE(e.neReadRoot(folder, stored));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(stored.icon, before + "x") << "level 2 may change the icon from the menu";
  window_->RootInfPic_MouseUp(1, 5, 5);
  window_->RootInfPic_DblClick();
  ASSERT_TRUE(e.neReadRoot(folder, stored));
  EXPECT_EQ(stored.icon, before + "xx") << "and from the strip";

  LogInAsNewUser(73, 1, "readers", 173, "reader");
  window_->frSetRoot(folder, 0, false);
  for (int road = 0; road < 2; ++road) {
    SCOPED_TRACE(road == 0 ? "menu" : "strip");
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    const size_t shown = answers_.Log().size();
    if (road == 0) {
      window_->findChild<QAction*>(QStringLiteral("mnuRootAct(2)"))->trigger();
    } else {
      window_->RootInfPic_MouseUp(1, 5, 5);
      window_->RootInfPic_DblClick();
    }
    ASSERT_EQ(answers_.Log().size(), shown + 1);
    EXPECT_EQ(answers_.Log().back().kind, platform::dialogs::Kind::MessageBox);
  }
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(e.neReadRoot(folder, stored));
  EXPECT_EQ(stored.icon, before + "xx");
  CHosts().iconPicker = picker;
  e.CurrentUserIndex = -1;
}

}  // namespace info_strip_test_detail
}  // namespace qen::test
