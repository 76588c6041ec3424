// The folder info strip: its zones and the folder commands behind a double click.
#include "app/commands/dialog_state.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/picture_box.h"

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

}  // namespace info_strip_test_detail
}  // namespace qen::test
