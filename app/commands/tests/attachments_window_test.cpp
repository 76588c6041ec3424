// The attachments window over a record with stored files.
#include <QFileInfo>

#include <functional>
#include <QLabel>

#include "app/commands/attachments_window.h"
#include "app/commands/tests/commands_test_support.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/attachments.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "platform/ui/form_controls.h"
#include "platform/ui/tree_view.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// Gives each test a record with three stored files whose source paths differ in kind: a Windows
// path, a Unix path and one that climbs out of its folder. The list is kept in field -10 as
// numbered keys, file0id, file0size and so on, with the count under filen. Opening a document is
// replaced by a hook that notes the path, so no outside program starts.
class AttachmentsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    const int32_t folder = MakeFolder(kTopFolderId, "Rooms");
    record_ = MakeRecord(folder, {});
    const std::vector<std::pair<std::string, std::string>> files = {
        {"C:\\Guests\\contract.txt", std::string(1536, 'c')},
        {"/home/anna/photo.jpg", std::string(100, 'p')},
        {"..\\..\\evil.sh", "#!/bin/sh\necho hi\n"}};
    std::string props;
    for (size_t n = 0; n < files.size(); ++n) {
      const int32_t id = MakeStoredFile(files[n].second);
      ids_.push_back(id);
      const std::string k = "file" + std::to_string(n);
      ParSet(props, k + "id", std::to_string(id));
      ParSet(props, k + "addedfrom", files[n].first);
      ParSet(props, k + "size", std::to_string(files[n].second.size()));
      ParSet(props, k + "modified", "2026-12-01 10:00:00");
    }
    // The count has to match the numbered entries written by the loop.
    ParSet(props, "filen", "3");
    DbRecord r = Record(record_);
    StoreFieldValue(r, -10, props);
    ASSERT_TRUE(Eng().neWriteRecord(r));
    // The cached copy and RecordNow were taken before this write, so both are renewed for the
    // window to see the attachments.
    Eng().neRefreshCachedRecord(record_);
    Eng().RecordNow = Record(record_);
    CHosts().openDocument = [this](const QString& path) {
      opened_.push_back(path);
      return true;
    };
  }
  // Clears first, so rows is the whole selection afterwards. The list has to be filled before,
  // since each row is used without a null check.
  static void Select(AttForm& form, const std::vector<int>& rows) {
    form.AttList->clearSelection();
    for (int row : rows) form.AttList->topLevelItem(row)->setSelected(true);
  }
  std::string Props() const { return GetRecordField(Record(record_), -10); }

  int32_t record_ = 0;
  std::vector<int32_t> ids_;
  std::vector<QString> opened_;
};

TEST(AttachmentNamesTest, SizesNamesAndRunnableTypes) {
  EXPECT_EQ(AttachmentSizeKb(1536), "1.5");
  // 100 / 1024 is about 0.098 and gives "0", so a small file is not rounded up to 0.1; 2048 gives
  // "2" without a decimal part.
  EXPECT_EQ(AttachmentSizeKb(100), "0");
  EXPECT_EQ(AttachmentSizeKb(2048), "2");
  EXPECT_EQ(AttachmentFileName("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(AttachmentFileName("..\\..\\evil.txt"), "evil.txt");
  // Both kinds of slash separate folders. A path that ends in a separator or in "..", or a name
  // with a line break, leaves no usable name and gives an empty string.
  EXPECT_EQ(AttachmentFileName("/x/../"), "");
  EXPECT_EQ(AttachmentFileName("a/.."), "");
  EXPECT_EQ(AttachmentFileName("bad\nname"), "");
  // Windows types count as well as Unix ones, and the case of the extension does not matter.
  for (const char* runnable : {"x.sh", "run.desktop", "setup.exe", "tool.py", "a.BAT"}) EXPECT_TRUE(MayRunCode(runnable)) << runnable;
  for (const char* plain : {"photo.jpg", "contract.txt", "notes.pdf"}) EXPECT_FALSE(MayRunCode(plain)) << plain;
}

TEST_F(AttachmentsTest, ListAndTable) {
  AttForm form;
  form.FillAttachmentList();
  ASSERT_EQ(form.AttList->ItemCount(), 3);
  EXPECT_EQ(form.AttList->topLevelItem(0)->text(0), "contract.txt");
  // The sizes add up to 1536 + 100 + 18 = 1654 bytes, which is about 1.6 Kb.
  EXPECT_EQ(form.TotalLab->text(), txtGet(1116, 3) + "1.6 Kb");
  // isHidden() is asked because the form has not been shown yet, and isVisible() would be false
  // for each of its children.
  EXPECT_FALSE(form.DelButt->isHidden());
  // Switching to the table twice shows that its columns are set up anew and do not pile up: there
  // are still 4.
  form.ViewOpt2->setValue(true);
  form.ViewOpt1->setValue(true);
  form.ViewOpt2->setValue(true);
  EXPECT_EQ(form.AttList->columnCount(), 4);
  EXPECT_EQ(form.AttList->topLevelItem(0)->text(2), "1.5");
  EXPECT_EQ(form.AttList->topLevelItem(0)->text(1), "C:\\Guests");
  saveGallery(form, "AttForm", "table");
  form.ViewOpt1->setValue(true);
  saveGallery(form, "AttForm");
}

// Answering No leaves the list as it was; answering Yes removes rows 0 and 2 together with their
// stored files. The photo that remains moves from the file1 keys to the file0 keys, because the
// entries are numbered without gaps.
TEST_F(AttachmentsTest, DeleteWritesTheListFirstAndNeedsEditRights) {
  AttForm form;
  form.FillAttachmentList();
  Select(form, {0, 2});
  script_.Add(Answer::Press(platform::dialogs::kNo));
  form.DelButt_Click();
  EXPECT_EQ(ParGet(Props(), "filen"), "3");
  script_.Add(Answer::Press(platform::dialogs::kYes));
  form.DelButt_Click();
  const std::string props = Props();
  EXPECT_EQ(ParGet(props, "filen"), "1");
  EXPECT_EQ(ParGet(props, "file0id"), std::to_string(ids_[1]));
  EXPECT_EQ(ParGet(props, "file0addedfrom"), "/home/anna/photo.jpg");
  EXPECT_FALSE(Eng().neIsFileElement(ids_[0]));
  EXPECT_TRUE(Eng().neIsFileElement(ids_[1]));
  EXPECT_FALSE(Eng().neIsFileElement(ids_[2]));
  EXPECT_EQ(form.AttList->ItemCount(), 1);

  // A user who may only read the record: no button, and the handler refuses too.
  Engine& e = Eng();
  // Replaces all groups and users by one of each and makes that user the current one. The two
  // counts are kept beside the vectors and have to be set with them.
  e.Groups.clear();
  e.Groups.push_back(DbGroup{"", 20, 1, "Readers", ""});
  e.Users.clear();
  e.Users.push_back(DbUser{1, "", 20, 30, "reader", "", "", false});
  e.groupCount = e.userCount = 1;
  e.CurrentUserIndex = 0;
  form.FillAttachmentList();
  EXPECT_TRUE(form.DelButt->isHidden());
  // The hidden button cannot be clicked by a user, so the handler is called directly. It has to
  // show a message, answered here, and leave both the list and the stored file alone.
  Select(form, {0});
  script_.Add(Answer::Press(1));
  form.DelButt_Click();
  EXPECT_EQ(ParGet(Props(), "filen"), "1");
  EXPECT_TRUE(Eng().neIsFileElement(ids_[1]));
  e.CurrentUserIndex = -1;
}

TEST_F(AttachmentsTest, OpenGoesThroughAPrivateCopyAndAsksForRunnableTypes) {
  AttForm form;
  form.FillAttachmentList();
  Select(form, {0, 2});
  script_.Add(Answer::Press(platform::dialogs::kNo));  // the shell script: not opened
  form.OpenButt_Click();
  ASSERT_EQ(opened_.size(), 1u);
  const QFileInfo copy(opened_[0]);
  // The copy keeps the extension but not the attachment's name. The number is not the row either:
  // below, row 2 alone becomes att0.sh.
  EXPECT_EQ(copy.fileName(), "att0.txt");
  EXPECT_EQ(copy.absolutePath() + "/", GetTempFolder());
  EXPECT_EQ(copy.size(), 1536);
  // The masked bits have to be all clear: the owner may not execute the copy, and neither the
  // group nor others may read it. The folder around it must likewise be closed to others.
  EXPECT_EQ(QFile::permissions(opened_[0]) & (QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(QFileInfo(GetTempFolder()).absoluteFilePath()).permissions() &
                (QFileDevice::ReadOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());
  // Refusing the question means that no copy is written at all, not just that none is opened.
  EXPECT_FALSE(QFileInfo::exists(GetTempFolder() + "att0.sh"));
  script_.Add(Answer::Press(platform::dialogs::kYes));
  Select(form, {2});
  form.OpenButt_Click();
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(QFileInfo(opened_[1]).fileName(), "att0.sh");
  // The copies lie in the program's temp folder and not in a QTemporaryDir, so the test deletes
  // them itself.
  QFile::remove(opened_[0]);
  QFile::remove(opened_[1]);
}

// A copy opened from the window and changed in its program is offered for storing back into
// the record, as one opened from the Record menu is; a copy left unchanged is not.
TEST_F(AttachmentsTest, AnOpenedCopyChangedInItsProgramIsStoredBack) {
  AttForm form;
  form.FillAttachmentList();
  Select(form, {0, 1});
  form.OpenButt_Click();
  ASSERT_EQ(opened_.size(), 2u);
  // Checked twice because a change is stored on the second check after it is made; one check alone
  // would not show that the untouched copies stay quiet.
  EXPECT_EQ(CheckOpenAttachmentsForChanges(), 0) << "an unchanged copy is stored back";
  EXPECT_EQ(CheckOpenAttachmentsForChanges(), 0) << "an unchanged copy is stored back";
  {
    // The inner block closes the file, so the new content is on disk before the next check.
    QFile edited(opened_[0]);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write("signed contract");
  }
  EXPECT_EQ(CheckOpenAttachmentsForChanges(), 0) << "the file is given a tick to settle";
  script_.Add(Answer::Press(platform::dialogs::kYes));
  // The first check after the edit only notices the change; this one asks and stores the file. The
  // count is 1 because the second opened copy was left as it was.
  EXPECT_EQ(CheckOpenAttachmentsForChanges(), 1) << "the changed copy is not offered for storing back";
  std::string stored;
  // Read back under the old id: storing replaces the content of the same file element, so the
  // attachment list still points to it.
  ParSet(stored, "file_id", std::to_string(ids_[0]));
  const std::vector<uint8_t> bytes = Eng().neReadFileValueBytes(stored);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "signed contract");
  for (const QString& path : opened_) QFile::remove(path);
}

TEST_F(AttachmentsTest, SaveKeepsOnlyThePlainNameInsideTheChosenFolder) {
  QTemporaryDir target;
  // This is where "..\..\evil.sh" would end up if it were followed from target/Attaches: two steps
  // up lead to the folder that holds target.
  const QString outside = QFileInfo(target.path()).absolutePath() + "/evil.sh";
  AttForm form;
  form.FillAttachmentList();
  Select(form, {0, 2});
  // The last part of the chosen path, "Attaches", names neither file; both are written into the
  // folder in front of it under their own plain names.
  script_.Add(Answer::Text(target.filePath("Attaches")));
  form.SaveButt_Click();
  EXPECT_TRUE(QFileInfo::exists(target.filePath("contract.txt")));
  EXPECT_TRUE(QFileInfo::exists(target.filePath("evil.sh")));
  EXPECT_FALSE(QFileInfo::exists(outside));
  // An existing file is replaced only on Yes.
  script_.Add(Answer::Text(target.filePath("Attaches"))).Add(Answer::Press(platform::dialogs::kNo));
  Select(form, {0});
  QFile f(target.filePath("contract.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Four bytes against the 1536 of the stored contract, so the size alone tells whether the file
  // was replaced.
  f.write("mine");
  f.close();
  form.SaveButt_Click();
  EXPECT_EQ(QFileInfo(target.filePath("contract.txt")).size(), 4);
}

// An attachment that bears the database file's own name or its redo log's, saved into the
// database's folder, through the window and through the stored-file copy under its own name:
// neither file is replaced or made (answering Yes to replacing it included), and the user is
// told why.
TEST_F(AttachmentsTest, AnAttachmentIsNeverSavedOverTheOpenDatabaseFile) {
  const QFileInfo database(QString::fromStdString(path_));
  const QString redo = database.absoluteFilePath() + "-redo";
  // A missing file reads as empty, just like an empty one, which is why the existence of the redo
  // log is compared separately.
  const auto bytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  for (const QString& name : {database.fileName(), database.fileName() + "-redo"}) {
    SCOPED_TRACE(name.toStdString());
    std::string props = Props();
    // Renames the second attachment, row 1 with ids_[1], to the database file's name in the first
    // round and to the redo log's in the second.
    ParSet(props, "file1addedfrom", "/home/anna/" + name.toStdString());
    DbRecord r = Record(record_);
    StoreFieldValue(r, -10, props);
    ASSERT_TRUE(Eng().neWriteRecord(r));
    Eng().neRefreshCachedRecord(record_);
    Eng().RecordNow = Record(record_);
    // Read after the record was written, since that write itself changes the database file.
    const QByteArray before = bytes(database.absoluteFilePath());
    ASSERT_FALSE(before.isEmpty());
    const bool redoWas = QFileInfo::exists(redo);
    const QByteArray redoBefore = bytes(redo);
    struct Road {
      const char* name;
      std::function<void(platform::dialogs::ScriptedAnswers&)> save;
    };
    const Road roads[] = {
        {"the window's Save",
         [&](platform::dialogs::ScriptedAnswers& script) {
           AttForm form;
           form.FillAttachmentList();
           Select(form, {1});
           script.Add(Answer::Text(database.absolutePath() + "/Attaches")).Add(Answer::Press(platform::dialogs::kYes));
           form.SaveButt_Click();
         }},
        {"a stored file copied under its own name",
         [&](platform::dialogs::ScriptedAnswers& script) {
           script.Add(Answer::Press(platform::dialogs::kYes));
           // An empty result means that no file was saved.
           EXPECT_EQ(neSaveFileElementToDisk(ids_[1], name.toStdString(), database.absolutePath().toStdString(), "old_names"),
                     "");
         }},
    };
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name);
      // A script of its own for each road, apart from the fixture's script_: a Yes that is not
      // asked for does not count as left over at teardown, and Texts() shows the messages of this
      // road alone.
      platform::dialogs::ScriptedAnswers script;  // every question answered Yes
      road.save(script);
      EXPECT_EQ(bytes(database.absoluteFilePath()), before);
      EXPECT_EQ(QFileInfo::exists(redo), redoWas);
      EXPECT_EQ(bytes(redo), redoBefore);
      EXPECT_NE(Texts(script).find("open database file"), std::string::npos) << Texts(script);
    }
  }
}

TEST_F(AttachmentsTest, DroppedFilesBecomeAttachments) {
  QTemporaryDir source;
  QFile f(source.filePath("menu.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Breakfast");
  f.close();
  AttForm form;
  form.FillAttachmentList();
  // The missing file is passed over without spoiling the other. The new attachment takes the next
  // number, file3, after file0 to file2, and its size is the 9 bytes of "Breakfast".
  form.FilesDropped({source.filePath("menu.txt"), source.filePath("missing.txt")});
  EXPECT_EQ(form.AttList->ItemCount(), 4);
  const std::string props = Props();
  EXPECT_EQ(ParGet(props, "filen"), "4");
  EXPECT_EQ(ParGet(props, "file3size"), "9");
  EXPECT_TRUE(Eng().neIsFileElement(ParGetNum(props, "file3id")));
}

}  // namespace
}  // namespace qen::test
