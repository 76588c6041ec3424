// Power cuts: a file layer that keeps only what was synced (and, in other runs, every
// write, only the writes into the layout table, or a random subset of the writes since the
// last sync) is cut at every write point of a change. Each such file opens, passes the
// check and holds every element as before the change or every element as after it; once the
// change is reported done (full mode), it holds the new state. Without syncing, the same
// cuts leave damaged files, which shows that the cuts find a missing sync.
#include "crash_fixture.h"

namespace {


TEST_F(CrashTest, EveryWritePointOfAChangeLeavesTheOldOrTheNewState) {
  struct Case {
    const char* name;
    std::function<bool()> change;
    uint32_t one_piece = 0;  // an element that ends as one piece
  };
  const Case cases[] = {
      {"a multi-piece element grows", [] { return Update(4, Bytes(2600, 901)); }, 4},
      {"a small element grows past the last piece", [] { return Update(2, Bytes(5000, 902)); }, 2},
      {"an element grows by a little, in the middle of the file", [] { return Update(30, Bytes(230, 905)); }, 30},
      {"the large element grows", [this] { return Update(big_, Bytes(61000, 906)); }, big_},
      {"a list of many small pieces grows by four bytes", [this] { return Update(list_, Bytes(52, 1)); }, list_},
      {"an element grows within its room", [this] { return Update(room_, Bytes(7500, 99)); }, room_},
      {"bytes are added at the end, within the room", [this] {
         const int32_t id = static_cast<int32_t>(room_), n = 800;
         const auto more = Bytes(n, 907);
         return ffAppendEl(&id, more.data(), &n) == 1;
       }, room_},
      {"bytes are added at the end, past the room", [this] {
         const int32_t id = static_cast<int32_t>(room_), n = 5000;
         const auto more = Bytes(n, 908);
         return ffAppendEl(&id, more.data(), &n) == 1;
       }, room_},
      {"bytes are added to a multi-piece element", [] {
         const int32_t id = 11, n = 40;
         const auto more = Bytes(n, 909);
         return ffAppendEl(&id, more.data(), &n) == 1;
       }, 11},
      {"four bytes rewritten in place", [this] {
         const int32_t id = static_cast<int32_t>(room_), at = 10, n = 4;
         const uint8_t four[4] = {1, 2, 3, 4};
         return ffPatchEl(&id, &at, four, &n) == 1;
       }},
      {"an element with room is removed, and the last piece moves into its place", [this] {
         int32_t id = static_cast<int32_t>(roomy_);
         return ffDeleteEl(&id) == 1;
       }},
      {"an element grows whose last piece is all room", [this] { return Update(continued_, Bytes(3000, 910)); },
       continued_},
      // Slots 17 and 42 lie across the edge of a 512-byte sector.
      {"an element whose slot lies across a sector's edge grows", [] { return Update(17, Bytes(700, 911)); }, 17},
      {"an element whose slot lies across a sector's edge is rewritten shorter", [] {
         return Update(17, Bytes(60, 912));
       }},
      {"an element whose slot lies across a sector's edge is removed", [] {
         int32_t id = 42;
         return ffDeleteEl(&id) == 1;
       }},
      {"the large element shrinks", [this] { return Update(big_, Bytes(700, 903)); }},
      {"the large element loses a little and keeps its piece's size",
       [this] { return Update(big_, Bytes(58000, 912), true); }, big_},
      {"same length, rewritten in place", [] { return Update(3, Bytes(31, 904)); }},
      {"same length, across a sector's edge within a page", [this] {
         std::vector<uint8_t> now;
         return Get(across_, &now) && Update(across_, Bytes(now.size(), 913));
       }},
      {"a few bytes of a large element change within one sector: in place", [] {
         return Tweak(18, WithinASector(18, 6), 6, 0x5A);
       }},
      {"a few bytes at both ends of a large element change: rewritten elsewhere", [] {
         return Tweak(27, 0, 2, 0x33, true);
       }},
      // Bytes across a sector's edge: in place, after a note that redoes them when torn.
      {"a few bytes across a sector's edge change", [this] {
         return Tweak(across_, AcrossASector(across_, 4), 4, 0x6B);
       }},
      {"a user's operation: bytes across sectors' edges of two elements, and within one of a third", [this] {
         ffBeginChanges();
         const bool ok = Tweak(across_, AcrossASector(across_, 4), 4, 0x6C) && Tweak(9, WithinASector(9, 4), 4, 0x6E) &&
                         Tweak(18, AcrossASector(18, 3), 3, 0x6D);
         return ffEndChanges() == 1 && ok;
       }},
      // A user's operation: several changes of every kind, put on the device together at its
      // end; every cut before leaves each element old or new, and once it is reported done
      // the file holds all of it.
      {"a user's operation of many changes", [this] {
         ffBeginChanges();
         int32_t gone = 45;
         const bool ok = Tweak(9, WithinASector(9, 4), 4, 0x11) && Tweak(36, WithinASector(36, 8), 8, 0x22) &&
                         Tweak(54, 0, 1, 0x44, true) && Update(2, Bytes(5000, 920)) &&
                         Put(Bytes(333, 921)) != 0 && ffDeleteEl(&gone) == 1 && Update(room_, Bytes(7000, 922));
         return ffEndChanges() == 1 && ok;
       }},
      // New elements and a list that names them, rewritten once, in one operation: the slots
      // of the new elements wait for the list's.
      {"a user's operation of new elements and the list that names them", [this] {
         ffBeginChanges();
         std::vector<uint8_t> list;
         bool ok = Get(list_, &list);
         for (uint32_t k = 0; k < 3 && ok; ++k) {
           const uint32_t id = Put(Bytes(150 + 40 * k, 930 + k));
           uint8_t named[4];
           vaultrin::StoreU32(named, id);
           list.insert(list.end(), named, named + 4);
           ok = id != 0;
         }
         ok = ok && Update(list_, list);
         return ffEndChanges() == 1 && ok;
       }},
      {"the large element is removed: the pieces after it move into its place in one copy", [this] {
         int32_t id = static_cast<int32_t>(big_);
         return ffDeleteEl(&id) == 1;
       }},
      {"a multi-piece element is removed", [] {
         int32_t id = 20;
         return ffDeleteEl(&id) == 1;
       }},
      {"three elements removed in one batch", [] {
         const int32_t ids[] = {33, 9, 50};
         int32_t n = 3, results[3] = {};
         return ffDeleteEls(ids, &n, results) == 1;
       }},
      // Records removed in one batch and their folder's list written whole without them,
      // keeping its place, in one operation (as a delete of records ends).
      {"a user's operation of removals in one batch and a list written shorter in its place", [this] {
         ffBeginChanges();
         const int32_t ids[] = {33, 9, 50};
         int32_t n = 3, results[3] = {};
         const bool ok = ffDeleteEls(ids, &n, results) == 1 && Update(big_, Bytes(58000, 914), true);
         return ffEndChanges() == 1 && ok;
       }, big_},
      {"new elements make the layout table grow", [] {
         std::vector<std::vector<uint8_t>> many;
         for (uint32_t k = 0; k < 120; ++k) many.push_back(Bytes(40 + k, 5000 + k));
         bool all = false;
         storetest::PutMany(many, -1, &all);
         return all;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t mode : {1, 2}) {
      Model after;
      const auto images = Cut(mode, c.change, &after);
      ASSERT_NE(after, before_);
      EXPECT_GT(images.size(), 5u);
      EXPECT_EQ(Bad(images, after, mode == 2), 0u) << "sync mode " << mode;
      if (c.one_piece != 0) {
        ASSERT_EQ(ffOpen(path_.c_str()), 1);
        EXPECT_EQ(storetest::Slot(c.one_piece).next, 0u);
        EXPECT_TRUE(storetest::Problems().empty());
        ffClose();
      }
    }
  }
}

// A batch that removes many neighbouring elements empties a long run of slots, several of
// them across a sector's edge, while the kept elements between them move into the holes
// below: every cut, torn at sector edges too, leaves each element old or removed. With
// large_hole, the first element removed is a large one whose hole takes several pieces.
class BatchCrashTest : public CrashTest {
 protected:
  // How many of the ids' slots lie across a 512-byte sector's edge.
  static size_t SlotsAcrossSectorEdges(const std::vector<int32_t>& ids) {
    size_t across = 0;
    for (int32_t id : ids) {
      const uint64_t at = vaultrin::kTableOffset + uint64_t{vaultrin::kSlotSize} * static_cast<uint32_t>(id);
      across += at / 512 != (at + vaultrin::kSlotSize - 1) / 512 ? 1 : 0;
    }
    return across;
  }

  // The batch removal of doomed cut at every write point: what each cut left, and the
  // elements after it (none of doomed, every other one).
  std::vector<Image> CutRemoval(int32_t mode, std::vector<int32_t>& doomed, bool free_order, Model* after) {
    const auto images = Cut(mode, [&] {
      int32_t n = static_cast<int32_t>(doomed.size());
      std::vector<int32_t> results(doomed.size());
      return (free_order ? ffDeleteElsFreeOrder(doomed.data(), &n, results.data(), nullptr)
                         : ffDeleteEls(doomed.data(), &n, results.data())) == 1;
    }, after);
    for (int32_t id : doomed) EXPECT_EQ(after->count(static_cast<uint32_t>(id)), 0u);
    EXPECT_EQ(after->size() + doomed.size(), before_.size());
    EXPECT_GT(images.size(), 5u);
    return images;
  }

  // The removal of doomed cut at every write point in each sync mode, the large element
  // untouched; then `look` looks at the file as the removal left it (open).
  void CutKeepingLarge(std::vector<int32_t>& doomed, bool free_order, uint32_t large,
                       const std::function<void()>& look) {
    for (int32_t mode : {1, 2}) {
      Model after;
      const auto images = CutRemoval(mode, doomed, free_order, &after);
      EXPECT_EQ(after.at(large), before_.at(large));
      EXPECT_EQ(Bad(images, after, mode == 2), 0u) << "sync mode " << mode;
      ASSERT_EQ(ffOpen(path_.c_str()), 1);
      EXPECT_TRUE(storetest::Problems().empty());
      look();
      ffClose();
    }
  }

  void Run(bool free_order, bool large_hole) {
    storetest::WriteFile(path_, base_);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    const uint32_t large = Put(Bytes(30000, 4000));
    std::vector<int32_t> doomed;
    for (uint32_t k = 0; k < 240; ++k) {
      const uint32_t id = Put(Bytes(k % 16 == 0 ? 90 : 40, 3000 + k));
      if (k % 5 != 0) doomed.push_back(static_cast<int32_t>(id));
    }
    // From the last to the first: each hole below a kept element takes it in turn.
    std::reverse(doomed.begin(), doomed.end());
    if (large_hole) doomed.insert(doomed.begin(), static_cast<int32_t>(large));
    ASSERT_GE(SlotsAcrossSectorEdges(doomed), 4u);
    TakeBase();
    for (int32_t mode : {1, 2}) {
      Model after;
      const auto images = CutRemoval(mode, doomed, free_order, &after);
      EXPECT_EQ(Bad(images, after, mode == 2), 0u) << "sync mode " << mode;
    }
  }
};

TEST_F(BatchCrashTest, InTheCallersOrderEveryCutIsOldOrNew) { Run(false, false); }
TEST_F(BatchCrashTest, InTheStoresOrderEveryCutIsOldOrNew) { Run(true, false); }
// Runs of slots cut short (as a few removals spread over a large table cut them): each
// group's runs still reach the device before the next group's.
TEST_F(BatchCrashTest, InShortRunsOfSlotsEveryCutIsOldOrNew) {
  struct Restore {
    ~Restore() { vaultrin::testing::SetSlotRunLimit(0); }
  } restore;
  vaultrin::testing::SetSlotRunLimit(7);
  Run(false, false);
}

// The large element's hole takes several whole pieces and then tails of others, so that
// the later holes' ids come back as pieces that continue kept elements: no slot an element
// can reach, old or new, may name such an id before the id's new slot is on the device, or
// the chain runs on into a removed element still whole at the end of the file (each order
// on a fresh copy of the file).
TEST_F(BatchCrashTest, ALargeHoleFirstInTheCallersOrderEveryCutIsOldOrNew) { Run(false, true); }
TEST_F(BatchCrashTest, ALargeHoleFirstInTheStoresOrderEveryCutIsOldOrNew) { Run(true, true); }

// A large value rewritten shorter goes to the end of the file and then moves down into its
// old place (whole, or at the start of a larger hole), written again from the caller's bytes
// in several writes (id, data, room, id): each cut leaves it old or new, and the value that
// moved down reads as written.
TEST_F(CrashTest, ALargeValueRewrittenShorterMovesDownWholeAtEveryCut) {
  struct Case {
    const char* name;
    size_t len;
    bool keep_size;
  };
  const Case cases[] = {
      {"keeps its piece's size: it moves back into its old place", 190000, true},
      {"a piece of its own size: it moves to the start of its old place", 120000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storetest::WriteFile(path_, base_);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    const uint32_t wide = Put(Bytes(200000, 41));
    Put(Bytes(500, 42));  // a piece after it, which the hole left beside the moved value takes
    const uint32_t place = storetest::Slot(wide).address;
    const std::vector<uint8_t> saved_base = base_;
    const Model saved_before = before_;
    TakeBase();
    const std::vector<uint8_t> value = Bytes(c.len, 43);
    for (int32_t mode : {1, 2}) {
      Model after;
      const auto images = Cut(mode, [&] { return Update(wide, value, c.keep_size); }, &after);
      ASSERT_EQ(after.at(wide), value);
      EXPECT_EQ(Bad(images, after, mode == 2), 0u) << "sync mode " << mode;
      ASSERT_EQ(ffOpen(path_.c_str()), 1);
      EXPECT_TRUE(storetest::Problems().empty());
      const vaultrin::LayoutSlot s = storetest::Slot(wide);
      EXPECT_EQ(s.next, 0u);
      EXPECT_EQ(s.size, c.keep_size ? 200000u : c.len);
      EXPECT_EQ(s.address, place);
      ffClose();
    }
    base_ = saved_base;
    before_ = saved_before;
  }
}

// A list that lost entries keeps its piece's size. While the redo log takes the change it is
// closed up where it lies, its bytes written once to the log; without the log (normal mode,
// or full mode where no log can be made) it goes by way of a copy at the end of the file.
// Every cut leaves each element old or new, also where the operation's unit would pass its
// bound with the list: the part before it is committed first, never a part of the list.
TEST_F(CrashTest, AListClosedUpKeepingItsSizeIsOldOrNewAtEveryCut) {
  struct Case {
    const char* name;
    int32_t mode;
    bool log;
    uint64_t unit_bytes;  // the log's bound on a unit (0: as the store sets it)
    bool after_others;    // the close-up ends an operation that changed two more elements
    bool in_place;
  };
  const Case cases[] = {
      {"full mode, through the log", 2, true, 0, false, true},
      {"full mode, at the end of an operation, through the log", 2, true, 0, true, true},
      {"full mode, the operation's unit would pass its bound with the list", 2, true, 90000, true, true},
      {"full mode, a unit bound below the list's size", 2, true, 30000, false, false},
      {"full mode without a log", 2, false, 0, true, false},
      {"normal mode", 1, true, 0, true, false},
  };
  const std::vector<uint8_t> old = before_.at(big_);
  storetest::WriteFile(path_, base_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  const vaultrin::LayoutSlot place = storetest::Slot(big_);
  ffClose();
  ASSERT_EQ(place.size, old.size());
  ASSERT_EQ(place.next, 0u);
  ASSERT_EQ(place.slack, 0u);
  // Entries taken out at the front, in the middle and at the end.
  std::vector<uint8_t> value;
  for (size_t k = 0; k < old.size() / 4; ++k)
    if (k != 0 && k != 7 && k != 5000 && k + 1 != old.size() / 4)
      value.insert(value.end(), old.begin() + static_cast<std::ptrdiff_t>(4 * k),
                   old.begin() + static_cast<std::ptrdiff_t>(4 * k + 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vaultrin::testing::SetRedoLog(c.log);
    vaultrin::testing::SetRedoLimits(0, c.unit_bytes);
    uint64_t logged = 0;  // what the close-up added to the log
    Model after;
    const auto images = Cut(c.mode, [&] {
      if (c.after_others) ffBeginChanges();
      bool ok = !c.after_others || (Update(2, Bytes(900, 971)) && Update(room_, Bytes(40000, 972)));
      const uint64_t log_before = vaultrin::testing::RedoLogEnd();
      ok = ok && Update(big_, value, true);
      logged = vaultrin::testing::RedoLogEnd() - log_before;
      return (!c.after_others || ffEndChanges() == 1) && ok;
    }, &after);
    ASSERT_EQ(after.at(big_), value);
    EXPECT_EQ(Bad(images, after, c.mode == 2), 0u);
    if (c.in_place) {
      EXPECT_GT(logged, value.size());
      EXPECT_LT(logged, old.size() + 1024);
    }
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(storetest::Problems().empty());
    const vaultrin::LayoutSlot s = storetest::Slot(big_);
    EXPECT_EQ(s.address, place.address);
    EXPECT_EQ(s.size, place.size);
    EXPECT_EQ(s.slack, old.size() - value.size());
    EXPECT_EQ(s.next, 0u);
    ffClose();
  }
}

// A list closed up and handed to the store in two parts, its head through the element's
// buffer and its entries from the list itself: through the log it is written a stretch at a
// time from the list (several stretches here), elsewhere it is joined first. Each road is
// old or new at every cut, and ends byte for byte as the same value given whole.
TEST_F(CrashTest, AListWrittenFromTheListItselfIsOldOrNewAtEveryCutAndEndsAsGivenWhole) {
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  const std::vector<uint8_t> old = Bytes(700'000, 78);
  const uint32_t list = Put(old);
  ASSERT_NE(list, 0u);
  TakeBase();
  // Entries taken out near the front and in the middle; a value of an odd length, so that
  // the stretches start at every scrambling position.
  std::vector<uint8_t> value(old.begin(), old.begin() + 40);
  value.insert(value.end(), old.begin() + 44, old.begin() + 300'000);
  value.insert(value.end(), old.begin() + 300'008, old.end() - 3);
  const auto in_parts = [&] { return storetest::UpdateInParts(list, value, 29); };
  vaultrin::testing::SetSplitStretch(128 << 10);  // six stretches
  struct Case {
    const char* name;
    int32_t mode;
    bool log;
  };
  const Case cases[] = {
      {"full mode, through the log", 2, true},
      {"normal mode, through the log", 1, true},
      {"off, through the log", 0, true},
      {"full mode without a log (joined)", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vaultrin::testing::SetRedoLog(c.log);
    Model whole;
    (void)Cut(c.mode, [&] { return Update(list, value, true); }, &whole);
    const std::vector<uint8_t> given_whole = storetest::ReadFile(path_);
    Model after;
    const auto images = Cut(c.mode, in_parts, &after);
    ASSERT_EQ(after.at(list), value);
    EXPECT_TRUE(after == whole);
    EXPECT_TRUE(storetest::ReadFile(path_) == given_whole) << "the files differ";
    EXPECT_EQ(Bad(images, after, c.mode == 2), 0u);
  }
  vaultrin::testing::SetRedoLog(false);
  vaultrin::testing::SetSplitStretch(0);
}

// A list whose piece has room for growth (here as much as the list itself) and that loses
// a few entries: while the redo log takes the change it is still closed up where it lies,
// keeping its piece's size; without the log it goes to a piece of its own size by way of a
// copy at the end of the file. Every cut leaves each element old or new.
TEST_F(CrashTest, AListWithRoomForGrowthClosedUpIsOldOrNewAtEveryCut) {
  struct Case {
    const char* name;
    int32_t mode;
    bool log;
    bool in_place;
  };
  const Case cases[] = {
      {"full mode, through the log", 2, true, true},
      {"full mode without a log", 2, false, false},
      {"normal mode, through the log", 1, true, true},
      {"normal mode without a log", 1, false, false},
  };
  storetest::WriteFile(path_, base_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  // The list takes half of its piece, the rest room.
  const std::vector<uint8_t> full = before_.at(big_);
  const std::vector<uint8_t> old(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2));
  ASSERT_TRUE(Update(big_, old, true));
  const vaultrin::LayoutSlot place = storetest::Slot(big_);
  ASSERT_EQ(place.size, full.size());
  ASSERT_EQ(place.slack, full.size() - old.size());
  TakeBase();
  std::vector<uint8_t> value;
  for (size_t k = 0; k < old.size() / 4; ++k)
    if (k != 0 && k != 3 && k + 1 != old.size() / 4)
      value.insert(value.end(), old.begin() + static_cast<std::ptrdiff_t>(4 * k),
                   old.begin() + static_cast<std::ptrdiff_t>(4 * k + 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vaultrin::testing::SetRedoLog(c.log);
    uint64_t logged = 0;
    Model after;
    const auto images = Cut(c.mode, [&] {
      const uint64_t log_before = vaultrin::testing::RedoLogEnd();
      const bool ok = Update(big_, value, true);
      logged = vaultrin::testing::RedoLogEnd() - log_before;
      return ok;
    }, &after);
    ASSERT_EQ(after.at(big_), value);
    EXPECT_EQ(Bad(images, after, c.mode == 2), 0u);
    if (c.in_place) {
      EXPECT_GT(logged, value.size());
      EXPECT_LT(logged, old.size() + 1024);  // once, not a copy and a move back
    }
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(storetest::Problems().empty());
    const vaultrin::LayoutSlot s = storetest::Slot(big_);
    EXPECT_EQ(s.address, place.address);
    EXPECT_EQ(s.size, c.in_place ? place.size : value.size());
    EXPECT_EQ(s.slack, c.in_place ? place.size - value.size() : 0u);
    EXPECT_EQ(s.next, 0u);
    ffClose();
  }
}

// In the store's order, neighbouring elements below a large kept element at the end of the
// file (a folder's list) go as one hole per run, which takes one tail of the large element
// rather than one per element: the neighbours' places, framing included, are written over
// in one go, so every one of them must be given up before the moved bytes land. Every cut
// leaves each element old or removed, and the large element ends in a piece per run.
TEST_F(BatchCrashTest, NeighboursGoneAsOneHoleBelowALargeLastPieceAreOldOrNewAtEveryCut) {
  storetest::WriteFile(path_, base_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  std::vector<int32_t> doomed;
  size_t runs = 0;
  for (uint32_t k = 0; k < 120; ++k) {
    const uint32_t id = Put(Bytes(30 + (k % 7) * 6, 3000 + k));
    if (k % 20 == 19) continue;  // kept: it ends a run
    if (k % 20 == 0) ++runs;
    doomed.push_back(static_cast<int32_t>(id));
  }
  const uint32_t large = Put(Bytes(40000, 4100));
  ASSERT_GE(SlotsAcrossSectorEdges(doomed), 4u);
  TakeBase();
  CutKeepingLarge(doomed, true, large, [&] {
    size_t pieces = 0;
    for (uint32_t cur = large; cur != 0 && pieces <= doomed.size(); cur = storetest::Slot(cur).next) ++pieces;
    // A piece per run, give or take a run split where the table's growth moved pieces
    // (one per removed element without the gathering).
    EXPECT_LE(pieces, 2 * runs);
  });
}

// Records removed far apart below a large kept element at the end of the file (a selection
// spread over a folder, its list last): each hole becomes room of the record before it. A
// removed record's slot is emptied before its place is written over, and the records that
// take the holes grow after; at every cut, torn at sector edges too, each record is old or
// removed, each kept one whole in one piece, in the caller's order and in the store's.
TEST_F(BatchCrashTest, RemovalsFarApartBelowALargeLastPieceAreOldOrNewAtEveryCut) {
  for (bool free_order : {false, true}) {
    SCOPED_TRACE(free_order ? "the store's order" : "the caller's order");
    storetest::WriteFile(path_, base_);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    std::vector<int32_t> doomed;
    std::vector<uint32_t> takers;  // the records just before the removed ones
    uint32_t before = 0;
    for (uint32_t k = 0; k < 240; ++k) {
      const uint32_t id = Put(Bytes(60 + (k % 5) * 9, 3200 + k));
      if (k % 4 == 3) {
        doomed.push_back(static_cast<int32_t>(id));
        takers.push_back(before);
      }
      before = id;
    }
    const uint32_t large = Put(Bytes(40000, 4200));
    std::shuffle(doomed.begin(), doomed.end(), std::mt19937(7));
    std::vector<int32_t> taker_ids(takers.begin(), takers.end());
    ASSERT_GE(SlotsAcrossSectorEdges(doomed), 2u);
    ASSERT_GE(SlotsAcrossSectorEdges(taker_ids), 2u);
    const Model base_model = before_;
    const std::vector<uint8_t> base_file = base_;
    TakeBase();
    CutKeepingLarge(doomed, free_order, large, [&] {
      for (uint32_t t : takers) {
        EXPECT_EQ(storetest::Slot(t).next, 0u) << "record " << t << " was cut";
        EXPECT_GT(storetest::Slot(t).slack, 0u) << "record " << t << " took no room";
      }
    });
    before_ = base_model;
    base_ = base_file;
  }
}

// In the store's order, a long run of neighbouring records below a small kept element at the
// end of the file (a folder's own element written last) goes as room of the record below the
// run, in one write of several pages: each removed slot is emptied before its place is
// written over, and the record below grows after. Every cut leaves each record old or
// removed, the one below whole, in one piece.
TEST_F(BatchCrashTest, ALongRunOfNeighboursBelowASmallLastPieceBecomesRoomAtEveryCut) {
  storetest::WriteFile(path_, base_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  uint32_t below = 0;
  while (below < 140) below = Put(Bytes(50, 3300));  // the table grown past the ids to come
  std::vector<int32_t> doomed;
  for (uint32_t k = 0; k < 60; ++k) doomed.push_back(static_cast<int32_t>(Put(Bytes(120 + (k % 6) * 13, 3400 + k))));
  const uint32_t last = Put(Bytes(300, 3600));
  for (size_t k = 1; k < doomed.size(); ++k) {  // back to back (no growth of the table moved pieces between them)
    const vaultrin::LayoutSlot a = storetest::Slot(static_cast<uint32_t>(doomed[k - 1]));
    ASSERT_EQ(a.address + a.size + 8, storetest::Slot(static_cast<uint32_t>(doomed[k])).address);
  }
  std::shuffle(doomed.begin(), doomed.end(), std::mt19937(5));
  ASSERT_GE(SlotsAcrossSectorEdges(doomed), 2u);
  TakeBase();
  CutKeepingLarge(doomed, true, last, [&] {
    const vaultrin::LayoutSlot s = storetest::Slot(below);
    EXPECT_EQ(s.next, 0u);
    EXPECT_GT(s.slack, 8192u) << "the record below the run took its places as room (over whole pages)";
  });
}

// A list with its count at the start, grown as a folder files a record: ids added at its
// end, then the count rewritten in place with the old count given rather than read back.
// Each cut leaves the old list, the list with the ids past the old count (which readers
// of the count ignore), or the new one; every other element as it was.
TEST_F(CrashTest, AListGrownAndItsCountRewrittenIsOldGrownOrNewAtEveryCut) {
  struct Case {
    const char* name;
    uint32_t id;
    int32_t added;
    bool with_new = false;  // a new element made first, in the same operation (a record filed)
    size_t made_size = 170;
    bool made_removed = false;  // and removed again by the next operation
  };
  const Case cases[] = {
      {"within the room", room_, 8},
      {"past the room: rewritten whole", room_, 4000},
      {"a multi-piece element", 11, 8},
      {"within the room, after a new element, in one operation", room_, 8, true},
      {"within the room, after a new element of several sectors", room_, 4, true, 3000},
      {"within the room, after a new element removed again at once", room_, 4, true, 170, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> old = before_.at(c.id);
    const std::vector<uint8_t> tail = Bytes(static_cast<size_t>(c.added), 910);
    std::vector<uint8_t> grown = old;
    grown.insert(grown.end(), tail.begin(), tail.end());
    std::vector<uint8_t> now = grown;
    const int32_t at = 6, four = 4;
    const uint8_t count[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(now.data() + at, count, 4);
    for (int32_t mode : {1, 2}) {
      Model after;
      const std::vector<uint8_t> made = Bytes(c.made_size, 931);
      uint32_t made_id = 0;
      const auto images = Cut(mode, [&] {
        const int32_t id = static_cast<int32_t>(c.id), expected = static_cast<int32_t>(old.size());
        if (!c.with_new)
          return ffAppendElPatched(&id, &expected, tail.data(), &c.added, &at, count, old.data() + at, &four) == 1;
        ffBeginChanges();
        made_id = Put(made);
        const bool filed =
            made_id != 0 && ffAppendElPatched(&id, &expected, tail.data(), &c.added, &at, count, old.data() + at, &four) == 1;
        if (ffEndChanges() != 1 || !filed) return false;
        if (!c.made_removed) return true;
        // The next change takes the new element out again (its slot and its place change
        // while the last filing's note may still name them).
        const int32_t gone = static_cast<int32_t>(made_id);
        return ffDeleteEl(&gone) == 1;
      }, &after);
      ASSERT_EQ(after.at(c.id), now);
      if (c.with_new && !c.made_removed) {
        ASSERT_EQ(after.at(made_id), made);
      }
      CheckImages(images, c.id, mode, [&](Model& m, const std::vector<uint8_t>& held, const Image& im) {
        // The new element is there whole, or not at all until the list's new count is.
        bool made_ok = true;
        if (c.with_new) {
          const auto it = m.find(made_id);
          made_ok = it == m.end() ? (held != now || c.made_removed) && !(im.reported_done && mode == 2 && !c.made_removed)
                                  : it->second == made && !(im.reported_done && mode == 2 && c.made_removed);
          if (it != m.end()) m.erase(it);
        }
        return made_ok && (held == now || (!(im.reported_done && mode == 2) && (held == old || held == grown)));
      });
    }
  }
  // A list whose length is not what the caller takes it to be is left as it is.
  storetest::WriteFile(path_, base_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  const int32_t id = static_cast<int32_t>(room_), wrong = static_cast<int32_t>(before_.at(room_).size()) - 4, n = 4;
  const int32_t at = 6;
  const uint8_t four[4] = {1, 2, 3, 4};
  EXPECT_EQ(ffAppendElPatched(&id, &wrong, four, &n, &at, four, four, &n), 0);
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(room_, &got));
  EXPECT_EQ(got, before_.at(room_));
  ffClose();
}

// A record filed where the list's slot and the new element's slot each lie across the edge of
// a sector (the list's room, the one field of its slot that changes, within one): after every
// cut, torn sectors included, the list is old, grown past its old count or new, and the new
// element whole or not there (never a half-written slot); once reported done, new.
TEST_F(CrashTest, ARecordFiledWithSlotsAcrossSectorEdgesIsOldGrownOrNewAtEveryCut) {
  storetest::WriteFile(path_, base_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  // Fillers until the next id's slot lies across an edge as wanted.
  auto fill_until = [](uint32_t lo, uint32_t hi) {
    for (int k = 0; k < 100; ++k) {
      const uint32_t in_sector = (vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::NextId()) % 512;
      if (in_sector > lo && in_sector <= hi) return true;
      if (Put(Bytes(12, 700 + static_cast<uint32_t>(k))) == 0) return false;
    }
    return false;
  };
  ASSERT_TRUE(fill_until(492, 500));  // across the edge, its room field within one sector
  const uint32_t list = Put(Bytes(5000, 701));
  ASSERT_TRUE(Update(list, Bytes(6000, 701)));  // grown once: room at its end
  ASSERT_GT(storetest::Slot(list).slack, 8u);
  ASSERT_TRUE(fill_until(492, 511));
  TakeBase();
  const std::vector<uint8_t> old = before_.at(list), made = Bytes(200, 702);
  const int32_t id = static_cast<int32_t>(list), expected = static_cast<int32_t>(old.size()), at = 6, four = 4,
                added = 4;
  const uint8_t count[4] = {0x51, 0x52, 0x53, 0x54};
  for (int32_t mode : {1, 2}) {
    Model after;
    uint32_t made_id = 0;
    const auto images = Cut(mode, [&] {
      ffBeginChanges();
      made_id = Put(made);
      uint8_t name[4];
      vaultrin::StoreU32(name, made_id);
      const bool filed = ffAppendElPatched(&id, &expected, name, &added, &at, count, old.data() + at, &four) == 1;
      return ffEndChanges() == 1 && filed;
    }, &after);
    const uint64_t made_slot = vaultrin::kTableOffset + uint64_t{vaultrin::kSlotSize} * made_id;
    ASSERT_GT(made_slot % 512, 492u);  // the new element's slot lies across an edge
    std::vector<uint8_t> grown = old;
    grown.resize(old.size() + 4);
    vaultrin::StoreU32(grown.data() + old.size(), made_id);
    std::vector<uint8_t> now = grown;
    std::memcpy(now.data() + at, count, 4);
    ASSERT_EQ(after.at(list), now);
    CheckImages(images, list, mode, [&](Model& m, const std::vector<uint8_t>& held, const Image& im) {
      const bool done = im.reported_done && mode == 2;
      const auto it = m.find(made_id);
      const bool made_ok = it == m.end() ? held != now && !done : it->second == made;
      if (it != m.end()) m.erase(it);
      return made_ok && (held == now || (!done && (held == old || held == grown)));
    });
  }
}

// The entries of a value taken as a list of 4-byte entries nearest at or after each of
// `wanted` whose high bit is clear (the test bytes are random), ascending, each once.
std::vector<int32_t> Markable(const std::vector<uint8_t>& bytes, std::initializer_list<int32_t> wanted) {
  std::vector<int32_t> at;
  for (int32_t k : wanted) {
    if (!at.empty()) k = std::max(k, at.back() + 1);
    while (4 * static_cast<size_t>(k) + 4 <= bytes.size() && (bytes[4 * static_cast<size_t>(k) + 3] & 0x80) != 0) ++k;
    if (4 * static_cast<size_t>(k) + 4 <= bytes.size()) at.push_back(k);
  }
  return at;
}

std::vector<int32_t> EntryValues(const std::vector<uint8_t>& bytes, const std::vector<int32_t>& at) {
  std::vector<int32_t> values;
  for (int32_t k : at) values.push_back(static_cast<int32_t>(vaultrin::LoadU32(bytes.data() + 4 * static_cast<size_t>(k))));
  return values;
}

// Entries of a list marked as removed in place: at every cut each entry is as it was or
// marked, every other byte and every other element as before; once reported done in full
// mode, every entry is marked.
TEST_F(CrashTest, EntriesMarkedInPlaceAreEachOldOrMarkedAtEveryCut) {
  struct Case {
    const char* name;
    uint32_t id;
    std::vector<int32_t> at;  // entries, from element position 0 on
    bool found_first = false;  // windows around the entries read first, as a search reads them
  };
  const Case cases[] = {
      {"spread over a large element, some close together", big_,
       Markable(before_.at(big_), {0, 3, 4, 900, 3000, 3001, 9000, 14990})},
      {"across the pieces of a multi-piece element", 4, Markable(before_.at(4), {0, 30, 60, 90, 120, 150})},
      {"a list of many small pieces, an entry each", list_, Markable(before_.at(list_), {0, 3, 6, 9})},
      {"spread over a large element, checked against the windows that found them", big_,
       Markable(before_.at(big_), {0, 900, 3000, 9000, 14990}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.at.size(), 3u);
    const std::vector<uint8_t> old = before_.at(c.id);
    const std::vector<int32_t> values = EntryValues(old, c.at);
    std::vector<uint8_t> now = old;
    std::vector<bool> marked(old.size(), false);  // the byte of each entry that changes
    for (int32_t k : c.at) {
      now[4 * static_cast<size_t>(k) + 3] |= 0x80;
      marked[4 * static_cast<size_t>(k) + 3] = true;
    }
    for (int32_t mode : {1, 2}) {
      Model after;
      const int32_t id = static_cast<int32_t>(c.id), length = static_cast<int32_t>(old.size()), zero = 0;
      const int32_t count = static_cast<int32_t>(c.at.size());
      const auto images = Cut(mode, [&] {
        for (const int32_t k : c.found_first ? c.at : std::vector<int32_t>()) {
          const int32_t offset = 4 * std::max(0, k - 64), capacity = 512;
          std::vector<uint8_t> window(static_cast<size_t>(capacity));
          int32_t got = 0, total = 0;
          if (ffReadElRange(&id, &offset, window.data(), &capacity, &got, &total) != 1) return false;
        }
        return ffMarkEntries(&id, &length, &zero, &count, c.at.data(), values.data()) == 1;
      }, &after);
      ASSERT_EQ(after.at(c.id), now);
      CheckImages(images, c.id, mode, [&](Model&, const std::vector<uint8_t>& held, const Image& im) {
        bool ok = held.size() == old.size();
        for (size_t b = 0; ok && b < old.size(); ++b)
          ok = held[b] == now[b] || (held[b] == old[b] && !(im.reported_done && mode == 2));
        return ok;
      });
    }
  }
}

// A marking that does not match the element is refused whole: nothing is written. One that
// matches changes the copy in the cache as it changes the file.
TEST_F(CrashTest, EntriesThatAreNotAsGivenAreNotMarked) {
  const std::vector<uint8_t> old = before_.at(big_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(big_, &got));  // now in the cache, which must stay as the file
  const int32_t id = static_cast<int32_t>(big_), length = static_cast<int32_t>(old.size()), zero = 0;
  const std::vector<int32_t> two = Markable(old, {2, 5});
  const std::vector<int32_t> values = EntryValues(old, two);
  ASSERT_EQ(two.size(), 2u);
  int32_t set = -1;  // an entry whose high bit is set
  for (int32_t k = 0; set < 0 && 4 * static_cast<size_t>(k) + 4 <= old.size(); ++k)
    if (old[4 * static_cast<size_t>(k) + 3] & 0x80) set = k;
  ASSERT_GE(set, 0);
  struct Case {
    const char* name;
    int32_t length;
    std::vector<int32_t> at, values;
  };
  const Case cases[] = {
      {"another length", length - 4, two, values},
      {"an entry holds another value", length, two, {values[0], values[1] ^ 1}},
      {"an entry past the end", length, {two[0], length / 4}, {values[0], 1}},
      {"entries out of order", length, {two[1], two[0]}, {values[1], values[0]}},
      {"an entry marked already", length, {two[0], set},
       {values[0], static_cast<int32_t>(vaultrin::LoadU32(old.data() + 4 * static_cast<size_t>(set)) & 0x7FFFFFFFu)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t count = static_cast<int32_t>(c.at.size());
    EXPECT_EQ(ffMarkEntries(&id, &c.length, &zero, &count, c.at.data(), c.values.data()), 0);
    ASSERT_TRUE(Get(big_, &got));
    EXPECT_EQ(got, old);
  }
  std::vector<uint8_t> now = old;
  for (int32_t k : two) now[4 * static_cast<size_t>(k) + 3] |= 0x80;
  const int32_t n = 2;
  ASSERT_EQ(ffMarkEntries(&id, &length, &zero, &n, two.data(), values.data()), 1);
  ASSERT_TRUE(Get(big_, &got));
  EXPECT_EQ(got, now);
  ffClose();
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  ASSERT_TRUE(Get(big_, &got));
  EXPECT_EQ(got, now);
  ffClose();
}

// The same cuts without syncing: the device may hold a slot without the bytes it names.
TEST_F(CrashTest, WithoutSyncingTheCutsFindDamage) {
  expect_clean_ = false;
  // In order: through the log the change waits for the checkpoint, which this one never
  // reaches.
  vaultrin::testing::SetRedoLog(false);
  Model after;
  const auto images = Cut(0, [] { return Update(4, Bytes(2600, 901)); }, &after);
  EXPECT_GT(Bad(images, after, false), 0u);
}

TEST_F(CrashTest, FullModeSyncsBeforeReportingAndClosingClearsTheMark) {
  vaultrin::testing::SetRedoLog(false);  // the road in order, where no log can be made
  Sim sim(qen::os::DefaultFileSystem());
  OpenFullOn(sim);
  ASSERT_TRUE(Update(2, Bytes(5000, 902)));
  EXPECT_EQ(sim.Pending(path_), 0u);  // nothing of a reported change waits
  ASSERT_TRUE(Update(17, Bytes(700, 911)));  // its slot lies across a sector's edge
  EXPECT_NE(storetest::ReadFile(path_)[16], 0);
  ffClose();
  vaultrin::testing::SetFileSystem(nullptr);
  const auto bytes = storetest::ReadFile(path_);
  EXPECT_EQ(vaultrin::LoadU32(bytes.data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord), 0u);
  // and the head block's unused bytes are zero again.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.begin() + vaultrin::kHeadBlockSize),
            std::vector<uint8_t>(vaultrin::kHeadBlockSize - 16, 0));
}

// Closing after a change flushes the device as the sync setting asks: with syncing off not at
// all (a flush then wrote back every page of the file not yet on the device), and still the
// file as the stopped program leaves it opens clean, its mark cleared and the change kept.
TEST_F(CrashTest, ClosingFlushesOnlyWhereTheSyncSettingAsks) {
  struct Case {
    const char* name;
    int32_t mode;
    int64_t flushes;  // at closing
  };
  // Full: the redo log's end puts the file on the device, the unused tail the change left
  // cut before it in the same flush, before the log goes; then the mark is cleared, unflushed
  // (a cut that loses it leaves the mark of a session that changed nothing more). (The
  // tail's cut had a flush of its own after the log's end, and the mark one: three.) Normal:
  // the log's units, not flushed at their commits, go onto the device before the file takes
  // them (a cut while it does redoes them), then the file: two (in order, without a log: the
  // file).
  const Case cases[] = {{"off", 0, 0}, {"normal", 1, 2}, {"full", 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    OpenFullOn(sim);
    ffSetSyncMode(&c.mode);
    const std::vector<uint8_t> now = Bytes(3000, 914);
    ASSERT_TRUE(Update(2, now));
    const int64_t before = sim.syncs();
    ffClose();
    EXPECT_EQ(sim.syncs() - before, c.flushes);
    vaultrin::testing::SetFileSystem(nullptr);
    const auto bytes = storetest::ReadFile(path_);
    EXPECT_EQ(vaultrin::LoadU32(bytes.data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord), 0u);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    const auto problems = storetest::Problems();
    EXPECT_TRUE(problems.empty() || problems[0].empty()) << problems[0];
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(2, &got));
    EXPECT_EQ(got, now);
    ffClose();
  }
}

// A close after a user's operation (records removed, their list written shorter in its place),
// cut at every write of either file in every way: each image holds every change the operation
// reported done (in full sync; old or new in normal), and opens without a problem, the last
// one too, whose cleared mark never reached the device: a close flushes the file before it
// clears the mark, and not after.
TEST_F(CrashTest, AClosingCutAtEveryWriteKeepsTheChangesReportedDone) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode == 2 ? "full" : "normal");
    storetest::WriteFile(path_, base_);
    Sim sim(qen::os::DefaultFileSystem());
    vaultrin::testing::SetFileSystem(&sim);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    ffSetSyncMode(&mode);
    ffBeginChanges();
    const int32_t ids[] = {33, 9, 50};
    int32_t n = 3, results[3] = {};
    const bool removed = ffDeleteEls(ids, &n, results) == 1 && Update(big_, Bytes(58000, 914), true);
    ASSERT_TRUE(ffEndChanges() == 1 && removed);
    const Model after = ReadAll();
    ASSERT_NE(after, before_);
    std::vector<Image> images;
    size_t point = 0;
    Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
    ffClose();
    sim.OnWrite(nullptr);
    const auto synced = [](size_t, const Sim::Op&) { return false; };
    const std::string log = path_ + "-redo";
    images.push_back({sim.Image(path_, synced), point, "synced only, after the close", true, sim.Image(log, synced)});
    vaultrin::testing::SetFileSystem(nullptr);
    EXPECT_GT(point, 2u);
    for (Image& im : images) im.reported_done = true;  // the operation returned before the close
    // The device after the close holds the mark still (it was not flushed cleared), and the
    // file as the operation left it.
    EXPECT_NE(vaultrin::LoadU32(images.back().bytes.data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord), 0u);
    EXPECT_EQ(Bad(images, after, mode == 2), 0u);
    // Such a file takes changes and closes again, its mark then cleared.
    WriteImage(path_, images.back());
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_EQ(ReadAll(), after);
    ASSERT_TRUE(Update(2, Bytes(700, 915)));
    ffClose();
    const auto bytes = storetest::ReadFile(path_);
    EXPECT_EQ(vaultrin::LoadU32(bytes.data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord), 0u);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(storetest::Problems().empty() || storetest::Problems()[0].empty());
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(2, &got));
    EXPECT_EQ(got, Bytes(700, 915));
    ffClose();
  }
}

// A small element's hole that the file's last piece (a record larger than it) does not fit is
// taken in as unused room by the piece below it: the last element stays one piece, and every
// cut leaves each element old or new.
TEST_F(CrashTest, ARemovalKeepsTheLastRecordWholeAtEveryCut) {
  storetest::WriteFile(path_, base_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  const uint32_t below = Put(Bytes(170, 71));
  const uint32_t small = Put(Bytes(90, 72));
  Put(Bytes(210, 73));
  const uint32_t last = Put(Bytes(240, 74));
  const std::vector<uint8_t> saved_base = base_;
  const Model saved_before = before_;
  TakeBase();
  for (int32_t mode : {1, 2}) {
    Model after;
    const auto images = Cut(mode, [&] {
      int32_t id = static_cast<int32_t>(small);
      return ffDeleteEl(&id) == 1;
    }, &after);
    EXPECT_EQ(after.count(small), 0u);
    EXPECT_EQ(Bad(images, after, mode == 2), 0u) << "sync mode " << mode;
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(storetest::Problems().empty());
    EXPECT_EQ(storetest::Slot(last).next, 0u);
    EXPECT_EQ(storetest::Slot(below).next, 0u);
    EXPECT_EQ(storetest::Slot(below).slack, 98u);  // the hole, framing included
    ffClose();
  }
  base_ = saved_base;
  before_ = saved_before;
}

// In full mode each change is on the device before it is reported done; a user's operation of
// many changes is on the device once, at its end. Changes of a few bytes within one sector
// need no flush of their own before that.
TEST_F(CrashTest, AUserOperationOfManyChangesIsFlushedOnceAtItsEnd) {
  vaultrin::testing::SetRedoLog(false);  // the road in order, where no log can be made
  struct Case {
    const char* name;
    bool grouped;
    int64_t flushes;
  };
  const Case cases[] = {{"each change alone", false, 12}, {"as one operation", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    OpenFullOn(sim);
    ASSERT_TRUE(Tweak(3, 0, 1, 1));  // the first change of an opening marks the file first
    const int64_t before = sim.syncs();
    if (c.grouped) ffBeginChanges();
    for (uint32_t id : {9u, 18u, 27u, 36u, 45u, 54u})
      for (uint8_t k = 1; k <= 2; ++k) {
        ASSERT_TRUE(Tweak(id, WithinASector(id, 8) + 4 * (k - 1), 4, k)) << id;
        if (c.grouped) {
          EXPECT_GT(sim.Pending(path_), 0u);  // nothing flushed yet
        }
      }
    if (c.grouped) {
      EXPECT_EQ(ffEndChanges(), 1);
    }
    EXPECT_EQ(sim.syncs() - before, c.flushes);
    EXPECT_EQ(sim.Pending(path_), 0u);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
  }
}

// A few bytes of a record rewritten in place in full mode (a record given another folder):
// within one sector, one flush; across a sector's edge, the note's flush and the change's own
// (a rewrite elsewhere and back took seven).
TEST_F(CrashTest, AFewBytesAcrossASectorsEdgeAreRewrittenInPlaceWithTwoFlushes) {
  vaultrin::testing::SetRedoLog(false);  // the road in order, where no log can be made
  struct Case {
    const char* name;
    bool across;
    int64_t flushes;
  };
  const Case cases[] = {{"within one sector", false, 1}, {"across a sector's edge", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    const int64_t before = OpenFullAndMarked(sim);
    const uint32_t address = storetest::Slot(18).address;
    ASSERT_TRUE(Tweak(18, c.across ? AcrossASector(18, 4) : WithinASector(18, 4), 4, 0x71));
    EXPECT_EQ(sim.syncs() - before, c.flushes);
    EXPECT_EQ(storetest::Slot(18).address, address);  // in place
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
  }
}

// A record filed in its folder in full mode: the new element, the ids added into the list's
// room and the filing note reach the device with one flush, the slots and the count with the
// flush at the end (in the usual order they take three: bytes, slots, count). Ids added
// without a new element take the same two.
TEST_F(CrashTest, ARecordFiledReachesTheDeviceWithTwoFlushes) {
  vaultrin::testing::SetRedoLog(false);  // the road in order, where no log can be made
  struct Case {
    const char* name;
    bool with_new;
    int32_t added;
    int64_t before_end;  // flushes before the operation's end
    int64_t flushes;
  };
  const Case cases[] = {
      {"a new element filed, in one operation", true, 4, 1, 2},
      {"ids added alone", false, 8, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    const int64_t before = OpenFullAndMarked(sim);
    const std::vector<uint8_t> old = before_.at(room_);
    const std::vector<uint8_t> tail = Bytes(static_cast<size_t>(c.added), 912);
    const int32_t id = static_cast<int32_t>(room_), expected = static_cast<int32_t>(old.size()), at = 6, four = 4;
    const uint8_t count[4] = {0x21, 0x22, 0x23, 0x24};
    ffBeginChanges();
    const std::vector<uint8_t> made = Bytes(170, 913);
    const uint32_t made_id = c.with_new ? Put(made) : 0;
    ASSERT_EQ(ffAppendElPatched(&id, &expected, tail.data(), &c.added, &at, count, old.data() + at, &four), 1);
    EXPECT_EQ(sim.syncs() - before, c.before_end);
    EXPECT_GT(sim.Pending(path_), 0u);  // the slots and the count wait for the end
    ASSERT_EQ(ffEndChanges(), 1);
    EXPECT_EQ(sim.syncs() - before, c.flushes);
    // Reported done: the device holds the new state.
    const std::vector<uint8_t> image = sim.Image(path_, [](size_t, const Sim::Op&) { return false; });
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    storetest::WriteFile(path_, image);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(storetest::Problems().empty() || storetest::Problems()[0].empty());
    std::vector<uint8_t> now = old;
    now.insert(now.end(), tail.begin(), tail.end());
    std::memcpy(now.data() + at, count, 4);
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(room_, &got));
    EXPECT_EQ(got, now);
    if (c.with_new) {
      ASSERT_TRUE(Get(made_id, &got));
      EXPECT_EQ(got, made);
    }
    ffClose();
  }
}
}  // namespace
