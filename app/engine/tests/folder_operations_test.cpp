// Creating, moving, reordering and deleting folders; the folder path and the question
// whether one folder lies within another.
#include "app/core/messages.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/engine/tests/operations_fixture.h"
#include "store/include/vaultrin.h"

namespace qen::test {
namespace {

using platform::dialogs::ScriptedAnswers;

class FolderOperationsTest : public OperationsTest {};

TEST_F(FolderOperationsTest, ReorderingPutsTheFolderBeforeTheOneAtThePosition) {
  const int32_t parent = MakeFolder(kTopFolderId, "P");
  const int32_t a = MakeFolder(parent, "a"), b = MakeFolder(parent, "b");
  const int32_t c = MakeFolder(parent, "c"), d = MakeFolder(parent, "d");
  const std::vector<int32_t> start = {a, b, c, d};
  struct Case {
    const char* what;
    int32_t folder;
    int16_t position;
    std::vector<int32_t> after;
  };
  const std::vector<Case> cases = {
      {"a to 3", a, 3, {b, c, a, d}},
      {"d to 1", d, 1, {a, d, b, c}},
      {"b to 2", b, 2, {a, b, c, d}},
      {"a past the end", a, 40, {b, c, d, a}},
      {"d to 0", d, 0, {d, a, b, c}},
  };
  for (const Case& k : cases) {
    RootRecord p = Folder(parent);
    p.subFolderIds = start;
    ASSERT_TRUE(Eng().neWriteRoot(parent, p));
    Eng().RootCacheIndex.Set(parent, -1);
    EXPECT_TRUE(MoveFolder(k.folder, parent, k.position, -1)) << k.what;
    EXPECT_EQ(Folder(parent).subFolderIds, k.after) << k.what;
  }
  // Same parent, no position: nothing to do.
  EXPECT_FALSE(MoveFolder(a, parent, -1, -1));
}

TEST_F(FolderOperationsTest, MovingUnderAnotherParentKeepsEveryFolderListedOnce) {
  const int32_t a = MakeFolder(kTopFolderId, "A");
  const int32_t child = MakeFolder(a, "child");
  const int32_t grandchild = MakeFolder(child, "grandchild");
  const int32_t other = MakeFolder(kTopFolderId, "other");

  // Into itself or below itself: refused, with the message only for a real descendant.
  {
    ScriptedAnswers script;
    EXPECT_FALSE(MoveFolder(a, a, -1, -1));
    EXPECT_TRUE(script.Log().empty());
  }
  for (int32_t below : {child, grandchild}) {
    ScriptedAnswers script;
    EXPECT_FALSE(MoveFolder(a, below, -1, -1));
    EXPECT_EQ(Texts(script), EngineText(610) + "|");
    EXPECT_EQ(Folder(a).parentId, kTopFolderId);
  }

  ASSERT_TRUE(MoveFolder(child, other, -1, -1));
  EXPECT_EQ(Folder(child).parentId, other);
  EXPECT_TRUE(Folder(a).subFolderIds.empty());
  EXPECT_EQ(Folder(other).subFolderIds, std::vector<int32_t>{child});
  EXPECT_EQ(Folder(child).subFolderIds, std::vector<int32_t>{grandchild});
  EXPECT_EQ(GetFolderPath(grandchild), "other\\child\\grandchild\\");

  // The top folder never moves.
  EXPECT_FALSE(MoveFolder(kTopFolderId, other, -1, -1));
}

TEST_F(FolderOperationsTest, NewFoldersTakeNameSettingsAndLimits) {
  Engine& e = Eng();
  std::string name = "N-N-M";
  const int32_t plain = CreateFolder(999999, -1, 0, name);
  ASSERT_GT(plain, 0);
  EXPECT_EQ(name, EngineText(12, 1));
  EXPECT_EQ(Folder(plain).name, EngineText(12, 1));
  EXPECT_EQ(Folder(plain).parentId, kTopFolderId);
  EXPECT_EQ(Folder(plain).icon, "<ico>root");
  EXPECT_EQ(Folder(kTopFolderId).subFolderIds.back(), plain);

  RootRecord source = Folder(plain);
  source.color = 0x123456;
  source.icon = "<ico>star";
  source.sheetId = 1001;
  ParSet(source.props, "info", "about");
  ParSet(source.props, "root_query", "q");
  ParSet(source.props, "unrelated", "x");
  ASSERT_TRUE(e.neWriteRoot(plain, source));
  e.RootCacheIndex.Set(plain, -1);
  name = "copy";
  const int32_t copy = CreateFolder(plain, -1, plain, name);
  ASSERT_GT(copy, 0);
  const RootRecord made = Folder(copy);
  EXPECT_EQ(made.parentId, plain);
  EXPECT_EQ(made.name, "copy");
  EXPECT_EQ(made.color, 0x123456);
  EXPECT_EQ(made.icon, "<ico>star");
  EXPECT_EQ(made.sheetId, 1001);
  EXPECT_EQ(ParGet(made.props, "info"), "about");
  EXPECT_EQ(ParGet(made.props, "root_query"), "q");
  ParGet(made.props, "html_text");
  EXPECT_TRUE(ParFound);  // copied although empty in the source
  ParGet(made.props, "unrelated");
  EXPECT_FALSE(ParFound);

  // The 513th sub-folder is refused with the limit's message.
  RootRecord full = Folder(copy);
  full.subFolderIds.assign(512, plain);
  ASSERT_TRUE(e.neWriteRoot(copy, full));
  e.RootCacheIndex.Set(copy, -1);
  ScriptedAnswers script;
  name = "one too many";
  EXPECT_EQ(CreateFolder(copy, -1, 0, name), -1);
  EXPECT_EQ(Texts(script), FillPlaceholder(EngineText(800, 1), 512.0) + "|");
}

TEST_F(FolderOperationsTest, DeletingATreeRemovesEverythingButKeepsTheRecycleBin) {
  Engine& e = Eng();
  const int32_t bin = e.HeadData.recycleBinId;
  const int32_t inBin = MakeFolder(bin, "old");
  const int32_t deeper = MakeFolder(inBin, "older");
  const int32_t file = MakeStoredFile("picture");
  std::string picture;
  ParSet(picture, "file_id", std::to_string(file));
  // A record whose only stored file is an attachment: its list names no "file_id".
  const int32_t attached = MakeStoredFile("attachment");
  std::string attachments;
  ParSet(attachments, "filen", "1");
  ParSet(attachments, "file0id", std::to_string(attached));
  const std::vector<int32_t> records = {MakeRecord(bin, {{5, "x"}}), MakeRecord(inBin, {{4, picture}}),
                                        MakeRecord(deeper, {{5, "y"}}), MakeRecord(deeper, {{-10, attachments}})};

  EXPECT_FALSE(DeleteFolderTree(bin));  // emptied, not removed
  EXPECT_TRUE(e.neIsRootElement(bin));
  EXPECT_TRUE(Folder(bin).recordIds.empty());
  EXPECT_TRUE(Folder(bin).subFolderIds.empty());
  EXPECT_EQ(Folder(kTopFolderId).subFolderIds, std::vector<int32_t>{bin});
  EXPECT_FALSE(e.neIsRootElement(inBin));
  EXPECT_FALSE(e.neIsRootElement(deeper));
  EXPECT_FALSE(e.neIsFileElement(file));
  EXPECT_FALSE(e.neIsFileElement(attached));
  for (int32_t id : records) EXPECT_FALSE(e.neIsRecordElement(id)) << id;

  const int32_t plain = MakeFolder(kTopFolderId, "plain");
  MakeRecord(plain, {{5, "z"}});
  EXPECT_TRUE(DeleteFolderTree(plain));
  EXPECT_FALSE(e.neIsRootElement(plain));
  EXPECT_EQ(Folder(kTopFolderId).subFolderIds, std::vector<int32_t>{bin});
}

// A folder of many records whose types and bytes the engine holds: after the delete none of
// them reads as a record, while a record elsewhere keeps what the engine knows of it.
TEST_F(FolderOperationsTest, ManyDeletedRecordsAreForgottenByTheEnginesMaps) {
  Engine& e = Eng();
  const int32_t folder = MakeFolder(kTopFolderId, "many");
  const int32_t other = MakeRecord(kTopFolderId, {{5, "stays"}});
  std::vector<int32_t> records;
  for (int i = 0; i < 400; ++i) records.push_back(MakeRecord(folder, {{5, std::to_string(i)}}));
  for (int32_t id : records) {
    ASSERT_TRUE(e.neIsRecordElement(id));  // the type map now holds it
    DbRecord r;
    e.neLoadYqRec(id, r, false);  // and the record cache
  }
  ASSERT_TRUE(e.neIsRecordElement(other));
  EXPECT_TRUE(DeleteFolderTree(folder));
  for (int32_t id : records) {
    EXPECT_FALSE(e.neIsRecordElement(id)) << id;
    EXPECT_EQ(e.CacheIndex.Get(id), -1) << id;
  }
  EXPECT_TRUE(e.neIsRecordElement(other));
  EXPECT_EQ(Record(other).values, std::vector<std::string>{"stays"});
}

// Damaged lists: a record listed by a folder and by its sub-folder, one listed twice, ids
// that name no record. The tree goes whole and quietly: the sub-folder's deletion takes the
// shared record, and the folder then no longer counts it as one of its records.
TEST_F(FolderOperationsTest, ATreeWhoseListsNameRecordsTwiceGoesWholeWithoutAMessage) {
  Engine& e = Eng();
  const int32_t top = MakeFolder(kTopFolderId, "top");
  const int32_t sub = MakeFolder(top, "sub");
  const int32_t shared = MakeRecord(sub, {{5, "shared"}});
  const int32_t twice = MakeRecord(top, {{5, "twice"}});
  const int32_t file = MakeStoredFile("listed");
  RootRecord f = Folder(top);
  f.recordIds = {shared, twice, sub, file, twice, 999999};
  ASSERT_TRUE(e.neWriteRoot(top, f));
  e.RootCacheIndex.Set(top, -1);
  for (const int32_t user : {-1, 0}) {  // nobody, and a user with full rights
    SCOPED_TRACE(user);
    e.CurrentUserIndex = -1;
    const int32_t folder = user == -1 ? top : MakeFolder(kTopFolderId, "again");
    if (user != -1) {
      const int32_t below = MakeFolder(folder, "below");
      const int32_t both = MakeRecord(below, {{5, "both"}});
      RootRecord g = Folder(folder);
      g.recordIds = {both, both, below};
      ASSERT_TRUE(e.neWriteRoot(folder, g));
      e.RootCacheIndex.Set(folder, -1);
    }
    e.CurrentUserIndex = user;
    ScriptedAnswers script;
    EXPECT_TRUE(DeleteFolderTree(folder));
    EXPECT_EQ(Texts(script), "");
    EXPECT_FALSE(e.neIsRootElement(folder));
  }
  e.CurrentUserIndex = -1;
  EXPECT_FALSE(e.neIsRootElement(sub));
  EXPECT_FALSE(e.neIsRecordElement(shared));
  EXPECT_FALSE(e.neIsRecordElement(twice));
  EXPECT_TRUE(e.neIsFileElement(file));  // listed, but no record's file: it stays
  EXPECT_EQ(Folder(kTopFolderId).subFolderIds.size(), 1u);  // the recycle bin
}

// Damaged lists again, now with records that hold stored files behind the entries listed
// twice: what is learnt of each record while reading the list stays with that record, so
// every stored file goes with its record, in a folder that goes and in the recycle bin.
TEST_F(FolderOperationsTest, RecordsListedTwiceKeepTheirStoredFilesInTheTreeDelete) {
  Engine& e = Eng();
  for (const bool bin : {false, true}) {
    SCOPED_TRACE(bin ? "recycle bin" : "folder");
    const int32_t folder = bin ? e.HeadData.recycleBinId : MakeFolder(kTopFolderId, "twice");
    std::vector<int32_t> files;
    const auto withFile = [&] {
      files.push_back(MakeStoredFile("kept with its record"));
      std::string value;
      ParSet(value, "file_id", std::to_string(files.back()));
      return MakeRecord(folder, {{4, value}});
    };
    const int32_t a = MakeRecord(folder, {{5, "a"}}), b = MakeRecord(folder, {{5, "b"}});
    const int32_t first = withFile(), second = withFile(), third = withFile();
    const int32_t notARecord = MakeStoredFile("listed, no record");
    RootRecord f = Folder(folder);
    f.recordIds = {a, a, a, first, b, notARecord, second, b, first, third, a};
    ASSERT_TRUE(e.neWriteRoot(folder, f));
    e.RootCacheIndex.Set(folder, -1);
    ScriptedAnswers script;
    EXPECT_EQ(DeleteFolderTree(folder), !bin);
    EXPECT_EQ(Texts(script), "");
    for (int32_t id : {a, b, first, second, third}) EXPECT_FALSE(e.neIsRecordElement(id)) << id;
    for (int32_t id : files) EXPECT_FALSE(e.neIsFileElement(id)) << id;
    EXPECT_TRUE(e.neIsFileElement(notARecord));
    if (bin) {
      EXPECT_TRUE(Folder(folder).recordIds.empty());
    }
  }
}

TEST_F(FolderOperationsTest, AFolderDeleteThatFailsPartWayIsReported) {
  const int32_t folder = MakeFolder(kTopFolderId, "F");
  MakeRecord(folder, {{5, "a"}});
  MakeRecord(folder, {{5, "b"}});
  Hosts().setProgress = [](int32_t value, const std::string&) {
    if (value < 100) Eng().CloseStoreFile();
  };
  ScriptedAnswers script;
  EXPECT_FALSE(DeleteFolderTree(folder));
  ASSERT_FALSE(script.Log().empty());
  for (const auto& shown : script.Log()) EXPECT_EQ(shown.style, kMbCritical) << Texts(script);
  Hosts().setProgress = nullptr;
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  Eng().StoreOpen = true;
  EXPECT_TRUE(Eng().neIsRootElement(folder));
}

TEST_F(FolderOperationsTest, ARecordThatMayNotBeDeletedStopsTheWholeTreeFirst) {
  Engine& e = Eng();
  e.CurrentUserIndex = 1;  // a user of the group with edit rights
  const int32_t user = e.Users[1].id;
  const int32_t top = MakeFolder(kTopFolderId, "mine");
  RootRecord mine = Folder(top);
  ParSet(mine.props, "!o", std::to_string(user));
  ASSERT_TRUE(e.neWriteRoot(top, mine));
  e.RootCacheIndex.Set(top, -1);
  const int32_t sub = MakeFolder(top, "sub");
  const int32_t deletable = MakeRecord(sub, {{5, "a"}});
  // A record with its own rights that leave this user nothing.
  std::string closed;
  ParSet(closed, "!o", "1");
  ParSet(closed, "!c", "1");
  const int32_t locked = MakeRecord(top, {{kAccessFieldId, closed}});

  ScriptedAnswers script;
  EXPECT_FALSE(DeleteFolderTree(top));
  EXPECT_TRUE(e.neIsRootElement(sub));
  EXPECT_TRUE(e.neIsRecordElement(deletable));
  EXPECT_TRUE(e.neIsRecordElement(locked));
  EXPECT_EQ(Folder(top).subFolderIds, std::vector<int32_t>{sub});
}

// A user without full rights over a folder of many records: the records without rights of
// their own have the folder's, those with their own keep them, and one whose stored folder
// is another has that folder's. Any record the user may not delete stops the tree delete
// before anything goes; the delete of a selection leaves just those records.
TEST_F(FolderOperationsTest, RightsOverManyRecordsAreTheirFoldersUnlessTheyHoldTheirOwn) {
  Engine& e = Eng();
  struct Case {
    const char* what;
    bool ownsFolder;     // the user owns the folder (full rights there)
    std::string rights;  // the rights field of record 7 ("" none)
    bool elsewhere;      // record 11 names a folder the user has no rights in
    bool held;           // record 3 is being edited by another user
    bool treeGoes;
    std::vector<int> kept;  // records left by the delete of the whole selection
  };
  std::string closed, open;
  ParSet(closed, "!o", "1");
  ParSet(closed, "!c", "1");
  const std::vector<Case> cases = {
      {"the folder's rights, no record of its own", true, "", false, false, true, {}},
      {"a record closed by its own rights", true, closed, false, false, false, {7}},
      {"a record whose stored folder is another", true, "", true, false, false, {11}},
      {"a record another user edits", true, "", false, true, false, {3}},
      {"a folder the user does not own", false, "", false, false, false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    e.CurrentUserIndex = -1;
    const int32_t user = e.Users[1].id;
    const int32_t top = MakeFolder(kTopFolderId, "mine");
    if (k.ownsFolder) {
      RootRecord mine = Folder(top);
      ParSet(mine.props, "!o", std::to_string(user));
      ASSERT_TRUE(e.neWriteRoot(top, mine));
      e.RootCacheIndex.Set(top, -1);
    }
    const int32_t other = MakeFolder(kTopFolderId, "theirs");
    std::vector<int32_t> records;
    for (int i = 0; i < 40; ++i) {
      std::vector<std::pair<int32_t, std::string>> values = {{5, std::to_string(i)}};
      if (i == 7 && !k.rights.empty()) values.emplace_back(kAccessFieldId, k.rights);
      records.push_back(MakeRecord(top, values));
    }
    if (k.elsewhere) {
      DbRecord r;
      e.neLoadYqRec(records[11], r, true);
      r.folderId = other;
      ASSERT_TRUE(e.neWriteRecord(r));
      e.CacheIndex.Set(records[11], -1);
    }
    if (k.held) {
      ASSERT_TRUE(e.neAddRecordLock(e.Users[0].id, records[3]));
    }
    e.CurrentUserIndex = 1;  // a user of the group with edit rights
    {
      ScriptedAnswers script;
      EXPECT_EQ(DeleteFolderTree(top), k.treeGoes) << Texts(script);
    }
    EXPECT_EQ(e.neIsRootElement(top), !k.treeGoes);
    for (int32_t id : records) EXPECT_EQ(e.neIsRecordElement(id), !k.treeGoes) << id;
    if (!k.treeGoes && k.ownsFolder) {
      // The same records by the delete of a selection: all but the refused ones go.
      RootRecord folder;
      e.neLoadRoot(top, folder, false, true);
      EXPECT_EQ(folder.recordIds, records);
      ScriptedAnswers script;
      StoreOperation operation;
      EXPECT_EQ(DeleteRecordsPermanently(folder, records), records.size() - k.kept.size());
      EXPECT_TRUE(e.neSaveRoot(top, folder));
      EXPECT_TRUE(operation.End());
      std::vector<int32_t> left;
      for (int at : k.kept) left.push_back(records[static_cast<size_t>(at)]);
      EXPECT_EQ(Folder(top).recordIds, left);
      for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(e.neIsRecordElement(records[i]), std::count(k.kept.begin(), k.kept.end(), static_cast<int>(i)) == 1)
            << i;
    }
    e.CurrentUserIndex = -1;
    if (k.held) e.neRemoveRecordLock(records[3]);
    ScriptedAnswers quiet;
    DeleteFolderTree(top);
    DeleteFolderTree(other);
  }
}

// A user with full rights may delete every record of a tree but one another user is
// editing: that one stops the whole tree first, with its message. A record the user holds
// himself, or any record while nobody is logged in, does not.
TEST_F(FolderOperationsTest, ARecordAnotherUserEditsStopsAFullRightsTreeDelete) {
  Engine& e = Eng();
  struct Case {
    const char* what;
    int32_t user;    // CurrentUserIndex
    int32_t holder;  // index of the user holding the record
    bool deleted;
  };
  const std::vector<Case> cases = {
      {"held by another user", 0, 1, false},
      {"held by the user himself", 0, 0, true},
      {"nobody logged in", -1, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    e.CurrentUserIndex = -1;
    const int32_t top = MakeFolder(kTopFolderId, "top");
    const int32_t sub = MakeFolder(top, "sub");
    std::vector<int32_t> records;
    for (int i = 0; i < 6; ++i) records.push_back(MakeRecord(i % 2 ? sub : top, {{5, std::to_string(i)}}));
    const int32_t held = records[3];
    ASSERT_TRUE(e.neAddRecordLock(e.Users[static_cast<size_t>(k.holder)].id, held));
    e.CurrentUserIndex = k.user;
    ScriptedAnswers script;
    EXPECT_EQ(DeleteFolderTree(top), k.deleted);
    e.CurrentUserIndex = -1;
    e.neRemoveRecordLock(held);
    EXPECT_EQ(e.neIsRootElement(top), !k.deleted);
    EXPECT_EQ(e.neIsRootElement(sub), !k.deleted);
    for (int32_t id : records) EXPECT_EQ(e.neIsRecordElement(id), !k.deleted) << id;
    if (k.deleted) {
      EXPECT_EQ(Texts(script), "");
    } else {
      EXPECT_EQ(Texts(script), FillPlaceholder(EngineText(2535, 2), RecordTitleById(held)) + "|");
      DeleteFolderTree(top);
    }
  }
}

TEST_F(FolderOperationsTest, EmptyingTheRecycleBinAsksFirstAndNeedsFullRightsAndNoNetwork) {
  Engine& e = Eng();
  const int32_t bin = e.HeadData.recycleBinId;
  const int32_t inBin = MakeFolder(bin, "old");
  const int32_t record = MakeRecord(bin, {{5, "x"}});
  e.neLoadRoot(bin, e.RootNow, false, true);
  struct Case {
    const char* what;
    int16_t netMode;
    int32_t user;
    std::vector<int> answers;
    std::string message;
  };
  const std::vector<Case> refused = {
      {"shared", 1, -1, {}, EngineText(3930, 5)},
      {"connected", 2, -1, {}, EngineText(3930, 5)},
      {"no full rights", 0, 1, {}, EngineText(2548)},
      {"answered No", 0, -1, {kIdNo}, EngineText(551)},
      {"answered Cancel", 0, 0, {kIdCancel}, EngineText(551)},
  };
  for (const Case& c : refused) {
    e.NetMode = c.netMode;
    e.CurrentUserIndex = c.user;
    ScriptedAnswers script;
    for (int a : c.answers) script.Add(platform::dialogs::Answer::Press(a));
    EXPECT_FALSE(EmptyRecycleBin()) << c.what;
    EXPECT_EQ(Texts(script), c.message + "|") << c.what;
    EXPECT_TRUE(e.neIsRootElement(inBin)) << c.what;
    EXPECT_TRUE(e.neIsRecordElement(record)) << c.what;
  }
  e.NetMode = 0;
  e.CurrentUserIndex = -1;
  ScriptedAnswers script;
  script.Add(platform::dialogs::Answer::Press(kIdYes));
  EXPECT_TRUE(EmptyRecycleBin());
  EXPECT_FALSE(e.neIsRootElement(inBin));
  EXPECT_FALSE(e.neIsRecordElement(record));
  EXPECT_TRUE(e.neIsRootElement(bin));
  EXPECT_TRUE(e.RootNow.recordIds.empty());
  EXPECT_TRUE(e.RootNow.subFolderIds.empty());
}

TEST_F(FolderOperationsTest, PathsAndWithinStopAtTheTopFolder) {
  const int32_t a = MakeFolder(kTopFolderId, "A");
  const int32_t b = MakeFolder(a, "B");
  const int32_t c = MakeFolder(b, "C");
  const int32_t x = MakeFolder(kTopFolderId, "X");
  EXPECT_EQ(GetFolderPath(kTopFolderId), "Root");
  EXPECT_EQ(GetFolderPath(x), "X\\");
  EXPECT_EQ(GetFolderPath(c), "A\\B\\C\\");
  EXPECT_EQ(GetFolderPath(999999), "");
  // As windows show it: no separator at the end.
  EXPECT_EQ(FolderPathShown(kTopFolderId), "Root");
  EXPECT_EQ(FolderPathShown(x), "X");
  EXPECT_EQ(FolderPathShown(c), "A / B / C");
  EXPECT_EQ(FolderPathShown(999999), "");

  struct Case {
    int32_t folder, ancestor;
    bool within;
  };
  const std::vector<Case> cases = {{c, a, true},  {c, c, true},  {a, c, false}, {x, a, false},
                                   {c, kTopFolderId, false}, {kTopFolderId, kTopFolderId, true}};
  for (const Case& k : cases) EXPECT_EQ(IsFolderWithin(k.folder, k.ancestor), k.within) << k.folder << " " << k.ancestor;

  // Parents in a circle end the walk.
  RootRecord fa = Folder(a);
  fa.parentId = c;
  ASSERT_TRUE(Eng().neWriteRoot(a, fa));
  EXPECT_FALSE(IsFolderWithin(c, x));
  EXPECT_FALSE(GetFolderPath(c).empty());
}

}  // namespace
}  // namespace qen::test
