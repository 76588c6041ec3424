// Power cuts: a file layer that keeps only what was synced (and, in other runs, every
// write, only the writes into the layout table, or a random subset of the writes since the
// last sync) is cut at every write point of a change. Each such file opens, passes the
// check and holds every element as before the change or every element as after it; once the
// change is reported done (full mode), it holds the new state. Without syncing, the same
// cuts leave damaged files, which shows that the cuts find a missing sync.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <unistd.h>

#include "platform/os/crash_file.h"
#include "platform/os/file.h"
#include "redo_log.h"
#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;
using storetest::Put;
using storetest::Update;
using Model = std::map<uint32_t, std::vector<uint8_t>>;
using Sim = qen::os::CrashSimFileSystem;

// Every element of the open store.
Model ReadAll() {
  Model m;
  const uint32_t n = storetest::SlotCount();
  for (uint32_t id = 1; id < n; ++id) {
    const vaultrin::LayoutSlot s = storetest::Slot(id);
    if (s.empty() || s.previous != 0) continue;
    std::vector<uint8_t> b;
    if (!Get(id, &b)) b = {0xEE, 0xEE};  // unreadable: matches no model
    m[id] = b;
  }
  return m;
}

struct Image {
  std::vector<uint8_t> bytes;
  size_t write_point;
  const char* kept;
  bool reported_done;
  std::vector<uint8_t> log;  // the redo log beside the file (none: empty)
};

// The database file and its redo log as one image on disk.
void WriteImage(const std::string& path, const Image& im) {
  storetest::WriteFile(path, im.bytes);
  const std::string log = path + "-redo";
  if (im.log.empty())
    std::filesystem::remove(log);
  else
    storetest::WriteFile(log, im.log);
}

class CrashTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    // Small and large elements; some of several pieces (grown by rewrites), one of 150,000
    // bytes; some removed.
    for (uint32_t i = 1; i <= 60; ++i) Put(Bytes(i % 9 == 0 ? 3000 : 10 + i * 7, i));
    vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
    for (uint32_t id : {4u, 11u, 20u, 33u})
      for (uint32_t k = 1; k <= 6; ++k) ASSERT_TRUE(Update(id, Bytes(100 + 150 * k + id, id * 100 + k)));
    vaultrin::testing::SetGrowthInPieces(false);
    // A list that grew by four bytes at a time, a piece per step.
    list_ = Put(Bytes(4, 1));
    Put(Bytes(30, 2));
    vaultrin::testing::SetGrowthInPieces(true);
    for (uint32_t k = 2; k <= 12; ++k) ASSERT_TRUE(Update(list_, Bytes(4 * k, 1)));
    vaultrin::testing::SetGrowthInPieces(false);
    big_ = Put(Bytes(60000, 77));
    for (int32_t id : {7, 15, 40}) ASSERT_EQ(ffDeleteEl(&id), 1);
    // An element that grew once, and so keeps room at the end of its piece.
    room_ = Put(Bytes(5000, 99));
    ASSERT_TRUE(Update(room_, Bytes(6000, 99)));
    ASSERT_EQ(storetest::Slot(room_).slack, 3000u);
    ASSERT_EQ(storetest::Slot(room_).next, 0u);
    ASSERT_GT(storetest::Slot(4).next, 0u);  // several pieces
    // An element with room (its bytes end halfway through its piece), then a piece that is
    // all room, continuing the last element: a small element's hole taken by the top of the
    // last piece, which had room. A short element lies between them. Removing the element
    // with room moves the last piece into its place; growing the last element fills the
    // hole of the piece that is all room with the short element.
    // (As older builds cut the last piece for a hole it does not fit.)
    vaultrin::testing::SetCutSmallPieces(true);
    roomy_ = Put(Bytes(1100, 61));
    ASSERT_TRUE(Append(roomy_, Bytes(200, 62)));
    ASSERT_EQ(storetest::Slot(roomy_).slack, 1300u);
    const uint32_t small = Put(Bytes(300, 58));
    Put(Bytes(100, 59));
    continued_ = Put(Bytes(1300, 57));
    ASSERT_TRUE(Append(continued_, Bytes(100, 60)));
    int32_t gone = static_cast<int32_t>(small);
    ASSERT_EQ(ffDeleteEl(&gone), 1);
    ASSERT_EQ(storetest::Slot(continued_).next, small);
    ASSERT_EQ(storetest::Slot(small).slack, 300u);
    ASSERT_EQ(storetest::Slot(continued_).size - storetest::Slot(continued_).slack, 1400u);
    vaultrin::testing::SetCutSmallPieces(false);
    // A one-piece element whose bytes lie across the edge of a 512-byte sector, within a page.
    for (uint32_t id = 1; id <= 60 && across_ == 0; ++id) {
      const vaultrin::LayoutSlot s = storetest::Slot(id);
      const uint64_t from = s.address + 4, to = from + s.size - s.slack - 1;
      if (!s.empty() && s.previous == 0 && s.next == 0 && from / 512 != to / 512 && from / 4096 == to / 4096) across_ = id;
    }
    ASSERT_NE(across_, 0u);
    TakeBase();
  }

  // The file as it is now becomes the base of the cuts (the store closed).
  void TakeBase() {
    before_ = ReadAll();
    ffClose();
    base_ = storetest::ReadFile(path_);
  }

  // Takes images of the file and its redo log at every write point of either, in several ways.
  void Watch(Sim& sim, uint64_t table_end, std::vector<Image>* out, size_t* at) {
    sim.OnWrite([this, &sim, table_end, out, at](const std::string& p) {
      std::vector<Image>& images = *out;
      size_t& point = *at;
      const std::string log = path_ + "-redo";
      if (p != path_ && p != log) return;
      ++point;
      std::mt19937 rng(static_cast<uint32_t>(point));
      auto none = [](size_t, const Sim::Op&) { return false; };
      auto all = [](size_t, const Sim::Op&) { return true; };
      // The writes that name other bytes reach the device, the bytes they name do not.
      auto table_only = [&](size_t, const Sim::Op& op) { return op.truncate || op.offset < table_end; };
      auto some = [&](size_t, const Sim::Op&) { return rng() % 2 == 0; };
      // Each file on its own: the device keeps what was flushed of each, and of the writes
      // since, what the rule keeps (of the log, in the "table writes only" cuts, all).
      auto shot = [&](const Sim::Keep& db_keep, const Sim::Keep& log_keep, const char* kept) {
        images.push_back({sim.Image(path_, db_keep), point, kept, false, sim.Image(log, log_keep)});
      };
      shot(none, none, "synced only");
      shot(all, all, "every write");
      shot(table_only, all, "table writes only");
      shot(table_only, none, "table writes only, no log");
      for (int k = 0; k < 2; ++k) shot(some, some, "a random subset");
      // A killed process: every write it made is in the files but the last, which the system
      // copied in part, a page at a time.
      const size_t last = sim.Pending(p) - 1;
      auto killed = [&](size_t i, const Sim::Op& op, uint64_t at, size_t) { return i < last || at == op.offset; };
      auto whole = [](size_t, const Sim::Op&, uint64_t, size_t) { return true; };
      auto torn = [&](const Sim::KeepPart& db_keep, const Sim::KeepPart& log_keep, uint64_t unit, const char* kept) {
        images.push_back({sim.TornImage(path_, unit, db_keep), point, kept, false, sim.TornImage(log, unit, log_keep)});
      };
      torn(p == path_ ? Sim::KeepPart(killed) : Sim::KeepPart(whole), p == log ? Sim::KeepPart(killed) : Sim::KeepPart(whole),
           4096, "a process killed within its last write");
      // A disk that wrote some sectors of the writes since the last sync and not others.
      auto sectors = [&](size_t, const Sim::Op&, uint64_t, size_t) { return rng() % 2 == 0; };
      auto first_sector = [](size_t, const Sim::Op& op, uint64_t at, size_t) { return at == op.offset; };
      auto later_sectors = [](size_t, const Sim::Op& op, uint64_t at, size_t n) { return at != op.offset || n == 0; };
      torn(sectors, sectors, 512, "random sectors");
      torn(first_sector, first_sector, 512, "the first sector of each write");
      torn(later_sectors, later_sectors, 512, "all sectors of each write but the first");
    });
  }

  // Runs change on a fresh copy of the base file through the simulated device, cutting the
  // power at every write point in several ways; returns the images.
  std::vector<Image> Cut(int32_t mode, const std::function<bool()>& change, Model* after) {
    storetest::WriteFile(path_, base_);
    Sim sim(qen::os::DefaultFileSystem());
    vaultrin::testing::SetFileSystem(&sim);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    ffSetSyncMode(&mode);
    std::vector<Image> images;
    size_t point = 0;
    const std::string log = path_ + "-redo";
    Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
    const bool done = change();
    sim.OnWrite(nullptr);
    const auto synced = [](size_t, const Sim::Op&) { return false; };
    images.push_back({sim.Image(path_, synced), point, "synced only", done, sim.Image(log, synced)});
    *after = ReadAll();
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    return images;
  }

  // How many images do not open clean as the state before or after the change (or, once
  // the change was reported done, as the state after it). Lists the first few.
  size_t Bad(const std::vector<Image>& images, const Model& after, bool done_is_durable) {
    const std::string copy = (dir_ / "cut.qen").string();
    int32_t off = 0;  // looking at the images needs no syncing
    ffSetSyncMode(&off);
    size_t bad = 0;
    for (const Image& im : images) {
      WriteImage(copy, im);
      std::string why;
      if (ffOpen(copy.c_str()) != 1) {
        why = "does not open";
      } else {
        const auto problems = storetest::Problems();
        const Model m = ReadAll();
        if (!problems.empty() && !problems[0].empty())
          why = "check: " + problems[0];
        else if (im.reported_done && done_is_durable ? m != after : !OldOrNew(m, after))
          why = "holds an element neither as before nor as after the change";
      }
      ffClose();
      if (why.empty()) continue;
      if (++bad <= 3)
        Report(why + " at write " + std::to_string(im.write_point) + ", " + im.kept);
    }
    return bad;
  }
  // Each element as before the change or as after it (absent counts as a value).
  bool OldOrNew(const Model& m, const Model& after) const {
    Model ids = before_;
    ids.insert(after.begin(), after.end());
    ids.insert(m.begin(), m.end());
    for (const auto& [id, unused] : ids) {
      const auto at = [id](const Model& x) { auto it = x.find(id); return it == x.end() ? std::vector<uint8_t>{0xAB} : it->second; };
      if (at(m) != at(before_) && at(m) != at(after)) return false;
    }
    return true;
  }
  void Report(const std::string& what) {
    if (expect_clean_) ADD_FAILURE() << what;
  }

  // Each image opened in turn: it passes the check, every element but `id` is as before the
  // change, and `holds` accepts what id holds (given the other elements, of which it takes
  // out what it accounts for). Reports the first few that fail.
  void CheckImages(const std::vector<Image>& images, uint32_t id, int32_t mode,
                   const std::function<bool(Model&, const std::vector<uint8_t>&, const Image&)>& holds) {
    EachImage(images, ", mode " + std::to_string(mode), [&](Model& m, const Image& im) {
      const std::vector<uint8_t> held = m[id];
      m[id] = before_.at(id);
      return holds(m, held, im) && m == before_;
    });
  }
  // Each image opened in turn (nothing synced): it passes the check and `holds` accepts its
  // elements. Reports the first few that fail; how many failed.
  size_t EachImage(const std::vector<Image>& images, const std::string& what,
                   const std::function<bool(Model&, const Image&)>& holds) {
    const std::string copy = (dir_ / "cut.qen").string();
    int32_t off = 0;
    ffSetSyncMode(&off);
    size_t bad = 0;
    for (const Image& im : images) {
      WriteImage(copy, im);
      if (ffOpen(copy.c_str()) != 1) {
        if (++bad <= 3) ADD_FAILURE() << "write " << im.write_point << ", " << im.kept << what << ": does not open";
        continue;
      }
      const auto problems = storetest::Problems();
      Model m = ReadAll();
      const bool ok = (problems.empty() || problems[0].empty()) && holds(m, im);
      if (!ok && ++bad <= 3) ADD_FAILURE() << "write " << im.write_point << ", " << im.kept << what;
      ffClose();
    }
    return bad;
  }

  // Element id with `n` bytes changed from element position `from` on, the rest as it is (a
  // record given another folder or one field changed): its length stays. With both_ends, its
  // last `n` bytes change too, in the same rewrite.
  static bool Tweak(uint32_t id, size_t from, size_t n, uint8_t with, bool both_ends = false) {
    std::vector<uint8_t> now;
    if (!Get(id, &now) || from + n > now.size()) return false;
    for (size_t k = from; k < from + n; ++k) now[k] = static_cast<uint8_t>(now[k] ^ with);
    if (both_ends)
      for (size_t k = now.size() - n; k < now.size(); ++k) now[k] = static_cast<uint8_t>(now[k] ^ with);
    return Update(id, now);
  }
  // A position in element id from which n bytes lie in one sector of the file.
  static size_t WithinASector(uint32_t id, size_t n) {
    const uint64_t data = storetest::Slot(id).address + 4;
    size_t from = 40;
    while ((data + from) / 512 != (data + from + n - 1) / 512) ++from;
    return from;
  }

  // A position in element id from which n bytes lie across the edge of a sector.
  static size_t AcrossASector(uint32_t id, size_t n) {
    const uint64_t data = storetest::Slot(id).address + 4;
    size_t from = 1;
    while ((data + from) / 512 == (data + from + n - 1) / 512) ++from;
    return from;
  }

  // The base file opened through the simulated device, in full mode, and marked as changed
  // (the first change of an opening marks the file first); the device's flushes so far.
  int64_t OpenFullAndMarked(Sim& sim) {
    OpenFullOn(sim);
    EXPECT_TRUE(Tweak(3, 0, 1, 1));
    return sim.syncs();
  }

  // The base file opened through the simulated device, in full mode.
  void OpenFullOn(Sim& sim) {
    storetest::WriteFile(path_, base_);
    vaultrin::testing::SetFileSystem(&sim);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    int32_t full = 2;
    ffSetSyncMode(&full);
  }

  static bool Append(uint32_t id, const std::vector<uint8_t>& more) {
    const int32_t x = static_cast<int32_t>(id), n = static_cast<int32_t>(more.size());
    return ffAppendEl(&x, more.data(), &n) == 1;
  }

  std::vector<uint8_t> base_;
  Model before_;
  uint32_t continued_ = 0;
  uint32_t roomy_ = 0;
  uint32_t across_ = 0;
  uint32_t big_ = 0;
  uint32_t list_ = 0;
  uint32_t room_ = 0;
  bool expect_clean_ = true;
};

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
  };
  const Case cases[] = {
      {"spread over a large element, some close together", big_,
       Markable(before_.at(big_), {0, 3, 4, 900, 3000, 3001, 9000, 14990})},
      {"across the pieces of a multi-piece element", 4, Markable(before_.at(4), {0, 30, 60, 90, 120, 150})},
      {"a list of many small pieces, an entry each", list_, Markable(before_.at(list_), {0, 3, 6, 9})},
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
  // cut before it in the same flush, before the log goes; then the mark is cleared. (The
  // tail's cut had a flush of its own after the log's end: three.) Normal: the log's units,
  // not flushed at their commits, go onto the device before the file takes them (a cut while
  // it does redoes them), then the file, then the mark: three (in order, without a log: the
  // file and the mark).
  const Case cases[] = {{"off", 0, 0}, {"normal", 1, 3}, {"full", 2, 2}};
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

// The open file passes the check and holds m.
void ExpectHolds(const Model& m) {
  const auto problems = storetest::Problems();
  EXPECT_TRUE(problems.empty() || problems[0].empty()) << problems[0];
  EXPECT_TRUE(ReadAll() == m);
}

// The files on the device now (what was flushed of each), as they would be after a power cut.
Image Flushed(const Sim& sim, const std::string& path) {
  const auto synced = [](size_t, const Sim::Op&) { return false; };
  return {sim.Image(path, synced), 0, "synced only", true, sim.Image(path + "-redo", synced)};
}

// The image, written to copy and opened on its own, passes the check and holds m.
void ExpectImageHolds(const std::string& copy, const Image& image, const Model& m) {
  WriteImage(copy, image);
  ASSERT_EQ(ffOpen(copy.c_str()), 1);
  ExpectHolds(m);
  ffClose();
}

// Through the redo log (full mode, the default): each user operation reaches the device with
// one flush, of the log, whatever it changes, and is on the device then: the two files as
// flushed open with its new state. The database file itself waits for a checkpoint or close.
TEST_F(CrashTest, ThroughTheRedoLogEachOperationIsOneFlush) {
  struct Case {
    const char* name;
    std::function<void()> setup;  // before the operation, not counted
    std::function<bool()> change;
  };
  std::vector<int32_t> doomed;
  const Case cases[] = {
      {"a new element", nullptr, [] { return Put(Bytes(300, 951)) != 0; }},
      {"a new element filed in a list, as one operation", nullptr,
       [this] {
         ffBeginChanges();
         const uint32_t made = Put(Bytes(170, 952));
         std::vector<uint8_t> list;
         bool ok = made != 0 && Get(room_, &list);
         list.resize(list.size() + 4);
         vaultrin::StoreU32(list.data() + list.size() - 4, made);
         ok = ok && Update(room_, list);
         return ffEndChanges() == 1 && ok;
       }},
      {"records moved: rewritten in place, longer and shorter, with their lists, as one operation", nullptr,
       [this] {
         ffBeginChanges();
         bool ok = true;
         for (uint32_t id : {9u, 18u, 27u, 36u}) ok = ok && Tweak(id, 0, 4, 0x33);
         ok = ok && Update(2, Bytes(900, 953)) && Update(30, Bytes(20, 954)) && Update(list_, Bytes(60, 1));
         return ffEndChanges() == 1 && ok;
       }},
      {"500 elements removed in one batch",
       [&doomed] {
         doomed.clear();
         ffBeginChanges();
         for (uint32_t i = 0; i < 600; ++i) doomed.push_back(static_cast<int32_t>(Put(Bytes(40 + i % 90, 960 + i))));
         ASSERT_EQ(ffEndChanges(), 1);
         // Every sixth of them stays: the removals lie spread among kept elements.
         std::vector<int32_t> spread;
         for (size_t i = 0; i < doomed.size(); ++i)
           if (i % 6 != 5) spread.push_back(doomed[i]);
         doomed = spread;
       },
       [&doomed] {
         int32_t n = static_cast<int32_t>(doomed.size());
         std::vector<int32_t> results(doomed.size());
         return ffDeleteEls(doomed.data(), &n, results.data()) == 1;
       }},
      {"elements removed one by one, as one operation", nullptr,
       [] {
         ffBeginChanges();
         bool ok = true;
         for (int32_t id : {3, 12, 21, 50}) ok = ok && ffDeleteEl(&id) == 1;
         return ffEndChanges() == 1 && ok;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    OpenFullAndMarked(sim);
    if (c.setup) c.setup();
    const int64_t before = sim.syncs();
    const uint64_t counted = vaultrin::testing::Flushes();
    const size_t db_pending = sim.Pending(path_);
    ASSERT_TRUE(c.change());
    EXPECT_EQ(sim.syncs() - before, 1);
    EXPECT_EQ(vaultrin::testing::Flushes() - counted, 1u);  // as the store counts them too
    EXPECT_GE(sim.Pending(path_), db_pending);  // the database file was not flushed
    const Model after = ReadAll();
    const Image image = Flushed(sim, path_);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    EXPECT_FALSE(std::filesystem::exists(path_ + "-redo"));  // closed: the log went
    ExpectImageHolds((dir_ / "cut.qen").string(), image, after);
  }
}

// A change that grows the redo log past its bound is still one flush: the log starts afresh
// before the change after it (the file's flush and the log's, with that change's own: three),
// and when the file is closed first, its end flushes the file once, then the mark is cleared:
// two, and no round of the log begun for nothing. (The checkpoint followed the change that
// grew the log at once: three flushes for it, then two more at closing.)
TEST_F(CrashTest, AChangeThatFillsTheRedoLogIsOneFlushAndTheCheckpointWaitsForTheNext) {
  vaultrin::testing::SetRedoLimits(4096, 0);
  struct Case {
    const char* name;
    std::function<void()> next;
    int64_t next_flushes;
    bool closes;
  };
  const Case cases[] = {
      {"closed next", [] { ffClose(); }, 2, true},
      {"changed next", [this] { ASSERT_TRUE(Tweak(18, 0, 4, 0x27)); }, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    const int64_t before = OpenFullAndMarked(sim);
    ASSERT_LT(vaultrin::testing::RedoLogEnd(), 4096u);
    ASSERT_NE(Put(Bytes(6000, 941)), 0u);
    EXPECT_EQ(sim.syncs() - before, 1);
    const Model filled = ReadAll();
    const int64_t at_next = sim.syncs();
    c.next();
    EXPECT_EQ(sim.syncs() - at_next, c.next_flushes);
    // Reported done: the files as flushed hold it.
    const Model after = c.closes ? filled : ReadAll();
    const Image image = Flushed(sim, path_);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    ExpectImageHolds((dir_ / "cut.qen").string(), image, after);
  }
}

// Between checkpoints the database file is not written, at every sync setting: each
// operation is one flush of the log in full mode and none otherwise, and what they changed
// reads from the log. The checkpoint writes the operations' places into the file once each, in
// order (a value rewritten by every one of them is written once), and a cut at any of its
// writes, of either file, holds every operation (normal: the log's units go onto the device
// first, then the file, then the log's new head; off: a killed program's files do).
TEST_F(CrashTest, OperationsReachTheDatabaseFileOnlyAtTheCheckpointEachPlaceOnce) {
  struct Case {
    const char* name;
    int32_t mode;
    int64_t flushes_each;  // of an operation
    int64_t checkpoint_flushes;
    bool power_cuts;  // or only what a killed program leaves
  };
  const Case cases[] = {
      {"full", 2, 1, 2, true},
      {"normal", 1, 0, 3, true},
      {"off", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vaultrin::testing::SetRedoLimits(8192, 0);
    Sim sim(qen::os::DefaultFileSystem());
    OpenFullAndMarked(sim);
    ffSetSyncMode(&c.mode);
    size_t db_writes = 0;
    sim.OnWrite([&](const std::string& p) { db_writes += p == path_ ? 1 : 0; });
    constexpr int kOperations = 24;
    const int64_t syncs = sim.syncs();
    for (int k = 0; k < kOperations; ++k) {
      // The same two values each time, a byte more of them changed.
      ASSERT_TRUE(Tweak(18, static_cast<size_t>(k), 1, 0x5A));
      ASSERT_TRUE(Tweak(27, static_cast<size_t>(k), 1, 0x3C));
    }
    EXPECT_EQ(sim.syncs() - syncs, 2 * kOperations * c.flushes_each);
    EXPECT_EQ(db_writes, 0u);
    ASSERT_LT(vaultrin::testing::RedoLogEnd(), 8192u);
    // Past the log's bound: the operation after it starts with the checkpoint.
    ASSERT_NE(Put(Bytes(9000, 945)), 0u);
    const Model after = ReadAll();
    std::vector<Image> images;
    size_t point = 0;
    Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
    const int64_t at_checkpoint = sim.syncs();
    ASSERT_TRUE(Tweak(36, 0, 4, 0x21));
    sim.OnWrite(nullptr);
    EXPECT_EQ(sim.syncs() - at_checkpoint, c.checkpoint_flushes + c.flushes_each);
    const Model last = ReadAll();
    // The two values and the new element's place, table and counts: a few writes, not one per
    // operation.
    EXPECT_LT(point, static_cast<size_t>(kOperations));
    EXPECT_GT(point, 0u);
    const Image image = Flushed(sim, path_);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    if (!c.power_cuts) {
      std::erase_if(images, [](const Image& im) {
        return std::strcmp(im.kept, "every write") != 0 && std::strcmp(im.kept, "a process killed within its last write") != 0;
      });
    }
    ASSERT_FALSE(images.empty());
    // Every cut of the checkpoint and of the operation after it holds every operation before
    // it, and that one whole or not at all.
    EXPECT_EQ(EachImage(images, "", [&](Model& m, const Image&) { return m == after || m == last; }), 0u);
    if (c.mode == 2) ExpectImageHolds((dir_ / "cut.qen").string(), image, last);
  }
}

// Before the file's own bytes are read (a copy, an upload), the operations the log holds are
// written back into it: every cut of that holds them all, and afterwards the file on the
// device alone, with no log beside it, opens clean with them, as does a raw copy of it read
// from the disk. With nothing new in the log, a second write-back flushes nothing.
TEST_F(CrashTest, WritingBackBeforeTheFileIsReadHoldsEveryOperationAtEveryCutAndAlone) {
  Sim sim(qen::os::DefaultFileSystem());
  OpenFullAndMarked(sim);
  ASSERT_TRUE(Tweak(18, 2, 3, 0x5A));
  ASSERT_NE(Put(Bytes(2500, 946)), 0u);
  int32_t gone = 22;
  ASSERT_EQ(ffDeleteEl(&gone), 1);
  const Model after = ReadAll();
  const std::string copy = (dir_ / "copy.qen").string();
  const std::string alone = (dir_ / "alone.qen").string();
  // The file on the disk lags: on its own it does not hold the operations.
  storetest::WriteFile(alone, storetest::ReadFile(path_));
  std::vector<Image> images;
  size_t point = 0;
  Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
  ASSERT_EQ(ffWriteBack(), 1);
  sim.OnWrite(nullptr);
  EXPECT_GT(point, 0u);
  const int64_t syncs = sim.syncs();
  ASSERT_EQ(ffWriteBack(), 1);
  EXPECT_EQ(sim.syncs(), syncs);
  Image image = Flushed(sim, path_);
  image.log.clear();
  storetest::WriteFile(copy, storetest::ReadFile(path_));
  ffClose();
  vaultrin::testing::SetFileSystem(nullptr);
  int32_t off = 0;
  ffSetSyncMode(&off);
  ASSERT_EQ(ffOpen(alone.c_str()), 1);
  EXPECT_NE(ReadAll(), after) << "the file on the disk held the operations before the write-back";
  ffClose();
  EXPECT_EQ(EachImage(images, "", [&](Model& m, const Image&) { return m == after; }), 0u);
  ExpectImageHolds((dir_ / "cut.qen").string(), image, after);
  ASSERT_EQ(ffOpen(copy.c_str()), 1);
  ExpectHolds(after);
  ffClose();
}

// A log that one large change made long is cut back at the checkpoint to what a round of it
// fills, not to its header: the round after it writes over the bytes the file keeps and never
// lengthens it again (each lengthening lays zeros ahead, flushed with the next commit). What
// the kept tail holds (the large change's frames, of the round before) is never redone: the
// large element removed since stays removed after a cut.
TEST_F(CrashTest, ALogOneLargeChangeMadeLongKeepsARoundsLengthAndItsOldFramesAreNotRedone) {
  constexpr uint64_t kRound = 512 * 1024;
  vaultrin::testing::SetRedoLimits(kRound, 0);
  Sim sim(qen::os::DefaultFileSystem());
  OpenFullAndMarked(sim);
  // A new element goes into new room of the file directly; rewritten where it lies, its
  // bytes go through the log.
  const uint32_t large = Put(Bytes(1500000, 943));
  ASSERT_NE(large, 0u);
  ASSERT_TRUE(Update(large, Bytes(1500000, 945)));
  ASSERT_EQ(storetest::Slot(large).size, 1500000u);  // rewritten in its place
  const std::string log = path_ + "-redo";
  const uint64_t long_log = std::filesystem::file_size(log);
  ASSERT_GT(long_log, 1500000u);
  // The checkpoint before this change starts the round afresh; then more changes in it,
  // hundreds of kilobytes of them, the large element removed among them.
  ASSERT_TRUE(Tweak(18, 0, 4, 0x5A));
  const uint64_t kept = std::filesystem::file_size(log);
  EXPECT_LT(kept, long_log);
  EXPECT_GT(kept, kRound);
  int32_t gone = static_cast<int32_t>(large);
  ASSERT_EQ(ffDeleteEl(&gone), 1);
  for (uint32_t k = 0; k < 4; ++k) ASSERT_NE(Put(Bytes(100000, 944 + k)), 0u);
  ASSERT_GT(vaultrin::testing::RedoLogEnd(), 400000u);  // still the same round
  EXPECT_EQ(std::filesystem::file_size(log), kept);
  const Model after = ReadAll();
  const Image image = Flushed(sim, path_);
  ffClose();
  vaultrin::testing::SetFileSystem(nullptr);
  ExpectImageHolds((dir_ / "cut.qen").string(), image, after);
}

// Batches of new elements, each an operation with a list that names them (as an import files a
// batch of records in its folder): their bytes go once into new room of the database file,
// outside the redo log, and the file is flushed before the commit that names them. At every
// cut (power cuts of either file, a process killed within a write, torn sectors) the file
// holds the batches up to some batch whole and nothing of the later ones, the list as that
// batch left it; a batch reported done (full mode) is there. A reader without the right to
// write reads the same state from the file and its log. Runs: every batch in one round of
// the log (a commit's length lies below the next batch's bytes in the file), a round per
// batch or so, the normal sync setting, and short rounds where only the first batch goes
// into new room and the later ones through the log (as over an unused tail), which makes the
// log long enough to be cut back when its next round starts.
TEST_F(CrashTest, BatchesWrittenOnceIntoNewRoomAreWholeOrAbsentAtEveryCut) {
  constexpr size_t kBatches = 3, kPerBatch = 40;
  struct Run {
    const char* name;
    int32_t mode;
    uint64_t round;  // the log's bound (0: the usual)
    bool later_fresh;  // the batches after the first go into new room too
  };
  for (const Run& run : {Run{"one round", 2, 0, true}, Run{"short rounds", 2, 64 * 1024, true},
                         Run{"normal", 1, 0, true}, Run{"later batches through the log", 2, 64 * 1024, false}}) {
    SCOPED_TRACE(run.name);
    vaultrin::testing::SetRedoLimits(run.round, 0);
    std::vector<std::vector<std::vector<uint8_t>>> batches(kBatches);
    for (size_t b = 0; b < kBatches; ++b)
      for (size_t k = 0; k < kPerBatch; ++k)
        batches[b].push_back(Bytes(9000 + 37 * k, static_cast<uint32_t>(3000 + b * 100 + k)));
    std::vector<std::vector<uint32_t>> made(kBatches);
    std::vector<std::vector<uint8_t>> lists(kBatches + 1);  // the list after b batches
    lists[0] = before_.at(list_);
    storetest::WriteFile(path_, base_);
    Sim sim(qen::os::DefaultFileSystem());
    vaultrin::testing::SetFileSystem(&sim);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    int32_t mode = run.mode;
    ffSetSyncMode(&mode);
    std::vector<Image> images;
    size_t point = 0;
    Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
    std::vector<size_t> done_at(kBatches, SIZE_MAX);  // images taken after the batch was reported done
    for (size_t b = 0; b < kBatches; ++b) {
      ffBeginChanges();
      bool all = false;
      made[b] = storetest::PutMany(batches[b], -1, &all);
      ASSERT_TRUE(all);
      lists[b + 1] = lists[b];
      for (uint32_t id : made[b])
        for (int k = 0; k < 4; ++k) lists[b + 1].push_back(static_cast<uint8_t>(id >> (8 * k)));
      ASSERT_TRUE(Update(list_, lists[b + 1]));
      ASSERT_EQ(ffEndChanges(), 1);
      done_at[b] = images.size();
      // The batch's bytes went into the database file, not into the log.
      if (b == 0 || run.later_fresh) {
        EXPECT_LT(vaultrin::testing::RedoLogEnd(), uint64_t{kPerBatch * 9000 / 4});
      }
      vaultrin::testing::SetFreshRoom(run.later_fresh);
    }
    vaultrin::testing::SetFreshRoom(true);
    sim.OnWrite(nullptr);
    const auto synced = [](size_t, const Sim::Op&) { return false; };
    images.push_back({sim.Image(path_, synced), point, "synced only", true, sim.Image(path_ + "-redo", synced)});
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);

    const std::string copy = (dir_ / "cut.qen").string();
    int32_t off = 0;
    ffSetSyncMode(&off);
    size_t bad = 0;
    for (size_t i = 0; i < images.size(); ++i) {
      const Image& im = images[i];
      std::string why;
      // The batches the state holds, from what it holds; "" when it is no such state.
      const auto batches_held = [&](const Model& m, size_t* held) -> std::string {
        *held = 0;
        while (*held < kBatches && m.count(made[*held][0])) ++*held;
        Model want = before_;
        want[list_] = lists[*held];
        for (size_t b = 0; b < *held; ++b)
          for (size_t k = 0; k < kPerBatch; ++k) want[made[b][k]] = batches[b][k];
        return m == want ? "" : "holds a part of a batch, or a list that does not match its batches";
      };
      WriteImage(copy, im);
      size_t read_only_held = SIZE_MAX;
      if (ffOpenReadOnly(copy.c_str()) != 1) {
        why = "does not open for reading";
      } else {
        why = batches_held(ReadAll(), &read_only_held);
        if (!why.empty()) why = "for reading: " + why;
      }
      ffClose();
      if (why.empty()) {
        WriteImage(copy, im);
        size_t held = 0;
        if (ffOpen(copy.c_str()) != 1) {
          why = "does not open";
        } else {
          const auto problems = storetest::Problems();
          if (!problems.empty() && !problems[0].empty()) why = "check: " + problems[0];
          if (why.empty()) why = batches_held(ReadAll(), &held);
          if (why.empty() && held != read_only_held) why = "a reader saw another state than the opening left";
          for (size_t b = 0; why.empty() && b < kBatches; ++b)
            if (run.mode == 2 && i >= done_at[b] && held <= b) why = "a batch reported done is missing";
        }
        ffClose();
      }
      if (!why.empty() && ++bad <= 3) ADD_FAILURE() << why << " at write " << im.write_point << ", " << im.kept;
    }
    EXPECT_EQ(bad, 0u);
  }
  vaultrin::testing::SetRedoLimits(0, 0);
}

// A session cut short after two committed operations (the database file on the device as
// before them, the log holding both): opening the file redoes them, and an opening cut at any
// write of that redo (either file, any of the cuts) leaves the log to redo them again; a
// reader sees them without writing either file. A log
// beside another file, beside this file once it was closed, or with its head damaged is never
// applied: the file opens with its own state, says so, and the log is left as it is. A frame
// damaged in the body ends the log there: the operation before it is redone, the one after
// it is not.
TEST_F(CrashTest, AnOpeningRedoesTheLogsCommittedOperationsAndNoOtherLog) {
  Sim sim(qen::os::DefaultFileSystem());
  OpenFullAndMarked(sim);
  ASSERT_TRUE(Update(4, Bytes(2600, 901)));
  const Model first = ReadAll();
  const size_t first_end = vaultrin::testing::RedoLogEnd();
  ASSERT_GT(first_end, vaultrin::kRedoHeaderSize);
  int32_t gone = 30;
  ASSERT_EQ(ffDeleteEl(&gone), 1);
  ASSERT_TRUE(Put(Bytes(4000, 902)) != 0);
  const Model after = ReadAll();
  const Image crashed = Flushed(sim, path_);
  ffClose();
  vaultrin::testing::SetFileSystem(nullptr);
  ASSERT_GT(crashed.log.size(), first_end + 40);
  const std::string copy = (dir_ / "cut.qen").string();
  int32_t off = 0;
  ffSetSyncMode(&off);
  // The database file alone: what the log has not yet put into it reads as before.
  {
    Image alone = crashed;
    alone.log.clear();
    WriteImage(copy, alone);
    ASSERT_EQ(ffOpen(copy.c_str()), 1);
    EXPECT_FALSE(ReadAll() == after);
    ffClose();
  }
  // Opened for reading only: the log's operations are read from it, and neither file changes.
  {
    WriteImage(copy, crashed);
    ASSERT_EQ(ffOpenReadOnly(copy.c_str()), 1);
    ExpectHolds(after);
    ffClose();
    EXPECT_EQ(storetest::ReadFile(copy), crashed.bytes);
    EXPECT_EQ(storetest::ReadFile(copy + "-redo"), crashed.log);
  }
  // The redo, cut at every write.
  {
    WriteImage(path_, crashed);
    Sim replay(qen::os::DefaultFileSystem());
    std::vector<Image> images;
    size_t point = 0;
    Watch(replay, vaultrin::kTableOffset + vaultrin::kSlotSize * 256, &images, &point);
    vaultrin::testing::SetFileSystem(&replay);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    replay.OnWrite(nullptr);
    EXPECT_TRUE(ReadAll() == after);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    ASSERT_GT(images.size(), 10u);
    for (Image& im : images) im.reported_done = true;
    EXPECT_EQ(Bad(images, after, true), 0u);
  }
  struct Case {
    const char* name;
    std::function<void(Image*)> spoil;
    const Model* holds;
    bool warned;
  };
  const uint64_t mark_at = vaultrin::kInfoOffset + 4ull * vaultrin::kChangesOpenWord;
  const Case cases[] = {
      {"the log as it is", [](Image*) {}, &after, false},
      {"beside another file", [this](Image* im) { im->bytes = base_; }, &before_, true},
      {"beside this file once closed", [&](Image* im) { vaultrin::StoreU32(im->bytes.data() + mark_at, 0); }, &before_,
       true},
      {"its head damaged", [](Image* im) { im->log[20] ^= 0x10; }, &before_, true},
      {"a frame of the second operation damaged", [&](Image* im) { im->log[first_end + 40] ^= 0x10; }, &first, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image im = crashed;
    c.spoil(&im);
    WriteImage(copy, im);
    msgs_->boxes.clear();
    ASSERT_EQ(ffOpen(copy.c_str()), 1);
    ExpectHolds(*c.holds);
    EXPECT_EQ(msgs_->Saw("not this database's redo log"), c.warned);
    ffClose();
    if (c.warned) {
      EXPECT_EQ(storetest::ReadFile(copy + "-redo"), im.log);  // left as it is
    }
  }
}

// A log that is checkpointed before every operation (after a small one that precedes each
// change here), and units committed where they stand every few kilobytes (a large change; in
// normal mode such a unit leaves the log, goes into the file with the units before it, and
// writes the rest of the change into the file in order; the next operation comes back to the
// log): every cut of either file, in the checkpoints too, is old or new, and (full) a change
// reported done is on the device.
TEST_F(CrashTest, CheckpointsAndLargeUnitsAreOldOrNewAtEveryCut) {
  vaultrin::testing::SetRedoLimits(1, 2048);
  struct Case {
    const char* name;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"a multi-piece element grows", [] { return Update(4, Bytes(2600, 901)); }},
      {"the large element grows", [this] { return Update(big_, Bytes(61000, 906)); }},
      // Large enough to go to the log file at once rather than through memory.
      {"the large element grows to 300,000 bytes", [this] { return Update(big_, Bytes(300000, 907)); }},
      {"the large element goes", [this] {
         int32_t id = static_cast<int32_t>(big_);
         return ffDeleteEl(&id) == 1;
       }},
      {"elements removed in one batch", [] {
         int32_t ids[] = {2, 9, 17, 33, 41}, n = 5, results[5];
         return ffDeleteEls(ids, &n, results) == 1;
       }},
      {"a user's operation: a large change, then small ones", [this] {
         ffBeginChanges();
         int32_t gone = 30;
         const bool ok = Update(big_, Bytes(61000, 908)) && Tweak(18, 0, 4, 0x27) && ffDeleteEl(&gone) == 1;
         return ffEndChanges() == 1 && ok;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t mode : {1, 2}) {
      SCOPED_TRACE(mode);
      Model after;
      uint64_t logged_before = 0;
      const auto images = Cut(mode, [&] {
        if (!Tweak(3, 0, 1, 1)) return false;
        logged_before = vaultrin::testing::RedoLogEnd();
        return c.change();
      }, &after);
      EXPECT_GT(logged_before, vaultrin::kRedoHeaderSize);  // the change starts with a checkpoint
      EXPECT_EQ(Bad(images, after, mode == 2), 0u);
    }
  }
}

// A large write over bytes the file holds goes into the log only where it changes them: a
// run of slots of which every twentieth changed (removals spread over a table, their slots
// joined into one write as a batch joins them when it writes to the file), on either side of
// the size from which this holds. Batch removals through the log write the changed slots
// alone, so the log holds about the changed slots whatever the spread. Every cut of either
// file is old or new, and a change reported done is on the device.
TEST_F(CrashTest, ALargeWriteIsLoggedOnlyWhereItChangesTheFile) {
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  std::vector<int32_t> made;
  for (uint32_t i = 0; i < 600; ++i) made.push_back(static_cast<int32_t>(Put(Bytes(40 + i % 30, 960 + i))));
  ASSERT_EQ(std::count(made.begin(), made.end(), 0), 0);
  TakeBase();
  // Every twentieth of `span` elements removed in one batch: their slots lie in one run.
  auto spread = [&made](size_t span) {
    return [&made, span] {
      std::vector<int32_t> ids;
      for (size_t i = 0; i < span; i += 20) ids.push_back(made[i]);
      int32_t n = static_cast<int32_t>(ids.size());
      std::vector<int32_t> results(ids.size());
      return ffDeleteEls(ids.data(), &n, results.data()) == 1;
    };
  };
  struct Case {
    const char* name;
    std::function<bool()> change;
    size_t written;     // bytes of the run over bytes the file holds (about)
    bool fewer;         // the log holds fewer of them
    uint64_t join_gap;  // unchanged bytes the batch joins across in the log (0: as it does)
  };
  const Case cases[] = {
      {"a run of 3,600 bytes of slots, every twentieth slot changed", spread(180), 180 * vaultrin::kSlotSize, false, 4096},
      {"a run of 12,000 bytes of slots, every twentieth slot changed", spread(600), 600 * vaultrin::kSlotSize, true, 4096},
      {"3,600 bytes of slots, every twentieth changed, each written alone", spread(180), 180 * vaultrin::kSlotSize, true, 0},
      {"12,000 bytes of slots, every twentieth changed, each written alone", spread(600), 600 * vaultrin::kSlotSize, true, 0},
  };
  struct Restore {
    ~Restore() { vaultrin::testing::SetLoggedJoinGap(0); }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vaultrin::testing::SetLoggedJoinGap(c.join_gap);
    Model after;
    uint64_t logged = 0;
    const auto images = Cut(2, [&] {
      const bool ok = c.change();
      logged = vaultrin::testing::RedoLogEnd();
      return ok;
    }, &after);
    EXPECT_EQ(Bad(images, after, true), 0u);
    EXPECT_NE(after, before_);
    // The log holds the change's other writes as well (the pieces that fill the holes, the
    // count): logged whole, the run alone would make it longer than the run.
    if (c.fewer) {
      EXPECT_LT(logged, c.written);
    } else {
      EXPECT_GT(logged, c.written);
    }
  }
}

// Closing in full mode, cut at every write of either file (the log's end, the unused tail cut,
// the mark cleared): every change was reported done, and each cut holds them all.
TEST_F(CrashTest, ClosingIsOnTheDeviceAtEveryCut) {
  vaultrin::testing::SetTailLimit(size_t{1} << 20);  // the removal's tail waits for the close
  struct Case {
    const char* name;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"after a change that leaves an unused tail", [this] {
         int32_t id = static_cast<int32_t>(continued_);
         return Update(big_, Bytes(61000, 931)) && ffDeleteEl(&id) == 1;
       }},
      {"after changes that leave none", [] { return Tweak(2, 1, 4, 0x44) && Put(Bytes(300, 933)) != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    OpenFullOn(sim);
    ASSERT_TRUE(c.change());
    const Model after = ReadAll();
    std::vector<Image> images;
    size_t point = 0;
    Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
    const uint64_t used = storetest::FileSize();
    ffClose();
    sim.OnWrite(nullptr);
    // Closed, the file ends where its last piece does (the log's units go into it with the
    // tail cut, at close or at a checkpoint before it).
    EXPECT_EQ(std::filesystem::file_size(path_), used);
    images.push_back(Flushed(sim, path_));
    vaultrin::testing::SetFileSystem(nullptr);
    for (Image& im : images) im.reported_done = true;
    EXPECT_GT(images.size(), 1u);
    EXPECT_EQ(Bad(images, after, true), 0u);
  }
  vaultrin::testing::SetTailLimit(vaultrin::kDefaultTailLimit);
}

// A file closed cleanly has no log, and holds the same bytes as the same changes written in
// order without one leave: earlier builds read it as any other.
TEST_F(CrashTest, AFileClosedCleanlyHasNoLogAndTheBytesOfTheRoadInOrder) {
  for (int32_t mode : {2, 1, 0}) {
  SCOPED_TRACE(mode);
  std::vector<uint8_t> files[2];
  for (const bool logged : {true, false}) {
    vaultrin::testing::SetRedoLog(logged);
    storetest::WriteFile(path_, base_);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    ffSetSyncMode(&mode);
    ASSERT_TRUE(Update(4, Bytes(2600, 901)));
    ASSERT_TRUE(Tweak(18, AcrossASector(18, 4), 4, 0x71));
    ffBeginChanges();
    const uint32_t made = Put(Bytes(170, 913));
    ASSERT_NE(made, 0u);
    ASSERT_TRUE(Update(30, Bytes(20, 954)));
    ASSERT_EQ(ffEndChanges(), 1);
    int32_t ids[] = {9, 33, 41}, n = 3, results[3];
    ASSERT_EQ(ffDeleteEls(ids, &n, results), 1);
    EXPECT_EQ(std::filesystem::exists(path_ + "-redo"), logged);
    ffClose();
    EXPECT_FALSE(std::filesystem::exists(path_ + "-redo"));
    files[logged ? 0 : 1] = storetest::ReadFile(path_);
  }
  EXPECT_TRUE(files[0] == files[1]);
  EXPECT_EQ(vaultrin::LoadU32(files[0].data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord), 0u);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_TRUE(storetest::Problems().empty());
  ffClose();
  }
}

}  // namespace

// The log's record of which bytes each write replaced: writes that lie inside, across the start
// or end of, exactly over, next to or around earlier ones, within one operation and over the
// operations committed before it, some of them cut back. After every write and every commit
// the file reads as a plain copy changed the same way, and the checkpoint leaves the database
// file holding the same bytes.
TEST(RedoRangesTest, OverlappingWritesReadAsTheLastOneAndReachTheFileSo) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("redo_ranges_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "ranges.bin").string();
  constexpr size_t kSize = 8192;
  std::vector<uint8_t> model(kSize);
  for (size_t i = 0; i < kSize; ++i) model[i] = static_cast<uint8_t>(i * 7 + 3);
  qen::os::FileSystem* real = qen::os::DefaultFileSystem();
  std::unique_ptr<qen::os::File> db;
  ASSERT_TRUE(real->Open(path, qen::os::OpenMode::kCreate, &db).ok());
  ASSERT_TRUE(db->WriteAt(0, model.data(), kSize).ok());
  vaultrin::RedoFile file(std::move(db), real, path + "-redo");
  ASSERT_TRUE(file.Start(0x1234).ok());
  file.SetFlushing(vaultrin::RedoFile::Flushing::kNever);

  struct Write {
    uint64_t at;
    size_t n;
  };
  // Each operation's writes, in order; the bytes of each are new (a counter).
  const std::vector<std::vector<Write>> table = {
      {{100, 50}, {300, 20}, {500, 40}},                 // apart
      {{110, 10}},                                       // inside a committed one
      {{90, 20}, {140, 30}, {290, 240}},                 // across its start, its end, around two
      {{100, 50}, {100, 50}, {150, 10}, {160, 10}},      // exactly over, then next to it
      {{1000, 100}, {1020, 10}, {1010, 50}, {995, 110}}, // within the operation itself
      {{1, 8000}},                                       // over all of them, logged where it changes
      {{4000, 30}, {4010, 5}, {3990, 60}, {7990, 300}},  // and again, the last past the end
  };
  uint8_t next = 1;
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(&size).ok());
    ASSERT_EQ(size, model.size());
    std::vector<uint8_t> got(model.size());
    ASSERT_TRUE(file.ReadAt(0, got.data(), got.size()).ok());
    ASSERT_EQ(got, model);
  };
  auto write = [&](const Write& w) {
    std::vector<uint8_t> bytes(w.n);
    for (uint8_t& b : bytes) b = next++;
    ASSERT_TRUE(file.WriteAt(w.at, bytes.data(), bytes.size()).ok());
    if (model.size() < w.at + w.n) model.resize(w.at + w.n);
    std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(w.at));
  };
  auto commit = [&] {
    bool durable = false;
    ASSERT_TRUE(file.Commit(&durable).ok());
    ASSERT_TRUE(durable);
  };
  for (size_t u = 0; u < table.size(); ++u) {
    SCOPED_TRACE("operation " + std::to_string(u));
    ASSERT_TRUE(file.Begin().ok());
    for (const Write& w : table[u]) {
      write(w);
      check("after a write");
    }
    commit();
    check("after the commit");
  }
  // Many short writes over one another in several operations, one of them cut back.
  std::mt19937 rng(20);
  for (int u = 0; u < 12; ++u) {
    SCOPED_TRACE("mixed operation " + std::to_string(u));
    ASSERT_TRUE(file.Begin().ok());
    for (int k = 0; k < 200; ++k) {
      const uint64_t at = rng() % (model.size() - 64);
      write({at, 1 + rng() % 63});
    }
    if (u == 5) {
      ASSERT_TRUE(file.Truncate(model.size() - 700).ok());
      model.resize(model.size() - 700);
    }
    check("after its writes");
    commit();
    check("after its commit");
  }
  ASSERT_TRUE(file.Checkpoint().ok());
  check("after the checkpoint");
  std::unique_ptr<qen::os::File> plain;
  ASSERT_TRUE(real->Open(path, qen::os::OpenMode::kRead, &plain).ok());
  uint64_t size = 0;
  ASSERT_TRUE(plain->Size(&size).ok());
  ASSERT_EQ(size, model.size());
  std::vector<uint8_t> on_disk(model.size());
  ASSERT_TRUE(plain->ReadAt(0, on_disk.data(), on_disk.size()).ok());
  EXPECT_EQ(on_disk, model);
  plain.reset();
  ASSERT_TRUE(file.Finish().ok());
  fs::remove_all(dir);
}
