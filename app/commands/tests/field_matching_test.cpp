// Field matching between two forms in the list picker: starting matches, moving and
// removing a match through the target menu, and OK's check of the value kinds.
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include "app/commands/field_matching.h"
#include "app/commands/list_picker.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

SelectFieldForm& MatchPicker(QDialog& d) { return static_cast<SelectFieldForm&>(d); }

FormElement MatchEl(int32_t id, int16_t kind, const std::string& name, const std::string& ttype = "0") {
  FormElement el;
  el.id = id;
  el.kind = kind;
  el.name = name;
  ParSet(el.props, "ttype", ttype);
  return el;
}

std::vector<std::string> MatchItems(SelectFieldForm& f) {
  std::vector<std::string> texts;
  for (int i = 0; i < f.lv1->topLevelItemCount(); ++i) texts.push_back(f.lv1->topLevelItem(i)->text(0).toStdString());
  return texts;
}

void SelectSource(SelectFieldForm& f, int32_t sourceId) {
  f.lv1->setSelectedKey(QStringLiteral("eeee%1").arg(sourceId));
  if (QTreeWidgetItem* item = f.lv1->currentItem()) item->setSelected(true);
  f.FieldMatchItemClick(f.lv1->SelectedKey());
}

class FieldMatchingTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    none_ = txtGetBytes(1502, 1);
    guests_.id = 50;
    guests_.name = "Guests";
    guests_.elements = {MatchEl(5, kElText, "Name"), MatchEl(8, kElLabel, "Say hello"), MatchEl(6, kElText, "Age", "5"),
                        MatchEl(7, kElPicture, "Photo"), MatchEl(9, kElText, "Arrived", "3")};
    invoices_.id = 51;
    invoices_.name = "Invoices";
    invoices_.elements = {MatchEl(5, kElText, "Customer"), MatchEl(6, kElText, "Amount", "5"), MatchEl(7, kElPicture, "Logo"),
                          MatchEl(8, kElText, "Day", "3")};
    guests_.elementCount = static_cast<int16_t>(guests_.elements.size());
    invoices_.elementCount = static_cast<int16_t>(invoices_.elements.size());
  }
  UserForm guests_, invoices_;
  std::string none_;
};

TEST_F(FieldMatchingTest, MatchesStartEmptyOrSelfAndMoveThroughTheTargetMenu) {
  script_.Add(Answer::Modal(1, [this](QDialog& d) {
    SelectFieldForm& f = MatchPicker(d);
    EXPECT_EQ(f.windowTitle(), txtGet(795));
    EXPECT_EQ(f.Label1->Caption(), txtGet(1800));
    // The label is not offered: it holds no value.
    EXPECT_EQ(MatchItems(f), (std::vector<std::string>{"Name -> " + none_, "Age -> " + none_, "Photo -> " + none_,
                                                  "Arrived -> " + none_}));
    EXPECT_EQ(f.lv1->SelectedKey(), "eeee5");
    EXPECT_EQ(f.MarkedTargetItem(), 0);
    // Target menu: "none" and the target's value fields.
    ASSERT_EQ(f.mnuF2->Count(), 5);
    EXPECT_EQ(f.mnuF2->item(2)->Caption(), "Amount");
    EXPECT_EQ(f.mnuF2->item(2)->Tag, "6");

    // Enter on the list opens the target menu; choosing Customer matches Name.
    ui::DialogDriver::onNextPopup([](QMenu& menu) { ui::DialogDriver::chooseEntry(menu, "Customer"); });
    QTest::keyClick(f.lv1, Qt::Key_Return);
    EXPECT_EQ(MatchItems(f)[0], "Name -> Customer");
    EXPECT_EQ(f.MarkedTargetItem(), 1);
    // Customer chosen for Age moves it: Name is unmatched afterwards.
    SelectSource(f, 6);
    f.ChooseTargetField(1);
    EXPECT_EQ(MatchItems(f)[0], "Name -> " + none_);
    EXPECT_EQ(MatchItems(f)[1], "Age -> Customer");
    EXPECT_EQ(f.lv1->SelectedKey(), "eeee6");
    // Item 0 removes the match again.
    f.ChooseTargetField(0);
    EXPECT_EQ(MatchItems(f)[1], "Age -> " + none_);
    SelectSource(f, 9);
    f.ChooseTargetField(4);
    f.OkButt->click();
  }));
  PickFormToFormFields(guests_, invoices_, false);
  EXPECT_EQ(ListPickerCancel(), "0");
  EXPECT_EQ(FieldMatch().table, (std::vector<int32_t>{0, 0, 0, 0, 8}));

  // The same form: every field starts matched to itself; a cancel leaves the table as
  // the user last changed it, for the caller to ignore.
  script_.Add(Answer::Modal(2, [this](QDialog& d) {
    SelectFieldForm& f = MatchPicker(d);
    EXPECT_EQ(MatchItems(f)[0], "Name -> Name");
    EXPECT_EQ(f.MarkedTargetItem(), 1);
    SelectSource(f, 7);
    f.ChooseTargetField(0);
    f.CancelButt->click();
  }));
  PickFormToFormFields(guests_, guests_, true);
  EXPECT_EQ(ListPickerCancel(), "1");
  // The label's entry is matched too, though never listed.
  EXPECT_EQ(FieldMatch().table, (std::vector<int32_t>{5, 8, 6, 0, 9}));
}

TEST_F(FieldMatchingTest, OkChecksTheKindsOfTheMatchedValues) {
  script_.Add(Answer::Modal(1, [this](QDialog& d) {
    SelectFieldForm& f = MatchPicker(d);
    d.show();
    SelectSource(f, 5);
    f.ChooseTargetField(2);  // Name -> Amount: a text into a number
    SelectSource(f, 6);
    f.ChooseTargetField(4);  // Age -> Day: a number into a date
    {
      platform::dialogs::ScriptedAnswers inner;
      inner.Add(Answer::Press(7));
      EXPECT_EQ(FieldMatch().table, (std::vector<int32_t>{6, 0, 8, 0, 0}));
      f.OkButt->click();
      ASSERT_FALSE(inner.Log().empty());
      EXPECT_TRUE(d.isVisible());  // "No": the window stays with the matches unchanged
      const QString question = inner.Log().back().text;
      EXPECT_TRUE(question.startsWith(txtGet(545, 1))) << question.toStdString();
      EXPECT_TRUE(question.contains("Name -> Amount") && question.contains("Age -> Day"));
      EXPECT_EQ(inner.Log().back().style, 36);
    }
    // A picture on one side only cannot be confirmed, whatever came before.
    SelectSource(f, 7);
    f.ChooseTargetField(1);  // Photo -> Customer
    {
      platform::dialogs::ScriptedAnswers inner;
      inner.Add(Answer::Press(1));
      f.OkButt->click();
      EXPECT_TRUE(d.isVisible());
      ASSERT_EQ(inner.Log().size(), 1u);
      EXPECT_EQ(inner.Log()[0].text, FillPlaceholder(txtGet(545, 0), QStringLiteral("Photo -> Customer")));
      EXPECT_EQ(inner.Log()[0].style, 48);
    }
    f.ChooseTargetField(3);  // Photo -> Logo
    {
      platform::dialogs::ScriptedAnswers inner;
      inner.Add(Answer::Press(6));
      f.OkButt->click();
      EXPECT_FALSE(d.isVisible());
    }
  }));
  PickFormToFormFields(guests_, invoices_, false);
  EXPECT_EQ(ListPickerCancel(), "0");
  EXPECT_EQ(FieldMatch().table, (std::vector<int32_t>{6, 0, 8, 7, 0}));
  saveGallery(ListPicker(), "SelectFieldForm", "formtoform");
  ListPicker().hide();
}

// Field names are stored in the database's code page; the list and the target menu show
// them as the letters they are.
TEST_F(FieldMatchingTest, NamesShowInTheDatabasesLetters) {
  guests_.elements[0].name = "Caf\xe9";
  invoices_.elements[0].name = "K\xfcnde";
  const QString cafe = QStringLiteral("Caf") + QChar(0xe9), kunde = QStringLiteral("K") + QChar(0xfc) + QStringLiteral("nde");
  script_.Add(Answer::Modal(1, [&](QDialog& d) {
    SelectFieldForm& f = MatchPicker(d);
    EXPECT_EQ(f.lv1->topLevelItem(0)->text(0), cafe + QStringLiteral(" -> ") + txtGet(1502, 1));
    EXPECT_EQ(f.mnuF2->item(1)->Caption(), kunde);
    SelectSource(f, 5);
    f.ChooseTargetField(1);
    EXPECT_EQ(f.lv1->topLevelItem(0)->text(0), cafe + QStringLiteral(" -> ") + kunde);
    f.CancelButt->click();
  }));
  PickFormToFormFields(guests_, invoices_, false);
}

// Forms as the file gives them keep a spare element slot past their fields (no name, id 0):
// neither the list of the source's fields nor the target menu offers it.
TEST_F(FieldMatchingTest, TheSpareSlotOfAFormReadFromTheFileIsNeverOffered) {
  guests_.elements.push_back(FormElement{});
  invoices_.elements.push_back(FormElement{});
  script_.Add(Answer::Modal(2, [this](QDialog& d) {
    SelectFieldForm& f = MatchPicker(d);
    EXPECT_EQ(MatchItems(f), (std::vector<std::string>{"Name -> " + none_, "Age -> " + none_, "Photo -> " + none_,
                                                  "Arrived -> " + none_}));
    ASSERT_EQ(f.mnuF2->Count(), 5);
    for (int i = 1; i < f.mnuF2->Count(); ++i) EXPECT_FALSE(f.mnuF2->item(i)->Caption().isEmpty()) << i;
    f.CancelButt->click();
  }));
  PickFormToFormFields(guests_, invoices_, false);
}

}  // namespace
}  // namespace qen::test
