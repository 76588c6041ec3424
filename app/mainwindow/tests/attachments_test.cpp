// Attachments and drops on the shown record, and the folder commands, driven through the
// main window with scripted answers.
#include <QApplication>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <QDialog>

#include "app/commands/folder_picker.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/status_bar.h"
#include "app/engine/field_changes.h"
#include "app/engine/attachments.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/mainwindow/tests/main_window_fixture.h"
#include "app/scripts/action_text.h"
#include "platform/ui/image_list.h"
#include "app/core/language_texts.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/runforms/form_host.h"
#include "platform/ui/dialog_driver.h"
#include "platform/ui/form_controls.h"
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

// The process's local time zone for one test, the one before put back at its end.
class TimeZoneForTest {
 public:
  explicit TimeZoneForTest(const char* zone) : before_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~TimeZoneForTest() {
    if (had_) {
      qputenv("TZ", before_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }

 private:
  QByteArray before_;
  bool had_;
};

class AttachmentsTest : public MainWindowTest {
 protected:
  // The sample on screen, and the texts read into its records caught in `parsed` in place
  // of the parser until `unhook` ends.
  [[nodiscard]] auto StartCatchingParsedTexts(std::vector<std::string>& parsed) {
    StartWithSample();
    window_->show();
    QApplication::processEvents();
    WindowHosts().parseTextIntoRecord = [&parsed](const std::string& text, int32_t) { parsed.push_back(text); };
    return qScopeGuard([] { WindowHosts().parseTextIntoRecord = nullptr; });
  }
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
  EXPECT_EQ(c().array("mnuAtt2")->item(0)->Caption(), "plan.txt (0 Kb)");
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

// Record > Attach files...: the Record menu then lists each file with its size in kilobytes
// (cut to one decimal, none when whole), and the record keeps each file's last-write time as
// the file system has it, whatever the local time zone.
TEST_F(AttachmentsTest, TheRecordMenuListsAttachedFilesWithTheirSizeAndKeepsTheirTimeUnzoned) {
  TimeZoneForTest zone("JST-9");  // nine hours ahead of UTC, no summer time
  StartWithSample();
  Engine& e = Eng();
  const QDateTime written(QDate(2026, 3, 14), QTime(15, 9, 26), Qt::UTC);
  QStringList files;
  for (const auto& [name, size] : std::vector<std::pair<const char*, int>>{{"att1.txt", 100}, {"plan.pdf", 1536}, {"map.png", 2048}}) {
    const QString path = WriteFile(dir_.filePath(name), QByteArray(size, 'x'));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
    files << path;
  }
  QAction* attach = c().entry("mnuAddFiles")->action();
  ASSERT_TRUE(attach->isVisible() && attach->isEnabled());
  answers_.Add(Answer::Files(files));
  attach->trigger();
  QApplication::processEvents();
  ASSERT_EQ(AttachmentCount(e.RecordNow), 3);
  ui::MenuArray& entries = *c().array("mnuAtt2");
  const QString captions[] = {"att1.txt (0 Kb)", "plan.pdf (1.5 Kb)", "map.png (2 Kb)"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(entries.item(i)->Caption(), captions[i]);
    EXPECT_TRUE(entries.item(i)->action()->isVisible());
  }
  const std::string props = GetRecordField(e.RecordNow, kAttachmentFieldId);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ParGet(props, "file" + std::to_string(i) + "modified"), "2026-03-14 15:09:26") << i;
}

// A user who may only view the record hears so when choosing Record > Attach files, before
// any file dialog: no files are chosen in vain, and the refusal comes once, not per file.
// Record > Attach files... with a file that is gone, and with one that is there but cannot
// be read: each warning says which it is, the second with the system's reason.
TEST_F(AttachmentsTest, AFileGoneAndAFileUnreadableAreToldApart) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_GT(e.RecordNow.id, 0);
  // A file no one may read; the super-user reads every file of their own, but not one of
  // the kernel's that only takes writing.
  QString unreadable = WriteFile(dir_.filePath("locked.txt"), "secret");
  QFile(unreadable).setPermissions(QFileDevice::WriteOwner);
  for (const QString& candidate : {unreadable, QStringLiteral("/sys/bus/pci/rescan"), QStringLiteral("/sys/bus/platform/uevent")}) {
    std::FILE* probe = std::fopen(candidate.toStdString().c_str(), "rb");
    if (probe == nullptr && QFileInfo(candidate).isFile()) {
      unreadable = candidate;
      break;
    }
    if (probe != nullptr) std::fclose(probe);
    unreadable.clear();
  }
  if (unreadable.isEmpty()) GTEST_SKIP() << "no file here that this user cannot read";
  const QString gone = dir_.filePath("gone.txt");
  QAction* attach = c().entry("mnuAddFiles")->action();
  const struct {
    QString path;
    QString told;
  } cases[] = {
      {gone, txtGet(509, 0).replace("[*]", gone)},
      {unreadable, txtGet(509, 1).replace("[*]", unreadable) + " " + QString::fromLocal8Bit(std::strerror(EACCES))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    answers_.Add(Answer::Files({c.path}));
    answers_.Add(Answer::Press(platform::dialogs::kOk));
    const size_t before = answers_.Log().size();
    attach->trigger();
    QApplication::processEvents();
    ASSERT_EQ(answers_.Log().size(), before + 2);
    EXPECT_EQ(answers_.Log().back().kind, platform::dialogs::Kind::MessageBox);
    EXPECT_EQ(answers_.Log().back().text, c.told);
    EXPECT_EQ(AttachmentCount(e.RecordNow), 0);
  }
}

TEST_F(AttachmentsTest, AViewerIsToldBeforeChoosingFilesToAttach) {
  StartWithSample();
  Engine& e = Eng();
  LogInAsNewUser(81, 1, "viewers", 181, "viewer");
  window_->frSetRoot(e.RootNow.id, 0, false);
  ASSERT_GT(e.RecordNow.id, 0);
  QAction* attach = c().entry("mnuAddFiles")->action();
  ASSERT_TRUE(attach->isVisible() && attach->isEnabled());
  const size_t before = answers_.Log().size();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  attach->trigger();
  QApplication::processEvents();
  ASSERT_EQ(answers_.Log().size(), before + 1) << answers_.Log().back().text.toStdString();
  EXPECT_EQ(answers_.Log().back().kind, platform::dialogs::Kind::MessageBox);
  EXPECT_EQ(answers_.Log().back().text, txtGet(1851, 1));
  EXPECT_EQ(AttachmentCount(e.RecordNow), 0);
  e.CurrentUserIndex = -1;
}

// An opened attachment changed into a file the database cannot take (here one too large to
// store): Yes to storing it tells the user that nothing was stored, the database keeps the
// file it had, and the changed copy stays on the disk where the user saved it, still
// watched; once it is changed again into a file that fits, it is stored.
TEST_F(AttachmentsTest, AChangedCopyTheDatabaseCannotTakeIsSaidAndKept) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_TRUE(window_->AttachFiles({WriteFile(dir_.filePath("plan.txt"), "first version").toStdString()}));
  const int32_t stored = AttachmentElementId(e.RecordNow, 0);
  ASSERT_TRUE(window_->OpenAttachment(0));
  ASSERT_EQ(opened_.size(), 1);
  const QString copy = opened_.front();
  const qint64 tooLarge = qint64{1} << 32;  // sparse: no disk space taken
  {
    QFile f(copy);
    ASSERT_TRUE(f.resize(tooLarge));
  }
  Touch(copy, 5);
  window_->CheckOpenAttachments();
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->CheckOpenAttachments();
  ASSERT_GE(answers_.Log().size(), 2u);
  EXPECT_EQ(answers_.Log().back().text, txtGet(1118, 1).replace("[*]", copy));
  EXPECT_TRUE(QFileInfo::exists(copy)) << "the changed copy was removed";
  EXPECT_EQ(QFileInfo(copy).size(), tooLarge);
  QDir().mkpath(dir_.filePath("out"));
  const std::string kept = neSaveFileElementToDisk(stored, "x.txt", dir_.filePath("out").toStdString(), "att");
  EXPECT_EQ(ReadFile(QString::fromStdString(kept)), "first version");

  // Saved again as a file that fits: asked again, and stored.
  WriteFile(copy, "second version!");
  Touch(copy, 10);
  window_->CheckOpenAttachments();
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  window_->CheckOpenAttachments();
  const std::string written = neSaveFileElementToDisk(stored, "x.txt", dir_.filePath("out").toStdString(), "att");
  EXPECT_EQ(ReadFile(QString::fromStdString(written)), "second version!");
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

// What the user types into the shown record while an opened attachment of it is edited
// elsewhere stays: the look at the stored record, before the changed copy is taken back, does
// not put the record as the file holds it in place of the one being typed into.
TEST_F(AttachmentsTest, TypingGoesOnWhileAnOpenedAttachmentIsTakenBack) {
  StartWithSample();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  Engine& e = Eng();
  const int32_t recordId = e.RecordNow.id;
  ASSERT_TRUE(window_->AttachFiles({WriteFile(dir_.filePath("plan.txt"), "first").toStdString()}));
  ASSERT_TRUE(window_->OpenAttachment(0));
  const QString copy = opened_.front();

  ui::TextBox* box = nullptr;
  int32_t field = 0;
  const UserForm* form = FindUserForm(e.RecordNow.formId);
  ASSERT_NE(form, nullptr);
  for (const FormElement& el : form->elements) {
    auto* t = qobject_cast<ui::TextBox*>(c().FormArea->ElementControl(el.id));
    if (t != nullptr && t->isVisible() && !t->isReadOnly() && el.kind == kElText) {
      box = t;
      field = el.id;
      break;
    }
  }
  ASSERT_NE(box, nullptr) << "the shown record has a text field to type into";
  const std::string before = GetRecordField(e.RecordNow, field);
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::keyClick(box, Qt::Key_End);
  QTest::keyClicks(box, " typed");
  ASSERT_EQ(GetRecordField(e.RecordNow, field), before + " typed");

  WriteFile(copy, "second");
  Touch(copy, 5);
  window_->CheckOpenAttachments();
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  window_->CheckOpenAttachments();
  EXPECT_EQ(e.RecordNow.id, recordId);
  EXPECT_EQ(GetRecordField(e.RecordNow, field), before + " typed") << "the typed text went from the record";
  EXPECT_EQ(box->text().toStdString(), platform::codepage::Current().ToQString(before + " typed").toStdString());
  // Leaving the field and closing the database keeps it in the file.
  const std::string path = e.HeadData.filePath;
  window_->MenuCommand("mnuFile2", 3);
  ASSERT_TRUE(e.NoDatabaseOpen);
  e.neLoadDB(path, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  DbRecord stored;
  e.neLoadYqRec(recordId, stored, true);
  EXPECT_EQ(GetRecordField(stored, field), before + " typed");
}

// A user who may only view the record opens its attachment, but a changed copy is not stored
// back into the record: the user is told, once for the change, and the stored file stays.
TEST_F(AttachmentsTest, AChangedCopyIsStoredBackOnlyByAUserWhoMayEditTheRecord) {
  StartWithSample();
  Engine& e = Eng();
  ASSERT_TRUE(window_->AttachFiles({WriteFile(dir_.filePath("a.txt"), "aaa").toStdString()}));
  const int32_t stored = AttachmentElementId(e.RecordNow, 0);
  LogInAsNewUser(62, 1, "Viewers", 78, "viewer");
  c().array("mnuAtt2")->item(0)->click();
  ASSERT_EQ(opened_.size(), 1) << "a viewer may open the attachment";
  WriteFile(opened_.front(), "bbbb");
  Touch(opened_.front(), 5);
  window_->CheckOpenAttachments();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  window_->CheckOpenAttachments();
  ASSERT_EQ(answers_.Log().size(), 1u);
  EXPECT_EQ(answers_.Log().back().text.toStdString(), txtGet(1851, 1).toStdString());
  window_->CheckOpenAttachments();
  EXPECT_EQ(answers_.Log().size(), 1u) << "told once for one change";
  QDir().mkpath(dir_.filePath("out"));
  const std::string written = neSaveFileElementToDisk(stored, "x.txt", dir_.filePath("out").toStdString(), "att");
  EXPECT_EQ(ReadFile(QString::fromStdString(written)), "aaa");
  e.CurrentUserIndex = -1;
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

// Records dropped on the top folder, which holds none, go where the user picks; dropped on
// a folder that takes no records, the user is told why nothing moved.
TEST_F(AttachmentsTest, RecordsMovedToTheTopFolderAskForTheFolderAndARefusalIsTold) {
  StartWithSample();
  Engine& e = Eng();
  ui::RecordGrid& grid = *c().MainGrid;
  const int32_t rooms = FolderNamed("Rooms");
  const int before = grid.rowCount();
  ASSERT_GE(before, 2);

  grid.selectRange(0, 0);
  const int32_t first = grid.rowRecordId(0);
  const int32_t shown = e.RootNow.id;
  answers_.Add(Answer::Modal(1, [rooms, shown](QDialog& d) {
    auto& picker = static_cast<SelectRootForm&>(d);
    EXPECT_EQ(picker.RootList->SelectedKey(), "root" + QString::number(shown)) << "starts at the folder shown";
    picker.RootList_NodeClick("root" + QString::number(rooms));
    picker.OkButt->click();
  }));
  ASSERT_TRUE(window_->MoveSelectedRecordsToFolder(kTopFolderId));
  EXPECT_EQ(grid.findRecordRow(first), -1);
  RootRecord target;
  e.neLoadRoot(rooms, target, false, true);
  EXPECT_NE(FindRecordInFolder(first, target), -1);

  // A cancelled picker moves nothing.
  grid.selectRange(0, 0);
  const int32_t second = grid.rowRecordId(0);
  answers_.Add(Answer::Modal(1, [](QDialog& d) { static_cast<SelectRootForm&>(d).CancelButt->click(); }));
  EXPECT_FALSE(window_->MoveSelectedRecordsToFolder(kTopFolderId));
  EXPECT_NE(grid.findRecordRow(second), -1);

  // A folder that shows no records refuses them with its message.
  e.neLoadRoot(rooms, target, false, true);
  ParSet(target.props, "root_content_type", "1");
  ASSERT_TRUE(e.neSaveRoot(rooms, target));
  const size_t asked = answers_.Log().size();
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->MoveSelectedRecordsToFolder(rooms));
  ASSERT_EQ(answers_.Log().size(), asked + 1);
  EXPECT_EQ(answers_.Log().back().text.toStdString(), txtGetBytes(2397));
  EXPECT_NE(grid.findRecordRow(second), -1);
  EXPECT_EQ(grid.rowCount(), before - 1);
}

// The folder picker's New folder button asks as the main window's command does and makes the
// sub-folder under the folder selected in the picker; a name no folder may hold is refused
// with a message and asked again (here cancelled), making none.
TEST_F(AttachmentsTest, TheFolderPickerMakesANewSubFolderAsTheFolderCommandDoes) {
  StartWithSample();
  c().MainGrid->selectRange(0, 0);
  const int32_t rooms = FolderNamed("Rooms");
  struct Case {
    const char* what;
    std::vector<Answer> answers;
    std::string made;  // the name of the sub-folder made; empty: none
  };
  const std::vector<Case> cases = {
      {"a name", {Answer::Text("  Archive ")}, "Archive"},
      {"a name holding a tab",
       {Answer::Text("Arc\thive"), Answer::Press(platform::dialogs::kOk), Answer::Cancel()},
       ""},
      {"cancelled", {Answer::Cancel()}, ""},
  };
  for (const Case& c : cases) {
    RootRecord before;
    Eng().neLoadRoot(rooms, before, false, true);
    answers_.Add(Answer::Modal(1, [&](QDialog& d) {
      auto& picker = static_cast<SelectRootForm&>(d);
      ASSERT_FALSE(picker.NewRootButt->isHidden()) << c.what;
      picker.RootList->setSelectedKey("root" + QString::number(rooms));
      picker.NewRootButt->click();
      RootRecord after;
      Eng().neLoadRoot(rooms, after, false, true);
      if (c.made.empty()) {
        EXPECT_EQ(after.subFolderIds, before.subFolderIds) << c.what;
      } else {
        ASSERT_EQ(after.subFolderIds.size(), before.subFolderIds.size() + 1) << c.what;
        const int32_t made = after.subFolderIds.back();
        RootRecord folder;
        Eng().neLoadRoot(made, folder, false, true);
        EXPECT_EQ(folder.name, c.made) << c.what;
        ASSERT_TRUE(picker.RootList->Exists("root" + QString::number(made))) << c.what;
        EXPECT_EQ(picker.RootList->Node("root" + QString::number(made))->parent(),
                  picker.RootList->Node("root" + QString::number(rooms)))
            << c.what;
        EXPECT_EQ(picker.RootList->SelectedKey(), "root" + QString::number(rooms)) << "the new folder is not chosen";
      }
      picker.CancelButt->click();
    }));
    for (const Answer& a : c.answers) answers_.Add(a);
    EXPECT_FALSE(window_->MoveSelectedRecordsToFolder(kTopFolderId)) << c.what;
    ASSERT_GE(answers_.Log().size(), 2u);
    EXPECT_EQ(answers_.Log().back().text, txtGet(495)) << c.what;
  }
}

// A drag from another program over a widget of the window, then dropped: true when the
// widget took the drop.
bool DropOn(QWidget& target, QMimeData& data) {
  const QPointF at(target.width() / 2.0, target.height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
  return drop.isAccepted();
}

// Files and text dropped on the record grid, the form surface, the record bar and the
// folder tree are for the shown record: files become its attachments (each type gets its
// picture), a text fills it through the form's parsers, and neither the grid's own records
// nor the file list's text is taken for record text; an empty text on the grid is answered
// with a message, one on the tree is not taken, and without a shown record nothing is taken.
TEST_F(AttachmentsTest, DropsOnTheRecordGridFormAndBarAreForTheShownRecord) {
  StartWithSample();
  window_->show();
  QApplication::processEvents();
  Engine& e = Eng();
  std::vector<std::pair<std::string, int32_t>> parsed;
  WindowHosts().parseTextIntoRecord = [&parsed](const std::string& text, int32_t id) { parsed.emplace_back(text, id); };
  const QString pdf = WriteFile(dir_.filePath("invoice.pdf"), QByteArray("%PDF-1.4\n%\0\x01\x02\x03", 14));
  const QString odt = WriteFile(dir_.filePath("letter.odt"), QByteArray("PK\x03\x04\x14\0\0\0", 8));
  const QString plain = WriteFile(dir_.filePath("noext"), "x");
  auto url = [](const QString& path) { return QUrl::fromLocalFile(path); };
  struct Case {
    const char* what;
    QWidget* target;
    QList<QUrl> files;
    const char* text;  // nullptr: no text at all
    bool taken;
    QStringList attached;  // added by this drop, in order
    const char* parsedText;
    bool message;
  };
  QWidget* grid = c().MainGrid->viewport();
  QWidget* surface = c().MainPic;
  QWidget* bar = c().RecordBarPic;
  QWidget* tree = c().MainList->viewport();
  const Case cases[] = {
      {"files on the grid", grid, {url(pdf), url(odt)}, nullptr, true, {pdf, odt}, nullptr, false},
      {"a file with its name as text", surface, {url(plain)}, "noext", true, {plain}, nullptr, false},
      {"a file on the record bar", bar, {url(odt)}, nullptr, true, {odt}, nullptr, false},
      {"text on the grid", grid, {}, "Name: Ada Lind", true, {}, "Name: Ada Lind", false},
      {"text on the form", surface, {}, "City: Oslo", true, {}, "City: Oslo", false},
      {"the grid's records on the grid", grid, {}, "wkq_records\n", true, {}, nullptr, false},
      {"empty text on the grid", grid, {}, "", true, {}, nullptr, true},
      {"empty text on the form", surface, {}, "", true, {}, nullptr, false},
      {"files on the folder tree", tree, {url(pdf), url(plain)}, nullptr, true, {pdf, plain}, nullptr, false},
      {"text on the folder tree", tree, {}, "Name: Eva Berg", true, {}, "Name: Eva Berg", false},
      {"empty text on the folder tree", tree, {}, "", false, {}, nullptr, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int32_t shown = e.RecordNow.id;
    const int before = AttachmentCount(e.RecordNow);
    const size_t boxes = answers_.Log().size();
    parsed.clear();
    if (k.message) answers_.Add(Answer::Press(platform::dialogs::kOk));
    QMimeData data;
    if (!k.files.isEmpty()) data.setUrls(k.files);
    if (k.text != nullptr) data.setText(QString::fromLatin1(k.text));
    const int32_t folder = e.RootNow.id;
    EXPECT_EQ(DropOn(*k.target, data), k.taken);
    ASSERT_EQ(e.RecordNow.id, shown);
    EXPECT_EQ(e.RootNow.id, folder) << "a drop for the record changes the folder shown";
    EXPECT_EQ(c().MainList->DropHighlightKey(), QString()) << "a folder stays marked as the drop's target";
    ASSERT_EQ(AttachmentCount(e.RecordNow), before + k.attached.size());
    for (int i = 0; i < k.attached.size(); ++i) {
      EXPECT_EQ(AttachmentSourcePath(e.RecordNow, before + i), k.attached[i].toStdString());
      const QString key = QStringLiteral("ext:") + QFileInfo(k.attached[i]).suffix();
      EXPECT_TRUE(c().MenuIm->contains(key)) << key.toStdString();
      EXPECT_FALSE(c().MenuIm->pixmap(key).isNull());
    }
    if (k.parsedText != nullptr) {
      ASSERT_EQ(parsed.size(), 1u);
      EXPECT_EQ(parsed[0].first, k.parsedText);
      EXPECT_EQ(parsed[0].second, shown);
    } else {
      EXPECT_TRUE(parsed.empty());
    }
    EXPECT_EQ(answers_.Log().size(), boxes + (k.message ? 1 : 0));
    if (k.message) {
      EXPECT_EQ(answers_.Log().back().text, txtGet(516));
    }
  }
  ui::test::saveGallery(*window_, "MainForm", "drops_for_the_record");
  // The record bar counts the attachments: one cell.
  EXPECT_TRUE(c().RecLinkPic->isVisible());
  EXPECT_EQ(c().RecLinkPic->width(), 40);
  // The attachments window shows each file with the picture of its type.
  int withPicture = -1;
  answers_.Add(Answer::Modal(QDialog::Rejected, [&withPicture](QDialog& dialog) {
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("AttList"));
    if (list != nullptr) {
      withPicture = 0;
      for (int i = 0; i < list->topLevelItemCount(); ++i) withPicture += list->topLevelItem(i)->icon(0).isNull() ? 0 : 1;
    }
    EXPECT_TRUE(dialog.grab().save(ui::test::outputFolder() + QStringLiteral("/AttForm_file_types.png")));
  }));
  window_->ShowAttachmentManager();
  EXPECT_EQ(withPicture, AttachmentCount(e.RecordNow));

  // Files dragged over a folder's node mark that node, as the grid's records do; a drag
  // that leaves the tree marks nothing.
  {
    QMimeData files;
    files.setUrls({url(pdf)});
    const QString rooms = FolderNodeKey(FolderNamed("Rooms"));
    ASSERT_NE(c().MainList->Node(rooms), nullptr);
    const QPoint at = c().MainList->visualItemRect(c().MainList->Node(rooms)).center();
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree, &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(c().MainList->DropHighlightKey(), rooms);
    ui::test::saveGallery(*window_, "MainForm", "files_dragged_over_the_tree");
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(tree, &leave);
    EXPECT_EQ(c().MainList->DropHighlightKey(), QString());
  }

  // A folder with no record shown takes nothing.
  window_->frSetRoot(FolderNamed("Notes"), 0, false);
  ASSERT_LE(e.RecordNow.id, 0);
  QMimeData files;
  files.setUrls({url(pdf)});
  EXPECT_FALSE(DropOn(*surface, files));
  EXPECT_FALSE(DropOn(*tree, files));
  parsed.clear();
  QMimeData text;
  text.setText(QStringLiteral("Name: Nobody"));
  DropOn(*grid, text);
  EXPECT_TRUE(parsed.empty());
  WindowHosts().parseTextIntoRecord = nullptr;
}

// A dropped file is offered for reading into the record when its content is text, whatever
// its name: a CSV or a README asks, a big text file or a binary one named .txt does not.
// Read, its lines come joined with CR LF, without the empty lines before the first.
TEST_F(AttachmentsTest, DroppedFilesAreOfferedAsTextByTheirContent) {
  std::vector<std::string> parsed;
  const auto unhook = StartCatchingParsedTexts(parsed);
  Engine& e = Eng();
  QByteArray big;
  while (big.size() < 150000) big += "word word\n";
  struct Case {
    const char* name;
    QByteArray content;
    int answer;  // 0: no question expected
    const char* parsedText;  // nullptr: nothing read into the record
    bool attached;
  };
  const Case cases[] = {
      {"data.csv", "a;b\nc;d\n", platform::dialogs::kYes, "a;b\r\nc;d", false},
      {"README", "\n\nHello world\n", platform::dialogs::kYes, "Hello world", false},
      {"notes.txt", "Some notes here", platform::dialogs::kNo, nullptr, true},
      {"skip.txt", "Skip me", platform::dialogs::kCancel, nullptr, false},
      {"big.txt", big, 0, nullptr, true},
      {"image.txt", QByteArray("GIF89a\0\x01\0\x01\x02\x03", 12), 0, nullptr, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QString path = WriteFile(dir_.filePath(QString::fromLatin1(k.name)), k.content);
    const int before = AttachmentCount(e.RecordNow);
    const size_t boxes = answers_.Log().size();
    parsed.clear();
    if (k.answer != 0) answers_.Add(Answer::Press(k.answer));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    EXPECT_TRUE(DropOn(*c().MainGrid->viewport(), data));
    ASSERT_EQ(answers_.Log().size(), boxes + (k.answer != 0 ? 1 : 0));
    if (k.answer != 0) {
      EXPECT_EQ(answers_.Log().back().text, txtGet(2074).replace("[*]", QString::fromLatin1(k.name)));
      EXPECT_EQ(answers_.Log().back().style, kMbYesNoCancel + kMbQuestion);
    }
    if (k.parsedText != nullptr) {
      ASSERT_EQ(parsed.size(), 1u);
      EXPECT_EQ(parsed[0], k.parsedText);
    } else {
      EXPECT_TRUE(parsed.empty());
    }
    ASSERT_EQ(AttachmentCount(e.RecordNow), before + (k.attached ? 1 : 0));
    if (k.attached) {
      EXPECT_EQ(AttachmentSourcePath(e.RecordNow, before), path.toStdString());
    }
  }
}

// Files dropped on the attachments window's list take the road of a drop on the record: more
// than 64 at once are refused whole, a text file is offered for reading into the record,
// and what is attached shows in the list at once.
TEST_F(AttachmentsTest, DropsOnTheAttachmentsWindowTakeTheRecordsRoad) {
  std::vector<std::string> parsed;
  const auto unhook = StartCatchingParsedTexts(parsed);
  Engine& e = Eng();
  const QString binary = WriteFile(dir_.filePath("scan.pdf"), QByteArray("%PDF-1.4\n%\0\x01\x02\x03", 14));
  const QString text = WriteFile(dir_.filePath("guest.csv"), "Name;Ada\n");
  QList<QUrl> many;
  for (int i = 0; i < kDropAttachmentLimit + 1; ++i)
    many << QUrl::fromLocalFile(WriteFile(dir_.filePath(QStringLiteral("m%1.bin").arg(i)), QByteArray("\0\x01", 2)));
  struct Case {
    const char* what;
    QList<QUrl> files;
    int answer;             // the one message box the drop brings, 0: none
    QString message;        // its text
    QStringList attached;   // added to the record, in order
    const char* parsedText;  // nullptr: nothing read into the record
  };
  const Case cases[] = {
      {"65 files at once", many, platform::dialogs::kOk,
       txtGet(800, 2).replace("[*]", QStringLiteral("64")), {}, nullptr},
      {"a text file read into the record", {QUrl::fromLocalFile(text), QUrl::fromLocalFile(binary)},
       platform::dialogs::kYes, txtGet(2074).replace("[*]", QStringLiteral("guest.csv")), {binary}, "Name;Ada"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int before = AttachmentCount(e.RecordNow);
    parsed.clear();
    int listed = -1;
    size_t boxes = 0;
    answers_.Add(Answer::Modal(QDialog::Rejected, [&](QDialog& dialog) {
      auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("AttList"));
      ASSERT_NE(list, nullptr);
      boxes = answers_.Log().size();
      if (k.answer != 0) answers_.Add(Answer::Press(k.answer));
      QMimeData data;
      data.setUrls(k.files);
      EXPECT_TRUE(DropOn(*list->viewport(), data));
      listed = list->topLevelItemCount();
    }));
    window_->ShowAttachmentManager();
    ASSERT_GE(answers_.Log().size(), boxes + 1);
    EXPECT_EQ(answers_.Log()[boxes].text, k.message);
    ASSERT_EQ(AttachmentCount(e.RecordNow), before + k.attached.size());
    EXPECT_EQ(listed, AttachmentCount(e.RecordNow)) << "the list shows the record's files at once";
    for (int i = 0; i < k.attached.size(); ++i)
      EXPECT_EQ(AttachmentSourcePath(e.RecordNow, before + i), k.attached[i].toStdString());
    if (k.parsedText != nullptr) {
      ASSERT_EQ(parsed.size(), 1u);
      EXPECT_EQ(parsed[0], k.parsedText);
    } else {
      EXPECT_TRUE(parsed.empty());
    }
  }
}

// A file attached by the engine (a script's action, an import) is counted on the record
// bar of the shown record and its type gets its picture, without the window asking.
TEST_F(AttachmentsTest, AFileTheEngineAttachesReachesTheRecordBar) {
  StartWithSample();
  window_->show();
  QApplication::processEvents();
  Engine& e = Eng();
  ASSERT_FALSE(c().RecLinkPic->isVisible());
  DbRecord copy = e.RecordNow;
  ASSERT_TRUE(yqAddFileToRecord(copy, WriteFile(dir_.filePath("sheet.ods"), "PK").toStdString()));
  EXPECT_EQ(AttachmentCount(e.RecordNow), 1);
  EXPECT_TRUE(c().RecLinkPic->isVisible());
  EXPECT_EQ(c().RecLinkPic->width(), 40);
  EXPECT_TRUE(c().MenuIm->contains(QStringLiteral("ext:ods")));
  // A record not shown leaves the bar alone.
  DbRecord other;
  ASSERT_GT(c().MainGrid->rowCount(), 1);
  e.neLoadYqRec(c().MainGrid->rowRecordId(1), other, false);
  ASSERT_NE(other.id, e.RecordNow.id);
  ASSERT_TRUE(yqAddFileToRecord(other, WriteFile(dir_.filePath("notes.md"), "#").toStdString()));
  EXPECT_EQ(AttachmentCount(e.RecordNow), 1);
  EXPECT_EQ(c().RecLinkPic->width(), 40);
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

// A file that would be saved under its old name over the open database file (here through a
// link whose name has letters beyond ASCII) is refused, and the box names the path in its
// letters.
TEST_F(MainWindowTest, SavingOverTheOpenDatabaseIsRefusedWithItsPathInLetters) {
  StartWithSample();
  const QString folder = dir_.filePath(QStringLiteral("G\u00E4ste"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString link = folder + QStringLiteral("/Pension M\u00FCller.qen");
  ASSERT_TRUE(QFile::link(QString::fromStdString(Eng().HeadData.filePath), link));
  platform::dialogs::ScriptedAnswers boxes;
  boxes.Add(platform::dialogs::Answer::Press(platform::dialogs::kOk));
  EXPECT_EQ(neSaveFileElementToDisk(0, "/x/Pension M\xC3\xBCller.qen", folder.toStdString(), "old_names"), "");
  ASSERT_EQ(boxes.Log().size(), 1u);
  EXPECT_EQ(boxes.Log()[0].text, QStringLiteral("The file cannot be written over the open database file: ") + link);
}

TEST_F(MainWindowTest, FolderCommands) {
  StartWithSample();
  Engine& e = Eng();
  ui::TreeView& tree = *c().MainList;
  // New folder: a cancel makes nothing, a name makes it beside the shown one and shows it.
  // Each answer leaves the status bar's hint on folders; the first records of a new folder
  // the hint on filling them in.
  const std::vector<QString>& hints = TipsTable().StatusHints;
  ASSERT_GT(hints.size(), 5u);
  const int32_t shown = e.RootNow.id;
  answers_.Add(Answer::Cancel());
  EXPECT_FALSE(window_->AskNewFolder());
  EXPECT_EQ(e.RootNow.id, shown);
  EXPECT_EQ(StatusBar().StatusText, hints[4]);
  StatusBar().StatusText.clear();
  answers_.Add(Answer::Text("Bookings"));
  ASSERT_TRUE(window_->AskNewFolder());
  const int32_t bookings = e.RootNow.id;
  EXPECT_NE(bookings, shown);
  EXPECT_EQ(e.RootNow.name, "Bookings");
  EXPECT_TRUE(tree.Exists(FolderNodeKey(bookings)));
  EXPECT_EQ(StatusBar().StatusText, hints[4]);
  EXPECT_EQ(StatusBar().StatusCountdown, 100);
  {
    const auto editor = Hosts().editNewRecord;
    Hosts().editNewRecord = nullptr;  // made without its window
    for (int i = 0; i < 3; ++i) {
      StatusBar().StatusText.clear();
      ASSERT_TRUE(window_->AddRecordOfForm(e.FormTable[1].id));
      EXPECT_EQ(StatusBar().StatusText, i < 2 ? hints[5] : QString()) << "records: " << i + 1;
    }
    Hosts().editNewRecord = editor;
  }

  // Renames refuse separator characters, say so and keep the name.
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->RenameFolder(bookings, std::string("Bad\x08name")));
  ASSERT_FALSE(answers_.Log().empty());
  EXPECT_EQ(answers_.Log().back().text, txtGet(2675, 2));
  EXPECT_TRUE(window_->RenameFolder(bookings, "  Bookings 2027 "));
  EXPECT_EQ(tree.Node(FolderNodeKey(bookings))->text(0), "Bookings 2027");

  // Delete moves the folder into the recycle bin, also while the database is shared (a
  // move as any other); inside the bin it deletes for good, which waits for the database
  // held alone: nothing is destroyed.
  e.NetMode = 1;
  ASSERT_TRUE(window_->DeleteCurrentFolder());
  EXPECT_FALSE(tree.Exists(FolderNodeKey(bookings)) && tree.Node(FolderNodeKey(bookings))->parent() == nullptr);
  EXPECT_TRUE(IsFolderWithin(bookings, e.HeadData.recycleBinId));
  window_->frSetRoot(bookings, 0, false);
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->DeleteCurrentFolder());
  EXPECT_EQ(answers_.Log().back().text, txtGet(1850, 2));
  EXPECT_EQ(answers_.Log().back().style, 64);
  e.NetMode = 0;
  EXPECT_TRUE(e.neIsRootElement(bookings));

  // Held alone, inside the bin it asks first.
  answers_.Add(Answer::Press(platform::dialogs::kNo));
  EXPECT_FALSE(window_->DeleteCurrentFolder());
  EXPECT_TRUE(e.neIsRootElement(bookings));
  answers_.Add(Answer::Press(platform::dialogs::kYes));
  EXPECT_TRUE(window_->DeleteCurrentFolder());
  EXPECT_FALSE(e.neIsRootElement(bookings));

  // The recycle bin itself is never deleted: the user is told so, as information.
  window_->frSetRoot(e.HeadData.recycleBinId, 0, false);
  answers_.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(window_->DeleteCurrentFolder());
  EXPECT_EQ(answers_.Log().back().text, txtGet(520));
  EXPECT_EQ(answers_.Log().back().style & 0x70, kMbInformation);
}


// A text dropped on the shown record goes through the form's parser, whose action runs for
// the main window: an action that switches the form's part switches the main window's.
TEST_F(AttachmentsTest, AParserActionOfADroppedTextRunsForTheMainWindow) {
  StartWithSample();
  window_->show();
  QApplication::processEvents();
  Engine& e = Eng();
  ASSERT_EQ(window_->FormFormPart, 0);
  std::string parser;
  for (const auto& [key, value] : std::initializer_list<std::pair<const char*, std::string>>{
           {"id", "1"}, {"name", "Part switch"}, {"form_id", std::to_string(e.RecordNow.formId)},
           {"kw_good", "Switch:"}, {"field_n", "0"}, {"act_use", "1"}, {"act_value", BuildActionString("tabnext", {})}})
    ParSet(parser, key, value);
  DatabaseHead& h = e.HeadData;
  h.parsers[static_cast<size_t>(h.parserCount)] = parser;
  ++h.parserCount;
  QMimeData data;
  data.setText(QStringLiteral("Switch: on"));
  EXPECT_TRUE(DropOn(*c().MainPic, data));
  EXPECT_EQ(window_->FormFormPart, 1);
}

}  // namespace
}  // namespace qen::test
