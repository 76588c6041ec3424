// Record and folder walks over small trees, also damaged ones.
#include <map>

#include "app/core/property_string.h"
#include "app/engine/record_operations.h"
#include "app/engine/record_walks.h"
#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

class WalksTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine& e = Eng();
    e.neResetState();
    e.RootNow = RootRecord{};
    e.RootNow.id = -1;
    e.RecordNow = DbRecord{};
    e.RecordNow.id = -1;
    MakeHeadAndFormsElements();
  }

  // Folders by name: each has a parent name, sub-folder names and a number of records.
  struct Spec {
    std::string parent;
    std::vector<std::string> subs;
    int records = 0;
  };
  // Creates the folders (ids in the order given) and their records; returns name → id.
  // Record values are "<folder name>.<n>" with n counting from 0 in list order.
  std::map<std::string, int32_t> Build(const std::vector<std::pair<std::string, Spec>>& tree) {
    std::map<std::string, int32_t> ids;
    for (const auto& [name, node] : tree) ids[name] = CreateRaw({0});
    Engine& e = Eng();
    for (const auto& [name, node] : tree) {
      RootRecord f;
      f.id = ids[name];
      f.name = name;
      f.parentId = node.parent.empty() ? -1 : ids[node.parent];
      for (const std::string& s : node.subs) f.subFolderIds.push_back(ids.count(s) ? ids[s] : 999999);
      for (int i = 0; i < node.records; ++i) {
        DbRecord r;
        int32_t id = 0;
        e.neCreateElement(id, kRecordTypeWord);
        r.id = id;
        r.folderId = f.id;
        r.fieldIds = {1};
        r.values = {name + "." + std::to_string(i)};
        EXPECT_TRUE(e.neWriteRecord(r));
        f.recordIds.push_back(id);
      }
      EXPECT_TRUE(e.neWriteRoot(f.id, f));
    }
    e.neResetState();
    return ids;
  }

  static std::vector<std::string> WalkRecords(int32_t start, bool withSub) {
    RecordIterator it;
    int32_t s = start;
    DbRecord r = IterNextRecord(it, s, withSub);
    EXPECT_EQ(r.id, 0);
    std::vector<std::string> seen;
    for (int guard = 0; guard < 1000; ++guard) {
      s = 0;
      r = IterNextRecord(it, s, withSub);
      if (r.id == -1) return seen;
      seen.push_back(r.values.empty() ? "?" : r.values[0]);
    }
    ADD_FAILURE() << "the walk did not end";
    return seen;
  }

  static std::vector<std::string> WalkFolders(int32_t start) {
    std::vector<std::string> seen;
    WalkNextFolder(start);
    for (int guard = 0; guard < 1000 && WalkFolder().id != -1; ++guard) {
      seen.push_back(WalkFolder().name);
      WalkNextFolder(0);
    }
    EXPECT_EQ(WalkFolder().id, -1) << "the walk did not end";
    return seen;
  }
};

using Names = std::vector<std::string>;

TEST_F(WalksTest, RecordsComeLastFirstThenTheSubFoldersDepthFirst) {
  const auto ids = Build({{"top", {"", {"a", "b"}, 3}},
                          {"a", {"top", {"a1"}, 1}},
                          {"a1", {"a", {}, 2}},
                          {"b", {"top", {}, 1}},
                          {"empty", {"", {}, 0}},
                          {"hollow", {"", {"deep"}, 0}},
                          {"deep", {"hollow", {}, 1}}});
  struct Case {
    const char* start;
    bool withSub;
    Names expected;
  };
  const std::vector<Case> cases = {
      {"top", false, {"top.2", "top.1", "top.0"}},
      {"top", true, {"top.2", "top.1", "top.0", "a.0", "a1.1", "a1.0", "b.0"}},
      {"a", true, {"a.0", "a1.1", "a1.0"}},
      {"empty", true, {}},
      {"hollow", false, {}},
      {"hollow", true, {"deep.0"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WalkRecords(ids.at(c.start), c.withSub), c.expected) << c.start << " " << c.withSub;
  }
}

TEST_F(WalksTest, FoldersComeDepthFirstEachBeforeItsSubFolders) {
  const auto ids = Build({{"top", {"", {"first", "second"}, 0}},
                          {"first", {"top", {"inner"}, 0}},
                          {"inner", {"first", {}, 0}},
                          {"second", {"top", {}, 0}}});
  EXPECT_EQ(WalkFolders(ids.at("top")), (Names{"top", "first", "inner", "second"}));
  EXPECT_EQ(WalkFolders(ids.at("inner")), (Names{"inner"}));
  // After the end further calls stay at the end.
  WalkNextFolder(0);
  EXPECT_EQ(WalkFolder().id, -1);
}

TEST_F(WalksTest, DamagedTreesAreWalkedOnceAndTheWalksEnd) {
  platform::dialogs::ScriptedAnswers quiet;
  // x lists its own parent, y lists itself and x twice, z's parent is wrong, a listed
  // sub-folder does not exist.
  // (The top folder can never be a sub-folder: ids below 4 end a sub-folder list.)
  const auto ids = Build({{"top", {"", {"root"}, 0}},
                          {"root", {"top", {"x", "z", "missing"}, 1}},
                          {"x", {"root", {"root", "y"}, 1}},
                          {"y", {"x", {"y", "x", "x"}, 1}},
                          {"z", {"y", {"root"}, 1}}});
  EXPECT_EQ(WalkRecords(ids.at("root"), true), (Names{"root.0", "x.0", "y.0", "z.0"}));
  const Names folders = WalkFolders(ids.at("root"));
  // The missing folder shows as a stand-in with the default name; every real one once.
  ASSERT_EQ(folders.size(), 5u);
  EXPECT_EQ(Names(folders.begin(), folders.begin() + 4), (Names{"root", "x", "y", "z"}));
  EXPECT_EQ(WalkRecords(ids.at("y"), true), (Names{"y.0", "x.0", "root.0", "z.0"}));
}

// A walk reads records ahead of the caller; what the caller (a script) changes on the way
// must still come out as the store holds it when the walk reaches it, as reading each record
// in its turn gives.
TEST_F(WalksTest, RecordsChangedDuringAWalkComeOutAsTheyAreWhenReached) {
  Engine& e = Eng();
  platform::dialogs::ScriptedAnswers quiet;
  const int32_t unsynced = 0;  // many small changes: no device flush for each
  const int32_t synced = ffSetSyncMode(&unsynced);
  const auto ids = Build({{"top", {"", {}, 400}}});
  RootRecord top;
  e.neLoadRoot(ids.at("top"), top, false, true);
  const auto idAt = [&](int n) { return top.recordIds[static_cast<size_t>(n)]; };
  const auto rewrite = [&](int n, const std::string& value) {
    DbRecord r;
    e.neLoadYqRec(idAt(n), r, true);
    r.values[0] = value;
    ASSERT_TRUE(e.neWriteRecord(r));
    e.neResetState();  // the engine's own cache forgets it: the store is asked
  };
  struct Change {
    int step;  // after this many records came out
    int record;
    const char* what;  // longer, same length (written in place), gone, shown
  };
  const std::vector<Change> changes = {{1, 390, "longer"},   {1, 396, "same"},  {5, 380, "gone"},
                                       {20, 300, "longer"}, {20, 250, "same"}, {150, 200, "shown"},
                                       {120, 100, "gone"},  {200, 10, "same"}, {390, 1, "longer"}};
  Names expected;
  for (int n = 399; n >= 0; --n) expected.push_back("top." + std::to_string(n));
  RecordIterator it;
  int32_t start = ids.at("top");
  IterNextRecord(it, start, false);
  Names seen;
  for (int step = 0;; ++step) {
    for (const Change& c : changes) {
      if (c.step != step) continue;
      std::string& slot = expected[static_cast<size_t>(399 - c.record)];
      const std::string what = c.what;
      if (what == "longer") {
        slot = "changed to a longer value " + std::to_string(c.record);
        rewrite(c.record, slot);
      } else if (what == "same") {
        slot[0] = 'T';
        rewrite(c.record, slot);
      } else if (what == "gone") {
        // Nobody is logged in, so the walk still names it: as a record it cannot read.
        ASSERT_TRUE(DeleteStoredElement(idAt(c.record), false));
        e.neResetState();
        slot = "?";
      } else {  // the record on show, edited and not saved yet
        DbRecord shown;
        e.neLoadYqRec(idAt(c.record), shown, true);
        e.RecordNow = shown;
        e.RecordNow.values[0] = slot = "edited on show";
      }
    }
    start = 0;
    const DbRecord r = IterNextRecord(it, start, false);
    if (r.id == -1) break;
    seen.push_back(r.values.empty() ? "?" : r.values[0]);
  }
  EXPECT_EQ(seen, expected);
  e.RecordNow = DbRecord{};
  e.RecordNow.id = -1;
  ffSetSyncMode(&synced);
}

TEST_F(WalksTest, RecordsTheUserMayNotSeeAreSkipped) {
  Engine& e = Eng();
  e.groupCount = 1;
  e.Groups.assign(1, DbGroup{});
  e.Groups[0].id = 4;
  e.Groups[0].accessLevel = 1;
  e.userCount = 1;
  e.Users.assign(1, DbUser{});
  e.Users[0].id = 6;
  e.Users[0].groupId = 4;
  const auto ids = Build({{"top", {"", {}, 3}}});
  // The middle record has rights of its own that leave group 4 nothing.
  RootRecord top;
  e.neLoadRoot(ids.at("top"), top, false, true);
  DbRecord hidden;
  e.neLoadYqRec(top.recordIds[1], hidden, true);
  std::string access;
  ParSet(access, "!c", "1");
  hidden.fieldIds.insert(hidden.fieldIds.begin(), kAccessFieldId);
  hidden.values.insert(hidden.values.begin(), access);
  ASSERT_TRUE(e.neWriteRecord(hidden));
  e.CurrentUserIndex = 0;
  // Read from the store, and held in the engine's own cache (the walk takes those from
  // there): the same records come out.
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "in the engine's cache" : "from the store");
    e.neResetState();
    if (cached) {
      for (const int32_t id : top.recordIds) {
        DbRecord r;
        e.neLoadYqRec(id, r, false);
        ASSERT_NE(e.CacheIndex.Get(id), -1);
      }
    }
    RecordIterator it;
    int32_t start = ids.at("top");
    IterNextRecord(it, start, false);
    Names seen;
    for (DbRecord r; (start = 0, r = IterNextRecord(it, start, false)).id != -1;) seen.push_back(r.values[0]);
    EXPECT_EQ(seen, (Names{"top.2", "top.0"}));
  }
  e.CurrentUserIndex = -1;
}

}  // namespace
}  // namespace qen::test
