// The Record menu of a house the wizard made, walked as a user walks it: opened with the
// mouse from the menu bar and as the pop-up of a right click on the record's form, before
// anybody has logged in and again after the administrator has. The menus are opened, not
// only their entries triggered: a menu whose title is enabled but which cannot open is what
// a user meets, and only opening it shows that.
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/designer/designer_form.h"
#include "app/layouteditor/area_form.h"
#include "app/properties/db_props.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/wizards/wizard_form.h"
#include "app/properties/login_dialog.h"
#include "platform/ui/dialog_driver.h"

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace record_menu_journey_test_detail {

using platform::dialogs::kNo;

const QString kAdminPassword = QStringLiteral("Rezeption-2026");

class RecordMenuJourney : public JourneyTest {
 protected:
  // Opens the menu bar's menu with the name by a click on its title; the menu that came up,
  // null (and a failure) when none did.
  QMenu* OpenFromMenuBar(const QString& name) {
    auto* menu = window_->findChild<QMenu*>(name);
    if (menu == nullptr) {
      ADD_FAILURE() << "the main window has no menu " << name.toStdString();
      return nullptr;
    }
    QMenuBar* bar = window_->menuBar();
    if (!menu->menuAction()->isVisible() || !menu->menuAction()->isEnabled()) {
      ADD_FAILURE() << "the title of " << name.toStdString() << " cannot be clicked";
      return nullptr;
    }
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QCoreApplication::processEvents();
    if (QApplication::activePopupWidget() != menu || !menu->isVisible()) {
      ADD_FAILURE() << "a click on the title \"" << menu->title().toStdString() << "\" opened no menu";
      if (QWidget* other = QApplication::activePopupWidget()) other->close();
      return nullptr;
    }
    return menu;
  }

  // The entry of an open menu with the name; null (and a failure) when it is not there to
  // be chosen (hidden, or greyed).
  static QAction* LiveEntry(const QMenu& menu, const QString& name) {
    for (QAction* a : menu.actions()) {
      if (a->objectName() != name && (a->menu() == nullptr || a->menu()->objectName() != name)) continue;
      if (!a->isVisible() || !a->isEnabled() || !menu.isEnabled()) {
        ADD_FAILURE() << "the entry \"" << a->text().toStdString() << "\" of the open menu is greyed or hidden";
        return nullptr;
      }
      return a;
    }
    ADD_FAILURE() << "the open menu has no entry " << name.toStdString();
    return nullptr;
  }

  // Chooses the entry of the menu bar's Record menu, opened with the mouse.
  bool ChooseFromRecordMenu(const QString& entry, const QString& picture = QString()) {
    QMenu* menu = OpenFromMenuBar(QStringLiteral("mnuRecord"));
    if (menu == nullptr) return false;
    if (!picture.isEmpty()) Picture(*menu, QStringLiteral("MainForm"), picture);
    if (LiveEntry(*menu, entry) == nullptr) {
      menu->close();
      return false;
    }
    const bool chosen = ui::DialogDriver::chooseEntry(*menu, entry);
    QCoreApplication::processEvents();
    return chosen;
  }

  // A right click on the record's form, away from its fields: the record pop-up comes up
  // and the entry is chosen in it. False (and a failure) when no pop-up came, or it offered
  // the entry greyed.
  bool ChooseFromRecordPopUp(const QString& entry, const QString& picture = QString()) {
    bool popped = false;
    bool chosen = false;
    QMenu* recordMenu = window_->findChild<QMenu*>(QStringLiteral("mnuRecord"));
    ui::DialogDriver::onNextPopup([&](QMenu& menu) {
      popped = true;
      EXPECT_EQ(&menu, recordMenu) << "the right click opened another menu than the record pop-up";
      if (!picture.isEmpty()) Picture(menu, QStringLiteral("MainForm"), picture);
      if (LiveEntry(menu, entry) == nullptr) {
        ui::DialogDriver::dismiss(menu);
        return;
      }
      chosen = ui::DialogDriver::chooseEntry(menu, entry);
    }, 5000);
    QWidget* surface = c().MainPic;
    const QPoint at(surface->width() - 6, surface->height() - 6);
    QTest::mousePress(surface, Qt::RightButton, {}, at);
    QTest::mouseRelease(surface, Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
    if (!popped) {
      ui::DialogDriver::finishTest();
      ADD_FAILURE() << "a right click on the form opened no pop-up";
    }
    return chosen;
  }

  // The guest rows of the open folder, by the name each shows on the form.
  QStringList GuestNamesShown() {
    QStringList names;
    ui::RecordGrid& grid = *c().MainGrid;
    for (int row = 0; row < grid.rowCount(); ++row) {
      grid.setCurrentRow(row);
      QCoreApplication::processEvents();
      names << FieldText("Name");
    }
    return names;
  }

  // The caption of the recycle bin's node in the folder tree.
  QString RecycleBinCaption() {
    QTreeWidgetItem* node = c().MainList->Node(QStringLiteral("root%1").arg(Eng().HeadData.recycleBinId));
    return node != nullptr ? node->text(0) : QString();
  }

  // Selects the rows first to last of the record grid with the mouse: a click on the
  // first, a click with Shift held on the last.
  void SelectRows(int first, int last) {
    ui::RecordGrid& grid = *c().MainGrid;
    int column = 0;
    while (column < grid.columnCount() && (grid.isColumnHidden(column) || grid.columnWidth(column) <= 0)) ++column;
    ASSERT_LT(column, grid.columnCount()) << "the grid shows no column to click";
    const auto at = [&](int row) { return grid.visualRect(grid.model()->index(row, column)).center(); };
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at(first));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(last));
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.selectedRowCount(), last - first + 1) << "the clicks did not select the rows";
  }

  // The number of records in the folder as the file on disk holds it.
  int RecordsInFolderOnDisk(const QString& file, int32_t folder) const {
    int n = 0;
    for (const FileRecord& r : RecordsOnDisk(file))
      if (r.folder == folder) ++n;
    return n;
  }
};

// A new house opens on its house, the recycle bin last in the folder tree. The Guests
// folder, still empty, opened and a guest chosen, the Record menu opens from the menu bar with its entries live, and its
// Clone makes a copy; a right click on the form brings the record pop-up, whose Delete puts
// the shown copy into the recycle bin. There, Delete asks before it deletes for good, with
// the warning icon. After the administrator has a password and has logged in, both roads
// open again: Attach files from the bar, Clone from the pop-up.
TEST_F(RecordMenuJourney, TheRecordMenuAndTheRecordPopUpOpenInAHouseTheWizardMadeBeforeAndAfterALogin) {
  const QString file = documents_ + QStringLiteral("Gästehaus Jäger.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  const int32_t bin = Eng().HeadData.recycleBinId;
  ASSERT_GT(bin, 0);
  EXPECT_EQ(Eng().RootNow.name, "Hotel") << "the new house opens on its house";
  EXPECT_GT(Eng().RecordNow.id, 0) << "the house record is shown";
  ui::TreeView& tree = *c().MainList;
  ASSERT_GT(tree.topLevelItemCount(), 0);
  EXPECT_EQ(tree.topLevelItem(tree.topLevelItemCount() - 1)->text(0), RecycleBinCaption()) << "the recycle bin comes last";
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  const int32_t guests = Eng().RootNow.id;
  for (const QString& name : {QStringLiteral("Zoë Müller"), QStringLiteral("Iñigo Nuñez")}) {
    OnNewRecordWindow("Guest", {{"Name", name}});
    ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  }
  ASSERT_EQ(c().MainGrid->rowCount(), 2);
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  const QString first = FieldText("Name");

  // The menu bar: Record > Clone.
  ASSERT_TRUE(ChooseFromRecordMenu(QStringLiteral("mnuRecOp(1)"), QStringLiteral("journey_record_menu_new_house")));
  EXPECT_EQ(c().MainGrid->rowCount(), 3) << "Record > Clone made no copy";
  EXPECT_EQ(FieldText("Name"), first) << "the copy is not the record shown";
  EXPECT_EQ(RecordsInFolderOnDisk(file, guests), 3);

  // The pop-up: a right click on the form, Delete: the copy shown goes into the recycle bin.
  ASSERT_TRUE(ChooseFromRecordPopUp(QStringLiteral("mnuRecOp(0)"), QStringLiteral("journey_record_popup_new_house")));
  EXPECT_EQ(c().MainGrid->rowCount(), 2) << "the pop-up's Delete left the record in the folder";
  EXPECT_EQ(RecordsInFolderOnDisk(file, guests), 2);
  EXPECT_EQ(RecordsInFolderOnDisk(file, bin), 1) << "the deleted copy is not in the recycle bin";
  QStringList names = GuestNamesShown();
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Iñigo Nuñez"), QStringLiteral("Zoë Müller")}));

  // In the recycle bin, Delete deletes for good, after a question with the warning icon.
  ASSERT_TRUE(OpenFolder(RecycleBinCaption()));
  ASSERT_EQ(c().MainGrid->rowCount(), 1);
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  OnBox(kNo);
  ASSERT_TRUE(ChooseFromRecordMenu(QStringLiteral("mnuRecOp(0)")));
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().style, kMbYesNo + kMbWarning) << "the question: " << LastShown().toStdString();
  EXPECT_EQ(RecordsInFolderOnDisk(file, bin), 1) << "No deleted the record";

  // The administrator's password, set in File > Users and login; a new start, a login.
  bool users = false;
  OnModal<DBProps>([&](DBProps& d) {
    users = true;
    d.show();
    QCoreApplication::processEvents();
    auto* tree = Find<ui::TreeView>(d, QStringLiteral("ugList"));
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* admin = tree->Node(QStringLiteral("user%1").arg(Eng().Users[0].id));
    ASSERT_NE(admin, nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(admin).center());
    OnInput(kAdminPassword);
    OnInput(kAdminPassword);
    Click(d, QStringLiteral("uButt2(0)"));
    Click(d, QStringLiteral("OkButt"));
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuDBOpt(0)")));
  ASSERT_TRUE(users) << "File > Users and login opened no window";
  Restart();
  ASSERT_FALSE(HasFatalFailure());
  OnModal<LoginForm>([](LoginForm& f) {
    f.show();
    QCoreApplication::processEvents();
    TypeInto(*f.UserCombo->lineEdit(), QStringLiteral("Administrator"));
    TypeInto(*f.PassText, kAdminPassword);
    Click(f, QStringLiteral("OkButt"));
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuRecent(0)")));
  ASSERT_FALSE(Eng().NoDatabaseOpen) << "the database did not open; shown: " << ShownSoFar().toStdString();
  ASSERT_GE(Eng().CurrentUserIndex, 0) << "nobody logged in";
  EXPECT_EQ(Eng().RootNow.name, "Hotel");
  // The record shown at the start (the house) has no attachments and no links:
  // the Record menu offers both submenus greyed.
  if (QMenu* menu = OpenFromMenuBar(QStringLiteral("mnuRecord"))) {
    for (QAction* a : menu->actions()) {
      const QString sub = a->menu() != nullptr ? a->menu()->objectName() : QString();
      if (sub == QLatin1String("mnuAtts") || sub == QLatin1String("mnuRecLinks")) {
        EXPECT_FALSE(a->isEnabled()) << sub.toStdString() << " is offered for a record without any";
      }
    }
    menu->close();
  }

  // After the login: Record > Attach files from the bar, Clone from the pop-up.
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  ASSERT_EQ(c().MainGrid->rowCount(), 2);
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  const QString shown = FieldText("Name");
  const QString letter = home_ + QStringLiteral("/Anmeldung.txt");
  {
    QFile f(letter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Anreise am Freitag\n");
  }
  OnText(letter);
  ASSERT_TRUE(ChooseFromRecordMenu(QStringLiteral("mnuAddFiles"), QStringLiteral("journey_record_menu_after_login")));
  QAction* attached = ActionNamed(QStringLiteral("mnuAtt2(0)"));
  ASSERT_TRUE(Unreachable(attached).isEmpty()) << "the attached file is not listed: " << Unreachable(attached).toStdString();
  EXPECT_EQ(attached->text().remove(QLatin1Char('&')), QStringLiteral("Anmeldung.txt (0 Kb)"));
  ASSERT_TRUE(ChooseFromRecordPopUp(QStringLiteral("mnuRecOp(1)"), QStringLiteral("journey_record_popup_after_login")));
  EXPECT_EQ(c().MainGrid->rowCount(), 3) << "the pop-up's Clone made no copy";
  EXPECT_EQ(FieldText("Name"), shown);
  qendbLogin_ = QStringLiteral("Administrator\n") + kAdminPassword + QLatin1Char('\n');
  EXPECT_EQ(RecordsInFolderOnDisk(file, guests), 3);
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_guests_after_login"));
}

// A guest and a room in one folder, both rows selected with the mouse: the Record menu's
// commands that carry field values from form to form (move to another form, fill a field)
// work on records of one form only. Each says so and changes nothing, before it asks for a
// form or a field.
TEST_F(RecordMenuJourney, TheFieldCommandsRefuseASelectionOfAGuestAndARoom) {
  const QString file = documents_ + QStringLiteral("Pension Lärche.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  const int32_t guests = Eng().RootNow.id;
  OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Zoë Müller")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  OnNewRecordWindow("Room", {{"Number", QStringLiteral("12")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Room")));
  ASSERT_EQ(c().MainGrid->rowCount(), 2);
  const std::vector<FileRecord> before = RecordsOnDisk(file, guests);
  ASSERT_EQ(before.size(), 2u);

  for (const char* entry : {"mnuRecOp(2)", "mnuRecOp(5)"}) {
    SCOPED_TRACE(entry);
    SelectRows(0, 1);
    ASSERT_FALSE(HasFatalFailure());
    const size_t shown = answers_.Log().size();
    OnBox();
    ASSERT_TRUE(ChooseFromRecordMenu(QString::fromLatin1(entry)));
    // The move to another form runs once the menu has closed, from the bar timer.
    EXPECT_TRUE(ui::test::waitUntil([&] { return window_->PendingRecordCommand == 0; }));
    ASSERT_EQ(answers_.Log().size(), shown + 1) << ShownSoFar().toStdString();
    EXPECT_EQ(LastShown(), QStringLiteral("The selected records belong to different forms; choose records of one form."));
    const std::vector<FileRecord> after = RecordsOnDisk(file, guests);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].form, before[i].form) << "record " << after[i].id << " changed its form";
      EXPECT_EQ(after[i].fields, before[i].fields) << "record " << after[i].id << " changed its fields";
    }
  }
}

// Two of three guests selected with the mouse; a right click on a row of the grid offers
// the record commands when the row is one of the selection, and the folder's pop-up (without
// the commands on the folder itself) when it is not. Either way the selection stays as the
// user made it, so the record commands still act on the two.
TEST_F(RecordMenuJourney, ARightClickOnTheGridOffersTheRecordsOnlyOnTheSelection) {
  NewLodgingDatabase(documents_ + QStringLiteral("Pension Lärche.qen"));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  for (const QString& name : {QStringLiteral("Zoë Müller"), QStringLiteral("Iñigo Nuñez"), QStringLiteral("Åsa Berg")}) {
    OnNewRecordWindow("Guest", {{"Name", name}});
    ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  }
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_EQ(grid.rowCount(), 3);
  const struct {
    int row;
    const char* menu;
  } cases[] = {{1, "mnuRecord"}, {2, "mnuFolder"}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    SelectRows(0, 1);
    ASSERT_FALSE(HasFatalFailure());
    QString opened;
    ui::DialogDriver::onNextPopup([&](QMenu& menu) {
      opened = menu.objectName();
      ui::DialogDriver::dismiss(menu);
    }, 5000);
    int column = 0;
    while (column < grid.columnCount() && (grid.isColumnHidden(column) || grid.columnWidth(column) <= 0)) ++column;
    const QPoint at = grid.visualRect(grid.model()->index(each.row, column)).center();
    QTest::mousePress(grid.viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(grid.viewport(), Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
    ui::DialogDriver::finishTest();
    EXPECT_EQ(opened, QString::fromLatin1(each.menu));
    EXPECT_EQ(grid.selectionRanges(), (std::vector<std::pair<int, int>>{{0, 1}})) << "the right click changed the selection";
  }
}

// Design > Form designer, Options > Show ids: while the program shows its ids, the guest's
// title in the Record menu and the caption of a print layout's properties (Design > Edit
// print layouts, Properties) end in " ID:" and the id; switched off again in the designer,
// both are plain once more, and so is the title the record hands to formulas and exports.
TEST_F(RecordMenuJourney, IdsShownFromTheDesignerEndTheRecordTitleAndTheLayoutPropertiesCaption) {
  const QString file = documents_ + QStringLiteral("Pension Kennung.qen");
  NewLodgingDatabase(file);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
  OnNewRecordWindow("Guest", {{"Name", QStringLiteral("Zoë Müller")}});
  ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
  const auto showGuest = [&] {
    ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
    ASSERT_EQ(c().MainGrid->rowCount(), 1);
    c().MainGrid->setCurrentRow(0);
    QCoreApplication::processEvents();
  };
  showGuest();
  const int32_t guest = Eng().RecordNow.id;
  ASSERT_GT(guest, 0);
  const QString deleteWord = txtGet(62, 0);
  // Record > Delete names the record shown by its title.
  const auto deleteEntry = [&](const QString& picture) {
    QMenu* menu = OpenFromMenuBar(QStringLiteral("mnuRecord"));
    if (menu == nullptr) return QString();
    Picture(*menu, QStringLiteral("MainForm"), picture);
    const QAction* entry = LiveEntry(*menu, QStringLiteral("mnuRecOp(0)"));
    const QString text = entry != nullptr ? entry->text() : QString();
    menu->close();
    QCoreApplication::processEvents();
    return text;
  };
  // Options > Show ids in the form designer, then back to work mode.
  const auto switchIds = [&](bool on) {
    bool designed = false;
    OnModal<designer::DesignerForm>([&](designer::DesignerForm& d) {
      designed = true;
      auto* ids = d.findChild<QAction*>(QStringLiteral("mnuShowIds"));
      ASSERT_NE(ids, nullptr);
      ASSERT_TRUE(Unreachable(ids).isEmpty()) << Unreachable(ids).toStdString();
      ids->trigger();
      EXPECT_EQ(ids->isChecked(), on);
      BackToWorkMode(d);
    });
    ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(0)")));
    ASSERT_TRUE(designed) << "Design > Form designer opened no designer";
  };
  // Design > Edit print layouts, Properties of the layout shown: its caption, and the caption
  // the layout's name and id make.
  const auto layoutCaption = [&](const QString& picture) {
    std::pair<QString, QString> shown;
    bool edited = false, asked = false;
    OnModal<layouteditor::AreaForm>([&](layouteditor::AreaForm& editor) {
      edited = true;
      editor.resize(1100, 720);
      editor.show();
      QCoreApplication::processEvents();
      OnModal<OptionsForm>([&](OptionsForm& o) {
        asked = true;
        o.show();
        QCoreApplication::processEvents();
        shown.first = o.windowTitle();
        const std::string name = platform::codepage::Current().FromQString(o.controls().RSText->text());
        for (const LayoutTemplate& t : Eng().LayoutTemplates)
          if (t.name == name && t.id > 0)
            shown.second = FillPlaceholder(txtGet(1550, 1), o.controls().RSText->text()) + QStringLiteral(" ID:%1").arg(t.id);
        Picture(o, QStringLiteral("OptionsForm"), picture);
        Press(*o.controls().CancelButt);
      }, QDialog::Rejected);
      QAction* props = editor.findChild<QAction*>(QStringLiteral("tmp_props"));
      ASSERT_NE(props, nullptr);
      props->trigger();
      QTest::keyClick(&editor, Qt::Key_Escape);  // closes the editor as its close box does
    }, QDialog::Rejected);
    EXPECT_TRUE(Choose(QStringLiteral("mnuDesigner(4)")));
    EXPECT_TRUE(edited) << "Design > Edit print layouts opened no editor";
    EXPECT_TRUE(asked) << "Properties opened no dialog";
    return shown;
  };

  const QString plain = deleteWord + QStringLiteral(" Zoë Müller");
  EXPECT_EQ(deleteEntry(QStringLiteral("journey_ids_hidden")), plain);
  // The house has no print layout yet: the first is made with the template wizard.
  OnBox(platform::dialogs::kYes);
  OnModal<WizardForm>([](WizardForm& w) {
    w.show();
    w.FFCombo->setListIndex(w.FFCombo->findText(QStringLiteral("Guest")));
    Press(*w.NextButt);
    const QList<QListWidgetItem*> name = w.FFList->findItems(QStringLiteral("Name"), Qt::MatchExactly);
    ASSERT_EQ(name.size(), 1);
    name.front()->setSelected(true);
    Press(*w.NextButt);
    Press(*w.NextButt);
    TypeInto(*w.tmpNamText, QStringLiteral("Gästeliste"));
    Press(*w.FinButt);
  }, QDialog::Accepted);
  const auto [hiddenCaption, captionWithId] = layoutCaption(QStringLiteral("layout_ids_hidden"));
  ASSERT_FALSE(captionWithId.isEmpty()) << "the properties name no layout of the house";
  EXPECT_FALSE(hiddenCaption.contains(QStringLiteral(" ID:"))) << hiddenCaption.toStdString();

  switchIds(true);
  showGuest();
  EXPECT_EQ(deleteEntry(QStringLiteral("journey_ids_shown")), plain + QStringLiteral(" ID:%1").arg(guest));
  EXPECT_EQ(FieldValueText(Eng().RecordNow, -2, false, false, std::string()),
            "Zo\xEB M\xFCller ID:" + std::to_string(guest));
  const auto [shownCaption, expected] = layoutCaption(QStringLiteral("layout_ids_shown"));
  EXPECT_EQ(shownCaption, expected);

  switchIds(false);
  showGuest();
  EXPECT_EQ(deleteEntry(QStringLiteral("journey_ids_hidden_again")), plain);
  EXPECT_EQ(FieldValueText(Eng().RecordNow, -2, false, false, std::string()), "Zo\xEB M\xFCller");
  EXPECT_EQ(layoutCaption(QStringLiteral("layout_ids_hidden_again")).first, hiddenCaption);
}

}  // namespace record_menu_journey_test_detail
}  // namespace qen::test
