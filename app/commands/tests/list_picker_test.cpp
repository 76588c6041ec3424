// The list picker window, pick lists and the pickers built on them, over a database made
// by the engine.
#include <QPlainTextEdit>

#include "app/commands/list_picker.h"
#include "app/commands/pick_lists.h"
#include "app/commands/pickers.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/timer.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// The cast is unchecked, so use this only in answers to calls that open the list picker; another
// dialog class here would be undefined behaviour.
SelectFieldForm& Picker(QDialog& d) { return static_cast<SelectFieldForm&>(d); }

// Selects the items with these keys (in this order of clicks) and presses a button.
Answer Choose(std::vector<QString> keys, const char* button = "OkButt") {
  return Answer::Modal(1, [keys, button](QDialog& d) {
    ui::ListView* lv = Picker(d).lv1;
    // Clears the preselected start value first, so an empty key list really presses the button
    // with nothing selected.
    lv->clearSelection();
    for (const QString& key : keys)
      for (int i = 0; i < lv->topLevelItemCount(); ++i)
        if (lv->topLevelItem(i)->data(0, Qt::UserRole).toString() == key) {
          // The Select flag adds the item to the selection. Without it each further key could
          // replace the one before, and the cases with several choices would end with a single
          // item.
          lv->setCurrentItem(lv->topLevelItem(i), 0, QItemSelectionModel::Select);
        }
    ui::DialogDriver::clickButton(d, button);
  });
}

// Builds the three parallel columns of a pick list. Texts and keys are matched by position, so
// keys must hold at least as many entries as texts, or keys[i] reads past its end.
PickList Make(const std::vector<std::string>& texts, const std::vector<std::string>& keys) {
  PickList list;
  PickListResize(list, static_cast<int32_t>(texts.size()), false);
  for (size_t i = 0; i < texts.size(); ++i) {
    list.texts[i] = texts[i];
    list.keys[i] = keys[i];
    list.icons[i] = "dbnext";
  }
  return list;
}

class ListPickerTest : public CommandsTest {
 protected:
  // Adds a form straight to the engine's table. The count is raised first and the new count is the
  // slot, because forms are stored from slot 1: with one form present, the next goes to slot 2.
  // The table is not enlarged here, so it must already have room.
  void AddForm(int32_t id, const std::string& name, int32_t hidden = 0) {
    Engine& e = Eng();
    const int slot = ++e.HeadData.formCount;
    UserForm& f = e.FormTable[static_cast<size_t>(slot)];
    // Resets the slot, so nothing from an earlier form remains in fields that are not set below.
    f = UserForm{};
    f.id = id;
    f.name = name;
    f.icon = "form" + std::to_string(id);
    f.hiddenFromLists = hidden;
  }
};

TEST_F(ListPickerTest, ResultsOfListsAndCheckLists) {
  const std::vector<std::string> keys = {"ffff1", "ffff2", "ffff3"};
  struct Case {
    const char* what;
    bool checks, several;
    Answer answer;
    std::string result, cancel;
  };
  // Each case starts from "ffff2". OK without a selection gives that start value back in a
  // single-choice list, but an empty text when several may be chosen. Several keys come back in
  // list order, joined by CR LF, whatever the order of clicks: ffff3 then ffff1 gives ffff1,
  // ffff3. The cancel flag is "0" after OK and "1" after any of the ways of cancelling tried here.
  std::vector<Case> cases = {
      {"one, chosen", false, false, Choose({"ffff3"}), "ffff3", "0"},
      {"one, nothing chosen", false, false, Choose({}), "ffff2", "0"},
      {"one, cancelled", false, false, Choose({"ffff3"}, "CancelButt"), "ffff2", "1"},
      {"several, two chosen", false, true, Choose({"ffff3", "ffff1"}), "ffff1\r\nffff3", "0"},
      {"several, none", false, true, Choose({}), "", "0"},
      {"several, close box", false, true, Answer::Modal(2, [](QDialog& d) { d.close(); }), "ffff2", "1"},
      {"checks, one ticked more", true, false, Answer::Modal(1, [](QDialog& d) {
         // Rows count from 0. Row 0 starts ticked, so ticking row 2 leaves ffff1 and ffff3 as the
         // answer.
         Picker(d).ToggleCheck(2);
         Picker(d).OkButt->click();
       }),
       "ffff1\r\nffff3", "0"},
      {"checks, all cleared", true, false, Answer::Modal(1, [](QDialog& d) {
         Picker(d).ToggleCheck(0);
         Picker(d).OkButt->click();
       }),
       "", "0"},
      // A cancelled check list gives the starting value, never every key.
      {"checks, cancelled", true, false, Answer::Modal(2, [](QDialog& d) { d.reject(); }), "ffff2", "1"},
  };
  for (Case& c : cases) {
    // A check entry starts with character 8 followed by 1 for ticked or 0 for clear. The literals
    // are split because a hex escape takes in every hex digit after it: written as one literal,
    // the mark and the 1 of the first entry would become the single character 0x81. The list is
    // built anew for each case, since a run may change it.
    PickList list = c.checks ? Make({"\x08" "1One", "\x08" "0Two", "\x08" "0Three"}, keys)
                             : Make({"One", "Two", "Three"}, keys);
    // The answer has to be queued before the call, which returns only once the dialog has ended.
    script_.Add(c.answer);
    EXPECT_EQ(RunPickList(list, 3, c.several, "ffff2", "Rooms", ""), c.result) << c.what;
    EXPECT_EQ(ListPickerCancel(), c.cancel) << c.what;
    EXPECT_FALSE(ListPicker().isVisible()) << c.what;
    if (c.checks) {
      EXPECT_EQ(list.keys.size(), 3u) << c.what;  // the spare slot is gone
    }
  }
}

TEST_F(ListPickerTest, EmptyDuplicateAndMixedLists) {
  // An odd value in the cancel flag shows that an empty list leaves the flag alone: it is still
  // "x" after the call. The start value comes back, and a message with the list's name takes the
  // place of the window.
  SetListPickerCancel("x");
  PickList none;
  PickListResize(none, 0, false);
  script_.Add(Answer::Press(1));
  EXPECT_EQ(RunPickList(none, 0, false, "ffff9", "Rooms", ""), "ffff9");
  EXPECT_EQ(script_.Log().back().text.toStdString(), FillPlaceholder(txtGetBytes(513), "Rooms"));
  EXPECT_EQ(ListPickerCancel(), "x");

  // A key given twice shows once; entry 0 without the check mark makes an ordinary list.
  PickList list = Make({"A", "\x08" "1B", "A again"}, {"ffff1", "ffff2", "ffff1"});
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    SelectFieldForm& f = Picker(d);
    EXPECT_EQ(f.Mode(), "");
    EXPECT_FALSE(f.lv1->isHidden());
    // A failed ASSERT leaves just this lambda, not the test, so the OK click below would then be
    // skipped.
    ASSERT_EQ(f.lv1->topLevelItemCount(), 2);
    // In an ordinary list the mark is plain text, so the second entry keeps its character 8 and
    // its digit.
    EXPECT_EQ(f.lv1->topLevelItem(1)->text(0), "\x08" "1B");
    // With no title passed in, the window takes text 1095.
    EXPECT_EQ(f.windowTitle(), txtGet(1095));
    f.OkButt->click();
  }));
  RunPickList(list, 3, false, "", "", "");
}

// A double click on an item does not confirm by itself: it sets the timer to 50, the first tick
// changes nothing visible, and the second stops the timer and confirms. An interval of 0 means the
// timer is off.
TEST_F(ListPickerTest, DoubleClickConfirmsTwoTicksLaterAndEnterAtOnce) {
  PickList list = Make({"One", "Two"}, {"ffff1", "ffff2"});
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    SelectFieldForm& f = Picker(d);
    f.lv1_DblClick(QPoint(5, 400));  // empty space: nothing
    EXPECT_EQ(f.DblClickTimer->Interval(), 0);
    f.lv1->setCurrentItem(f.lv1->topLevelItem(1));
    f.lv1_DblClick(f.lv1->visualItemRect(f.lv1->topLevelItem(1)).center());
    EXPECT_EQ(f.DblClickTimer->Interval(), 50);
    // The timer handler is called by hand, so the test counts ticks exactly and need not wait for
    // real time.
    f.DblClickTimer_Timer();
    EXPECT_EQ(f.Tag, "");  // not confirmed yet
    f.DblClickTimer_Timer();
    EXPECT_EQ(f.DblClickTimer->Interval(), 0);
  }));
  EXPECT_EQ(RunPickList(list, 2, false, "", "", ""), "ffff2");
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    SelectFieldForm& f = Picker(d);
    f.lv1->setCurrentItem(f.lv1->topLevelItem(0));
    // Return needs no timer: the dialog is confirmed within this key press, with the current item
    // as its answer.
    QTest::keyClick(f.lv1, Qt::Key_Return);
  }));
  EXPECT_EQ(RunPickList(list, 2, false, "", "", ""), "ffff1");
}

TEST_F(ListPickerTest, SortBoxSortsByTextAndBackToTheGivenOrder) {
  const int n = 13000;  // beyond what a 16-bit order key could hold
  PickList list;
  PickListResize(list, n, false);
  for (int i = 0; i < n; ++i) {
    // The texts run downwards, from "item 13000" at index 0 to "item 1" at index 12999, so the
    // given order and the sorted order start with different items. "item 1" sorts first as text
    // because it is a prefix of "item 10" and the like.
    list.texts[static_cast<size_t>(i)] = "item " + std::to_string(n - i);
    list.keys[static_cast<size_t>(i)] = "ffff" + std::to_string(i);
  }
  script_.Add(Answer::Modal(1, [n](QDialog& d) {
    SelectFieldForm& f = Picker(d);
    f.SortCheck->setValue(1);
    EXPECT_EQ(f.lv1->topLevelItem(0)->text(0), "item 1");
    f.SortCheck->setValue(0);
    EXPECT_EQ(f.lv1->topLevelItem(0)->text(0), "item " + QString::number(n));
    EXPECT_EQ(f.lv1->topLevelItem(n - 1)->text(0), "item 1");
    f.CancelButt->click();
  }));
  RunPickList(list, n, false, "", "", "");
}

// The rule behind the numbers: the list is 220 narrower than the window, and its height is the
// window's less the label's less 675, so 5115 - 615 - 675 = 3825. The buttons stand 100 below the
// list, at 720 + 3825 + 100 = 4645. Cancel ends at the list's right edge, 120 + 4430 - 1095 =
// 3455, and OK starts 1195 further left.
TEST(ListPickerLayoutTest, ResizeRule) {
  struct Case {
    int w, h, labelHeight, top;
    QRect list, ok, cancel;
  };
  const std::vector<Case> cases = {
      {4650, 5115, 615, 720, {120, 720, 4430, 3825}, {2260, 4645, 1095, 375}, {3455, 4645, 1095, 375}},
      {4650, 5115, 0, 120, {120, 120, 4430, 4440}, {2260, 4660, 1095, 375}, {3455, 4660, 1095, 375}},
      // Too small: sizes stop at 0.
      {200, 300, 0, 120, {120, 120, 0, 0}, {-2170, 220, 1095, 375}, {-975, 220, 1095, 375}},
  };
  // In the smallest case the list's size is held at 0 but the buttons still follow its edges, so
  // their x goes negative: 120 + 0 - 1095 = -975.
  for (const Case& c : cases) {
    const ListPickerLayout l = ArrangeListPicker(c.w, c.h, c.labelHeight, c.top);
    EXPECT_EQ(l.list, c.list) << c.w << "x" << c.h;
    EXPECT_EQ(l.ok, c.ok);
    EXPECT_EQ(l.cancel, c.cancel);
    EXPECT_EQ(l.sort.y(), c.cancel.y());
  }
}

TEST_F(ListPickerTest, FormQueryAndTableSheetPickers) {
  Engine& e = Eng();
  // Only the database's one form is offered: no window, cancel flag empty.
  SetListPickerCancel("1");
  EXPECT_EQ(PickForm(0, "", ""), e.FormTable[1].id);
  EXPECT_EQ(ListPickerCancel(), "");
  AddForm(40, "Guests");
  AddForm(41, "Hidden", 1);
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    // Three forms exist by now; the one with hiddenFromLists set is left out. The form passed as
    // the start value, 40, is the current item.
    EXPECT_EQ(Picker(d).lv1->topLevelItemCount(), 2);
    EXPECT_EQ(Picker(d).lv1->currentItem()->text(0), "Guests");
    Picker(d).CancelButt->click();
  }));
  EXPECT_EQ(PickForm(40, "", ""), 40);
  EXPECT_EQ(ListPickerCancel(), "1");

  // Queries of one form; a form without queries gets message 1231 and no window.
  const int16_t base = e.HeadData.queryCount;
  // Queries are stored from slot 0, unlike forms, so the old count is the first free slot. The
  // count is raised by 2 once both are filled in.
  e.HeadData.queries[static_cast<size_t>(base)] = QueryDef{"Free rooms", false, 40, 0, 2001, ""};
  e.HeadData.queries[static_cast<size_t>(base) + 1] = QueryDef{"Late guests", false, 40, 0, 2002, ""};
  e.HeadData.queryCount = static_cast<int16_t>(base + 2);
  script_.Add(Choose({"ffff2002"}));
  EXPECT_EQ(PickQuery(2001, "", "", 40), 2002);
  script_.Add(Answer::Press(1));
  // Form 41 has no queries, so the start value 5 comes back unchanged, and the message names the
  // form.
  EXPECT_EQ(PickQuery(5, "", "", 41), 5);
  EXPECT_EQ(script_.Log().back().text.toStdString(), FillPlaceholder(txtGetBytes(1231), "Hidden"));

  // Sheets: quiet with one match is -10; a cancel is -1.
  std::string a, b;
  ParSet(a, "ts_form_id", "40");
  ParSet(a, "ts_name", "Guest list");
  ParSet(b, "ts_form_id", "12");
  ParSet(b, "ts_name", "Other");
  e.HeadData.sheets[0] = a;
  e.HeadData.sheets[1] = b;
  e.HeadData.sheetCount = 2;
  // Only the first sheet belongs to form 40, so the quiet call finds a single match and opens no
  // window.
  EXPECT_EQ(PickTableSheet(40, "", "", true), -10);
  script_.Add(Choose({"ffff0"}));
  // The answer is the sheet's index in the engine's table, so 0 is a valid choice. Callers have to
  // test for the negative values, not for zero.
  EXPECT_EQ(PickTableSheet(40, "", "", false), 0);
  script_.Add(PressButton("CancelButt"));
  EXPECT_EQ(PickTableSheet(-1, "", "", false), -1);
}

TEST_F(ListPickerTest, TextListPickers) {
  // The last match without regard to case is pre-selected; x matches nothing: item 0.
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    EXPECT_EQ(Picker(d).lv1->currentItem()->data(0, Qt::UserRole).toString(), "ffff2");
    Picker(d).CancelButt->click();
  }));
  EXPECT_EQ(PickFromList("a;b;B", "B", "", "", false), "B");
  script_.Add(PressButton("CancelButt"));
  // With the last argument true the answer is the item's index as text instead of the item itself.
  EXPECT_EQ(PickFromList("a;b;B", "x", "", "", true), "0");
  // An empty list hands back the start value as it was given, even when an index was asked for.
  EXPECT_EQ(PickFromList("", "x", "", "", true), "x");
  script_.Add(Choose({"ffff1"}));
  EXPECT_EQ(PickFromList("a;b;B", "x", "", "", false), "b");

  // Two coded entries and the current one among them: the other one, whole, at once.
  EXPECT_EQ(PickCodedItem("001::Single*002::Double", "001::Single", "", ""), "002::Double");
  script_.Add(Choose({"ffff003"}));
  // Entries are separated by "*", and "::" parts the code from the name. The bare code is enough
  // as the start value, and the answer is the whole entry. With three entries there is no single
  // other one, so the window opens.
  EXPECT_EQ(PickCodedItem("001::Single*002::Double*003::Suite", "001", "", ""), "003::Suite");

  script_.Add(Answer::Modal(1, [](QDialog& d) {
    SelectFieldForm& f = Picker(d);
    EXPECT_FALSE(f.ListText->isHidden());
    EXPECT_TRUE(f.lv1->isHidden());
    f.ListText->setPlainText("two\nlines");
    f.OkButt->click();
  }));
  // The text box works with bare line feeds; the answer has CR LF line ends.
  EXPECT_EQ(AskTextInPicker("one", "Text:"), "two\r\nlines");
  script_.Add(PressButton("CancelButt"));
  EXPECT_EQ(AskTextInPicker("one", "Text:"), "one");
}

TEST_F(ListPickerTest, UsersGroupsAndAccess) {
  Engine& e = Eng();
  e.Groups.clear();
  for (int32_t id : {3, 5, 7}) e.Groups.push_back(DbGroup{"", id, 3, "Group " + std::to_string(id), ""});
  // The engine keeps the counts apart from the vectors, so both must be set together whenever a
  // test replaces the tables.
  e.groupCount = 3;
  e.Users.clear();
  for (int32_t id : {11, 12}) e.Users.push_back(DbUser{0, "", 3, id, "user" + std::to_string(id), "", "", false});
  e.userCount = 2;

  script_.Add(PressButton("CancelButt"));
  EXPECT_EQ(PickUser(12), 12);
  script_.Add(Choose({"ffff11"}));
  EXPECT_EQ(PickUser(12), 11);

  script_.Add(Answer::Modal(1, [](QDialog& d) {
    SelectFieldForm& f = Picker(d);
    const auto rows = f.CheckRows();
    ASSERT_EQ(rows.size(), 3u);
    // Rows follow the order of the group table, 3, 5, 7, so "3 7" ticks rows 0 and 2. Clearing row
    // 0 and ticking row 1 then gives "5 7".
    EXPECT_EQ(rows[0].check, 1);
    EXPECT_EQ(rows[1].check, 0);
    EXPECT_EQ(rows[2].check, 1);
    EXPECT_EQ(f.ListGrid->cell(2, 1).toString(), "Group 7");
    f.ToggleCheck(0);
    f.ToggleCheck(1);
    f.OkButt->click();
  }));
  EXPECT_EQ(PickGroups("3 7"), "5 7");
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    Picker(d).ToggleCheck(0);
    Picker(d).ToggleCheck(2);
    Picker(d).OkButt->click();
  }));
  // OK with nothing ticked is a real answer, the empty list, while a cancel below gives the old
  // groups back.
  EXPECT_EQ(PickGroups("3 7"), "");
  script_.Add(PressButton("CancelButt"));
  EXPECT_EQ(PickGroups("3 7"), "3 7");

  std::string props;
  ParSet(props, "!c", "2");
  EXPECT_FALSE(EditAccessRights(props, "Rooms", "Access"));  // no access page here
  // The call returned false, yet !o now reads "1" although only !c was set: a refused edit can
  // still leave a value in the caller's properties.
  EXPECT_EQ(ParGet(props, "!o"), "1");
  CHosts().accessDialog = [](std::string& p, const std::string&, const std::string&) {
    ParSet(p, "!o", "12");
    return true;
  };
  EXPECT_TRUE(EditAccessRights(props, "Rooms", "Access"));
  EXPECT_EQ(ParGet(props, "!o"), "12");
}

TEST_F(ListPickerTest, RecordsFromASetAndTimers) {
  const int32_t folder = MakeFolder(kTopFolderId, "Rooms");
  const int32_t r1 = MakeRecord(folder, {});
  const int32_t r2 = MakeRecord(folder, {});
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    EXPECT_EQ(Picker(d).lv1->topLevelItemCount(), 2);  // the folder id is no record
    Picker(d).lv1->selectAll();
    Picker(d).OkButt->click();
  }));
  // The first argument counts the ids passed in, the folder's included. The chosen record ids come
  // back in list order, separated by a blank.
  EXPECT_EQ(PickRecordFromList(3, {r1, folder, r2}, "", false), std::to_string(r1) + " " + std::to_string(r2));
  script_.Add(PressButton("CancelButt"));
  // The last argument decides what a cancel gives: "0" when true, an empty text when false.
  EXPECT_EQ(PickRecordFromList(2, {r1, r2}, "", true), "0");
  script_.Add(PressButton("CancelButt"));
  EXPECT_EQ(PickRecordFromList(2, {r1, r2}, "", false), "");

  Engine& e = Eng();
  e.TimerTable = {TimerEntry{"", true, 4, "Nightly", "", ""}, TimerEntry{"", true, 9, "Hourly", "", ""}};
  e.timerCount = 2;
  // The keys carry the timer's id, not its row, so the second timer is ffff9.
  script_.Add(Choose({"ffff9"}));
  EXPECT_EQ(PickTimer("4", ""), "9");
}

TEST_F(ListPickerTest, Pictures) {
  PickList list = Make({"Single room", "Double room", "Suite", "Family room"}, {"ffff1", "ffff2", "ffff3", "ffff4"});
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    saveGallery(d, "SelectFieldForm");
    d.hide();
    Picker(d).OkButt->click();
  }));
  RunPickList(list, 4, false, "ffff2", "Choose a room type", "Room types of the lodging:");
  PickList checks = Make({"\x08" "1Staff", "\x08" "0Guests", "\x08" "1Owners"}, {"ffff1", "ffff2", "ffff3"});
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    saveGallery(d, "SelectFieldForm", "checks");
    d.hide();
    Picker(d).OkButt->click();
  }));
  RunPickList(checks, 3, false, "", "Choose groups", "");
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    saveGallery(d, "SelectFieldForm", "text");
    d.hide();
    Picker(d).OkButt->click();
  }));
  AskTextInPicker("Breakfast is served from 7 to 10 in the garden room.", "Note for the guests:");
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(ListPickerTest, StyleValuesAndTheFileSet) {
  // Style 1 has three values; the current one is offered first.
  CHosts().textOutStyleValues = [](int16_t style) {
    // Any style but 1 gets an empty list, which is what style 7 below relies on.
    return style == 1 ? std::vector<std::string>{"Plain", "Bold", "Framed"} : std::vector<std::string>{};
  };
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    SelectFieldForm& f = Picker(d);
    EXPECT_EQ(f.windowTitle(), txtGet(1772));
    // Here the keys count the values from 0: the current value 1 is "Bold", and choosing ffff2
    // returns 2, "Framed".
    EXPECT_EQ(f.lv1->SelectedKey(), "ffff1");
    f.lv1->setSelectedKey("ffff2");
    f.OkButt->click();
  }));
  EXPECT_EQ(PickTextOutStyle(1, 1, ""), 2);
  script_.Add(Answer::Modal(2, [](QDialog& d) { d.reject(); }));
  EXPECT_EQ(PickTextOutStyle(1, 1, "Frame"), 1);
  // No such style: the empty-list message and the current value.
  script_.Add(Answer::Press(1));
  EXPECT_EQ(PickTextOutStyle(7, 0, ""), 0);

  // The file set page edits the list; a cancel gives the list back unchanged.
  std::string mark = "0";
  // The mark is captured by reference, so changing it later changes what the same hook answers:
  // "0" for confirmed, "1" for cancelled.
  CHosts().optionsPage = [&mark](int16_t mode, std::string& text, int16_t) {
    EXPECT_EQ(mode, 12);
    // The text is changed on a cancel too, so the second call shows that the caller drops the
    // page's edit and does not rely on the page to restore it.
    text += ";/tmp/b.txt";
    return mark;
  };
  EXPECT_EQ(EditFileList("/tmp/a.txt"), "/tmp/a.txt;/tmp/b.txt");
  mark = "1";
  EXPECT_EQ(EditFileList("/tmp/a.txt"), "/tmp/a.txt");
}

}  // namespace
}  // namespace qen::test
