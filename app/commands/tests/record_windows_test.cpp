// Pooled record windows, nested windows of the same form, and the change links kept
// around each window.
#include <QDialog>

#include "app/commands/main_window_states.h"
#include "app/commands/record_windows.h"
#include "app/commands/tests/commands_test_support.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;

// A record window of the forms at run time as the pool sees it.
class TestRecordWindow : public RecordWindow {
 public:
  explicit TestRecordWindow(std::vector<TestRecordWindow*>& alive) : alive_(alive) { alive_.push_back(this); }
  ~TestRecordWindow() override { alive_.erase(std::find(alive_.begin(), alive_.end(), this)); }
  bool InitRecsEdit(const std::vector<int32_t>& ids, int32_t firstId) override {
    rebuilt += FormInitDone ? 0 : 1;
    FormInitDone = true;
    shownIds = ids;
    return Eng().neIsRecordElement(firstId);
  }
  QDialog& Window() override { return dialog; }
  QDialog dialog;
  int rebuilt = 0;
  std::vector<int32_t> shownIds;

 private:
  std::vector<TestRecordWindow*>& alive_;
};

class RecordWindowsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    ResetRecordWindows();
    CHosts().createRecordWindow = [this] { return std::make_unique<TestRecordWindow>(alive_); };
    CHosts().flushFieldChanges = [this] { ++flushes_; };
    folder_ = MakeFolder(kTopFolderId, "Rooms");
    r1_ = MakeRecord(folder_, {});
    r2_ = MakeRecord(folder_, {});
  }
  void TearDown() override {
    ResetRecordWindows();
    ChangeLinkTable.clear();
    CommandsTest::TearDown();
  }
  std::vector<TestRecordWindow*> alive_;
  int flushes_ = 0;
  int32_t folder_ = 0, r1_ = 0, r2_ = 0;
};

TEST_F(RecordWindowsTest, TheSameFormReusesItsWindow) {
  QWidget caller;
  std::vector<QDialog*> shown;
  for (int i = 0; i < 2; ++i) script_.Add(Answer::Modal(1, [&shown](QDialog& d) { shown.push_back(&d); }));
  OpenRecordWindow(&caller, DbRecord{}, {r1_, r2_}, r2_);
  OpenRecordWindow(&caller, DbRecord{}, {r1_}, r1_);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shown[1]);
  EXPECT_EQ(alive_.size(), 1u);  // the fallbacks are gone, the pooled window stays
  EXPECT_EQ(PooledRecordWindow(0)->FormInitDone, true);
  EXPECT_EQ(static_cast<TestRecordWindow*>(PooledRecordWindow(0))->rebuilt, 1);
  EXPECT_EQ(ActiveHostWindow(), &caller);
  EXPECT_EQ(flushes_, 2);

  // After the designer the window builds its form anew.
  EnterDesignMode();
  script_.Add(Answer::Modal(1));
  OpenRecordWindow(&caller, DbRecord{}, {r1_}, r1_);
  EXPECT_EQ(static_cast<TestRecordWindow*>(PooledRecordWindow(0))->rebuilt, 2);

  // Nothing to show: not even the queued changes are applied.
  OpenRecordWindow(&caller, DbRecord{}, {}, 0);
  EXPECT_EQ(flushes_, 3);
}

TEST_F(RecordWindowsTest, ANestedWindowOfTheSameFormIsItsOwnAndTheLinksComeBack) {
  QWidget caller;
  ChangeLinkTable = {ChangeLink{5, {6, 7}}};
  QDialog* outer = nullptr;
  QDialog* inner = nullptr;
  script_.Add(Answer::Modal(1, [&](QDialog& d) {
    outer = &d;
    EXPECT_EQ(ActiveHostWindow(), &d);
    EXPECT_EQ(RecordWindowDepth(), 1);
    EXPECT_EQ(ModalRecordWindowCount(0), 1);
    ChangeLinkTable = {ChangeLink{9, {10}}};  // the outer record's own links
    script_.Add(Answer::Modal(1, [&](QDialog& d2) {
      inner = &d2;
      EXPECT_EQ(RecordWindowDepth(), 2);
      ChangeLinkTable.clear();
      ChangeLinkTable.push_back(ChangeLink{1, {2}});
    }));
    OpenRecordWindow(&d, DbRecord{}, {r2_}, r2_);
    EXPECT_EQ(alive_.size(), 2u);  // the nested window was deleted after it closed
    EXPECT_EQ(ActiveHostWindow(), &d);
    ASSERT_EQ(ChangeLinkTable.size(), 1u);
    EXPECT_EQ(ChangeLinkTable[0].referencedId, 9);
  }));
  OpenRecordWindow(&caller, DbRecord{}, {r1_}, r1_);
  EXPECT_NE(outer, inner);
  ASSERT_EQ(ChangeLinkTable.size(), 1u);
  EXPECT_EQ(ChangeLinkTable[0].fieldIds, (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(RecordWindowDepth(), 0);
  EXPECT_EQ(ModalRecordWindowCount(0), 0);
}

TEST_F(RecordWindowsTest, RecordsThatCannotBeShown) {
  QWidget caller;
  ChangeLinkTable = {ChangeLink{5, {6}}};
  // Not a record: the window refuses, nothing shows, the links stay.
  OpenRecordWindow(&caller, DbRecord{}, {folder_}, folder_);
  EXPECT_EQ(ChangeLinkTable.size(), 1u);
  // A record whose form has left the forms table: no window at all.
  DbRecord r = Record(r1_);
  r.formId = 999;
  ASSERT_TRUE(Eng().neWriteRecord(r));
  Eng().neRefreshCachedRecord(r1_);
  const size_t before = alive_.size();
  OpenRecordWindow(&caller, DbRecord{}, {r1_}, r1_);
  EXPECT_EQ(alive_.size(), before);
  EXPECT_EQ(ModalRecordWindowCount(-1), 0);
  EXPECT_EQ(GetRecordWindow(-1, nullptr), nullptr);
  EXPECT_EQ(GetRecordWindow(33, nullptr), nullptr);
}

}  // namespace
}  // namespace qen::test
