// The rule page: one condition of a query's rule set, edited through EditRule as the
// query dialog does it, written back as the stored rule (operator with NOT, left operand,
// value kind and value).
#include <QAction>
#include <QMenu>

#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/formula/formula_form.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class RuleWizardTest : public WizardsTest {
 protected:
  void SetUp() override {
    WizardsTest::SetUp();
    if (HasFatalFailure()) return;
    StartWithSample();
    Engine& e = Eng();
    for (int i = 1; i <= e.HeadData.formCount; ++i) {
      const UserForm& f = e.FormTable[static_cast<size_t>(i)];
      if (f.name == "Guest") guest_ = f;
      if (f.name == "Room") room_ = f;
    }
    ASSERT_GT(guest_.id, 0);
    ASSERT_GT(room_.id, 0);
    guestIndex_ = static_cast<int16_t>(e.FindFormIndex(guest_.id));
  }
  static int32_t Field(const UserForm& form, const std::string& name) {
    for (const FormElement& el : form.elements)
      if (el.name == name && el.kind != kElLabel) return el.id;
    return 0;
  }
  static void Choose(ui::ComboBox* list, int32_t code) {
    for (int i = 0; i < list->ListCount(); ++i)
      if (list->ItemData(i) == code) list->setListIndex(i);
  }
  // Edits the rule with the handler's changes; Finish unless the handler cancels.
  Rule Edit(const Rule& rule, std::function<void(WizardForm&)> change) {
    answers_.Add(Answer::Modal(QDialog::Rejected, [change](QDialog& d) {
      auto& w = dynamic_cast<WizardForm&>(d);
      change(w);
      if (w.isVisible() || !w.Cancelled()) w.FinButt->click();
    }));
    return EditRule(rule, guestIndex_, 0);
  }

  UserForm guest_, room_;
  int16_t guestIndex_ = -1;
};

TEST_F(RuleWizardTest, OpensOnTheGivenRuleAndWritesTheEditedOneBack) {
  Rule rule;
  rule.fieldId = Field(guest_, "City");
  rule.op = 3;
  rule.operand = "1Lisbon";
  ParSet(rule.props, "comment", "kept");
  const Rule edited = Edit(rule, [&](WizardForm& w) {
    EXPECT_EQ(w.RuleField[0]->currentText(), "City");
    EXPECT_EQ(w.RuleField[1]->ItemData(w.RuleField[1]->ListIndex()), 3);
    EXPECT_EQ(w.RuleNotCheck->Value(), 0);
    EXPECT_EQ(w.Rule2Text->text(), "Lisbon");
    EXPECT_TRUE(w.Rule2Text->isVisibleTo(&w));
    EXPECT_TRUE(w.GetHelpButt->isVisibleTo(&w));
    EXPECT_EQ(w.GetHelpButt->text(), txtGet(5, 1));  // "Help topics"
    EXPECT_TRUE(w.FinButt->isEnabled());
    w.RuleNotCheck->setValue(1);
    w.Rule2Text->setText("Oslo");
    EXPECT_TRUE(w.RuleLab[5]->text().contains("not")) << w.RuleLab[5]->text().toStdString();
    EXPECT_TRUE(w.RuleLab[5]->text().contains("[City]"));
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "10_RuleFrame"));
  });
  EXPECT_TRUE(RuleWizard().edited);
  EXPECT_EQ(edited.op, -3);
  EXPECT_EQ(edited.fieldId, Field(guest_, "City"));
  EXPECT_EQ(edited.operand, "1Oslo");
  EXPECT_EQ(ParGet(edited.props, "skip_if_empty"), "0");
  EXPECT_EQ(ParGet(edited.props, "comment"), "kept");
}

// Each comparison is offered with its sign before its words, and choosing one by that text
// stores its code.
TEST_F(RuleWizardTest, TheOperatorsAreListedWithTheirSigns) {
  struct Case {
    const char* shown;
    int16_t op;
  };
  const Case cases[] = {{"> is greater than", 1}, {"< is less than", 2}, {"= is equal to", 3},
                        {"*a* contains", 4},      {"a* starts with", 5},  {"*a ends with", 6}};
  Rule rule;
  rule.fieldId = Field(guest_, "City");
  rule.op = 1;
  rule.operand = "1Lisbon";
  for (const Case& k : cases) {
    const Rule edited = Edit(rule, [&](WizardForm& w) {
      ui::ComboBox* ops = w.RuleField[1];
      QStringList offered;
      for (int i = 0; i < ops->ListCount(); ++i) offered << ops->List(i);
      ASSERT_TRUE(offered.contains(k.shown)) << offered.join(" | ").toStdString();
      ops->setListIndex(static_cast<int>(offered.indexOf(k.shown)));
      if (k.op == 3) {
        EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "10_RuleFrame_operators"));
      }
    });
    EXPECT_EQ(edited.op, k.op) << k.shown;
  }
}

TEST_F(RuleWizardTest, EachValueSourceWritesItsOwnRightOperand) {
  Rule rule;
  rule.fieldId = Field(guest_, "Name");
  rule.op = 4;
  rule.operand = "0";
  // A field of another form: form id, "&", field id.
  Rule r = Edit(rule, [&](WizardForm& w) {
    Choose(w.RuleField[2], 4);
    Choose(w.Rule2FieldCombo[1], room_.id);
    Choose(w.Rule2FieldCombo[2], Field(room_, "Kind"));
  });
  EXPECT_EQ(r.operand, "4" + std::to_string(room_.id) + "&" + std::to_string(Field(room_, "Kind")));
  // Opening that rule again shows the same choice.
  Edit(r, [&](WizardForm& w) {
    EXPECT_EQ(w.Rule2FieldCombo[1]->ItemData(w.Rule2FieldCombo[1]->ListIndex()), room_.id);
    EXPECT_EQ(w.Rule2FieldCombo[2]->currentText(), "Kind");
  });
  // A field of the same record: the first field is chosen, whatever the rule named.
  r = Edit(rule, [&](WizardForm& w) { Choose(w.RuleField[2], 3); });
  EXPECT_EQ(r.operand, "3" + std::to_string(Field(guest_, "Name")));
  // A formula: "0" until one is written.
  r = Edit(rule, [&](WizardForm& w) {
    Choose(w.RuleField[2], 6);
    EXPECT_EQ(w.Rule2FormulaButt->text(), txtGet(1262, 1));
  });
  EXPECT_EQ(r.operand, "6" + Base64Encode("0"));
  // A variable with the skip-if-empty box.
  r = Edit(rule, [&](WizardForm& w) {
    Choose(w.RuleField[2], 2);
    w.Rule2Text->setText("wanted_city");
    w.RuleEmptyFlag->setValue(1);
  });
  EXPECT_EQ(r.operand, "2wanted_city");
  EXPECT_EQ(ParGet(r.props, "skip_if_empty"), "1");
  // A chosen record that no longer exists opens with no record and a disabled field list.
  Rule gone = rule;
  gone.operand = "5999999&" + std::to_string(guest_.id) + "&" + std::to_string(Field(guest_, "Name"));
  Edit(gone, [&](WizardForm& w) {
    EXPECT_EQ(w.Rule2RecordButt->text(), txtGet(1262, 0));
    EXPECT_FALSE(w.Rule2FieldCombo[3]->isEnabled());
  });
}

TEST_F(RuleWizardTest, TheFormulaButtonOpensTheFormulaEditorAndCancelKeepsTheRule) {
  Rule rule;
  rule.fieldId = Field(guest_, "Nights");
  rule.op = 1;
  rule.operand = "13";
  // Choosing the formula as left operand empties the left text; its button opens the
  // formula editor (answered with Cancel here: the text stays empty).
  answers_.Add(Answer::Modal(QDialog::Rejected, [](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    Choose(w.RuleField[0], -101);
    EXPECT_TRUE(TagOf(w.Rule1FormulaButt).isEmpty());
    EXPECT_TRUE(w.Rule1FormulaButt->isVisibleTo(&w));
    w.Rule1FormulaButt->click();
    w.CancelButt->click();
  }));
  // The formula editor's field menu offers the rule's form's value fields.
  QStringList offered;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&offered](QDialog& d) {
    for (const QAction* a : dynamic_cast<CodeForm&>(d).Menu(QStringLiteral("mnuE2"))->actions())
      if (a->isVisible()) offered << a->text();
  }));
  const Rule back = EditRule(rule, guestIndex_, 0);
  EXPECT_FALSE(RuleWizard().edited);
  EXPECT_EQ(back.fieldId, rule.fieldId);
  EXPECT_EQ(back.operand, rule.operand);
  bool editorShown = false;
  for (const auto& shown : answers_.Log()) editorShown |= shown.text == "qen::CodeForm";
  EXPECT_TRUE(editorShown);
  QStringList fields;
  // The form's elements in use: its spare slot past them is no field.
  for (const FormElement& el : ElementsInUse(Eng().FormTable[static_cast<size_t>(guestIndex_) + 1]))
    if (neElementHoldsValue(el, false)) fields << platform::codepage::Q(el.name);
  EXPECT_FALSE(fields.isEmpty());
  EXPECT_EQ(offered, fields);
}

}  // namespace
}  // namespace qen::test
