// The button-bar page: its rules on a bar (adding, deleting, moving, hot keys) and the
// page driven through its controls.
#include <QTemporaryDir>
#include <QTest>

#include "app/commands/commands_hosts.h"
#include "app/engine/engine.h"
#include "app/engine/icon_list.h"
#include "app/mainwindow/button_bar_data.h"
#include "app/properties/button_bar_editor.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/icon_picker.h"
#include "app/properties/tests/heading_check.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/keys.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::kOk;

BarButton Named(const char* caption) {
  BarButton b;
  b.caption = caption;
  return b;
}

// count is both the write position and the result: each caption goes to the old count, which then
// grows by one. The list must fit the bar's button array.
UserButtonBar BarOf(std::initializer_list<const char*> captions) {
  UserButtonBar bar;
  for (const char* caption : captions) bar.buttons[static_cast<size_t>(bar.count++)].caption = caption;
  return bar;
}

std::vector<std::string> Captions(const UserButtonBar& bar) {
  std::vector<std::string> out;
  for (int i = 0; i < bar.count; ++i) out.push_back(bar.buttons[static_cast<size_t>(i)].caption);
  return out;
}

// Runs a real DBProps over bars that the test owns. The dialog writes edits into those bars, so a
// test checks its own variable after driving the controls.
class ButtonBarEditorTest : public PropertiesTest {
 protected:
  void SetUp() override {
    PropertiesTest::SetUp();
    ASSERT_GT(LoadKeyNames(QStringLiteral(QEN_SOURCE_DIR "/data/keys.dat")), 0);
    // The action window of the scripts subsystem: answers with a fixed action.
    CHosts().runScriptWindow = [this](const std::string&, std::string&, const std::string&, std::string& edited) {
      // An answer of "1" stands for a cancelled chooser; an empty answer means that edited holds
      // the chosen action.
      ++actionsAsked_;
      if (cancelAction_) return std::string("1");
      edited = "the action";
      return std::string();
    };
  }
  void TearDown() override {
    // The handler captures this fixture, so it has to go before the fixture does.
    CHosts().runScriptWindow = nullptr;
    PropertiesTest::TearDown();
  }
  // The index and the bars are set before SetMode and Trigger bring up the page. Index 0 stands
  // for the database's own bar, and tests then pass the same bar twice; index 1 stands for a
  // folder's bar checked against the database's.
  void Open(UserButtonBar& edited, const UserButtonBar& database, int16_t barIndex) {
    dialog_ = std::make_unique<DBProps>();
    dialog_->EditedBarIndex = barIndex;
    dialog_->SetEditedBars(&edited, &database);
    dialog_->SetMode("3");
    dialog_->Trigger();
  }
  void Select(int index) {
    // List keys are "ubbb" and the button's index, so they shift when a button is inserted or
    // removed before them.
    dialog_->controls().ubbList->setSelectedKey(QStringLiteral("ubbb%1").arg(index));
    dialog_->ShowSelectedButton();
  }
  DBPropsControls& c() { return dialog_->controls(); }

  std::unique_ptr<DBProps> dialog_;
  int actionsAsked_ = 0;
  bool cancelAction_ = false;
};

TEST_F(ButtonBarEditorTest, BarRules) {
  UserButtonBar bar = BarOf({"a", "b", "c"});
  EXPECT_EQ(InsertButtonAfter(bar, 1, Named("new")), 2);
  EXPECT_EQ(Captions(bar), (std::vector<std::string>{"a", "b", "new", "c"}));
  // A move past either end changes nothing and returns the old index. Moving index 3 up swaps "c"
  // with "new" and returns 2.
  EXPECT_EQ(MoveButton(bar, 0, -1), 0);
  EXPECT_EQ(MoveButton(bar, 3, 1), 3);
  EXPECT_EQ(MoveButton(bar, 3, -1), 2);
  EXPECT_EQ(Captions(bar), (std::vector<std::string>{"a", "b", "c", "new"}));
  EXPECT_TRUE(RemoveButton(bar, 3));
  UserButtonBar one = BarOf({"only"});
  // The last button of a bar cannot be removed, the counterpart of EnsureOneButton below, which
  // fills an empty bar.
  EXPECT_FALSE(RemoveButton(one, 0));
  UserButtonBar full;
  // The count alone makes the bar full, and the insertion is refused with -1 although the position
  // is valid.
  full.count = kEditorMaxButtons;
  EXPECT_EQ(InsertButtonAfter(full, 3, BarButton{}), -1);
  UserButtonBar empty;
  EXPECT_TRUE(EnsureOneButton(empty));
  EXPECT_EQ(empty.count, 1);

  // Hot keys: the database's bar counts for every bar; only the edited button is skipped.
  UserButtonBar database = BarOf({"d0", "d1"});
  // 0x800 marks Ctrl and 116 is F5, as the key press in the capture test shows.
  database.buttons[1].hotKey = 0x800 + 116;
  UserButtonBar folder = BarOf({"f0", "f1"});
  folder.buttons[1].hotKey = 0x100 + 65;
  // ownerBar is 0 for the database's bar and 1 for the edited folder bar; -1 in both owner fields
  // means that the key is free. A hot key of 0 is no key and clashes with nothing.
  struct Case {
    int editedBar, editedButton, hotKey, ownerBar, ownerIndex;
  };
  const Case cases[] = {
      {0, 1, 0x800 + 116, -1, -1},  // its own hot key again
      {0, 0, 0x800 + 116, 0, 1},
      {1, 1, 0x800 + 116, 0, 1},  // a folder bar's button against the database's bar
      {1, 0, 0x100 + 65, 1, 1},   // against the bar being edited
      {1, 1, 0x100 + 65, -1, -1},
      {1, 0, 0, -1, -1},
  };
  for (const Case& k : cases) {
    // For bar 0 the database's bar is passed in both places, so the edited button must be skipped
    // there as well, or its own key would count as a clash.
    const HotKeyOwner o = FindHotKeyOwner(database, k.editedBar == 0 ? database : folder, k.editedBar, k.editedButton, k.hotKey);
    EXPECT_EQ(o.bar, k.ownerBar) << k.editedBar << "/" << k.editedButton;
    EXPECT_EQ(o.index, k.ownerIndex) << k.editedBar << "/" << k.editedButton;
  }
  EXPECT_EQ(HotKeyFromKey(116, false, true), 0x800 + 116);
  // The second argument adds 0x100 and the third 0x800, so both together give 0x900 on top of the
  // key number.
  EXPECT_EQ(HotKeyFromKey(65, true, true), 0x900 + 65);
  EXPECT_EQ(HotKeyFromKey(300, false, false), 0) << "outside the key table";
  EXPECT_EQ(HotKeyFromKey(-4, false, false), 0);
}

TEST_F(ButtonBarEditorTest, NewButtonsSeparatorsAndMenusGoAfterTheSelectedOne) {
  UserButtonBar bar = BarOf({"one", "two", "three"});
  Open(bar, bar, 0);
  EXPECT_FALSE(c().MainTab->isVisibleTo(dialog_.get()));
  EXPECT_TRUE(c().ApplyButt->isEnabled());
  EXPECT_EQ(dialog_->windowTitle(), txtGet(1400));
  EXPECT_FALSE(c().ubUp->isEnabled());
  Select(1);
  // A plain button shows every field: the button, its action and who sees it, each headed.
  const std::pair<const char*, QString> headings[] = {
      {"ubSep(0)", txtGet(1401)}, {"ubSep(1)", txtGet(1352, 1)}, {"ubSep(3)", txtGet(1400, 1)}};
  for (const auto& [name, caption] : headings) ExpectHeading(*dialog_, name, caption);
  EXPECT_TRUE(c().ubbActButt->isVisibleTo(dialog_.get()));
  ui::test::saveGallery(*dialog_, "DBProps", "buttonbar_button");
  // The handler is set before the click because the click opens the menu that it answers.
  ui::DialogDriver::onNextPopup([](QMenu& menu) { ui::DialogDriver::chooseEntry(menu, "ubNew(1)"); });
  c().ubButt[0]->click();
  ASSERT_EQ(Captions(bar), (std::vector<std::string>{"one", "two", "Button 3", "three"}));
  EXPECT_EQ(bar.buttons[2].action, "the action");
  // The insertion after index 1 must also move the selection to index 2, since the next entries
  // are placed after the selected button.
  EXPECT_EQ(dialog_->EditedButtonIndex, 2);
  EXPECT_EQ(c().ubbList->SelectedKey(), "ubbb2");

  // A cancelled action chooser adds nothing.
  cancelAction_ = true;
  dialog_->NewBarEntry(1);
  EXPECT_EQ(bar.count, 4);
  cancelAction_ = false;

  dialog_->NewBarEntry(2);
  // Type 2 is a separator. It goes to index 3, after the button just added, and has no caption,
  // hot key or action to edit.
  ASSERT_EQ(bar.buttons[3].type, 2);
  EXPECT_EQ(c().ubbList->SubItem("ubbb3", 0), "-----------");
  EXPECT_FALSE(c().ubbCapText->isVisibleTo(dialog_.get()));
  EXPECT_FALSE(c().ubbHotKeyText->isVisibleTo(dialog_.get()));
  EXPECT_FALSE(c().ubbActButt->isVisibleTo(dialog_.get()));

  dialog_->NewBarEntry(3);
  ASSERT_EQ(bar.buttons[4].caption, "MyMenu");
  // A menu brings more than its head: "MyMenu" lands at 4 and an entry of type 1 follows at 5,
  // ahead of the old "three".
  EXPECT_EQ(bar.buttons[5].type, 1);
  Select(4);
  EXPECT_TRUE(c().ubbCapText->isVisibleTo(dialog_.get()));
  EXPECT_TRUE(c().ubbPopUpText->isVisibleTo(dialog_.get()));
  EXPECT_FALSE(c().ubbActButt->isVisibleTo(dialog_.get())) << "a menu head runs no action of its own";
  c().ubbCapText->setText("Reports");
  // Typing reaches the bar and the list at once, with no Apply or OK between.
  EXPECT_EQ(bar.buttons[4].caption, "Reports");
  EXPECT_EQ(c().ubbList->SubItem("ubbb4", 0), "Reports");
  ui::test::saveGallery(*dialog_, "DBProps", "buttonbar");

  // Moving, deleting the last, and the limits.
  Select(0);
  c().ubDown->click();
  EXPECT_EQ(Captions(bar)[1], "one");
  Select(bar.count - 1);
  EXPECT_FALSE(c().ubDown->isEnabled());
  const int count = bar.count;
  c().ubButt[1]->click();
  EXPECT_EQ(bar.count, count - 1);
  // Deleting the last button selects the new last one: with 7 buttons, index 6 goes and "ubbb5" is
  // selected.
  EXPECT_EQ(c().ubbList->SelectedKey(), QStringLiteral("ubbb%1").arg(count - 2));
  // Raising the count is enough to reach the limit. The answer is queued first because the message
  // box waits for it inside NewBarEntry.
  bar.count = kEditorMaxButtons;
  answers_.Add(Answer::Press(kOk));
  dialog_->NewBarEntry(1);
  EXPECT_EQ(BoxTexts().back(), txtGet(540, 3).replace("[*]", "128"));
  UserButtonBar single = BarOf({"alone"});
  Open(single, single, 0);
  answers_.Add(Answer::Press(kOk));
  c().ubButt[1]->click();
  EXPECT_EQ(single.count, 1);
  EXPECT_EQ(BoxTexts().back(), txtGet(1410, 0));
}

// The list item follows the button it stands for: a new type or icon shows at once in the
// list, as a fresh listing of the bar would show it.
TEST_F(ButtonBarEditorTest, TheListItemTakesTheButtonsNewTypeAndIcon) {
  UserButtonBar bar = BarOf({"one", "two", "three"});
  bar.buttons[1].iconKey = "fmuser";
  Open(bar, bar, 0);
  Select(1);
  auto listed = [this](const QString& key) {
    // The wildcard matches every top-level item; the item is then found by the key stored in its
    // user data. A missing key gives a null image, which fails the comparison with a real icon.
    const QList<QTreeWidgetItem*> items = c().ubbList->findItems(QStringLiteral("*"), Qt::MatchWildcard);
    for (QTreeWidgetItem* item : items)
      if (item->data(0, Qt::UserRole).toString() == key) return item->icon(0).pixmap(16, 16).toImage();
    return QImage();
  };
  // Goes through QIcon and the same 16 by 16 size as the listed icon, so the two images can be
  // compared pixel by pixel.
  auto expected = [](const char* icon) { return QIcon(ProgramIconList().pixmap(QString::fromLatin1(icon))).pixmap(16, 16).toImage(); };
  ASSERT_EQ(listed("ubbb1"), expected("fmuser"));
  const struct {
    int type;
    const char* icon;
  } cases[] = {{2, "sep"}, {1, "menu"}, {0, "fmuser"}};
  // The order matters: types 2 and 1 show their fixed icons first, and the return to type 0 proves
  // that the button's own "fmuser" key was kept meanwhile.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.icon);
    c().ubbTypeCombo->setListIndex(k.type);
    ASSERT_EQ(bar.buttons[1].type, k.type);
    EXPECT_EQ(listed("ubbb1"), expected(k.icon));
  }
  // An icon of the database's library chosen in the picker shows in the list at once.
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(Qt::red);
  QTemporaryDir files;
  const QString file = files.filePath("red.bmp");
  ASSERT_TRUE(red.save(file));
  AddNamedIcon(file.toStdString(), "ico0");
  // Queued before the click on the picture, since the picker runs as a modal dialog. The press
  // falls near the grid's top left corner, where the test expects "ico0".
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
    static_cast<InputIcoForm&>(d).GridPress(0.5, 0.5);
    ui::DialogDriver::clickButton(d, "OkButt");
  }));
  QTest::mouseClick(c().ubIcoPic, Qt::LeftButton);
  ASSERT_EQ(bar.buttons[1].iconKey, "ico0");
  EXPECT_EQ(listed("ubbb1"), expected("ico0"));
  ui::test::saveGallery(*dialog_, "DBProps", "buttonbar_icon_chosen");
}

TEST_F(ButtonBarEditorTest, HotKeysAreCapturedAndAClashIsRefused) {
  UserButtonBar database = BarOf({"d0", "d1", "d2", "d3", "Print all"});
  database.buttons[4].hotKey = 0x800 + 65;  // Ctrl+A
  UserButtonBar folder = BarOf({"f0", "f1"});
  Open(folder, database, 1);
  EXPECT_FALSE(c().ApplyButt->isEnabled()) << "Apply only for the database's bar";
  Select(1);
  QTest::keyClick(c().ubbHotKeyText, Qt::Key_F5, Qt::ControlModifier);
  // Ctrl+F5 is stored as 0x800 + 116 in the folder's bar; Escape then sets it back to 0 and
  // empties the field.
  EXPECT_EQ(folder.buttons[1].hotKey, 0x800 + 116);
  EXPECT_EQ(c().ubbHotKeyText->text(), HotKeyText(0x800 + 116));
  QTest::keyClick(c().ubbHotKeyText, Qt::Key_Escape);
  EXPECT_EQ(folder.buttons[1].hotKey, 0);
  EXPECT_TRUE(c().ubbHotKeyText->text().isEmpty());

  answers_.Add(Answer::Press(kOk));
  QTest::keyClick(c().ubbHotKeyText, Qt::Key_A, Qt::ControlModifier);
  // The refused key leaves the value at 0, as Escape had set it.
  EXPECT_EQ(folder.buttons[1].hotKey, 0);
  // The message counts from one: "Print all" has index 4 and is named as button 5, with its
  // caption on the next line.
  EXPECT_EQ(BoxTexts().back(), txtGet(1410, 1).replace("[*]", "5") + "\r\nPrint all");
}

TEST_F(ButtonBarEditorTest, TheDatabasesBarReachesTheStoredHeadOnOk) {
  Engine& e = Eng();
  UserButtonBar bar = BarFromHead(e.HeadData);
  bar.count = 0;  // as an older file may hold it
  Open(bar, bar, 0);
  EXPECT_EQ(bar.count, 1) << "an empty bar is listed with one default button";
  c().ubbCapText->setText("Saved caption");
  c().OkButt->click();
  // The head is loaded again before the check, so the new caption must have been stored and not
  // just written to the local bar.
  ReloadHead();
  const UserButtonBar stored = BarFromHead(e.HeadData);
  ASSERT_EQ(stored.count, 1);
  EXPECT_EQ(stored.buttons[0].caption, "Saved caption");
}

}  // namespace
}  // namespace qen::test
