// The file layer: new-file layout, placement on rewrite, piece removal, the known-empty
// list, table growth, and damaged tables.
#include <fcntl.h>

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "platform/os/fault_file.h"
#include "platform/os/file.h"
#include "store_file.h"
#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::FileSize;
using storetest::Get;
using storetest::KnownEmpty;
using storetest::NextId;
using storetest::Problems;
using storetest::Put;
using storetest::Slot;
using storetest::SlotCount;
using storetest::Update;

using FileLayerTest = StoreFixture;

uint32_t U32At(const std::vector<uint8_t>& f, size_t off) {
  return uint32_t{f[off]} | uint32_t{f[off + 1]} << 8 | uint32_t{f[off + 2]} << 16 | uint32_t{f[off + 3]} << 24;
}

void ExpectReads(const std::map<uint32_t, std::vector<uint8_t>>& model) {
  for (const auto& [id, bytes] : model) {
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(id, &got)) << "id " << id;
    EXPECT_EQ(got, bytes) << "id " << id;
  }
}

TEST_F(FileLayerTest, NewFileLayout) {
  ffClose();
  const auto f = storetest::ReadFile(path_);
  ASSERT_EQ(f.size(), 9393u);
  for (size_t i = 0; i < 144; ++i) ASSERT_EQ(f[i], 0) << i;
  EXPECT_EQ(U32At(f, 144), 256u);  // slots
  EXPECT_EQ(U32At(f, 148), 0u);    // spare
  EXPECT_EQ(U32At(f, 152), 1u);    // next id
  EXPECT_EQ(U32At(f, 144 + 4 * 1027), 0u);
  // Slot 0 = {9384, 1, 0, 0, 0}; slots 1..255 zero.
  EXPECT_EQ(U32At(f, 4264), 9384u);
  EXPECT_EQ(U32At(f, 4268), 1u);
  for (size_t off = 4272; off < 9384; ++off) ASSERT_EQ(f[off], 0) << off;
  // Element 0: [0]["d" as it is][0].
  const std::vector<uint8_t> piece0(f.begin() + 9384, f.end());
  EXPECT_EQ(piece0, (std::vector<uint8_t>{0, 0, 0, 0, 'd', 0, 0, 0, 0}));

  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_EQ(NextId(), 1u);
  EXPECT_TRUE(Problems().empty());
  ffCheckWholeFile();
  ASSERT_EQ(msgs_->boxes.size(), 2u);
  EXPECT_EQ(msgs_->boxes[0].text, "ffCheckWholeFile - Begin");
  EXPECT_EQ(msgs_->boxes[1].text, "ffCheckWholeFile - End");
  EXPECT_EQ(msgs_->boxes[1].title, "Protection system");
}

TEST_F(FileLayerTest, CreateAppendsOnePieceAndTakesNextId) {
  const uint64_t before = FileSize();
  const auto a = Bytes(123, 1);
  const uint32_t id = Put(a);
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(NextId(), 2u);
  EXPECT_EQ(FileSize(), before + 123 + 8);
  EXPECT_EQ(Slot(id), (vaultrin::LayoutSlot{static_cast<uint32_t>(before), 123, 0, 0, 0}));
  EXPECT_EQ(Put({}), 2u);  // an empty element is a piece of 8 bytes
  EXPECT_EQ(FileSize(), before + 131 + 8);
  ExpectReads({{1, a}, {2, {}}});
  EXPECT_TRUE(Problems().empty());
}

TEST_F(FileLayerTest, RewritePlacement) {
  struct Case {
    const char* name;
    size_t new_len;
    bool same_place;
    uint32_t slack;
    bool chained;          // the first piece at the end of the file, a second in its old place
    int64_t file_delta;
  } cases[] = {
      {"same length", 100, true, 0, false, 0},
      {"1 shorter", 99, true, 1, false, 0},
      {"8 shorter", 92, true, 8, false, 0},
      {"10 shorter: the rest of its place stays its room", 90, true, 10, false, 0},
      // No piece fits the rest of the old place: it stays as room (no element is cut).
      {"11 shorter: the rest of its place stays its room", 89, true, 11, false, 0},
      {"60 shorter: the last piece moves in, the rest becomes its room", 40, true, 0, false, -48},
      {"longer: one piece again; its old place takes the pieces that fit, the rest is unused room", 150, false, 0, false, 110},
      // The last piece (element 3) moves into the old place; the rest of it, which the piece
      // before that does not fit, becomes unused room of element 3 rather than cutting it.
      {"empty", 0, true, 0, false, -48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    std::map<uint32_t, std::vector<uint8_t>> model;
    const uint32_t a = Put(model[1] = Bytes(100, 1));
    Put(model[2] = Bytes(300, 2));
    Put(model[3] = Bytes(40, 3));
    const auto before = Slot(a);
    const uint64_t size_before = FileSize();

    model[a] = Bytes(c.new_len, 99);
    ASSERT_TRUE(Update(a, model[a]));
    const auto after = Slot(a);
    EXPECT_EQ(after.address == before.address, c.same_place);
    EXPECT_EQ(after.slack, c.slack);
    EXPECT_EQ(after.next != 0, c.chained);
    if (c.chained) {
      const auto y = Slot(after.next);
      EXPECT_EQ(y.previous, a);
      EXPECT_EQ(y.address, before.address);
      EXPECT_EQ(y.size, before.size);
      EXPECT_EQ(uint64_t{after.address} + after.size + 8, FileSize());
    }
    EXPECT_EQ(static_cast<int64_t>(FileSize()) - static_cast<int64_t>(size_before), c.file_delta);
    ExpectReads(model);
    EXPECT_TRUE(Problems().empty());
    ffClose();
  }
}

// Longer rewrites of a chained element: the old continuation pieces go (their holes are
// filled from the end, which may split the new last piece); a shorter rewrite that fits the
// first piece drops the rest of the chain (whose holes again take in the end of the file).
TEST_F(FileLayerTest, RewritesOfAChainedElement) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  const uint32_t a = Put(model[1] = Bytes(50, 1));
  Put(model[2] = Bytes(20, 2));
  vaultrin::testing::SetGrowthInPieces(true);  // as older builds grew elements
  ASSERT_TRUE(Update(a, model[a] = Bytes(120, 3)));  // 70 at the end + 50 in the old place
  ASSERT_EQ(Slot(a).size, 70u);
  ASSERT_EQ(Slot(Slot(a).next).size, 50u);
  ExpectReads(model);
  vaultrin::testing::SetGrowthInPieces(false);
  ASSERT_TRUE(Update(a, model[a] = Bytes(200, 4)));
  EXPECT_EQ(Slot(a).next, 0u);  // one piece again
  EXPECT_EQ(Slot(a).size, 200u);
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
  ASSERT_TRUE(Update(a, model[a] = Bytes(Slot(a).size - 3, 5)));  // fits the first piece
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
}

// A shrinking rewrite whose split-off tail absorbs a piece while the old rest of the chain
// is removed: the absorbed piece must go with the tail, not stay behind unowned.
TEST_F(FileLayerTest, SplitTailTakesItsAbsorbedPiecesAlong) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  const uint32_t a = Put(Bytes(3, 1));
  Put(Bytes(300, 2));
  model[Put({})] = {};
  ASSERT_TRUE(Update(a, Bytes(900, 3)));
  model[Put(Bytes(40, 4))] = Bytes(40, 4);
  ASSERT_TRUE(Update(a, Bytes(1500, 5)));
  const int32_t two = 2;
  ASSERT_EQ(ffDeleteEl(&two), 1);
  ASSERT_TRUE(Update(a, model[a] = Bytes(20, 6)));
  ExpectReads(model);
  const auto problems = Problems();
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(FileLayerTest, PieceRemoval) {
  struct Case {
    const char* name;
    size_t d_size;
    std::vector<size_t> after;  // elements behind the removed one; the last is the file's last piece
    int64_t file_delta;
    uint32_t known_empty_delta;
    bool d_becomes_continuation;
  } cases[] = {
      {"removed piece is the last piece", 70, {}, -78, 1, false},
      {"smaller than the last piece", 30, {20, 100}, -30, 0, true},
      {"equal to the last piece", 100, {20, 100}, -108, 1, false},
      {"within 8 above the last piece", 105, {20, 100}, -108, 1, false},
      {"exactly 8 above the last piece", 108, {20, 100}, -108, 1, false},
      {"much larger: several pieces move in", 1000, {30, 100, 100, 100}, -1008, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    std::map<uint32_t, std::vector<uint8_t>> model;
    const uint32_t d = Put(Bytes(c.d_size, 7));
    for (size_t i = 0; i < c.after.size(); ++i) {
      auto b = Bytes(c.after[i], static_cast<uint32_t>(10 + i));
      model[Put(b)] = b;
    }
    const uint64_t size_before = FileSize();
    const uint32_t ke_before = storetest::KnownEmpty();
    ASSERT_EQ(ffDeleteEl(reinterpret_cast<const int32_t*>(&d)), 1);
    EXPECT_EQ(static_cast<int64_t>(FileSize()) - static_cast<int64_t>(size_before), c.file_delta);
    EXPECT_EQ(KnownEmpty() - ke_before, c.known_empty_delta);
    EXPECT_EQ(Slot(d).previous != 0, c.d_becomes_continuation);
    std::vector<uint8_t> got;
    EXPECT_FALSE(Get(d, &got));  // never readable as an element again
    ExpectReads(model);
    EXPECT_TRUE(Problems().empty());
    ffClose();
  }
}

TEST_F(FileLayerTest, WithinEightAboveTheLastPieceTheMovedPieceTakesTheRoomAsSlack) {
  const uint32_t d = Put(Bytes(105, 1));
  Put(Bytes(20, 2));
  const auto last = Bytes(100, 3);
  const uint32_t l = Put(last);
  ASSERT_EQ(ffDeleteEl(reinterpret_cast<const int32_t*>(&d)), 1);
  EXPECT_EQ(Slot(l).size, 105u);
  EXPECT_EQ(Slot(l).slack, 5u);
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(l, &got));
  EXPECT_EQ(got, last);
}

TEST_F(FileLayerTest, KnownEmptyListStopsAt1024) {
  for (int32_t i = 0; i < 1020; ++i) {
    int32_t id = 5000 + i;
    ASSERT_EQ(ffProSetEmptyID(&id), 1);
  }
  std::vector<uint32_t> ids;
  for (int i = 0; i < 8; ++i) ids.push_back(Put(Bytes(10, static_cast<uint32_t>(i))));
  for (auto it = ids.rbegin(); it != ids.rend(); ++it)  // each is the last piece when removed
    ASSERT_EQ(ffDeleteEl(reinterpret_cast<const int32_t*>(&*it)), 1);
  EXPECT_EQ(KnownEmpty(), 1024u);
  ffClose();
  const auto f = storetest::ReadFile(path_);
  EXPECT_EQ(U32At(f, 144 + 4 * 1027), 1024u);
  EXPECT_EQ(U32At(f, 144 + 4 * 1026), ids[4]);  // the 1,024th entry; the later ones were not recorded
  EXPECT_EQ(U32At(f, 144 + 4 * 1028), 0u);
}

// Saving the same record again and again, shorter and longer in turn, within one session and
// one save per session: the old place of each value is given up under an id of its own, and
// that id serves every save, so the layout table (and with it the file) stays as it is.
TEST_F(FileLayerTest, SavingOneRecordOverAndOverKeepsTheTableAsItIs) {
  struct Case {
    const char* name;
    size_t small, large;  // the record's two lengths
    size_t last;          // the element that lies at the end of the file
  } cases[] = {
      {"a short record, a short last element", 80, 120, 100},
      // The holes are too large to become room: the list's tail moves into them.
      {"a long record below a large list", 5000, 9000, 60000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    std::map<uint32_t, std::vector<uint8_t>> model;
    for (uint32_t i = 1; i <= 20; ++i) model[Put(Bytes(100, i))] = Bytes(100, i);
    const uint32_t rec = Put(Bytes(c.small, 500));
    model[rec] = Bytes(c.small, 500);
    model[Put(Bytes(c.last, 600))] = Bytes(c.last, 600);
    const uint32_t slots = SlotCount();
    const uint32_t next = NextId();
    const uint64_t size = FileSize();
    auto save = [&](int k) {
      model[rec] = Bytes(k % 2 ? c.large : c.small, 700 + static_cast<uint32_t>(k));
      return Update(rec, model[rec]);
    };
    int k = 0;
    for (; k < 300; ++k) ASSERT_TRUE(save(k)) << k;
    for (; k < 600; ++k) {
      Reopen();
      ASSERT_TRUE(save(k)) << k;
    }
    EXPECT_EQ(SlotCount(), slots);
    EXPECT_LE(NextId(), next + 2);
    EXPECT_LE(FileSize(), size + c.large + 64);  // the record at its larger length, with room
    ExpectReads(model);
    EXPECT_TRUE(Problems().empty());
    Reopen();
    ExpectReads(model);
    EXPECT_TRUE(Problems().empty());
    ffClose();
  }
}

TEST_F(FileLayerTest, TableGrowsAtNextId129AndEveryElementStillReads) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  while (NextId() < 128) {
    auto b = Bytes(1 + (NextId() * 37) % 200, NextId());
    model[Put(b)] = b;
  }
  const uint32_t slot0_before = Slot(0).address;
  auto b = Bytes(10, 500);
  model[Put(b)] = b;  // next id 128 -> 129: nothing grows
  EXPECT_EQ(SlotCount(), 256u);
  EXPECT_EQ(NextId(), 129u);
  b = Bytes(10, 501);
  const uint32_t id = Put(b);  // next id 129: the table grows first
  model[id] = b;
  EXPECT_EQ(SlotCount(), 506u);
  EXPECT_EQ(id, 129u);  // the room freed beyond the new slots is kept, not filled
  EXPECT_NE(Slot(0).address, slot0_before);  // the pieces after the old table moved
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
  // Element 0 still holds its "d" (read raw: it is stored unscrambled).
  ffClose();
  const auto f = storetest::ReadFile(path_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_EQ(f[Slot(0).address + 4], 'd');
  ExpectReads(model);
}

TEST_F(FileLayerTest, TableGrowthMovesALargeFirstPiece) {
  ASSERT_EQ(ffCreate(path_.c_str()), 1);
  int32_t zero = 0;
  ASSERT_EQ(ffDeleteEl(&zero), 1);  // element 0 gone: the big element follows the table
  std::map<uint32_t, std::vector<uint8_t>> model;
  auto big = Bytes(70000, 1);
  model[Put(big)] = big;
  while (SlotCount() == 256) {
    auto b = Bytes(5, NextId());
    model[Put(b)] = b;
  }
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
}

// Elements created one by one, as records are, each stay one piece while the table grows
// under them many times: the room a growth frees beyond its new slots never takes the tail
// of the element just written (which left one record in a few hundred in two pieces, its
// continuation far from it in the file). The spare room is carried from growth to growth.
TEST_F(FileLayerTest, ElementsCreatedOneByOneStayOnePieceAsTheTableGrows) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  while (SlotCount() < 3000) {
    auto b = Bytes(90 + (NextId() * 37) % 60, NextId());
    const uint32_t id = Put(b);
    ASSERT_NE(id, 0u);
    model[id] = b;
  }
  for (const auto& [id, bytes] : model) {
    ASSERT_EQ(Slot(id).next, 0u) << "id " << id;
    ASSERT_EQ(Slot(id).size, bytes.size()) << "id " << id;
  }
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
  Reopen();
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
}

// Many elements in one call: the file ends exactly as after creating them one by one
// (while the table has room), also for elements that name their own id and for batches
// larger than one write.
TEST_F(FileLayerTest, ManyElementsAtOnceLeaveTheFileAsOneByOne) {
  struct Case {
    const char* name;
    std::vector<size_t> sizes;
    int32_t stamp;
  };
  const std::vector<Case> cases = {
      {"small ones", {10, 0, 1, 300, 4, 77}, -1},
      {"naming their own ids", {6, 9, 120, 8, 1000}, 2},
      {"more than one write", {3u << 20, 10, 2u << 20, 5}, 0},
      {"a hundred", std::vector<size_t>(100, 33), 0},
  };
  const std::string other = (dir_ / "one_by_one.qen").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<uint8_t>> elements;
    for (size_t i = 0; i < c.sizes.size(); ++i) elements.push_back(Bytes(c.sizes[i], static_cast<uint32_t>(i + 1)));
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    Put(Bytes(50, 99));
    bool all = false;
    const auto ids = storetest::PutMany(elements, c.stamp, &all);
    ASSERT_TRUE(all);
    for (size_t i = 0; i < ids.size(); ++i) {
      ASSERT_EQ(ids[i], 2 + i);
      std::vector<uint8_t> want = elements[i], got;
      if (c.stamp >= 0) std::memcpy(want.data() + c.stamp, &ids[i], 4);  // little-endian host
      ASSERT_TRUE(Get(ids[i], &got));
      ASSERT_EQ(got, want) << "element " << i;
      elements[i] = want;
    }
    EXPECT_TRUE(Problems().empty());
    ffClose();
    const auto batch = storetest::ReadFile(path_);

    ASSERT_EQ(ffCreate(other.c_str()), 1);
    Put(Bytes(50, 99));
    for (const auto& e : elements) ASSERT_NE(Put(e), 0u);
    ffClose();
    ASSERT_TRUE(batch == storetest::ReadFile(other));
  }
}

// A batch larger than the free ids: the table grows once by as many steps as it needs, the
// pieces after it move to the end, and every element, old and new, still reads.
TEST_F(FileLayerTest, ABatchBeyondTheFreeIdsGrowsTheTableOnce) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  for (uint32_t i = 0; i < 50; ++i) {
    auto b = Bytes(1 + (i * 37) % 300, i);
    model[Put(b)] = b;
  }
  const uint32_t slot0_before = Slot(0).address;
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 700; ++i) elements.push_back(Bytes(4 + (i * 53) % 400, 1000 + i));
  bool all = false;
  const auto ids = storetest::PutMany(elements, 0, &all);
  ASSERT_TRUE(all);
  // 51 + 700 ids and 128 spare need 879 slots: three steps of 250.
  EXPECT_EQ(SlotCount(), 1006u);
  EXPECT_NE(Slot(0).address, slot0_before);
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_EQ(ids[i], ids[0] + i);
    std::memcpy(elements[i].data(), &ids[i], 4);
    model[ids[i]] = elements[i];
  }
  EXPECT_EQ(NextId(), ids.back() + 1);
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
  auto b = Bytes(20, 5);
  model[Put(b)] = b;  // one by one goes on after it
  Reopen();
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
}

// Room made for many ids at once (an import that knows its rows): the table grows once, by
// as many steps as they need, and the batches that take them then move nothing: every piece
// stays where it was written. Room already there, or none asked for, changes nothing; a
// negative count is refused.
TEST_F(FileLayerTest, IdsReservedAtOnceLetTheBatchesAfterThemMoveNothing) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  for (uint32_t i = 0; i < 50; ++i) {
    auto b = Bytes(1 + (i * 37) % 300, i);
    model[Put(b)] = b;
  }
  const int32_t want = 1200;
  ASSERT_EQ(ffReserveIds(&want), 1);
  // 51 + 1200 ids and 128 spare need 1379 slots: five steps of 250.
  EXPECT_EQ(SlotCount(), 1506u);
  ExpectReads(model);
  std::map<uint32_t, uint32_t> where;  // element: address
  for (const auto& [id, unused] : model) where[id] = Slot(id).address;
  const uint64_t size = FileSize();
  for (const int32_t again : {0, 1200}) {
    EXPECT_EQ(ffReserveIds(&again), 1);
    EXPECT_EQ(SlotCount(), 1506u);
    EXPECT_EQ(FileSize(), size);
  }
  const int32_t negative = -1;
  EXPECT_EQ(ffReserveIds(&negative), 0);
  for (uint32_t batch = 0; batch < 4; ++batch) {
    std::vector<std::vector<uint8_t>> elements;
    for (uint32_t i = 0; i < 300; ++i) elements.push_back(Bytes(4 + (i * 53) % 400, 2000 + batch * 300 + i));
    bool all = false;
    const auto ids = storetest::PutMany(elements, 0, &all);
    ASSERT_TRUE(all);
    for (size_t i = 0; i < ids.size(); ++i) {
      std::memcpy(elements[i].data(), &ids[i], 4);
      model[ids[i]] = elements[i];
      where[ids[i]] = Slot(ids[i]).address;
    }
  }
  EXPECT_EQ(SlotCount(), 1506u);
  for (const auto& [id, address] : where) EXPECT_EQ(Slot(id).address, address) << "element " << id << " moved";
  Reopen();
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
}

TEST_F(FileLayerTest, BatchesThatCannotBeStoredAreRefusedWhole) {
  Put(Bytes(10, 1));
  const uint64_t size = FileSize();
  const uint32_t next = NextId();
  bool all = true;
  // The element has no room for its id at the offset; a negative length.
  auto ids = storetest::PutMany({Bytes(10, 2), Bytes(3, 3)}, 0, &all);
  EXPECT_FALSE(all);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0, 0}));
  const std::vector<uint8_t> bytes(8, 1);
  const int32_t lengths[2] = {4, -4}, count = 2;
  int32_t got[2] = {7, 7};
  EXPECT_EQ(ffCreateEls(bytes.data(), lengths, &count, nullptr, got), 0);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(FileSize(), size);
  EXPECT_EQ(NextId(), next);
  // No elements: nothing to do, and that is success.
  const int32_t none = 0;
  EXPECT_EQ(ffCreateEls(nullptr, nullptr, &none, nullptr, nullptr), 1);
  EXPECT_EQ(FileSize(), size);
}

// A large layout table is read a page at a time: opening reads none of it, and every
// element, on any page, reads its bytes when first asked for. A page that cannot be read
// fails that read alone (reported once; the store stays writable) and is read again later.
TEST_F(FileLayerTest, ALargeTableIsReadWhenNeeded) {
  vaultrin::testing::SetEagerSlots(1000);
  std::map<uint32_t, std::vector<uint8_t>> model;
  std::vector<std::vector<uint8_t>> elements;
  for (uint32_t i = 0; i < 10000; ++i) elements.push_back(Bytes(1 + (i * 31) % 90, i));
  const auto ids = storetest::PutMany(elements);
  for (size_t i = 0; i < ids.size(); ++i) model[ids[i]] = elements[i];
  // Elements of two pieces, as older files hold them: the continuation piece's slot lies on
  // another page than the first piece's.
  vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
  for (size_t i : {10u, 4500u}) {
    elements[i] = Bytes(700, 77 + static_cast<uint32_t>(i));
    ASSERT_TRUE(Update(ids[i], elements[i]));
    model[ids[i]] = elements[i];
    ASSERT_NE(Slot(ids[i]).next, 0u);
  }
  ASSERT_GT(SlotCount(), 8192u);  // three pages at least
  ffClose();

  qen::os::FaultInjectingFileSystem fs(qen::os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&fs);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_EQ(fs.reads(), 1);  // the StoreInfoBlock only
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(ids.back(), &got));
  EXPECT_EQ(got, elements.back());
  ASSERT_TRUE(Get(ids[10], &got));
  EXPECT_EQ(got, elements[10]);
  fs.FailRead(1);
  EXPECT_FALSE(Get(ids[5000], &got));  // its page is read first, and that read fails
  EXPECT_EQ(msgs_->Count("could not be read"), 1u);
  EXPECT_EQ(msgs_->boxes.size(), 1u);
  EXPECT_FALSE(vaultrin::testing::StoreReadOnly());
  ASSERT_TRUE(Get(ids[5000], &got));
  EXPECT_EQ(got, elements[5000]);
  ExpectReads(model);
  auto b = Bytes(40, 7);
  model[Put(b)] = b;
  EXPECT_TRUE(Problems().empty());
  Reopen();
  ExpectReads(model);
}

// The table in memory keeps a slot's room, next and previous only on pages that have some:
// every slot reads back as set, whatever its page held before, across page edges, after
// growth, and from pages read from the file (a part of a page at the table's end); a page
// whose slots are all plain keeps no more than their addresses and sizes, also once its last
// linked slot became plain again (and another page takes the links it gave up); the others
// keep them for the groups of neighbouring slots that have some.
TEST(SlotTableTest, EverySlotReadsBackAsSetWhileOnlyPagesWithLinksKeepThem) {
  using vaultrin::LayoutSlot;
  using vaultrin::SlotTable;
  constexpr uint32_t kPage = SlotTable::kPageSlots;
  std::vector<LayoutSlot> file(3 * kPage + 17);
  for (uint32_t id = 1; id < file.size(); ++id) file[id] = LayoutSlot{id * 8, id % 50, 0, 0, 0};
  file[kPage + 5] = LayoutSlot{99, 10, 0, kPage + 6, 0};  // a chain on page 1
  file[kPage + 6] = LayoutSlot{200, 4, 3, 0, kPage + 5};
  file[file.size() - 1] = LayoutSlot{77, 1, 0, 0, static_cast<uint32_t>(file.size() - 1)};  // given up
  int fail = 0;
  // The slots' bytes as the file holds them.
  const auto read = [&](uint32_t first, uint32_t count, uint8_t* out) {
    if (fail > 0 && fail-- > 0) return false;
    for (uint32_t k = 0; k < count; ++k) {
      const LayoutSlot& s = file[first + k];
      const uint32_t words[] = {s.address, s.size, s.slack, s.next, s.previous};
      for (uint32_t w = 0; w < 5; ++w) vaultrin::StoreU32(out + size_t{k} * vaultrin::kSlotSize + 4 * w, words[w]);
    }
    return true;
  };
  SlotTable table(read);
  table.Reset(static_cast<uint32_t>(file.size()), true);
  fail = 1;
  EXPECT_EQ(table[3], LayoutSlot{});  // its page could not be read: empty, read again later
  EXPECT_EQ(table.pages_loaded(), 0u);
  EXPECT_EQ(table[3], file[3]);
  ASSERT_TRUE(table.LoadAll());
  EXPECT_EQ(table.pages_loaded(), 4u);
  EXPECT_EQ(table.link_groups(), 2u);  // on pages 1 and 3
  for (uint32_t id = 0; id < file.size(); ++id) ASSERT_EQ(table[id], file[id]) << id;

  struct Change {
    uint32_t id;
    LayoutSlot s;
  };
  const Change changes[] = {
      {7, LayoutSlot{5, 6, 0, 0, 0}},                      // plain on a plain page
      {kPage - 1, LayoutSlot{1, 2, 0, kPage, 0}},          // the first link on page 0
      {kPage, LayoutSlot{3, 4, 9, 0, kPage - 1}},          // across the page's edge
      {kPage + 6, LayoutSlot{}},                           // emptied: its links go
      {2 * kPage + 3, LayoutSlot{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
      {static_cast<uint32_t>(file.size() - 1), LayoutSlot{77, 1, 0, 0, 0}},
  };
  for (const Change& c : changes) {
    table.Set(c.id, c.s);
    file[c.id] = c.s;
  }
  table.Grow(static_cast<uint32_t>(file.size() + kPage));
  file.resize(file.size() + kPage);
  table.Set(static_cast<uint32_t>(file.size() - 1), LayoutSlot{8, 8, 0, 0, 1});
  file.back() = LayoutSlot{8, 8, 0, 0, 1};
  for (uint32_t id = 0; id < file.size(); ++id) ASSERT_EQ(table[id], file[id]) << id;
  EXPECT_EQ(table[static_cast<uint32_t>(file.size())], LayoutSlot{});  // beyond the table
  // On pages 0, 1 and 2 and the page grown; none left on page 3.
  EXPECT_EQ(table.link_groups(), 4u);

  // A span copied gives the slots as the table does, from pages in memory and pages read
  // for it alike (changed slots, links, the grown page, across page edges and past the
  // table's end), and keeps no page it read; a read that fails says so.
  SlotTable lazy(read);
  lazy.Reset(static_cast<uint32_t>(file.size()), true);
  lazy.Set(kPage + 2, LayoutSlot{11, 12, 0, 0, 0});  // page 1 now in memory
  file[kPage + 2] = LayoutSlot{11, 12, 0, 0, 0};
  struct Span {
    uint32_t first, count;
  };
  const Span spans[] = {{0, 1}, {kPage - 3, 7}, {5, 4 * kPage}, {2 * kPage + 1, 3 * kPage}, {0, 0}};
  for (const Span& sp : spans) {
    std::vector<LayoutSlot> got(sp.count, LayoutSlot{1, 1, 1, 1, 1});
    ASSERT_TRUE(lazy.CopySpan(sp.first, sp.count, got.data()));
    for (uint32_t k = 0; k < sp.count; ++k) {
      const uint32_t id = sp.first + k;
      ASSERT_EQ(got[k], id < file.size() ? file[id] : LayoutSlot{}) << id;
    }
    EXPECT_EQ(lazy.pages_loaded(), 1u);
  }
  fail = 1;
  std::vector<LayoutSlot> got(kPage);
  EXPECT_FALSE(lazy.CopySpan(0, kPage, got.data()));
  ASSERT_TRUE(lazy.CopySpan(0, kPage, got.data()));
  EXPECT_EQ(got.back(), file[kPage - 1]);

  // The check's walk without keeping what it reads passes on the same runs of plain slots and
  // the same linked slots as a walk over the whole table in memory (the pages read for it
  // with their links, the page in memory as it is), and keeps no page; a failed read ends it.
  struct Walk {
    std::vector<uint32_t> runs;  // length of each plain run
    std::vector<std::pair<uint32_t, uint32_t>> plain;
    std::vector<std::pair<uint32_t, LayoutSlot>> linked;
    bool operator==(const Walk&) const = default;
  };
  const auto walk = [](const SlotTable& t, bool keep, Walk* w) {
    return t.ForEachRun(
        [&](uint32_t n, const uint32_t* address, const uint32_t* size) {
          w->runs.push_back(n);
          for (uint32_t i = 0; i < n; ++i) w->plain.emplace_back(address[i], size[i]);
        },
        [&](uint32_t id, const LayoutSlot& slot) { w->linked.emplace_back(id, slot); }, keep);
  };
  Walk whole, streamed;
  SlotTable read_whole(read);
  read_whole.Reset(static_cast<uint32_t>(file.size()), true);
  ASSERT_TRUE(walk(read_whole, true, &whole));
  EXPECT_EQ(read_whole.pages_loaded(), read_whole.size() / kPage + 1);
  ASSERT_FALSE(whole.linked.empty());  // the slots of groups with links are compared too
  ASSERT_TRUE(walk(lazy, false, &streamed));
  EXPECT_TRUE(streamed == whole);
  EXPECT_EQ(lazy.pages_loaded(), 1u);
  fail = 1;
  Walk cut;
  EXPECT_FALSE(walk(lazy, false, &cut));
  EXPECT_EQ(lazy.pages_loaded(), 1u);

  // Pages wanted for records spread over the table: a few apart they come in one read, each
  // kept as the file holds it and none between them; a read that fails keeps none.
  int reads = 0;
  SlotTable spread([&](uint32_t first, uint32_t count, uint8_t* out) {
    ++reads;
    return read(first, count, out);
  });
  spread.Reset(static_cast<uint32_t>(file.size()), true);
  fail = 1;
  EXPECT_FALSE(spread.LoadPages({0, 2}));
  EXPECT_EQ(spread.pages_loaded(), 0u);
  reads = 0;
  ASSERT_TRUE(spread.LoadPages({0, 2, 2, 4}));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(spread.pages_loaded(), 3u);
  for (const uint32_t p : {0u, 2u, 4u})
    for (uint32_t id = p * kPage; id < std::min<size_t>(file.size(), (p + 1) * kPage); ++id)
      ASSERT_EQ(spread[id], file[id]) << id;
  EXPECT_EQ(spread.pages_loaded(), 3u);
  ASSERT_TRUE(spread.LoadPages({1, 2, 3, 9}));  // the one past the table is no page
  EXPECT_EQ(spread.pages_loaded(), 5u);
  for (uint32_t id = 0; id < file.size(); ++id) ASSERT_EQ(spread[id], file[id]) << id;
}

// In a file whose table is read when needed, the remains of an interrupted change (here
// the tail an interrupted append leaves, with the changes-open mark it sets) are removed before the first change or a whole-file
// check, with the same note as at opening; until then every element reads as saved.
TEST_F(FileLayerTest, RemainsOfAnInterruptedChangeGoBeforeTheFirstChange) {
  struct Trigger {
    const char* name;
    std::function<void()> run;
    int64_t size_change;  // of the clean file
  };
  const std::vector<Trigger> triggers = {
      {"a new element", [] { EXPECT_NE(Put(Bytes(30, 3)), 0u); }, 30 + 8},
      {"a removal", [] { const int32_t id = 2; EXPECT_EQ(ffDeleteEl(&id), 1); }, 0},  // its piece becomes room of the one before
      {"the check", [] { EXPECT_TRUE(Problems().empty()); }, 0},
  };
  for (const auto& [name, trigger, size_change] : triggers) {
    SCOPED_TRACE(name);
    vaultrin::testing::SetEagerSlots(1);
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    std::map<uint32_t, std::vector<uint8_t>> model;
    for (uint32_t i = 0; i < 20; ++i) {
      auto b = Bytes(10 + i, i);
      model[Put(b)] = b;
    }
    ffClose();
    auto f = storetest::ReadFile(path_);
    const size_t clean = f.size();
    const std::vector<uint8_t> tail = {21, 0, 0, 0, 1, 2, 3};  // an id and bytes, no slot
    f.insert(f.end(), tail.begin(), tail.end());
    vaultrin::StoreU32(f.data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord, 1);
    storetest::WriteFile(path_, f);
    msgs_->boxes.clear();
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(msgs_->boxes.empty());
    ExpectReads(model);
    trigger();
    EXPECT_EQ(msgs_->Count("remains of a change that was interrupted"), 1u);
    EXPECT_TRUE(Problems().empty());
    ffClose();
    EXPECT_EQ(static_cast<int64_t>(storetest::ReadFile(path_).size()), static_cast<int64_t>(clean) + size_change);
  }
}

TEST_F(FileLayerTest, ElementBytesAreStoredScrambled) {
  ASSERT_EQ(ffCreateElBegin(), 1);
  const int32_t type = 0x30000003;
  ffOut4(&type);
  int32_t id = 0;
  ASSERT_EQ(ffCreateElEnd(&id), 1);
  int32_t ok = 0, v = 0;
  ffReadElBegin(&id, &ok);
  ASSERT_EQ(ok, 1);
  ffIn4(&v);
  ffReadElEnd();
  EXPECT_EQ(v, 0x30000003);
  const uint32_t addr = Slot(static_cast<uint32_t>(id)).address;
  ffClose();
  const auto f = storetest::ReadFile(path_);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + addr + 4, f.begin() + addr + 8),
            (std::vector<uint8_t>{0x58, 0xc2, 0x19, 0xd7}));
}

TEST_F(FileLayerTest, IdsBeyondTheTableAndContinuationIdsAreRefused) {
  std::vector<uint8_t> got;
  EXPECT_FALSE(Get(100000, &got));
  EXPECT_TRUE(msgs_->Saw("flReadEl(). Trying to read empty element. The Element ID is 100000. Cancelled."));

  const uint32_t a = Put(Bytes(10, 1));
  Put(Bytes(5, 2));
  vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
  ASSERT_TRUE(Update(a, Bytes(40, 3)));
  const int32_t cont = static_cast<int32_t>(Slot(a).next);
  ASSERT_NE(cont, 0);
  EXPECT_FALSE(Get(static_cast<uint32_t>(cont), &got));
  EXPECT_TRUE(msgs_->Saw("flReadEl(). Trying to read element that is not first."));
  EXPECT_FALSE(Update(static_cast<uint32_t>(cont), Bytes(3, 4)));
  EXPECT_TRUE(msgs_->Saw("ElToUpdate(). Trying to update element that is not first."));
  EXPECT_EQ(ffDeleteEl(&cont), 0);
  EXPECT_TRUE(msgs_->Saw("flDeleteEl(). Trying to delete element that is not first."));
  int32_t type = -1;
  EXPECT_EQ(ffProGetElType(&cont, &type), 0);
  EXPECT_EQ(type, 0);
  ASSERT_TRUE(Get(a, &got));
  EXPECT_EQ(got, Bytes(40, 3));
  EXPECT_FALSE(Update(77, Bytes(3, 4)));
  EXPECT_TRUE(msgs_->Saw("ElToUpdate(). Trying to update empty element. The Element ID is 77. Cancelled."));
  EXPECT_TRUE(Problems().empty());
}

// A store whose table cannot grow refuses to create (id 0) instead of writing a slot past
// the table, which would overwrite the first piece.
TEST_F(FileLayerTest, CreateAfterRefusedGrowthIsRefused) {
  while (NextId() < 129) Put(Bytes(3, NextId()));
  ffClose();
  auto f = storetest::ReadFile(path_);
  const uint32_t first_piece = 4264 + 20 * 256;
  f[first_piece] ^= 0xff;  // the piece after the table no longer carries its id
  storetest::WriteFile(path_, f);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);

  EXPECT_EQ(ffCreateElBegin(), 0);
  const int32_t v = 1;
  ffOut4(&v);
  int32_t id = -1;
  EXPECT_EQ(ffCreateElEnd(&id), 0);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(msgs_->Saw("CheckLayoutSpace(). Trying to move a broken element."));
  EXPECT_TRUE(msgs_->Saw("Free space left:127"));
  ffClose();
  EXPECT_EQ(storetest::ReadFile(path_), f);  // nothing written

  // Next id at the table's end: a clone (which goes on after a refused growth in the old
  // design) must not take an id that has no slot.
  auto g = f;
  const uint32_t n = 256;
  std::memcpy(g.data() + 152, &n, 4);
  storetest::WriteFile(path_, g);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  int32_t src = 1, nid = -1;
  EXPECT_EQ(ffCloneEl(&src, &nid), 0);
  EXPECT_EQ(nid, 0);
  ffClose();
  EXPECT_EQ(storetest::ReadFile(path_), g);
}

TEST_F(FileLayerTest, DamagedFilesAreDetectedNotFollowed) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  const uint32_t a = Put(Bytes(100, 1));
  const uint32_t b = Put(model[2] = Bytes(50, 2));
  ASSERT_EQ(b, 2u);
  ffClose();
  const auto good = storetest::ReadFile(path_);
  auto slot_off = [](uint32_t id) { return 4264 + 20 * id; };

  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
    bool opens;
  } cases[] = {
      {"slot count beyond the file", 144, 0x0fffffff, false},
      {"spare beyond the file", 148, 0x7fffffff, false},
      {"address past the end", slot_off(a), 0xfffffff0, true},
      {"size past the end", slot_off(a) + 4, 0x7fffffff, true},
      {"slack above size", slot_off(a) + 8, 1000, true},
      {"chain loops to itself", slot_off(a) + 12, a, true},
      {"address inside the table", slot_off(a), 4300, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = good;
    std::memcpy(f.data() + c.offset, &c.value, 4);
    storetest::WriteFile(path_, f);
    msgs_->boxes.clear();
    ASSERT_EQ(ffOpen(path_.c_str()), c.opens ? 1 : 0);
    if (!c.opens) continue;
    std::vector<uint8_t> got;
    EXPECT_FALSE(Get(a, &got));
    EXPECT_TRUE(msgs_->Saw("The Element ID is 1. Cancelled."));
    EXPECT_FALSE(Update(a, Bytes(10, 9)));
    EXPECT_FALSE(Problems().empty());
    ExpectReads(model);
    ffClose();
  }

  // The leading id of a piece overwritten: the read refuses, the others still read.
  auto f = good;
  const uint32_t addr = U32At(good, slot_off(a));
  f[addr] ^= 1;
  storetest::WriteFile(path_, f);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  std::vector<uint8_t> got;
  EXPECT_FALSE(Get(a, &got));
  ExpectReads(model);

  // Too short to be a store file.
  storetest::WriteFile(path_, std::vector<uint8_t>(100, 0));
  EXPECT_EQ(ffOpen(path_.c_str()), 0);
}

TEST_F(FileLayerTest, SecondWriterIsToldTheFileIsInUse) {
  std::unique_ptr<qen::os::File> other;
  ffClose();
  ASSERT_TRUE(qen::os::DefaultFileSystem()->Open(path_, qen::os::OpenMode::kReadWrite, &other).ok());
  EXPECT_EQ(ffOpen(path_.c_str()), 0);
  char text[200];
  int32_t cap = sizeof text;
  ffGetLastError(text, &cap);
  EXPECT_NE(std::string(text).find("in use"), std::string::npos) << text;
  EXPECT_EQ(ffCreate(path_.c_str()), 0);  // and it is not emptied either
  other.reset();
  EXPECT_EQ(storetest::ReadFile(path_).size(), 9393u);
  EXPECT_EQ(ffOpen(path_.c_str()), 1);
}

}  // namespace

namespace {

// Adds bytes at the end of an element through the store's call for it.
bool Append(uint32_t id, const std::vector<uint8_t>& more) {
  const int32_t i = static_cast<int32_t>(id), n = static_cast<int32_t>(more.size());
  return ffAppendEl(&i, more.data(), &n) == 1;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// An element that grew keeps room at the end of its piece. A later value that begins with
// the current one and fits the room is written there: the element stays where it is and the
// file does not grow. The room is ordinary slack, so the file reads as any other, also after
// it is opened again.
TEST_F(FileLayerTest, AGrownElementKeepsRoomAndGrowsInIt) {
  struct Case {
    const char* name;
    std::function<bool(uint32_t a, uint32_t b, std::map<uint32_t, std::vector<uint8_t>>& m)> change;
    uint32_t changed;    // 1: a, 2: b
    int same_place;      // 1 yes, 0 no, -1 either
    int64_t file_delta;  // -1: not looked at
    uint32_t slack;
  } cases[] = {
      {"a longer value that begins with the old one, within the room",
       [](uint32_t a, uint32_t, auto& m) { return Update(a, m[a] = Bytes(7000, 7)); }, 1, 1, 0, 2000},
      {"up to the end of the room", [](uint32_t a, uint32_t, auto& m) { return Update(a, m[a] = Bytes(9000, 7)); }, 1, 1,
       0, 0},
      {"bytes added at the end, within the room",
       [](uint32_t a, uint32_t, auto& m) { return Append(a, Bytes(1000, 3)) && (m[a] = Joined(m[a], Bytes(1000, 3)), true); },
       1, 1, 0, 2000},
      {"a longer value that does not begin with the old one",
       [](uint32_t a, uint32_t, auto& m) { return Update(a, m[a] = Bytes(7000, 8)); }, 1, -1, -1, 0},
      {"growth past the room: rewritten whole with new room",
       [](uint32_t a, uint32_t, auto& m) { return Update(a, m[a] = Bytes(12000, 7)); }, 1, -1, -1, 6000},
      {"bytes added past the room: rewritten whole with room for as much again",
       [](uint32_t a, uint32_t, auto& m) { return Append(a, Bytes(4000, 4)) && (m[a] = Joined(m[a], Bytes(4000, 4)), true); },
       1, -1, -1, 10000},
      {"bytes added to a small element without room",
       [](uint32_t, uint32_t b, auto& m) { return Append(b, Bytes(10, 5)) && (m[b] = Joined(m[b], Bytes(10, 5)), true); },
       2, -1, -1, 310},
      {"nothing added", [](uint32_t a, uint32_t, auto&) { return Append(a, {}); }, 1, 1, 0, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    std::map<uint32_t, std::vector<uint8_t>> model;
    const uint32_t a = Put(Bytes(5000, 7));
    const uint32_t b = Put(model[2] = Bytes(300, 2));
    Put(model[3] = Bytes(40, 3));
    ASSERT_TRUE(Update(a, model[a] = Bytes(6000, 7)));
    ASSERT_EQ(Slot(a).slack, 3000u);  // half the length
    ASSERT_EQ(Slot(a).next, 0u);
    ExpectReads(model);
    const uint32_t id = c.changed == 1 ? a : b;
    const auto before = Slot(id);
    const uint64_t size_before = FileSize();
    ASSERT_TRUE(c.change(a, b, model));
    const auto after = Slot(id);
    if (c.same_place >= 0) {
      EXPECT_EQ(after.address == before.address, c.same_place == 1);
    }
    if (c.file_delta >= 0) {
      EXPECT_EQ(static_cast<int64_t>(FileSize()) - static_cast<int64_t>(size_before), c.file_delta);
    }
    EXPECT_EQ(after.slack, c.slack);
    EXPECT_EQ(after.next, 0u);
    ExpectReads(model);
    EXPECT_TRUE(Problems().empty());
    Reopen();
    EXPECT_EQ(Slot(id), after);
    ExpectReads(model);
    EXPECT_TRUE(Problems().empty());
    ffClose();
  }
}

// A rewrite of a few bytes in place keeps the element's length and place; what it cannot do
// in one write inside one piece is refused and changes nothing.
TEST_F(FileLayerTest, AFewBytesAreRewrittenInPlaceOrRefused) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  const uint32_t a = Put(model[1] = Bytes(50, 1));
  Put(model[2] = Bytes(20, 2));
  vaultrin::testing::SetGrowthInPieces(true);  // a chain, as older builds grew elements
  ASSERT_TRUE(Update(a, model[a] = Bytes(90, 1)));
  vaultrin::testing::SetGrowthInPieces(false);
  const uint32_t first = Slot(a).size - Slot(a).slack;  // bytes in the first piece
  ASSERT_NE(Slot(a).next, 0u);
  struct Case {
    const char* name;
    int32_t at;
    int32_t n;
    bool done;
  } cases[] = {
      {"inside the first piece", 4, 4, true},
      {"inside the second piece", static_cast<int32_t>(first) + 2, 8, true},
      {"up to the last byte", 86, 4, true},
      {"across the two pieces", static_cast<int32_t>(first) - 2, 4, false},
      {"past the end", 88, 4, false},
      {"more than one small write", 0, 4097, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto slot_before = Slot(a);
    const uint64_t size_before = FileSize();
    std::vector<uint8_t> bytes(static_cast<size_t>(c.n));
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(0xA0 + k);
    const int32_t id = static_cast<int32_t>(a);
    EXPECT_EQ(ffPatchEl(&id, &c.at, bytes.data(), &c.n) == 1, c.done);
    if (c.done) std::copy(bytes.begin(), bytes.end(), model[a].begin() + c.at);
    EXPECT_EQ(Slot(a), slot_before);
    EXPECT_EQ(FileSize(), size_before);
    ExpectReads(model);
  }
  Reopen();
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
}

namespace qen::vaultrin {
namespace {

// A killed process can leave a write cut between two pages, so only bytes within one page
// are changed in place: a same-length rewrite of an element across a page boundary goes
// elsewhere whole, and a patch across one is refused (its caller writes the element whole).
TEST_F(FileLayerTest, BytesAcrossAPageAreNeverRewrittenInPlace) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  uint32_t across = 0;
  for (uint32_t k = 0; k < 200 && across == 0; ++k) {
    const uint32_t id = Put(model[0] = Bytes(300, k));
    model[id] = model[0];
    model.erase(0);
    const uint64_t start = uint64_t{Slot(id).address} + 4;
    if (start / 4096 != (start + 299) / 4096 && (start + 150) / 4096 == start / 4096) across = id;
  }
  ASSERT_NE(across, 0u);
  const uint32_t address = Slot(across).address;
  const uint64_t start = uint64_t{address} + 4;
  const int32_t boundary = static_cast<int32_t>((start / 4096 + 1) * 4096 - start);  // offset of the page's end
  const int32_t id = static_cast<int32_t>(across);
  struct Case {
    const char* name;
    int32_t at;
    int32_t n;
    bool done;
  } cases[] = {
      {"inside the first page", 0, 8, true},
      {"ending at the page's end", boundary - 4, 4, true},
      {"across the page's end", boundary - 2, 4, false},
      {"inside the next page", boundary, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(static_cast<size_t>(c.n), 0xC5);
    EXPECT_EQ(ffPatchEl(&id, &c.at, bytes.data(), &c.n) == 1, c.done);
    if (c.done) std::copy(bytes.begin(), bytes.end(), model[across].begin() + c.at);
    EXPECT_EQ(Slot(across).address, address);
    ExpectReads(model);
  }
  // The same length, rewritten: the new value is written whole before it becomes the
  // element's (it may then move back to the same place).
  ASSERT_TRUE(Update(across, model[across] = Bytes(300, 999)));
  ExpectReads(model);
  Reopen();
  ExpectReads(model);
  EXPECT_TRUE(Problems().empty());
}

}  // namespace
}  // namespace qen::vaultrin
