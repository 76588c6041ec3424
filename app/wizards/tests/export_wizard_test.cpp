// The export page: scope, form and template chosen, the file's extension following the
// template, an existing file replaced only after asking, and the page staying open for
// another export.
#include <QFileInfo>
#include <QTest>

#include "app/core/property_string.h"
#include "app/engine/field_changes.h"
#include "app/engine/record_operations.h"
#include "app/importexport/textout_templates.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/ui/form_controls.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class ExportWizardTest : public WizardsTest {};

TEST_F(ExportWizardTest, ExportsTheFolderThroughATemplateAndAsksBeforeReplacingAFile) {
  StartWithSample();
  Engine& e = Eng();
  int16_t guestIndex = -1;
  for (int i = 1; i <= e.HeadData.formCount; ++i)
    if (e.FormTable[static_cast<size_t>(i)].name == "Guest") guestIndex = static_cast<int16_t>(i - 1);
  ASSERT_GE(guestIndex, 0);
  UserForm& guest = e.FormTable[static_cast<size_t>(guestIndex) + 1];
  AddFormTextTemplate(guestIndex, kTextOutText);
  FormTextTemplate& text = guest.textTemplates[static_cast<size_t>(guest.textTemplateCount - 1)];
  text.name = "Guest list";
  text.areas[0] = "Guests\r\n";
  text.areas[1] = "[Name]\r\n";
  text.areas[2] = "end\r\n";
  ParSet(text.props, "ext", "txt");
  ParSet(text.props, "noopen", "1");
  AddFormTextTemplate(guestIndex, kTextOutHtml);
  FormTextTemplate& html = guest.textTemplates[static_cast<size_t>(guest.textTemplateCount - 1)];
  html.name = "Guest page";
  ParSet(html.props, "ext", "html");
  ParSet(html.props, "noopen", "1");
  const QString out = documents_ + "out.txt";
  {
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  auto content = [&] {
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    w.toCombo[0]->setListIndex(1);  // the records of the folder shown
    for (int i = 0; i < w.toCombo[1]->ListCount(); ++i)
      if (w.toCombo[1]->List(i) == "Guest") w.toCombo[1]->setListIndex(i);
    ASSERT_EQ(w.ExportFormId(), guest.id);
    ASSERT_GE(w.toCombo[2]->ListCount(), 2);
    // The HTML template asks for an .html file, the text one for .txt again.
    w.toCombo[2]->setListIndex(w.toCombo[2]->ListCount() - 1);
    EXPECT_EQ(QFileInfo(w.toText->text()).fileName(), "out.html");
    w.toCombo[2]->setListIndex(w.toCombo[2]->ListCount() - 2);
    EXPECT_EQ(w.toText->text(), out);
    EXPECT_TRUE(w.FinButt->isEnabled());
    EXPECT_TRUE(ui::test::saveGallery(w, "WizardForm", "7_toFrame"));
    // The file is there: No keeps it.
    answers_.Add(Answer::Press(platform::dialogs::kNo));
    w.FinButt->click();
    EXPECT_EQ(content(), "old");
    // Yes replaces it; the page stays for another export, which asks no more.
    answers_.Add(Answer::Press(platform::dialogs::kYes));
    w.FinButt->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isEnabled());
    const QByteArray written = content();
    EXPECT_TRUE(written.startsWith("Guests")) << written.left(80).toStdString();
    EXPECT_FALSE(written.contains("[Name]"));
    w.FinButt->click();
    // A key typed into the file box offers the save dialog first and still reaches the box;
    // a cancelled dialog keeps the path.
    w.toText->setFocus();
    w.toText->end(false);
    answers_.Add(Answer::Text(documents_ + "report.txt"));
    QTest::keyClick(w.toText, Qt::Key_S);
    EXPECT_EQ(w.toText->text(), documents_ + "report.txts");
    answers_.Add(Answer::Cancel());
    QTest::keyClick(w.toText, Qt::Key_Backspace);
    EXPECT_EQ(w.toText->text(), documents_ + "report.txt");
    EXPECT_EQ(answers_.Remaining(), 0);
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(7, "", ""));
}

// The form list offers the forms of the chosen records in the order of the forms table,
// whichever record of the folder comes first; the first of them is chosen.
TEST_F(ExportWizardTest, TheFormListFollowsTheFormsTableNotTheRecordOrder) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_GE(e.HeadData.formCount, 2);
  const UserForm& first = e.FormTable[1];
  const UserForm& second = e.FormTable[2];
  std::string name = "Mixed";
  const int32_t folder = CreateFolder(kTopFolderId, -1, 0, name);
  ASSERT_GT(folder, 0);
  // The second form's record is filed first.
  ASSERT_GT(CreateRecord(folder, second.id, -1, true, true, std::string()).id, 0);
  ASSERT_GT(CreateRecord(folder, first.id, -1, true, true, std::string()).id, 0);
  window_->frSetRoot(folder, 0, false);
  ASSERT_EQ(e.RootNow.id, folder);
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    w.toCombo[0]->setListIndex(1);  // the records of the folder shown
    ASSERT_EQ(w.toCombo[1]->ListCount(), 2);
    EXPECT_EQ(w.toCombo[1]->List(0), QString::fromStdString(first.name));
    EXPECT_EQ(w.toCombo[1]->List(1), QString::fromStdString(second.name));
    EXPECT_EQ(w.ExportFormId(), first.id);
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(7, "", ""));
}

// A template that names each record's file after the record writes the names with the
// letters the records show, into the folder chosen as the file system spells it.
TEST_F(ExportWizardTest, FilesNamedAfterTheRecordsKeepTheirLetters) {
  StartWithSample();
  Engine& e = Eng();
  int16_t guestIndex = -1;
  for (int i = 1; i <= e.HeadData.formCount; ++i)
    if (e.FormTable[static_cast<size_t>(i)].name == "Guest") guestIndex = static_cast<int16_t>(i - 1);
  ASSERT_GE(guestIndex, 0);
  UserForm& guest = e.FormTable[static_cast<size_t>(guestIndex) + 1];
  int32_t nameField = 0;
  for (const FormElement& el : guest.elements)
    if (el.name == "Name" && el.kind == kElText) nameField = el.id;
  ASSERT_GT(nameField, 0);
  std::string folderName = "Abroad";
  const int32_t folder = CreateFolder(kTopFolderId, -1, 0, folderName);
  ASSERT_GT(folder, 0);
  DbRecord r = CreateRecord(folder, guest.id, -1, true, true, std::string());
  ASSERT_GT(r.id, 0);
  StoreFieldValue(r, nameField, "M\xfcller");  // the database's letters
  ASSERT_TRUE(e.neWriteRecord(r));
  window_->frSetRoot(folder, 0, false);
  AddFormTextTemplate(guestIndex, kTextOutHtmlPerRecord);
  FormTextTemplate& pages = guest.textTemplates[static_cast<size_t>(guest.textTemplateCount - 1)];
  pages.name = "Guest pages";
  pages.areas[0] = "<b>[Name]</b>";
  ParSet(pages.props, "ext", "html");
  ParSet(pages.props, "noopen", "1");
  const QString target = documents_ + QStringLiteral("G\u00e4ste/");
  ASSERT_TRUE(QDir().mkpath(target));
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    w.toCombo[0]->setListIndex(1);  // the records of the folder shown
    ASSERT_EQ(w.ExportFormId(), guest.id);
    w.toCombo[2]->setListIndex(w.toCombo[2]->ListCount() - 1);
    w.toText->setText(target + QStringLiteral("[Name].html"));
    w.FinButt->click();
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(7, "", ""));
  EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("M\u00fcller.html")))
      << QDir(target).entryList(QDir::Files).join(", ").toStdString();
  // A file that cannot be written is named in the message as the user chose it.
  const QString missing = documents_ + QStringLiteral("R\u00e4ume/fehlt/out.html");
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<WizardForm&>(d);
    w.toCombo[0]->setListIndex(1);
    w.toCombo[2]->setListIndex(w.toCombo[2]->ListCount() - 1);
    w.toText->setText(missing);
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    w.FinButt->click();
    ASSERT_FALSE(answers_.Log().empty());
    EXPECT_TRUE(answers_.Log().back().text.contains(QStringLiteral("R\u00e4ume/fehlt"))) << answers_.Log().back().text.toStdString();
    w.CancelButt->click();
  }));
  EXPECT_FALSE(ShowWizard(7, "", ""));
  QFile index(target + QStringLiteral("index.html"));
  EXPECT_TRUE(index.open(QIODevice::ReadOnly));
  const QByteArray listed = index.readAll();
  EXPECT_TRUE(listed.contains("href=\"M\xc3\xbcller.html\"")) << listed.toStdString();
}

}  // namespace
}  // namespace qen::test
