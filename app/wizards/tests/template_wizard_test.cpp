// The text-output template kind with the shared start and field pages, started from the
// export page's new-template button: the form locked, the fields chosen and ordered, the
// style's placeholders replaced once, and the new template selected for the export.
#include <QListWidget>
#include <QTest>

#include "app/core/property_string.h"
#include "app/importexport/importexport_window_hosts.h"
#include "app/importexport/template_editor.h"
#include "app/importexport/textout_templates.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class TemplateWizardTest : public WizardsTest {};

TEST_F(TemplateWizardTest, TheExportPageMakesATemplateFromChosenFields) {
  StartWithSample();
  Engine& e = Eng();
  UserForm* guest = nullptr;
  for (int i = 1; i <= e.HeadData.formCount; ++i)
    if (e.FormTable[static_cast<size_t>(i)].name == "Guest") guest = &e.FormTable[static_cast<size_t>(i)];
  ASSERT_NE(guest, nullptr);
  ASSERT_EQ(guest->textTemplateCount, 0);
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    w.show();  // on screen, as a modal run has it
    w.toCombo[0]->setListIndex(1);
    for (int i = 0; i < w.toCombo[1]->ListCount(); ++i)
      if (w.toCombo[1]->List(i) == "Guest") w.toCombo[1]->setListIndex(i);
    EXPECT_FALSE(w.FinButt->isEnabled());
    EXPECT_TRUE(w.toLabel[4]->isVisibleTo(&w));
    // No template yet: the list offers none, the hint says how to make one, and the count
    // line names the form's records.
    EXPECT_EQ(w.toCombo[2]->currentText(), txtGet(1755, 1));
    EXPECT_EQ(w.toLabel[4]->text(), txtGet(1755, 2));
    EXPECT_FALSE(w.ExportRecords.empty());
    EXPECT_EQ(w.toLabel[2]->text(), txtGet(340, 5) + QString::number(w.ExportRecords.size()));
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "7_toFrame_no_template"));
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& inner) {
      auto& t = dynamic_cast<WizardForm&>(inner);
      EXPECT_NE(&t, &w);  // a wizard from a wizard has a window of its own
      EXPECT_FALSE(t.FFCombo->isEnabled());
      EXPECT_EQ(t.FFCombo->currentText(), "Guest");
      EXPECT_TRUE(t.UseWizOpt[1]->isChecked());
      EXPECT_EQ(t.StepCaptionText(), "Step 1 of 3");
      // The blank choice has two steps; back to the fields.
      t.UseWizOpt[0]->setValue(true);
      EXPECT_EQ(t.StepCaptionText(), "Step 1 of 2");
      t.UseWizOpt[1]->setValue(true);
      EXPECT_TRUE(ui::test::saveGallery(t, "WizardForm", "8_UseWizFrame"));
      t.NextButt->click();
      EXPECT_EQ(t.ShownPage(), t.FormFieldsFrame);
      // The bare arrows say in their tips what they do.
      EXPECT_EQ(t.FFButt[0]->toolTip(), "Move the field one place up");
      EXPECT_EQ(t.FFButt[1]->toolTip(), "Move the field one place down");
      answers_.Add(Answer::Press(platform::dialogs::kOk));  // no field chosen
      t.NextButt->click();
      EXPECT_EQ(t.WizardStep, 1);
      QList<QListWidgetItem*> name = t.FFList->findItems("Name", Qt::MatchExactly);
      QList<QListWidgetItem*> city = t.FFList->findItems("City", Qt::MatchExactly);
      ASSERT_EQ(name.size(), 1);
      ASSERT_EQ(city.size(), 1);
      name[0]->setSelected(true);
      city[0]->setSelected(true);
      t.FFList->setCurrentItem(city[0], QItemSelectionModel::NoUpdate);
      t.FFButt[0]->click();  // City before Name
      EXPECT_EQ(t.FFList->item(0)->text(), "City");
      EXPECT_TRUE(t.FFList->item(0)->isSelected());
      EXPECT_TRUE(ui::test::saveGallery(t, "WizardForm", "8_FormFieldsFrame"));
      t.NextButt->click();
      EXPECT_EQ(t.ShownPage(), t.newTOFrame);
      // The mail address field may be any of the guest's fields, each offered by its name.
      QStringList mailFields;
      for (int i = 0; i < t.newToMailCombo->count(); ++i) mailFields << t.newToMailCombo->itemText(i);
      EXPECT_EQ(mailFields.join(QStringLiteral(", ")).toStdString(),
                "[1# Name], [2# City], [3# Phone], [4# Room type], [5# Nights], [6# Regular guest], [7# Notes]");
      t.NewTOCombo->setListIndex(0);  // the first style: an HTML table
      t.newTOText[0]->setText("Guest table");
      t.newTOText[1]->setText("Our [xml] guests");
      EXPECT_TRUE(ui::test::saveGallery(t, "WizardForm", "8_newTOFrame"));
      t.FinButt->click();
      EXPECT_FALSE(t.isVisible());
    }));
    w.toButton[1]->click();
    // The new template is chosen and its file is an HTML file.
    EXPECT_EQ(w.toCombo[2]->currentText(), "Guest table");
    EXPECT_TRUE(w.FinButt->isEnabled());
    EXPECT_TRUE(w.toText->text().endsWith(".html"));
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(7, "", ""));
  ASSERT_FALSE(TextOutStyles().styles.empty());
  ASSERT_EQ(guest->textTemplateCount, 1);
  const FormTextTemplate& t = guest->textTemplates[0];
  EXPECT_EQ(t.name, "Guest table");
  EXPECT_EQ(TemplateKind(t), TextOutStyles().styles[0].kind);
  std::string all;
  for (const std::string& area : t.areas) all += area;
  // Fields in the chosen order; the title's look-alike placeholder stays as typed.
  const size_t cityAt = all.find("[City]"), nameAt = all.find("[Name]");
  ASSERT_NE(cityAt, std::string::npos) << all;
  ASSERT_NE(nameAt, std::string::npos) << all;
  EXPECT_LT(cityAt, nameAt);
  EXPECT_NE(all.find("Our [xml] guests"), std::string::npos) << all;
  EXPECT_EQ(all.find("<RECORD"), std::string::npos);
}

// A blank template made from the export page's new-template button opens in the text-export
// editor. The sample's guests are its first form, with the id 1: no sign that the editor's
// opener started the wizard and opens the editor itself.
TEST_F(TemplateWizardTest, ABlankTemplateFromTheExportPageOfTheFirstFormOpensInTheEditor) {
  StartWithSample();
  RegisterImportExportWindowHosts();  // the editor, as the program's start registers it
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Engine& e = Eng();
  ASSERT_EQ(e.FormTable[1].name, "Guest");
  ASSERT_EQ(e.FormTable[1].id, 1);
  const int before = e.FormTable[1].textTemplateCount;
  bool editorShown = false;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    w.show();  // on screen, as a modal run has it
    w.toCombo[0]->setListIndex(1);
    for (int i = 0; i < w.toCombo[1]->ListCount(); ++i)
      if (w.toCombo[1]->List(i) == "Guest") w.toCombo[1]->setListIndex(i);
    ASSERT_EQ(w.ExportFormId(), 1);
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& inner) {
      auto& t = dynamic_cast<WizardForm&>(inner);
      t.UseWizOpt[0]->setValue(true);  // a blank template
      t.NextButt->click();
      ASSERT_EQ(t.ShownPage(), t.newTOFrame);
      t.NewTOCombo->setListIndex(2);
      t.newTOText[0]->setText("Written by hand");
      answers_.Add(Answer::Press(platform::dialogs::kOk));  // the editor opens for the new template
      answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& editor) {
        auto& ed = dynamic_cast<TextOutForm&>(editor);
        editorShown = true;
        EXPECT_EQ(ed.CurFormIndex, 0);
        EXPECT_EQ(ed.CurTemplateIndex, before);
        ed.reject();
      }));
      t.FinButt->click();
      EXPECT_FALSE(t.isVisible());
    }));
    w.toButton[1]->click();
    EXPECT_EQ(w.toCombo[2]->currentText(), "Written by hand");
    w.CancelButt->click();
  }));
  c().entry("mnuExTo")->action()->trigger();
  EXPECT_TRUE(editorShown);
  EXPECT_EQ(e.FormTable[1].textTemplateCount, before + 1);
}

}  // namespace
}  // namespace qen::test
