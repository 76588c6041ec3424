// Removing many elements in one call: the file ends byte for byte as after removing them one
// by one, and a failure at any write leaves a file that opens clean, with every other
// element whole and nothing reported removed that is still there.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/os/fault_file.h"
#include "store_file.h"
#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;
using storetest::Put;
using storetest::Update;
using Fault = qen::os::FaultInjectingFileSystem;

// The file `base` (at path) becomes when each list of ids is removed in turn: one by one, or
// each list in one call.
std::vector<uint8_t> AfterRemovals(const std::string& path, const std::vector<uint8_t>& base,
                                   const std::vector<std::vector<int32_t>>& lists, bool batch) {
  storetest::WriteFile(path, base);
  EXPECT_EQ(ffOpen(path.c_str()), 1);
  for (const std::vector<int32_t>& ids : lists) {
    if (batch) {
      const int32_t n = static_cast<int32_t>(ids.size());
      std::vector<int32_t> results(ids.size(), -1);
      EXPECT_EQ(ffDeleteEls(ids.data(), &n, results.data()), 1);
    } else {
      for (int32_t id : ids) EXPECT_EQ(ffDeleteEl(&id), 1) << id;
    }
  }
  ffClose();
  return storetest::ReadFile(path);
}

class BatchDeleteTest : public StoreFixture {
 protected:
  // 150 elements of mixed sizes; some grown into chains of pieces; a few removed.
  void SetUp() override {
    StoreFixture::SetUp();
    for (uint32_t i = 1; i <= 150; ++i) {
      auto b = Bytes(i % 9 == 0 ? 1500 : (i % 4 == 0 ? 12 : 30 + i), i);
      const uint32_t id = Put(b);
      ASSERT_NE(id, 0u);
      base_[id] = b;
      order_.push_back(id);
    }
    vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
    for (uint32_t id : {10u, 40u, 77u, 100u}) {  // grown: a second piece at the end
      auto b = Bytes(base_[id].size() + 400, id + 1000);
      ASSERT_TRUE(Update(id, b));
      base_[id] = b;
    }
    for (uint32_t id : {33u, 90u}) {
      const int32_t i = static_cast<int32_t>(id);
      ASSERT_EQ(ffDeleteEl(&i), 1);
      base_.erase(id);
    }
    chained_ = storetest::Slot(10).next;
    ASSERT_NE(chained_, 0u);
    ffClose();
    base_bytes_ = storetest::ReadFile(path_);
  }
  void TearDown() override {
    vaultrin::testing::SetBatchLimit(0);
    vaultrin::testing::SetBatchBytes(0);
    StoreFixture::TearDown();
  }

  struct Outcome {
    std::vector<uint8_t> file;
    std::vector<int32_t> results;
    int32_t rc = 0;
    size_t boxes = 0;
  };
  Outcome OneByOne(const std::vector<int32_t>& ids) {
    storetest::WriteFile(path_, base_bytes_);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    msgs_->boxes.clear();
    Outcome o;
    o.rc = 1;
    for (int32_t id : ids) {
      o.results.push_back(ffDeleteEl(&id));
      if (o.results.back() != 1) o.rc = 0;
    }
    o.boxes = msgs_->boxes.size();
    ffClose();
    o.file = storetest::ReadFile(path_);
    return o;
  }
  // The removals in the order given, or with taken in the store's own order (*taken gets
  // that order), at a sync setting (at full, through the redo log).
  // A batch holds at most `limit` removals and `bytes` of the file's pages (0: the usual bounds).
  Outcome Batch(const std::vector<int32_t>& ids, size_t limit, std::vector<int32_t>* taken = nullptr,
                int32_t sync = 0, size_t bytes = 0) {
    storetest::WriteFile(path_, base_bytes_);
    ffSetSyncMode(&sync);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    vaultrin::testing::SetBatchLimit(limit);
    vaultrin::testing::SetBatchBytes(bytes);
    msgs_->boxes.clear();
    Outcome o;
    o.results.assign(ids.size(), -1);
    const int32_t n = static_cast<int32_t>(ids.size());
    if (taken) {
      taken->assign(ids.size(), -2);
      o.rc = ffDeleteElsFreeOrder(ids.data(), &n, o.results.data(), taken->data());
    } else {
      o.rc = ffDeleteEls(ids.data(), &n, o.results.data());
    }
    o.boxes = msgs_->boxes.size();
    ffClose();
    int32_t off = 0;
    ffSetSyncMode(&off);
    o.file = storetest::ReadFile(path_);
    if (taken) std::erase(*taken, -1);
    return o;
  }

  std::map<uint32_t, std::vector<uint8_t>> base_;
  std::vector<uint32_t> order_;  // in the order they were made
  uint32_t chained_ = 0;         // a continuation piece
  std::vector<uint8_t> base_bytes_;
};

std::vector<int32_t> Ids(const std::vector<uint32_t>& v) { return std::vector<int32_t>(v.begin(), v.end()); }

TEST_F(BatchDeleteTest, TheFileEndsByteForByteAsAfterSingleRemovals) {
  std::vector<uint32_t> live;
  for (const auto& [id, bytes] : base_) live.push_back(id);
  std::vector<uint32_t> newest_first(live.rbegin(), live.rend());
  std::vector<uint32_t> every_third, shuffled = live;
  for (size_t i = 0; i < live.size(); i += 3) every_third.push_back(live[i]);
  std::mt19937 rng(3);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  shuffled.resize(60);
  struct Workload {
    const char* what;
    std::vector<int32_t> ids;
  };
  const std::vector<Workload> workloads = {
      {"all, newest first", Ids(newest_first)},
      {"all, oldest first", Ids(live)},
      {"every third", Ids(every_third)},
      {"sixty at random", Ids(shuffled)},
      {"chained elements and their neighbours", {9, 10, 11, 40, 100, 77, 78}},
      {"the last few", {150, 149, 148, 147}},
      // In the store's own order, neighbours from the front whose holes become room of the
      // element below them; a chained one and ones larger than the last piece break the run.
      {"neighbours from the front", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
      // Refused as single removals refuse them: an empty slot, a continuation piece, an id
      // listed twice, one beyond the table, a negative one.
      {"refusals mixed in", {20, 33, static_cast<int32_t>(chained_), 21, 20, 99999, -4, 22}},
      // In id order (a folder's list as made, which the store's order looks ids up in), one
      // listed twice and the last few among them.
      {"in id order, one listed twice", {3, 30, 30, 31, 90, 120, 147, 148, 149, 150}},
  };
  // Each sync setting writes the batch its own way (at full into the redo log, where only
  // changed stretches that nearly touch are joined); the file ends the same.
  // A batch whose pages reach its bound of bytes is written before the next removal, which
  // starts the next batch: at a bound of one page, nearly every removal is a batch of its own.
  struct Bounds {
    size_t limit, bytes;
  };
  const Bounds bounds[] = {{0, 0}, {1, 0}, {7, 0}, {0, 4096}, {7, 3 * 4096}};
  for (const Workload& w : workloads) {
    const Outcome single = OneByOne(w.ids);
    for (const Bounds& bound : bounds)
    for (int32_t sync : {0, 1, 2}) {
      const size_t limit = bound.limit;
      SCOPED_TRACE(std::string(w.what) + ", batches of " + std::to_string(limit) + " and " +
                   std::to_string(bound.bytes) + " bytes, sync " + std::to_string(sync));
      const Outcome batch = Batch(w.ids, limit, nullptr, sync, bound.bytes);
      for (size_t i = 0; i < w.ids.size(); ++i)
        EXPECT_EQ(batch.results[i], single.results[i]) << "id " << w.ids[i];
      EXPECT_EQ(batch.rc, single.rc);
      EXPECT_EQ(batch.boxes, single.boxes);
      ASSERT_EQ(batch.file.size(), single.file.size());
      EXPECT_TRUE(batch.file == single.file) << "the files differ";
    }
  }
  // In the store's own order: the same file as single removals in that order, each id
  // taken once, the same ids removed.
  for (const Workload& w : workloads) {
    for (size_t limit : {size_t{0}, size_t{1}, size_t{7}})
    for (int32_t sync : {0, 1, 2}) {
      SCOPED_TRACE(std::string(w.what) + ", own order, batches of " + std::to_string(limit) + ", sync " +
                   std::to_string(sync));
      std::vector<int32_t> taken;
      const Outcome batch = Batch(w.ids, limit, &taken, sync);
      std::vector<int32_t> asked = w.ids, got = taken;
      std::erase_if(asked, [](int32_t id) { return id < 0; });
      std::sort(asked.begin(), asked.end());
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, asked);
      // The order follows from the file alone, not from the list's: the list in id order
      // (which the store looks ids up in without a table of its own) is taken the same way
      // (ids that name no element aside: those go first, in the list's order).
      std::vector<int32_t> in_id_order = w.ids, taken_in_id_order;
      std::sort(in_id_order.begin(), in_id_order.end());
      (void)Batch(in_id_order, limit, &taken_in_id_order, sync);
      auto elements_only = [&](std::vector<int32_t> v) {
        std::erase_if(v, [&](int32_t id) { return !base_.contains(static_cast<uint32_t>(id)); });
        return v;
      };
      EXPECT_EQ(elements_only(taken_in_id_order), elements_only(taken));
      const Outcome single = OneByOne(taken);
      for (size_t i = 0; i < w.ids.size(); ++i) {
        if (w.ids[i] < 0) continue;
        const size_t at = static_cast<size_t>(std::find(taken.begin(), taken.end(), w.ids[i]) - taken.begin());
        // An id listed twice: its first turn removes it, later ones find nothing.
        const bool first = std::find(w.ids.begin(), w.ids.begin() + static_cast<std::ptrdiff_t>(i), w.ids[i]) ==
                           w.ids.begin() + static_cast<std::ptrdiff_t>(i);
        if (first) {
          EXPECT_EQ(batch.results[i], single.results[at]) << "id " << w.ids[i];
        }
      }
      EXPECT_EQ(batch.rc, single.rc);
      EXPECT_EQ(batch.boxes, single.boxes);
      ASSERT_EQ(batch.file.size(), single.file.size());
      EXPECT_TRUE(batch.file == single.file) << "the files differ";
    }
  }
  // The result is a sound store holding the others.
  const Outcome batch = Batch(Ids(every_third), 0);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_TRUE(storetest::Problems().empty());
  for (const auto& [id, bytes] : base_) {
    std::vector<uint8_t> got;
    const bool removed = std::find(every_third.begin(), every_third.end(), id) != every_third.end();
    ASSERT_EQ(Get(id, &got), !removed) << id;
    if (!removed) {
      EXPECT_EQ(got, bytes) << id;
    }
  }
}

// After a fault the file opens clean (repairing what the batch left behind); every element
// not asked for is whole; an element reported removed is gone; one not reported is whole or
// gone; when the call said it removed all, all are gone. A torn write (half a slot) may
// cost more: then only the open and the check are required.
class BatchDeleteFaultTest : public BatchDeleteTest {
 protected:
  void Check(const std::vector<int32_t>& ids, const std::vector<int32_t>& results, int32_t rc, bool torn) {
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    const auto problems = storetest::Problems();
    ASSERT_TRUE(problems.empty()) << problems.front();
    if (torn) {
      ffClose();
      return;
    }
    for (const auto& [id, bytes] : base_) {
      const auto at = std::find(ids.begin(), ids.end(), static_cast<int32_t>(id));
      std::vector<uint8_t> got;
      const bool read = Get(id, &got);
      if (at == ids.end()) {
        ASSERT_TRUE(read) << "id " << id << " was not asked for";
        ASSERT_EQ(got, bytes) << "id " << id;
        continue;
      }
      const bool reported = results[static_cast<size_t>(at - ids.begin())] == 1;
      if (reported || rc == 1) {
        ASSERT_FALSE(read) << "id " << id << " was reported removed";
      }
      if (read) {
        ASSERT_EQ(got, bytes) << "id " << id;
      }
    }
    ffClose();
  }
  std::vector<int32_t> Workload() const {
    std::vector<int32_t> ids = {150, 3, 10, 77, 120, 64, 9, 11, 148};
    for (int32_t id = 40; id < 60; id += 2) ids.push_back(id);
    return ids;
  }
  // Runs the batch through the faulty file system; the file is then checked.
  void Run(Fault* fs, const std::function<void(Fault*)>& arm, size_t limit, bool torn = false, bool free = false) {
    const std::vector<int32_t> ids = Workload();
    storetest::WriteFile(path_, base_bytes_);
    vaultrin::testing::SetFileSystem(fs);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    if (arm) arm(fs);
    vaultrin::testing::SetBatchLimit(limit);
    std::vector<int32_t> results(ids.size(), -1);
    const int32_t n = static_cast<int32_t>(ids.size());
    const int32_t rc = free ? ffDeleteElsFreeOrder(ids.data(), &n, results.data(), nullptr)
                            : ffDeleteEls(ids.data(), &n, results.data());
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    msgs_->boxes.clear();
    Check(ids, results, rc, torn);
  }
};

TEST_F(BatchDeleteFaultTest, EveryWritePointEveryFaultKind) {
  for (const bool free : {false, true})
  for (size_t limit : {size_t{0}, size_t{5}}) {
    SCOPED_TRACE(free ? "the store's own order" : "the order given");
    Fault counter(qen::os::DefaultFileSystem());
    Run(&counter, nullptr, limit, false, free);
    const int64_t writes = counter.writes(), truncates = counter.truncates();
    ASSERT_GT(writes, 3);
    for (Fault::WriteFault kind :
         {Fault::WriteFault::kError, Fault::WriteFault::kShortWrite, Fault::WriteFault::kDiskFull}) {
      for (int64_t k = 1; k <= writes; ++k) {
        SCOPED_TRACE("batches of " + std::to_string(limit) + ", write " + std::to_string(k) + " kind " +
                     std::to_string(static_cast<int>(kind)));
        Fault fs(qen::os::DefaultFileSystem());
        Run(&fs, [k, kind](Fault* f) { f->FailWrite(k, kind); }, limit, kind == Fault::WriteFault::kShortWrite, free);
      }
    }
    for (int64_t k = 1; k <= truncates; ++k) {
      SCOPED_TRACE("batches of " + std::to_string(limit) + ", truncate " + std::to_string(k));
      Fault fs(qen::os::DefaultFileSystem());
      Run(&fs, [k](Fault* f) { f->FailTruncate(k); }, limit, false, free);
    }
    for (int64_t k = 1; k <= 40; ++k) {
      SCOPED_TRACE("batches of " + std::to_string(limit) + ", read " + std::to_string(k));
      Fault fs(qen::os::DefaultFileSystem());
      Run(&fs, [k](Fault* f) { f->FailRead(k); }, limit, false, free);
    }
  }
}

// Slots of different kinds side by side: W's place is given up (the last piece M fits it
// exactly and moves in), while Y and Z, W's neighbours in the table, become continuation
// pieces of the long element L. The slot writes of one kind that take in their neighbours
// must write each neighbour as the file then holds it: W stays given up until its own turn,
// or a failure in between would bring W back over M's copy. Every write point and every
// fault kind leaves a file that opens clean with L and M whole, and the byte-for-byte
// agreement with single removals holds for this layout too.
TEST_F(StoreFixture, BatchWithMixedNeighbourSlotsSurvivesEveryFault) {
  vaultrin::testing::SetCutSmallPieces(true);  // L is cut for the holes, as older builds cut records
  const auto y = Bytes(30, 1), w = Bytes(25, 2), z = Bytes(30, 3), l = Bytes(200, 4), m = Bytes(25, 5);
  const uint32_t Y = Put(y), W = Put(w), Z = Put(z), L = Put(l), M = Put(m);
  ASSERT_EQ(W, Y + 1);
  ASSERT_EQ(Z, W + 1);
  ffClose();
  const std::vector<uint8_t> base = storetest::ReadFile(path_);
  const std::vector<int32_t> ids = {static_cast<int32_t>(W), static_cast<int32_t>(Y), static_cast<int32_t>(Z)};
  const int32_t n = static_cast<int32_t>(ids.size());

  auto run = [&](Fault* fs, const std::function<void(Fault*)>& arm, std::vector<int32_t>* results) {
    storetest::WriteFile(path_, base);
    vaultrin::testing::SetFileSystem(fs);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    if (arm) arm(fs);
    results->assign(ids.size(), -1);
    const int32_t rc = ffDeleteEls(ids.data(), &n, results->data());
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    msgs_->boxes.clear();
    return rc;
  };

  // Without a fault: the layout is the one described, and the file matches single removals.
  std::vector<int32_t> results;
  Fault counter(qen::os::DefaultFileSystem());
  ASSERT_EQ(run(&counter, nullptr, &results), 1);
  const std::vector<uint8_t> batched = storetest::ReadFile(path_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_TRUE(storetest::Slot(W).empty());
  EXPECT_EQ(storetest::Slot(Z).previous, L);  // L's tail went to Z's place, then to Y's
  EXPECT_EQ(storetest::Slot(Y).previous, Z);
  ffClose();
  EXPECT_TRUE(AfterRemovals(path_, base, {ids}, false) == batched) << "the files differ";

  for (Fault::WriteFault kind : {Fault::WriteFault::kError, Fault::WriteFault::kDiskFull}) {
    for (int64_t k = 1; k <= counter.writes(); ++k) {
      SCOPED_TRACE("write " + std::to_string(k) + " kind " + std::to_string(static_cast<int>(kind)));
      Fault fs(qen::os::DefaultFileSystem());
      const int32_t rc = run(&fs, [k, kind](Fault* f) { f->FailWrite(k, kind); }, &results);
      ASSERT_EQ(ffOpen(path_.c_str()), 1);
      const auto problems = storetest::Problems();
      ASSERT_TRUE(problems.empty()) << problems.front();
      std::vector<uint8_t> got;
      ASSERT_TRUE(Get(L, &got));
      EXPECT_EQ(got, l);
      ASSERT_TRUE(Get(M, &got));
      EXPECT_EQ(got, m);
      const std::vector<std::vector<uint8_t>> values = {w, y, z};
      for (size_t i = 0; i < ids.size(); ++i) {
        const bool read = Get(static_cast<uint32_t>(ids[i]), &got);
        if (results[i] == 1 || rc == 1) {
          EXPECT_FALSE(read) << "id " << ids[i] << " was reported removed";
        }
        if (read) {
          EXPECT_EQ(got, values[i]) << "id " << ids[i];
        }
      }
      ffClose();
    }
  }
}

}  // namespace

namespace {

// Thousands of elements, their ids spread over several thousand slots, and one long element
// whose second piece lies at the end of the file: the removals of every other element and
// of a block give the long element's tail to their holes, which cuts it into many pieces;
// then the long element goes too. In the order given and in the store's own order, in one
// batch and in several, the file ends byte for byte as after single removals in that order.
// The store's own order keeps its rule (checked as the single removals replay it): while the
// file's last piece belongs to an element still to go, that one goes next; otherwise the one
// lying lowest. (The elements to go are one piece each and never move: a piece that moves is
// the file's last one, which goes itself when it is to go.)
TEST_F(StoreFixture, ManyRemovalsOverThousandsOfSlotsEndByteForByteAsSingleRemovals) {
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 9000; ++i) elements.push_back(Bytes(20 + i % 37, i));
  bool all = false;
  const std::vector<uint32_t> made = storetest::PutMany(elements, -1, &all);
  ASSERT_TRUE(all);
  const uint32_t list = made[4500];
  vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
  ASSERT_TRUE(Update(list, Bytes(30000, 7)));  // grown: its second piece at the end
  ASSERT_NE(storetest::Slot(list).next, 0u);
  ffClose();
  const std::vector<uint8_t> base = storetest::ReadFile(path_);

  std::vector<int32_t> ids;
  for (size_t i = 0; i < made.size(); i += 2)
    if (made[i] != list) ids.push_back(static_cast<int32_t>(made[i]));
  for (size_t i = 6001; i < 7500; i += 2) ids.push_back(static_cast<int32_t>(made[i]));
  std::reverse(ids.begin() + static_cast<std::ptrdiff_t>(ids.size() / 3), ids.end());  // not in file order

  // Removes ids in one call (then the long element in a call of its own) or one by one;
  // gives the file and the order the removals took.
  auto run = [&](bool batch, bool free, size_t limit, const std::vector<int32_t>& order,
                 std::vector<int32_t>* taken) {
    storetest::WriteFile(path_, base);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    vaultrin::testing::SetBatchLimit(limit);
    const int32_t n = static_cast<int32_t>(order.size());
    std::vector<int32_t> results(order.size(), -1);
    if (!batch && free) {  // one by one in the order given, which must keep the rule
      std::vector<std::pair<uint32_t, int32_t>> by_address;
      std::vector<uint8_t> to_go(made.back() + 1, 0);
      for (int32_t id : order) {
        by_address.emplace_back(storetest::Slot(static_cast<uint32_t>(id)).address, id);
        to_go[static_cast<size_t>(id)] = 1;
      }
      std::sort(by_address.begin(), by_address.end());
      std::FILE* raw = std::fopen(path_.c_str(), "rb");
      EXPECT_NE(raw, nullptr);
      std::setvbuf(raw, nullptr, _IONBF, 0);
      size_t lowest = 0;
      for (int32_t id : order) {
        uint8_t b[4] = {};
        EXPECT_EQ(std::fseek(raw, static_cast<long>(storetest::FileSize() - 4), SEEK_SET), 0);
        EXPECT_EQ(std::fread(b, 1, 4, raw), 4u);
        const uint32_t last = vaultrin::LoadU32(b);
        while (lowest < by_address.size() && !to_go[static_cast<size_t>(by_address[lowest].second)]) ++lowest;
        const bool cut = last < to_go.size() && to_go[last] && storetest::Slot(last).previous == 0;
        const uint32_t expected = cut ? last : static_cast<uint32_t>(by_address[lowest].second);
        EXPECT_EQ(static_cast<uint32_t>(id), expected) << (cut ? "the last piece's element" : "the lowest-lying one");
        if (static_cast<uint32_t>(id) != expected) break;
        to_go[static_cast<size_t>(id)] = 0;
        EXPECT_EQ(ffDeleteEl(&id), 1) << id;
      }
      std::fclose(raw);
    } else if (!batch) {
      for (int32_t id : order) EXPECT_EQ(ffDeleteEl(&id), 1) << id;
    } else if (free) {
      taken->assign(order.size(), -1);
      EXPECT_EQ(ffDeleteElsFreeOrder(order.data(), &n, results.data(), taken->data()), 1);
    } else {
      EXPECT_EQ(ffDeleteEls(order.data(), &n, results.data()), 1);
    }
    const int32_t one = 1, long_one = static_cast<int32_t>(list);
    int32_t gone = 0;
    EXPECT_EQ(ffDeleteEls(&long_one, &one, &gone), 1);
    EXPECT_EQ(gone, 1);
    vaultrin::testing::SetBatchLimit(0);
    ffClose();
    return storetest::ReadFile(path_);
  };

  // The list as built, and in id order (a folder's list as its records were made, in which
  // the store's order finds each id without a table of its own): the store's order is the
  // same for both, as its rule says.
  std::vector<int32_t> in_id_order = ids;
  std::sort(in_id_order.begin(), in_id_order.end());
  std::vector<int32_t> first_taken;
  for (const std::vector<int32_t>* given : {&ids, &in_id_order}) {
    SCOPED_TRACE(given == &ids ? "the list as built" : "the list in id order");
    const std::vector<uint8_t> single = run(false, false, 0, *given, nullptr);
    for (size_t limit : {size_t{0}, size_t{1500}}) {
      SCOPED_TRACE("batches of " + std::to_string(limit));
      EXPECT_TRUE(run(true, false, limit, *given, nullptr) == single) << "the files differ (order given)";
      std::vector<int32_t> taken;
      const std::vector<uint8_t> own = run(true, true, limit, *given, &taken);
      std::vector<int32_t> sorted_taken = taken;
      std::sort(sorted_taken.begin(), sorted_taken.end());
      ASSERT_EQ(sorted_taken, in_id_order);
      EXPECT_TRUE(own == run(false, true, 0, taken, nullptr)) << "the files differ (own order)";
      if (first_taken.empty()) first_taken = taken;
      EXPECT_EQ(taken, first_taken);
    }
  }
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  const auto problems = storetest::Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(made[1], &got));
  EXPECT_EQ(got, elements[1]);
  EXPECT_FALSE(Get(list, &got));
}

// Removals far apart from each other (further than the batch joins writes across), below a
// long element at the end whose tail fills each hole, as a few hundred records are removed
// from a large folder: the pages of the holes are changed without being read, and only the
// bytes written reach the file. In the order given and in the store's own order, the file
// ends byte for byte as after single removals in that order.
TEST_F(StoreFixture, RemovalsFarApartEndByteForByteAsSingleRemovals) {
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 3000; ++i) elements.push_back(Bytes(60 + i % 41, i + 11));
  bool all = false;
  const std::vector<uint32_t> made = storetest::PutMany(elements, -1, &all);
  ASSERT_TRUE(all);
  const uint32_t last = Put(Bytes(40000, 5));  // a list
  ffClose();
  const std::vector<uint8_t> base = storetest::ReadFile(path_);
  std::vector<int32_t> ids;
  for (size_t i = 50; i < made.size(); i += 97) ids.push_back(static_cast<int32_t>(made[i]));
  std::reverse(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(ids.size() / 2));  // not in file order

  // The holes become room of the pieces below them; as older builds did, they take the
  // large last piece's tail.
  for (const bool cut : {false, true}) {
    vaultrin::testing::SetCutSmallPieces(cut);
    for (const bool free : {false, true}) {
      SCOPED_TRACE(std::string(free ? "the store's order" : "the order given") + (cut ? ", cut" : ""));
      storetest::WriteFile(path_, base);
      ASSERT_EQ(ffOpen(path_.c_str()), 1);
      const int32_t n = static_cast<int32_t>(ids.size());
      std::vector<int32_t> results(ids.size(), -1), taken(ids.size(), -1);
      ASSERT_EQ(free ? ffDeleteElsFreeOrder(ids.data(), &n, results.data(), taken.data())
                     : ffDeleteEls(ids.data(), &n, results.data()),
                1);
      EXPECT_EQ(storetest::Slot(last).next > 0, cut);
      ffClose();
      const std::vector<uint8_t> batch = storetest::ReadFile(path_);
      EXPECT_TRUE(batch == AfterRemovals(path_, base, {free ? taken : ids}, false)) << "the files differ";
    }
  }
}

// Removals far apart read each one's page, not the stretch of the file around it; the
// reads from the file's end down (the last pieces that fill the holes) still go many pages
// at a time. The file then ends as single removals leave it.
TEST_F(StoreFixture, RemovalsFarApartReadTheirOwnPagesOnly) {
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 20000; ++i) elements.push_back(Bytes(90 + i % 23, i + 7));
  bool all = false;
  const std::vector<uint32_t> made = storetest::PutMany(elements, -1, &all);
  ASSERT_TRUE(all);
  ffClose();
  const std::vector<uint8_t> base = storetest::ReadFile(path_);
  std::vector<int32_t> ids;  // about 50 KB apart
  for (size_t i = 100; i < made.size() - 1000; i += 500) ids.push_back(static_cast<int32_t>(made[i]));
  Fault fs(qen::os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&fs);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  const uint64_t before = fs.read_bytes();
  const int32_t n = static_cast<int32_t>(ids.size());
  std::vector<int32_t> results(ids.size(), -1);
  ASSERT_EQ(ffDeleteEls(ids.data(), &n, results.data()), 1);
  const uint64_t read = fs.read_bytes() - before;
  ffClose();
  vaultrin::testing::SetFileSystem(nullptr);
  EXPECT_TRUE(std::all_of(results.begin(), results.end(), [](int32_t r) { return r == 1; }));
  // A page for each removal and a few runs at the end; the run around each removal was
  // 16 pages.
  EXPECT_LT(read, ids.size() * 4 * 4096) << read << " bytes read for " << ids.size() << " removals";
  EXPECT_TRUE(storetest::ReadFile(path_) == AfterRemovals(path_, base, {ids}, false)) << "the files differ";
}

// Through the redo log, removals far apart leave the unit's ranges far apart too: each is
// written into the file from the log alone, with nothing read from the file for it, so what
// writing the unit in reads (the bookkeeping around the table) does not grow with them.
TEST_F(StoreFixture, RemovalsFarApartAreWrittenInFromTheLogWithoutReadingTheFile) {
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 6000; ++i) elements.push_back(Bytes(90 + i % 23, i + 3));
  bool all = false;
  const std::vector<uint32_t> made = storetest::PutMany(elements, -1, &all);
  ASSERT_TRUE(all);
  ffClose();
  const std::vector<uint8_t> base = storetest::ReadFile(path_);
  // The bytes read while the unit of the removals of every step-th element is written in.
  auto read_to_write_in = [&](size_t step) {
    std::vector<int32_t> ids;
    for (size_t i = 100; i < made.size() - 1000; i += step) ids.push_back(static_cast<int32_t>(made[i]));
    storetest::WriteFile(path_, base);
    Fault fs(qen::os::DefaultFileSystem());
    vaultrin::testing::SetFileSystem(&fs);
    int32_t full = 2;
    ffSetSyncMode(&full);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    ffBeginChanges();
    const int32_t n = static_cast<int32_t>(ids.size());
    std::vector<int32_t> results(ids.size(), -1);
    EXPECT_EQ(ffDeleteEls(ids.data(), &n, results.data()), 1);
    const uint64_t before = fs.read_bytes();
    EXPECT_EQ(ffEndChanges(), 1);
    const uint64_t read = fs.read_bytes() - before;
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    int32_t off = 0;
    ffSetSyncMode(&off);
    EXPECT_TRUE(storetest::ReadFile(path_) == AfterRemovals(path_, base, {ids}, false)) << "the files differ";
    return read;
  };
  EXPECT_EQ(read_to_write_in(500), read_to_write_in(250));
}

// Removals spread over the file and a large rewrite after them in one operation (as a tool
// removes records and writes their folder's list): the rewrite moves the removals' frames
// out of the log's memory, and the write-back takes them back in a few reads of the log, not
// in a read for each slot and hole. The file ends byte for byte as without the log, and a
// write-back whose read fails at any point says so and leaves the log to the next opening,
// which ends the same.
TEST_F(StoreFixture, RemovalsBeforeALargeRewriteAreWrittenBackInAFewReadsAndSurviveAFailedOne) {
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 3000; ++i) elements.push_back(Bytes(90 + i % 23, i + 3));
  bool all = false;
  const std::vector<uint32_t> made = storetest::PutMany(elements, -1, &all);
  ASSERT_TRUE(all);
  const uint32_t large = Put(Bytes(400'000, 1));
  ASSERT_NE(large, 0u);
  ffClose();
  const std::vector<uint8_t> base = storetest::ReadFile(path_);
  std::vector<int32_t> ids;
  for (size_t i = 10; i < made.size(); i += 37) ids.push_back(static_cast<int32_t>(made[i]));
  const std::vector<uint8_t> rewritten = Bytes(400'000, 2);
  // The operation through the log (or the ordered road); the write-back's reads, or -1 when
  // it failed (fail_read: that read of it fails).
  auto change = [&](bool logged, Fault* fs, int64_t fail_read) -> int64_t {
    std::filesystem::remove(path_ + "-redo");
    storetest::WriteFile(path_, base);
    vaultrin::testing::SetRedoLog(logged);
    if (fs) vaultrin::testing::SetFileSystem(fs);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    ffBeginChanges();
    const int32_t n = static_cast<int32_t>(ids.size());
    std::vector<int32_t> results(ids.size(), -1);
    EXPECT_EQ(ffDeleteEls(ids.data(), &n, results.data()), 1);
    EXPECT_TRUE(Update(large, rewritten));
    EXPECT_EQ(ffEndChanges(), 1);
    const int64_t before = fs ? fs->reads() : 0;
    if (fail_read > 0) fs->FailRead(fail_read);
    const bool done = ffWriteBack() == 1;
    const int64_t reads = fs ? fs->reads() - before : 0;
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    return done ? reads : -1;
  };
  ASSERT_EQ(change(false, nullptr, 0), 0);
  const std::vector<uint8_t> expected = storetest::ReadFile(path_);
  Fault counter(qen::os::DefaultFileSystem());
  const int64_t reads = change(true, &counter, 0);
  EXPECT_TRUE(storetest::ReadFile(path_) == expected) << "the files differ";
  EXPECT_GT(reads, 0);
  EXPECT_LT(reads, static_cast<int64_t>(ids.size() / 4));
  for (int64_t k = 1; k <= reads; ++k) {
    SCOPED_TRACE("read " + std::to_string(k));
    Fault fs(qen::os::DefaultFileSystem());
    EXPECT_EQ(change(true, &fs, k), -1);
    EXPECT_EQ(fs.faults(), 1);
    // The next opening writes the log's units in.
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    ffClose();
    EXPECT_TRUE(storetest::ReadFile(path_) == expected) << "the files differ";
  }
  vaultrin::testing::SetRedoLog(false);
}

// The memory of a batch stays for the next one: a few removals after many (their marks
// then spread over many pages of ids) end byte for byte as single removals, in one session.
TEST_F(StoreFixture, AFewRemovalsAfterManyEndByteForByteAsSingleRemovals) {
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 9000; ++i) elements.push_back(Bytes(40 + i % 29, i + 5));
  bool all = false;
  const std::vector<uint32_t> made = storetest::PutMany(elements, -1, &all);
  ASSERT_TRUE(all);
  ffClose();
  const std::vector<uint8_t> base = storetest::ReadFile(path_);
  std::vector<int32_t> many, few;
  for (size_t i = 0; i < made.size(); ++i) (i % 3 == 0 ? many : few).push_back(static_cast<int32_t>(made[i]));
  std::vector<int32_t> some;
  for (size_t i = 0; i < few.size(); i += 401) some.push_back(few[i]);
  std::reverse(some.begin(), some.end());

  EXPECT_TRUE(AfterRemovals(path_, base, {many, some}, true) == AfterRemovals(path_, base, {many, some}, false))
      << "the files differ";
}

// Pages a batch writes whole are not read first, and whole pages of zeros (an element's
// unused room moved down into a hole) are held without memory of their own until the batch
// writes over them again (the element's own removal fills its place from the end): the
// file ends byte for byte as after single removals, in the caller's order at each sync
// setting.
TEST_F(StoreFixture, RoomMovedWholeAndWrittenOverAgainEndsByteForByteAsSingleRemovals) {
  const uint32_t large = Put(Bytes(30000, 1));
  ASSERT_NE(Put(Bytes(100, 2)), 0u);
  const uint32_t roomy = Put(Bytes(50, 3));
  std::vector<uint32_t> run;
  for (uint32_t k = 0; k < 80; ++k) run.push_back(Put(Bytes(150 + k % 5, 10 + k)));
  ASSERT_NE(Put(Bytes(200, 4)), 0u);  // the file's last piece, larger than each hole of the run
  // Each of the run's holes becomes room of the element before them: over 12 KB of zeros.
  for (uint32_t id : run) {
    const int32_t i = static_cast<int32_t>(id);
    ASSERT_EQ(ffDeleteEl(&i), 1);
  }
  ASSERT_GT(storetest::Slot(roomy).slack, 3 * 4096u);
  for (uint32_t k = 0; k < 10; ++k) ASSERT_NE(Put(Bytes(300 + 40 * k, 200 + k)), 0u);
  ffClose();
  const std::vector<uint8_t> base = storetest::ReadFile(path_);
  // The large one's hole takes the pieces from the end down to the roomy one, which moves
  // whole; then the roomy one goes, its place filled from the end.
  const std::vector<int32_t> ids = {static_cast<int32_t>(large), static_cast<int32_t>(roomy)};
  for (int32_t sync : {0, 1, 2}) {
    SCOPED_TRACE("sync " + std::to_string(sync));
    ffSetSyncMode(&sync);
    EXPECT_TRUE(AfterRemovals(path_, base, {ids}, true) == AfterRemovals(path_, base, {ids}, false))
        << "the files differ";
  }
  int32_t off = 0;
  ffSetSyncMode(&off);
}

// A batch that frees the end of the file leaves a short unused tail on disk, as single
// removals do: the next element goes over it, a copy of the file taken while it is open (as
// a kill leaves it) opens with every element and without the tail, and closing cuts it.
// With no tail allowed the batch cuts the file at once.
TEST_F(StoreFixture, ABatchLeavesAShortTailThatTheNextElementTakesAndClosingCuts) {
  // The file itself as the road in order leaves it (through the redo log the file takes the
  // tail's cut at the checkpoint, and a killed program leaves the log beside it).
  vaultrin::testing::SetRedoLog(false);
  for (const uint64_t limit : {uint64_t{0}, vaultrin::kDefaultTailLimit}) {
    SCOPED_TRACE(limit);
    ffClose();
    std::filesystem::remove(path_);
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    vaultrin::testing::SetTailLimit(static_cast<size_t>(limit));
    std::map<uint32_t, std::vector<uint8_t>> kept;
    std::vector<int32_t> doomed;
    for (uint32_t i = 0; i < 40; ++i) {
      const std::vector<uint8_t> b = Bytes(100 + i, i + 3);
      const uint32_t id = Put(b);
      ASSERT_NE(id, 0u);
      if (i >= 30)
        doomed.insert(doomed.begin(), static_cast<int32_t>(id));  // from the end: each a cut
      else
        kept[id] = b;
    }
    const uint64_t full = std::filesystem::file_size(path_);
    const int32_t n = static_cast<int32_t>(doomed.size());
    std::vector<int32_t> results(doomed.size(), -1);
    ASSERT_EQ(ffDeleteEls(doomed.data(), &n, results.data()), 1);
    const uint64_t store_size = ffProGetFileSize(nullptr);
    ASSERT_LT(store_size, full);
    EXPECT_EQ(std::filesystem::file_size(path_), limit == 0 ? store_size : full);

    const std::vector<uint8_t> added = Bytes(300, 77);
    const uint32_t id = Put(added);
    ASSERT_NE(id, 0u);
    kept[id] = added;
    EXPECT_EQ(std::filesystem::file_size(path_), limit == 0 ? uint64_t{ffProGetFileSize(nullptr)} : full);
    const std::vector<uint8_t> killed = storetest::ReadFile(path_);
    ffClose();
    EXPECT_LT(std::filesystem::file_size(path_), full);  // closing cut the tail

    storetest::WriteFile(path_, killed);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(storetest::Problems().empty());
    for (const auto& [k, bytes] : kept) {
      std::vector<uint8_t> got;
      ASSERT_TRUE(storetest::Get(k, &got)) << k;
      EXPECT_EQ(got, bytes) << k;
    }
    for (int32_t gone : doomed) {
      std::vector<uint8_t> got;
      if (static_cast<uint32_t>(gone) != id) {
        EXPECT_FALSE(storetest::Get(static_cast<uint32_t>(gone), &got)) << gone;
      }
    }
  }
}

// A record of one piece stays one piece whatever is removed around it, in every order, one at
// a time, in one batch and in the store's order: a hole that the file's last record does not
// fit becomes room of the piece before it; only a large value (a folder's list) gives its
// tail to a hole.
TEST_F(StoreFixture, ARecordOfOnePieceStaysOnePieceThroughRemovalsInEveryOrder) {
  struct Layout {
    const char* name;
    bool list_last;
  };
  for (const Layout& layout : {Layout{"records only", false}, Layout{"a large list last", true}}) {
    SCOPED_TRACE(layout.name);
    ffClose();
    std::filesystem::remove(path_);
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    std::map<uint32_t, std::vector<uint8_t>> model;
    std::vector<uint32_t> records;
    for (size_t size : {120, 200, 90, 310, 150, 260, 45, 230}) {
      const std::vector<uint8_t> b = Bytes(size, static_cast<uint32_t>(size));
      records.push_back(Put(b));
      model[records.back()] = b;
    }
    if (layout.list_last) model[Put(Bytes(40000, 99))] = Bytes(40000, 99);
    ffClose();
    const std::vector<uint8_t> base = storetest::ReadFile(path_);
    std::vector<int32_t> doomed = {static_cast<int32_t>(records[1]), static_cast<int32_t>(records[2]),
                                   static_cast<int32_t>(records[4]), static_cast<int32_t>(records[6])};
    std::sort(doomed.begin(), doomed.end());
    size_t orders = 0;
    do {
      for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE("order " + std::to_string(orders) + ", way " + std::to_string(way));
        storetest::WriteFile(path_, base);
        ASSERT_EQ(ffOpen(path_.c_str()), 1);
        std::map<uint32_t, std::vector<uint8_t>> kept = model;
        auto whole = [&] {
          for (const auto& [id, bytes] : kept) {
            std::vector<uint8_t> got;
            ASSERT_TRUE(Get(id, &got)) << id;
            EXPECT_EQ(got, bytes) << id;
            if (bytes.size() < 32768) {
              EXPECT_EQ(storetest::Slot(id).next, 0u) << "record " << id << " was cut";
            }
          }
        };
        const int32_t n = static_cast<int32_t>(doomed.size());
        std::vector<int32_t> results(doomed.size(), 0);
        if (way == 0) {
          for (int32_t id : doomed) {
            ASSERT_EQ(ffDeleteEl(&id), 1);
            kept.erase(static_cast<uint32_t>(id));
            whole();
          }
        } else {
          ASSERT_EQ(way == 1 ? ffDeleteEls(doomed.data(), &n, results.data())
                             : ffDeleteElsFreeOrder(doomed.data(), &n, results.data(), nullptr),
                    1);
          for (int32_t id : doomed) kept.erase(static_cast<uint32_t>(id));
          whole();
        }
        EXPECT_TRUE(storetest::Problems().empty());
        ffClose();
      }
      ++orders;
    } while (std::next_permutation(doomed.begin(), doomed.end()));
    EXPECT_EQ(orders, 24u);
  }
}

}  // namespace
