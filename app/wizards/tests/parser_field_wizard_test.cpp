// The parser field page: one rule of a parser definition, edited from the parser window's
// own field commands and directly through the wizard, with the rule's keys read back from
// the definition handed over.
#include "app/core/property_string.h"
#include "app/importexport/parser_engine.h"
#include "app/importexport/parser_form.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// Finds the sample's Guest form and the ids of its Name and City fields, because rules store a
// field by id while the page shows its name.
class ParserFieldWizardTest : public WizardsTest {
 protected:
  void SetUp() override {
    WizardsTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so this one has to stop by
    // itself.
    if (HasFatalFailure()) return;
    StartWithSample();
    Engine& e = Eng();
    for (int i = 1; i <= e.HeadData.formCount; ++i) {
      const UserForm& form = e.FormTable[static_cast<size_t>(i)];
      if (form.name != "Guest") continue;
      guestId_ = form.id;
      for (const FormElement& el : form.elements) {
        // The last match wins, so a label named like a field would otherwise replace the field's
        // id.
        if (el.kind == kElLabel) continue;
        if (el.name == "Name") name_ = el.id;
        if (el.name == "City") city_ = el.id;
      }
    }
    // Zero is the starting value and means the field was not found.
    ASSERT_GT(name_, 0);
    ASSERT_GT(city_, 0);
  }
  std::string Definition() const {
    std::string p;
    SetParserDefaults(p, guestId_);
    ParSet(p, "name", "Guest mail");
    return p;
  }
  int32_t guestId_ = 0, name_ = 0, city_ = 0;
};

TEST_F(ParserFieldWizardTest, TheParserWindowsFieldCommandsEditARuleAndDropACancelledNewOne) {
  std::string def = Definition();
  AddParserField(def, city_, "From:", "[BR]");
  ParSet(def, "field_var0", "town");
  ParserForm form;
  form.Init(def, "From: Porto\r\nName: Ann\r\n", false);
  // The answer is queued before the click because the wizard runs modally inside fieldEdit_Click,
  // which returns only once this handler has closed it.
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_EQ(w.ShownPage(), w.psFrame);
    EXPECT_EQ(w.psFieldsCombo->List(0), "-");
    EXPECT_EQ(w.psFieldsCombo->currentText(), "City");
    EXPECT_EQ(w.psText[0]->text(), "From:");
    EXPECT_EQ(w.psText[1]->text(), "[BR]");
    EXPECT_EQ(w.psText[2]->text(), "town");
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "13_psFrame"));
    w.psFieldsCombo->setCurrentText("Name");
    w.psText[0]->setText("Name:");
    w.psText[1]->setText("");
    w.psText[2]->setText("");
    w.FinButt->click();
  }));
  form.fieldEdit_Click();
  EXPECT_EQ(ParGet(form.ParserProps, "field_id0"), std::to_string(name_));
  EXPECT_EQ(ParGet(form.ParserProps, "field_bl0"), "Name:");
  // Emptied boxes must overwrite the old "[BR]" and "town" rather than leave them in place.
  EXPECT_EQ(ParGet(form.ParserProps, "field_br0"), "");
  EXPECT_EQ(ParGet(form.ParserProps, "field_var0"), "");
  EXPECT_EQ(ParGet(form.ParserProps, "name"), "Guest mail");

  // A new rule starts from the whole text; cancelled, the window takes it away again.
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_EQ(w.psText[0]->text(), "[BEGIN]");
    EXPECT_EQ(w.psFieldsCombo->ListIndex(), 0);
    // Edited before cancelling, so that text kept by mistake would show up in the checks on the
    // rules below.
    w.psText[0]->setText("changed");
    w.CancelButt->click();
  }));
  form.fieldAdd_Click();
  EXPECT_EQ(ParGet(form.ParserProps, "field_n"), "1");
  EXPECT_EQ(ParGet(form.ParserProps, "field_bl0"), "Name:");
}

TEST_F(ParserFieldWizardTest, TheRuleNumberNamesTheKeysAndOnlyNoRecordsOneHidesTheFieldList) {
  struct Case {
    const char* noRecords;
    bool listShown;
  };
  // The "2" case shows that the list is hidden for exactly "1", not for every nonzero value.
  for (const Case& c : {Case{"", true}, Case{"0", true}, Case{"2", true}, Case{"1", false}}) {
    std::string def = Definition();
    ParSet(def, "no_records", c.noRecords);
    ParSet(def, "field_id12", "999");  // a field the form does not have
    ParSet(def, "field_bl12", "Total:");
    // The key field_id1 is a prefix of field_id12, so a loose key match would mix up the two
    // rules.
    ParSet(def, "field_id1", std::to_string(city_));
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
      auto& w = dynamic_cast<WizardForm&>(d);
      EXPECT_EQ(w.psFieldsCombo->isHidden(), !c.listShown) << c.noRecords;
      EXPECT_EQ(w.psFieldsCombo->ListIndex(), 0) << "an unknown field shows as none";
      EXPECT_EQ(w.psText[0]->text(), "Total:");
      if (c.listShown) {
        EXPECT_GT(w.psText[2]->y(), w.psFieldsCombo->y());
        // The variable box keeps a gap below its label, and its browse button stands beside it.
        EXPECT_GT(w.psText[2]->y(), w.psLab[4]->geometry().bottom() + 1) << c.noRecords;
        EXPECT_EQ(w.psButt->y(), w.psText[2]->y());
      } else {
        // The variable box stands where the list was.
        EXPECT_EQ(w.psText[2]->y(), w.psFieldsCombo->y());
        EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "13_psFrame_variables"));
      }
      w.psText[2]->setText("sum");
      w.FinButt->click();
    }));
    // The last argument is the rule number that ends each key, here field_id12. Asserted so that a
    // failed run does not go on to check a result left by an earlier case.
    ASSERT_TRUE(ShowWizard(13, def, "12"));
    const std::string& out = ParserFieldWizardResult();
    // The unknown 999 was shown as no field, and finishing writes that choice back as 0.
    EXPECT_EQ(ParGet(out, "field_id12"), "0");
    EXPECT_EQ(ParGet(out, "field_bl12"), "Total:");
    EXPECT_EQ(ParGet(out, "field_br12"), "");
    EXPECT_EQ(ParGet(out, "field_var12"), "sum");
    EXPECT_EQ(ParGet(out, "field_id1"), std::to_string(city_));  // other rules untouched
  }
}

}  // namespace
}  // namespace qen::test
