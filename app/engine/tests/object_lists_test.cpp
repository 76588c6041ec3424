// Timers, user functions and table sheets kept by the database head.
#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "platform/dialogs/dialogs.h"
#include "app/engine/object_lists.h"
#include "app/engine/tests/engine_fixture.h"

namespace qen::test {
namespace {

// Checks how the engine's lists grow, shrink and are offered for choice: timers, user functions,
// table sheets, and the forms, fields and record scopes shown in lists. The tests put counters and
// table entries straight into the engine that Eng() returns, call a free function working on that
// same engine, then read back its result or the changed tables. Timer, function and sheet slots
// count from 0, while the forms here sit in slots from 1. The field list tests share three forms,
// built anew before each test.
class ObjectListsTest : public EngineTest {};

TEST_F(ObjectListsTest, NewTimersAndFunctionsTakeTheNextIds) {
  Engine& e = Eng();
  // Starting at 7 keeps ids and slots apart: the timers get ids 7 and 8 in slots 0 and 1, and the
  // counter ends at 9.
  e.nextTimerId = 7;
  const int32_t first = AddTimer();
  const int32_t second = AddTimer();
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 8);
  EXPECT_EQ(e.timerCount, 2);
  EXPECT_EQ(e.nextTimerId, 9);
  const TimerEntry& t = e.TimerTable[1];
  EXPECT_EQ(ParGet(t.props, "per"), "1");
  EXPECT_EQ(ParGet(t.props, "per_sec"), "10");
  EXPECT_EQ(ParGet(t.props, "per_week"), "1111100");
  EXPECT_EQ(ParGet(t.props, "per_time"), "12:00:00");
  EXPECT_FALSE(t.enabled);
  EXPECT_EQ(FindTimerSlot(8), 1);
  EXPECT_EQ(FindTimerSlot(6), -1);

  e.nextUserFunctionId = 3;
  AddUserFunction();
  AddUserFunction();
  EXPECT_EQ(e.userFunctionCount, 2);
  EXPECT_EQ(e.UserFunctionTable[1].id, 4);
  EXPECT_EQ(e.nextUserFunctionId, 5);
  // The table can be longer than the count, so userFunctionCount tells how many entries are in
  // use, not size().
  EXPECT_GE(e.UserFunctionTable.size(), 5u);
}

TEST_F(ObjectListsTest, DeletingATableSheetMovesTheLaterOnesDown) {
  DatabaseHead& h = Eng().HeadData;
  h.sheets[0] = "a";
  h.sheets[1] = "b";
  h.sheets[2] = "c";
  h.sheetCount = 3;
  DeleteTableSheetAt(0);
  EXPECT_EQ(h.sheetCount, 2);
  EXPECT_EQ(h.sheets[0], "b");
  EXPECT_EQ(h.sheets[1], "c");
  DeleteTableSheetAt(1);  // the last one: only the count goes down
  EXPECT_EQ(h.sheetCount, 1);
  // The old text stays in the slot past the end, so readers must stop at sheetCount.
  EXPECT_EQ(h.sheets[1], "c");
  // An index past the count is ignored.
  DeleteTableSheetAt(5);
  EXPECT_EQ(h.sheetCount, 1);
}


// A form of each kind of field for the field lists: a text, a number, a label, a record
// link that shows a number field of another form, and a second form hidden from lists.
// As a form read from a file, the first keeps a spare element slot (id 0, no name) past
// its elements.
class FieldListsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine& e = Eng();
    e.HeadData.formCount = 3;
    e.FormTable[1] = UserForm{};
    e.FormTable[1].id = 1;
    e.FormTable[1].name = "Rooms";
    e.FormTable[2] = UserForm{};
    e.FormTable[2].id = 2;
    e.FormTable[2].name = "Hidden";
    e.FormTable[2].hiddenFromLists = 1;
    e.FormTable[3] = UserForm{};
    e.FormTable[3].id = 3;
    e.FormTable[3].name = "Prices";
    Add(3, 31, kElText, "Amount", {{"ttype", "5"}});
    Add(1, 10, kElText, "Name", {{"ttype", "0"}});
    Add(1, 11, kElText, "Beds", {{"ttype", "5"}});
    Add(1, 12, kElLabel, "Caption", {});
    // This button counts as a number only through its link: rel_rectype 3 and rel_recfield 31 lead
    // to "Amount", whose ttype is 5.
    Add(1, 13, kElButton, "Price", {{"doing", "3"}, {"rel_rectype", "3"}, {"rel_recfield", "31"}});
    // Added directly, so elementCount stays 4 while the vector holds 5. It must come last, because
    // a later Add to this form would count the spare slot too.
    e.FormTable[1].elements.emplace_back();
  }
  static void Add(int slot, int32_t id, int16_t kind, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& props) {
    FormElement el;
    el.id = id;
    el.kind = kind;
    el.name = name;
    for (const auto& [k, v] : props) ParSet(el.props, k, v);
    UserForm& f = Eng().FormTable[static_cast<size_t>(slot)];
    f.elements.push_back(el);
    f.elementCount = static_cast<int16_t>(f.elements.size());
  }
  static std::vector<int32_t> Ids(const std::vector<ObjectListEntry>& entries) {
    std::vector<int32_t> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    return ids;
  }
};

TEST_F(FieldListsTest, FormsAndFieldsOffered) {
  EXPECT_EQ(Ids(ListedForms()), (std::vector<int32_t>{1, 3}));
  struct Case {
    bool valueOnly, numbersOnly;
    std::vector<int32_t> ids;
  };
  const std::vector<Case> cases = {
      {false, false, {10, 11, 12, 13}},
      {true, false, {10, 11, 13}},
      {false, true, {11, 13}},  // the link shows a number of another form
  };
  for (const Case& c : cases) EXPECT_EQ(Ids(FormFieldEntries(1, c.valueOnly, c.numbersOnly)), c.ids);
  EXPECT_TRUE(FormFieldEntries(99, false, false).empty());
  Eng().FormTable[1].hiddenFromLists = 1;
  Eng().FormTable[3].hiddenFromLists = 1;
  EXPECT_TRUE(ListedForms().empty());
}

TEST_F(FieldListsTest, SpecialFieldsAndScopes) {
  // Index i picks both the id here and the text i of group 855, so the two orders must change
  // together.
  const std::vector<int32_t> expected = {-2, -3, -41, -51, -6, -5, -26, -25};
  for (int16_t i = 0; i < 8; ++i) {
    int32_t id = 0;
    std::string name;
    GetSpecialElByI(i, id, name);
    EXPECT_EQ(id, expected[static_cast<size_t>(i)]);
    EXPECT_EQ(name, txtGetBytes(855, i));
  }
  platform::dialogs::ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(1));
  // The 123 shows that an index out of range leaves the caller's id untouched.
  int32_t id = 123;
  std::string name;
  GetSpecialElByI(8, id, name);
  EXPECT_EQ(id, 123);
  EXPECT_EQ(script.Log().at(0).text, "ERROR: GetSpecialElByI - to big index");

  EXPECT_EQ(RecordScopeTexts("Rooms", 0).size(), 5u);
  EXPECT_EQ(RecordScopeTexts("Rooms", 0)[1], txtGetBytes(472, 2) + " Rooms");
  // The scope list also depends on this shared value: for the same arguments, 1 gives six texts
  // and 0 gives seven.
  LastQueryWndType() = 1;
  EXPECT_EQ(RecordScopeTexts("Rooms", 4).size(), 6u);
  LastQueryWndType() = 0;
  EXPECT_EQ(RecordScopeTexts("Rooms", 4).size(), 7u);
}

}  // namespace
}  // namespace qen::test
