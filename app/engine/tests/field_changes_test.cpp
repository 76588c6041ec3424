// Storing field values, the right to change a record, and how a change reaches the
// window that shows the record (formula dependants, rules, grids), at once or queued.
#include <algorithm>

#include "app/core/property_string.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/tests/operations_fixture.h"
#include "app/formula/builtin_functions.h"
#include "app/formula/evaluator.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

// A window that shows one record and notes what propagation asked of it.
class RecordingHost final : public FormHostWindow {
 public:
  int32_t recordId = -1;
  std::vector<int32_t> shown;
  int reapplied = 0;
  int relRefreshes = 0;
  int rights = 0;
  int32_t FormRecordId() const override { return recordId; }
  int32_t FormFormIndex() const override { return 0; }
  void ShowElementValue(const DbRecord&, int32_t elementId) override { shown.push_back(elementId); }
  void ReapplyElementAccess(const DbRecord&) override { ++reapplied; }
  void RefreshRelGrids(const DbRecord&) override { ++relRefreshes; }
  void ApplyEditRights() override { ++rights; }
};

class FieldChangesTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    ChangeLinkTable.clear();
    FieldChangeBatch() = 0;
    FieldChangeQueue().clear();
    Eng().RecordLocks.clear();
    Eng().HeldRecordIds.clear();
    Hosts().refreshRecordRows = [this](const DbRecord& r, int32_t field) { rows_.push_back({r.id, field}); };
    UserForm& form = Eng().FormTable[1];
    FormElement a;
    a.id = 5;
    a.kind = kElText;
    ParSet(a.props, "onchange_updateother", "1");
    FormElement b;
    b.id = 6;
    b.kind = kElText;
    FormElement grid;
    grid.id = 9;
    grid.kind = kElRelatedGrid;
    ParSet(grid.props, "link_id", "3");
    FormElement other;
    other.id = 10;
    other.kind = kElRelatedGrid;
    ParSet(other.props, "link_id", "1");
    form.elements = {a, b, grid, other};
    form.elementCount = 4;
  }
  void TearDown() override {
    ActiveFormHost() = nullptr;
    ChangeLinkTable.clear();
    OperationsTest::TearDown();
  }
  std::vector<std::pair<int32_t, int32_t>> rows_;
};

TEST_F(FieldChangesTest, StoringKeepsTheIdsAscendingAndNeverAddsAnEmptyField) {
  struct Case {
    int32_t field;
    std::string value;
    int16_t index;
    std::vector<int32_t> ids;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {-50, "x", -2, {-50, -7, 3, 8}, {"x", "a", "b", "c"}},    // smaller than all: first
      {20, "x", -2, {-7, 3, 8, 20}, {"a", "b", "c", "x"}},      // larger than all: last
      {4, "x", -2, {-7, 3, 4, 8}, {"a", "b", "x", "c"}},        // in between
      {3, "", -2, {-7, 3, 8}, {"a", "", "c"}},                  // a stored field set empty stays
      {4, "", -2, {-7, 3, 8}, {"a", "b", "c"}},                 // an empty new field is not added
      {4, "x", -3, {-7, 3, 8}, {"a", "b", "c"}},                // other negative index: nothing
      {99, "x", 2, {-7, 3, 8}, {"a", "b", "x"}},                // a known position is overwritten
  };
  for (const Case& c : cases) {
    DbRecord r;
    r.fieldIds = {-7, 3, 8};
    r.values = {"a", "b", "c"};
    int16_t index = c.index;
    StoreFieldValue(r, c.field, c.value, index);
    EXPECT_EQ(r.fieldIds, c.ids) << c.field << " " << c.value;
    EXPECT_EQ(r.values, c.values) << c.field << " " << c.value;
  }
}

TEST_F(FieldChangesTest, SettingAValueAsksForTheRecordAndRefusesOneHeldByAnotherUser) {
  Engine& e = Eng();
  const int32_t id = MakeRecord(kTopFolderId, {{5, "old"}});
  DbRecord r = Record(id);
  // A logged-in user with full rights; the record held by another user.
  e.groupCount = 1;
  e.Groups.assign(1, DbGroup{});
  e.Groups[0].id = 1;
  e.Groups[0].accessLevel = 3;
  e.userCount = 2;
  e.Users.assign(2, DbUser{});
  e.Users[0].id = 1;
  e.Users[0].groupId = 1;
  e.Users[1].id = 2;
  e.Users[1].groupId = 1;
  e.CurrentUserIndex = 0;
  ASSERT_TRUE(e.neAddRecordLock(2, id));

  ScriptedAnswers script;
  // The same value: granted without asking, nothing shown.
  EXPECT_TRUE(SetFieldValue(r, 5, "old"));
  EXPECT_FALSE(r.changed);
  // Another value: refused with the message, nothing stored, nothing propagated.
  script.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(SetFieldValue(r, 5, "new"));
  EXPECT_EQ(GetRecordField(r, 5), "old");
  EXPECT_FALSE(r.changed);
  EXPECT_TRUE(rows_.empty());
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_FALSE(e.neIsRecordHeldHere(id));

  // Once the other user let go, the change is granted and the record is held here.
  ASSERT_TRUE(e.neRemoveRecordLock(id));
  EXPECT_TRUE(SetFieldValue(r, 5, "new"));
  EXPECT_EQ(GetRecordField(r, 5), "new");
  EXPECT_TRUE(r.changed);
  EXPECT_TRUE(e.neIsRecordHeldHere(id));
  EXPECT_EQ(e.neGetRecordLockHolder(id), 1);
  // A new field set to "" adds nothing but still counts as a change and propagates.
  r.changed = false;
  rows_.clear();
  EXPECT_TRUE(SetFieldValue(r, 6, ""));
  EXPECT_EQ(FindFieldIndex(r, 6), -1);
  EXPECT_TRUE(r.changed);
  ASSERT_EQ(rows_.size(), 1u);
  EXPECT_EQ(rows_[0].second, 6);
}

TEST_F(FieldChangesTest, AServingCopyRefusesARecordThatAClientHolds) {
  Engine& e = Eng();
  const int32_t id = MakeRecord(kTopFolderId, {{5, "old"}});
  DbRecord r = Record(id);
  e.NetMode = 1;
  ASSERT_TRUE(e.neAddRecordLock(7, id));  // a client's user
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  EXPECT_FALSE(SetFieldValue(r, 5, "new"));
  EXPECT_EQ(GetRecordField(r, 5), "old");
  EXPECT_EQ(script.Remaining(), 0);
  e.NetMode = 0;
}

TEST_F(FieldChangesTest, AChangeReachesFormulaDependantsOnceEvenInACycleAndReappliesRules) {
  const int32_t id = MakeRecord(kTopFolderId, {{5, "1"}});
  DbRecord r = Record(id);
  RecordingHost window;
  window.recordId = id;
  ActiveFormHost() = &window;
  // Field 6 reads 5 and 5 reads 6 (a cycle); field 9 (not shown here) reads 6.
  ChangeLinkTable = {{5, {6}}, {6, {5, 9}}};
  ASSERT_TRUE(SetFieldValue(r, 5, "2"));
  // 6 is recomputed; from 6 the walk meets 5 again and stops there.
  EXPECT_EQ(window.shown, std::vector<int32_t>({6}));
  EXPECT_EQ(window.reapplied, 1);  // field 5 says the other elements follow it
  EXPECT_FALSE(ChangeLinkSuspend);
  EXPECT_FALSE(FormulaBatchFlag);

  // A field without the update-other setting re-applies nothing; a record the window does
  // not show reaches only the grids.
  window.shown.clear();
  window.reapplied = 0;
  ChangeLinkTable = {{6, {5}}};
  ASSERT_TRUE(SetFieldValue(r, 6, "x"));
  EXPECT_EQ(window.shown, std::vector<int32_t>({5}));
  EXPECT_EQ(window.reapplied, 0);
  window.recordId = 999;
  window.shown.clear();
  rows_.clear();
  ASSERT_TRUE(SetFieldValue(r, 6, "y"));
  EXPECT_TRUE(window.shown.empty());
  EXPECT_EQ(rows_.size(), 1u);
}

TEST_F(FieldChangesTest, RelationAndAttachmentFieldsAlsoPropagateToWhatShowsThem) {
  const int32_t id = MakeRecord(kTopFolderId, {});
  DbRecord r = Record(id);
  ASSERT_TRUE(SetFieldValue(r, -33, "*12-3*"));
  // The link field, then the grid of slot 3 only (element 10 shows slot 1).
  EXPECT_EQ(rows_, (std::vector<std::pair<int32_t, int32_t>>{{id, -33}, {id, 9}}));
  rows_.clear();
  ASSERT_TRUE(SetFieldValue(r, -10, "filen=0"));
  EXPECT_EQ(rows_, (std::vector<std::pair<int32_t, int32_t>>{{id, -10}, {id, -41}}));
  rows_.clear();
  ASSERT_TRUE(SetFieldValue(r, 5, "z", true));  // no propagation asked
  EXPECT_TRUE(rows_.empty());
}

TEST_F(FieldChangesTest, WhileAScriptRunsChangesAreQueuedPerRecordAndFlushedOnce) {
  const int32_t a = MakeRecord(kTopFolderId, {});
  const int32_t b = MakeRecord(kTopFolderId, {});
  DbRecord ra = Record(a), rb = Record(b);
  RecordingHost window;
  window.recordId = a;
  ActiveFormHost() = &window;
  ChangeLinkTable = {{5, {6}}};
  FieldChangeBatch() = 1;
  ASSERT_TRUE(SetFieldValue(ra, 5, "1"));
  ASSERT_TRUE(SetFieldValue(rb, 5, "1"));
  ASSERT_TRUE(SetFieldValue(ra, 6, "2"));
  ASSERT_TRUE(SetFieldValue(ra, 5, "3"));
  ASSERT_EQ(FieldChangeQueue().size(), 2u);
  EXPECT_EQ(FieldChangeQueue()[0].record.id, a);
  EXPECT_EQ(FieldChangeQueue()[0].fieldIds, "5 6");
  EXPECT_EQ(GetRecordField(FieldChangeQueue()[0].record, 5), "3");  // the latest copy
  EXPECT_EQ(FieldChangeQueue()[1].record.id, b);
  EXPECT_TRUE(rows_.empty());
  EXPECT_TRUE(window.shown.empty());

  FlushFieldChanges();
  EXPECT_EQ(FieldChangeBatch(), 0);
  EXPECT_TRUE(FieldChangeQueue().empty());
  EXPECT_EQ(rows_.size(), 4u);  // 5 and 6 of a (6 also as 5's dependant), 5 of b
  EXPECT_EQ(window.shown, std::vector<int32_t>({6}));
  EXPECT_EQ(window.reapplied, 1);  // only the shown record's elements

  // A change for another window flushes the queue of the first one.
  RecordingHost second;
  second.recordId = b;
  FieldChangeBatch() = 1;
  ASSERT_TRUE(SetFieldValue(ra, 5, "4"));
  window.shown.clear();
  ActiveFormHost() = &second;
  ASSERT_TRUE(SetFieldValue(rb, 5, "4"));
  EXPECT_EQ(window.shown, std::vector<int32_t>({6}));
  ASSERT_EQ(FieldChangeQueue().size(), 1u);
  EXPECT_EQ(FieldChangeQueue()[0].record.id, b);
  FieldChangeQueue().clear();
  FieldChangeBatch() = 0;
}

TEST_F(FieldChangesTest, AQueueCollectedForAClosedWindowIsDropped) {
  const int32_t a = MakeRecord(kTopFolderId, {});
  DbRecord ra = Record(a);
  {
    RecordingHost window;
    window.recordId = a;
    ActiveFormHost() = &window;
    FieldChangeBatch() = 1;
    ASSERT_TRUE(SetFieldValue(ra, 5, "1"));
    ASSERT_EQ(FieldChangeQueue().size(), 1u);
  }
  EXPECT_EQ(ActiveFormHost(), nullptr);
  EXPECT_TRUE(FieldChangeQueue().empty());
  FlushFieldChanges();
  EXPECT_TRUE(rows_.empty());
}

}  // namespace
}  // namespace qen::test
