// The lodging journey's work on records, walked through the program's own menus and the
// windows they open: a guest's photo attached, the guests sorted, a query made and run, a
// table sheet with group totals. Each step checks what the user sees and what the file then
// holds, read back by the program's tools in processes of their own.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTreeWidget>

#include "app/commands/attachments_window.h"
#include "app/core/property_string.h"
#include "app/mainwindow/user_timers.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripteditor/timer_form.h"
#include "app/sheets/report_form.h"
#include "app/sheets/sort_form.h"
#include "app/sheets/ts_form.h"
#include "app/wizards/wizard_form.h"
#include "app/engine/attachments.h"
#include "app/mainwindow/folder_tree_view.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tab_strip.h"
#include "platform/ui/tree_view.h"

#include "app/program/journey/journey_fixture.h"

namespace qen::test {
namespace records_journey_test_detail {

class RecordsJourney : public JourneyTest {
 protected:
  // The key of a grid's column of record titles (a record's main field).
  static constexpr int32_t kTitleColumn = -2;

  // A new lodging database whose Guests folder is open with a guest of each name.
  void HouseWithGuests(const QString& file, const QStringList& names) {
    NewLodgingDatabase(file);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(OpenFolder(QStringLiteral("Guests")));
    for (const QString& name : names) {
      OnNewRecordWindow("Guest", {{"Name", name}});
      ASSERT_TRUE(AddRecord(QStringLiteral("Guest")));
    }
    ASSERT_EQ(c().MainGrid->rowCount(), names.size());
  }

  struct RoomEntry {
    const char* number;
    QString type;
    const char* beds;
  };

  // A new lodging database whose Rooms folder is open with the rooms added through the Add
  // menu and typed into the room form.
  void HouseWithRooms(const QString& file, const std::vector<RoomEntry>& rooms) {
    NewLodgingDatabase(file);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
    for (const RoomEntry& room : rooms) {
      OnNewRecordWindow("Room", {{"Number", QString::fromLatin1(room.number)},
                                 {"Room type", room.type},
                                 {"Beds", QString::fromLatin1(room.beds)}});
      ASSERT_TRUE(AddRecord(QStringLiteral("Room")));
    }
    ASSERT_EQ(c().MainGrid->rowCount(), static_cast<int>(rooms.size()));
  }

  // Reports > Reports...: in the query window, the new-query button, the form picked from
  // the list, the name typed into the prompt; `work` is done on the new query, then the
  // window is closed.
  void WithNewQuery(const QString& form, const QString& name, const std::function<void(ReportForm&)>& work) {
    bool opened = false;
    OnModal<ReportForm>([&](ReportForm& w) {
      opened = true;
      w.show();
      QCoreApplication::processEvents();
      OnPick(form);
      OnText(name);
      Click(w, QStringLiteral("qButt(0)"));
      auto* shownName = Find<QLineEdit>(w, QStringLiteral("NameText"));
      ASSERT_NE(shownName, nullptr);
      ASSERT_EQ(shownName->text(), name) << "the new query is not the one shown";
      work(w);
      Click(w, QStringLiteral("CancelButt"));
    }, QDialog::Rejected);
    ASSERT_TRUE(Choose(QStringLiteral("mnuRepM(4)")));
    ASSERT_TRUE(opened) << "Reports > Reports... opened no query window; shown: " << ShownSoFar().toStdString();
  }

  // Reports > the entry of the query with this name.
  bool ChooseReportsEntry(const QString& query) {
    for (QAction* a : window_->findChildren<QAction*>())
      if (a->objectName().startsWith(QLatin1String("mnuRep2(")) && a->text().remove(QLatin1Char('&')) == query)
        return Choose(a->objectName());
    ADD_FAILURE() << "the Reports menu offers no entry " << query.toStdString();
    return false;
  }

  // Clicks the tab with the key on the tab strip, as the mouse does.
  static void ClickTab(ui::TabStrip& tabs, const QString& key) {
    for (int i = 0; i < tabs.count(); ++i) {
      if (tabs.TabKey(i) != key) continue;
      QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(i).center());
      QCoreApplication::processEvents();
      return;
    }
    ADD_FAILURE() << "no tab " << key.toStdString();
  }

  // The head of the file on disk as qendb prints it, its stored texts decoded.
  QString HeadOnDisk(const QString& file) const {
    return Unprintable(Qendb({QStringLiteral("dump"), file, QStringLiteral("head")}));
  }

  // Scrolls the grid to the row, as the user reads a list down: the rows that come into
  // view are filled.
  static void ShowRow(ui::RecordGrid& grid, int position) {
    grid.setTopRow(position);
    grid.fillVisibleRowsNow();
  }

  // The texts of one column of a grid, row by row, as the user sees them scrolling down.
  static QStringList ColumnShown(ui::RecordGrid& grid, int32_t fieldId) {
    const int column = grid.columnByKey(QString::number(fieldId));
    if (column < 0) {
      ADD_FAILURE() << "the grid shows no column of field " << fieldId << " (the record title is field "
                    << kTitleColumn << ")";
      return {};
    }
    QStringList shown;
    for (int p = 0; p < grid.rowCount(); ++p) {
      ShowRow(grid, p);
      shown << grid.cell(p, column).toString();
    }
    return shown;
  }
};

// The program started on a database whose first folder holds a few hundred guests: the list
// is loaded before the window is on screen, yet only the rows it shows get their texts
// computed, not every guest's; scrolled to the end, the rows that come into view have theirs.
TEST_F(RecordsJourney, AtTheStartOnlyTheRowsInViewOfTheFirstFolderAreFilled) {
  const QString file = documents_ + QStringLiteral("Pension.qen");
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Quenmain/example.qen"), file));
  Restart({file});
  ASSERT_FALSE(Eng().NoDatabaseOpen) << ShownSoFar().toStdString();
  QCoreApplication::processEvents();
  ui::RecordGrid& grid = *c().MainGrid;
  ASSERT_TRUE(grid.isVisible());
  ASSERT_GT(grid.rowCount(), 200) << "the first folder shown is not the large one this needs";
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_started"));
  const int title = grid.columnByKey(QString::number(FieldId("Guest", "Name")));
  ASSERT_GE(title, 0) << "the grid shows no guest names";

  const int first = grid.firstVisibleRow(), last = grid.lastVisibleRow();
  ASSERT_EQ(first, 0);
  ASSERT_LT(last, 60) << "the window shows " << last + 1 << " rows";
  for (int p = first; p <= last; ++p) {
    EXPECT_TRUE(grid.isRowFilled(p)) << "row " << p << " is in view and blank";
    EXPECT_FALSE(grid.cell(p, title).toString().isEmpty()) << "row " << p << " shows no name";
  }
  // A little more than the view may be filled (the window is sized as it opens), not the list.
  int filled = 0, lastFilled = -1;
  for (int p = 0; p < grid.rowCount(); ++p) {
    if (!grid.isRowFilled(p)) continue;
    ++filled;
    lastFilled = p;
  }
  EXPECT_LE(filled, 2 * (last - first + 1)) << filled << " of " << grid.rowCount() << " rows filled, "
                                            << last - first + 1 << " in view";
  EXPECT_LT(lastFilled, 2 * (last + 1));

  // The scroll bar dragged to its end.
  grid.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  QTest::qWait(50);
  const int first2 = grid.firstVisibleRow(), last2 = grid.lastVisibleRow();
  ASSERT_EQ(last2, grid.rowCount() - 1);
  for (int p = first2; p <= last2; ++p) {
    EXPECT_TRUE(grid.isRowFilled(p)) << "row " << p << " is in view and blank";
    EXPECT_FALSE(grid.cell(p, title).toString().isEmpty()) << "row " << p << " shows no name";
  }
  EXPECT_FALSE(grid.isRowFilled(grid.rowCount() / 2)) << "a row never in view was filled";
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_started_scrolled_to_end"));
}

// A folder chosen in the tree with the arrow keys and deleted with the Delete key at once,
// before its opening's short wait is over: the folder chosen goes into the recycle bin,
// not the one shown before.
TEST_F(RecordsJourney, TheDeleteKeyDeletesTheFolderChosenWithTheArrowKeys) {
  HouseWithGuests(documents_ + QStringLiteral("Pension Föhn.qen"), {});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(OpenFolder(QStringLiteral("Rooms")));
  ui::TreeView& tree = *c().MainList;
  QTreeWidgetItem* rooms = tree.Node(tree.SelectedKey());
  ASSERT_NE(rooms, nullptr);
  ASSERT_EQ(rooms->text(0), QStringLiteral("Rooms"));
  QTreeWidgetItem* below = tree.itemBelow(rooms);
  ASSERT_NE(below, nullptr);
  const QString chosen = below->text(0);
  tree.setFocus();
  QTest::keyClick(&tree, Qt::Key_Down);
  ASSERT_EQ(tree.Node(tree.SelectedKey()), below);
  QTest::keyClick(&tree, Qt::Key_Delete);
  QCoreApplication::processEvents();
  const int32_t bin = Eng().HeadData.recycleBinId;
  RootRecord folder;
  Eng().neLoadRoot(FolderNamed(chosen.toStdString()), folder, false, true);
  EXPECT_EQ(folder.parentId, bin) << chosen.toStdString() << " is not in the recycle bin";
  Eng().neLoadRoot(FolderNamed("Rooms"), folder, false, true);
  EXPECT_EQ(folder.parentId, kTopFolderId) << "the folder shown before went instead";
}

// The folder pop-up of a right click on a folder's node renames the folder in the
// program's own input window: it asks for the "Name:" with the folder's name offered, and
// the node and the file then carry the name typed.
TEST_F(RecordsJourney, TheFolderPopUpRenamesTheFolderAskingForItsName) {
  const QString file = documents_ + QStringLiteral("Pension Föhn.qen");
  HouseWithGuests(file, {});
  ASSERT_FALSE(HasFatalFailure());
  ui::TreeView& tree = *c().MainList;
  QTreeWidgetItem* rooms = nullptr;
  for (int i = 0; i < tree.topLevelItemCount() && rooms == nullptr; ++i)
    if (tree.topLevelItem(i)->text(0) == QStringLiteral("Rooms")) rooms = tree.topLevelItem(i);
  ASSERT_NE(rooms, nullptr);
  const int32_t id = FolderIdOfKey(tree.KeyOf(rooms));
  QString asked, offered;
  OnModal<InputForm>([&](InputForm& f) {
    asked = f.Label1->text();
    offered = f.Text1->text();
    Type(f, QStringLiteral("Text1"), QStringLiteral("Zimmer"));
    Click(f, QStringLiteral("OkButt"));
  });
  OnPopup(QStringLiteral("Rename folder..."));
  const QPoint at = tree.visualItemRect(rooms).center();
  QTest::mousePress(tree.viewport(), Qt::RightButton, {}, at);
  QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, at);
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, QStringLiteral("Name:"));
  EXPECT_EQ(offered, QStringLiteral("Rooms"));
  QTreeWidgetItem* node = tree.Node(FolderNodeKey(id));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), QStringLiteral("Zimmer"));
  EXPECT_TRUE(Qendb({QStringLiteral("dump"), file, QStringLiteral("folders")}).contains(QStringLiteral("Zimmer")));
}

// Add > Folder asks for the new folder by its name ("Name of the new folder:", offering
// "New folder"), and the folder named shows in the tree beside the one shown.
TEST_F(RecordsJourney, AddFolderAsksForTheNameOfTheNewFolder) {
  HouseWithGuests(documents_ + QStringLiteral("Pension Föhn.qen"), {});
  ASSERT_FALSE(HasFatalFailure());
  const size_t before = answers_.Log().size();
  OnText(QStringLiteral("Stammgäste"));
  ASSERT_TRUE(Choose(QStringLiteral("mnuAddFolder")));
  ASSERT_EQ(answers_.Log().size(), before + 1) << ShownSoFar().toStdString();
  const platform::dialogs::Shown& asked = answers_.Log().back();
  EXPECT_EQ(asked.kind, platform::dialogs::Kind::Prompt);
  EXPECT_EQ(asked.text, QStringLiteral("Name of the new folder:"));
  EXPECT_EQ(asked.value, QStringLiteral("New folder"));
  ui::TreeView& tree = *c().MainList;
  QTreeWidgetItem* node = tree.Node(tree.SelectedKey());
  ASSERT_NE(node, nullptr) << "no folder is selected in the tree";
  EXPECT_EQ(node->text(0), QStringLiteral("Stammgäste"));
}

// A guest's passport photo: Record > Attach files..., the PNG chosen in the file dialog; the
// Attachments menu and the attachment manager show it under its name, the manager saves an
// identical copy (and says so when it cannot), and the file holds the picture's bytes as the
// store tool reads them.
TEST_F(RecordsJourney, APhotoAttachedThroughTheRecordMenuIsShownAndKeptInTheFile) {
  const QString file = documents_ + QStringLiteral("Pension Zoë.qen");
  HouseWithGuests(file, {QStringLiteral("Zoë Müller")});
  ASSERT_FALSE(HasFatalFailure());
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();

  // A small photo with a name beyond ASCII, in a folder of its own.
  const QString photos = home_ + QStringLiteral("/Fotos/");
  ASSERT_TRUE(QDir().mkpath(photos));
  const QString photo = photos + QStringLiteral("Zoë Pass.png");
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  for (int x = 0; x < 24; ++x) image.setPixelColor(x, x % 16, QColor(250, 200, 20));
  ASSERT_TRUE(image.save(photo, "PNG"));
  QFile source(photo);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();

  // A file dialog cancelled attaches nothing; the photo chosen is attached.
  answers_.Add(platform::dialogs::Answer::Cancel());
  ASSERT_TRUE(Choose(QStringLiteral("mnuAddFiles")));
  EXPECT_FALSE(Unreachable(ActionNamed(QStringLiteral("mnuAttMan"))).isEmpty()) << "a cancelled dialog attached a file";
  OnText(photo);
  ASSERT_TRUE(Choose(QStringLiteral("mnuAddFiles")));
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_photo_attached"));

  // Record > Attachments lists the photo by its name and size.
  QAction* entry = ActionNamed(QStringLiteral("mnuAtt2(0)"));
  ASSERT_TRUE(Unreachable(entry).isEmpty()) << Unreachable(entry).toStdString() << "; shown: " << ShownSoFar().toStdString();
  const QString caption = entry->text().remove(QLatin1Char('&'));
  EXPECT_TRUE(caption.startsWith(QStringLiteral("Zoë Pass.png (")) && caption.endsWith(QStringLiteral(" Kb)")))
      << caption.toStdString();

  // Record > Attachments > Attachment manager: the photo listed, a copy saved to a folder.
  const QString copies = home_ + QStringLiteral("/Kopien/");
  ASSERT_TRUE(QDir().mkpath(copies));
  bool managed = false;
  OnModal<AttForm>([&](AttForm& w) {
    managed = true;
    w.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(w.AttList->ItemCount(), 1);
    QTreeWidgetItem* item = w.AttList->topLevelItem(0);
    EXPECT_EQ(item->text(0), QStringLiteral("Zoë Pass.png"));
    Picture(w, QStringLiteral("AttForm"), QStringLiteral("journey_photo"));
    // The photo clicked in the list, then Save... with a folder chosen.
    QTest::mouseClick(w.AttList->viewport(), Qt::LeftButton, {}, w.AttList->visualItemRect(item).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(item->isSelected());
    OnText(copies + QStringLiteral("Attaches"));
    Click(w, QStringLiteral("SaveButt"));
    // A copy into a folder that does not exist is not made, and the user is told.
    OnText(home_ + QStringLiteral("/Nirgends/Attaches"));
    OnBox(platform::dialogs::kOk);
    Click(w, QStringLiteral("SaveButt"));
    EXPECT_TRUE(LastShown().contains(QStringLiteral("Zoë Pass.png")) && LastShown().contains(QStringLiteral("could not")))
        << "a copy that was not made is not reported; last shown: " << LastShown().toStdString();
    Click(w, QStringLiteral("CancelButt"));
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuAttMan")));
  ASSERT_TRUE(managed) << "Record > Attachments > Attachment manager opened no window";
  QFile copy(copies + QStringLiteral("Zoë Pass.png"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << "no copy saved as " << copy.fileName().toStdString();
  EXPECT_EQ(copy.readAll(), bytes) << "the saved copy differs from the photo";

  // The file: the guest lists the attachment, whose stored element holds the photo's bytes.
  int32_t stored = 0;
  for (const FileRecord& r : RecordsOnDisk(file)) {
    if (r.form != FormId("Guest") || !r.fields.count(kAttachmentFieldId)) continue;
    const QStringList props = r.fields.at(kAttachmentFieldId).split(QChar(7));
    const qsizetype at = props.indexOf(QStringLiteral("file0id"));
    if (at >= 0) stored = props.value(at + 1).toInt();
  }
  ASSERT_GT(stored, 0) << "the guest in the file lists no attachment";
  const QByteArray element = RunBytes(QCoreApplication::applicationDirPath() + QStringLiteral("/qenstore"),
                                      {QStringLiteral("get"), file, QString::number(stored)});
  EXPECT_TRUE(element.endsWith(bytes)) << "the stored file is not the photo (" << element.size() << " bytes)";
}

// Folder > Table sheets > Manage styles...: "Add a table sheet" asks its name, its columns and
// its look and shows the guests in it; the second time "Delete a table sheet" offers the
// guest form's sheets and takes away the one picked.
TEST_F(RecordsJourney, ATableSheetAddedThroughManageStylesIsDeletedThroughItAgain) {
  HouseWithGuests(documents_ + QStringLiteral("Pension Zoë.qen"), {QStringLiteral("Zoë Müller")});
  ASSERT_FALSE(HasFatalFailure());
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  const int before = Eng().HeadData.sheetCount;
  const auto sheetNamed = [](const QString& name) {
    const DatabaseHead& h = Eng().HeadData;
    for (int i = 0; i < h.sheetCount; ++i)
      if (platform::codepage::Q(ParGet(h.sheets[static_cast<size_t>(i)], "ts_name")) == name) return i;
    return -1;
  };
  const auto choose = [this](int option, const QString& picture) {
    OnModal<InputForm>([option, picture](InputForm& f) {
      f.show();
      QCoreApplication::processEvents();
      // On the option's round button, as the user clicks it.
      QTest::mouseClick(f.TValOpt[option], Qt::LeftButton, {}, QPoint(8, f.TValOpt[option]->height() / 2));
      EXPECT_TRUE(f.TValOpt[option]->isChecked());
      Picture(f, QStringLiteral("InputForm"), picture);
      Click(f, QStringLiteral("OkButt"));
    });
  };

  choose(0, QStringLiteral("journey_manage_sheets"));
  OnInput(QStringLiteral("Guests by town"));
  OnModal<SelectFieldForm>([](SelectFieldForm& f) { Click(f, QStringLiteral("OkButt")); });
  OnModal<tsForm>([](tsForm& f) { Click(f, QStringLiteral("OkButt")); });
  ASSERT_TRUE(Choose(QStringLiteral("mnuTS_Conf(1)")));
  EXPECT_EQ(Eng().HeadData.sheetCount, before + 1) << "no sheet added; shown: " << ShownSoFar().toStdString();
  const int added = sheetNamed(QStringLiteral("Guests by town"));
  ASSERT_GE(added, 0);
  EXPECT_EQ(Eng().RootNow.sheetId, ParGetNum(Eng().HeadData.sheets[static_cast<size_t>(added)], "ts_id"))
      << "the folder does not show the new sheet";

  choose(1, QString());
  OnPick(QStringLiteral("Guests by town"));
  ASSERT_TRUE(Choose(QStringLiteral("mnuTS_Conf(1)")));
  EXPECT_EQ(Eng().HeadData.sheetCount, before) << "no sheet deleted; shown: " << ShownSoFar().toStdString();
  EXPECT_LT(sheetNamed(QStringLiteral("Guests by town")), 0);
  for (QAction* a : window_->findChildren<QAction*>()) {
    if (a->objectName().startsWith(QLatin1String("mnuLV_TS(")) && a->isVisible()) {
      EXPECT_FALSE(a->text().contains(QStringLiteral("Guests by town"))) << "the Table sheets menu still offers it";
    }
  }
}

// The lists of the shown form's fields offer each field once and by its name: the check
// list of Folder > Table sheets > Columns... (besides the special columns) and Record > Main
// field (the main field ticked); no entry stands for nothing.
TEST_F(RecordsJourney, TheFieldListsOfTheShownFormOfferEachFieldByItsName) {
  HouseWithGuests(documents_ + QStringLiteral("Pension Ärm.qen"), {QStringLiteral("Zoë Müller")});
  ASSERT_FALSE(HasFatalFailure());
  c().MainGrid->setCurrentRow(0);
  QCoreApplication::processEvents();
  const std::string fields = "Name, City, Phone, E-mail, Notes";
  bool offered = false;
  OnModal<SelectFieldForm>([&](SelectFieldForm& f) {
    offered = true;
    QStringList named;
    for (const SelectFieldForm::CheckRow& row : f.CheckRows()) {
      EXPECT_FALSE(row.text.trimmed().isEmpty()) << "a row names nothing (" << row.key.toStdString() << ")";
      if (!row.key.startsWith(QLatin1String("ffff-"))) named << row.text;
    }
    EXPECT_EQ(named.join(QStringLiteral(", ")).toStdString(), fields);
    Click(f, QStringLiteral("OkButt"));
  });
  ASSERT_TRUE(Choose(QStringLiteral("mnuTS_Conf(3)")));
  ASSERT_TRUE(offered) << "shown: " << ShownSoFar().toStdString();

  QMenu* mainField = window_->findChild<QMenu*>(QStringLiteral("mnuMainField"));
  ASSERT_NE(mainField, nullptr);
  emit mainField->aboutToShow();
  QStringList named, ticked;
  for (QAction* entry : mainField->actions()) {
    if (!entry->isVisible()) continue;
    named << entry->text();
    if (entry->isChecked()) ticked << entry->text();
  }
  EXPECT_EQ(named.join(QStringLiteral(", ")).toStdString(), fields);
  EXPECT_EQ(ticked.join(QStringLiteral(", ")).toStdString(), "Name");
}

// The guest list in order: Folder > Sort..., the name field chosen; the grid shows the
// guests in the program's order of names (letters compared without case, a letter with a
// mark after the plain ones), then Z-A, and a click on a row shows that guest; the sort
// window offers the last sort the next time. A small house
// is sorted by the program itself, a larger one (more than ten guests) by the store: both
// come out in the same order.
TEST_F(RecordsJourney, TheSortCommandOrdersTheGuestsByNameAsTheProgramComparesLetters) {
  // Every name in the order of the program's sort.
  const QStringList order = {QStringLiteral("ada Brunner"), QStringLiteral("Iñigo Nuñez"), QStringLiteral("Mats Öberg"),
                             QStringLiteral("Zoe Adler"),   QStringLiteral("Zoey Park"),   QStringLiteral("zoë Abel"),
                             QStringLiteral("Zoë Berg"),    QStringLiteral("Ängel Ruiz"),  QStringLiteral("Åsa Lind"),
                             QStringLiteral("émile Roux"),  QStringLiteral("Émile Zola"),  QStringLiteral("Ölaf Brand")};
  // The guests of each house in the order they are added.
  const QStringList small = {QStringLiteral("Zoë Berg"),  QStringLiteral("émile Roux"),  QStringLiteral("Zoe Adler"),
                             QStringLiteral("Åsa Lind"),  QStringLiteral("Mats Öberg"),  QStringLiteral("ada Brunner"),
                             QStringLiteral("Zoey Park"), QStringLiteral("Iñigo Nuñez"), QStringLiteral("Ölaf Brand")};
  const QStringList large = small + QStringList{QStringLiteral("Émile Zola"), QStringLiteral("zoë Abel"),
                                                QStringLiteral("Ängel Ruiz")};
  struct House {
    const char* file;
    const QStringList& guests;
  };
  for (const House& house : {House{"Klein.qen", small}, House{"Gross.qen", large}}) {
    SCOPED_TRACE(house.file);
    HouseWithGuests(documents_ + QString::fromLatin1(house.file), house.guests);
    ASSERT_FALSE(HasFatalFailure());
    QStringList ascending;
    for (const QString& name : order)
      if (house.guests.contains(name)) ascending << name;
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    const QString size = QString::number(house.guests.size());
    for (const bool zToA : {false, true}) {
      SCOPED_TRACE(zToA ? "Z-A" : "A-Z");
      const QString state = QStringLiteral("journey_sort_%1_%2").arg(size, zToA ? QStringLiteral("z_a") : QStringLiteral("a_z"));
      bool sorted = false;
      OnModal<SortForm>([&](SortForm& f) {
        sorted = true;
        f.show();
        auto* field = Find<QComboBox>(f, QStringLiteral("SortFieldCombo(0)"));
        ASSERT_NE(field, nullptr);
        ChooseEntry(*field, QStringLiteral("Name"));
        auto* descendingBox = Find<QCheckBox>(f, QStringLiteral("SortOrderCheck(0)"));
        ASSERT_NE(descendingBox, nullptr);
        // Offered: A-Z, the last sort of this database, or none in a new one.
        EXPECT_FALSE(descendingBox->isChecked()) << "a sort of another database is offered";
        if (descendingBox->isChecked() != zToA)
          QTest::mouseClick(descendingBox, Qt::LeftButton, {}, QPoint(4, descendingBox->height() / 2));
        EXPECT_EQ(descendingBox->isChecked(), zToA);
        Picture(f, QStringLiteral("SortForm"), state);
        Click(f, QStringLiteral("SortButt"));
      });
      ASSERT_TRUE(Choose(QStringLiteral("mnuSort")));
      ASSERT_TRUE(sorted) << "Folder > Sort... opened no sort window";
      const QStringList& expected = zToA ? descending : ascending;
      EXPECT_EQ(ColumnShown(*c().MainGrid, FieldId("Guest", "Name")), expected);
      Picture(*window_, QStringLiteral("MainForm"), state);
      // A click on a row shows the guest of that row.
      for (int row : {0, 5, static_cast<int>(expected.size()) - 1}) {
        c().MainGrid->setCurrentRow(row);
        QCoreApplication::processEvents();
        EXPECT_EQ(FieldText("Name"), expected.value(row)) << "row " << row;
      }
    }
    // Folder > Sort... again offers the last sort (Z-A); cancelled, the order stays.
    bool offered = false;
    OnModal<SortForm>([&](SortForm& f) {
      offered = true;
      f.show();
      auto* field = Find<QComboBox>(f, QStringLiteral("SortFieldCombo(0)"));
      auto* descendingBox = Find<QCheckBox>(f, QStringLiteral("SortOrderCheck(0)"));
      ASSERT_TRUE(field != nullptr && descendingBox != nullptr);
      EXPECT_EQ(field->currentText(), QStringLiteral("Name"));
      EXPECT_TRUE(descendingBox->isChecked()) << "the last sort, Z-A, is not offered";
      Click(f, QStringLiteral("CancelButt"));
    }, QDialog::Rejected);
    ASSERT_TRUE(Choose(QStringLiteral("mnuSort")));
    ASSERT_TRUE(offered);
    EXPECT_EQ(ColumnShown(*c().MainGrid, FieldId("Guest", "Name")), descending) << "a cancelled sort changed the order";
  }
}

// The rooms of one kind: Reports > Reports..., a new query of the room form, a rule added
// with the rule window (room type is equal to "doppel süd"), Test; the results list shows
// exactly the rooms of that type, whatever the case of their letters, and the file keeps the
// query with its rule.
TEST_F(RecordsJourney, AQueryWithARuleAddedInTheQueryWindowListsExactlyTheMatchingRooms) {
  const QString file = documents_ + QStringLiteral("Zimmer.qen");
  HouseWithRooms(file, {{"11", QStringLiteral("Doppel Süd"), "2"},
                        {"12", QStringLiteral("DOPPEL SÜD"), "2"},
                        {"14", QStringLiteral("Doppel Süd Deluxe"), "3"},
                        {"15", QStringLiteral("Doppel"), "2"},
                        {"21", QStringLiteral("Einzel Süd"), "1"},
                        {"31", QStringLiteral("Familie"), "4"}});
  ASSERT_FALSE(HasFatalFailure());

  WithNewQuery(QStringLiteral("Room"), QStringLiteral("Doppelzimmer Süd"), [&](ReportForm& w) {
    // The rule window: the field, "= is equal to", a value typed.
    OnModal<WizardForm>([](WizardForm& r) {
      r.show();
      ChooseEntry(*r.RuleField[0], QStringLiteral("Room type"));
      ChooseEntry(*r.RuleField[1], QStringLiteral("= is equal to"));
      ChooseEntry(*r.RuleField[2], QStringLiteral("A value"));
      TypeInto(*r.Rule2Text, QStringLiteral("doppel süd"));
      Picture(r, QStringLiteral("WizardForm"), QStringLiteral("journey_rule"));
      Press(*r.FinButt);
    }, QDialog::Rejected);
    Click(w, QStringLiteral("ruleButt(0)"));
    Picture(w, QStringLiteral("ReportForm"), QStringLiteral("journey_rule_added"));
    Click(w, QStringLiteral("TestButt"));
  });
  ASSERT_FALSE(HasFatalFailure());

  ui::RecordGrid& results = *c().ReportList;
  ASSERT_TRUE(results.isVisible()) << "the test run shows no results list";
  // The query's list shows the rooms' titles: their numbers.
  QStringList found = ColumnShown(results, kTitleColumn);
  found.sort();
  EXPECT_EQ(found, (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_query_results"));

  // The file keeps the query and its rule: the room type, "is equal to", the value.
  const QString head = HeadOnDisk(file);
  EXPECT_TRUE(head.contains(QStringLiteral("name: \"Doppelzimmer Süd\""))) << head.toStdString();
  const QString rule = QStringLiteral("field %1 op 3 \"1doppel süd\"").arg(FieldId("Room", "Room type"));
  EXPECT_TRUE(head.contains(rule)) << rule.toStdString() << " not in:\n" << head.toStdString();
}

// Beds per room type: a new query of the room form, its table style opened from the query
// window, grouped by the room type with the sum of the beds as the group's total; the query
// run from the Reports menu shows each room type's total under its rooms, and the file
// keeps the grouping and the total.
TEST_F(RecordsJourney, AQuerysTableSheetGroupedByRoomTypeShowsEachTypesTotalOfBeds) {
  const QString file = documents_ + QStringLiteral("Betten.qen");
  HouseWithRooms(file, {{"11", QStringLiteral("Doppel"), "2"},
                        {"12", QStringLiteral("Einzel"), "1"},
                        {"14", QStringLiteral("Doppel"), "3"},
                        {"21", QStringLiteral("Familie Süd"), "4"},
                        {"22", QStringLiteral("Einzel"), "1"},
                        {"23", QStringLiteral("Doppel"), "2"}});
  ASSERT_FALSE(HasFatalFailure());
  const std::map<QString, int> bedsOf = {
      {QStringLiteral("Doppel"), 7}, {QStringLiteral("Einzel"), 2}, {QStringLiteral("Familie Süd"), 4}};

  bool styled = false;
  WithNewQuery(QStringLiteral("Room"), QStringLiteral("Betten je Zimmerart"), [&](ReportForm& w) {
    auto* pages = Find<ui::TabStrip>(w, QStringLiteral("TabStrip1"));
    ASSERT_NE(pages, nullptr);
    ClickTab(*pages, QStringLiteral("add2"));
    OnModal<tsForm>([&](tsForm& t) {
      styled = true;
      t.show();
      QCoreApplication::processEvents();
      auto* tabs = Find<ui::TabStrip>(t, QStringLiteral("MainTab"));
      ASSERT_NE(tabs, nullptr);
      ClickTab(*tabs, QStringLiteral("ts_sort"));
      auto* group = Find<QComboBox>(t, QStringLiteral("ts_GrCombo(0)"));
      ASSERT_NE(group, nullptr);
      ASSERT_TRUE(group->isEnabled()) << "the query's table style cannot group";
      ChooseEntry(*group, QStringLiteral("Room type"));
      // The group's total row: the sum of the beds, titled "Betten".
      OnModal<WizardForm>([](WizardForm& g) {
        g.show();
        ChooseEntry(*g.GroupFieldCombo[0], QStringLiteral("Beds"));
        ChooseEntry(*g.GroupOpCombo[0], QStringLiteral("Sum"));
        TypeInto(*g.GroupTitleText[0], QStringLiteral("Betten"));
        Picture(g, QStringLiteral("WizardForm"), QStringLiteral("journey_group_total"));
        Press(*g.FinButt);
      }, QDialog::Rejected);
      Click(t, QStringLiteral("ts_grSumButt(0)"));
      Picture(t, QStringLiteral("tsForm"), QStringLiteral("journey_grouped"));
      Click(t, QStringLiteral("OkButt"));
    });
    Click(w, QStringLiteral("tsButt"));
    Picture(w, QStringLiteral("ReportForm"), QStringLiteral("journey_table_style"));
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(styled) << "the query window's table style button opened no table sheet window; shown: "
                      << ShownSoFar().toStdString();

  // Reports > the query: the rooms under their types, each type's total below them; after
  // File > Quit and a new start the query shows the same totals.
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "after a restart" : "made now");
    if (restarted) {
      Restart();
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_TRUE(Choose(QStringLiteral("mnuRecent(0)")));
      ASSERT_EQ(DatabaseFile(), file);
    }
    ASSERT_TRUE(ChooseReportsEntry(QStringLiteral("Betten je Zimmerart")));
    ui::RecordGrid& results = *c().ReportList;
    ASSERT_TRUE(results.isVisible());
    const QString state = restarted ? QStringLiteral("journey_group_totals_restarted") : QStringLiteral("journey_group_totals");
    Picture(*window_, QStringLiteral("MainForm"), state);
    const int typeColumn = results.columnByKey(QString::number(FieldId("Room", "Room type")));
    ASSERT_GE(typeColumn, 0);
    std::map<QString, QString> totalShown;
    QString type;
    int rooms = 0;
    for (int p = 0; p < results.rowCount(); ++p) {
      ShowRow(results, p);
      switch (results.rowType(p)) {
        case ui::RowType::GroupHeader: type = results.rowText(p).section(QStringLiteral(": "), 1); break;
        case ui::RowType::Record:
          ++rooms;
          EXPECT_EQ(results.cell(p, typeColumn).toString(), type) << "a room under another type's heading";
          break;
        case ui::RowType::GroupFooter: totalShown[type] = results.rowText(p); break;
      }
    }
    // The list scrolled to its end shows the last type's total.
    Picture(results, QStringLiteral("RecordGrid"), state);
    EXPECT_EQ(rooms, 6);
    ASSERT_EQ(totalShown.size(), bedsOf.size()) << "a total row per room type";
    for (const auto& [kind, beds] : bedsOf)
      EXPECT_TRUE(totalShown[kind].contains(QStringLiteral("Betten %1").arg(beds)))
          << kind.toStdString() << ": " << totalShown[kind].toStdString();
  }

  // The file keeps the grouping by room type and the sum of the beds titled "Betten".
  const QString head = HeadOnDisk(file);
  for (const QString& kept :
       {QStringLiteral("ts_group_id0\a%1\a").arg(FieldId("Room", "Room type")),
        QStringLiteral("ts_grcalc0f0\a%1\a").arg(FieldId("Room", "Beds")), QStringLiteral("ts_grcalc0o0\a0\a"),
        QStringLiteral("ts_grcalc0t0\aBetten")})
    EXPECT_TRUE(head.contains(kept)) << QString(kept).replace(QLatin1Char('\a'), QLatin1Char('|')).toStdString();
}

// The same grouping where the results stand in the middle of the window: a query shown in
// the centre results list, a right click on one of its rooms opens the query's table style
// with its grouping page; grouped by the room type with the beds' sum, the list shows each
// type's total at once.
TEST_F(RecordsJourney, TheCentreResultsListIsGroupedWithATotalFromItsOwnRightClick) {
  const QString file = documents_ + QStringLiteral("Mitte.qen");
  HouseWithRooms(file, {{"11", QStringLiteral("Doppel"), "2"},
                        {"12", QStringLiteral("Einzel"), "1"},
                        {"14", QStringLiteral("Doppel"), "3"}});
  ASSERT_FALSE(HasFatalFailure());
  WithNewQuery(QStringLiteral("Room"), QStringLiteral("Zimmer"), [&](ReportForm& w) {
    auto* pages = Find<ui::TabStrip>(w, QStringLiteral("TabStrip1"));
    ASSERT_NE(pages, nullptr);
    ClickTab(*pages, QStringLiteral("add2"));
    auto* where = Find<QComboBox>(w, QStringLiteral("WndCombo"));
    ASSERT_NE(where, nullptr);
    ChooseEntry(*where, QStringLiteral("Centre results list"));
  });
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(ChooseReportsEntry(QStringLiteral("Zimmer")));
  ui::RecordGrid& results = *c().MReportList;
  ASSERT_TRUE(results.isVisible()) << "the query's results are not in the centre list";
  ASSERT_EQ(results.rowCount(), 3);

  bool styled = false;
  OnModal<tsForm>([&](tsForm& t) {
    styled = true;
    t.show();
    QCoreApplication::processEvents();
    auto* tabs = Find<ui::TabStrip>(t, QStringLiteral("MainTab"));
    ASSERT_NE(tabs, nullptr);
    bool grouping = false;
    for (int i = 0; i < tabs->count(); ++i) grouping = grouping || tabs->TabKey(i) == QLatin1String("ts_sort");
    ASSERT_TRUE(grouping) << "the table style opened from the centre list has no grouping page";
    ClickTab(*tabs, QStringLiteral("ts_sort"));
    auto* group = Find<QComboBox>(t, QStringLiteral("ts_GrCombo(0)"));
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->isEnabled());
    ChooseEntry(*group, QStringLiteral("Room type"));
    OnModal<WizardForm>([](WizardForm& g) {
      g.show();
      ChooseEntry(*g.GroupFieldCombo[0], QStringLiteral("Beds"));
      ChooseEntry(*g.GroupOpCombo[0], QStringLiteral("Sum"));
      TypeInto(*g.GroupTitleText[0], QStringLiteral("Betten"));
      Press(*g.FinButt);
    }, QDialog::Rejected);
    Click(t, QStringLiteral("ts_grSumButt(0)"));
    Picture(t, QStringLiteral("tsForm"), QStringLiteral("journey_centre_list_grouped"));
    Click(t, QStringLiteral("OkButt"));
  });
  ShowRow(results, 0);
  QTest::mouseClick(results.viewport(), Qt::RightButton, {}, results.visualRect(results.model()->index(0, 1)).center());
  QCoreApplication::processEvents();
  ASSERT_TRUE(styled) << "a right click in the centre list opened no table style; shown: " << ShownSoFar().toStdString();

  ui::RecordGrid& grouped = *c().MReportList;
  ASSERT_TRUE(grouped.isVisible());
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_centre_list_totals"));
  std::map<QString, QString> totalShown;
  QString type;
  for (int p = 0; p < grouped.rowCount(); ++p) {
    ShowRow(grouped, p);
    if (grouped.rowType(p) == ui::RowType::GroupHeader) type = grouped.rowText(p).section(QStringLiteral(": "), 1);
    if (grouped.rowType(p) == ui::RowType::GroupFooter) totalShown[type] = grouped.rowText(p);
  }
  ASSERT_EQ(totalShown.size(), 2u) << "a total row per room type";
  EXPECT_TRUE(totalShown[QStringLiteral("Doppel")].contains(QStringLiteral("Betten 5"))) << totalShown[QStringLiteral("Doppel")].toStdString();
  EXPECT_TRUE(totalShown[QStringLiteral("Einzel")].contains(QStringLiteral("Betten 1"))) << totalShown[QStringLiteral("Einzel")].toStdString();
}

// A timer that also runs while another window is active works in the background: made in
// Design > Timers with the query of the rooms as its action, every five seconds, it runs
// while the user types into a room's field; the query's results come into the centre list
// and the caret stays in the field, so the next key lands there too.
TEST_F(RecordsJourney, ABackgroundTimersQueryLeavesTheCaretInTheFieldTheUserTypesIn) {
  const QString file = documents_ + QStringLiteral("Wecker.qen");
  HouseWithRooms(file, {{"11", QStringLiteral("Doppel"), "2"}});
  ASSERT_FALSE(HasFatalFailure());
  WithNewQuery(QStringLiteral("Room"), QStringLiteral("Zimmer"), [&](ReportForm& w) {
    auto* pages = Find<ui::TabStrip>(w, QStringLiteral("TabStrip1"));
    ASSERT_NE(pages, nullptr);
    ClickTab(*pages, QStringLiteral("add2"));
    auto* where = Find<QComboBox>(w, QStringLiteral("WndCombo"));
    ASSERT_NE(where, nullptr);
    ChooseEntry(*where, QStringLiteral("Centre results list"));
  });
  ASSERT_FALSE(HasFatalFailure());

  // Design > Timers: a new timer whose script runs the query, every five seconds, ticked to
  // run also while another window is active.
  bool made = false;
  OnModal<TimerForm>([&](TimerForm& t) {
    t.show();
    QCoreApplication::processEvents();
    OnInput(QStringLiteral("Belegung"));
    OnModal<ScriptForm>([this](ScriptForm& s) {
      s.show();
      QCoreApplication::processEvents();
      OnPick(QStringLiteral("Run query"));
      OnModal<SelectActForm>([this](SelectActForm& a) {
        a.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(a.WorkAction.Name, "report");
        // The query is chosen in the query window, where the only query is the one shown.
        OnModal<ReportForm>([](ReportForm& q) {
          q.show();
          QCoreApplication::processEvents();
          auto* shownName = Find<QLineEdit>(q, QStringLiteral("NameText"));
          ASSERT_NE(shownName, nullptr);
          EXPECT_EQ(shownName->text(), QStringLiteral("Zimmer"));
          Click(q, QStringLiteral("OkButt"));
        });
        Press(*a.parButt[0]);
        Press(*a.OkButt);
      });
      Press(*s.AddLineButt[0]);
      Press(*s.OkButt);
    });
    Press(*t.tButt[0]);
    ASSERT_EQ(Eng().timerCount, 1) << "no timer was made; shown: " << ShownSoFar().toStdString();
    TypeInto(*t.tSecsText, QStringLiteral("5"));
    Press(*t.DontCheckActiveCheck);
    Picture(t, QStringLiteral("TimerForm"), QStringLiteral("journey_background"));
    made = true;
    Press(*t.CancelButt);
  }, QDialog::Rejected);
  ASSERT_TRUE(Choose(QStringLiteral("mnuDesigner(7)")));
  ASSERT_TRUE(made) << "Design > Timers opened no window; shown: " << ShownSoFar().toStdString();
  const TimerEntry& timer = Eng().TimerTable[0];
  EXPECT_EQ(ParGet(timer.props, "dont_check_active"), "1");

  // The timer's first run shows the query's rooms in the centre list.
  ui::RecordGrid& results = *c().MReportList;
  QTRY_VERIFY_WITH_TIMEOUT(!timer.lastRun.empty(), 3000);
  ASSERT_TRUE(results.isVisible()) << "the timer's query shows no results";
  // The user clicks into the room's type and types; the timer runs again meanwhile.
  QWidget* type = FieldOnForm("Room type");
  ASSERT_NE(type, nullptr);
  // The click lands in the main window, which the window system makes the active one.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::mouseClick(type, Qt::LeftButton, {}, QPoint(type->width() - 4, type->height() / 2));
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), type) << "the click put no caret into the field";
  QTest::keyClick(type, Qt::Key_End);
  Keys(*type, QStringLiteral(" S"));
  const std::string firstRun = timer.lastRun;
  QTRY_VERIFY_WITH_TIMEOUT(timer.lastRun != firstRun, 8000);
  Picture(*window_, QStringLiteral("MainForm"), QStringLiteral("journey_background_timer"));
  QWidget* now = QApplication::focusWidget();
  EXPECT_EQ(now, type) << "the timer's action took the caret to "
                       << (now != nullptr ? now->objectName().toStdString() : std::string("nothing"));
  // The next keys go on where the user left off.
  ASSERT_NE(now, nullptr);
  Keys(*now, QStringLiteral("üd"));
  EXPECT_EQ(FieldText("Room type"), QStringLiteral("Doppel Süd"));
}

}  // namespace records_journey_test_detail
}  // namespace qen::test
