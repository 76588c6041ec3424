// Attachments and drops on the shown record, and the folder commands, driven through the
// main window with scripted answers.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>

#include "app/core/property_string.h"
#include "app/engine/field_changes.h"
#include "app/engine/attachments.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "platform/ui/menus.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/record_grid.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

QString WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  f.close();
  return path;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Moves a file's last-write time, as an editing program's save would.
void Touch(const QString& path, int seconds) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QFileInfo(path).lastModified().addSecs(seconds), QFileDevice::FileModificationTime));
}

class AttachmentsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    AttachmentOpener() = [this](const QString& path) {
      opened_ << path;
      return true;
    };
  }
  void TearDown() override {
    AttachmentOpener() = [](const QString&) { return false; };
    MainWindowTest::TearDown();
  }
  QStringList opened_;
};

TEST(AttachmentNames, ExtensionsAndFreeNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/report.doc", "doc"}, {"/a/b.d/readme", ""}, {"photo.JPG", "JPG"}, {"/a/archive.tar.gz", "gz"}, {"", ""}};
  for (const auto& [path, ext] : cases) EXPECT_EQ(GetFileExtension(path), ext) << path;
}

TEST_F(AttachmentsTest, AttachOpenAndStoreBackAChangedCopy) {
  StartWithSample();
  Engine& e = Eng();
  const int32_t recordId = e.RecordNow.id;
  const QString file = WriteFile(dir_.filePath("plan.txt"), "first version");

  // A cancelled file dialog attaches nothing.
  answers_.Add(Answer::Cancel());
  window_->AttachFilesCommand();
  EXPECT_EQ(AttachmentCount(e.RecordNow), 0);

  answers_.Add(Answer::Files({file}));
  window_->AttachFilesCommand();
  ASSERT_EQ(AttachmentCount(e.RecordNow), 1);
  const std::string props = GetRecordField(e.RecordNow, kAttachmentFieldId);
  EXPECT_EQ(ParGet(props, "filen"), "1");
  EXPECT_EQ(ParGet(props, "file0addedfrom"), file.toStdString());
  EXPECT_EQ(ParGet(props, "file0size"), "13");
  EXPECT_FALSE(ParGet(props, "file0modified").empty());
  EXPECT_EQ(c().array("mnuAtt2")->item(0)->Caption(), "plan.txt");
  const int32_t stored = AttachmentElementId(e.RecordNow, 0);
  ASSERT_TRUE(e.neIsFileElement(stored));

  // Opening writes a copy into the temporary folder and keeps it under watch.
  ASSERT_TRUE(window_->OpenAttachment(0));
  ASSERT_EQ(opened_.size(), 1);
  const QString copy = opened_.front();
  EXPECT_TRUE(copy.startsWith(GetTempFolder()));
  EXPECT_EQ(ReadFile(copy), "first version");

  // An edit: the first tick sees the change, the next (the file has settled) asks.
  WriteFile(copy, "second version!");
  Touch(copy, 5);
  window_->CheckOpenAttachments();
  EXPECT_EQ(answers_.Log().size(), 2u) << "no question while the file may still be written";
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  window_->CheckOpenAttachments();
  QDir().mkpath(dir_.filePath("out"));
  const std::string written = neSaveFileElementToDisk(stored, "x.txt", dir_.filePath("out").toStdString(), "att");
  EXPECT_EQ(ReadFile(QString::fromStdString(written)), "second version!");
  EXPECT_EQ(e.RecordNow.id, recordId);
}

TEST_F(AttachmentsTest, StoreBackOnlyWhileTheRecordStillOwnsTheFile) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_TRUE(window_->AttachFiles({WriteFile(dir_.filePath("a.txt"), "aaa").toStdString()}));
  ASSERT_TRUE(window_->OpenAttachment(0));
  const QString copy = opened_.front();
  // The record lets go of its attachment (a delete elsewhere); the stored file stays.
  DbRecord record = e.RecordNow;
  StoreFieldValue(record, kAttachmentFieldId, std::string());
  ASSERT_TRUE(e.neWriteRecord(record));
  WriteFile(copy, "bbbb");
  Touch(copy, 5);
  window_->CheckOpenAttachments();
  window_->CheckOpenAttachments();
  EXPECT_EQ(answers_.Log().size(), 0u) << "no question, nothing stored";
}

TEST_F(AttachmentsTest, DropsOnTheRecord) {
  StartWithSample();
  Engine& e = Eng();
  // More than 64 files in one drop: refused, nothing attached.
  QStringList many;
  for (int i = 0; i < 65; ++i) many << WriteFile(dir_.filePath(QStringLiteral("f%1.bin").arg(i)), "x");
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->DropFilesOnRecord(many);
  EXPECT_EQ(AttachmentCount(e.RecordNow), 0);
  EXPECT_TRUE(answers_.Log().back().text.contains("64"));

  // Files are attached in the order of the list; a missing one is skipped quietly.
  window_->DropFilesOnRecord({many[3], dir_.filePath("missing.bin"), many[1]});
  ASSERT_EQ(AttachmentCount(e.RecordNow), 2);
  EXPECT_EQ(AttachmentSourcePath(e.RecordNow, 0), many[3].toStdString());
  EXPECT_EQ(AttachmentSourcePath(e.RecordNow, 1), many[1].toStdString());

  // The records text from another program is not a records drop: nothing moves.
  const int before = c().MainGrid->rowCount();
  QMimeData data;
  data.setText("wkq_records\n");
  const QRect r = c().MainList->visualItemRect(c().MainList->topLevelItem(0));
  QDropEvent drop(QPointF(r.center()), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(c().MainList->viewport(), &drop);
  EXPECT_EQ(c().MainGrid->rowCount(), before);

  // The grid's own records drag: over a folder it highlights that folder's node, dropped it
  // moves the selection there, and leaving marks nothing. (Qt hands a sent drop event only
  // to the target of a running drag, and names its source from that drag, so the tree's step
  // is driven directly with the source a real drag from the grid carries.)
  ui::RecordGrid& grid = *c().MainGrid;
  grid.selectRange(0, 0);
  const int32_t moved = grid.rowRecordId(0);
  QTreeWidgetItem* rooms = nullptr;
  for (int i = 0; i < c().MainList->topLevelItemCount(); ++i)
    if (c().MainList->topLevelItem(i)->text(0) == "Rooms") rooms = c().MainList->topLevelItem(i);
  ASSERT_NE(rooms, nullptr);
  const QPointF onRooms = c().MainList->visualItemRect(rooms).center();
  EXPECT_FALSE(window_->DropOnTree(QEvent::Drop, onRooms, &data, nullptr)) << "not from the grid";
  ASSERT_TRUE(window_->DropOnTree(QEvent::DragMove, onRooms, &data, &grid));
  EXPECT_EQ(c().MainList->DropHighlightKey(), c().MainList->KeyOf(rooms));
  window_->DropOnTree(QEvent::DragLeave, QPointF(), nullptr, nullptr);
  EXPECT_EQ(c().MainList->DropHighlightKey(), QString()) << "a drag that left marks nothing";
  ASSERT_TRUE(window_->DropOnTree(QEvent::DragMove, onRooms, &data, &grid));
  ASSERT_TRUE(window_->DropOnTree(QEvent::Drop, onRooms, &data, &grid));
  EXPECT_EQ(grid.findRecordRow(moved), -1);
  EXPECT_EQ(grid.rowCount(), before - 1);
  RootRecord target;
  e.neLoadRoot(FolderNamed("Rooms"), target, false, true);
  EXPECT_NE(FindRecordInFolder(moved, target), -1);
}

TEST(AttachmentNames, TryOldNameFindsTheFirstFreeName) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("report.doc"), "1");
  WriteFile(dir.filePath("1-report.doc"), "2");
  // No element is written without an open store; the name is what counts here.
  const std::string path = neSaveFileElementToDisk(0, "/somewhere/report.doc", dir.path().toStdString(), "try_save_old_name");
  EXPECT_EQ(QFileInfo(QString::fromStdString(path)).fileName(), "2-report.doc");
  EXPECT_EQ(neSaveFileElementToDisk(0, "/x/y", dir.path().toStdString(), "unknown"), "");
}

TEST_F(MainWindowTest, FolderCommands) {
  StartWithSample();
  Engine& e = Eng();
  ui::TreeView& tree = *c().MainList;
  // New folder: a cancel makes nothing, a name makes it beside the shown one and shows it.
  const int32_t shown = e.RootNow.id;
  answers_.Add(Answer::Cancel());
  EXPECT_FALSE(window_->AskNewFolder());
  EXPECT_EQ(e.RootNow.id, shown);
  answers_.Add(Answer::Text("Bookings"));
  ASSERT_TRUE(window_->AskNewFolder());
  const int32_t bookings = e.RootNow.id;
  EXPECT_NE(bookings, shown);
  EXPECT_EQ(e.RootNow.name, "Bookings");
  EXPECT_TRUE(tree.Exists(FolderNodeKey(bookings)));

  // Renames refuse separator characters and keep the name.
  EXPECT_FALSE(window_->RenameFolder(bookings, std::string("Bad\x08name")));
  EXPECT_TRUE(window_->RenameFolder(bookings, "  Bookings 2027 "));
  EXPECT_EQ(tree.Node(FolderNodeKey(bookings))->text(0), "Bookings 2027");

  // Not while shared: nothing is destroyed.
  e.NetMode = 1;
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->DeleteCurrentFolder(true));
  e.NetMode = 0;
  EXPECT_TRUE(e.neIsRootElement(bookings));

  // Delete moves the folder into the recycle bin; inside the bin it asks first.
  ASSERT_TRUE(window_->DeleteCurrentFolder(false));
  EXPECT_FALSE(tree.Exists(FolderNodeKey(bookings)) && tree.Node(FolderNodeKey(bookings))->parent() == nullptr);
  EXPECT_TRUE(IsFolderWithin(bookings, e.HeadData.recycleBinId));
  window_->frSetRoot(bookings, 0, false);
  answers_.Add(Answer::Press(platform::dialogs::kNo));
  EXPECT_FALSE(window_->DeleteCurrentFolder(false));
  EXPECT_TRUE(e.neIsRootElement(bookings));
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  EXPECT_TRUE(window_->DeleteCurrentFolder(false));
  EXPECT_FALSE(e.neIsRootElement(bookings));

  // The recycle bin itself is never deleted.
  window_->frSetRoot(e.HeadData.recycleBinId, 0, false);
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->DeleteCurrentFolder(false));
}

}  // namespace
}  // namespace qen::test
