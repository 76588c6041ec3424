// The integrity check and the folder restore on databases that our own writer damaged;
// the restore is also killed at each of its steps and the file reopened.
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "app/core/hosts.h"
#include "app/core/property_string.h"
#include "platform/ui/tab_strip.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/properties/db_maintenance.h"
#include "app/properties/db_props.h"
#include "app/properties/db_props_controls.h"
#include "app/properties/tests/properties_fixture.h"
#include "platform/ui/form_controls.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::kNo;
using platform::dialogs::kOk;
using platform::dialogs::kYes;

class MaintenanceTest : public PropertiesTest {
 protected:
  void SetUp() override {
    PropertiesTest::SetUp();
    Engine& e = Eng();
    e.HeadData.filePath = path_;
    // A sub-folder of the top folder with two good records, one listed record whose
    // element is not a readable record, and a record in the top folder.
    RootRecord sub;
    e.neInitRoot(sub, 0);
    e.neCreateElement(subId_, kFolderTypeWord);
    ASSERT_GT(subId_, 0);
    sub.id = subId_;
    sub.parentId = kTopFolderId;
    sub.name = "Guests";
    for (int i = 0; i < 2; ++i) good_.push_back(MakeRecord(subId_, "guest " + std::to_string(i)));
    Bytes garbage;
    // Its own id, then five fields claimed, the bytes of none of them there.
    int32_t next = 0;
    ffProGetElN(&next);
    garbage.I32(kRecordTypeWord).I32(next).I32(1).I32(3).I16(5).Raw(std::vector<uint8_t>(6, 0xEE));
    damagedId_ = CreateRaw(garbage.data());
    ASSERT_EQ(damagedId_, next);
    damagedBytes_ = ReadRaw(damagedId_);
    sub.recordIds = {good_[0], damagedId_, good_[1]};
    ASSERT_TRUE(e.neWriteRoot(subId_, sub));
    topRecord_ = MakeRecord(kTopFolderId, "at the top");
    good_.push_back(topRecord_);
    RootRecord top;
    ASSERT_TRUE(e.neReadRoot(kTopFolderId, top));
    top.subFolderIds.push_back(subId_);
    top.recordIds.push_back(topRecord_);
    ASSERT_TRUE(e.neWriteRoot(kTopFolderId, top));
    e.neResetState();
  }

  static int32_t MakeRecord(int32_t folderId, const std::string& name) {
    DbRecord r;
    r.folderId = folderId;
    r.formId = Eng().FormTable[1].id;
    StoreFieldValue(r, 1, name);
    EXPECT_TRUE(Eng().neCreateRecordElement(r));
    return r.id;
  }

  // The record ids reachable from the top folder through the tree.
  static std::set<int32_t> Reachable() {
    std::set<int32_t> ids;
    std::vector<int32_t> todo = {kTopFolderId};
    std::set<int32_t> seen;
    while (!todo.empty()) {
      const int32_t id = todo.back();
      todo.pop_back();
      if (!seen.insert(id).second) continue;
      RootRecord f;
      if (!Eng().neReadRoot(id, f)) continue;
      ids.insert(f.recordIds.begin(), f.recordIds.end());
      todo.insert(todo.end(), f.subFolderIds.begin(), f.subFolderIds.end());
    }
    return ids;
  }

  int32_t subId_ = 0, damagedId_ = 0, topRecord_ = 0;
  std::vector<int32_t> good_;
  std::vector<uint8_t> damagedBytes_;
};

TEST_F(MaintenanceTest, TheCheckMendsRecordsButNeverWritesOverAnUnreadableOne) {
  Engine& e = Eng();
  DbRecord r;
  e.neLoadYqRec(good_[1], r, true);
  std::string attachments;
  ParSet(attachments, "filen", "-1");
  StoreFieldValue(r, -10, attachments);
  r.folderId = 999;
  ASSERT_TRUE(e.neWriteRecord(r));
  e.neResetState();

  answers_.Add(Answer::Press(kNo));
  EXPECT_FALSE(RunIntegrityCheck().ran);
  EXPECT_EQ(BoxTexts().size(), 1);

  // The store's own check reports its start and end in boxes of its own.
  answers_.Add(Answer::Press(kYes));
  for (int i = 0; i < 7; ++i) answers_.Add(Answer::Press(kOk));
  const IntegrityResult result = RunIntegrityCheck();
  EXPECT_EQ(result.attachmentRepairs, 1);
  EXPECT_EQ(result.folderRepairs, 1);
  EXPECT_EQ(result.unreadable, std::vector<int32_t>{damagedId_});
  QStringList boxes = BoxTexts().mid(1);
  ASSERT_EQ(boxes.size(), 8);
  EXPECT_TRUE(boxes[1].startsWith("ffCheckWholeFile") && boxes[2].startsWith("ffCheckWholeFile"));
  boxes.remove(1, 2);
  EXPECT_EQ(boxes[1], "Continue checking DB...");
  // The sub-folder's records in list order: the first is fine, the unreadable one is
  // passed over, both repairs of the last (attachments first); then one box names the
  // unreadable record.
  EXPECT_EQ(boxes[2], QStringLiteral("12Attachemnts <0 fixed for rec %1").arg(good_[1]));
  EXPECT_EQ(boxes[3], QStringLiteral("12Incorrect Root ID for records with ID %1. Fixed.").arg(good_[1]));
  EXPECT_EQ(boxes[4], txtGet(439, 2) + QString::number(damagedId_));
  EXPECT_EQ(boxes[5], "Check Done");
  EXPECT_EQ(ReadRaw(damagedId_), damagedBytes_) << "the unreadable element is as it was";
  e.neResetState();
  e.neLoadYqRec(good_[1], r, true);
  EXPECT_EQ(r.folderId, subId_);
  EXPECT_EQ(ParGetNum(GetRecordField(r, -10), "filen"), 0);

  // A clean database: the question, the continue box and "Check Done".
  // (Plus the summary for the unreadable record, still there.)
  answers_.Add(Answer::Press(kYes));
  for (int i = 0; i < 5; ++i) answers_.Add(Answer::Press(kOk));
  const IntegrityResult again = RunIntegrityCheck();
  EXPECT_EQ(again.attachmentRepairs + again.folderRepairs, 0);
}

TEST_F(MaintenanceTest, TheRestoreGathersChosenRecordsIntoANewFolderUnderTheTop) {
  Engine& e = Eng();
  const int32_t n = [] {
    int32_t v = 0;
    ffProGetElN(&v);
    return v;
  }();
  bool ended = false;
  // Yes, yes to the first record, no to the second with 1 to skip (the damaged one), yes
  // to the last.
  answers_.Add(Answer::Press(kYes)).Add(Answer::Press(kYes)).Add(Answer::Press(kNo));
  answers_.Add(Answer::Modal(QDialog::Accepted, [](QDialog& dialog) {
    ui::DialogDriver::setField(dialog, QStringLiteral("Text1"), QStringLiteral("1"));
  }));
  answers_.Add(Answer::Press(kYes));
  const RestoreResult r = RunFolderRestore({}, [&] { ended = true; });
  ASSERT_TRUE(r.ran);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(r.backupPath)));
  EXPECT_GE(r.newFolderId, n) << "a fresh element, never one that exists";
  EXPECT_EQ(r.restored, (std::vector<int32_t>{good_[0], topRecord_}));
  EXPECT_FALSE(e.storeOpen());

  e.OpenStoreFile(path_);
  e.ResetTables();
  ASSERT_TRUE(e.neLoadHead());
  RootRecord top, folder;
  ASSERT_TRUE(e.neReadRoot(kTopFolderId, top));
  EXPECT_EQ(top.subFolderIds, std::vector<int32_t>{r.newFolderId});
  EXPECT_TRUE(top.recordIds.empty());
  ASSERT_TRUE(e.neReadRoot(r.newFolderId, folder));
  EXPECT_EQ(folder.recordIds, r.restored);
  EXPECT_EQ(folder.parentId, kTopFolderId);
  DbRecord rec;
  e.neLoadYqRec(good_[0], rec, true);
  EXPECT_EQ(rec.folderId, r.newFolderId);
  EXPECT_EQ(GetRecordField(rec, 1), "guest 0");
  EXPECT_EQ(ReadRaw(damagedId_), damagedBytes_);
  ReadRaw(subId_);
  EXPECT_FALSE(ReadRaw(subId_).empty()) << "old folders stay in the file";
}

TEST_F(MaintenanceTest, TheRestoreButtonEndsTheProgramThroughItsClosingRoad) {
  struct CountingClose : ProgramCloseHost {
    int calls = 0;
    bool CloseProgram() override {
      ++calls;
      return true;
    }
  } close;
  SetProgramCloseHost(&close);
  answers_.Add(Answer::Modal(QDialog::Rejected, [this](QDialog& dialog) {
    auto& props = dynamic_cast<DBProps&>(dialog);
    answers_.Add(Answer::Press(kYes));  // the advanced tab's warning
    props.controls().MainTab->setSelectedIndex(2);
    answers_.Add(Answer::Press(kYes)).Add(Answer::Press(kYes)).Add(Answer::Press(kYes)).Add(Answer::Press(kYes));
    answers_.Add(Answer::Press(kOk)).Add(Answer::Press(kYes)).Add(Answer::Press(kOk));
    props.controls().RestoreButt->click();
    EXPECT_TRUE(props.EndProgramRequested());
  }));
  ShowDBProps(2);
  SetProgramCloseHost(nullptr);
  EXPECT_EQ(close.calls, 1);
  EXPECT_TRUE(Eng().NoDatabaseOpen);
  EXPECT_FALSE(Eng().storeOpen());
}

TEST_F(MaintenanceTest, ARestoreKilledAtAnyStepLosesNothing) {
  Engine& e = Eng();
  e.CloseStoreFile();
  const std::set<int32_t> wanted(good_.begin(), good_.end());
  // Steps as they come: backup, folder created, three records written, folder, top; and
  // the end of the program after the last.
  for (int killAt = 1; killAt <= 8; ++killAt) {
    const std::string copy = Path("kill" + std::to_string(killAt) + ".qen");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path_), QString::fromStdString(copy)));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      e.OpenStoreFile(copy);
      e.ResetTables();
      if (!e.neLoadHead() || !e.neLoadAllFR(true)) _exit(10);
      e.HeadData.filePath = copy;
      e.CurrentUserIndex = 0;
      platform::dialogs::ScriptedAnswers script;
      // Yes to the restore and to each record; the unreadable one brings the engine's
      // damage box and, at the end, the summary.
      script.Add(Answer::Press(kYes)).Add(Answer::Press(kYes)).Add(Answer::Press(kYes)).Add(Answer::Press(kYes));
      script.Add(Answer::Press(kOk)).Add(Answer::Press(kYes)).Add(Answer::Press(kOk));
      int steps = 0;
      RunFolderRestore([&](RestoreStep) {
        if (++steps == killAt) _exit(0);
      }, [] { _exit(0); });
      _exit(11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The store may say that it removed the remains of the interrupted write.
    platform::dialogs::ScriptedAnswers reopen;
    reopen.Add(Answer::Press(kOk)).Add(Answer::Press(kOk));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "kill at " << killAt << ": " << status;
    e.OpenStoreFile(copy);
    e.ResetTables();
    ASSERT_TRUE(e.neLoadHead()) << killAt;
    const std::set<int32_t> reachable = Reachable();
    RootRecord top;
    ASSERT_TRUE(e.neReadRoot(kTopFolderId, top));
    // Until the top folder's write the old tree stands whole; from it on, the new one.
    EXPECT_EQ(top.subFolderIds.size(), killAt >= 7 ? 1u : 2u) << killAt;
    for (int32_t id : wanted) {
      EXPECT_TRUE(reachable.count(id)) << "record " << id << " lost after a kill at step " << killAt;
      DbRecord rec;
      e.neLoadYqRec(id, rec, true);
      EXPECT_FALSE(e.LastRecordDamaged) << id;
      EXPECT_FALSE(GetRecordField(rec, 1).empty()) << id;
    }
    EXPECT_EQ(ReadRaw(damagedId_), damagedBytes_) << killAt;
    e.CloseStoreFile();
  }
  e.OpenStoreFile(path_);
}

}  // namespace
}  // namespace qen::test
