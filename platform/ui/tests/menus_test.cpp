#include "platform/ui/menus.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QWidget>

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

// What a menu shows: its entries in order ("-" for a line), a sub-menu's after its title.
QStringList Shown(const QMenu& menu, const QString& prefix = QString()) {
  QStringList shown;
  for (QAction* a : menu.actions()) {
    shown << prefix + (a->isSeparator() ? QStringLiteral("-") : a->text());
    if (a->menu() != nullptr) shown << Shown(*a->menu(), a->text() + QLatin1Char('>'));
  }
  return shown;
}

// A menu that fills its entries when shown shows, once opened or once its QMenu is asked
// for, what a menu filled at once shows, whatever was added, moved or unloaded before.
TEST(Menu, FilledWhenShownShowsWhatAMenuFilledAtOnceShows) {
  test::app();
  struct Case {
    const char* name;
    std::function<void(Menu&)> build;
  };
  const Case cases[] = {
      {"entries and a line",
       [](Menu& m) {
         m.addEntry("Open");
         m.addEntry("-");
         m.addEntry("Quit");
       }},
      {"members loaded out of order, one unloaded, one after a later entry",
       [](Menu& m) {
         m.addEntry("Open");
         auto* recent = new MenuArray(&m, "-");
         recent->Load(3, "c.qen");
         recent->Load(1, "a.qen");
         recent->Load(2, "b.qen");
         recent->Unload(2);
         m.addEntry("Quit");
         recent->Load(4, "d.qen");
       }},
      {"an entry moved before another",
       [](Menu& m) {
         auto* acts = new MenuArray(&m, "Rename");
         acts->Load(1, "Icon");
         acts->Load(2, "Rights");
         m.insertAction(acts->item(1)->action(), acts->item(2)->action());
       }},
      {"a sub-menu and its entries",
       [](Menu& m) {
         m.addEntry("Print");
         Menu* sub = m.addSubMenu("Export");
         sub->addEntry("Text");
         auto* formats = new MenuArray(sub, "HTML");
         formats->Load(1, "CSV");
         m.addEntry("Quit");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QWidget window;  // the opened menu is reached as a user reaches it, not through the kit
    Menu atOnce("Menu"), opened("Menu", &window), asked("Menu");
    opened.fillWhenShown();
    asked.fillWhenShown();
    for (Menu* m : {&atOnce, &opened, &asked}) k.build(*m);
    const QStringList expected = Shown(*atOnce.qmenu());
    ASSERT_FALSE(expected.isEmpty());
    QStringList popped;
    DialogDriver::onNextPopup([&](QMenu& m) {
      popped = Shown(m);
      DialogDriver::dismiss(m);
    });
    window.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly)->exec(QPoint(10, 10));
    EXPECT_EQ(popped, expected) << "opened";
    EXPECT_EQ(Shown(*asked.qmenu()), expected) << "asked for its QMenu";
    EXPECT_TRUE(DialogDriver::takeFailures().isEmpty());
  }
}

}  // namespace
}  // namespace qen::ui
