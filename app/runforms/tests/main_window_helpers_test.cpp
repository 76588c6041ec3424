// The main window's query and field menus, the height above the form, and the placing of
// the form area's scroll bars.
#include <QWidget>

#include "app/runforms/main_window_helpers.h"
#include "app/runforms/tests/form_fixture.h"
#include "platform/ui/menus.h"

namespace qen::test {
namespace {

using runforms::FormAreaFrame;
using runforms::ScrollBarPlaces;

// Runs on the engine state that FormFixture sets up. The tests change that state in place and call
// the helpers directly, with menus and plain widgets made on the spot.
class MainWindowHelpersTest : public FormFixture {
 protected:
  // Replaces the engine's query list. Each pair is a name and a nomenu value, and an empty value
  // stores no nomenu entry at all. Ids count up from 100, so the third query gets 102.
  static void SetQueries(const std::vector<std::pair<std::string, std::string>>& namesAndNomenu) {
    DatabaseHead& h = Eng().HeadData;
    h.queryCount = static_cast<int16_t>(namesAndNomenu.size());
    for (size_t i = 0; i < namesAndNomenu.size(); ++i) {
      // Clears the slot first, so a nomenu entry from an earlier call cannot carry over to the new
      // query.
      h.queries[i] = QueryDef{};
      h.queries[i].name = namesAndNomenu[i].first;
      h.queries[i].id = static_cast<int32_t>(100 + i);
      if (!namesAndNomenu[i].second.empty()) ParSet(h.queries[i].props, "nomenu", namesAndNomenu[i].second);
    }
  }
};

TEST_F(MainWindowHelpersTest, QueryItemsFollowTheQueriesAndTheirMenuSetting) {
  ui::Menu menu("Reports");
  ui::MenuArray items(&menu, "-");
  ui::MenuArray fixed(&menu, "-");
  SetQueries({});
  runforms::frSetQueryMenu(items, fixed);
  // Member 0 stays even with no queries, so it can only be hidden.
  EXPECT_FALSE(items(0)->Visible());
  EXPECT_FALSE(fixed(0)->Visible());

  SetQueries({{"Arrivals", ""}, {"Hidden", "1"}, {"Leavers", "0"}, {"Blank", " "}});
  runforms::frSetQueryMenu(items, fixed);
  ASSERT_EQ(items.Count(), 4);
  EXPECT_EQ(items(0)->Caption(), "Arrivals");
  EXPECT_EQ(items(0)->Tag, "100");
  EXPECT_TRUE(items(0)->Visible());
  // Of the four settings tried, only "1" hides an item; none, "0" and a blank leave it visible.
  EXPECT_FALSE(items(1)->Visible());
  EXPECT_TRUE(items(2)->Visible());
  EXPECT_TRUE(items(3)->Visible());
  // The fixed item follows the list: shown while at least one query is visible, hidden when there
  // are none or all are set to nomenu.
  EXPECT_TRUE(fixed(0)->Visible());

  // A removed query leaves its item loaded but hidden.
  SetQueries({{"Arrivals", "1"}, {"Hidden", "1"}});
  runforms::frSetQueryMenu(items, fixed);
  EXPECT_EQ(items.Count(), 4);
  EXPECT_FALSE(items(2)->Visible());
  EXPECT_FALSE(items(3)->Visible());
  EXPECT_FALSE(fixed(0)->Visible());
}

TEST_F(MainWindowHelpersTest, TheFieldMenuListsTheValueFieldsWithTheMainFieldChecked) {
  ui::Menu menu("Main field");
  ui::MenuArray items(&menu, "-");
  const int32_t index = Eng().FindFormIndex(formId_);
  // The second round fills an already filled array and must give the same eleven names, so old
  // items may not pile up.
  for (int round = 0; round < 2; ++round) {
    runforms::frFillFieldMenu(items, index);
    std::vector<std::string> names;
    for (int i = items.LBound(); i <= items.UBound(); ++i) names.push_back(items(i)->Caption().toStdString());
    // Labels, shapes, static images, action buttons and action texts hold no value.
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Born", "Age", "Total", "Home page", "City", "Member", "Notes",
                                               "Hobbies", "Friends", "Photo"}));
    EXPECT_TRUE(items(0)->Checked());
    EXPECT_EQ(items(0)->Tag, QString::number(kName));
    EXPECT_FALSE(items(1)->Checked());
  }
  // No form: member 0 keeps what it had, the rest goes.
  runforms::frFillFieldMenu(items, -1);
  EXPECT_EQ(items.Count(), 1);
  EXPECT_EQ(items(0)->Caption(), "Name");
}

TEST_F(MainWindowHelpersTest, HeightAboveTheFormAndMeasurements) {
  QWidget main;
  auto* bar = new QWidget(&main);
  bar->resize(100, 30);
  auto* tabs = new QWidget(&main);
  tabs->resize(100, 25);
  // Heights come back in twips, 15 to a pixel: 25 pixels give 375. The window is not shown yet, so
  // a part counts unless it was hidden itself. The flag decides whether the bar is added.
  EXPECT_EQ(runforms::frGetPartTabsHeight(false, bar, tabs), 25 * 15);
  EXPECT_EQ(runforms::frGetPartTabsHeight(true, bar, tabs), 30 * 15 + 25 * 15);
  bar->hide();
  tabs->hide();
  EXPECT_EQ(runforms::frGetPartTabsHeight(true, bar, tabs), 0);
  EXPECT_EQ(runforms::frGetPartTabsHeight(true, nullptr, nullptr), 0);

  auto* logo = new QWidget(&main);
  logo->resize(100, 40);
  EXPECT_EQ(runforms::frGetContentTop(true, bar, logo), 30 * 15 + 40 * 15);
  EXPECT_EQ(runforms::frGetContentTop(false, bar, logo), 40 * 15);
  logo->hide();
  EXPECT_EQ(runforms::frGetContentTop(false, bar, logo), 0);
  EXPECT_EQ(runforms::frGetStatusBarHeight(logo), 0);
  // The bar was hidden above, so this passes the tabs, which are hidden too.
  EXPECT_EQ(runforms::frGetStatusBarHeight(bar->isHidden() ? tabs : bar), 0);
  main.resize(300, 200);
  main.show();
  EXPECT_GE(runforms::frGetMainClientArea(main), 0);
  EXPECT_EQ(runforms::MainClientWidth(), 300 * 15);
}

TEST_F(MainWindowHelpersTest, ScrollBarsArePlacedAlongTheAreaOrOutOfSight) {
  // Both bars shown, tabs above the form.
  FormAreaFrame f;
  f.back = QRectF(3000, 600, 9000, 6000);
  f.vWidth = 255;
  f.vVisible = true;
  f.hHeight = 255;
  f.hVisible = true;
  f.tabsHeight = 375;
  ScrollBarPlaces p = runforms::frPlaceMainScrollBars(f);
  // With these numbers h is 5325 and w is 8685; the expected bars are 30 and 60 longer, at 5355
  // and 8745.
  const double h = 6000 - 45 - 255 - 375, w = 9000 - 255 - 60;
  EXPECT_FALSE(p.vOutOfSight);
  EXPECT_EQ(p.vBar, QRectF(3000 + 9000 - 255, 600 + 375, 255, h + 30));
  EXPECT_FALSE(p.hOutOfSight);
  EXPECT_EQ(p.hBar, QRectF(3015, 600 + 6000 - 255 - 50 + 45, w + 60, 255));
  EXPECT_TRUE(p.cornerShown);
  // Unlike the bars, the corner leaves out the area's origin of 3000, 600: it lies at 8745, 5730.
  EXPECT_EQ(p.corner, QPointF(w + 60, h + 30 + 375));

  // Only the horizontal bar: it runs the area's width less three pixels; no corner.
  f.vVisible = false;
  p = runforms::frPlaceMainScrollBars(f);
  EXPECT_EQ(p.hBar.width(), 9000 - 45 + 60);
  EXPECT_FALSE(p.cornerShown);

  // Too low for the horizontal bar (h below 10): it goes out of sight; below 1 the
  // vertical bar goes too.
  f.tabsHeight = 0;
  f.hVisible = false;
  // No tabs and no horizontal bar to subtract, so h is 54 - 45 = 9: too low for the horizontal
  // bar, enough for the vertical one. The vertical bar is switched off here, so vOutOfSight
  // reports the lack of room, not vVisible.
  f.back.setHeight(45 + 9);
  p = runforms::frPlaceMainScrollBars(f);
  EXPECT_FALSE(p.vOutOfSight);
  EXPECT_TRUE(p.hOutOfSight);
  EXPECT_EQ(p.hBar, QRectF(3015, 600 - 20000 + 45, 1 + 60, 255));
  // Now h is 40 - 45 = -5. A bar out of sight is moved 20000 twips away and its length is counted
  // from 1, giving 31 for the vertical bar.
  f.back.setHeight(40);
  p = runforms::frPlaceMainScrollBars(f);
  EXPECT_TRUE(p.vOutOfSight);
  EXPECT_EQ(p.vBar, QRectF(3000 - 20000 + 60, 600, 255, 1 + 30));
  EXPECT_TRUE(p.hOutOfSight);
}

}  // namespace
}  // namespace qen::test
