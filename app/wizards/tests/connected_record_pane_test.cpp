// The main window of a copy connected through File > Connect to a serving copy (net_peer in
// its own process on 127.0.0.1): what the user types into the record it shows is saved
// beside what the serving copy saved of that record meanwhile, never over it.
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/attachments_window.h"
#include "app/commands/folder_picker.h"
#include "app/commands/list_picker.h"
#include "app/core/conversions/number_text.h"
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/attachments.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/relations.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/network/net_module.h"
#include "app/network/tests/share_test_peers.h"
#include "app/properties/options_controls.h"
#include "app/properties/options_form.h"
#include "app/runforms/form_host.h"
#include "app/wizards/tests/wizards_fixture.h"
#include "controls/image/glimmet.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

class ConnectedRecordPaneTest : public WizardsTest {
 protected:
  void SetUp() override {
    WizardsTest::SetUp();
    if (HasFatalFailure()) return;
    // Rooms with a name each, in a form of five fields (name, city, ...); the bench user
    // has no password, so the serving copy shares knowingly without.
    peer_ = std::make_unique<net::test::GuardedPeer>(
        dir_.filePath("shared.qen"),
        QStringList{"--guests", "--bench", "1", "1", "--share-without-passwords"} + peerExtra_);
    ASSERT_GT(peer_->port, 0);
    ASSERT_EQ(peer_->recordIds.size(), 3u);
    benchLine_ = peer_->Line();  // "BENCH <folder>"
    StartWithSample();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    net::NetModule::Instance().netInit();  // as the program's start does
    ConnectThroughTheFileMenu();
  }
  void TearDown() override {
    if (Eng().NetMode == 2) net::NetModule::Instance().netDisconnect();
    peer_.reset();
    WizardsTest::TearDown();
  }

  // File > Connect to a serving copy: the address, port, user and password typed, Finish.
  void ConnectThroughTheFileMenu() {
    answers_.Add(Answer::Modal(QDialog::Accepted, [this](QDialog& d) {
      auto& w = dynamic_cast<WizardForm&>(d);
      w.netCCombo[0]->setEditText(QStringLiteral("127.0.0.1"));
      w.netCCombo[1]->setEditText(QString::number(peer_->port));
      w.NetCText[1]->setText(user_);
      w.NetCText[0]->setText(password_);
      w.FinButt->click();
    }));
    c().array("mnuFile2")->item(2)->action()->trigger();
    ASSERT_EQ(Eng().NetMode, 2);
  }

  // The folder's node clicked in the folder tree.
  void OpenFolder(int32_t folderId) {
    ui::TreeView& tree = *c().MainList;
    QTreeWidgetItem* found = nullptr;
    std::vector<QTreeWidgetItem*> todo;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) todo.push_back(tree.topLevelItem(i));
    for (size_t next = 0; next < todo.size() && found == nullptr; ++next) {
      QTreeWidgetItem* item = todo[next];
      if (item == tree.Node(QStringLiteral("r%1").arg(folderId)) || item->text(0) == QStringLiteral("Rooms")) {
        found = item;
        break;
      }
      if (item->childCount() > 0 && !item->isExpanded()) item->setExpanded(true);
      for (int i = 0; i < item->childCount(); ++i) todo.push_back(item->child(i));
    }
    ASSERT_NE(found, nullptr) << "no folder Rooms in the folder tree";
    tree.scrollToItem(found);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(found).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(Eng().RootNow.id, folderId);
  }

  // The grid's row of the record clicked: the main window shows it.
  void ClickRecordRow(int32_t recordId) {
    ui::RecordGrid& grid = *c().MainGrid;
    const int row = grid.findRecordRow(recordId);
    ASSERT_GE(row, 0);
    grid.setFocus();
    grid.setCurrentRow(row);
    QCoreApplication::processEvents();
    ASSERT_EQ(Eng().RecordNow.id, recordId);
  }

  // The text box of the form's n-th field in the main window's record pane.
  ui::TextBox* Box(int element) {
    const UserForm& form = Eng().FormTable[1];
    return dynamic_cast<ui::TextBox*>(c().FormArea->ElementControl(form.elements[static_cast<size_t>(element)].id));
  }
  std::string FieldId(int element) { return std::to_string(Eng().FormTable[1].elements[static_cast<size_t>(element)].id); }

  // A file of a few bytes in the test's folder.
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  // The file names of the record's attachments as the serving copy's file lists them.
  QStringList StoredAttachmentNames(int32_t id) {
    const std::string values = peer_->Ask("values " + std::to_string(id));
    const std::string field = std::to_string(kAttachmentFieldId) + "=";
    const size_t at = values.find(field);
    if (at == std::string::npos) return {};
    DbRecord r;
    r.fieldIds.push_back(kAttachmentFieldId);
    r.values.push_back(values.substr(at + field.size(), values.find('|', at) - at - field.size()));
    QStringList names;
    for (int n = 0; n < AttachmentCount(r); ++n)
      names << QString::fromStdString(AttachmentFileName(AttachmentSourcePath(r, n)));
    return names;
  }

  // The record's field as the serving copy's file holds it ("" when it has none).
  std::string StoredField(int32_t id, int32_t fieldId) {
    const std::string values = peer_->Ask("values " + std::to_string(id));
    const std::string field = std::to_string(fieldId) + "=";
    for (const char before : {' ', '|'}) {
      const size_t at = values.find(before + field);
      if (at == std::string::npos) continue;
      const size_t from = at + 1 + field.size();
      const size_t end = values.find('|', from);
      return values.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    return std::string();
  }
  // The record's first form field (its name) as the serving copy's file holds it.
  std::string StoredName(int32_t id) { return StoredField(id, Eng().FormTable[1].elements[0].id); }

  // The record's title as its row in the main window's list shows it.
  std::string RowTitle(int32_t id) {
    const ui::RecordGrid& grid = *c().MainGrid;
    int title = -1;
    for (int column = 0; column < grid.model()->columnCount(); ++column)
      if (grid.model()->headerData(column, Qt::Horizontal).toString() == QStringLiteral("Title")) title = column;
    const int row = grid.findRecordRow(id);
    if (title < 0 || row < 0) return "(no row)";
    return grid.cell(row, title).toString().toStdString();
  }

  // The record's own access rights as the serving copy's file holds them.
  std::string AccessRights(int32_t id) {
    const std::string values = peer_->Ask("values " + std::to_string(id));
    const std::string field = std::to_string(kAccessFieldId) + "=";
    const size_t at = values.find(field);
    if (at == std::string::npos) return std::string();
    return values.substr(at + field.size(), values.find('|', at) - at - field.size());
  }

  // A record of the bench folder (not one of the rooms).
  int32_t BenchRecord() {
    const std::string folder = peer_->Ask("folder " + benchLine_.substr(benchLine_.find(' ') + 1));
    std::istringstream words(folder);  // FOLDER id count ids... "name"
    std::string word, id;
    int32_t count = 0, first = 0;
    words >> word >> id >> count >> first;
    EXPECT_GT(count, 0) << folder;
    return first;
  }

  std::unique_ptr<net::test::GuardedPeer> peer_;
  std::string benchLine_;
  // The serving copy's extra arguments, and who logs in here.
  QStringList peerExtra_;
  QString user_ = QStringLiteral("User 1");
  QString password_ = QStringLiteral("pw1");
};

// The serving copy's window takes a record and lets it go unchanged: this copy shows it as
// only to be viewed meanwhile, and as editable again afterwards, and what is typed then is
// saved.
TEST_F(ConnectedRecordPaneTest, ARecordTheServingCopyLetsGoUnchangedCanBeEditedHereAgain) {
  const int32_t id = peer_->recordIds[0];
  OpenFolder(peer_->folderIds[0]);
  ASSERT_EQ(peer_->Ask("lock " + std::to_string(id)), "OK");
  net::WaitUntil([&] { return Eng().neGetRecordLockHolder(id) != -1; }, 5);
  ClickRecordRow(id);
  EXPECT_EQ(c().RecInfoLab->Caption(), QString::fromStdString(txtGetBytes(92, 0)));
  ASSERT_EQ(peer_->Ask("free " + std::to_string(id)), "OK");
  net::WaitUntil([&] { return Eng().neGetRecordLockHolder(id) == -1; }, 5);
  EXPECT_EQ(c().RecInfoLab->Caption(), QString::fromStdString(txtGetBytes(92, 1)));
  ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("connected_freed_by_serving_copy"));
  Box(1)->setFocus();
  QTest::keyClicks(Box(1), "Kiel");
  EXPECT_EQ(Box(1)->text(), QStringLiteral("Kiel"));
  ClickRecordRow(peer_->recordIds[1]);
  const std::string stored = peer_->Ask("values " + std::to_string(id));
  EXPECT_NE(stored.find(FieldId(1) + "=Kiel"), std::string::npos) << stored;
}

// The serving copy's own user, "Administrator" (with a password), logged in here as well.
class ConnectedAsTheServingUserTest : public ConnectedRecordPaneTest {
 protected:
  ConnectedAsTheServingUserTest() {
    peerExtra_ = {"--set-password", "Administrator", "adm"};
    user_ = QStringLiteral("Administrator");
    password_ = QStringLiteral("adm");
  }
};

// The serving copy saves a new name for the shown record after this copy read it: written
// straight into its file (no notice reaches this copy), or saved as its user does with the
// notice still on its way when the user here begins to type. The city typed here then joins
// the new name in the pane and in the serving copy's file.
TEST_F(ConnectedRecordPaneTest, ACityTypedInTheMainWindowIsSavedBesideANameTheServingCopySavedJustBefore) {
  struct Case {
    const char* how;
    const char* command;
    bool noticeOnItsWay;
    size_t room;
  };
  const Case cases[] = {
      {"no_notice", "touch", false, 0},
      {"notice_late", "change", true, 1},
  };
  const int32_t folder = peer_->folderIds[0];
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    const int32_t id = peer_->recordIds[k.room];
    const int32_t other = peer_->recordIds[2];
    OpenFolder(folder);
    ClickRecordRow(id);
    ASSERT_NE(Box(0), nullptr);
    ASSERT_NE(Box(1), nullptr);
    const std::string name = Box(0)->text().toStdString();
    ASSERT_EQ(name.rfind("Room ", 0), 0u);

    if (k.noticeOnItsWay) {
      // Saved there while this copy is busy: its notice waits until this copy next listens,
      // which is when the first key typed here asks for the record.
      peer_->Tell(std::string(k.command) + " " + std::to_string(id));
      ASSERT_TRUE(peer_->WaitForLine(10));
    } else {
      ASSERT_EQ(peer_->Ask(std::string(k.command) + " " + std::to_string(id)), "OK");
    }
    Box(1)->setFocus();
    QTest::keyClicks(Box(1), "Kiel");
    if (k.noticeOnItsWay) {
      EXPECT_EQ(peer_->Line(), "OK");
    }
    EXPECT_EQ(Box(0)->text().toStdString(), name + "+");
    EXPECT_EQ(Box(1)->text(), QStringLiteral("Kiel"));
    ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("connected_typed_after_") + k.how);

    // Another record shown: the typed city is saved.
    ClickRecordRow(other);
    const std::string stored = "VALUES " + FieldId(0) + "=" + name + "+|" + FieldId(1) + "=Kiel";
    net::WaitUntil([&] { return peer_->Ask("values " + std::to_string(id)) == stored; }, 5);
    EXPECT_EQ(peer_->Ask("values " + std::to_string(id)), stored);
    EXPECT_EQ(peer_->Ask("locks"), "LOCKS");
  }
}

// The serving copy's file gains a new name for the shown record (no notice reaches this
// copy); a file attached here afterwards through Record > Attach files is saved beside the
// new name, and the record is free again.
TEST_F(ConnectedRecordPaneTest, AFileAttachedInTheMainWindowIsSavedBesideANameTheServingCopySavedJustBefore) {
  const int32_t id = peer_->recordIds[0];
  OpenFolder(peer_->folderIds[0]);
  ClickRecordRow(id);
  ASSERT_EQ(Box(0)->text(), QStringLiteral("Room 1"));
  ASSERT_EQ(peer_->Ask("touch " + std::to_string(id)), "OK");
  const QString plan = dir_.filePath("plan.txt");
  QFile file(plan);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("first version");
  file.close();

  answers_.Add(Answer::Files({plan}));
  c().entry("mnuAddFiles")->action()->trigger();
  EXPECT_EQ(Box(0)->text(), QStringLiteral("Room 1+"));
  EXPECT_EQ(AttachmentCount(Eng().RecordNow), 1);
  const std::string stored = peer_->Ask("values " + std::to_string(id));
  EXPECT_EQ(stored.rfind("VALUES " + std::to_string(kAttachmentFieldId) + "=", 0), 0u) << stored;
  const std::string name = "|" + FieldId(0) + "=Room 1+";
  EXPECT_TRUE(stored.size() > name.size() && stored.compare(stored.size() - name.size(), name.size(), name) == 0)
      << stored;
  net::WaitUntil([&] { return peer_->Ask("locks") == "LOCKS"; }, 5);
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS");
}

// One user in two copies is still two editors: a record the serving copy's window took is
// shown here as only to be viewed, and what is typed here does not go over it; a record this
// copy took is named as held by the user in the serving copy and refused to its window.
TEST_F(ConnectedAsTheServingUserTest, ARecordTheUserEditsInTheOtherCopyIsOnlyViewedHere) {
  const int32_t folder = peer_->folderIds[0];
  const int32_t there = peer_->recordIds[0], here = peer_->recordIds[1];
  OpenFolder(folder);
  ASSERT_EQ(peer_->Ask("lock " + std::to_string(there)), "OK");
  net::WaitUntil([&] { return Eng().neGetRecordLockHolder(there) != -1; }, 5);
  ClickRecordRow(there);
  ASSERT_NE(Box(1), nullptr);
  const QString city = Box(1)->text();
  EXPECT_EQ(c().RecInfoLab->Caption(), QString::fromStdString(txtGetBytes(92, 0)));
  ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("connected_held_by_same_user_there"));
  Box(1)->setFocus();
  QTest::keyClicks(Box(1), "Kiel");
  EXPECT_EQ(Box(1)->text(), city);
  EXPECT_FALSE(Eng().neIsRecordHeldHere(there));
  EXPECT_EQ(peer_->Ask("holder " + std::to_string(there)), "HOLDER Administrator");

  // The other way round: typed here, the record is this copy's, and the serving copy's
  // window, of the same user, may not take it.
  ClickRecordRow(here);
  EXPECT_EQ(c().RecInfoLab->Caption(), QString::fromStdString(txtGetBytes(92, 1)));
  Box(1)->setFocus();
  QTest::keyClicks(Box(1), "Kiel");
  EXPECT_TRUE(Eng().neIsRecordHeldHere(here));
  EXPECT_EQ(c().RecInfoLab->Caption(), QString::fromStdString(txtGetBytes(92, 2)));
  EXPECT_EQ(peer_->Ask("holder " + std::to_string(here)), "HOLDER Administrator");
  EXPECT_EQ(peer_->Ask("lock " + std::to_string(here)), "REFUSED");
  ClickRecordRow(there);
  const std::string stored = peer_->Ask("values " + std::to_string(here));
  EXPECT_NE(stored.find(FieldId(1) + "=Kiel"), std::string::npos) << stored;
}

// The record shown here has two files attached (plan.txt, notes.txt). The serving copy then
// gives it a new name or drops its first file from the list, written straight into its file
// (no notice reaches this copy). The user here opens Record > Attachments > Attachment
// manager, picks files in the list by name, presses Delete and says Yes: what the serving
// copy saved stays, the files picked are taken out of the list it holds now (a file it
// dropped already is named to the user), and the record is free again.
TEST_F(ConnectedRecordPaneTest, FilesDeletedInTheAttachmentWindowLeaveWhatTheServingCopySavedJustBefore) {
  struct Case {
    const char* how;
    const char* command;  // the serving copy's change
    QStringList picked;
    QStringList left;     // the files the serving copy's file lists afterwards
    const char* name;     // the record's first value there afterwards
    const char* goneNamed;  // the file the user is told about, or nullptr
  };
  const Case cases[] = {
      {"renamed_there", "touch", {"plan.txt"}, {"notes.txt"}, "Room 1+", nullptr},
      {"first_dropped_there", "detach", {"notes.txt"}, {}, "Room 2", nullptr},
      {"picked_dropped_there", "detach", {"plan.txt", "notes.txt"}, {}, "Room 3", "plan.txt"},
  };
  const QString plan = WriteFile(QStringLiteral("plan.txt"), "first version");
  const QString notes = WriteFile(QStringLiteral("notes.txt"), "some notes");
  OpenFolder(peer_->folderIds[0]);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& k = cases[i];
    SCOPED_TRACE(k.how);
    const int32_t id = peer_->recordIds[i];
    ClickRecordRow(id);
    answers_.Add(Answer::Files({plan, notes}));
    c().entry("mnuAddFiles")->action()->trigger();
    ASSERT_EQ(AttachmentCount(Eng().RecordNow), 2);
    ASSERT_EQ(StoredAttachmentNames(id), (QStringList{"plan.txt", "notes.txt"}));
    net::WaitUntil([&] { return peer_->Ask("locks") == "LOCKS"; }, 5);
    ASSERT_EQ(peer_->Ask(std::string(k.command) + " " + std::to_string(id)), "OK");

    QStringList shownBefore;
    answers_.Add(Answer::Modal(QDialog::Accepted, [&](QDialog& d) {
      auto& form = dynamic_cast<AttForm&>(d);
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      ui::ListView& list = *form.AttList;
      for (int row = 0; row < list.ItemCount(); ++row) shownBefore << list.topLevelItem(row)->text(0);
      bool first = true;
      for (const QString& name : k.picked) {
        const QList<QTreeWidgetItem*> found = list.findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                          list.visualItemRect(found[0]).center());
        first = false;
      }
      ASSERT_EQ(form.SelectedNumbers().size(), static_cast<size_t>(k.picked.size()));
      QTest::mouseClick(form.DelButt, Qt::LeftButton);
      ui::test::saveGallery(form, QStringLiteral("AttForm"), QStringLiteral("connected_deleted_") + k.how);
      QTest::mouseClick(form.CancelButt, Qt::LeftButton);
    }));
    answers_.Add(Answer::Press(platform::dialogs::kYes));
    if (k.goneNamed != nullptr) answers_.Add(Answer::Press(platform::dialogs::kOk));
    const size_t boxes = answers_.Log().size();
    c().entry("mnuAttMan")->action()->trigger();
    EXPECT_EQ(shownBefore, (QStringList{"plan.txt", "notes.txt"}));
    if (k.goneNamed != nullptr) {
      ASSERT_EQ(answers_.Log().size(), boxes + 3);
      EXPECT_TRUE(answers_.Log().back().text.contains(QString::fromLatin1(k.goneNamed))) << answers_.Log().back().text.toStdString();
    } else {
      EXPECT_EQ(answers_.Log().size(), boxes + 2);
    }

    EXPECT_EQ(StoredAttachmentNames(id), k.left);
    EXPECT_EQ(StoredName(id), k.name);
    // The main window shows the record as the serving copy holds it now, in the pane and
    // in its row of the list.
    EXPECT_EQ(Box(0)->text().toStdString(), k.name);
    EXPECT_EQ(RowTitle(id), k.name);
    EXPECT_EQ(AttachmentCount(Eng().RecordNow), static_cast<int>(k.left.size()));
    ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("connected_after_attachment_window_") + k.how);
    net::WaitUntil([&] { return peer_->Ask("locks") == "LOCKS"; }, 5);
    EXPECT_EQ(peer_->Ask("locks"), "LOCKS");
  }
}

// The serving copy's user attaches a file to the record this copy shows: this copy is told
// and shows the file at once, without taking the record.
TEST_F(ConnectedRecordPaneTest, AFileTheServingCopyAttachesShowsHereAtOnce) {
  const int32_t id = peer_->recordIds[0];
  OpenFolder(peer_->folderIds[0]);
  ClickRecordRow(id);
  ASSERT_EQ(AttachmentCount(Eng().RecordNow), 0);
  ASSERT_FALSE(c().RecLinkPic->isVisible());
  const QString plan = WriteFile(QStringLiteral("plan.txt"), "first version");
  ASSERT_EQ(peer_->Ask("addfile " + std::to_string(id) + " " + plan.toStdString()), "OK");
  net::WaitUntil([&] { return AttachmentCount(Eng().RecordNow) == 1; }, 5);
  EXPECT_EQ(AttachmentCount(Eng().RecordNow), 1);
  EXPECT_EQ(AttachmentSourcePath(Eng().RecordNow, 0), plan.toStdString());
  // The record bar counts it.
  EXPECT_TRUE(c().RecLinkPic->isVisible());
  ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("connected_serving_copy_attached"));
  // The record is free for this copy's user: a city typed here is saved beside the file.
  Box(1)->setFocus();
  QTest::keyClicks(Box(1), "Kiel");
  ClickRecordRow(peer_->recordIds[1]);
  net::WaitUntil([&] { return peer_->Ask("locks") == "LOCKS"; }, 5);
  EXPECT_EQ(StoredAttachmentNames(id), QStringList{"plan.txt"});
  const std::string values = peer_->Ask("values " + std::to_string(id));
  EXPECT_NE(values.find("|" + FieldId(1) + "=Kiel"), std::string::npos) << values;
}

// The serving copy's file gains a new name for the shown record (no notice reaches this
// copy). The user here then changes the record's access rights through the Record menu: the
// rights are saved beside the new name, not with the name as it was read here.
TEST_F(ConnectedRecordPaneTest, AccessRightsGivenThroughTheRecordMenuKeepANameTheServingCopySavedJustBefore) {
  CHosts().accessDialog = [](std::string& props, const std::string& parentProps, const std::string& caption) {
    return RunAccessDialog(props, parentProps, caption);
  };
  const int32_t id = peer_->recordIds[0];
  // The record is this copy's user's own: they have full rights over it, which access
  // rights ask for.
  ASSERT_EQ(peer_->Ask("own " + std::to_string(id)), "OK");
  OpenFolder(peer_->folderIds[0]);
  ClickRecordRow(id);
  ASSERT_GE(Eng().GetRecordAccess(id, false, -1), 3);
  ASSERT_EQ(Box(0)->text(), QStringLiteral("Room 1"));
  const std::string rightsBefore = AccessRights(id);
  ASSERT_EQ(peer_->Ask("touch " + std::to_string(id)), "OK");

  bool asked = false;
  answers_.Add(Answer::Modal(QDialog::Accepted, [&](QDialog& d) {
    auto& dialog = dynamic_cast<OptionsForm&>(d);
    asked = true;
    OptionsControls& oc = dialog.controls();
    oc.NoParentAccessCheck->setValue(1);
    // The last group, the users', may change the record ("write" checks "read" too).
    const int users = oc.aGrid->rowCount() - 1;
    ASSERT_GE(users, 0);
    QTest::mouseClick(oc.aGrid->viewport(), Qt::LeftButton, {}, oc.aGrid->visualRect(oc.aGrid->model()->index(users, 1)).center());
    EXPECT_EQ(oc.aGrid->item(users, 0)->checkState(), Qt::Checked);
    ui::test::saveGallery(dialog, QStringLiteral("OptionsForm"), QStringLiteral("connected_record_access"));
    d.findChild<ui::CommandButton*>(QStringLiteral("OkButt"))->setValue(true);
  }));
  c().array("mnuRecOp")->item(6)->action()->trigger();
  ASSERT_TRUE(asked) << (answers_.Log().empty() ? std::string() : answers_.Log().back().text.toStdString());

  EXPECT_NE(AccessRights(id), rightsBefore);
  EXPECT_EQ(StoredName(id), "Room 1+");
  EXPECT_EQ(Box(0)->text(), QStringLiteral("Room 1+"));
  ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("connected_after_record_access"));
  net::WaitUntil([&] { return peer_->Ask("locks") == "LOCKS"; }, 5);
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS");
}

// The rooms' form with a picture field "Photo" as well.
class ConnectedPictureTest : public ConnectedRecordPaneTest {
 protected:
  ConnectedPictureTest() { peerExtra_ = {"--picture"}; }

  int32_t PhotoId() {
    const UserForm& form = Eng().FormTable[1];
    const auto photo = std::find_if(form.elements.begin(), form.elements.end(),
                                    [](const FormElement& el) { return el.kind == kElPicture; });
    EXPECT_NE(photo, form.elements.end());
    return photo == form.elements.end() ? 0 : photo->id;
  }
  // The picture the main window's picture field shows.
  QImage ShownPicture() {
    auto* field = dynamic_cast<glimmet::Glimmet*>(c().FormArea->ElementControl(PhotoId()));
    EXPECT_NE(field, nullptr);
    return field == nullptr ? QImage() : field->Picture();
  }
  // A picture file of 40 x 30 pixels in one colour.
  QString WritePicture(const QString& name, const QColor& colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    const QString file = dir_.filePath(name);
    EXPECT_TRUE(image.save(file, "BMP"));
    return file;
  }
  static bool IsPictureOf(const QImage& shown, const QColor& colour) {
    return shown.size() == QSize(40, 30) && shown.pixelColor(20, 15) == colour;
  }
};

// A picture the serving copy's user stores in the record shown here shows in its picture
// field, at once (the serving copy's notice brings the record) and when the record is shown
// again later.
TEST_F(ConnectedPictureTest, APictureTheServingCopyStoresShowsHere) {
  const int32_t id = peer_->recordIds[0];
  OpenFolder(peer_->folderIds[0]);
  ClickRecordRow(id);
  ASSERT_TRUE(ShownPicture().isNull());
  const QString file = WritePicture(QStringLiteral("there.bmp"), Qt::darkRed);
  ASSERT_EQ(peer_->Ask("photo " + std::to_string(id) + " " + file.toStdString()), "OK");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !GetRecordField(Eng().RecordNow, PhotoId()).empty(); }, 5000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(IsPictureOf(ShownPicture(), Qt::darkRed)) << ShownPicture().width() << "x" << ShownPicture().height();
  ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("connected_picture_stored_there"));
  ClickRecordRow(peer_->recordIds[1]);
  ClickRecordRow(id);
  EXPECT_TRUE(IsPictureOf(ShownPicture(), Qt::darkRed)) << ShownPicture().width() << "x" << ShownPicture().height();
}

// The serving copy's file gains a new name for the shown record (no notice reaches this
// copy). The user here then stores a picture in the record through the picture field's menu
// (Change picture..., a file chosen): the picture is saved beside the new name, not with the
// name as it was read here.
TEST_F(ConnectedPictureTest, APictureStoredThroughThePictureMenuKeepsANameTheServingCopySavedJustBefore) {
  const int32_t id = peer_->recordIds[0];
  OpenFolder(peer_->folderIds[0]);
  ClickRecordRow(id);
  ASSERT_EQ(Box(0)->text(), QStringLiteral("Room 1"));
  const UserForm& form = Eng().FormTable[1];
  const auto photo = std::find_if(form.elements.begin(), form.elements.end(),
                                  [](const FormElement& el) { return el.kind == kElPicture; });
  ASSERT_NE(photo, form.elements.end());
  const int32_t photoId = photo->id;
  QWidget* picture = c().FormArea->ElementControl(photoId);
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(picture->isVisible());
  const QString file = WritePicture(QStringLiteral("photo.bmp"), Qt::darkCyan);
  ASSERT_EQ(peer_->Ask("touch " + std::to_string(id)), "OK");

  answers_.Add(Answer::Files({file}));
  bool chose = false;
  ui::DialogDriver::onNextPopup([&](QMenu& menu) {
    chose = ui::DialogDriver::chooseEntry(menu, QStringLiteral("change"));
    if (!chose) ui::DialogDriver::dismiss(menu);
  });
  const QPoint inside(picture->width() / 2, picture->height() / 2);
  QTest::mouseClick(window_->windowHandle(), Qt::RightButton, Qt::NoModifier, picture->mapTo(window_.get(), inside));
  net::WaitUntil([&] { return chose; }, 5);
  ASSERT_TRUE(chose);
  ASSERT_EQ(answers_.Log().size(), 2u) << answers_.Log().back().text.toStdString();  // File > Connect, the file
  QCoreApplication::processEvents();
  // The record read again shows the serving copy's name at once: in the pane and in its row;
  // the picture shows in its field.
  EXPECT_EQ(Box(0)->text(), QStringLiteral("Room 1+"));
  EXPECT_EQ(RowTitle(id), "Room 1+");
  EXPECT_TRUE(IsPictureOf(ShownPicture(), Qt::darkCyan)) << ShownPicture().width() << "x" << ShownPicture().height();
  ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("connected_picture_just_stored"));
  // Saved as the user moves on to another record.
  ClickRecordRow(peer_->recordIds[1]);
  net::WaitUntil([&] { return peer_->Ask("locks") == "LOCKS"; }, 5);
  EXPECT_EQ(peer_->Ask("locks"), "LOCKS");

  // The serving copy's file: the new name and the picture field with its stored file.
  const std::string values = peer_->Ask("values " + std::to_string(id));
  EXPECT_NE(values.find(FieldId(0) + "=Room 1+|"), std::string::npos) << values;
  const std::string photoField = "|" + std::to_string(photoId) + "=";
  const size_t at = values.find(photoField);
  ASSERT_NE(at, std::string::npos) << values;
  const size_t idAt = values.find("file_id", at);
  ASSERT_NE(idAt, std::string::npos) << values;
  const int32_t fileId = std::atoi(values.c_str() + idAt + 8);
  ASSERT_GT(fileId, 0) << values;
  const std::string element = peer_->Ask("element " + std::to_string(fileId));
  EXPECT_EQ(element.find("none"), std::string::npos) << element;
  ClickRecordRow(id);
  EXPECT_EQ(Box(0)->text(), QStringLiteral("Room 1+"));
  // The picture stored here shows when the record is shown again.
  QCoreApplication::processEvents();
  EXPECT_TRUE(IsPictureOf(ShownPicture(), Qt::darkCyan)) << ShownPicture().width() << "x" << ShownPicture().height();
  EXPECT_TRUE(window_->grab().save(ui::test::outputFolder() + QStringLiteral("/MainForm_connected_after_picture.png")));
}

// The rooms' form with a related-records grid "Related" (rooms related to rooms) and a
// button "Mark" that gives the first two rooms the city "Kiel" through a user function.
class ConnectedRelatedTest : public ConnectedRecordPaneTest {
 protected:
  ConnectedRelatedTest() { peerExtra_ = {"--related"}; }

  const FormElement& Element(const char* name) {
    const UserForm& form = Eng().FormTable[1];
    const auto at = std::find_if(form.elements.begin(), form.elements.end(), [&](const FormElement& el) { return el.name == name; });
    EXPECT_NE(at, form.elements.end()) << name;
    return at == form.elements.end() ? form.elements.front() : *at;
  }
  QWidget* Control(const char* name) { return c().FormArea->ElementControl(Element(name).id); }

  // The record picker: the record's row clicked, OK.
  void AnswerPickerWith(int32_t id, const QString& state) {
    answers_.Add(Answer::Modal(QDialog::Accepted, [id, state](QDialog& d) {
      auto& picker = dynamic_cast<SelectRootForm&>(d);
      picker.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
      ui::RecordGrid& grid = *picker.RecordList;
      grid.fillVisibleRowsNow();
      const int row = grid.findRecordRow(id);
      ASSERT_GE(row, 0);
      const QModelIndex cell = grid.model()->index(row, grid.model()->columnCount() - 1);
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
      EXPECT_EQ(grid.rowRecordId(grid.currentRow()), id);
      ui::test::saveGallery(picker, QStringLiteral("SelectRootForm"), state);
      QTest::mouseClick(picker.OkButt, Qt::LeftButton);
    }));
  }

  // The related-records grid's own menu (a right click on it), one entry chosen.
  void ChooseInRelatedMenu(const QString& entry) {
    QWidget* grid = Control("Related");
    ASSERT_NE(grid, nullptr);
    bool chose = false;
    ui::DialogDriver::onNextPopup([&](QMenu& menu) {
      chose = ui::DialogDriver::chooseEntry(menu, entry);
      if (!chose) ui::DialogDriver::dismiss(menu);
    });
    const QPoint inside(grid->width() / 2, grid->height() - 8);
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, Qt::NoModifier, grid->mapTo(window_.get(), inside));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chose; }, 5000)) << entry.toStdString();
  }
};

// The serving copy's file gains new names for two rooms (no notice reaches this copy), after
// this copy showed them. The user here then relates the shown room to the other in its
// Related grid, takes the relation off again, marks both rooms with the Mark button, or adds
// a link to a record or deletes one through the Record menu (the serving copy having added a
// link to the same record as well): each change is saved beside what the serving copy saved, in both rooms,
// and the main window shows the shown room as the serving copy holds it.
TEST_F(ConnectedRelatedTest, ChangesOfRelationsLinksAndMarkedRoomsKeepWhatTheServingCopySavedJustBefore) {
  const int32_t r1 = peer_->recordIds[0], r2 = peer_->recordIds[1], r3 = peer_->recordIds[2];
  const auto s = [](int32_t id) { return std::to_string(id); };
  OpenFolder(peer_->folderIds[0]);
  const std::string form = s(Eng().FormTable[1].id);
  const int32_t relation = RelationFieldId(0);
  const int32_t city = Eng().FormTable[1].elements[1].id;
  const int32_t bench = BenchRecord();
  struct Case {
    const char* how;
    std::vector<std::string> there;  // the serving copy's changes
    std::function<void()> road;      // what the user here does
    bool savedOnLeaving;             // the shown room's change is saved as the user moves on
    std::vector<std::tuple<int32_t, int32_t, std::string>> stored;  // record, field, value there afterwards
  };
  const Case cases[] = {
      {"related_added",
       {"touch " + s(r1), "touch " + s(r2)},
       [&] {
         AnswerPickerWith(r2, QStringLiteral("connected_related_added"));
         ChooseInRelatedMenu(QStringLiteral("mnuCombo(2)"));
       },
       false,
       {{r1, relation, "*" + s(r2) + "-" + form + "*"}, {r2, relation, "*" + s(r1) + "-" + form + "*"}}},
      {"related_removed",
       {"touch " + s(r1), "touch " + s(r2)},
       [&] {
         auto* grid = dynamic_cast<ui::RecordGrid*>(Control("Related"));
         ASSERT_NE(grid, nullptr);
         const int row = grid->findRecordRow(r2);
         ASSERT_GE(row, 0);
         const QModelIndex cell = grid->model()->index(row, grid->model()->columnCount() - 1);
         QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
         ASSERT_EQ(grid->rowRecordId(grid->currentRow()), r2);
         ChooseInRelatedMenu(QStringLiteral("mnuCombo(3)"));
       },
       false,
       {{r1, relation, ""}, {r2, relation, ""}}},
      {"marked_by_button",
       {"touch " + s(r1), "touch " + s(r2)},
       [&] {
         QTest::mouseClick(Control("Mark"), Qt::LeftButton);
         EXPECT_EQ(Box(1)->text(), QStringLiteral("Kiel"));
       },
       true,
       {{r1, city, "Kiel"}, {r2, city, "Kiel"}}},
      {"link_added",
       {"touch " + s(r1), "touch " + s(r2), "link " + s(r1) + " " + s(r3)},
       [&] {
         AnswerPickerWith(r2, QStringLiteral("connected_link_added"));
         c().entry("mnuAddLink")->action()->trigger();
       },
       true,
       {{r1, kRecordLinksFieldId, s(r3) + " " + s(r2)}}},
      {"links_deleted",
       {"touch " + s(r1), "touch " + s(r2), "link " + s(r1) + " " + s(bench)},
       [&] {
         // Record > Links > Delete links...: the link to Room 2 unticked, OK.
         answers_.Add(Answer::Modal(1, [&](QDialog& d) {
           auto& list = dynamic_cast<SelectFieldForm&>(d);
           const auto rows = list.CheckRows();
           const auto room2 = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.key == QString::fromStdString("rrrr" + s(r2)); });
           ASSERT_NE(room2, rows.end());
           list.ToggleCheck(static_cast<int>(room2 - rows.begin()));
           list.show();
           ui::test::saveGallery(list, QStringLiteral("SelectFieldForm"), QStringLiteral("connected_links_deleted"));
           QTest::mouseClick(list.OkButt, Qt::LeftButton);
         }));
         c().entry("mnuRecLinkDel")->action()->trigger();
       },
       false,
       {{r1, kRecordLinksFieldId, s(r3) + " " + s(bench)}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.how);
    // Both rooms were read here before the serving copy changed them.
    ClickRecordRow(r2);
    ClickRecordRow(r1);
    const std::string before1 = StoredName(r1), before2 = StoredName(r2);
    for (const std::string& command : k.there) ASSERT_EQ(peer_->Ask(command), "OK") << command;
    // The names as the serving copy saved them just now ("touch" adds a "+" or takes it off).
    const std::string name1 = StoredName(r1), name2 = StoredName(r2);
    ASSERT_NE(name1, before1);
    ASSERT_NE(name2, before2);
    k.road();
    ASSERT_FALSE(HasFatalFailure());
    // The shown room as the serving copy holds it: in the pane and in its row of the list.
    EXPECT_EQ(Eng().RecordNow.id, r1);
    EXPECT_EQ(Box(0)->text().toStdString(), name1);
    EXPECT_EQ(RowTitle(r1), name1);
    // Held for the user's edit until the user moves on, or written and free again.
    EXPECT_EQ(c().RecInfoLab->Caption().toStdString(), txtGetBytes(92, k.savedOnLeaving ? 2 : 1));
    ui::test::saveGallery(*window_, QStringLiteral("MainForm"), QStringLiteral("connected_") + k.how);
    if (k.savedOnLeaving) ClickRecordRow(r3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer_->Ask("locks") == "LOCKS"; }, 5000)) << peer_->Ask("locks");
    EXPECT_EQ(StoredName(r1), name1);
    EXPECT_EQ(StoredName(r2), name2);
    for (const auto& [id, field, value] : k.stored) EXPECT_EQ(StoredField(id, field), value) << "record " << id << " field " << field;
  }
}

// A table sheet chosen for a folder while connected is this connection's: after File >
// Close and a new connection the folder shows through its own sheet again, as the serving
// copy keeps it (the ids of another connection's folders need not be the same folders).
TEST_F(ConnectedRecordPaneTest, ATableSheetChosenWhileConnectedLastsUntilTheNextConnection) {
  const int32_t folder = peer_->folderIds[0];
  OpenFolder(folder);
  const int32_t own = Eng().RootNow.sheetId;
  ui::MenuArray& sheets = *c().array("mnuLV_TS");
  int chosen = -1;
  int32_t chosenId = 0;
  for (int i = 0; i <= sheets.UBound() && chosen < 0; ++i) {
    ui::MenuEntry* entry = sheets.item(i);
    const std::string tag = entry->Tag.toStdString();
    const int32_t id = static_cast<int32_t>(ccTextToNumber(ParGet(tag, "ts_id")));
    if (entry->Visible() && id != own && id > 0) {
      chosen = i;
      chosenId = id;
    }
  }
  ASSERT_GE(chosen, 0) << "another sheet is offered for the folder";
  // A sheet never arranged yet is offered for arranging first: the user leaves it as it is.
  const bool fresh = ParGet(sheets.item(chosen)->Tag.toStdString(), "ts_new") == "1";
  if (fresh) {
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    answers_.Add(Answer::Modal(QDialog::Rejected));
  }
  sheets.item(chosen)->action()->trigger();
  EXPECT_EQ(answers_.Remaining(), 0);
  ASSERT_EQ(Eng().RootNow.sheetId, chosenId) << "the folder shows through the chosen sheet";

  c().array("mnuFile2")->item(3)->action()->trigger();
  ASSERT_EQ(Eng().NetMode, 0);
  ConnectThroughTheFileMenu();
  OpenFolder(folder);
  EXPECT_EQ(Eng().RootNow.sheetId, own) << "the choice of the connection before is gone";
  bool ownTicked = false;
  for (int i = 0; i <= sheets.UBound(); ++i) {
    ui::MenuEntry* entry = sheets.item(i);
    if (entry->Checked()) ownTicked = ccTextToNumber(ParGet(entry->Tag.toStdString(), "ts_id")) == own;
  }
  EXPECT_TRUE(ownTicked);
  ui::test::saveGallery(*window_, "MainForm", "reconnected_own_sheet");
}

}  // namespace
}  // namespace qen::test
