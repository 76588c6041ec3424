// The form element picker with its filters, and the column choosers.
#include "app/commands/element_picker.h"
#include "app/commands/list_picker.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// The script hands its answers a plain QDialog, and the cast is not checked, so this may be called
// only while the element picker is the open window.
SelectFieldForm& ElementList(QDialog& d) { return static_cast<SelectFieldForm&>(d); }

// Gives the row keys in display order for both looks of the picker: from CheckRows() in "checks"
// mode, otherwise from the UserRole data in column 0 of the tree. A key is "ffff" followed by the
// element's id, so id 7 reads "ffff7".
std::vector<QString> Keys(QDialog& d) {
  std::vector<QString> keys;
  SelectFieldForm& f = ElementList(d);
  if (f.Mode() == "checks") {
    for (const auto& row : f.CheckRows()) keys.push_back(row.key);
  } else {
    for (int i = 0; i < f.lv1->topLevelItemCount(); ++i) keys.push_back(f.lv1->topLevelItem(i)->data(0, Qt::UserRole).toString());
  }
  return keys;
}

// A form holding every element kind.
class ElementPickerTest : public CommandsTest {
 protected:
  // Ids run from 1 to 10 in the order added, so elements[i] holds id i + 1. The tests rely on this
  // when they read elements[2] for Notes or elements[6] for Photo. The label, id 8, is in none of
  // the key lists expected of the filters.
  void SetUp() override {
    CommandsTest::SetUp();
    UserForm& f = Eng().FormTable[1];
    f.elements.clear();
    Add(1, kElText, "Name", {{"ttype", "0"}}, true, true);
    Add(2, kElText, "Arrival", {{"ttype", "3"}}, false, true);
    Add(3, kElMultiLine, "Notes", {}, true, true);
    Add(4, kElButton, "Guest", {{"doing", "3"}}, false, true);
    Add(5, kElButton, "Calc", {{"doing", "4"}}, false, false);
    Add(6, kElRelatedGrid, "Stays", {}, false, false);
    Add(7, kElPicture, "Photo", {}, false, false);
    Add(8, kElLabel, "Caption", {}, false, false);
    Add(9, kElCombo, "Room type", {}, false, false);
    Add(10, kElButton, "Folder", {{"doing", "6"}}, false, false);
    f.mainFieldId = 1;
    f.specialColumn1 = true;
    f.specialColumn2 = true;
    formId_ = f.id;
  }
  // Appends one element to the form. The import argument lands in flagC, and elementCount is set
  // again after the push because it is kept apart from the vector's size.
  void Add(int32_t id, int16_t kind, const std::string& name, const std::vector<std::pair<std::string, std::string>>& props,
           bool column, bool import) {
    FormElement el;
    el.id = id;
    el.kind = kind;
    el.name = name;
    el.tableColumn = column;
    el.flagC = import;
    for (const auto& [k, v] : props) ParSet(el.props, k, v);
    UserForm& f = Eng().FormTable[1];
    f.elements.push_back(el);
    f.elementCount = static_cast<int16_t>(f.elements.size());
  }
  int32_t formId_ = 0;
};

TEST_F(ElementPickerTest, FiltersListTheirElements) {
  struct Case {
    std::string word;
    int16_t code;
    std::vector<QString> keys;
  };
  // A case filters either by word, with code -1, or by code, with an empty word. The "import" case
  // ends in "ffff0", a row that belongs to no element.
  const std::vector<Case> cases = {
      {"", -1, {"ffff1", "ffff2", "ffff3", "ffff4", "ffff5", "ffff6", "ffff7", "ffff9", "ffff10"}},
      {"", 132, {"ffff1", "ffff3"}},
      {"onlyrel", -1, {"ffff4", "ffff6"}},
      {"", 112, {"ffff1", "ffff2", "ffff3", "ffff4", "ffff7", "ffff9", "ffff10"}},
      {"editable+mr", -1, {"ffff1", "ffff2", "ffff3", "ffff4", "ffff6", "ffff7", "ffff9", "ffff10"}},
      {"", 133, {"ffff7"}},
      {"", 123, {"ffff10"}},
      {"combo", -1, {"ffff9"}},
      {"import", -1, {"ffff1", "ffff2", "ffff3", "ffff4", "ffff0"}},
  };
  for (const Case& c : cases) {
    // The answer is queued first and runs inside the PickFormElement call of the same pass, so
    // holding c by reference is sound. The cancel must give back the 3 that was passed in as the
    // current id.
    script_.Add(Answer::Modal(1, [&c](QDialog& d) {
      EXPECT_EQ(Keys(d), c.keys) << c.word << " " << c.code;
      ElementList(d).CancelButt->click();
    }));
    EXPECT_EQ(PickFormElement(formId_, 3, "", "", c.word, c.code), 3);
  }
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    // Row 4 is the fifth one, after ids 1 to 4, and has the key "ffff0"; choosing it therefore
    // returns 0 and not the current id 3.
    ElementList(d).lv1->setCurrentItem(ElementList(d).lv1->topLevelItem(4));  // "None"
    ElementList(d).OkButt->click();
  }));
  EXPECT_EQ(PickFormElement(formId_, 3, "", "", "import", -1), 0);

  // Nothing to list: message 508 by filter, flag "2", the current id.
  Eng().FormTable[1].elements.resize(5);
  // Ids 6 to 10 are gone now, the related grid among them, so "mr" matches nothing and a message
  // takes the place of the list. "2" tells the caller this apart from "1", a list that was
  // cancelled.
  script_.Add(Answer::Press(1));
  EXPECT_EQ(PickFormElement(formId_, 3, "", "", "mr", -1), 3);
  EXPECT_EQ(ListPickerCancel(), "2");
  EXPECT_EQ(script_.Log().back().text.toStdString(), txtGetBytes(508, 1));
}

TEST_F(ElementPickerTest, TableColumnsOfTheForm) {
  UserForm& f = Eng().FormTable[1];
  f.elements[0].tableColumn = true;  // the main field, never listed
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    // The main field has id 1 and is left out, so the rows begin at id 2. The two special columns
    // close the list as -1 and -2.
    const std::vector<QString> keys = Keys(d);
    EXPECT_EQ(keys.front(), "ffff2");
    EXPECT_EQ(keys[keys.size() - 2], "ffff-1");
    EXPECT_EQ(keys.back(), "ffff-2");
    ElementList(d).CancelButt->click();
  }));
  EXPECT_EQ(PickFormElement(formId_, 0, "", "", "table", -1), 0);
  EXPECT_TRUE(f.elements[2].tableColumn);  // a cancel changes nothing
  EXPECT_TRUE(f.specialColumn2);

  script_.Add(Answer::Modal(1, [](QDialog& d) {
    SelectFieldForm& p = ElementList(d);
    // The rows are copied before the loop, so toggling does not disturb what is being walked.
    // ToggleCheck flips a row: Notes and -2 start checked from SetUp and become clear, while Photo
    // starts clear and becomes set. Special column 1 is not touched and must stay on.
    const auto rows = p.CheckRows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].key == "ffff3" || rows[i].key == "ffff-2") p.ToggleCheck(static_cast<int>(i));  // clear
      if (rows[i].key == "ffff7") p.ToggleCheck(static_cast<int>(i));                               // set
    }
    p.OkButt->click();
  }));
  PickFormElement(formId_, 0, "", "", "table", -1);
  EXPECT_FALSE(f.elements[0].tableColumn);  // the main field's flag is cleared
  EXPECT_FALSE(f.elements[2].tableColumn);
  EXPECT_TRUE(f.elements[6].tableColumn);
  EXPECT_TRUE(f.specialColumn1);
  EXPECT_FALSE(f.specialColumn2);
}

// The entries the picker adds of its own are offered also when no element is: "None" of
// the import choice, and the two special columns of the table view.
TEST_F(ElementPickerTest, ItsOwnEntriesStandWithoutElements) {
  UserForm& f = Eng().FormTable[1];
  f.elements.resize(1);  // the main field alone
  f.elementCount = 1;
  f.elements[0].flagC = false;
  struct Case {
    const char* word;
    std::vector<QString> keys;
  };
  const Case cases[] = {{"import", {"ffff0"}}, {"table", {"ffff-1", "ffff-2"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    script_.Add(Answer::Modal(1, [&c](QDialog& d) {
      EXPECT_EQ(Keys(d), c.keys);
      ElementList(d).CancelButt->click();
    }));
    PickFormElement(formId_, 0, "", "", c.word, -1);
    // A cancel flag of "1" proves that a list came up; an empty choice would have left "2".
    EXPECT_EQ(ListPickerCancel(), "1") << "the list was shown, not the nothing-to-choose message";
  }
}

TEST_F(ElementPickerTest, ColumnsOfATableSheet) {
  // The sheet's columns are a count plus ids numbered from 0: here the button with id 4, then the
  // special column -25.
  std::string sheet;
  ParSet(sheet, "ts_form_id", std::to_string(formId_));
  ParSet(sheet, "ts_col_n", "2");
  ParSet(sheet, "ts_col_id0", "4");
  ParSet(sheet, "ts_col_id1", "-25");
  script_.Add(Answer::Modal(1, [](QDialog& d) {
    const auto rows = ElementList(d).CheckRows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].key, "ffff4");
    EXPECT_EQ(rows[0].check, 1);
    EXPECT_EQ(rows[1].key, "ffff-25");
    EXPECT_EQ(rows[1].check, 1);
    // The chosen columns stand first, in the sheet's order. Column -25 is already among them, so
    // it must not appear again with the other special columns: eight negative keys in all, and -25
    // counted once.
    int specials = 0, minus25 = 0;
    for (const auto& r : rows) {
      if (r.key == "ffff-2") {
        EXPECT_EQ(r.check, 0);
      }
      specials += r.key.startsWith("ffff-") ? 1 : 0;
      minus25 += r.key == "ffff-25" ? 1 : 0;
    }
    EXPECT_EQ(specials, 8);
    EXPECT_EQ(minus25, 1);
    EXPECT_EQ(d.windowTitle(), txtGet(850, 1));
    ElementList(d).OkButt->click();
  }));
  // OK without a change writes the same columns back. The cancel below returns the sheet text as
  // it came in, so the two results can look alike and gInputCtlCancel is what tells them apart.
  const std::string kept = PickTableSheetColumn(sheet);
  EXPECT_EQ(ParGet(kept, "ts_col_id0"), "4");
  EXPECT_EQ(ParGet(kept, "ts_col_id1"), "-25");
  EXPECT_EQ(ParGet(kept, "ts_col_n"), "2");
  EXPECT_FALSE(Dialogs().gInputCtlCancel);

  script_.Add(Answer::Modal(1, [](QDialog& d) { ElementList(d).CancelButt->click(); }));
  EXPECT_EQ(PickTableSheetColumn(sheet), sheet);
  EXPECT_TRUE(Dialogs().gInputCtlCancel);
}

}  // namespace
}  // namespace qen::test
