// Reading the type words and the bytes of many elements in one call: every id answered as
// the single calls answer it, whatever the element is (a small or a large one, of one piece
// or two, a later piece, removed, past the table, negative), whether the cache holds it or
// not, and a failed read never gives a wrong answer, only "unreadable".
#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "platform/os/fault_file.h"
#include "store_fixture.h"

namespace {

using storetest::Bytes;
using Fault = qen::os::FaultInjectingFileSystem;

// An element with the type word given, then n bytes.
std::vector<uint8_t> Typed(uint32_t type, size_t n, uint32_t seed) {
  std::vector<uint8_t> b = Bytes(n, seed);
  const uint8_t word[4] = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type >> 16),
                           static_cast<uint8_t>(type >> 24)};
  b.insert(b.begin(), word, word + 4);
  return b;
}

// The single calls' answers.
struct OneType {
  int32_t type = 0;
  int32_t result = 0;  // 1 read, 0 no element starts there, -1 unreadable
};
OneType TypeAlone(int32_t id) {
  OneType t;
  int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
  if (ffProGetLayoutEl(&id, &size, &slack, &previous, &next, &address) == 0 || address == 0 || previous != 0) return t;
  t.result = ffProGetElType(&id, &t.type) == 1 ? 1 : -1;
  return t;
}
// The bytes after the type word, or nullopt-like: ok false.
struct OneRead {
  bool ok = false;
  std::vector<uint8_t> bytes;
  int32_t type = 0;  // the type word ffReadElsToArr gave with the bytes
};
OneRead ReadAlone(int32_t id, int32_t capacity) {
  OneRead r;
  r.bytes.assign(static_cast<size_t>(std::max(capacity, 1)), 0);
  int32_t length = 0;
  r.ok = ffReadElToArrN(&id, r.bytes.data(), &capacity, &length) == 1;
  r.bytes.resize(r.ok ? static_cast<size_t>(length) : 0);
  return r;
}

struct Batch {
  int32_t rc = 0;
  std::vector<int32_t> types, results;
};
Batch TypesAtOnce(const std::vector<int32_t>& ids) {
  Batch b;
  b.types.assign(ids.size(), 77);
  b.results.assign(ids.size(), 77);
  const int32_t n = static_cast<int32_t>(ids.size());
  b.rc = ffProGetElTypes(ids.data(), &n, b.types.data(), b.results.data());
  return b;
}

// Every id through ffReadElsToArr with a buffer of `capacity` bytes, call after call as a
// caller walks a list; per id its bytes (ok false for length -1) and its type word.
using ReadMany = int32_t (*)(const int32_t*, const int32_t*, void*, const int32_t*, int32_t*, int32_t*, int32_t*);
std::vector<OneRead> ReadAtOnce(const std::vector<int32_t>& ids, int32_t capacity, size_t* calls = nullptr,
                                ReadMany read_many = ffReadElsToArr) {
  std::vector<OneRead> out(ids.size());
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(capacity, 1)));
  size_t k = 0, n_calls = 0;
  while (k < ids.size()) {
    const int32_t count = static_cast<int32_t>(ids.size() - k);
    std::vector<int32_t> lengths(ids.size() - k, 77), types(ids.size() - k, 77);
    int32_t done = -5;
    EXPECT_EQ(read_many(ids.data() + k, &count, buffer.data(), &capacity, lengths.data(), types.data(), &done), 1);
    ++n_calls;
    EXPECT_GT(done, 0);
    if (done <= 0) break;
    size_t at = 0;
    for (int32_t j = 0; j < done; ++j) {
      const int32_t len = lengths[static_cast<size_t>(j)];
      EXPECT_GE(len, -1);
      OneRead& r = out[k + static_cast<size_t>(j)];
      r.ok = len >= 0;
      r.type = types[static_cast<size_t>(j)];
      if (len > 0) r.bytes.assign(buffer.begin() + static_cast<std::ptrdiff_t>(at), buffer.begin() + static_cast<std::ptrdiff_t>(at + len));
      at += len > 0 ? static_cast<size_t>(len) : 0;
    }
    EXPECT_LE(at, static_cast<size_t>(capacity));
    k += static_cast<size_t>(done);
  }
  if (calls) *calls = n_calls;
  return out;
}

class BatchReadsTest : public StoreFixture {
 protected:
  // One of each kind of element, and ids that name none.
  void SetUp() override {
    StoreFixture::SetUp();
    record_ = Add(Typed(0x40000001, 60, 1));
    folder_ = Add(Typed(0x40000002, 300, 2));
    big_ = Add(Typed(0x50000001, 200000, 3));  // a stored file's size: its type word read alone
    for (uint32_t i = 0; i < 40; ++i) small_.push_back(Add(Typed(0x40000001 + i % 3, 20 + i * 7, 10 + i)));
    shortest_ = Add({0x07, 0x01});  // fewer bytes than a type word
    empty_ = Add({});
    two_ = Add(Typed(0x40000003, 40, 4));
    vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
    const std::vector<uint8_t> grown = Typed(0x40000003, 900, 5);
    ASSERT_TRUE(storetest::Update(two_, grown));
    want_[two_] = grown;
    later_ = storetest::Slot(two_).next;  // the second piece of two_
    ASSERT_NE(later_, 0u);
    removed_ = Add(Typed(0x40000001, 30, 6));
    const int32_t r = static_cast<int32_t>(removed_);
    ASSERT_EQ(ffDeleteEl(&r), 1);
    want_.erase(removed_);
    past_ = storetest::SlotCount() + 10;
  }
  uint32_t Add(const std::vector<uint8_t>& b) {
    const uint32_t id = storetest::Put(b);
    EXPECT_NE(id, 0u);
    want_[id] = b;
    return id;
  }
  // The table of ids: each kind, some twice, out of file order, with ids that name nothing.
  std::vector<int32_t> Ids() const {
    std::vector<int32_t> ids;
    for (uint32_t id : small_) ids.push_back(static_cast<int32_t>(id));
    std::mt19937 rng(3);
    std::shuffle(ids.begin(), ids.end(), rng);
    for (uint32_t id : {record_, folder_, big_, shortest_, empty_, two_, later_, removed_, past_, record_})
      ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(rng() % ids.size()), static_cast<int32_t>(id));
    ids.push_back(-1);
    ids.push_back(0);
    ids.push_back(static_cast<int32_t>(folder_));
    return ids;
  }
  // Reads some elements alone so that the cache holds them.
  void CacheSome() {
    for (uint32_t id : {record_, two_, small_[3], small_[17]}) {
      std::vector<uint8_t> b;
      ASSERT_TRUE(storetest::Get(id, &b));
    }
  }

  uint32_t record_ = 0, folder_ = 0, big_ = 0, shortest_ = 0, empty_ = 0, two_ = 0, later_ = 0, removed_ = 0, past_ = 0;
  std::vector<uint32_t> small_;
  std::map<uint32_t, std::vector<uint8_t>> want_;
};

TEST_F(BatchReadsTest, TypesAndBytesAreWhatTheSingleCallsGiveForEveryKindOfId) {
  const std::vector<int32_t> ids = Ids();
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "some cached" : "nothing cached");
    Reopen();
    if (cached) CacheSome();
    const Batch b = TypesAtOnce(ids);
    ASSERT_EQ(b.rc, 1);
    const std::vector<OneRead> read = ReadAtOnce(ids, 1 << 20);
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE("id " + std::to_string(ids[i]));
      const OneType t = TypeAlone(ids[i]);
      EXPECT_EQ(b.types[i], t.type);
      EXPECT_EQ(b.results[i], t.result);
      const OneRead r = ReadAlone(ids[i], 1 << 20);
      EXPECT_EQ(read[i].ok, r.ok);
      EXPECT_EQ(read[i].bytes, r.bytes);
      EXPECT_EQ(read[i].type, t.type);
    }
  }
  // What the single calls give, spelled out for the kinds that matter.
  const Batch b = TypesAtOnce({static_cast<int32_t>(record_), static_cast<int32_t>(big_), static_cast<int32_t>(two_),
                               static_cast<int32_t>(later_), static_cast<int32_t>(removed_),
                               static_cast<int32_t>(past_), -1, static_cast<int32_t>(shortest_)});
  EXPECT_EQ(b.types, std::vector<int32_t>({0x40000001, 0x50000001, 0x40000003, 0, 0, 0, 0, 0x0107}));
  EXPECT_EQ(b.results, std::vector<int32_t>({1, 1, 1, 0, 0, 0, 0, 1}));
  const std::vector<OneRead> r = ReadAtOnce({static_cast<int32_t>(two_), static_cast<int32_t>(removed_)}, 4096);
  ASSERT_TRUE(r[0].ok);
  EXPECT_EQ(r[0].bytes, std::vector<uint8_t>(want_[two_].begin() + 4, want_[two_].end()));
  EXPECT_FALSE(r[1].ok);
}

TEST_F(BatchReadsTest, ASmallBufferTakesSeveralCallsAndAnElementLargerThanItIsNotRead) {
  const std::vector<int32_t> ids = Ids();
  for (const int32_t capacity : {0, 3, 100, 1000, 250000}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    Reopen();
    CacheSome();
    size_t calls = 0;
    const std::vector<OneRead> read = ReadAtOnce(ids, capacity, &calls);
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE("id " + std::to_string(ids[i]));
      EXPECT_EQ(read[i].type, TypeAlone(ids[i]).type);  // also of an element too large to read
      const OneRead r = ReadAlone(ids[i], capacity);
      EXPECT_EQ(read[i].ok, r.ok);
      EXPECT_EQ(read[i].bytes, r.bytes);
    }
    if (capacity == 1000) {
      EXPECT_GT(calls, 3u);
    }
    if (capacity == 250000) {
      EXPECT_EQ(calls, 1u);
    }
  }
  // The big element alone in a buffer one byte too small, then in one that just holds it.
  const int32_t big = static_cast<int32_t>(big_);
  const int32_t exact = static_cast<int32_t>(want_[big_].size() - 4);
  EXPECT_FALSE(ReadAtOnce({big}, exact - 1)[0].ok);
  EXPECT_TRUE(ReadAtOnce({big}, exact)[0].ok);
}

TEST_F(BatchReadsTest, AFailedReadReportsTheElementUnreadableNeverAWrongType) {
  const std::vector<int32_t> ids = Ids();
  Fault fs(qen::os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&fs);
  Reopen();
  const Batch truth = TypesAtOnce(ids);
  std::vector<OneRead> bytes_truth;
  for (int32_t id : ids) bytes_truth.push_back(ReadAlone(id, 1 << 20));
  // The number of reads a call makes with nothing cached; each one in turn fails, once or
  // from then on.
  Reopen();
  int64_t before = fs.reads();
  TypesAtOnce(ids);
  ReadAtOnce(ids, 1 << 20);
  const int64_t reads = fs.reads() - before;
  ASSERT_GT(reads, 0);
  size_t unreadable_seen = 0;
  for (const bool sticky : {false, true}) {
    for (int64_t k = 1; k <= reads; ++k) {
      SCOPED_TRACE("read " + std::to_string(k) + (sticky ? " and later ones" : ""));
      Reopen();
      fs.FailRead(k, sticky);
      const Batch b = TypesAtOnce(ids);
      const std::vector<OneRead> read = ReadAtOnce(ids, 1 << 20);
      fs.Clear();
      ASSERT_EQ(b.rc, 1);
      for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE("id " + std::to_string(ids[i]));
        if (b.results[i] == -1) {
          ++unreadable_seen;
          EXPECT_EQ(b.types[i], 0);
          EXPECT_EQ(truth.results[i], 1);
        } else {
          EXPECT_EQ(b.results[i], truth.results[i]);
          EXPECT_EQ(b.types[i], truth.types[i]);
        }
        if (read[i].ok) {
          EXPECT_EQ(read[i].bytes, bytes_truth[i].bytes);
        }
        // (Element 0's type word, read as the single call reads it, depends on whether the
        // cache holds it.)
        if (ids[i] != 0) {
          EXPECT_TRUE(read[i].type == truth.types[i] || read[i].type == 0) << read[i].type;
        }
        if (!bytes_truth[i].ok) {
          EXPECT_FALSE(read[i].ok);
        }
      }
    }
  }
  EXPECT_GT(unreadable_seen, 0u);
}

TEST_F(BatchReadsTest, ManyElementsAcrossReadWindows) {
  // More ids than one walk window, in an order unlike the file's, some listed twice.
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 20000; ++i) elements.push_back(Typed(0x40000001 + i % 2, 10 + i % 50, i));
  const std::vector<uint32_t> made = storetest::PutMany(elements);
  std::vector<int32_t> ids(made.begin(), made.end());
  for (size_t k = 0; k < 500; ++k) ids.push_back(ids[k * 31]);
  std::mt19937 rng(5);
  std::shuffle(ids.begin(), ids.end(), rng);
  Reopen();
  const Batch b = TypesAtOnce(ids);
  const std::vector<OneRead> read = ReadAtOnce(ids, 64 << 10);
  std::map<uint32_t, size_t> index;
  for (size_t k = 0; k < made.size(); ++k) index[made[k]] = k;
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::vector<uint8_t>& e = elements[index.at(static_cast<uint32_t>(ids[i]))];
    ASSERT_EQ(b.types[i], static_cast<int32_t>(0x40000001 + index.at(static_cast<uint32_t>(ids[i])) % 2)) << i;
    ASSERT_TRUE(read[i].ok) << i;
    ASSERT_EQ(read[i].type, b.types[i]) << i;
    ASSERT_EQ(read[i].bytes, std::vector<uint8_t>(e.begin() + 4, e.end())) << i;
  }
}

// Elements grown the way older builds grew them lie in several pieces. A walk reads their
// pieces among the other elements' in file order and joins them: the bytes equal what a
// single read joins, at a small share of the reads one read per piece would take. A chain
// the walk does not take (too many pieces, a piece framed other than its slot says) is left
// to the single read, which gives its answer, whatever that is.
TEST_F(BatchReadsTest, ElementsOfSeveralPiecesAreJoinedAsTheSingleReadJoinsThem) {
  vaultrin::testing::SetCutSmallPieces(true);  // long chains, as older builds left them
  std::vector<uint32_t> ids;
  std::map<uint32_t, uint32_t> pieces;  // of the chained ones
  std::mt19937 rng(9);
  for (uint32_t i = 0; i < 400; ++i) {
    const uint32_t id = Add(Typed(0x40000001, 30 + i % 40, 100 + i));
    ids.push_back(id);
  }
  // Grown once, twice, four times; one grown past what a walk joins.
  for (size_t k = 0; k < ids.size(); k += 3) {
    const uint32_t id = ids[k];
    const int times = k == 0 ? 24 : 1 + static_cast<int>(k % 4);
    for (int t = 1; t <= times; ++t) {
      const std::vector<uint8_t> grown = Typed(0x40000001, want_[id].size() - 4 + 5 + rng() % 30, id * 7 + t);
      ASSERT_TRUE(storetest::Update(id, grown));
      want_[id] = grown;
    }
    uint32_t n = 0;
    for (uint32_t cur = id; cur != 0; cur = storetest::Slot(cur).next) ++n;
    ASSERT_GT(n, 1u) << "not chained: " << id;
    pieces[id] = n;
  }
  ASSERT_GT(pieces[ids[0]], 16u);
  std::vector<int32_t> order(ids.begin(), ids.end());
  std::shuffle(order.begin(), order.end(), rng);
  Fault fs(qen::os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&fs);
  const auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    Reopen();
    const std::vector<OneRead> read = ReadAtOnce(order, 1 << 20);
    for (size_t i = 0; i < order.size(); ++i) {
      const OneRead alone = ReadAlone(order[i], 1 << 20);
      EXPECT_EQ(read[i].ok, alone.ok) << "id " << order[i];
      EXPECT_EQ(read[i].bytes, alone.bytes) << "id " << order[i];
    }
    return read;
  };
  Reopen();
  const int64_t before = fs.reads();
  ReadAtOnce(order, 1 << 20);
  const int64_t reads = fs.reads() - before;
  EXPECT_LT(reads, static_cast<int64_t>(pieces.size() / 4)) << "chained elements read alone";
  const std::vector<OneRead> plain = check("as grown");
  for (size_t i = 0; i < order.size(); ++i) {
    const std::vector<uint8_t>& w = want_[static_cast<uint32_t>(order[i])];
    ASSERT_TRUE(plain[i].ok);
    ASSERT_EQ(plain[i].bytes, std::vector<uint8_t>(w.begin() + 4, w.end())) << "id " << order[i];
  }
  // A continuation piece whose closing id is damaged (the single read looks at its leading
  // id only), and one whose leading id is: the walk gives what the single read gives.
  const vaultrin::LayoutSlot second = storetest::Slot(storetest::Slot(ids[3]).next);
  const vaultrin::LayoutSlot other = storetest::Slot(storetest::Slot(ids[6]).next);
  ASSERT_FALSE(second.empty() || other.empty());
  ffClose();
  std::vector<uint8_t> file = storetest::ReadFile(path_);
  file[second.address + 4 + second.size] ^= 0x5A;
  file[other.address] ^= 0x5A;
  storetest::WriteFile(path_, file);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  check("damaged pieces");
  const OneRead broken = ReadAlone(static_cast<int32_t>(ids[6]), 1 << 20);
  EXPECT_FALSE(broken.ok);
}

// A file whose layout table is read when needed: a walk over elements made one after
// another reads the table's parts for them in stretches (fewer reads than parts), taken in
// either order, scattered, or with a failed read among them; each answer is the single
// read's or, where a read failed, unreadable, and the next walk reads everything.
TEST_F(BatchReadsTest, AWalkOverALargeTableReadWhenNeededReadsItsPartsInStretches) {
  vaultrin::testing::SetEagerSlots(1000);
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 12000; ++i) elements.push_back(Typed(0x40000001, 10 + i % 40, i));
  const std::vector<uint32_t> made = storetest::PutMany(elements);
  const int32_t parts = static_cast<int32_t>(storetest::SlotCount() / 1024 + 1);
  ASSERT_GT(parts, 10);
  std::vector<int32_t> up(made.begin(), made.end()), down(made.rbegin(), made.rend()), scattered = up;
  std::shuffle(scattered.begin(), scattered.end(), std::mt19937(4));
  Fault fs(qen::os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&fs);
  const auto agrees = [&](const std::vector<int32_t>& ids, bool may_fail) {
    const std::vector<OneRead> read = ReadAtOnce(ids, 1 << 20);
    for (size_t i = 0; i < ids.size(); ++i) {
      if (may_fail && !read[i].ok) continue;
      const OneRead alone = ReadAlone(ids[i], 1 << 20);
      ASSERT_TRUE(read[i].ok) << "id " << ids[i];
      ASSERT_EQ(read[i].bytes, alone.bytes) << "id " << ids[i];
    }
  };
  for (const auto& [name, ids] : {std::pair{"rising", up}, std::pair{"falling", down}, std::pair{"scattered", scattered}}) {
    SCOPED_TRACE(name);
    Reopen();
    const int64_t before = fs.reads();
    ReadAtOnce(ids, 1 << 20);
    if (ids != scattered) {
      EXPECT_LT(fs.reads() - before, parts);
    }
    Reopen();
    agrees(ids, false);
    Reopen();
    fs.FailRead(1);  // the walk's first read
    agrees(ids, true);
    fs.Clear();
    agrees(ids, false);
  }
}

// A walk that picks a few records out of many reads those lying near one another (up to
// 16 KB apart) in one call and copies each out: every answer is what the single read gives,
// whatever the records' sizes and the gaps between them (at and around the bound, and far
// beyond), in either order, with some of them changed since the file was opened, with a
// damaged one among them, and with a read that fails; and records picked close together
// take far fewer reads than as many picked far apart.
TEST_F(BatchReadsTest, RecordsPickedNearOneAnotherAreReadTogetherAsTheSingleReadsGiveThem) {
  constexpr size_t kBound = 16 << 10;
  const std::vector<size_t> near_gaps = {0, 40, 1000, 1100, 4000, 9000, kBound - 300, kBound - 20, kBound};
  const std::vector<size_t> far_gaps = {kBound + 20, kBound + 300, 20000, 40000, 300000};
  // (A record longer than the bound is read alone, straight into place: only far ones are.)
  const std::vector<size_t> near_sizes = {1, 60, 88, 300, 5000}, far_sizes = {1, 88, 5000, 70000};
  // Picked records, each after a filler that leaves about the gap given before it.
  std::vector<std::vector<uint8_t>> elements;
  std::vector<size_t> picked_at;  // in elements
  const auto lay = [&](const std::vector<size_t>& gaps, const std::vector<size_t>& sizes, size_t rounds) {
    const size_t before = picked_at.size();
    for (size_t r = 0; r < rounds; ++r)
      for (size_t g = 0; g < gaps.size(); ++g) {
        if (gaps[g] > 8) elements.push_back(Typed(0x40000002, gaps[g] - 8 - 4, static_cast<uint32_t>(elements.size())));
        picked_at.push_back(elements.size());
        elements.push_back(Typed(0x40000001, sizes[(g + r) % sizes.size()], 1000 + static_cast<uint32_t>(elements.size())));
      }
    return picked_at.size() - before;
  };
  const size_t n_near = lay(near_gaps, near_sizes, 4);
  const size_t n_far = lay(far_gaps, far_sizes, 4);
  const std::vector<uint32_t> made = storetest::PutMany(elements);
  std::vector<int32_t> near, far;
  for (size_t k = 0; k < picked_at.size(); ++k)
    (k < n_near ? near : far).push_back(static_cast<int32_t>(made[picked_at[k]]));
  ASSERT_EQ(far.size(), n_far);
  // The layout holds the gaps it was made for: some within the bound, right at it, beyond it.
  std::vector<int64_t> gaps;
  for (const std::vector<int32_t>* list : {&near, &far})
    for (size_t k = 1; k < list->size(); ++k) {
      const vaultrin::LayoutSlot a = storetest::Slot(static_cast<uint32_t>((*list)[k - 1]));
      const vaultrin::LayoutSlot b = storetest::Slot(static_cast<uint32_t>((*list)[k]));
      gaps.push_back(int64_t{b.address} - (int64_t{a.address} + a.size + 8));
    }
  const auto has = [&](int64_t low, int64_t high) {
    return std::any_of(gaps.begin(), gaps.end(), [&](int64_t g) { return g >= low && g <= high; });
  };
  EXPECT_TRUE(has(kBound - 64, kBound)) << "no gap just within the bound";
  EXPECT_TRUE(has(kBound + 1, kBound + 64)) << "no gap just past the bound";
  EXPECT_TRUE(has(1025, 9000));

  std::vector<int32_t> both = near;
  both.insert(both.end(), far.begin(), far.end());
  std::vector<int32_t> backwards(both.rbegin(), both.rend());
  Fault fs(qen::os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&fs);
  const auto agrees = [&](const std::vector<int32_t>& ids, bool may_fail) {
    const std::vector<OneRead> read = ReadAtOnce(ids, 1 << 20);
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE("id " + std::to_string(ids[i]));
      if (may_fail && !read[i].ok) continue;
      const OneRead alone = ReadAlone(ids[i], 1 << 20);
      EXPECT_EQ(read[i].ok, alone.ok);
      EXPECT_EQ(read[i].bytes, alone.bytes);
    }
  };
  const auto reads_of = [&](const std::vector<int32_t>& ids) {
    Reopen();
    const int64_t before = fs.reads();
    ReadAtOnce(ids, 1 << 20);
    return fs.reads() - before;
  };
  const int64_t near_reads = reads_of(near), far_reads = reads_of(far);
  EXPECT_GE(far_reads, static_cast<int64_t>(far.size()));
  EXPECT_LT(near_reads, far_reads / 4) << near_reads << " reads for " << near.size() << " records";

  struct Case {
    const char* name;
    std::function<void()> before;  // after the file is opened
    const std::vector<int32_t>* ids;
    bool may_fail;
  };
  const auto change = [&](std::initializer_list<size_t> at, size_t grow) {
    for (size_t k : at) {
      const uint32_t id = static_cast<uint32_t>(near[k]);
      std::vector<uint8_t> now;
      ASSERT_TRUE(storetest::Get(id, &now));
      ASSERT_TRUE(storetest::Update(id, Typed(0x40000001, now.size() - 4 + grow, id)));
    }
  };
  const Case cases[] = {
      {"in file order", [] {}, &both, false},
      {"backwards", [] {}, &backwards, false},
      {"some cached", [&] { for (size_t k : {1, 5, 12}) { std::vector<uint8_t> b; ASSERT_TRUE(storetest::Get(static_cast<uint32_t>(near[k]), &b)); } }, &both, false},
      {"changed in place and grown elsewhere", [&] { change({2, 7}, 0); change({3, 11, 20}, 9000); }, &both, false},
      {"a failed first read", [&] { fs.FailRead(1); }, &both, true},
      {"a failed later read", [&] { fs.FailRead(3); }, &both, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reopen();
    c.before();
    agrees(*c.ids, c.may_fail);
    fs.Clear();
    agrees(*c.ids, false);
  }
  // A record in the middle of a joined read whose leading id is damaged: it is reported
  // unreadable, as the single read reports it, and its neighbours are read as ever.
  const vaultrin::LayoutSlot hit = storetest::Slot(static_cast<uint32_t>(near[6]));
  ffClose();
  std::vector<uint8_t> file = storetest::ReadFile(path_);
  file[hit.address] ^= 0x5A;
  storetest::WriteFile(path_, file);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  const std::vector<OneRead> read = ReadAtOnce(near, 1 << 20);
  EXPECT_FALSE(read[6].ok);
  EXPECT_FALSE(ReadAlone(near[6], 1 << 20).ok);
  EXPECT_TRUE(read[5].ok && read[7].ok);
  agrees(near, false);
}

// A walk that reads each record once (every record of a folder in turn) takes the slots of
// its ids for the call and keeps none of them in the layout table: a walk over a million
// records left eight megabytes of table behind. Its answers are the single reads' bytes and
// the plain call's type words for every kind of id, with some elements cached; over a large table read when needed, in rising,
// falling or scattered order, in buffers that take several calls.
TEST_F(BatchReadsTest, AWalkReadingEachElementOnceKeepsNoneOfItsSlots) {
  const std::vector<int32_t> kinds = Ids();
  for (const bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "some cached" : "nothing cached");
    Reopen();
    if (cached) CacheSome();
    const std::vector<OneRead> plain = ReadAtOnce(kinds, 1 << 20);
    Reopen();
    if (cached) CacheSome();
    const std::vector<OneRead> read = ReadAtOnce(kinds, 1 << 20, nullptr, ffReadElsToArrWalk);
    for (size_t i = 0; i < kinds.size(); ++i) {
      SCOPED_TRACE("id " + std::to_string(kinds[i]));
      const OneRead r = ReadAlone(kinds[i], 1 << 20);
      EXPECT_EQ(read[i].ok, r.ok);
      EXPECT_EQ(read[i].bytes, r.bytes);
      EXPECT_EQ(read[i].type, plain[i].type);
    }
  }
  vaultrin::testing::SetEagerSlots(1000);
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 12000; ++i) elements.push_back(Typed(0x40000001, 10 + i % 40, i));
  const std::vector<uint32_t> made = storetest::PutMany(elements);
  std::vector<int32_t> up(made.begin(), made.end()), down(made.rbegin(), made.rend()), scattered = up;
  std::shuffle(scattered.begin(), scattered.end(), std::mt19937(4));
  const size_t parts = storetest::SlotCount() / 1024;
  ASSERT_GT(parts, 10u);
  std::map<uint32_t, size_t> index;
  for (size_t k = 0; k < made.size(); ++k) index[made[k]] = k;
  for (const auto& [name, ids] : {std::pair{"rising", up}, std::pair{"falling", down}, std::pair{"scattered", scattered}}) {
    for (const int32_t capacity : {4 << 10, 1 << 20}) {
      SCOPED_TRACE(std::string(name) + ", capacity " + std::to_string(capacity));
      Reopen();
      const size_t before = vaultrin::testing::SlotPagesLoaded();
      const std::vector<OneRead> read = ReadAtOnce(ids, capacity, nullptr, ffReadElsToArrWalk);
      const size_t kept = vaultrin::testing::SlotPagesLoaded() - before;
      EXPECT_EQ(kept, 0u);
      for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(read[i].ok) << "id " << ids[i];
        ASSERT_EQ(read[i].type, 0x40000001) << "id " << ids[i];
        const std::vector<uint8_t>& e = elements[index.at(static_cast<uint32_t>(ids[i]))];
        ASSERT_EQ(read[i].bytes, std::vector<uint8_t>(e.begin() + 4, e.end())) << "id " << ids[i];
      }
      // The plain call keeps what it read: the next change finds it there.
      Reopen();
      const size_t plain = vaultrin::testing::SlotPagesLoaded();
      ReadAtOnce(ids, capacity);
      EXPECT_GT(vaultrin::testing::SlotPagesLoaded() - plain, parts / 2);
    }
  }
}

TEST_F(BatchReadsTest, WithoutAnOpenStoreNothingIsAnswered) {
  ffClose();
  const std::vector<int32_t> ids = {1, 2, 3};
  const Batch b = TypesAtOnce(ids);
  EXPECT_EQ(b.rc, 0);
  EXPECT_EQ(b.types, std::vector<int32_t>({0, 0, 0}));
  std::vector<uint8_t> buffer(64);
  std::vector<int32_t> lengths(3, 77);
  const int32_t count = 3, capacity = 64;
  int32_t done = 9;
  EXPECT_EQ(ffReadElsToArr(ids.data(), &count, buffer.data(), &capacity, lengths.data(), nullptr, &done), 0);
  EXPECT_EQ(done, 0);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
}

}  // namespace
