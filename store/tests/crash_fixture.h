// What the power-cut tests share: the open store read whole as a model, the images of a cut
// file layer written out as files, and the fixture that cuts a change at every write point.
#pragma once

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

#include <gtest/gtest.h>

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

}  // namespace
