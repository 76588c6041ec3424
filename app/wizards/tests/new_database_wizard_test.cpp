// The new-database wizard: from File > New database in the real main window to a lodging
// database that opens, shows its forms and takes a record; the file it never overwrites
// without asking; the steps, the total and the logo.
#include <QLabel>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>

#include <map>

#include "app/core/property_string.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/variables.h"
#include "app/wizards/edition_hooks.h"
#include "app/runforms/form_host.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

const UserForm* FormNamed(const std::string& name) {
  Engine& e = Eng();
  for (int i = 1; i <= e.HeadData.formCount; ++i)
    if (e.FormTable[static_cast<size_t>(i)].name == name) return &e.FormTable[static_cast<size_t>(i)];
  return nullptr;
}

int32_t FieldNamed(const UserForm& form, const std::string& name) {
  for (const FormElement& el : form.elements)
    if (el.name == name && el.kind != kElLabel) return el.id;
  return 0;
}

class NewDatabaseWizardTest : public WizardsTest {
 protected:
  // Fills the wizard as a user would, step by step, saving a picture of each step.
  static void FillAndWalk(NewDatabaseWizard& w, bool pictures) {
    w.NewText[0]->setText("Pension Sonnblick");
    w.AddressText->setPlainText("Dorfstrasse 4\n6580 St. Anton");
    w.NewText[2]->setText("+43 5446 2000");
    EXPECT_FALSE(w.BackButt->isEnabled());
    EXPECT_FALSE(w.FinButt->isEnabled());
    if (pictures) {
      EXPECT_TRUE(ui::test::saveGallery(w, "NewDatabaseWizard", "step1"));
    }
    w.NextButt->click();
    w.NewText[3]->setText("80");
    w.NewCombo[0]->setListIndex(w.NewCombo[0]->findText("13%"));
    w.NewCombo[1]->setListIndex(5);  // "#0,00" and the euro sign
    EXPECT_EQ(w.NewDBFrame[1]->title(), "Step 2 of 4");
    if (pictures) {
      EXPECT_TRUE(ui::test::saveGallery(w, "NewDatabaseWizard", "step2"));
    }
    w.NextButt->click();
    w.NewCombo[2]->setEditText("4");
    w.NewCombo[3]->setEditText("6");
    w.NewCombo[9]->setEditText("2");
    if (pictures) {
      EXPECT_TRUE(ui::test::saveGallery(w, "NewDatabaseWizard", "step3"));
    }
    w.NextButt->click();
    EXPECT_FALSE(w.NextButt->isEnabled());
    EXPECT_TRUE(w.FinButt->isEnabled());
    if (pictures) {
      EXPECT_TRUE(ui::test::saveGallery(w, "NewDatabaseWizard", "step4"));
    }
  }
};

TEST_F(NewDatabaseWizardTest, FileNewDatabaseMakesALodgingDatabaseThatOpensAndTakesARecord) {
  StartWithSample();
  const std::string before = Eng().HeadData.filePath;
  bool ran = false;
  answers_.Add(Answer::Modal(QDialog::Accepted, [&](QDialog& d) {
    auto& w = dynamic_cast<NewDatabaseWizard&>(d);
    ran = true;
    EXPECT_EQ(w.FileText->text(), documents_ + "MyQen.qen");
    // The logo, chosen through its button's file dialog.
    QImage logo(48, 32, QImage::Format_RGB32);
    logo.fill(QColor(30, 110, 190));
    ASSERT_TRUE(logo.save(home_ + "/sonnblick.png"));
    answers_.Add(Answer::Text(home_ + "/sonnblick.png"));
    w.NewButt2[0]->click();
    EXPECT_EQ(TagOf(w.LogoPic), home_ + "/sonnblick.png");
    FillAndWalk(w, true);
    w.FinButt->click();
    EXPECT_FALSE(w.isVisible());
  }));
  window_->MenuCommand("mnuFile2", 0);
  ASSERT_TRUE(ran);
  Engine& e = Eng();
  ASSERT_FALSE(e.NoDatabaseOpen);
  EXPECT_EQ(e.HeadData.filePath, (documents_ + "MyQen.qen").toStdString());
  EXPECT_NE(e.HeadData.filePath, before);
  // Its forms, folders and global variables.
  const UserForm* hotel = FormNamed("Hotel");
  ASSERT_NE(hotel, nullptr);
  for (const char* name : {"Room", "Guest", "Booking"}) EXPECT_NE(FormNamed(name), nullptr) << name;
  const int32_t hotelFolder = FolderNamed("Hotel");
  ASSERT_GT(hotelFolder, 0);
  for (const char* name : {"Rooms", "Guests", "Bookings"}) EXPECT_GT(FolderNamed(name), 0) << name;
  EXPECT_EQ(GetVarValue(GlobalVarStore(), "qen_name", false, false, true), "Pension Sonnblick");
  // The set-up function wrote every answer into the house record, as typed.
  RootRecord folder;
  e.neLoadRoot(hotelFolder, folder, false, true);
  ASSERT_EQ(folder.recordIds.size(), 1u);
  DbRecord house;
  e.neLoadYqRec(folder.recordIds[0], house, true);
  const std::pair<const char*, std::string> expected[] = {
      {"Name", "Pension Sonnblick"},  {"Address", "Dorfstrasse 4\n6580 St. Anton"},
      {"Phone", "+43 5446 2000"},     {"Price person/night", "80"},
      {"Tax rate", "13%"},            {"Currency format", "#0,00\x80"},
      {"Logo file", (home_ + "/sonnblick.png").toStdString()}, {"Single rooms", "4"},
      {"Double rooms", "6"},          {"Twin (2S) rooms", "0"},
      {"Family (1D+2S) rooms", "2"}};
  for (const auto& [field, value] : expected) {
    EXPECT_EQ(GetRecordField(house, FieldNamed(*hotel, field)), value) << field;
  }
  // The new database opens on the house, its form showing every answer.
  EXPECT_EQ(e.RootNow.id, hotelFolder);
  EXPECT_EQ(e.RecordNow.id, house.id);
  for (const auto& [field, value] : expected) {
    const auto* box = qobject_cast<const ui::TextBox*>(c().FormArea->ElementControl(FieldNamed(*hotel, field)));
    if (box == nullptr) continue;  // the address is a multi-line box
    EXPECT_EQ(box->text().toStdString(), platform::codepage::Current().ToQString(value).toStdString()) << field;
  }
  const auto* address = qobject_cast<const QPlainTextEdit*>(c().FormArea->ElementControl(FieldNamed(*hotel, "Address")));
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->toPlainText(), "Dorfstrasse 4\n6580 St. Anton");
  // The logo is in the database's picture library: the file may go, the picture stays.
  ASSERT_TRUE(QFile::remove(home_ + "/sonnblick.png"));
  int logoSlot = -1;
  for (int i = 0; i < e.HeadData.pictureCount; ++i)
    if (e.HeadData.pictureKeys[static_cast<size_t>(i)] == kLogoPictureKey) logoSlot = i;
  ASSERT_GE(logoSlot, 0) << "no logo in the picture library";
  std::string kept;
  ParSet(kept, "file_id", std::to_string(e.HeadData.pictureIds[static_cast<size_t>(logoSlot)]));
  const std::vector<uint8_t> bytes = e.neReadFileValueBytes(kept);
  QImage stored;
  ASSERT_TRUE(!bytes.empty() && stored.loadFromData(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(stored.size(), QSize(48, 32));
  EXPECT_EQ(stored.pixelColor(10, 10), QColor(30, 110, 190));
  // The rooms asked for, each numbered and typed, in the Rooms folder; no form beyond the
  // house's four.
  EXPECT_EQ(e.HeadData.formCount, 4);
  EXPECT_EQ(FormNamed("New Form"), nullptr);
  const UserForm* room = FormNamed("Room");
  ASSERT_NE(room, nullptr);
  RootRecord rooms;
  e.neLoadRoot(FolderNamed("Rooms"), rooms, false, true);
  std::map<std::string, std::string> typeOf;
  for (int32_t id : rooms.recordIds) {
    DbRecord r;
    e.neLoadYqRec(id, r, true);
    EXPECT_EQ(r.formId, room->id);
    typeOf[GetRecordField(r, FieldNamed(*room, "Number"))] = GetRecordField(r, FieldNamed(*room, "Room type"));
  }
  const std::map<std::string, std::string> expectedRooms = {
      {"101", "Single"}, {"102", "Single"}, {"103", "Single"}, {"104", "Single"},
      {"201", "Double"}, {"202", "Double"}, {"203", "Double"}, {"204", "Double"}, {"205", "Double"}, {"206", "Double"},
      {"801", "Family (1D+2S)"}, {"802", "Family (1D+2S)"}};
  EXPECT_EQ(typeOf, expectedRooms);
  EXPECT_EQ(rooms.recordIds.size(), 12u);
  // The main window shows the new database's folders.
  EXPECT_GE(c().MainList->NodeCount(), 5);
  // The house folder, clicked in the tree, shows the house form with every caption whole
  // ("Triple (1D+1S) rooms" was cut).
  {
    window_->resize(1100, 720);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ui::TreeView& tree = *c().MainList;
    QTreeWidgetItem* node = tree.Node(QStringLiteral("root%1").arg(hotelFolder));
    ASSERT_NE(node, nullptr);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(node).center());
    ASSERT_EQ(e.RootNow.id, hotelFolder);
    EXPECT_TRUE(ui::test::saveGallery(*window_, "MainForm", "new_house"));
    int captions = 0;
    for (const ui::Label* label : c().FormArea->findChildren<ui::Label*>()) {
      if (!label->isVisible() || label->text().isEmpty()) continue;
      ++captions;
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->contentsRect().width())
          << label->text().toStdString();
    }
    EXPECT_GE(captions, 15) << "the house form shows a caption for each answer";
    // The grid's headings show whole too.
    ui::RecordGrid& grid = *c().MainGrid;
    const QHeaderView& header = *grid.horizontalHeader();
    const int margins = 2 * header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    int headings = 0;
    for (int column = 0; column < grid.columnCount(); ++column) {
      if (grid.isColumnHidden(column) || grid.columnCaption(column).isEmpty()) continue;
      ++headings;
      EXPECT_LE(QFontMetrics(header.font()).horizontalAdvance(grid.columnCaption(column)) + margins,
                header.sectionSize(column))
          << grid.columnCaption(column).toStdString();
    }
    EXPECT_GE(headings, 15) << "the house grid has a column for each answer";
  }
  // It takes a record, and keeps it in the file.
  const UserForm* guest = FormNamed("Guest");
  ASSERT_NE(guest, nullptr);
  DbRecord record = CreateRecord(FolderNamed("Guests"), guest->id, -1, true, false, std::string());
  ASSERT_GT(record.id, 0);
  StoreFieldValue(record, FieldNamed(*guest, "Name"), "Ada Brunner");
  ASSERT_TRUE(e.neWriteRecord(record));
  ASSERT_TRUE(e.neSaveAll());
  DbRecord reread;
  e.neLoadYqRec(record.id, reread, true);
  EXPECT_EQ(GetRecordField(reread, FieldNamed(*guest, "Name")), "Ada Brunner");
}

TEST_F(NewDatabaseWizardTest, NeverWritesOverTheOpenDatabaseOrAFileWithoutAskingAndStaysUsableAfterAFailure) {
  StartWithSample();
  const QString open = QString::fromStdString(Eng().HeadData.filePath);
  const qint64 openSize = QFileInfo(open).size();
  const QString other = documents_ + "Other.qen";
  {
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
  }
  NewDatabaseWizard& w = NewDatabaseWizard::Instance();
  // The open database: refused, nothing copied, the window enabled for another try.
  w.FileText->setText(open);
  answers_.Add(Answer::Press(platform::dialogs::kOk)).Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(w.RunFinish());
  w.OkClick();  // the same through the button road: refused again, window stays enabled
  EXPECT_TRUE(w.isEnabled());
  EXPECT_EQ(QFileInfo(open).size(), openSize);
  EXPECT_EQ(Eng().HeadData.filePath, open.toStdString());
  EXPECT_TRUE(answers_.Log()[0].text.contains("is the database that is open"));
  // Its redo log beside it is the open database's too: refused alike, the log left as it was.
  const QString redo = open + "-redo";
  const bool redoWas = QFileInfo::exists(redo);
  const qint64 redoSize = QFileInfo(redo).size();
  w.FileText->setText(redo);
  answers_.Add(Answer::Press(platform::dialogs::kYes));  // Yes, were replacing it asked
  EXPECT_FALSE(w.RunFinish());
  EXPECT_EQ(QFileInfo::exists(redo), redoWas);
  EXPECT_EQ(QFileInfo(redo).size(), redoSize);
  EXPECT_EQ(Eng().HeadData.filePath, open.toStdString());
  EXPECT_TRUE(answers_.Log().back().text.contains("is the database that is open")) << answers_.Log().back().text.toStdString();

  // Another existing file: asked; No keeps it.
  w.FileText->setText(other);
  answers_.Add(Answer::Press(platform::dialogs::kNo));
  EXPECT_FALSE(w.RunFinish());
  {
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
  }
  EXPECT_TRUE(answers_.Log().back().text.contains("already exists"));

  // A missing template: reported, nothing written, nothing opened.
  ASSERT_TRUE(QFile::rename(program_ + "Quenmain/empty.qen", program_ + "Quenmain/empty.bak"));
  w.FileText->setText(documents_ + "Fresh.qen");
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(w.RunFinish());
  EXPECT_FALSE(QFileInfo::exists(documents_ + "Fresh.qen"));
  EXPECT_EQ(Eng().HeadData.filePath, open.toStdString());
  ASSERT_TRUE(QFile::rename(program_ + "Quenmain/empty.bak", program_ + "Quenmain/empty.qen"));

  // A folder that does not exist: the copy fails, reported, the open database stays.
  w.FileText->setText(home_ + "/no/such/folder/x.qen");
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(w.RunFinish());
  EXPECT_EQ(Eng().HeadData.filePath, open.toStdString());

  // Yes replaces the other file with the new database.
  w.FileText->setText(other);
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  EXPECT_TRUE(w.RunFinish());
  EXPECT_EQ(Eng().HeadData.filePath, other.toStdString());
  EXPECT_NE(FormNamed("Hotel"), nullptr);
  // No passing copy stays behind.
  EXPECT_EQ(QDir(documents_).entryList(QDir::Files | QDir::Hidden).filter(".qen-new").size(), 0);
}

TEST_F(NewDatabaseWizardTest, StepsFileNameTotalAndLogo) {
  QFile(documents_ + "MyQen.qen").open(QIODevice::WriteOnly);
  QFile(documents_ + "MyQen1.qen").open(QIODevice::WriteOnly);
  NewDatabaseWizard& w = NewDatabaseWizard::Instance();
  bool ran = false;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog&) {
    ran = true;
    EXPECT_EQ(w.FileText->text(), documents_ + "MyQen2.qen");
    EXPECT_EQ(w.CurrentStep, 0);
    w.NewText[3]->setText("25");
    w.NewCombo[0]->setEditText("10%");
    w.NewCombo[1]->setEditText("#0,00");
    EXPECT_EQ(w.TotalLab->text(), ApplyTextFormat("27.5", "math #0,00").c_str());
    EXPECT_TRUE(w.TotalLab->text().startsWith("27")) << w.TotalLab->text().toStdString();
    // Back is off on the first step, Next on the last; Finish only there.
    for (int16_t step = 0; step < 4; ++step) {
      w.SetWizardStep(step);
      EXPECT_EQ(w.BackButt->isEnabled(), step > 0);
      EXPECT_EQ(w.NextButt->isEnabled(), step < 3);
      EXPECT_EQ(w.FinButt->isEnabled(), step == 3);
      EXPECT_TRUE(w.NewDBFrame[static_cast<size_t>(step)]->isVisibleTo(&w));
      EXPECT_EQ(w.NewDBFrame[static_cast<size_t>(step)]->title(), QString("Step %1 of 4").arg(step + 1));
    }
    // The last page's sentence reads as the wizard has always written it.
    QStringList lastPage;
    for (const QLabel* label : w.NewDBFrame[3]->findChildren<QLabel*>()) lastPage << label->text();
    EXPECT_TRUE(lastPage.contains("To start working, indicate a file to keep all information on your and click \"Finish\"."))
        << lastPage.join("|").toStdString();
    // A logo that is a picture is taken; a file that is not keeps the earlier one.
    QImage logo(40, 30, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(home_ + "/logo.png"));
    EXPECT_TRUE(w.TakeLogo(home_ + "/logo.png"));
    QFile notPicture(home_ + "/notes.png");
    ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("plain text");
    notPicture.close();
    EXPECT_FALSE(w.TakeLogo(home_ + "/notes.png"));
    EXPECT_EQ(TagOf(w.LogoPic), home_ + "/logo.png");
    const auto answers = w.Answers();
    ASSERT_EQ(answers.size(), 15u);
    EXPECT_EQ(answers[4], std::make_pair(std::string("qen_pic"), (home_ + "/logo.png").toStdString()));
    EXPECT_EQ(answers[14].first, "qen_room9");
  }));
  EXPECT_FALSE(ShowWizard(5, "", ""));  // cancelled
  EXPECT_TRUE(ran);
  EXPECT_TRUE(w.Cancelled());
  // A second run starts on step 0 with a fresh name and the texts of the first.
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog&) {
    EXPECT_EQ(w.CurrentStep, 0);
    EXPECT_EQ(w.NewText[3]->text(), "25");
  }));
  EXPECT_FALSE(EditionCommand("newdb", ""));
}

// The first step is filled from the keyboard: Tab walks from the name through the address
// to the phone number, and the address keeps only what was typed (a tab character typed
// into it would go to the house's record as part of the address).
TEST_F(NewDatabaseWizardTest, TabWalksTheFirstStepWithoutTypingIntoTheAddress) {
  StartWithSample();
  bool ran = false;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<NewDatabaseWizard&>(d);
    ran = true;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.NewText[0]->setFocus();
    QTest::keyClick(w.NewText[0], Qt::Key_Tab);
    ASSERT_TRUE(w.AddressText->hasFocus());
    QTest::keyClicks(w.AddressText, "Dorfstrasse 4");
    QTest::keyClick(w.AddressText, Qt::Key_Return);
    QTest::keyClicks(w.AddressText, "6580 St. Anton");
    QTest::keyClick(w.AddressText, Qt::Key_Tab);
    EXPECT_TRUE(w.NewText[2]->hasFocus());
    QTest::keyClick(w.NewText[2], Qt::Key_Backtab);
    EXPECT_TRUE(w.AddressText->hasFocus());
    EXPECT_EQ(w.AddressText->toPlainText().toStdString(), "Dorfstrasse 4\n6580 St. Anton");
    const auto answers = w.Answers();
    EXPECT_EQ(answers[1], std::make_pair(std::string("qen_address"), std::string("Dorfstrasse 4\n6580 St. Anton")));
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuFile2", 0);
  EXPECT_TRUE(ran);
}

// Every file dialog that picks a database offers the same file types as File > Open: the
// new database's file, the welcome page's "open another database file".
TEST_F(NewDatabaseWizardTest, DatabaseFileDialogsOfferTheFileTypesOfFileOpen) {
  StartWithSample();
  answers_.Add(Answer::Cancel());
  window_->MenuCommand("mnuFile2", 1);
  ASSERT_FALSE(answers_.Log().empty());
  const QString fileOpen = answers_.Log().back().text;
  ASSERT_FALSE(fileOpen.isEmpty());

  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<NewDatabaseWizard&>(d);
    answers_.Add(Answer::Cancel());
    w.NewButt2[1]->click();
    EXPECT_EQ(answers_.Log().back().text.toStdString(), fileOpen.toStdString()) << "the new database's file";
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuFile2", 0);

  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& welcome = dynamic_cast<WizardForm&>(d);
    welcome.WelcomeOpt[2]->setValue(true);
    welcome.WelcomeFiles->setCurrentRow(0);
    answers_.Add(Answer::Cancel());
    welcome.FinButt->click();
    EXPECT_EQ(answers_.Log().back().text.toStdString(), fileOpen.toStdString()) << "another database file";
    welcome.CancelButt->click();
  }));
  ShowWizard(0, "", "");
}

// The logo button's file dialog carries its own title and offers the picture kinds, as a
// picture field's does; a picture chosen there becomes the logo, a cancel leaves none.
TEST_F(NewDatabaseWizardTest, TheLogoButtonAsksForAPictureUnderItsTitle) {
  StartWithSample();
  QImage logo(48, 32, QImage::Format_RGB32);
  logo.fill(QColor(200, 120, 40));
  ASSERT_TRUE(logo.save(home_ + "/inn.png"));
  bool ran = false;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& w = dynamic_cast<NewDatabaseWizard&>(d);
    ran = true;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const size_t before = answers_.Log().size();
    answers_.Add(Answer::Cancel());
    QTest::mouseClick(w.NewButt2[0], Qt::LeftButton);
    ASSERT_EQ(answers_.Log().size(), before + 1) << "the logo button asked for no file";
    const platform::dialogs::Shown asked = answers_.Log().back();
    EXPECT_EQ(asked.kind, platform::dialogs::Kind::OpenFile);
    EXPECT_EQ(asked.title.toStdString(), "Choose a picture");
    EXPECT_EQ(asked.style, 0) << "one file only";
    const QStringList offered = platform::dialogs::ToQtFilters(asked.text);
    ASSERT_FALSE(offered.isEmpty()) << "no file type offered: " << asked.text.toStdString();
    // The patterns of the first file type, "Caption (*.a *.b)".
    const QString first = offered.front();
    const QString patterns = first.mid(first.lastIndexOf('(') + 1).chopped(1);
    for (const char* name : {"inn.png", "inn.jpg", "inn.jpeg", "inn.gif", "inn.bmp"})
      EXPECT_TRUE(QDir::match(patterns, name)) << name << " not offered by " << first.toStdString();
    EXPECT_FALSE(QDir::match(patterns, "inn.qen"));
    EXPECT_TRUE(TagOf(w.LogoPic).isEmpty()) << "a cancel chose a logo";

    answers_.Add(Answer::Text(home_ + "/inn.png"));
    QTest::mouseClick(w.NewButt2[0], Qt::LeftButton);
    EXPECT_EQ(answers_.Log().back().title.toStdString(), "Choose a picture");
    EXPECT_EQ(TagOf(w.LogoPic), home_ + "/inn.png");
    EXPECT_TRUE(ui::test::saveGallery(w, "NewDatabaseWizard", "logo"));
    w.CancelButt->click();
  }));
  window_->MenuCommand("mnuFile2", 0);
  EXPECT_TRUE(ran);
}

TEST_F(NewDatabaseWizardTest, EditionHooksAnswerOnlyTheirOwnCallers) {
  // A script line or a form element passes "1": it cannot start the wizard.
  EXPECT_FALSE(EditionCommand("newdb", "1"));
  EXPECT_FALSE(EditionCommand("Designer", "designerPrepareEditMode"));
  std::string dispatched;
  CHosts().dispatchActionCommand = [&](const std::string& c) { dispatched = c; };
  EXPECT_FALSE(EditionCommand("designer", "delete everything"));
  EXPECT_EQ(dispatched, "");
  EXPECT_TRUE(EditionCommand("designer", "designerPrepareEditMode"));
  EXPECT_EQ(dispatched, "designerPrepareEditMode");
  EXPECT_EQ(GetEditionValue("softinfo"), "");
  EXPECT_EQ(GetEditionValue(""), "");
  // Nothing was shown.
  EXPECT_TRUE(answers_.Log().empty());
}


}  // namespace
}  // namespace qen::test
