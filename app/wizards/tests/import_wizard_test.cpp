// The import page, from the main window's import command: choosing the source (with and
// without the backup copy first), importing the whole other database through the further
// list, and the source that is not taken when its backup was asked for and not made.
#include <QFileInfo>

#include "app/commands/list_picker.h"
#include "app/importexport/import_state.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class ImportWizardTest : public WizardsTest {
 protected:
  void SetUp() override {
    WizardsTest::SetUp();
    if (HasFatalFailure()) return;
    StartWithSample();
    source_ = dir_.filePath("lodging.qen");
    ASSERT_TRUE(QFile::copy(program_ + "Quenmain/empty.qen", source_));
    QFile(source_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  static bool HasForm(const std::string& name) {
    Engine& e = Eng();
    for (int i = 1; i <= e.HeadData.formCount; ++i)
      if (e.FormTable[static_cast<size_t>(i)].name == name) return true;
    return false;
  }
  QString source_;
};

TEST_F(ImportWizardTest, ImportsTheWholeOtherDatabaseThroughTheFurtherList) {
  const int formsBefore = Eng().HeadData.formCount;
  ASSERT_FALSE(HasForm("Hotel"));
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    EXPECT_TRUE(w.ImportDBText->text().isEmpty());
    for (size_t i = 1; i < w.ImportButt.size(); ++i) EXPECT_FALSE(w.ImportButt[i]->isEnabled());
    // The source, without a backup.
    answers_.Add(Answer::Text(source_)).Add(Answer::Press(platform::dialogs::kNo));
    w.ImportButt[0]->click();
    EXPECT_EQ(w.ImportDBText->text(), source_);
    for (size_t i = 1; i < w.ImportButt.size(); ++i) EXPECT_TRUE(w.ImportButt[i]->isEnabled());
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "14_ImportFrame"));
    // More... > the whole database, confirmed.
    answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& picker) {
      dynamic_cast<SelectFieldForm&>(picker).lv1->setSelectedKey("ffff6");
    }));
    answers_.Add(Answer::Press(platform::dialogs::kYes));
    w.ImportButt[8]->click();
    w.FinButt->click();
  }));
  window_->MenuCommand("mnuImRes", 0);
  EXPECT_TRUE(HasForm("Hotel"));
  EXPECT_TRUE(HasForm("Booking"));
  EXPECT_GT(Eng().HeadData.formCount, formsBefore);
  EXPECT_GT(FolderNamed("Bookings"), 0);
}

TEST_F(ImportWizardTest, ABackupAskedForAndNotMadeLeavesTheSourceUntaken) {
  const QString backup = dir_.filePath("before-import.qen");
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    // Yes to the backup, then the save dialog cancelled: nothing accepted.
    answers_.Add(Answer::Text(source_)).Add(Answer::Press(platform::dialogs::kYes)).Add(Answer::Cancel());
    w.ImportButt[0]->click();
    EXPECT_TRUE(w.ImportDBText->text().isEmpty());
    EXPECT_FALSE(w.ImportButt[1]->isEnabled());
    // Cancel at the question: nothing either.
    answers_.Add(Answer::Text(source_)).Add(Answer::Press(platform::dialogs::kCancel));
    w.ImportButt[0]->click();
    EXPECT_TRUE(w.ImportDBText->text().isEmpty());
    // Yes with a file: the copy is made, then the source is taken.
    answers_.Add(Answer::Text(source_)).Add(Answer::Press(platform::dialogs::kYes)).Add(Answer::Text(backup));
    w.ImportButt[0]->click();
    EXPECT_EQ(w.ImportDBText->text(), source_);
    EXPECT_FALSE(TheImport().records.used);
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuImRes", 0);
  EXPECT_TRUE(QFileInfo(backup).isFile());
  EXPECT_GT(QFileInfo(backup).size(), 1000);
}

}  // namespace
}  // namespace qen::test
