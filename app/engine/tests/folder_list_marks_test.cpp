// Records that leave a folder (deleted for good, moved out) leave its list in the file by a
// mark on each entry rather than a rewrite of the whole list; the list is closed up when its
// marks pass an eighth of it or the folder is written for another change, and the file keeps
// the marks from one session to the next otherwise (a close writes no list). Whatever the
// road, the folder lists what one removal after another leaves, in the session and after
// opening again, to every reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/filed_lists.h"
#include "app/engine/tests/operations_fixture.h"
#include "platform/os/fault_file.h"
#include "store/include/vaultrin.h"
#include "store/src/testing.h"

namespace qen::test {
namespace {

using platform::dialogs::ScriptedAnswers;

class FolderListMarksTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    const int32_t off = 0;  // the folders are made record by record: no flush for each
    ffSetSyncMode(&off);
  }
  // The element's bytes as stored (type word included).
  static std::vector<uint8_t> RawElement(int32_t id) {
    int32_t none = 0, got = 0, total = 0;
    EXPECT_EQ(ffReadElStart(&id, nullptr, &none, &got, &total), 1) << id;
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    const int32_t capacity = total;
    EXPECT_EQ(ffReadElStart(&id, bytes.data(), &capacity, &got, &total), 1) << id;
    bytes.resize(static_cast<size_t>(got));
    return bytes;
  }
  // The bytes a whole write of the folder gives (written into a new element).
  static std::vector<uint8_t> WrittenWhole(RootRecord folder) {
    Engine& e = Eng();
    EXPECT_EQ(ffCreateElBegin(), 1);
    int32_t type = kFolderTypeWord;
    ffOut4(&type);
    e.neTransferRoot(false, folder, false);
    int32_t id = 0;
    EXPECT_EQ(ffCreateElEnd(&id), 1);
    std::vector<uint8_t> bytes = RawElement(id);
    EXPECT_EQ(ffDeleteEl(&id), 1);
    return bytes;
  }
  // The entries of the folder's stored list (the last `entries` four-byte words).
  static std::vector<int32_t> StoredEntries(int32_t id, size_t entries) {
    const std::vector<uint8_t> bytes = RawElement(id);
    std::vector<int32_t> out(entries);
    if (entries > 0 && bytes.size() >= 4 * entries) std::memcpy(out.data(), bytes.data() + bytes.size() - 4 * entries, 4 * entries);
    return out;
  }
  static std::vector<int32_t> Listed(int32_t folderId) {
    RootRecord f;
    Eng().neLoadRoot(folderId, f, false, true);
    return f.recordIds;
  }
  // The folder's element rewritten through the store (as code that calls the store itself
  // would), its list without its first entry; the model follows.
  static void RewrittenInTheStore(int32_t folder, std::vector<int32_t>& model) {
    RootRecord f;
    EXPECT_TRUE(Eng().neReadRoot(folder, f));
    f.recordIds.erase(f.recordIds.begin());
    EXPECT_EQ(ffUpdateElBegin(), 1);
    int32_t type = kFolderTypeWord;
    ffOut4(&type);
    Eng().neTransferRoot(false, f, false);
    EXPECT_EQ(ffUpdateElEnd(&folder), 1);
    model.erase(model.begin());
  }
  static void Remove(std::vector<int32_t>& list, const std::vector<int32_t>& ids) {
    for (int32_t id : ids) {
      const auto at = std::find(list.rbegin(), list.rend(), id);
      if (at != list.rend()) list.erase(std::next(at).base());
    }
  }
};

// Each road a user's removals take, against the listing one removal after another leaves.
TEST_F(FolderListMarksTest, EveryRoadListsWhatOneRemovalAfterAnotherLeaves) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  struct Ctx {
    int32_t folder, target;
    std::vector<int32_t> ids;  // as made
    std::vector<int32_t> model;
  };
  auto deleteBatch = [](Ctx& c, const std::vector<size_t>& at) {
    RootRecord f;
    Eng().neLoadRoot(c.folder, f, false, true);
    std::vector<int32_t> doomed;
    for (size_t p : at) doomed.push_back(c.ids[p]);
    StoreOperation op;
    ASSERT_EQ(DeleteRecordsPermanently(f, doomed), doomed.size());
    ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
    ASSERT_TRUE(op.End());
    Remove(c.model, doomed);
  };
  auto deleteOne = [](Ctx& c, size_t at) {
    RootRecord f;
    Eng().neLoadRoot(c.folder, f, false, true);
    ASSERT_TRUE(DeleteRecordPermanently(f, c.ids[at]));
    ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
    Remove(c.model, {c.ids[at]});
  };
  auto moveOut = [](Ctx& c, const std::vector<size_t>& at) {
    std::vector<int32_t> moving;
    for (size_t p : at) moving.push_back(c.ids[p]);
    ASSERT_TRUE(MoveRecords(moving, c.folder, c.target, -1));
    Remove(c.model, moving);
  };
  auto create = [](Ctx& c, int n) {
    for (int k = 0; k < n; ++k) {
      const DbRecord r = CreateRecord(c.folder, Eng().FormTable[1].id, -1, true, true, "");
      ASSERT_GT(r.id, 0);
      c.model.push_back(r.id);
    }
  };
  struct Case {
    const char* name;
    std::function<void(Ctx&)> steps;
    bool marksLeft;  // the file's list holds marked entries before the close
  };
  const std::vector<Case> cases = {
      {"one batch delete spread over the list", [&](Ctx& c) { deleteBatch(c, {3, 17, 40}); }, true},
      {"single deletes, the first and the last entries",
       [&](Ctx& c) {
         deleteOne(c, 0);
         deleteOne(c, 63);
       },
       true},
      {"batch deletes one after another, then records filed after the marks",
       [&](Ctx& c) {
         deleteBatch(c, {1, 2});
         deleteBatch(c, {10, 50});
         create(c, 2);
         deleteBatch(c, {30});
       },
       true},
      {"records moved out to another folder", [&](Ctx& c) { moveOut(c, {5, 6, 61}); }, true},
      // At full sync the close-up goes through the redo log, over the list in its place.
      {"marks past an eighth of the list close it up, at full sync",
       [&](Ctx& c) {
         const int32_t full = 2, off = 0;
         ffSetSyncMode(&full);
         deleteBatch(c, {4, 8, 12, 16, 20});
         deleteBatch(c, {24, 28, 32, 36, 40});
         create(c, 1);
         deleteBatch(c, {44});
         ffSetSyncMode(&off);
       },
       true},
      {"marks past an eighth of the list close it up",
       [&](Ctx& c) {
         deleteBatch(c, {4, 8, 12, 16, 20});
         deleteBatch(c, {24, 28, 32, 36, 40});
       },
       false},
      // The open folder, the folder cache and a walk's copy share one list until a change.
      {"a batch delete of the shown folder; a copy taken before keeps the list it had",
       [&](Ctx& c) {
         Engine& en = Eng();
         en.neLoadRoot(c.folder, en.RootNow, false, true);
         const RootRecord walked = en.RootNow;
         const std::vector<int32_t> doomed = {c.ids[2], c.ids[33]};
         StoreOperation op;
         ASSERT_EQ(DeleteRecordsPermanently(en.RootNow, doomed), doomed.size());
         ASSERT_TRUE(en.neSaveRoot(c.folder, en.RootNow));
         ASSERT_TRUE(op.End());
         Remove(c.model, doomed);
         EXPECT_EQ(en.RootNow.recordIds, c.model);
         EXPECT_EQ(walked.recordIds, c.ids);
         en.RootNow = RootRecord{};
         en.RootNow.id = -1;
       },
       true},
      {"the folder's own list handed to the batch: every record goes",
       [&](Ctx& c) {
         RootRecord f;
         Eng().neLoadRoot(c.folder, f, false, true);
         StoreOperation op;
         ASSERT_EQ(DeleteRecordsPermanently(f, f.recordIds), c.ids.size());
         ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
         ASSERT_TRUE(op.End());
         c.model.clear();
       },
       false},
      {"a list naming a record twice, handed to the batch whole: its first entry stays",
       [&](Ctx& c) {
         RootRecord f;
         Eng().neLoadRoot(c.folder, f, false, true);
         f.recordIds.push_back(c.ids[0]);
         ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
         Eng().neLoadRoot(c.folder, f, false, true);
         StoreOperation op;
         ASSERT_EQ(DeleteRecordsPermanently(f, f.recordIds), c.ids.size());
         ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
         ASSERT_TRUE(op.End());
         c.model = {c.ids[0]};  // the second removal of the same record finds none
       },
       false},
      {"a walk from the back, each record taken out through the folder walked",
       [&](Ctx& c) {
         RootRecord f;
         Eng().neLoadRoot(c.folder, f, false, true);
         const SharedIdList listed = f.recordIds;
         const std::vector<int32_t> picked = {c.ids[5], c.ids[21], c.ids[37], c.ids[53]};
         std::vector<int32_t> gone;
         for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
           if (std::find(picked.begin(), picked.end(), *it) == picked.end()) continue;
           ASSERT_TRUE(DeleteRecordPermanently(f, *it));
           gone.push_back(*it);
         }
         ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
         EXPECT_EQ(gone, std::vector<int32_t>(picked.rbegin(), picked.rend()));
         Remove(c.model, gone);
       },
       true},
      {"a change of the folder itself writes the list whole",
       [&](Ctx& c) {
         deleteBatch(c, {7, 9});
         RootRecord f;
         Eng().neLoadRoot(c.folder, f, false, true);
         f.name = "Renamed";
         ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
       },
       false},
  };
  // Each case's folder as the session left it: its list, its element and its marks.
  struct Left {
    int32_t folder;
    std::vector<int32_t> model;
    std::vector<uint8_t> raw;
    int32_t marks;
  };
  std::vector<Left> left;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Ctx c;
    c.folder = MakeFolder(kTopFolderId, "Rooms");
    c.target = MakeFolder(kTopFolderId, "Archive");
    for (int i = 0; i < 64; ++i) c.ids.push_back(MakeRecord(c.folder, {{5, "r" + std::to_string(i)}}));
    c.model = c.ids;
    k.steps(c);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Listed(c.folder), c.model);
    EXPECT_EQ(e.RootMarkCount(c.folder) > 0, k.marksLeft);
    // The marks are in the file: its list holds more entries than the folder lists, the
    // marked ones negative.
    const int32_t marks = e.RootMarkCount(c.folder);
    const std::vector<int32_t> stored = StoredEntries(c.folder, c.model.size() + static_cast<size_t>(marks));
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](int32_t v) { return v < 0; }), marks);
    // Read afresh from the file (the cache forgotten), as after opening.
    e.RootCacheIndex.Set(c.folder, -1);
    EXPECT_EQ(Listed(c.folder), c.model);
    // A list without marks is as a whole write of it leaves it.
    if (marks == 0) {
      RootRecord f;
      ASSERT_TRUE(e.neReadRoot(c.folder, f));
      EXPECT_EQ(RawElement(c.folder), WrittenWhole(f));
    }
    left.push_back(Left{c.folder, c.model, RawElement(c.folder), marks});
  }
  // Closed and opened again: the close wrote no list, and each reads as the session left it,
  // its marks learnt again from the file.
  ASSERT_TRUE(e.neCloseDB());
  e.neLoadDB(path_, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  EXPECT_TRUE(e.RootMarks.empty());
  for (const Left& l : left) {
    EXPECT_EQ(RawElement(l.folder), l.raw) << l.folder;
    EXPECT_EQ(Listed(l.folder), l.model) << l.folder;
    EXPECT_EQ(e.RootMarkCount(l.folder), l.marks) << l.folder;
  }
  e.neCloseDB();
}

// A batch delete from a long folder finds the entries that leave by halving where the list
// rises (records listed in the order they were made) and by a pass over the rest: whatever
// the list's order, repeats and history, the folder lists what one removal after another
// leaves, in the session and read afresh from the file.
TEST_F(FolderListMarksTest, ABatchDeleteFromALongFolderListsWhatOneRemovalAfterAnotherLeaves) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  struct Ctx {
    int32_t folder, other;
    std::vector<int32_t> ids;  // as made
    std::vector<int32_t> model, doomed;
  };
  // Through the folder as loaded, which shares its list with the folder cache, or through a
  // copy of the list of its own.
  auto deleteBatch = [](Ctx& c, const std::vector<int32_t>& doomed, size_t gone, bool ownList = false) {
    RootRecord f;
    Eng().neLoadRoot(c.folder, f, false, true);
    if (ownList) f.recordIds = SharedIdList(f.recordIds.Ids());
    StoreOperation op;
    ASSERT_EQ(DeleteRecordsPermanently(f, doomed), gone);
    ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
    ASSERT_TRUE(op.End());
    Remove(c.model, doomed);
    c.doomed.insert(c.doomed.end(), doomed.begin(), doomed.end());
    EXPECT_EQ(f.recordIds, c.model);
  };
  // The folder's list as given, written whole.
  auto relist = [](Ctx& c, std::vector<int32_t> list) {
    RootRecord f;
    Eng().neLoadRoot(c.folder, f, false, true);
    f.recordIds = SharedIdList(list);
    ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
    c.model = std::move(list);
  };
  struct Case {
    const char* name;
    std::function<void(Ctx&)> steps;
  };
  const std::vector<Case> cases = {
      {"records spread over a list in the order made",
       [&](Ctx& c) { deleteBatch(c, {c.ids[0], c.ids[150], c.ids[299]}, 3); }},
      {"the same through a list of the folder's own",
       [&](Ctx& c) { deleteBatch(c, {c.ids[0], c.ids[150], c.ids[299]}, 3, true); }},
      {"ids in any order, one given twice and one no element",
       [&](Ctx& c) { deleteBatch(c, {c.ids[200], c.ids[5], c.ids[200], 2000000000}, 2); }},
      {"a record listed twice: its later entry leaves, the earlier stays",
       [&](Ctx& c) {
         std::vector<int32_t> list = c.ids;
         list.push_back(c.ids[10]);
         relist(c, list);
         deleteBatch(c, {c.ids[250], c.ids[10]}, 2);
       }},
      {"records moved out and back in (a delete to the bin undone) are listed behind the rising front",
       [&](Ctx& c) {
         const std::vector<int32_t> moving = {c.ids[4], c.ids[3]};
         ASSERT_TRUE(MoveRecords(moving, c.folder, c.other, -1));
         ASSERT_TRUE(MoveRecords(moving, c.other, c.folder, -1));
         Remove(c.model, moving);
         c.model.insert(c.model.end(), moving.begin(), moving.end());
         ASSERT_EQ(Listed(c.folder), c.model);
         deleteBatch(c, {c.ids[3], c.ids[100], c.ids[299]}, 3);
       }},
      // The move takes its entries out by their places; the folder's next batch then halves
      // in the rising front of what is left.
      {"records moved out of a list in the order made, then a batch from what is left",
       [&](Ctx& c) {
         const std::vector<int32_t> moving = {c.ids[299], c.ids[12], c.ids[0], c.ids[150]};
         ASSERT_TRUE(MoveRecords(moving, c.folder, c.other, -1));
         Remove(c.model, moving);
         ASSERT_EQ(Listed(c.folder), c.model);
         deleteBatch(c, {c.ids[1], c.ids[151], c.ids[298]}, 3);
       }},
      {"records moved out of a list that falls, then a batch from what is left",
       [&](Ctx& c) {
         std::vector<int32_t> list = c.ids;
         std::swap(list[200], list[201]);  // rises up to place 200
         list.push_back(c.ids[50]);        // listed twice: the move takes its first entry
         relist(c, list);
         const std::vector<int32_t> moving = {c.ids[50], c.ids[10], c.ids[150]};
         ASSERT_TRUE(MoveRecords(moving, c.folder, c.other, -1));
         for (size_t at : {150, 50, 10}) c.model.erase(c.model.begin() + static_cast<std::ptrdiff_t>(at));
         ASSERT_EQ(Listed(c.folder), c.model);
         deleteBatch(c, {c.ids[50], c.ids[200], c.ids[199], c.ids[250]}, 4);
       }},
      {"a list in another order (highest first)",
       [&](Ctx& c) {
         relist(c, std::vector<int32_t>(c.ids.rbegin(), c.ids.rend()));
         deleteBatch(c, {c.ids[1], c.ids[160], c.ids[298]}, 3);
       }},
      {"batches one after another, records filed between them",
       [&](Ctx& c) {
         deleteBatch(c, {c.ids[20], c.ids[40]}, 2);
         const int32_t made = MakeRecord(c.folder, {{5, "late"}});
         c.model.push_back(made);
         deleteBatch(c, {made, c.ids[21], c.ids[299]}, 3);
       }},
      {"the list rewritten behind the cached copy after a batch learnt its order",
       [&](Ctx& c) {
         deleteBatch(c, {c.ids[7]}, 1);
         RootRecord f;
         ASSERT_TRUE(Eng().neReadRoot(c.folder, f));
         std::vector<int32_t> reversed(c.model.rbegin(), c.model.rend());
         f.recordIds = SharedIdList(reversed);
         ASSERT_EQ(ffUpdateElBegin(), 1);
         int32_t type = kFolderTypeWord;
         ffOut4(&type);
         Eng().neTransferRoot(false, f, false);
         ASSERT_EQ(ffUpdateElEnd(&c.folder), 1);
         c.model = reversed;
         deleteBatch(c, {c.ids[8], c.ids[290], c.ids[6]}, 3);
       }},
      {"the cached list reordered in place after a batch learnt its order",
       [&](Ctx& c) {
         deleteBatch(c, {c.ids[7]}, 1);
         RootRecord f;
         Eng().neLoadRoot(c.folder, f, false, true);
         std::vector<int32_t>& ids = f.recordIds.Edit();
         std::swap(ids[0], ids[200]);
         ASSERT_TRUE(Eng().neSaveRoot(c.folder, f));
         c.model = f.recordIds;
         deleteBatch(c, {c.ids[0], c.ids[201], c.ids[100]}, 3);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Ctx c;
    c.folder = MakeFolder(kTopFolderId, "Long");
    c.other = MakeFolder(kTopFolderId, "Bin");
    RootRecord f = Folder(c.folder);
    for (int i = 0; i < 300; ++i) {
      DbRecord r = NewRecordElement(e.FormTable[1].id);
      r.folderId = c.folder;
      StoreFieldValue(r, 5, "r" + std::to_string(i));
      ASSERT_TRUE(e.neWriteRecord(r));
      c.ids.push_back(r.id);
    }
    f.recordIds = SharedIdList(c.ids);
    ASSERT_TRUE(e.neWriteRoot(c.folder, f));
    e.RootCacheIndex.Set(c.folder, -1);
    c.model = c.ids;
    k.steps(c);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Listed(c.folder), c.model);
    for (int32_t id : c.ids)
      EXPECT_EQ(e.neIsRecordElement(id), std::count(c.doomed.begin(), c.doomed.end(), id) == 0) << id;
    e.RootCacheIndex.Set(c.folder, -1);
    EXPECT_EQ(Listed(c.folder), c.model);
  }
}

// A batch delete through the folder as loaded, whose list only the folder cache (and the open
// folder) share, takes the entries out of that very list rather than a copy of it; the cache
// then holds the list after, which stands for the file only once the save marked the entries
// it left: a fresh load before the save reads the file, and the save marks what left even
// though the cache no longer differs from the folder. Another holder of the list keeps it as
// it was (the entries leave a copy).
TEST_F(FolderListMarksTest, ABatchDeleteTakesTheEntriesOutOfTheSharedListInPlaceAndTheSaveMarksThem) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  struct Case {
    const char* name;
    bool openFolder;      // the folder is the open one (which shares the list too)
    bool otherHolder;     // a list of someone else's shares it as well
    bool loadBeforeSave;  // a fresh load between the delete and the save
  };
  const Case cases[] = {
      {"shared with the folder cache only", false, false, false},
      {"the open folder, shared with the cache and the open folder's copy", true, false, false},
      {"a fresh load between the delete and the save", false, false, true},
      {"the open folder, a fresh load between the delete and the save", true, false, true},
      {"shared with a holder of another kind", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t folder = MakeFolder(kTopFolderId, "Guests");
    std::vector<int32_t> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(MakeRecord(folder, {{5, "g" + std::to_string(i)}}));
    e.RootCacheIndex.Set(folder, -1);
    if (c.openFolder) e.RootNow.id = folder;
    RootRecord f;
    e.neLoadRoot(folder, f, false, true);
    ASSERT_EQ(f.recordIds, ids);
    const SharedIdList other = c.otherHolder ? f.recordIds : SharedIdList();
    const int32_t* entries = f.recordIds.data();
    const std::vector<int32_t> doomed = {ids[10], ids[11], ids[12], ids[30]};
    std::vector<int32_t> model = ids;
    Remove(model, doomed);
    StoreOperation op;
    ASSERT_EQ(DeleteRecordsPermanently(f, doomed), doomed.size());
    EXPECT_EQ(f.recordIds, model);
    EXPECT_EQ(f.recordIds.data() == entries, !c.otherHolder);  // no copy made
    if (c.otherHolder) {
      EXPECT_EQ(other, ids);
    }
    if (c.openFolder) {
      EXPECT_EQ(e.RootNow.recordIds, model);
    }
    if (c.loadBeforeSave) {
      RootRecord loaded;
      e.neLoadRoot(folder, loaded, false, true);
      EXPECT_EQ(loaded.recordIds, ids);  // the file still lists them (its records are gone)
    }
    ASSERT_TRUE(e.neSaveRoot(folder, f));
    ASSERT_TRUE(op.End());
    EXPECT_EQ(e.RootMarkCount(folder), static_cast<int32_t>(doomed.size()));  // marked, not written whole
    EXPECT_TRUE(IsListFiled(folder));
    EXPECT_EQ(Listed(folder), model);
    e.RootCacheIndex.Set(folder, -1);
    EXPECT_EQ(Listed(folder), model);  // from the file
    e.RootNow.id = -1;
  }
}

// A move takes its entries out of the source's list as a batch delete does: in that very
// list when only the folder cache and the open folder hold it (both then show the list
// after, the save marks the entries that left), while a holder of another kind (a walk, a
// grid filling its rows) keeps reading the list as it was. Either way the file, reopened,
// lists in each folder what the move left there, and each moved record names its new folder.
TEST_F(FolderListMarksTest, AMoveTakesTheEntriesOutOfTheSharedListInPlaceAndOthersKeepTheListBefore) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  struct Case {
    const char* name;
    bool openFolder;   // the source is the open folder
    bool otherHolder;  // a list of someone else's shares it as well
  };
  const Case cases[] = {
      {"shared with the folder cache only", false, false},
      {"the open folder, shared with the cache and the open folder's copy", true, false},
      {"shared with a holder of another kind", false, true},
      {"the open folder, and a holder of another kind", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t folder = MakeFolder(kTopFolderId, "Guests"), target = MakeFolder(kTopFolderId, "Left");
    std::vector<int32_t> ids;
    for (int i = 0; i < 40; ++i) ids.push_back(MakeRecord(folder, {{5, "g" + std::to_string(i)}}));
    e.RootCacheIndex.Set(folder, -1);
    if (c.openFolder) e.neLoadRoot(folder, e.RootNow, false, true);
    RootRecord f;
    e.neLoadRoot(folder, f, false, true);
    ASSERT_EQ(f.recordIds, ids);
    SharedIdList other = c.otherHolder ? f.recordIds : SharedIdList();
    const int32_t* entries = f.recordIds.data();
    f = RootRecord();  // the caller's copy goes: the move reads the folder itself
    const std::vector<int32_t> moving = {ids[30], ids[2], ids[3], ids[17]};
    std::vector<int32_t> model = ids;
    Remove(model, moving);
    ASSERT_TRUE(MoveRecords(moving, folder, target, -1));
    EXPECT_EQ(e.RootMarkCount(folder), static_cast<int32_t>(moving.size()));  // marked, not written whole
    RootRecord after;
    e.neLoadRoot(folder, after, false, true);
    EXPECT_EQ(after.recordIds, model);
    EXPECT_EQ(after.recordIds.data() == entries, !c.otherHolder);  // no copy made
    if (c.openFolder) {
      EXPECT_EQ(e.RootNow.recordIds, model);
      EXPECT_TRUE(e.RootNow.recordIds.SharesWith(after.recordIds));
    }
    if (c.otherHolder) {
      EXPECT_EQ(other, ids);
      EXPECT_EQ(other.data(), entries);
    }
    EXPECT_EQ(Listed(target), moving);
    for (int32_t id : moving) {
      DbRecord r;
      e.neLoadYqRec(id, r, false);
      EXPECT_EQ(r.folderId, target);
    }
    other.clear();
    e.RootNow = RootRecord();
    after = RootRecord();
    e.RootCacheIndex.Set(folder, -1);
    e.RootCacheIndex.Set(target, -1);
    EXPECT_EQ(Listed(folder), model);  // from the file
    EXPECT_EQ(Listed(target), moving);
  }
}

// A folder of a long list is read a window at a time straight from the file into its list.
// It lists what the whole element holds, its marked entries left out and noted, with its head
// as stored; a read that fails part way leaves the folder to the reading of the whole element,
// so that it is listed whole or reported unreadable, never half read.
TEST_F(FolderListMarksTest, ALongListReadAWindowAtATimeListsWhatTheWholeElementHolds) {
  using Fault = os::FaultInjectingFileSystem;
  Engine& e = Eng();
  ScriptedAnswers quiet;
  const int32_t folder = MakeFolder(kTopFolderId, "A long folder");
  RootRecord f = Folder(folder);
  std::vector<int32_t> ids(40000);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = 7 + 3 * static_cast<int32_t>(i);
  f.recordIds = SharedIdList(ids);
  f.props = "p=1";
  ASSERT_TRUE(e.neWriteRoot(folder, f));
  // Three entries leave by marks in the file, as a removal leaves them.
  e.RootCacheIndex.Set(folder, -1);
  RootRecord g;
  e.neLoadRoot(folder, g, false, true);
  std::vector<int32_t> model = ids;
  Remove(model, {ids[0], ids[20000], ids[39999]});
  g.recordIds = SharedIdList(model);
  ASSERT_TRUE(e.neSaveRoot(folder, g));
  ASSERT_EQ(e.RootMarkCount(folder), 3);
  const auto readAgain = [&](RootRecord& r) {
    e.RootCacheIndex.Set(folder, -1);
    e.RootMarks.erase(folder);
    return e.neReadRoot(folder, r);
  };
  RootRecord r;
  ASSERT_TRUE(readAgain(r));
  EXPECT_EQ(r.recordIds, model);
  EXPECT_EQ(e.RootMarkCount(folder), 3);
  EXPECT_EQ(r.name, "A long folder");
  EXPECT_EQ(r.props, "p=1");
  EXPECT_EQ(r.parentId, kTopFolderId);
  EXPECT_EQ(r.state, 0);

  Fault fs(os::DefaultFileSystem());
  for (int64_t nth = 1; nth <= 8; ++nth) {
    SCOPED_TRACE("read " + std::to_string(nth) + " fails");
    ffClose();
    vaultrin::testing::SetFileSystem(&fs);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    fs.FailRead(nth);
    RootRecord q;
    if (readAgain(q)) {
      EXPECT_EQ(q.recordIds, model);
      EXPECT_EQ(e.RootMarkCount(folder), 3);
    } else {
      EXPECT_TRUE(q.recordIds.empty());
    }
    fs.Clear();
  }
  ffClose();
  vaultrin::testing::SetFileSystem(nullptr);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
}

// A long list read a window at a time comes back entry for entry, and the stretch known to
// rise from its front (where a removal finds its entries by halving) ends where the list first
// falls or repeats, wherever that lies against the windows' edges.
TEST_F(FolderListMarksTest, ALongListReadsBackWithItsRisingFrontAcrossWindowEdges) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  struct Case {
    const char* name;
    size_t fallAt;  // the first entry not above the one before it; the list's length when none
    int32_t value;  // what that entry holds instead
  };
  constexpr size_t kLength = 40000;
  const Case cases[] = {
      {"rising throughout", kLength, 0},
      {"falls at the second entry", 1, 2},
      {"falls at a window's last entry", 16383, 5},
      {"repeats at a window's first entry", 16384, -1},
      {"falls just past a window's edge", 16385, 11},
      {"falls at the last entry", kLength - 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t folder = MakeFolder(kTopFolderId, c.name);
    RootRecord f = Folder(folder);
    std::vector<int32_t> ids(kLength);
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = 10 + 2 * static_cast<int32_t>(i);
    if (c.fallAt < kLength) ids[c.fallAt] = c.value < 0 ? ids[c.fallAt - 1] : c.value;
    f.recordIds = SharedIdList(ids);
    ASSERT_TRUE(e.neWriteRoot(folder, f));
    e.RootCacheIndex.Set(folder, -1);
    RootRecord r;
    ASSERT_TRUE(e.neReadRoot(folder, r));
    EXPECT_EQ(r.recordIds, ids);
    EXPECT_EQ(r.recordIds.RisingFront(), c.fallAt);
    EXPECT_EQ(e.RootMarkCount(folder), 0);
  }
}

// A fresh load takes the folder as the file holds it: the folder's cached copy serves only
// while nothing in the file has changed since the copy was read or written.
TEST_F(FolderListMarksTest, AFreshLoadReadsTheFileOnceItChangedBehindTheCachedCopy) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  struct Case {
    const char* name;
    bool fromSave;  // the cached copy comes from the folder's own save (else from a read)
    std::function<void(int32_t folder, std::vector<int32_t>& model)> behind;  // a change the cache does not see
  };
  const auto rewrittenInTheStore = &FolderListMarksTest::RewrittenInTheStore;
  const Case cases[] = {
      {"the list rewritten through the store after a read", false, rewrittenInTheStore},
      {"the list rewritten through the store after the folder's save", true, rewrittenInTheStore},
      {"another element changed after the folder's save", true,
       [](int32_t, std::vector<int32_t>&) { ASSERT_GT(MakeFolder(kTopFolderId, "Other"), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t folder = MakeFolder(kTopFolderId, "Fresh");
    std::vector<int32_t> model;
    for (int i = 0; i < 12; ++i) model.push_back(MakeRecord(folder, {{5, "f" + std::to_string(i)}}));
    RootRecord f;
    e.neLoadRoot(folder, f, false, true);
    if (c.fromSave) {
      StoreOperation op;
      ASSERT_EQ(DeleteRecordsPermanently(f, {model[5]}), 1u);
      ASSERT_TRUE(e.neSaveRoot(folder, f));
      ASSERT_TRUE(op.End());
      model.erase(model.begin() + 5);
    }
    EXPECT_EQ(Listed(folder), model);  // as the file holds it, from the cache or not
    c.behind(folder, model);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Listed(folder), model);
  }
}

// A folder's list cached by its load or its save stands for the file across the program's
// own changes of other elements (a fresh load then reads no list from the file), and never
// past a change from elsewhere: the next fresh load lists what the file holds.
TEST_F(FolderListMarksTest, ACachedListStandsForTheFileOnlyUntilAChangeFromElsewhere) {
  using Fault = os::FaultInjectingFileSystem;
  Engine& e = Eng();
  ScriptedAnswers quiet;
  const auto fileBytes = [this] {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  const auto reopen = [&](os::FileSystem* fs) {
    ffClose();
    vaultrin::testing::SetFileSystem(fs);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    e.StoreOpen = true;
  };
  const auto rewrite = &FolderListMarksTest::RewrittenInTheStore;
  struct Case {
    const char* name;
    // Runs after the program's own changes; leaves in `model` what the file lists. before:
    // the file as it was before them.
    std::function<void(int32_t folder, std::vector<int32_t>& model, const std::vector<int32_t>& before,
                       const std::vector<char>& fileBefore, Fault& fs)>
        elsewhere;
  };
  const Case cases[] = {
      {"another thread rewrites the list through the store",
       [&](int32_t folder, std::vector<int32_t>& model, const auto&, const auto&, Fault&) {
         std::thread([&] { rewrite(folder, model); }).join();
       }},
      {"code on the program's thread rewrites the list through the store",
       [&](int32_t folder, std::vector<int32_t>& model, const auto&, const auto&, Fault&) { rewrite(folder, model); }},
      {"an operation whose end cannot be written: its removal and the list's marks are undone",
       [&](int32_t folder, std::vector<int32_t>& model, const auto&, const auto&, Fault& fs) {
         RootRecord f;
         e.neLoadRoot(folder, f, false, true);
         StoreOperation op;
         ASSERT_EQ(DeleteRecordsPermanently(f, {model[3]}), 1u);
         ASSERT_TRUE(e.neSaveRoot(folder, f));
         fs.FailWrite(1, Fault::WriteFault::kError, true);
         EXPECT_FALSE(op.End());
         fs.Clear();
       }},
      {"the store closed and the file put back as it was before",
       [&](int32_t, std::vector<int32_t>& model, const std::vector<int32_t>& before, const std::vector<char>& fileBefore,
           Fault&) {
         ffClose();
         std::filesystem::remove(path_ + "-redo");
         std::ofstream(path_, std::ios::binary | std::ios::trunc).write(fileBefore.data(),
                                                                         static_cast<std::streamsize>(fileBefore.size()));
         ASSERT_EQ(ffOpen(path_.c_str()), 1);
         model = before;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t folder = MakeFolder(kTopFolderId, "Kept");
    const int32_t other = MakeFolder(kTopFolderId, "Other");
    std::vector<int32_t> model;
    for (int i = 0; i < 60; ++i) model.push_back(MakeRecord(folder, {{5, "k" + std::to_string(i)}}));
    reopen(nullptr);
    const std::vector<char> fileBefore = fileBytes();
    const std::vector<int32_t> before = model;
    Fault fs(os::DefaultFileSystem());
    reopen(&fs);
    int32_t none = 0, got = 0, listBytes = 0;
    ASSERT_EQ(ffReadElStart(&folder, nullptr, &none, &got, &listBytes), 1);
    // No list read from the file: the largest element read is a record.
    const auto listedFromCache = [&] {
      (void)ffProTakeLargestElementRead();
      const bool same = Listed(folder) == model;
      return same && ffProTakeLargestElementRead() < static_cast<uint32_t>(listBytes);
    };
    EXPECT_EQ(Listed(folder), model);
    // The program's own changes: a removal, then a move out of the folder.
    {
      RootRecord f;
      e.neLoadRoot(folder, f, false, true);
      StoreOperation op;
      ASSERT_EQ(DeleteRecordsPermanently(f, {model[10], model[30]}), 2u);
      ASSERT_TRUE(e.neSaveRoot(folder, f));
      ASSERT_TRUE(op.End());
      Remove(model, {model[10], model[30]});
    }
    EXPECT_TRUE(listedFromCache());
    ASSERT_TRUE(MoveRecords({model[20]}, folder, other, -1));
    Remove(model, {model[20]});
    EXPECT_TRUE(listedFromCache());
    c.elsewhere(folder, model, before, fileBefore, fs);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Listed(folder), model);
    reopen(nullptr);
    EXPECT_EQ(Listed(folder), model);  // and the file holds it
  }
}

// A change of the record layer's own forgets the cached list of a folder it names among the
// elements it wrote (among few ids or very many) and every list when it failed.
TEST_F(FolderListMarksTest, AnOwnChangeForgetsTheListsOfTheFoldersItWroteOrAllWhenItFailed) {
  ScriptedAnswers quiet;
  const int32_t folder = MakeFolder(kTopFolderId, "Named");
  const int32_t other = MakeFolder(kTopFolderId, "Unnamed");
  MakeRecord(folder, {{5, "n"}});
  struct Case {
    const char* name;
    size_t ids;
    bool namesFolder, ok;
  };
  const Case cases[] = {
      {"few ids, the folder not among them", 3, false, true},
      {"few ids, the folder among them", 3, true, true},
      {"very many ids, the folder not among them", 5000, false, true},
      {"very many ids, the folder among them", 5000, true, true},
      {"a failed change naming no folder", 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)Listed(folder);
    (void)Listed(other);
    ASSERT_TRUE(IsListFiled(folder));
    ASSERT_TRUE(IsListFiled(other));
    NoteHeadFiled(folder);  // as a record filed in it leaves its head known
    std::vector<int32_t> ids;
    for (size_t k = 0; k < c.ids; ++k) ids.push_back(1000000 + static_cast<int32_t>(k));
    if (c.namesFolder) ids[ids.size() / 2] = folder;
    OwnStoreChange change;
    change.Done(c.ok, ids.data(), ids.size());
    EXPECT_EQ(IsListFiled(folder), c.ok && !c.namesFolder);
    EXPECT_EQ(IsListFiled(other), c.ok);
    EXPECT_EQ(IsHeadFiled(folder), c.ok && !c.namesFolder);
    EXPECT_FALSE(IsHeadFiled(other));
  }
  // A change of the store no record-layer call owned: no head is known any more.
  NoteHeadFiled(folder);
  ASSERT_EQ(ffCreateElBegin(), 1);
  int32_t word = 7;
  ffOut4(&word);
  int32_t made = 0;
  ASSERT_EQ(ffCreateElEnd(&made), 1);
  EXPECT_FALSE(IsHeadFiled(folder));
}

// Records made one after another reuse the folder's head as the last one filed it; whatever
// changes the folder between them (its own rewrite, a rename, marks of records that left, a
// change from elsewhere), each new record is listed after those before it.
TEST_F(FolderListMarksTest, RecordsMadeOneByOneAreListedWhateverChangedTheFolderBetweenThem) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  const int32_t folder = MakeFolder(kTopFolderId, "Arrivals");
  const int32_t other = MakeFolder(kTopFolderId, "Departed");
  const int32_t form = e.FormTable[1].id;
  std::vector<int32_t> model;
  auto create = [&](int n) {
    for (int k = 0; k < n; ++k) {
      const DbRecord r = CreateRecord(folder, form, -1, true, true, "");
      ASSERT_GT(r.id, 0);
      model.push_back(r.id);
    }
  };
  const std::vector<std::pair<const char*, std::function<void()>>> between = {
      {"nothing", [] {}},
      {"a rename, the folder written whole",
       [&] {
         RootRecord f = Folder(folder);
         f.name = "Arrivals " + std::to_string(model.size());
         ASSERT_TRUE(e.neWriteRoot(folder, f));
       }},
      {"records moved out (marks)",
       [&] {
         const std::vector<int32_t> moving = {model[1], model[model.size() - 2]};
         ASSERT_TRUE(MoveRecords(moving, folder, other, -1));
         Remove(model, moving);
       }},
      {"a change from elsewhere",
       [&] {
         ASSERT_EQ(ffCreateElBegin(), 1);
         int32_t word = 7;
         ffOut4(&word);
         int32_t made = 0;
         ASSERT_EQ(ffCreateElEnd(&made), 1);
       }},
  };
  create(3);
  for (const auto& [name, step] : between) {
    SCOPED_TRACE(name);
    step();
    if (HasFatalFailure()) return;
    create(3);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Listed(folder), model);
    e.RootCacheIndex.Set(folder, -1);  // as the file holds it
    EXPECT_EQ(Listed(folder), model);
  }
  ASSERT_TRUE(e.neCloseDB());
  e.neLoadDB(path_, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  EXPECT_EQ(Listed(folder), model);
  e.neCloseDB();
}

// The close writes no list: a marked list stays as the file holds it, whatever the folder's
// cached copy says (here: a copy as filed, and a stale copy after a change of the store that
// no record-layer call owned), and opening again lists what the file holds.
TEST_F(FolderListMarksTest, TheCloseLeavesAMarkedListAsTheFileHoldsIt) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "copy not as filed" : "copy as filed");
    const int32_t folder = MakeFolder(kTopFolderId, "Guests");
    std::vector<int32_t> ids;
    for (int i = 0; i < 48; ++i) ids.push_back(MakeRecord(folder, {{5, "g" + std::to_string(i)}}));
    RootRecord f;
    e.neLoadRoot(folder, f, false, true);
    const std::vector<int32_t> doomed = {ids[4], ids[5], ids[6]};
    {
      StoreOperation op;
      ASSERT_EQ(DeleteRecordsPermanently(f, doomed), doomed.size());
      ASSERT_TRUE(e.neSaveRoot(folder, f));
      ASSERT_TRUE(op.End());
    }
    ASSERT_EQ(e.RootMarkCount(folder), 3);
    std::vector<int32_t> model = ids;
    Remove(model, doomed);
    ASSERT_TRUE(IsListFiled(folder));
    if (stale) {
      // The cached copy drifts from the file, and a change no record-layer call owned says
      // the cache may no longer stand for the file.
      const int32_t slot = e.RootCacheIndex.Get(folder);
      ASSERT_GE(slot, 0);
      e.RootCache[static_cast<size_t>(slot)].recordIds.Edit().pop_back();
      ASSERT_EQ(ffCreateElBegin(), 1);
      int32_t word = 7;
      ffOut4(&word);
      int32_t made = 0;
      ASSERT_EQ(ffCreateElEnd(&made), 1);
      ASSERT_FALSE(IsListFiled(folder));
    }
    const std::vector<uint8_t> filed = RawElement(folder);
    const std::vector<int32_t> stored = StoredEntries(folder, ids.size());
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](int32_t v) { return v < 0; }), 3);
    ASSERT_TRUE(e.neCloseDB());
    e.neLoadDB(path_, false);
    ASSERT_FALSE(e.NoDatabaseOpen);
    EXPECT_EQ(RawElement(folder), filed);
    RootRecord read;
    ASSERT_TRUE(e.neReadRoot(folder, read));
    EXPECT_EQ(read.recordIds, model);
    EXPECT_EQ(e.RootMarkCount(folder), 3);
  }
  e.neCloseDB();
}

// A list that keeps marks from an earlier session (the program does not know them until it
// reads the folder) loses more records in one operation, and the file stops at each of the
// operation's writes in turn, as when the program is killed there. Opened again, each entry
// of the list is as it was or marked (through the redo log: all as they were with their
// records there, or all marked with their records gone), and a later removal marks the right
// entry.
TEST_F(FolderListMarksTest, AListMarkedAgainInALaterSessionIsOldOrNewAtEveryCut) {
  using Fault = os::FaultInjectingFileSystem;
  Engine& e = Eng();
  ScriptedAnswers quiet;
  for (const bool logged : {false, true}) {
    SCOPED_TRACE(logged ? "through the redo log" : "in order");
    vaultrin::testing::SetRedoLog(logged);
    // As a new session finds the file: nothing of it known.
    const auto session = [&](os::FileSystem* fs) {
      ffClose();
      vaultrin::testing::SetFileSystem(fs);
      ASSERT_EQ(ffOpen(path_.c_str()), 1);
      e.StoreOpen = true;
      e.RootMarks.clear();
      e.RootCache.clear();
      e.RootCacheIndex.Clear();
      e.CacheIndex.Clear();
      e.ElementTypeCache.Clear();
      ForgetFiledLists();
    };
    // The writes the second removal made; with a stop armed at write k, checks what the file
    // holds after it.
    const auto run = [&](int64_t k) -> int64_t {
      const int32_t folder = MakeFolder(kTopFolderId, "Later");
      std::vector<int32_t> ids;
      for (int i = 0; i < 64; ++i) ids.push_back(MakeRecord(folder, {{5, "l" + std::to_string(i)}}));
      {
        RootRecord f;
        e.neLoadRoot(folder, f, false, true);
        StoreOperation op;
        EXPECT_EQ(DeleteRecordsPermanently(f, {ids[3], ids[40]}), 2u);
        EXPECT_TRUE(e.neSaveRoot(folder, f));
        EXPECT_TRUE(op.End());
      }
      EXPECT_EQ(e.RootMarkCount(folder), 2);
      std::vector<int32_t> before = ids;
      Remove(before, {ids[3], ids[40]});
      const std::vector<int32_t> doomed = {ids[0], ids[20], ids[21], ids[63]};
      Fault fs(os::DefaultFileSystem());
      session(&fs);
      if (HasFatalFailure()) return 0;
      const int64_t start = fs.writes();
      if (k > 0) fs.FailWrite(k, Fault::WriteFault::kError, true);
      {
        RootRecord f;
        e.neLoadRoot(folder, f, false, true);
        EXPECT_EQ(e.RootMarkCount(folder), 2);  // learnt from the file
        StoreOperation op;
        DeleteRecordsPermanently(f, doomed);
        e.neSaveRoot(folder, f);
        // (A stop after the change was made current may still end it well.)
        const bool ended = op.End();
        if (k == 0) {
          EXPECT_TRUE(ended);
        }
      }
      const int64_t writes = fs.writes() - start;
      session(nullptr);  // stopped: opened again as the file was left
      if (HasFatalFailure()) return 0;
      const std::vector<int32_t> listed = Listed(folder);
      std::vector<int32_t> expected = before;
      size_t gone = 0;
      for (int32_t id : doomed) {
        const bool stillListed = std::count(listed.begin(), listed.end(), id) == 1;
        if (!stillListed) {
          Remove(expected, {id});
          ++gone;
        }
        // Through the log the records and their entries go together: a record the list
        // still names is there. (In order the records go first, then their entries.)
        int32_t type = 0;
        if (logged) {
          EXPECT_EQ(ffProGetElType(&id, &type) == 1 && type == kRecordTypeWord, stillListed) << id;
        }
      }
      EXPECT_EQ(listed, expected);
      EXPECT_EQ(e.RootMarkCount(folder), static_cast<int32_t>(2 + gone));
      if (k == 0) {
        EXPECT_EQ(gone, doomed.size());
      }
      if (logged) {
        EXPECT_TRUE(gone == 0 || gone == doomed.size()) << gone;
      }
      // A later removal marks the right entry.
      {
        RootRecord f;
        e.neLoadRoot(folder, f, false, true);
        StoreOperation op;
        EXPECT_EQ(DeleteRecordsPermanently(f, {ids[50]}), 1u);
        EXPECT_TRUE(e.neSaveRoot(folder, f));
        EXPECT_TRUE(op.End());
        Remove(expected, {ids[50]});
      }
      session(nullptr);
      EXPECT_EQ(Listed(folder), expected);
      return writes;
    };
    const int64_t writes = run(0);
    ASSERT_GT(writes, 1);
    for (int64_t k = 1; k <= writes; ++k) {
      SCOPED_TRACE("stopped at write " + std::to_string(k));
      run(k);
      if (HasFatalFailure()) break;
    }
  }
  vaultrin::testing::SetRedoLog(true);
}

// A list left with marks (a program stopped before its close) reads without them, takes new
// records and more marks, and keeps them all through the next close.
TEST_F(FolderListMarksTest, MarksLeftByAStoppedProgramAreReadAsGoneAndKeptThroughAClose) {
  Engine& e = Eng();
  ScriptedAnswers quiet;
  const int32_t folder = MakeFolder(kTopFolderId, "Stays");
  std::vector<int32_t> ids;
  for (int i = 0; i < 40; ++i) ids.push_back(MakeRecord(folder, {{5, "s" + std::to_string(i)}}));
  RootRecord f;
  e.neLoadRoot(folder, f, false, true);
  std::vector<int32_t> doomed = {ids[2], ids[20]};
  ASSERT_EQ(DeleteRecordsPermanently(f, doomed), 2u);
  ASSERT_TRUE(e.neSaveRoot(folder, f));
  ASSERT_EQ(e.RootMarkCount(folder), 2);
  // Stopped here: the file is closed without the program's close.
  e.CloseStoreFile();
  e.NoDatabaseOpen = true;
  e.neLoadDB(path_, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  std::vector<int32_t> model = ids;
  Remove(model, doomed);
  EXPECT_EQ(Listed(folder), model);
  EXPECT_EQ(e.RootMarkCount(folder), 2);
  const DbRecord made = CreateRecord(folder, e.FormTable[1].id, -1, true, true, "");
  ASSERT_GT(made.id, 0);
  model.push_back(made.id);
  EXPECT_EQ(Listed(folder), model);
  // and loses more, marked again.
  e.neLoadRoot(folder, f, false, true);
  doomed = {ids[30]};
  ASSERT_EQ(DeleteRecordsPermanently(f, doomed), 1u);
  ASSERT_TRUE(e.neSaveRoot(folder, f));
  Remove(model, doomed);
  EXPECT_EQ(e.RootMarkCount(folder), 3);
  const std::vector<uint8_t> filed = RawElement(folder);
  ASSERT_TRUE(e.neCloseDB());
  e.neLoadDB(path_, false);
  ASSERT_FALSE(e.NoDatabaseOpen);
  EXPECT_EQ(RawElement(folder), filed);
  RootRecord read;
  ASSERT_TRUE(e.neReadRoot(folder, read));
  EXPECT_EQ(read.recordIds, model);
  EXPECT_EQ(e.RootMarkCount(folder), 3);
  e.neCloseDB();
}

}  // namespace
}  // namespace qen::test
