// The property and maintenance windows reached through the main window's menus, on the
// sample database and on a database that the new-database wizard made: the integrity
// check, the folder's icon and access rights, and the current form's font.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QFontDialog>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

#include "app/commands/help_texts.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/icon_list.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/program/program_start.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/db_statistics.h"
#include "app/properties/icon_picker.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/runforms/form_host.h"
#include "app/wizards/new_database_wizard.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/rich_text.h"
#include "platform/ui/tree_view.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::kOk;
using platform::dialogs::kYes;

// true: a database the new-database wizard made; false: the sample database.
class MaintenanceMenusTest : public MainWindowTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    const QString bin = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QFile::copy(bin + "/Quenmain/empty.qen", program_ + "Quenmain/empty.qen"))
        << "the build makes the lodging template (target qen_sample_databases)";
    // The program's icon set, drawn at build time.
    QDir().mkpath(program_ + "icons/lib");
    const QStringList icons = QDir(bin + "/icons/lib").entryList({"*.gif"}, QDir::Files);
    ASSERT_FALSE(icons.isEmpty()) << "the build draws the icon set (target qen_installation_pictures)";
    for (const QString& name : icons) QFile::copy(bin + "/icons/lib/" + name, program_ + "icons/lib/" + name);
    iconSet_ = static_cast<int>(icons.size());
    home_ = dir_.filePath("home");
    QDir().mkpath(home_ + "/Documents");
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", home_.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_ + "/.config").toUtf8());
  }
  void TearDown() override {
    NewDatabaseWizard::DropInstance();
    MainWindowTest::TearDown();
    qputenv("HOME", oldHome_);
  }

  const char* Which() const { return GetParam() ? "wizard" : "sample"; }

  // The program started on a copy of the sample; for the wizard's database, File > New
  // database is then walked through as a user would.
  void Start() {
    const QString copy = CopyOfSample();
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(StartProgram({copy}, window_));
    window_->resize(1100, 720);
    if (!GetParam()) return;
    answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& d) {
      auto& w = dynamic_cast<NewDatabaseWizard&>(d);
      w.NewText[0]->setText("Pension Sonnblick");
      w.NextButt->click();
      w.NewText[3]->setText("80");
      w.NextButt->click();
      w.NewCombo[2]->setEditText("4");
      w.NextButt->click();
      w.FinButt->click();
    }));
    Trigger("mnuFile2(0)");
    ASSERT_EQ(Eng().HeadData.filePath, (home_ + "/Documents/MyQen.qen").toStdString());
  }

  void Trigger(const char* entry) {
    auto* action = window_->findChild<QAction*>(QString::fromLatin1(entry));
    ASSERT_NE(action, nullptr) << entry;
    ASSERT_TRUE(action->isEnabled()) << entry;
    action->trigger();
  }

  // Shows the first record of the folder with this name; its form becomes the current one.
  void ShowFirstRecordOf(const char* folderName) {
    const int32_t id = FolderNamed(folderName);
    ASSERT_GT(id, 0) << folderName;
    RootRecord folder;
    Eng().neLoadRoot(id, folder, false, true);
    ASSERT_FALSE(folder.recordIds.empty()) << folderName;
    window_->frSetRoot(id, folder.recordIds.front(), false);
    ASSERT_EQ(Eng().RecordNow.id, folder.recordIds.front());
  }

  QString home_;
  QByteArray oldHome_;
  int iconSet_ = 0;
};

// A sound database checks clean: the question, the store's start and end, the scan and
// "Check Done", and no report of damage.
TEST_P(MaintenanceMenusTest, TheIntegrityCheckFindsASoundDatabaseClean) {
  Start();
  answers_.Add(Answer::Modal(QDialog::Rejected, [this](QDialog& d) {
    auto& dialog = dynamic_cast<DBProps&>(d);
    answers_.Add(Answer::Press(kYes));
    for (int i = 0; i < 4; ++i) answers_.Add(Answer::Press(kOk));
    dialog.controls().CheckButt->setValue(true);
    dialog.OkClick();
  }));
  const size_t before = answers_.Log().size();
  Trigger("mnuDBOpt(1)");
  QStringList boxes;
  for (size_t i = before; i < answers_.Log().size(); ++i)
    if (answers_.Log()[i].kind == platform::dialogs::Kind::MessageBox) boxes << answers_.Log()[i].text;
  EXPECT_EQ(boxes, (QStringList{"Are you sure to check the databaes integrity?", "ffCheckWholeFile - Begin",
                                "ffCheckWholeFile - End", "Continue checking DB...", "Check Done"}))
      << Which();
}

// File > Database options > Statistics in full sync mode: the figures are those of the
// database with its last saved change, which the file on the disk takes only at the next
// checkpoint of the redo log.
TEST_P(MaintenanceMenusTest, TheStatisticsShowTheDatabaseWithItsLastSavedChange) {
  Start();
  const int32_t full = 2;
  ffSetSyncMode(&full);
  const std::vector<uint8_t> value(40000, 0x41);
  const int32_t count = 1, length = static_cast<int32_t>(value.size()), anyId = -1;
  int32_t id = 0;
  ASSERT_EQ(ffCreateEls(value.data(), &length, &count, &anyId, &id), 1);
  const uint32_t size = ffProGetFileSize(nullptr);
  ASSERT_LT(QFileInfo(QString::fromStdString(Eng().HeadData.filePath)).size(), int64_t{size})
      << "the file on the disk lags the store";
  QString report;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& d) {
    auto& dialog = dynamic_cast<DBProps&>(d);
    dialog.controls().StatButt1->click();
    report = dialog.controls().StatText->toPlainText();
    ui::test::saveGallery(dialog, "DBProps", QStringLiteral("menu_statistics_%1").arg(Which()));
  }));
  Trigger("mnuDBOpt(1)");
  EXPECT_TRUE(report.startsWith(QStringLiteral("%1: %2 Kb").arg(txtGet(430, 7), QString::fromStdString(KilobyteText(size)))))
      << report.toStdString();
}

// Folder > Change icon offers the program's icon set in a database that holds no icons
// of its own, and the chosen icon is stored with the folder.
TEST_P(MaintenanceMenusTest, ChangeIconOffersTheIconSet) {
  Start();
  Engine& e = Eng();
  const int32_t folder = FolderNamed("Guests");
  ASSERT_GT(folder, 0);
  window_->frSetRoot(folder, 0, false);
  ASSERT_EQ(e.HeadData.iconCount, 0) << Which();
  answers_.Add(Answer::Modal(QDialog::Accepted, [this](QDialog& d) {
    auto& picker = dynamic_cast<InputIcoForm&>(d);
    EXPECT_EQ(picker.LastIndex, iconSet_ - 1);
    picker.GridPress(2.5, 0.5);
    ui::test::saveGallery(picker, "InputIcoForm", QStringLiteral("menu_%1").arg(Which()));
    d.findChild<ui::CommandButton*>(QStringLiteral("OkButt"))->setValue(true);
  }));
  // Change icon is an entry of the folder's own pop-up: a right click on its node, in the
  // window the user works in. A window another test closed can still have its loss of
  // focus queued, and that would close the pop-up as soon as it opens.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  ui::TreeView& tree = *c().MainList;
  QTreeWidgetItem* node = tree.Node(FolderNodeKey(folder));
  ASSERT_NE(node, nullptr);
  const QString changeIcon = c().array("mnuRootAct")->item(2)->Caption();
  ui::DialogDriver::onNextPopup([&changeIcon](QMenu& menu) {
    EXPECT_TRUE(ui::DialogDriver::chooseEntry(menu, changeIcon)) << changeIcon.toStdString();
  });
  QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(node).center());
  ASSERT_EQ(e.HeadData.iconCount, iconSet_);
  RootRecord stored;
  ASSERT_TRUE(e.neReadRoot(folder, stored));
  EXPECT_EQ(stored.icon, e.HeadData.iconNames[2]);

  // The tree's node and the info strip show the chosen icon as the library holds it, not
  // the plain folder, and not nothing.
  const QString key = platform::codepage::Current().ToQString(stored.icon);
  const QImage icon = ProgramIconList().pixmap(key).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(icon.isNull()) << "the library's icon was never drawn";
  const QImage folderIcon = c().MenuIm->pixmap(QStringLiteral("xxxxxx")).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_NE(icon, folderIcon);
  EXPECT_EQ(tree.NodeImage(FolderNodeKey(folder)), key) << Which();
  const QImage onNode = node->icon(0).pixmap(icon.size()).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(onNode, icon) << "the node does not show the chosen icon (" << Which() << ")";
  // The strip draws the icon 6 pixels in and 3 down: its opaque pixels are there.
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  const QImage strip = c().RootInfPic->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  int opaque = 0, matching = 0;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      if (qAlpha(icon.pixel(x, y)) < 255) continue;
      ++opaque;
      if (strip.pixel(6 + x, 3 + y) == icon.pixel(x, y)) ++matching;
    }
  }
  ASSERT_GT(opaque, 0);
  EXPECT_EQ(matching, opaque) << "the info strip does not show the chosen icon (" << Which() << ")";
  ui::test::saveGallery(*window_, "MainForm", QStringLiteral("folder_icon_changed_%1").arg(Which()));
}

// Folder > Access rights, beside Change icon: the folder's own group levels, which the
// engine then applies to the users of those groups. Cancel changes nothing.
TEST_P(MaintenanceMenusTest, AccessRightsOfTheFolderAreSetAndApplied) {
  Start();
  Engine& e = Eng();
  const QList<QAction*> entries = c().menu("mnuFolder")->qmenu()->actions();
  const auto at = [&](const char* name) {
    for (qsizetype i = 0; i < entries.size(); ++i)
      if (entries[i]->objectName() == QLatin1String(name)) return i;
    return qsizetype{-1};
  };
  ASSERT_GE(at("mnuRootAct(2)"), 0);
  EXPECT_EQ(at("mnuRootAct(7)"), at("mnuRootAct(2)") + 1);
  EXPECT_EQ(window_->findChild<QAction*>("mnuRootAct(7)")->text(), txtGet(2500) + "...");

  AddGroup(77, 1, "Cleaning staff");
  const int row = e.groupCount - 1;
  DbUser cleaner;
  cleaner.id = 770;
  cleaner.groupId = 77;
  cleaner.name = "cleaner";
  e.Users.resize(static_cast<size_t>(e.userCount));
  e.Users.push_back(cleaner);
  const int32_t cleanerIndex = e.userCount++;

  const int32_t folder = FolderNamed("Rooms");
  ASSERT_GT(folder, 0);
  window_->frSetRoot(folder, 0, false);
  const std::string before = e.RootNow.props;
  answers_.Add(Answer::Modal(QDialog::Rejected, [row](QDialog& d) {
    auto& dialog = dynamic_cast<OptionsForm&>(d);
    dialog.controls().NoParentAccessCheck->setValue(1);
    emit dialog.controls().aGrid->cellClicked(row, 1);
    d.findChild<ui::CommandButton*>(QStringLiteral("CancelButt"))->setValue(true);
  }));
  Trigger("mnuRootAct(7)");
  EXPECT_EQ(e.RootNow.props, before);

  answers_.Add(Answer::Modal(QDialog::Accepted, [this, row](QDialog& d) {
    auto& dialog = dynamic_cast<OptionsForm&>(d);
    OptionsControls& oc = dialog.controls();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rooms"));
    oc.NoParentAccessCheck->setValue(1);
    EXPECT_TRUE(oc.aGrid->isVisibleTo(&dialog));
    // The cleaners may change the rooms ("write" checks "read" too).
    const QRect cell = oc.aGrid->visualRect(oc.aGrid->model()->index(row, 1));
    QTest::mouseClick(oc.aGrid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(oc.aGrid->item(row, 0)->checkState(), Qt::Checked);
    ui::test::saveGallery(dialog, "OptionsForm", QStringLiteral("access_%1").arg(Which()));
    d.findChild<ui::CommandButton*>(QStringLiteral("OkButt"))->setValue(true);
  }));
  Trigger("mnuRootAct(7)");
  RootRecord stored;
  ASSERT_TRUE(e.neReadRoot(folder, stored));
  EXPECT_EQ(ParGet(stored.props, "!c"), "1");
  EXPECT_EQ(ParGet(stored.props, "!g77"), "2");
  EXPECT_EQ(e.GetFolderAccess(stored, cleanerIndex, 0), 2);
  // Another folder keeps what it had: the cleaners see nothing there.
  RootRecord guests;
  e.neLoadRoot(FolderNamed("Guests"), guests, false, true);
  EXPECT_LT(e.GetFolderAccess(guests, cleanerIndex, 0), 2);
}

// Options > Preferences with a record of a later form shown: the form font is that form's,
// and a new one goes onto that form's elements only.
TEST_P(MaintenanceMenusTest, ThePreferencesChangeTheFontOfTheShownForm) {
  Start();
  Engine& e = Eng();
  ShowFirstRecordOf(GetParam() ? "Hotel" : "Rooms");
  const int shown = e.FindFormIndex(e.RecordNow.formId);
  ASSERT_GE(shown, 0);
  // Another form with elements, in front of or after the shown one.
  int other = -1;
  for (int i = 0; i < e.HeadData.formCount; ++i)
    if (i != shown && !e.FormTable[static_cast<size_t>(i) + 1].elements.empty()) other = i;
  ASSERT_GE(other, 0);
  UserForm& form = e.FormTable[static_cast<size_t>(shown) + 1];
  ASSERT_FALSE(form.elements.empty());
  const std::vector<FormElement> others = e.FormTable[static_cast<size_t>(other) + 1].elements;
  const FontSpec first = form.elements.front().font;
  const int16_t size = first.size == 14 ? 15 : 14;
  answers_.Add(Answer::Modal(QDialog::Accepted, [this, first, size](QDialog& d) {
    auto& dialog = dynamic_cast<OptionsForm&>(d);
    ui::CommandButton* formFont = dialog.controls().FontButt[5];
    EXPECT_TRUE(formFont->isVisibleTo(&dialog));
    EXPECT_EQ(formFont->Caption().toStdString(), FontSpecCaption(first, 0));
    answers_.Add(Answer::Modal(QDialog::Accepted, [size](QDialog& fd) {
      auto& fonts = static_cast<QFontDialog&>(fd);
      QFont font = fonts.currentFont();
      font.setPointSize(size);
      fonts.setCurrentFont(font);
    }));
    formFont->setValue(true);
    ui::test::saveGallery(dialog, "OptionsForm", QStringLiteral("fonts_%1").arg(Which()));
    d.findChild<ui::CommandButton*>(QStringLiteral("OkButt"))->setValue(true);
  }));
  Trigger("mnuPref");
  for (const FormElement& element : e.FormTable[static_cast<size_t>(shown) + 1].elements)
    EXPECT_EQ(element.font.size, size) << element.name;
  // The record's form shows the new size at once, not only once the folder was left.
  int shownControls = 0;
  for (const FormElement& element : e.FormTable[static_cast<size_t>(shown) + 1].elements) {
    QWidget* control = c().FormArea->ElementControl(element.id);
    if (control == nullptr) continue;
    EXPECT_EQ(control->font().pointSize(), size) << element.name;
    ++shownControls;
  }
  EXPECT_GT(shownControls, 0);
  window_->show();
  ui::test::saveGallery(*window_, "MainForm", QStringLiteral("form_font_%1").arg(Which()));
  const std::vector<FormElement>& after = e.FormTable[static_cast<size_t>(other) + 1].elements;
  ASSERT_EQ(after.size(), others.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].font, others[i].font) << after[i].name;
}

// View > Advanced: Apply shows the folder tree as a page at once, while the dialog is open.
TEST_P(MaintenanceMenusTest, TheFolderTreeViewFollowsApplyAtOnce) {
  Start();
  window_->show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(c().MainList->isVisible());
  answers_.Add(Answer::Modal(QDialog::Rejected, [this](QDialog& d) {
    auto& dialog = dynamic_cast<OptionsForm&>(d);
    dialog.controls().VACheck->setValue(1);
    dialog.controls().ApplyButt->setValue(true);
    EXPECT_TRUE(c().TreeWB->isVisible());
    EXPECT_FALSE(c().MainList->isVisible());
    d.findChild<ui::CommandButton*>(QStringLiteral("OkButt"))->setValue(true);
  }));
  Trigger("mnuView2(7)");
  EXPECT_TRUE(c().TreeWB->isVisible());
  EXPECT_EQ(ParGet(Eng().HeadData.props, "treeview_wb"), "1");
}

// Import and export through the File menu open on the form of the folder shown (the rooms,
// the database's second form), not on the first form of the database.
TEST_P(MaintenanceMenusTest, ImportAndExportOpenOnTheFormOfTheFolderShown) {
  Start();
  ShowFirstRecordOf("Rooms");
  const Engine& e = Eng();
  const int shown = e.FindFormIndex(e.RecordNow.formId);
  ASSERT_GT(shown, 0) << "the rooms' form is not the first one (" << Which() << ")";
  const QString form = platform::codepage::Current().ToQString(e.FormTable[static_cast<size_t>(shown) + 1].name);
  for (const char* entry : {"mnuImAccess", "mnuExAccess"}) {
    SCOPED_TRACE(entry);
    QString offered;
    answers_.Add(Answer::Modal(QDialog::Rejected, [&offered, entry, this](QDialog& d) {
      auto* forms = d.findChild<QComboBox*>(QStringLiteral("FormsCombo"));
      ASSERT_NE(forms, nullptr);
      offered = forms->currentText();
      ui::test::saveGallery(d, "ImForm", QStringLiteral("%1_%2").arg(QLatin1String(entry), Which()));
    }));
    Trigger(entry);
    EXPECT_EQ(offered, form);
  }
}

// File > Database log opens the log window over the program; Escape closes it, wherever in
// it the keyboard is, and the menu opens it again.
TEST_P(MaintenanceMenusTest, TheDatabaseLogClosesWithEscape) {
  Start();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Trigger("mnuDBOpt(2)");
    QWidget* log = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("NetForm") && w->isVisible()) log = w;
    ASSERT_NE(log, nullptr) << "File > Database log opened no window";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
    // In front of the main window, with the keys.
    EXPECT_TRUE(QTest::qWaitForWindowActive(log)) << "the database log opened behind the main window";
    ASSERT_NE(log->windowHandle(), nullptr);
    EXPECT_EQ(log->windowHandle()->transientParent(), window_->windowHandle());
    if (round == 0) ui::test::saveGallery(*log, "NetForm", QStringLiteral("from_the_menu_%1").arg(Which()));
    auto* list = log->findChild<QWidget*>(QStringLiteral("logList"));
    ASSERT_NE(list, nullptr);
    QWidget* keys = round == 0 ? list : log;
    QTest::keyClick(keys, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(log->isVisible()) << "Escape left the database log open";
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, MaintenanceMenusTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "MadeByTheWizard" : "Sample");
                         });

}  // namespace
}  // namespace qen::test
