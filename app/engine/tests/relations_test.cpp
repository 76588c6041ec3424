// Relations between records: link list texts, two-way and one-way changes, refusals,
// the change action that may cancel, the relation table text, and deleting a related record.
#include <algorithm>
#include <map>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/relations.h"
#include "app/engine/tests/operations_fixture.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;

class RelationsTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    UserForm& form = Eng().FormTable[1];
    formId_ = form.id;
    form.mainFieldId = 5;
    form.elements = {Element(5, kElText, ""), Element(9, kElRelatedGrid, "link_id=2"),
                     Element(11, kElRelatedGrid, "link_id=4;rel_oneway=1"), Element(12, kElRelatedGrid, "link_id=12"),
                     Element(13, kElRelatedGrid, "link_id=-5")};
    for (FormElement& el : form.elements) {
      if (el.kind == kElRelatedGrid) ParSet(el.props, "rel_rectype", std::to_string(formId_));
    }
    form.elementCount = static_cast<int16_t>(form.elements.size());
  }
  static FormElement Element(int32_t id, int16_t kind, const std::string& props) {
    FormElement el;
    el.id = id;
    el.kind = kind;
    // "a=1;b=2" written as a property string.
    size_t start = 0;
    while (start < props.size()) {
      size_t end = props.find(';', start);
      if (end == std::string::npos) end = props.size();
      const std::string pair = props.substr(start, end - start);
      const size_t eq = pair.find('=');
      ParSet(el.props, pair.substr(0, eq), pair.substr(eq + 1));
      start = end + 1;
    }
    return el;
  }
  int32_t Make(const std::string& name) { return MakeRecord(kTopFolderId, {{5, name}}); }
  std::string Pair(int32_t id) const { return std::to_string(id) + "-" + std::to_string(formId_) + "*"; }
  int32_t formId_ = 0;
};

TEST_F(RelationsTest, TwoWayLinksAreWrittenOnBothSidesAndRemovedToNothing) {
  const int32_t a = Make("A"), b = Make("B"), c = Make("C");
  DbRecord ra = Record(a);
  ASSERT_TRUE(neSetRelation(nullptr, true, ra, {b, c}, 9));
  EXPECT_EQ(GetRecordField(Record(a), -32), "*" + Pair(b) + Pair(c));
  EXPECT_EQ(GetRecordField(Record(b), -32), "*" + Pair(a));
  EXPECT_EQ(GetRecordField(Record(c), -32), "*" + Pair(a));
  EXPECT_FALSE(Eng().neIsRecordHeldHere(b));  // saved and let go
  // Adding again changes nothing.
  ra = Record(a);
  EXPECT_FALSE(neSetRelation(nullptr, true, ra, {b}, 9));

  ASSERT_TRUE(neSetRelation(nullptr, false, ra, {b, c}, 9));
  EXPECT_EQ(GetRecordField(Record(a), -32), "");
  EXPECT_EQ(GetRecordField(Record(b), -32), "");
  // The emptied field is kept as an empty stored field.
  EXPECT_GE(FindFieldIndex(Record(a), -32), 0);
}

TEST_F(RelationsTest, LinkPairsAndRelatedIds) {
  DbRecord r;
  r.id = kCreatingRecordId;
  EXPECT_TRUE(neAddLinkPair(r, 5, 2, 0));
  EXPECT_FALSE(neAddLinkPair(r, 5, 2, 0));
  EXPECT_TRUE(neAddLinkPair(r, 15, 2, 0));
  EXPECT_TRUE(neAddLinkPair(r, 6, 3, 0));
  EXPECT_EQ(GetRecordField(r, -30), "*5-2*15-2*6-3*");
  EXPECT_TRUE(neFindLinkPair(r, 15, 2, 0));
  EXPECT_FALSE(neFindLinkPair(r, 5, 3, 0));
  // Whole ids only: removing 5 leaves 15.
  EXPECT_TRUE(neRemoveLinkPair(r, 5, 0));
  EXPECT_EQ(GetRecordField(r, -30), "*15-2*6-3*");
  EXPECT_FALSE(neRemoveLinkPair(r, 5, 0));
  EXPECT_TRUE(neRemoveLinkPair(r, 15, 0));
  EXPECT_TRUE(neRemoveLinkPair(r, 6, 0));
  EXPECT_EQ(GetRecordField(r, -30), "");

  struct Case {
    std::string text;
    int32_t filter;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {"*5-2*6-3*5-2*", -1, {5, 6}},
      {"*5-2*6-3*5-2*", 3, {6}},
      {"*5-2*6-3*5-2*", 9, {}},
      {"", -1, {}},
      {"*5-2*x-3*7-*8-2", -1, {5}},  // damaged pairs and a text without a last star
  };
  for (const Case& c : cases) {
    DbRecord t;
    StoreFieldValue(t, -31, c.text);
    EXPECT_EQ(neGetRelatedIds(t, c.filter, 1, true), c.ids) << c.text << " " << c.filter;
  }
}

TEST_F(RelationsTest, OneWayChangesOnlyTheRecordAndBadSlotsAndNewRecordsAreRefused) {
  const int32_t a = Make("A"), b = Make("B");
  DbRecord ra = Record(a);
  ASSERT_TRUE(neSetRelation(nullptr, true, ra, {b}, 11));
  EXPECT_EQ(GetRecordField(Record(a), -34), "*" + Pair(b));
  EXPECT_EQ(FindFieldIndex(Record(b), -34), -1);

  // A slot outside 0..9 would write another reserved field (-42, or -25: the access
  // keys): refused with a message, nothing written.
  const std::string accessBefore = GetRecordField(Record(a), kAccessFieldId);
  for (int32_t element : {12, 13}) {
    ScriptedAnswers script;
    script.Add(Answer::Press(platform::dialogs::kOk));
    ra = Record(a);
    EXPECT_FALSE(neSetRelation(nullptr, true, ra, {b}, element));
    EXPECT_EQ(script.Remaining(), 0);
  }
  EXPECT_EQ(GetRecordField(Record(a), kAccessFieldId), accessBefore);
  EXPECT_EQ(FindFieldIndex(Record(a), -42), -1);

  // A record still being made takes part one way only.
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  DbRecord creating;
  creating.id = kCreatingRecordId;
  creating.formId = formId_;
  EXPECT_FALSE(neSetRelation(nullptr, true, creating, {b}, 9));
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_TRUE(neSetRelation(nullptr, true, creating, {b}, 11));
  EXPECT_EQ(GetRecordField(creating, -34), "*" + Pair(b));
}

TEST_F(RelationsTest, TheChangeActionCanCancelAndTheChangeIsUndone) {
  const int32_t a = Make("A"), b = Make("B");
  ParSet(Eng().FormTable[1].props, "mmr_relset_onchange2", "\x08" "ACTx");
  std::vector<std::string> seen;
  Hosts().runActionWithVariables = [&seen](const std::string&, int32_t id,
                                           std::vector<std::pair<std::string, std::string>>& vars) {
    seen.push_back(std::to_string(id) + ":" + vars[0].second);
    vars[1].second = "1";
    return std::string();
  };
  DbRecord ra = Record(a);
  EXPECT_FALSE(neSetRelation(nullptr, true, ra, {b}, 9));
  EXPECT_EQ(seen, std::vector<std::string>({std::to_string(b) + ":1"}));
  EXPECT_EQ(GetRecordField(Record(a), -32), "");
  EXPECT_EQ(GetRecordField(Record(b), -32), "");
}

TEST_F(RelationsTest, ARecordHeldByAnotherUserIsNotLinked) {
  Engine& e = Eng();
  const int32_t a = Make("A"), b = Make("B");
  e.groupCount = 1;
  e.Groups.assign(1, DbGroup{});
  e.Groups[0].id = 1;
  e.Groups[0].accessLevel = 3;
  e.userCount = 2;
  e.Users.assign(2, DbUser{});
  e.Users[0] = DbUser{1, "", 1, 1, "me", "", "", true};
  e.Users[1] = DbUser{1, "", 1, 2, "other", "", "", false};
  e.CurrentUserIndex = 0;
  ASSERT_TRUE(e.neAddRecordLock(2, b));
  ScriptedAnswers script;
  script.Add(Answer::Press(platform::dialogs::kOk));
  DbRecord ra = Record(a);
  EXPECT_FALSE(neSetRelation(nullptr, true, ra, {b}, 9));
  EXPECT_EQ(script.Remaining(), 0);
  EXPECT_EQ(FindFieldIndex(Record(a), -32), -1);
  EXPECT_EQ(FindFieldIndex(Record(b), -32), -1);
}

TEST_F(RelationsTest, TheRelationTableIsTheValueTextOfAGrid) {
  const int32_t a = Make("Anna"), b = Make("Bert"), c = Make("Anna"), d = Make("Cleo");
  DbRecord ra = Record(a);
  ASSERT_TRUE(neSetRelation(nullptr, true, ra, {d, b, c}, 9));
  ra = Record(a);
  // Registered with the engine: each display text once, in link order.
  EXPECT_EQ(FieldValueText(ra, 9, false, false, std::string()), "Cleo, Bert, Anna");
  EXPECT_EQ(FieldValueText(Record(b), 9, false, false, std::string()), "Anna");

  // With columns: the table data after the list, one column of the main field and one
  // of row numbers.
  std::string sheet;
  ParSet(sheet, "ts_col_n", "2");
  ParSet(sheet, "ts_col_id0", "5");
  ParSet(sheet, "ts_col_width5", "1200");
  ParSet(sheet, "ts_col_id1", "-1");
  ParSet(sheet, "ts_col_width-1", "300");
  const std::string table = neBuildRelationTable(ra, formId_, sheet, false, -1, 2, false);
  const char s = '\x08';
  EXPECT_EQ(table, std::string("Cleo, Bert, Anna") + s + "table_data" + s + "3" + s + "2" + s + "1200" + s + "Cleo" + s +
                       "Bert" + s + "Anna" + s + "300" + s + "1" + s + "2" + s + "3");
  EXPECT_EQ(neBuildRelationTable(Record(d), formId_, sheet, true, -1, 0, false), "");

  // The set name: stored under the larger form id in the smaller form; blanks give the
  // default name of the slot.
  neSetRelationSetName(formId_, formId_, 2, "   ");
  EXPECT_EQ(neGetRelationSetName(formId_, formId_, 2), txtGetBytes(1453, 2));
  neSetRelationSetName(formId_, formId_, 2, "Friends");
  EXPECT_EQ(neGetRelationSetName(formId_, formId_, 2), "Friends");
}

TEST_F(RelationsTest, ARecordLinkIsAddedOnceToTheShownRecord) {
  Engine& e = Eng();
  const int32_t a = Make("A"), b = Make("B");
  e.RecordNow = Record(a);
  int32_t picked = b;
  int barShown = 0;
  Hosts().pickRecord = [&picked] { return picked; };
  Hosts().showRecordBar = [&barShown] { ++barShown; };
  AddRecordLink();
  AddRecordLink();
  EXPECT_EQ(GetRecordField(e.RecordNow, kRecordLinksFieldId), std::to_string(b));
  EXPECT_EQ(barShown, 2);
  picked = 0;  // cancelled
  AddRecordLink();
  EXPECT_EQ(GetRecordField(e.RecordNow, kRecordLinksFieldId), std::to_string(b));
  EXPECT_EQ(barShown, 2);
}

TEST_F(RelationsTest, DeletingARecordTakesItOffTheRecordsRelatedToIt) {
  const int32_t a = Make("A"), b = Make("B"), c = Make("C");
  DbRecord ra = Record(a);
  ASSERT_TRUE(neSetRelation(nullptr, true, ra, {b, c}, 9));
  RootRecord top = Folder(kTopFolderId);
  ASSERT_TRUE(DeleteRecordPermanently(top, a));
  EXPECT_EQ(GetRecordField(Record(b), -32), "");
  EXPECT_EQ(GetRecordField(Record(c), -32), "");
  EXPECT_FALSE(Eng().neIsRecordHeldHere(b));
  EXPECT_FALSE(Eng().neIsRecordHeldHere(c));
}

// The batch removals (many records, a whole folder) take the removed records off the
// records related to them as a single removal does; a related record removed in the same
// batch is not written back.
TEST_F(RelationsTest, BatchRemovalsTakeTheRecordsOffTheRecordsRelatedToThem) {
  enum class Way { kMany, kManyInStoreOrder, kFolder };
  for (const Way way : {Way::kMany, Way::kManyInStoreOrder, Way::kFolder}) {
    SCOPED_TRACE(static_cast<int>(way));
    const int32_t folder = MakeFolder(kTopFolderId, "going");
    const int32_t a = MakeRecord(folder, {{5, "A"}}), d = MakeRecord(folder, {{5, "D"}});
    const int32_t b = Make("B"), c = Make("C");
    DbRecord ra = Record(a), rd = Record(d);
    ASSERT_TRUE(neSetRelation(nullptr, true, ra, {b, c, d}, 9));
    rd = Record(d);
    ASSERT_TRUE(neSetRelation(nullptr, true, rd, {b}, 9));
    ASSERT_NE(GetRecordField(Record(b), -32), "");
    if (way == Way::kFolder) {
      ASSERT_TRUE(DeleteFolderTree(folder));
    } else {
      RootRecord f = Folder(folder);
      ASSERT_EQ(DeleteRecordsPermanently(f, {a, d}, way == Way::kManyInStoreOrder), 2u);
    }
    EXPECT_FALSE(Eng().neIsRecordElement(a));
    EXPECT_FALSE(Eng().neIsRecordElement(d));
    for (const int32_t kept : {b, c}) {
      const DbRecord r = Record(kept);
      for (int32_t slot = 0; slot <= kMaxRelationSlot; ++slot)
        EXPECT_TRUE(neGetRelatedIds(r, -1, slot, true).empty()) << "record " << kept << " slot " << slot;
      EXPECT_FALSE(Eng().neIsRecordHeldHere(kept));
    }
  }
}

// Deleting a list of records at once ends as deleting each alone does, for every kind of
// entry such a list can hold: records related to others (removed with them or staying),
// with stored files or attachments, held by another user, closed to the user or owned by
// them, and ids that name no record (a folder, a removed record, a stored file), one listed
// twice; as nobody, as a user with full rights and as one with edit rights only.
TEST_F(RelationsTest, DeletingManyRecordsAtOnceEndsAsDeletingEachAlone) {
  Engine& e = Eng();
  using platform::dialogs::ScriptedAnswers;
  struct Mix {
    int32_t folder = 0;
    std::map<std::string, int32_t> id;
    std::vector<int32_t> list;
    // The role of an id, for comparing two mixes.
    std::string Role(int32_t v) const {
      for (const auto& [name, x] : id)
        if (x == v) return name;
      return "?" + std::to_string(v);
    }
    std::string Roles(const std::vector<int32_t>& ids) const {
      std::string all;
      for (int32_t v : ids) all += Role(v) + " ";
      return all;
    }
    // A message with each id of the mix named by its role.
    std::string Named(std::string text) const {
      std::vector<std::pair<std::string, std::string>> byLength;
      for (const auto& [name, x] : id) byLength.emplace_back(std::to_string(x), "<" + name + ">");
      std::sort(byLength.begin(), byLength.end(),
                [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
      for (const auto& [number, name] : byLength)
        for (size_t at = text.find(number); at != std::string::npos; at = text.find(number, at + name.size()))
          text.replace(at, number.size(), name);
      return text;
    }
  };
  const int32_t editor = e.Users[1].id, other = e.Users[2].id;
  const auto build = [&](const std::string& tag) {
    Mix m;
    m.folder = MakeFolder(kTopFolderId, "mix" + tag);
    auto& id = m.id;
    id["outside"] = Make("outside" + tag);
    for (const char* name : {"plain", "related", "inner", "held", "late"}) id[name] = MakeRecord(m.folder, {{5, name}});
    DbRecord r = Record(id["related"]);
    EXPECT_TRUE(neSetRelation(nullptr, true, r, {id["outside"], id["inner"]}, 9));
    id["file"] = MakeStoredFile("picture" + tag);
    std::string picture;
    ParSet(picture, "file_id", std::to_string(id["file"]));
    id["withFile"] = MakeRecord(m.folder, {{4, picture}});
    id["attached"] = MakeStoredFile("attachment" + tag);
    std::string attachments;
    ParSet(attachments, "filen", "1");
    ParSet(attachments, "file0id", std::to_string(id["attached"]));
    id["withAttachment"] = MakeRecord(m.folder, {{-10, attachments}});
    std::string closed;
    ParSet(closed, "!o", "1");
    ParSet(closed, "!c", "1");
    id["closed"] = MakeRecord(m.folder, {{kAccessFieldId, closed}});
    std::string own;
    ParSet(own, "!o", std::to_string(editor));
    id["own"] = MakeRecord(m.folder, {{kAccessFieldId, own}});
    EXPECT_TRUE(e.neAddRecordLock(other, id["held"]));
    id["sub"] = MakeFolder(m.folder, "sub");
    id["storedFile"] = MakeStoredFile("listed" + tag);
    id["removed"] = MakeRecord(m.folder, {{5, "removed"}});
    EXPECT_TRUE(DeleteStoredElement(id["removed"], false));
    m.list = {id["plain"], id["related"], id["held"],    id["withFile"], id["sub"],  id["inner"], id["closed"],
              id["removed"], id["own"],   id["storedFile"], id["withAttachment"], id["plain"], id["late"]};
    return m;
  };
  // What is left: which elements are still there, the folder's list, what the record that
  // stays relates to, and what was shown.
  const auto outcome = [&](const Mix& m, const RootRecord& f, size_t done, const ScriptedAnswers& script) {
    std::string all = "done " + std::to_string(done) + "\nlist " + m.Roles(f.recordIds) + "\n";
    for (const auto& [name, x] : m.id) all += name + "=" + std::to_string(neGetElementTypeUnnoted(x)) + " ";
    const DbRecord kept = Record(m.id.at("outside"));
    for (int32_t slot = 0; slot <= kMaxRelationSlot; ++slot)
      all += "\nslot " + std::to_string(slot) + ": " + m.Roles(neGetRelatedIds(kept, -1, slot, true));
    for (const auto& shown : script.Log())
      all += "\nshown " + std::to_string(shown.style) + " " + m.Named(shown.text.toStdString());
    return all;
  };
  for (const int32_t user : {-1, 0, 1}) {
    SCOPED_TRACE("user index " + std::to_string(user));
    e.CurrentUserIndex = -1;
    const Mix atOnce = build("a"), alone = build("b");
    e.CurrentUserIndex = user;
    std::string atOnceEnd, aloneEnd;
    {
      RootRecord f = Folder(atOnce.folder);
      f.recordIds = atOnce.list;
      ScriptedAnswers script;
      const size_t done = DeleteRecordsPermanently(f, atOnce.list, true);
      atOnceEnd = outcome(atOnce, f, done, script);
    }
    {
      RootRecord f = Folder(alone.folder);
      f.recordIds = alone.list;
      ScriptedAnswers script;
      size_t done = 0;
      for (int32_t id : alone.list) done += DeleteRecordPermanently(f, id) ? 1 : 0;
      aloneEnd = outcome(alone, f, done, script);
    }
    EXPECT_EQ(atOnceEnd, aloneEnd);
    // Something was removed and something refused, or the comparison shows little.
    if (user != 1) {
      EXPECT_FALSE(e.neIsRecordElement(atOnce.id.at("related")));
      EXPECT_FALSE(e.neIsFileElement(atOnce.id.at("attached")));
    }
    EXPECT_TRUE(e.neIsRecordElement(atOnce.id.at("held")) || user == -1);
    EXPECT_TRUE(e.neIsFileElement(atOnce.id.at("storedFile")));
    e.RecordLocks.clear();
  }
  e.CurrentUserIndex = -1;
}

}  // namespace
}  // namespace qen::test
