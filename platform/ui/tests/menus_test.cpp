#include "platform/ui/menus.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "platform/ui/dialog_driver.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui {
namespace {

// A pop-up whose entries store their command word in the menu's tag, as the windows'
// handlers do.
struct EditPopup {
  EditPopup() : menu("Edit") {
    copy = menu.addEntry("&Copy", [this] { menu.Tag = "copy"; });
    paste = menu.addEntry("&Paste", [this] { menu.Tag = "paste"; });
    menu.addEntry("-");
    off = menu.addEntry("Off", [this] { menu.Tag = "off"; });
    off->setEnabled(false);
  }
  Menu menu;
  MenuEntry* copy;
  MenuEntry* paste;
  MenuEntry* off;
};

TEST(PopupMenu, AnswersThroughTheTag) {
  test::app();
  struct Case {
    const char* name;
    std::function<void(QMenu&)> act;
    QString expected;
  };
  const Case cases[] = {
      {"dismissed", [](QMenu& m) { DialogDriver::dismiss(m); }, ""},
      {"chose Paste", [](QMenu& m) { DialogDriver::chooseEntry(m, "Paste"); }, "paste"},
      {"chose Copy", [](QMenu& m) { DialogDriver::chooseEntry(m, "Copy"); }, "copy"},
      {"disabled entry cannot be chosen",
       [](QMenu& m) {
         if (!DialogDriver::chooseEntry(m, "Off")) DialogDriver::dismiss(m);
       },
       ""},
  };
  for (const Case& c : cases) {
    EditPopup popup;
    popup.menu.Tag = "stale";  // a tag left from before must not leak into the answer
    DialogDriver::onNextPopup(c.act);
    const QPoint at(10, 10);
    EXPECT_EQ(popupMenu(popup.menu, &at), c.expected) << c.name;
    EXPECT_TRUE(DialogDriver::takeFailures().isEmpty()) << c.name;
  }
}

TEST(MenuArray, MembersKeepIndexOrderAndTheirTags) {
  test::app();
  Menu menu("File");
  MenuEntry* before = menu.addEntry("Open");
  MenuArray recent(&menu, "-");
  std::vector<int> clicked;
  recent.onClick = [&](int i) { clicked.push_back(i); };
  recent.Load(3, "c.qen")->Tag = "/data/c.qen";
  recent.Load(1, "a.qen")->Tag = "/data/a.qen";
  recent.Load(2, "b.qen");
  MenuEntry* after = menu.addEntry("Quit");

  QStringList order;
  for (QAction* a : menu.qmenu()->actions()) order << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(order, (QStringList{"Open", "-", "a.qen", "b.qen", "c.qen", "Quit"}));
  EXPECT_EQ(recent.LBound(), 0);
  EXPECT_EQ(recent.UBound(), 3);
  EXPECT_EQ(recent(3)->Tag, "/data/c.qen");

  recent.Unload(2);
  EXPECT_EQ(recent(2), nullptr);
  EXPECT_EQ(recent.Count(), 3);
  recent.Unload(0);  // the design-time member stays
  EXPECT_NE(recent(0), nullptr);
  recent.Load(4, "d.qen");
  order.clear();
  for (QAction* a : menu.qmenu()->actions()) order << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(order, (QStringList{"Open", "-", "a.qen", "c.qen", "d.qen", "Quit"}));

  recent(3)->click();
  recent(1)->click();
  EXPECT_EQ(clicked, (std::vector<int>{3, 1}));
  recent(1)->setVisible(false);
  recent(1)->setChecked(true);
  EXPECT_FALSE(recent(1)->Visible());
  EXPECT_TRUE(recent(1)->Checked());
  (void)before;
  (void)after;
}

TEST(MenuEntry, ASeparatorCarriesNoTextThatAStyleCouldDraw) {
  test::app();
  Menu menu("File");
  MenuEntry* line = menu.addEntry("-");
  MenuArray recent(&menu, "-");
  for (QAction* a : menu.qmenu()->actions()) {
    EXPECT_TRUE(a->isSeparator());
    EXPECT_TRUE(a->text().isEmpty());  // a separator with text is drawn as a heading "-"
  }
  EXPECT_EQ(line->Caption(), "-");
  recent(0)->setCaption("a.qen");  // a member that becomes an entry shows its caption
  EXPECT_FALSE(recent(0)->action()->isSeparator());
  EXPECT_EQ(recent(0)->Caption(), "a.qen");
  recent(0)->setCaption("-");
  EXPECT_EQ(recent(0)->Caption(), "-");
  EXPECT_TRUE(recent(0)->action()->text().isEmpty());
}

}  // namespace
}  // namespace qen::ui
