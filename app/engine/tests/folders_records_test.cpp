// Folder and record elements, their caches, and the saving of records in the three
// network modes.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "app/core/id_lists.h"
#include "app/core/property_string.h"
#include "app/engine/tests/engine_fixture.h"
#include "platform/dialogs/dialogs.h"

namespace qen::test {
namespace {

using platform::dialogs::ScriptedAnswers;

class FoldersRecordsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Engine& e = Eng();
    e.neResetState();
    e.RootNow = RootRecord{};
    e.RootNow.id = -1;
    e.RecordNow = DbRecord{};
    e.RecordNow.id = -1;
    e.HeldRecordIds.clear();
    e.SkipSaveRecordIds.clear();
    e.RecordLocks.clear();
    e.RecordCacheLimit = 128000000;
    MakeHeadAndFormsElements();
  }

  // A new record element holding the record (its id set from the store).
  static int32_t NewRecord(DbRecord& r) {
    int32_t id = 0;
    Eng().neCreateElement(id, kRecordTypeWord);
    r.id = id;
    EXPECT_TRUE(Eng().neWriteRecord(r));
    return id;
  }
  static DbRecord Rec(std::vector<int32_t> ids, std::vector<std::string> values, int32_t form = 1) {
    DbRecord r;
    r.formId = form;
    r.folderId = 3;
    r.fieldIds = std::move(ids);
    r.values = std::move(values);
    return r;
  }
  static std::vector<uint8_t> RecordElement(int32_t id, int32_t form, int32_t folder, const std::vector<int32_t>& ids,
                                            const std::vector<int32_t>& ends, const std::string& text, int16_t count) {
    Bytes b;
    b.I32(kRecordTypeWord).I32(id).I32(form).I32(folder).I16(count);
    for (int32_t f : ids) b.I32(f);
    for (int32_t x : ends) b.I32(x);
    std::vector<uint8_t> out = b.data();
    out.insert(out.end(), text.begin(), text.end());
    return out;
  }
  static Bytes FolderElement(int32_t id, int32_t parent, const std::vector<int32_t>& subs,
                             const std::vector<int32_t>& records, int32_t type = kFolderTypeWord,
                             const std::string& props = "") {
    Bytes b;
    b.I32(type);
    if (type >= kFolderTypeWord) b.Str(props);
    b.I32(0x112233).Str("<ico>root").I32(id).Str("F" + std::to_string(id)).I32(9);
    b.I32(static_cast<int32_t>(records.size())).I32(static_cast<int32_t>(subs.size())).I32(parent).I32(-2);
    for (int32_t s : subs) b.I32(s);
    for (int32_t r : records) b.I32(r);
    return b;
  }
  // A folder element at the next id whose stored id is that id.
  static int32_t NewFolder(int32_t parent, const std::vector<int32_t>& subs, const std::vector<int32_t>& records,
                           int32_t type = kFolderTypeWord, const std::string& props = "") {
    const int32_t id = CreateRaw({0});
    EXPECT_TRUE(UpdateRaw(id, FolderElement(id, parent, subs, records, type, props).data()));
    return id;
  }
};

TEST_F(FoldersRecordsTest, RecordBytesFollowTheElementLayout) {
  struct Case {
    const char* what;
    std::vector<int32_t> ids;
    std::vector<std::string> values;
    std::vector<uint8_t> afterCount;  // bytes after the field count
    int16_t count;
  };
  const std::vector<Case> cases = {
      {"no fields", {}, {}, {}, 0},
      {"ab and an empty value",
       {5, 9},
       {"ab", ""},
       {5, 0, 0, 0, 9, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'},
       2},
      {"reserved field first", {-25, 1}, {"x", "yz"}, {0xE7, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'}, 2},
  };
  for (const Case& c : cases) {
    DbRecord r = Rec(c.ids, c.values, 7);
    const int32_t id = NewRecord(r);
    const std::vector<uint8_t> stored = ReadRaw(id);
    std::vector<uint8_t> expected = Bytes().I32(id).I32(7).I32(3).I16(c.count).data();
    expected.insert(expected.end(), c.afterCount.begin(), c.afterCount.end());
    EXPECT_EQ(stored, expected) << c.what;
    // 4 bytes of type word in front: a record without fields is 18 bytes long.
    if (c.count == 0) {
      EXPECT_EQ(stored.size() + 4, 18u);
    }
    DbRecord back;
    Eng().neLoadYqRec(id, back, true);
    EXPECT_TRUE(Engine::neRecordsEqual(back, r)) << c.what;
  }
}

TEST_F(FoldersRecordsTest, TenThousandFieldsRoundTripAndMoreAreRefused) {
  Engine& e = Eng();
  DbRecord big;
  big.formId = 1;
  for (int i = 0; i < 10000; ++i) {
    big.fieldIds.push_back(i + 1);
    big.values.push_back(i % 3 == 0 ? std::string() : std::to_string(i));
  }
  const int32_t id = NewRecord(big);
  DbRecord back;
  e.neLoadYqRec(id, back, true);
  EXPECT_EQ(back.FieldCount(), 10000);
  EXPECT_TRUE(Engine::neRecordsEqual(back, big));

  // One more field cannot be stored: the write is refused rather than losing every field.
  big.fieldIds.push_back(20000);
  big.values.push_back("z");
  EXPECT_FALSE(e.neWriteRecord(big));
  e.neLoadYqRec(id, back, true);
  EXPECT_EQ(back.FieldCount(), 10000);

  // A stored count of 10,001 reads as no fields, without a damage message.
  int32_t next = 0;
  ffProGetElN(&next);
  const int32_t raw = CreateRaw(RecordElement(next, 1, 3, {}, {}, "", 10001));
  ASSERT_EQ(raw, next);
  ScriptedAnswers script;
  e.neLoadYqRec(raw, back, true);
  EXPECT_EQ(back.FieldCount(), 0);
  EXPECT_TRUE(script.Log().empty());
}

TEST_F(FoldersRecordsTest, DamagedRecordsComeBackEmptyWithTheirIdAndAMessage) {
  Engine& e = Eng();
  struct Case {
    const char* what;
    std::vector<uint8_t> element;
  };
  const std::vector<Case> cases = {
      {"end offsets go back", RecordElement(50, 1, 3, {1, 2}, {3, 1}, "abc", 2)},
      {"last end offset past the element", RecordElement(50, 1, 3, {1, 2}, {1, 9}, "abc", 2)},
      {"negative end offset", RecordElement(50, 1, 3, {1}, {-1}, "", 1)},
      {"offsets cut off", RecordElement(50, 1, 3, {1, 2}, {}, "", 2)},
      {"shorter than the fixed part", Bytes().I32(kRecordTypeWord).I32(50).I16(0).data()},
      {"not a record element", FolderElement(50, 3, {}, {}).data()},
      // Whole, but naming another id: a piece of some other element left under this id.
      {"a whole record of another id", RecordElement(50, 1, 3, {1}, {3}, "abc", 1)},
  };
  for (const Case& c : cases) {
    const int32_t id = CreateRaw(c.element);
    ASSERT_NE(id, 50) << c.what;
    ScriptedAnswers script;
    DbRecord r = Rec({4}, {"old"});
    e.neLoadYqRec(id, r, false);
    EXPECT_EQ(r.id, id) << c.what;
    EXPECT_EQ(r.FieldCount(), 0) << c.what;
    EXPECT_EQ(r.folderId, 3) << c.what;
    ASSERT_EQ(script.Log().size(), 1u) << c.what;
    EXPECT_EQ(script.Log()[0].text.toStdString(),
              DamagedNotice("ERROR: Database Rec with ID:" + std::to_string(id) + " is damaged"))
        << c.what;
  }
  // A missing element too (the store may add a warning of its own).
  ScriptedAnswers script;
  DbRecord r;
  e.neLoadYqRec(99999, r, false);
  EXPECT_EQ(r.id, 99999);
  ASSERT_FALSE(script.Log().empty());
  EXPECT_TRUE(script.Log().back().text.startsWith("ERROR: Database Rec with ID:99999 is damaged"));
}

// A record packs into exactly the bytes of its stored layout (id, form, folder, count, the
// field ids, the values' end offsets, the values back to back), on its own and appended after
// the records packed before it, as a batch of new records packs them.
TEST_F(FoldersRecordsTest, RecordsPackIntoTheirStoredLayoutByteForByte) {
  std::string nonAscii;
  for (int k = 0; k < 200; ++k) nonAscii += "Zoë 東京 ✓";
  std::vector<int32_t> manyIds;
  std::vector<std::string> manyValues;
  std::vector<int32_t> manyEnds;
  for (int32_t f = 1; f <= 300; ++f) {
    manyIds.push_back(f * 3);
    manyValues.push_back(std::string(static_cast<size_t>(f % 7), static_cast<char>('a' + f % 26)));
    manyEnds.push_back((manyEnds.empty() ? 0 : manyEnds.back()) + f % 7);
  }
  const struct {
    const char* what;
    DbRecord record;
    std::vector<int32_t> ends;
    std::string text;
  } cases[] = {
      {"no fields", Rec({}, {}), {}, ""},
      {"one empty value", Rec({4}, {""}), {0}, ""},
      {"empty values between others", Rec({1, 2, 3}, {"", "ab", ""}), {0, 2, 2}, "ab"},
      {"bytes 0 and 255, a long non-ASCII text", Rec({-7, 9}, {std::string("\0\xff", 2), nonAscii}),
       {2, 2 + static_cast<int32_t>(nonAscii.size())}, std::string("\0\xff", 2) + nonAscii},
      {"300 fields", Rec(manyIds, manyValues), manyEnds,
       [&] {
         std::string all;
         for (const std::string& v : manyValues) all += v;
         return all;
       }()},
  };
  std::vector<uint8_t> batch = {0xAB, 0xCD};  // what a batch held before
  std::vector<uint8_t> expectedBatch = batch;
  int32_t id = 0x01020304;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DbRecord r = c.record;
    r.id = id;
    r.formId = -2;
    r.folderId = 0x7FFFFFFF;
    id += 0x01000000;
    std::vector<uint8_t> expected = RecordElement(r.id, r.formId, r.folderId, r.fieldIds, c.ends, c.text,
                                                  static_cast<int16_t>(r.fieldIds.size()));
    expected.erase(expected.begin(), expected.begin() + 4);  // the element's type word is the store's
    EXPECT_EQ(RecordToData(r), expected);
    ASSERT_TRUE(AppendRecordData(batch, r));
    expectedBatch.insert(expectedBatch.end(), expected.begin(), expected.end());
    EXPECT_EQ(batch, expectedBatch);
  }
  // A record whose ids and values do not pair up gives no bytes and leaves a batch as it was.
  DbRecord odd = Rec({1, 2}, {"x"});
  EXPECT_TRUE(RecordToData(odd).empty());
  EXPECT_FALSE(AppendRecordData(batch, odd));
  EXPECT_EQ(batch, expectedBatch);
}

TEST_F(FoldersRecordsTest, PackedRecordsOfAnyBytesNeverReadOutside) {
  // Every prefix of a good record either unpacks whole or is refused.
  DbRecord r = Rec({1, 5, 9}, {"one", "", "three"});
  r.id = 12;
  const std::vector<uint8_t> data = RecordToData(r);
  for (size_t n = 0; n < data.size(); ++n) {
    DbRecord back;
    EXPECT_FALSE(DataToRecord(data.data(), n, back)) << n;
    EXPECT_EQ(back.FieldCount(), 0);
  }
  DbRecord back;
  ASSERT_TRUE(DataToRecord(data.data(), data.size(), back));
  EXPECT_TRUE(Engine::neRecordsEqual(back, r));
  ASSERT_TRUE(TextToRecord(RecordToText(r), back));
  EXPECT_TRUE(Engine::neRecordsEqual(back, r));
}

TEST_F(FoldersRecordsTest, SavingWritesOnlyHeldAndChangedRecords) {
  Engine& e = Eng();
  DbRecord r = Rec({1}, {"a"});
  const int32_t id = NewRecord(r);
  const std::vector<uint8_t> marker = RecordElement(id, 1, 3, {1}, {6}, "marker", 1);
  // The file now differs from the cache: a rewrite would be seen.
  ASSERT_TRUE(UpdateRaw(id, marker));

  // Not held: nothing happens, even when changed.
  r.changed = true;
  r.values[0] = "b";
  EXPECT_TRUE(e.neSaveYqRec(nullptr, r, r));
  EXPECT_EQ(ReadRaw(id), std::vector<uint8_t>(marker.begin() + 4, marker.end()));

  // Held but unchanged: let go, nothing written.
  r.values[0] = "a";
  r.changed = false;
  e.HeldRecordIds = std::to_string(id);
  ASSERT_TRUE(e.neAddRecordLock(1, id));
  EXPECT_TRUE(e.neSaveYqRec(nullptr, r, r));
  EXPECT_FALSE(e.neIsRecordHeldHere(id));
  EXPECT_EQ(e.neGetRecordLockHolder(id), -1);
  EXPECT_EQ(ReadRaw(id), std::vector<uint8_t>(marker.begin() + 4, marker.end()));

  // Held, marked changed, but equal to the cached copy: still no write.
  e.HeldRecordIds = std::to_string(id);
  r.changed = true;
  EXPECT_TRUE(e.neSaveYqRec(nullptr, r, r));
  EXPECT_EQ(ReadRaw(id), std::vector<uint8_t>(marker.begin() + 4, marker.end()));
  EXPECT_FALSE(r.changed);

  // Held and really changed: written, the hold ends, RecordNow follows.
  e.HeldRecordIds = std::to_string(id);
  e.RecordNow = r;
  r.values[0] = "new";
  r.changed = true;
  EXPECT_TRUE(e.neSaveYqRec(nullptr, r, r));
  DbRecord back;
  e.neLoadYqRec(id, back, true);
  EXPECT_EQ(back.values[0], "new");
  EXPECT_EQ(e.RecordNow.values[0], "new");
  EXPECT_TRUE(e.HeldRecordIds.empty());
}

TEST_F(FoldersRecordsTest, NetworkModesSendTheRightNotices) {
  Engine& e = Eng();
  std::vector<std::string> sent, broadcast;
  Hosts().netSendChange = [&](const std::string& notice, bool wait) {
    EXPECT_FALSE(wait);
    sent.push_back(notice);
    return true;
  };
  Hosts().netToAllClients = [&](int32_t skip, const std::string& code, const std::string& data) {
    EXPECT_EQ(skip, 0);
    EXPECT_EQ(code, "DBCH");
    broadcast.push_back(data);
  };
  int grids = 0;
  Hosts().updateGridsForRecord = [&](void*, const DbRecord&, const DbRecord&) { ++grids; };
  DbRecord r = Rec({1}, {"a"});
  const int32_t id = NewRecord(r);
  const std::vector<uint8_t> before = ReadRaw(id);
  const std::string sep(1, '\x08');

  // Client: one rec_changed notice with the record, nothing written here.
  e.NetMode = 2;
  e.HeldRecordIds = std::to_string(id);
  r.values[0] = "client";
  r.changed = true;
  EXPECT_TRUE(e.neSaveYqRec(nullptr, r, r));
  ASSERT_EQ(sent.size(), 1u);
  const std::string head = "rec_changed" + sep + std::to_string(id) + sep + "False" + sep;
  ASSERT_EQ(sent[0].substr(0, head.size()), head);
  DbRecord carried;
  ASSERT_TRUE(TextToRecord(sent[0].substr(head.size()), carried));
  EXPECT_EQ(carried.values[0], "client");
  EXPECT_EQ(ReadRaw(id), before);
  EXPECT_EQ(grids, 1);

  // Client, unchanged: the record is freed.
  e.HeldRecordIds = std::to_string(id);
  r.changed = false;
  e.neSaveYqRec(nullptr, r, r);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], "rec_free" + sep + std::to_string(id) + sep + "False");

  // Server: written, and every client hears of it.
  e.NetMode = 1;
  e.HeldRecordIds = std::to_string(id);
  r.values[0] = "server";
  r.changed = true;
  EXPECT_TRUE(e.neSaveYqRec(nullptr, r, r));
  ASSERT_EQ(broadcast.size(), 1u);
  EXPECT_EQ(broadcast[0].substr(0, head.size()), head);
  DbRecord back;
  e.neLoadYqRec(id, back, true);
  EXPECT_EQ(back.values[0], "server");
  EXPECT_EQ(sent.size(), 2u);
  e.NetMode = 0;
}

TEST_F(FoldersRecordsTest, AFailedWriteIsReportedAndTheRecordStaysChangedAndHeld) {
  Engine& e = Eng();
  DbRecord r = Rec({1}, {"a"});
  const int32_t id = NewRecord(r);
  e.HeldRecordIds = std::to_string(id);
  r.values[0] = "lost?";
  r.changed = true;
  e.CloseStoreFile();  // every write fails now
  ScriptedAnswers script;
  EXPECT_FALSE(e.neSaveYqRec(nullptr, r, r));
  EXPECT_TRUE(r.changed);
  EXPECT_TRUE(e.neIsRecordHeldHere(id));
  ASSERT_EQ(script.Log().size(), 1u);
  EXPECT_EQ(script.Log()[0].style, 16);
  EXPECT_TRUE(script.Log()[0].text.contains(QString::number(id)));
  // Once the file is back, the same save goes through: the cache did not keep the
  // unwritten copy as if it were stored.
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  e.StoreOpen = true;
  EXPECT_TRUE(e.neSaveYqRec(nullptr, r, r));
  DbRecord back;
  e.neLoadYqRec(id, back, true);
  EXPECT_EQ(back.values[0], "lost?");
}

// A save that needs more room than the disk gives fails without touching the values the
// record had: after opening the file again it reads as before and the store is sound.
TEST_F(FoldersRecordsTest, ASaveOnAFullDiskKeepsTheOldValues) {
  Engine& e = Eng();
  DbRecord r = Rec({1, 2}, {"old value", "other"});
  const int32_t id = NewRecord(r);
  DbRecord after = Rec({1}, {"next"});
  NewRecord(after);  // the record is not the file's last element
  e.HeldRecordIds = std::to_string(id);
  r.values[0] = std::string(3000, 'n');
  r.changed = true;
  // The file may not grow: a disk that is full.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit full = old;
  full.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(path_));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  {
    ScriptedAnswers script;
    EXPECT_FALSE(e.neSaveYqRec(nullptr, r, r));
  }
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, previous);
  EXPECT_TRUE(r.changed);

  e.CloseStoreFile();
  {
    ScriptedAnswers script;  // a note that the file is repaired may come
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
  }
  e.StoreOpen = true;
  int32_t problems = -1;
  std::vector<char> report(4096);
  const int32_t cap = static_cast<int32_t>(report.size());
  EXPECT_EQ(ffCheckStore(report.data(), &cap, &problems), 1) << report.data();
  DbRecord back;
  e.neLoadYqRec(id, back, true);
  EXPECT_EQ(back.values, (std::vector<std::string>{"old value", "other"}));
}

// Records stored many at a time: consecutive ids, each element naming its own id, read back
// from the file (not the cache) as given, also across a growth of the layout table; a batch
// holding a record the layout cannot hold stores nothing.
TEST_F(FoldersRecordsTest, ManyRecordsStoredAtOnceReadBackWithTheirOwnIds) {
  Engine& e = Eng();
  std::vector<DbRecord> batch;
  for (int i = 0; i < 600; ++i) {
    DbRecord r = Rec({-25, 1, 2}, {"!o=1", "word " + std::to_string(i), std::string(static_cast<size_t>(i % 50), 'x')});
    if (i % 7 == 0) r = Rec({}, {});  // a record without fields
    batch.push_back(r);
  }
  const std::vector<DbRecord> given = batch;
  ASSERT_TRUE(e.neCreateRecordElements(batch));
  for (size_t i = 0; i < batch.size(); ++i) {
    ASSERT_EQ(batch[i].id, batch[0].id + static_cast<int32_t>(i));
    DbRecord back;
    e.neLoadYqRec(batch[i].id, back, true);
    DbRecord want = given[i];
    want.id = batch[i].id;
    ASSERT_TRUE(Engine::neRecordsEqual(back, want)) << i;
    DbRecord cached;
    e.neLoadYqRec(batch[i].id, cached, false);
    ASSERT_TRUE(Engine::neRecordsEqual(cached, want)) << i;
  }
  int32_t problems = -1;
  std::vector<char> report(4096);
  const int32_t cap = static_cast<int32_t>(report.size());
  EXPECT_EQ(ffCheckStore(report.data(), &cap, &problems), 1) << report.data();

  std::vector<DbRecord> refused = {Rec({1}, {"a"}), Rec({}, {})};
  refused[1].fieldIds.assign(kMaxRecordFields + 1, 0);
  refused[1].values.assign(kMaxRecordFields + 1, "");
  const int32_t next = [] {
    int32_t n = 0;
    ffProGetElN(&n);
    return n;
  }();
  EXPECT_FALSE(e.neCreateRecordElements(refused));
  EXPECT_EQ(refused[0].id, 0);
  int32_t after = 0;
  ffProGetElN(&after);
  EXPECT_EQ(after, next);
}

TEST_F(FoldersRecordsTest, TheFullCacheEvictsInRingOrderAndStaysBounded) {
  Engine& e = Eng();
  std::vector<int32_t> ids;
  for (int i = 0; i < 6; ++i) {
    DbRecord r = Rec({1}, {std::string(100, static_cast<char>('a' + i))});
    ids.push_back(NewRecord(r));
  }
  e.neResetState();
  const int64_t one = static_cast<int64_t>(RecordToData(Rec({1}, {std::string(100, 'a')})).size());
  e.RecordCacheLimit = 3 * one;  // full after three records
  DbRecord r;
  for (int i = 0; i < 3; ++i) e.neLoadYqRec(ids[i], r, false);
  EXPECT_EQ(e.recordCacheUsed, 3);
  // Change the stored records behind the cache's back: a load from the cache still shows
  // the old text, a load from the store the new.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(UpdateRaw(ids[i], RecordElement(ids[i], 1, 3, {1}, {3}, "new", 1)));
  e.neLoadYqRec(ids[3], r, false);  // evicts the record after the ring position: slot 1
  EXPECT_EQ(e.recordCacheUsed, 3);
  e.neLoadYqRec(ids[0], r, false);
  EXPECT_EQ(r.values[0], std::string(100, 'a'));
  e.neLoadYqRec(ids[2], r, false);
  EXPECT_EQ(r.values[0], std::string(100, 'c'));
  e.neLoadYqRec(ids[1], r, false);  // read again from the store
  EXPECT_EQ(r.values[0], "new");
  EXPECT_LE(e.recordCacheBytes, 2 * e.RecordCacheLimit);

  // Records that grow while cached never let the cache pass twice its limit.
  for (int round = 0; round < 5; ++round) {
    for (int32_t id : ids) {
      DbRecord grown = Rec({1}, {std::string(400 + 10 * round, 'g')});
      grown.id = id;
      e.neCacheRecord(grown, false);
      EXPECT_LE(e.recordCacheBytes, 2 * e.RecordCacheLimit + 500);
    }
  }
}

TEST_F(FoldersRecordsTest, RefreshReplacesOnlyACachedRecord) {
  Engine& e = Eng();
  DbRecord r = Rec({1}, {"cached"});
  const int32_t id = NewRecord(r);
  DbRecord other = Rec({1}, {"other"});
  const int32_t otherId = NewRecord(other);
  e.neResetState();
  e.neLoadYqRec(id, r, false);
  ASSERT_TRUE(UpdateRaw(id, RecordElement(id, 1, 3, {1}, {5}, "fresh", 1)));
  e.neRefreshCachedRecord(id);
  e.neLoadYqRec(id, r, false);
  EXPECT_EQ(r.values[0], "fresh");
  e.neRefreshCachedRecord(otherId);  // not cached: stays out of the cache
  EXPECT_EQ(e.CacheIndex.Get(otherId), -1);
}

TEST_F(FoldersRecordsTest, FolderCountsAndIdsAreCheckedOnLoad) {
  Engine& e = Eng();
  struct Case {
    const char* what;
    int subCount;
    std::vector<int32_t> subs;  // when given, the sub-folder ids
    size_t keptSubs;
    const char* message;  // start of the one message, or "" for none
  };
  std::vector<int32_t> many(512);
  for (int i = 0; i < 512; ++i) many[static_cast<size_t>(i)] = 1000 + i;
  std::vector<int32_t> tooMany = many;
  tooMany.push_back(5000);
  const std::vector<Case> cases = {
      {"512 sub-folders", 512, many, 512, ""},
      {"513 sub-folders", 513, tooMany, 0, "ERROR: Incorrect number of subroots in the root: "},
      {"an id below 4", 4, {10, 11, 2, 12}, 2, "SubRoot has incorret ID: 2"},
      {"no sub-folders", 0, {}, 0, ""},
  };
  for (const Case& c : cases) {
    const int32_t id = NewFolder(3, c.subs, {});
    ScriptedAnswers script;
    RootRecord f;
    e.neLoadRoot(id, f, false, true);
    EXPECT_EQ(f.subFolderIds.size(), c.keptSubs) << c.what;
    EXPECT_EQ(f.state, 0) << c.what;
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(script.Log().empty()) << c.what;
    } else {
      ASSERT_EQ(script.Log().size(), 1u) << c.what;
      EXPECT_TRUE(script.Log()[0].text.startsWith(c.message)) << c.what;
    }
  }
  // The kept ids of "10, 11, 2, 12" are the ones before the bad id.
  const int32_t id = NewFolder(3, {10, 11, 2, 12}, {});
  ScriptedAnswers script;
  RootRecord f;
  e.neLoadRoot(id, f, false, true);
  EXPECT_EQ(f.subFolderIds, (std::vector<int32_t>{10, 11}));
  EXPECT_TRUE(script.Log()[0].text.endsWith(QString::fromStdString(EngineText(535))));

  // Writing such a list says so and leaves the folder written from as it was.
  f.subFolderIds = {10, 11, 2, 12};
  f.recordIds = {40, 41};
  const RootRecord before = f;
  {
    ScriptedAnswers writing;
    ASSERT_TRUE(e.neWriteRoot(id, f));
    ASSERT_EQ(writing.Log().size(), 1u);
    EXPECT_TRUE(writing.Log()[0].text.startsWith("SubRoot has incorret ID: 2"));
  }
  EXPECT_EQ(f.subFolderIds, before.subFolderIds);
  EXPECT_EQ(f.recordIds, before.recordIds);
  e.RootCacheIndex.Set(id, -1);
  RootRecord again;
  e.neLoadRoot(id, again, false, true);
  EXPECT_EQ(again.subFolderIds, (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(again.recordIds, before.recordIds);
}

TEST_F(FoldersRecordsTest, DamagedFoldersGiveTheDefaultsWithTheirId) {
  Engine& e = Eng();
  e.HeadData.nextFolderSerial = 40;
  struct Case {
    const char* what;
    std::vector<uint8_t> element;
  };
  Bytes cut = FolderElement(0, 3, {}, {7, 8, 9});
  std::vector<uint8_t> truncated = cut.data();
  truncated.resize(truncated.size() - 6);
  const std::vector<Case> cases = {
      {"record ids cut off", truncated},
      {"a record element", Bytes().I32(kRecordTypeWord).I32(5).I32(1).I32(3).I16(0).data()},
      {"a placeholder never saved", Bytes().I32(0).Str(std::string(32, ' ')).data()},
      {"a string longer than the element", Bytes().I32(kFolderTypeWord).I32(5000).data()},
  };
  for (const Case& c : cases) {
    const int32_t id = CreateRaw(c.element);
    ScriptedAnswers script;
    RootRecord f;
    e.neLoadRoot(id, f, false, true);
    EXPECT_EQ(f.id, id) << c.what;
    EXPECT_EQ(f.state, 2) << c.what;
    EXPECT_EQ(f.name, EngineText(12, 1)) << c.what;
    EXPECT_TRUE(f.recordIds.empty()) << c.what;
    EXPECT_EQ(script.Log().back().text.toStdString(),
              DamagedNotice("ERROR: Database Root with ID:" + std::to_string(id) + " is damaged"))
        << c.what;
    // Never written back, and showing it draws no serial number from the head.
    EXPECT_TRUE(e.neSaveRoot(id, f));
    EXPECT_EQ(ReadRaw(id), std::vector<uint8_t>(c.element.begin() + 4, c.element.end())) << c.what;
  }
  EXPECT_EQ(e.HeadData.nextFolderSerial, 40);
  ScriptedAnswers script;
  RootRecord f;
  e.neLoadRoot(0, f, false, false);
  EXPECT_EQ(f.state, 2);
}

TEST_F(FoldersRecordsTest, OldFolderElementsReadWithoutPropertiesAndSaveInTheNewFormat) {
  Engine& e = Eng();
  const int32_t id = NewFolder(3, {}, {20, 21}, kOldFolderTypeWord);
  RootRecord f;
  e.neLoadRoot(id, f, false, true);
  EXPECT_TRUE(f.props.empty());
  EXPECT_EQ(f.recordIds, (std::vector<int32_t>{20, 21}));
  ParSet(f.props, "colour_key", "1");
  EXPECT_TRUE(e.neSaveRoot(id, f));
  int32_t type = 0;
  int32_t element = id;
  ffProGetElType(&element, &type);
  EXPECT_EQ(type, kFolderTypeWord);
  RootRecord back;
  e.neLoadRoot(id, back, false, true);
  EXPECT_EQ(back.props, f.props);
  EXPECT_EQ(back.recordIds, f.recordIds);
}

TEST_F(FoldersRecordsTest, TopFolderHasNoParentAndSavingAnUnchangedFolderWritesNothing) {
  Engine& e = Eng();
  const int32_t top = NewFolder(77, {}, {});
  ASSERT_EQ(top, 3);
  RootRecord f;
  e.neLoadRoot(3, f, false, true);
  EXPECT_EQ(f.parentId, -1);
  const int32_t id = NewFolder(3, {}, {5});
  e.neLoadRoot(id, f, false, false);  // cached now
  const Bytes marker = FolderElement(id, 3, {}, {6});
  ASSERT_TRUE(UpdateRaw(id, marker.data()));
  EXPECT_TRUE(e.neSaveRoot(id, f));  // equal to the cached copy: not written
  EXPECT_EQ(ReadRaw(id), std::vector<uint8_t>(marker.data().begin() + 4, marker.data().end()));
  f.name = "Renamed";
  int menus = 0;
  Hosts().updateFolderMenus = [&] { ++menus; };
  e.RootNow = f;
  EXPECT_TRUE(e.neSaveRoot(id, f));
  RootRecord back;
  e.neLoadRoot(id, back, false, true);
  EXPECT_EQ(back.name, "Renamed");
  EXPECT_EQ(menus, 1);

  // A client writes nothing and tells the server.
  std::vector<std::string> sent;
  Hosts().netSendChange = [&](const std::string& n, bool) {
    sent.push_back(n);
    return true;
  };
  e.NetMode = 2;
  f.name = "Client";
  const std::vector<uint8_t> before = ReadRaw(id);
  EXPECT_TRUE(e.neSaveRoot(id, f));
  e.NetMode = 0;
  EXPECT_EQ(ReadRaw(id), before);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "root_changed\x08" + std::to_string(id) + "\x08" "Client\x08" + std::to_string(f.color) +
                         "\x08<ico>root");
}

TEST_F(FoldersRecordsTest, The257thFolderIsNotCached) {
  Engine& e = Eng();
  std::vector<int32_t> ids;
  for (int i = 0; i < 257; ++i) ids.push_back(NewFolder(3, {}, {}));
  RootRecord f;
  for (int32_t id : ids) e.neLoadRoot(id, f, false, false);
  EXPECT_EQ(e.RootCache.size(), 256u);
  // Rename both the first and the last behind the cache's back.
  for (int32_t id : {ids.front(), ids.back()}) {
    ASSERT_TRUE(UpdateRaw(id, Bytes().I32(kFolderTypeWord).Str("").I32(0).Str("<ico>root").I32(id).Str("Changed").I32(9)
                                  .I32(0).I32(0).I32(3).I32(-2).data()));
  }
  e.neLoadRoot(ids.front(), f, false, false);
  EXPECT_EQ(f.name, "F" + std::to_string(ids.front()));
  e.neLoadRoot(ids.back(), f, false, false);
  EXPECT_EQ(f.name, "Changed");
}

TEST_F(FoldersRecordsTest, AUserWithoutAccessSeesAnEmptyFolderThatIsNeverSaved) {
  Engine& e = Eng();
  e.groupCount = 2;
  e.Groups.assign(2, DbGroup{});
  e.Groups[0].id = 1;
  e.Groups[0].accessLevel = 3;
  e.Groups[1].id = 5;
  e.Groups[1].accessLevel = 2;
  e.userCount = 1;
  e.Users.assign(1, DbUser{});
  e.Users[0].id = 8;
  e.Users[0].groupId = 5;
  e.CurrentUserIndex = 0;
  ASSERT_EQ(NewFolder(-1, {}, {}), kTopFolderId);  // the top folder has rights of its own
  std::string props;
  ParSet(props, "!c", "1");
  ParSet(props, "!g5", "0");
  const int32_t id = NewFolder(3, {40}, {20, 21}, kFolderTypeWord, props);
  RootRecord f;
  e.neLoadRoot(id, f, false, true);
  EXPECT_EQ(f.state, 1);
  EXPECT_TRUE(f.recordIds.empty());
  EXPECT_TRUE(f.subFolderIds.empty());
  const std::vector<uint8_t> before = ReadRaw(id);
  e.neSaveRoot(id, f);
  EXPECT_EQ(ReadRaw(id), before);
  // Listed as an owner, the same user sees everything.
  ParSet(props, "!o", "3 8");
  const int32_t owned = NewFolder(3, {40}, {20, 21}, kFolderTypeWord, props);
  e.neLoadRoot(owned, f, false, true);
  EXPECT_EQ(f.state, 0);
  EXPECT_EQ(f.recordIds.size(), 2u);
  e.CurrentUserIndex = -1;
}

}  // namespace
}  // namespace qen::test
