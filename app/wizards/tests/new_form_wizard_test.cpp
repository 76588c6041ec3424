// The new-form pages: a blank form and a form copied from the template database, each
// checked in the forms as they are read back from the file, and a template import that
// fails, which must leave the user's own forms as they were.
#include <QDir>

#include <algorithm>
#include <QListWidget>
#include <QPlainTextEdit>

#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/designer/designer_form.h"
#include "app/designer/designer_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class NewFormWizardTest : public WizardsTest {
 protected:
  void SetUp() override {
    WizardsTest::SetUp();
    if (HasFatalFailure()) return;
    StartWithSample();
    templates_ = GetUserDataFolder() + "templates.qen";
    QFile::remove(templates_);
    // The lodging template's forms (Hotel, Room, Guest, Booking) serve as template forms.
    ASSERT_TRUE(QFile::copy(program_ + "Quenmain/empty.qen", templates_));
    QFile(templates_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  void TearDown() override {
    QFile::remove(templates_);
    WizardsTest::TearDown();
  }
  // The forms as stored in the open database's file.
  static std::vector<UserForm> StoredForms() {
    Engine& e = Eng();
    EXPECT_TRUE(e.neLoadAllFR(true));
    return std::vector<UserForm>(e.FormTable.begin() + 1, e.FormTable.begin() + 1 + e.HeadData.formCount);
  }
  static std::vector<std::string> ValueFieldNames(const UserForm& form) {
    std::vector<std::string> names;
    // The stored element list may be longer than the form's element count.
    const size_t count = std::min(form.elements.size(), static_cast<size_t>(std::max<int>(form.elementCount, 0)));
    for (size_t i = 0; i < count; ++i)
      if (neElementHoldsValue(form.elements[i], false)) names.push_back(form.elements[i].name);
    return names;
  }
  QString templates_;
};

TEST_F(NewFormWizardTest, ABlankFormSkipsTheTemplatePageAndIsStoredUnderItsName) {
  const size_t before = StoredForms().size();
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_TRUE(w.frOpt1[1]->isChecked());
    EXPECT_EQ(w.ShownPage(), w.frFrame[0]);
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "newform_0"));
    w.frOpt1[0]->click();
    EXPECT_EQ(w.frName->text(), "New Form");
    w.NextButt->click();
    EXPECT_EQ(w.WizardStep, 2);
    EXPECT_EQ(w.ShownPage(), w.frFrame[2]);
    w.BackButt->click();
    EXPECT_EQ(w.WizardStep, 0);
    w.NextButt->click();
    w.frName->setText("Invoices");
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "newform_2"));
    // Enter in the name box finishes.
    QTest::keyClick(w.frName, Qt::Key_Return);
  }));
  EXPECT_TRUE(ShowWizard(4, "", ""));
  const std::vector<UserForm> forms = StoredForms();
  ASSERT_EQ(forms.size(), before + 1);
  EXPECT_EQ(forms.back().name, "Invoices");
}

TEST_F(NewFormWizardTest, ATemplateFormIsCopiedWithItsFieldsUnderTheTypedName) {
  const size_t before = StoredForms().size();
  std::vector<std::string> guestFields;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    ASSERT_GE(w.frList1->count(), 4);
    EXPECT_EQ(w.frName->text(), w.frList1->item(0)->text());
    EXPECT_FALSE(w.frFields->toPlainText().isEmpty());
    w.NextButt->click();
    EXPECT_EQ(w.WizardStep, 1);
    QListWidgetItem* guest = w.frList1->findItems("Guest", Qt::MatchExactly).value(0);
    ASSERT_NE(guest, nullptr);
    w.frList1->setCurrentItem(guest);
    EXPECT_EQ(w.frName->text(), "Guest");
    for (const QString& line : w.frFields->toPlainText().split('\n', Qt::SkipEmptyParts))
      guestFields.push_back(line.trimmed().toStdString());
    EXPECT_FALSE(guestFields.empty());
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "newform_1"));
    w.NextButt->click();
    w.frName->setText("Visitors");
    w.FinButt->click();
  }));
  EXPECT_TRUE(ShowWizard(4, "", ""));
  const std::vector<UserForm> forms = StoredForms();
  ASSERT_EQ(forms.size(), before + 1);
  EXPECT_EQ(forms.back().name, "Visitors");
  EXPECT_EQ(ParGet(forms.back().props, "just_created"), "1");
  EXPECT_EQ(ValueFieldNames(forms.back()), guestFields);
  // The open database is the user's own again, not the template database.
  EXPECT_NE(forms.front().name, "Hotel");
}

// A data folder whose name has letters beyond ASCII still offers its template forms.
TEST_F(NewFormWizardTest, TheTemplatesAreFoundInADataFolderWithAccentedLetters) {
  qputenv("XDG_DATA_HOME", dir_.filePath(QString::fromUtf8("Donn\u00e9es G\u00e4ste")).toUtf8());
  ResetUserDataFolder();
  const QString templates = GetUserDataFolder() + "templates.qen";
  ASSERT_TRUE(templates.contains(QChar(0xE9)));
  ASSERT_TRUE(QFile::copy(program_ + "Quenmain/empty.qen", templates));
  int offered = 0;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    offered = w.frList1->count();
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(4, "", ""));
  EXPECT_GE(offered, 4);
  QFile::remove(templates);
}

TEST_F(NewFormWizardTest, AFailedTemplateImportRenamesNothingAndAMissingTemplateLeavesTheBlankForm) {
  const std::vector<UserForm> before = StoredForms();
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    ASSERT_GT(w.frList1->count(), 0);
    w.NextButt->click();
    w.NextButt->click();
    w.frName->setText("Visitors");
    // The template database goes away between choosing and finishing.
    ASSERT_TRUE(QFile::remove(templates_));
    const size_t shown = answers_.Log().size();
    answers_.Add(Answer::Press(platform::dialogs::kOk)).Add(Answer::Press(platform::dialogs::kOk));
    w.FinButt->click();
    // The unreadable source and then the wizard's own message.
    ASSERT_EQ(answers_.Log().size(), shown + 2);
    EXPECT_EQ(answers_.Log().back().text, "The template form could not be added; nothing was changed.");
    EXPECT_EQ(w.CancelMark(), "");
    EXPECT_TRUE(w.isEnabled());
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(4, "", ""));
  const std::vector<UserForm> after = StoredForms();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.back().name, before.back().name);
  EXPECT_EQ(ParGet(after.back().props, "just_created"), ParGet(before.back().props, "just_created"));

  // Without the template database only the blank form is offered.
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_EQ(w.frList1->count(), 0);
    EXPECT_FALSE(w.frOpt1[1]->isEnabled());
    EXPECT_TRUE(w.frOpt1[0]->isChecked());
    EXPECT_EQ(w.frName->text(), "New Form");
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(4, "", ""));
}

TEST_F(NewFormWizardTest, TheDesignersNewFormCommandOpensTheWizardAndShowsTheNewForm) {
  designer::DesignerForm* d = designer::TheDesigner();
  d->show();
  d->ShowForm(0);
  const size_t before = StoredForms().size();
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& dialog) {
    auto& w = dynamic_cast<WizardForm&>(dialog);
    w.frOpt1[0]->click();
    w.NextButt->click();
    w.frName->setText("Orders");
    w.FinButt->click();
  }));
  d->EditorCommand("fnew");
  const std::vector<UserForm> forms = StoredForms();
  ASSERT_EQ(forms.size(), before + 1);
  EXPECT_EQ(forms.back().name, "Orders");
  EXPECT_EQ(d->CurrentFormIndex(), static_cast<int>(before));
  d->hide();
  delete d;
}

}  // namespace
}  // namespace qen::test
