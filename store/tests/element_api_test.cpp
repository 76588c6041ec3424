// The element buffer exports: typed transfers, bounded reads, whole-element copies, head
// integers, the cache, the database lock and the diagnostic log.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "element_cache.h"
#include "platform/os/fault_file.h"
#include "platform/os/file.h"
#include "store_file.h"
#include "platform/os/clock.h"
#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;
using storetest::Put;
using storetest::Update;

using ElementApiTest = StoreFixture;

int32_t WriteTypedElement() {
  EXPECT_EQ(ffCreateElBegin(), 1);
  const int32_t type = 0x30000003, n = 5;
  const int16_t flag = -1;
  const char text[] = "hello";
  ffOut4(&type);
  ffOut2(&flag);
  ffOut4(&n);
  EXPECT_EQ(xffOutS(text, &n), 4 + 2 + 4 + 5);
  int32_t id = 0;
  EXPECT_EQ(ffCreateElEnd(&id), 1);
  return id;
}

TEST_F(ElementApiTest, TypedTransfersRoundTrip) {
  const int32_t id = WriteTypedElement();
  int32_t ok = 0, type = 0, n = 0;
  int16_t flag = 0;
  ffReadElBegin(&id, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(ffInBytesLeft(), 15);
  ffIn4(&type);
  ffIn2(&flag);
  ffIn4(&n);
  std::vector<char> text(static_cast<size_t>(n) + 1, 'x');
  xffInS(text.data(), &n);
  ffReadElEnd();
  EXPECT_EQ(type, 0x30000003);
  EXPECT_EQ(flag, -1);
  EXPECT_STREQ(text.data(), "hello");
  EXPECT_EQ(ffInBytesLeft(), 0);
  EXPECT_EQ(ffInDamaged(), 0);
  EXPECT_TRUE(msgs_->boxes.empty());
}

TEST_F(ElementApiTest, OverlongStringReadIsRefusedAndZeroesTheRest) {
  const int32_t id = WriteTypedElement();
  int32_t ok = 0, v = 0;
  int16_t s = 0;
  ffReadElBegin(&id, &ok);
  ASSERT_EQ(ok, 1);
  ffIn4(&v);
  ffIn2(&s);
  const int32_t too_long = 10;  // 9 bytes are left
  char text[16];
  std::memset(text, 'x', sizeof text);
  xffInS(text, &too_long);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(msgs_->boxes.size(), 1u);
  EXPECT_EQ(msgs_->boxes[0].text, "Trying to read to long string");
  EXPECT_EQ(msgs_->boxes[0].title, "Protection system");
  EXPECT_EQ(ffInBytesLeft(), 9);  // cursor unchanged
  ffIn4(&v);
  EXPECT_EQ(v, 0);  // the rest of the element was zeroed
  EXPECT_EQ(ffInDamaged(), 1);

  const int32_t negative = -5;
  text[0] = 'x';
  xffInS(text, &negative);
  EXPECT_STREQ(text, "");
  ffReadElEnd();

  ffReadElBegin(&id, &ok);  // a new read clears the flag
  EXPECT_EQ(ffInDamaged(), 0);
  ffReadElEnd();
}

TEST_F(ElementApiTest, ReadsPastTheEndDeliverZerosAndFlagDamage) {
  const uint32_t id = Put({1, 2, 3, 4, 5, 6});
  const int32_t i = static_cast<int32_t>(id);
  int32_t ok = 0, v = 0;
  ffReadElBegin(&i, &ok);
  ASSERT_EQ(ok, 1);
  ffIn4(&v);
  EXPECT_EQ(v, 0x04030201);
  ffIn4(&v);  // only 2 bytes left
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ffInDamaged(), 1);
  int16_t s = 7;
  ffIn2(&s);  // the cursor went to the end: nothing more is delivered
  EXPECT_EQ(s, 0);
  std::vector<uint8_t> arr(100000, 0xAA);
  const int32_t n = static_cast<int32_t>(arr.size());
  ffInArr(arr.data(), &n);
  EXPECT_EQ(arr, std::vector<uint8_t>(arr.size(), 0));
  ffReadElEnd();
}

TEST_F(ElementApiTest, WholeElementCopies) {
  const uint32_t four = Put({1, 0, 0, 0x50});
  const uint32_t big = Put({1, 0, 0, 0x50, 9, 8, 7});
  int32_t id4 = static_cast<int32_t>(four), idb = static_cast<int32_t>(big);
  std::vector<uint8_t> out(8, 0xEE);
  EXPECT_EQ(ffReadElToArr(&id4, out.data()), 1);
  EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE));  // length 4: nothing copied
  EXPECT_EQ(ffReadElToArr(&idb, out.data()), 1);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{9, 8, 7, 0xEE}));

  std::fill(out.begin(), out.end(), 0xEE);
  int32_t cap = 2, len = -1;
  EXPECT_EQ(ffReadElToArrN(&idb, out.data(), &cap, &len), 0);  // does not fit
  EXPECT_EQ(len, 0);
  EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE));
  cap = 3;
  EXPECT_EQ(ffReadElToArrN(&idb, out.data(), &cap, &len), 1);
  EXPECT_EQ(len, 3);
  int32_t missing = 200;
  EXPECT_EQ(ffReadElToArrN(&missing, out.data(), &cap, &len), 0);

  // Clone: same bytes under a new id; an unreadable source gives an empty element and 0.
  int32_t clone = 0;
  EXPECT_EQ(ffCloneEl(&idb, &clone), 1);
  EXPECT_GT(clone, idb);
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(static_cast<uint32_t>(clone), &got));
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 0, 0, 0x50, 9, 8, 7}));
  EXPECT_EQ(ffCloneEl(&missing, &clone), 0);
  EXPECT_NE(clone, 0);
  ASSERT_TRUE(Get(static_cast<uint32_t>(clone), &got));
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(msgs_->Saw("Trying to read empty element. The Element ID is 200."));

  EXPECT_EQ(ffDeleteEl(&idb), 1);
  EXPECT_FALSE(Get(big, &got));
  EXPECT_EQ(ffDeleteEl(&idb), 0);
}

// A range of an element reads as the same bytes of the whole element (the stored form
// depends on each byte's position), across the pieces of a chain and the room of a grown
// element, and hands over only what was asked for.
TEST_F(ElementApiTest, ARangeReadsAsThatPartOfTheWholeElement) {
  const uint32_t grown = Put(Bytes(5000, 1));
  ASSERT_TRUE(Update(grown, Bytes(6000, 2)));  // one piece with room at its end
  ASSERT_GT(storetest::Slot(grown).slack, 0u);
  const uint32_t chained = Put(Bytes(300, 3));
  Put(Bytes(20, 4));
  vaultrin::testing::SetGrowthInPieces(true);
  ASSERT_TRUE(Update(chained, Bytes(1000, 5)));
  vaultrin::testing::SetGrowthInPieces(false);
  const uint32_t first = storetest::Slot(chained).size - storetest::Slot(chained).slack;
  ASSERT_NE(storetest::Slot(chained).next, 0u);
  struct Case {
    const char* name;
    uint32_t id;
    int32_t offset, capacity;
  } cases[] = {
      {"the start", grown, 0, 100},
      {"an odd place inside", grown, 1237, 333},
      {"up to the end", grown, 5990, 10},
      {"past the end: cut", grown, 5990, 100},
      {"at the end: nothing", grown, 6000, 100},
      {"beyond the end: nothing", grown, 9000, 100},
      {"no room asked for", grown, 10, 0},
      {"within the first piece", chained, 3, 50},
      {"across the pieces", chained, static_cast<int32_t>(first) - 7, 40},
      {"within the later piece", chained, static_cast<int32_t>(first) + 5, 17},
      {"the whole chain", chained, 0, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> whole;
    ASSERT_TRUE(Get(c.id, &whole));
    const size_t from = std::min<size_t>(static_cast<size_t>(c.offset), whole.size());
    const size_t n = std::min<size_t>(static_cast<size_t>(c.capacity), whole.size() - from);
    const std::vector<uint8_t> want(whole.begin() + static_cast<std::ptrdiff_t>(from),
                                    whole.begin() + static_cast<std::ptrdiff_t>(from + n));
    for (const bool reopened : {false, true}) {
      if (reopened) Reopen();  // nothing cached
      ffProTakeLargestElementRead();
      std::vector<uint8_t> got(static_cast<size_t>(c.capacity) + 1, 0xEE);
      int32_t id = static_cast<int32_t>(c.id), length = -1, total = -1;
      ASSERT_EQ(ffReadElRange(&id, &c.offset, got.data(), &c.capacity, &length, &total), 1);
      EXPECT_EQ(total, static_cast<int32_t>(whole.size()));
      ASSERT_EQ(length, static_cast<int32_t>(n));
      EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + length), want);
      EXPECT_EQ(got[static_cast<size_t>(length)], 0xEE);  // nothing written past what was read
      EXPECT_EQ(ffProTakeLargestElementRead(), static_cast<uint32_t>(n));
    }
  }
  // What cannot be read is refused.
  uint8_t out[8];
  int32_t missing = 900, id = static_cast<int32_t>(grown), at = 0, minus = -1, cap = 8, length = 0, total = 0;
  EXPECT_EQ(ffReadElRange(&missing, &at, out, &cap, &length, &total), 0);
  EXPECT_EQ(ffReadElRange(&id, &minus, out, &cap, &length, &total), 0);
  EXPECT_EQ(ffReadElRange(&id, &at, out, &minus, &length, &total), 0);
  EXPECT_EQ(ffReadElRange(&id, &at, nullptr, &cap, &length, &total), 0);
  int32_t later = static_cast<int32_t>(storetest::Slot(chained).next);
  EXPECT_EQ(ffReadElRange(&later, &at, out, &cap, &length, &total), 0);  // a later piece is no element
  ffClose();
  EXPECT_EQ(ffReadElRange(&id, &at, out, &cap, &length, &total), 0);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
}

// Entries of a long list found through windows read around them, then marked: the marking
// checks them against those windows instead of reading each entry again, unless the list
// changed in between; moved elsewhere in the file (its bytes the same) it needs no read.
TEST_F(ElementApiTest, AMarkingChecksEntriesAgainstTheWindowsThatFoundThem) {
  constexpr int32_t kEntries = 10000;
  std::vector<uint8_t> list(4 * static_cast<size_t>(kEntries));
  for (int32_t k = 0; k < kEntries; ++k) vaultrin::StoreU32(list.data() + 4 * static_cast<size_t>(k), static_cast<uint32_t>(k + 1));
  const std::vector<int32_t> at = {100, 2100, 4100, 8100};
  std::vector<int32_t> values;
  for (int32_t k : at) values.push_back(k + 1);
  std::vector<uint8_t> marked = list;
  for (int32_t k : at) marked[4 * static_cast<size_t>(k) + 3] |= 0x80;
  struct Case {
    const char* name;
    std::function<void(uint32_t list, uint32_t before)> between;
    bool done;        // the marking is made
    bool reads_file;  // it reads the entries from the file
  } cases[] = {
      {"nothing between", [](uint32_t, uint32_t) {}, true, false},
      {"the list moved into the place of a removed element",
       [](uint32_t, uint32_t before) { ASSERT_EQ(ffDeleteEl(reinterpret_cast<const int32_t*>(&before)), 1); }, true,
       false},
      {"an entry rewritten",
       [&](uint32_t id, uint32_t) {
         std::vector<uint8_t> other = list;
         other[4 * 2100] ^= 1;
         ASSERT_TRUE(Update(id, other));
       },
       false, true},
      {"the entries marked already",
       [&](uint32_t id, uint32_t) {
         const int32_t lid = static_cast<int32_t>(id), length = static_cast<int32_t>(list.size()), zero = 0, n = 4;
         ASSERT_EQ(ffMarkEntries(&lid, &length, &zero, &n, at.data(), values.data()), 1);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
    Put(Bytes(300, 1));
    const uint32_t before = Put(Bytes(50000, 2));  // larger than the list, which then moves into its place
    const uint32_t id = Put(list);
    qen::os::FaultInjectingFileSystem fs(qen::os::DefaultFileSystem());
    vaultrin::testing::SetFileSystem(&fs);
    Reopen();  // nothing of the list in the cache
    const int32_t lid = static_cast<int32_t>(id), length = static_cast<int32_t>(list.size()), zero = 0;
    for (int32_t k : at) {
      const int32_t offset = 4 * std::max(0, k - 128), capacity = 1024;
      std::vector<uint8_t> window(1024);
      int32_t got = 0, total = 0;
      ASSERT_EQ(ffReadElRange(&lid, &offset, window.data(), &capacity, &got, &total), 1);
      ASSERT_EQ(got, capacity);
    }
    c.between(id, before);
    const int64_t reads = fs.reads();
    const int32_t n = static_cast<int32_t>(at.size());
    EXPECT_EQ(ffMarkEntries(&lid, &length, &zero, &n, at.data(), values.data()), c.done ? 1 : 0);
    EXPECT_EQ(fs.reads() > reads, c.reads_file);
    std::vector<uint8_t> now;
    ASSERT_TRUE(Get(id, &now));
    if (c.done) EXPECT_EQ(now, marked);
    Reopen();
    std::vector<uint8_t> after;
    ASSERT_TRUE(Get(id, &after));
    EXPECT_EQ(after, now);
    EXPECT_TRUE(storetest::Problems().empty());
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
  }
}

TEST_F(ElementApiTest, AStampedCreateWritesTheNewIdIntoTheElementInOnePiece) {
  const uint32_t before = ffProGetFileSize(nullptr);
  ASSERT_EQ(ffCreateElBegin(), 1);
  const std::vector<uint8_t> bytes = {3, 0, 0, 0x30, 0, 0, 0, 0, 0xAB};
  int32_t n = static_cast<int32_t>(bytes.size());
  ffOutArr(bytes.data(), &n);
  int32_t id = 0;
  const int32_t offset = 4;
  ASSERT_EQ(ffCreateElEndStamped(&id, &offset), 1);
  ASSERT_GT(id, 0);
  EXPECT_EQ(ffProGetFileSize(nullptr), before + bytes.size() + 8);
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(static_cast<uint32_t>(id), &got));
  std::vector<uint8_t> want = bytes;
  std::memcpy(want.data() + 4, &id, 4);
  EXPECT_EQ(got, want);

  // No room for the id at the offset: refused, nothing stored, the lock released.
  for (const int32_t bad : {-1, 6, 100}) {
    ASSERT_EQ(ffCreateElBegin(), 1);
    ffOutArr(bytes.data(), &n);
    int32_t none = -1;
    EXPECT_EQ(ffCreateElEndStamped(&none, &bad), 0) << bad;
    EXPECT_EQ(none, 0);
  }
  EXPECT_EQ(ffProGetFileSize(nullptr), before + bytes.size() + 8);
  EXPECT_EQ(ffCreateElEndStamped(&id, &offset), 0);  // no begin
  EXPECT_EQ(static_cast<uint32_t>(id), 0u);
}

// A damaged info block whose next id lies outside the table: elements still read, but no
// change follows it (growing the table to reach it would blow a small file up).
TEST_F(ElementApiTest, ANextIdOutsideTheTableIsRefusedNotGrownTo) {
  const uint32_t kept = storetest::Put(storetest::Bytes(40, 3));
  ASSERT_NE(kept, 0u);
  ffClose();
  for (const uint32_t next : {0u, 257u, 33161216u}) {
    std::vector<uint8_t> f = storetest::ReadFile(path_);
    for (int k = 0; k < 4; ++k) f[144 + 8 + k] = static_cast<uint8_t>(next >> (8 * k));
    storetest::WriteFile(path_, f);
    ASSERT_EQ(ffOpen(path_.c_str()), 1) << next;
    msgs_->boxes.clear();
    EXPECT_EQ(storetest::Put(storetest::Bytes(10, 1)), 0u) << next;
    EXPECT_TRUE(msgs_->Saw("lies outside its layout table")) << next;
    std::vector<uint8_t> back;
    EXPECT_TRUE(storetest::Get(kept, &back)) << next;
    EXPECT_EQ(back, storetest::Bytes(40, 3)) << next;
    ffClose();
    EXPECT_EQ(storetest::ReadFile(path_), f) << next;  // not a byte changed
  }
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
}

TEST_F(ElementApiTest, HeadIntegersReplaceOnlyBytes0To15) {
  const int32_t a = 118, b = -2, c = 0x7fffffff, d = 5;
  ASSERT_EQ(ffWriteHeadBytes(&a, &b, &c, &d), 1);
  int32_t ra, rb, rc, rd;
  Reopen();
  ASSERT_EQ(ffReadHeadBytes(&ra, &rb, &rc, &rd), 1);
  EXPECT_EQ(std::vector<int32_t>({ra, rb, rc, rd}), std::vector<int32_t>({a, b, c, d}));
  ffClose();
  const auto f = storetest::ReadFile(path_);
  EXPECT_EQ(f.size(), 9393u);
  for (size_t i = 16; i < 144; ++i) EXPECT_EQ(f[i], 0);
  EXPECT_EQ(f[144], 0);  // the info block follows untouched (256 = 00 01 00 00)
  EXPECT_EQ(f[145], 1);
}

TEST_F(ElementApiTest, TheProgramsHeadWordsAreBytes48To143AndNothingElse) {
  const int32_t a = 118, b = -2, c = 7, d = 5;
  ASSERT_EQ(ffWriteHeadBytes(&a, &b, &c, &d), 1);
  const int32_t first = 12, count = 4, words[4] = {0x42544D49, 9, -1, 16384};
  ASSERT_EQ(ffWriteHeadWords(&first, &count, words), 1);
  const int32_t last = 35, one = 1, end = 77;
  ASSERT_EQ(ffWriteHeadWords(&last, &one, &end), 1);
  // Outside the program's words, or no words to put them in: refused, nothing written.
  struct Range {
    int32_t first, count;
  };
  for (const Range r : {Range{11, 1}, Range{4, 4}, Range{0, 4}, Range{35, 2}, Range{36, 1}, Range{12, -1}, Range{12, 25}}) {
    int32_t got[40] = {};
    EXPECT_EQ(ffWriteHeadWords(&r.first, &r.count, got), 0) << r.first << "+" << r.count;
    EXPECT_EQ(ffReadHeadWords(&r.first, &r.count, got), 0) << r.first << "+" << r.count;
  }
  Reopen();
  int32_t back[4] = {}, tail = 0;
  ASSERT_EQ(ffReadHeadWords(&first, &count, back), 1);
  EXPECT_EQ(std::vector<int32_t>(back, back + 4), std::vector<int32_t>(words, words + 4));
  ASSERT_EQ(ffReadHeadWords(&last, &one, &tail), 1);
  EXPECT_EQ(tail, end);
  int32_t ra, rb, rc, rd;
  ASSERT_EQ(ffReadHeadBytes(&ra, &rb, &rc, &rd), 1);
  EXPECT_EQ(std::vector<int32_t>({ra, rb, rc, rd}), std::vector<int32_t>({a, b, c, d}));
  ffClose();
  const auto f = storetest::ReadFile(path_);
  for (size_t i = 16; i < 48; ++i) EXPECT_EQ(f[i], 0) << i;  // the store's own bytes
  for (size_t i = 64; i < 140; ++i) EXPECT_EQ(f[i], 0) << i;
  EXPECT_EQ(f[144], 0);  // the info block follows untouched
  EXPECT_EQ(f[145], 1);
}

TEST_F(ElementApiTest, CacheStaysCurrentBoundedAndIsDroppedOnClose) {
  const uint32_t a = Put(Bytes(100, 1));
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(a, &got));  // now cached
  EXPECT_EQ(vaultrin::testing::CachedElements(), 1u);
  ASSERT_TRUE(Update(a, Bytes(300, 2)));
  ASSERT_TRUE(Get(a, &got));
  EXPECT_EQ(got, Bytes(300, 2));
  const int32_t ia = static_cast<int32_t>(a);
  ASSERT_EQ(ffDeleteEl(&ia), 1);
  EXPECT_FALSE(Get(a, &got));

  vaultrin::testing::SetCacheLimit(20000);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 100; ++i) ids.push_back(Put(Bytes(1000, static_cast<uint32_t>(i))));
  for (uint32_t id : ids) ASSERT_TRUE(Get(id, &got));
  EXPECT_LE(vaultrin::testing::CachedElements(), 20u);
  EXPECT_GE(vaultrin::testing::CachedElements(), 10u);
  for (size_t i = 0; i < ids.size(); ++i) {  // hits and misses give the same bytes
    ASSERT_TRUE(Get(ids[i], &got));
    EXPECT_EQ(got, Bytes(1000, static_cast<uint32_t>(i)));
  }
  Reopen();
  EXPECT_EQ(vaultrin::testing::CachedElements(), 0u);
}

// A large element (a folder's list of a million records) is not copied into the cache, and
// the buffer it needed is given back once a small element is read or written; its bytes,
// and those of the elements around it, read and write as ever.
TEST_F(ElementApiTest, ALargeElementLeavesNoCopyAndNoLargeBufferBehind) {
  const std::vector<uint8_t> large = Bytes(3 << 20, 5), small = Bytes(200, 6);
  const uint32_t l = Put(large);
  const uint32_t s = Put(small);
  ASSERT_NE(l, 0u);
  std::vector<uint8_t> got;
  for (int round = 0; round < 2; ++round) {  // the second time from the file again
    int32_t id = static_cast<int32_t>(l), ok = 0;
    ffReadElBegin(&id, &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_GE(vaultrin::testing::ElementBufferBytes(), large.size());
    got.assign(large.size(), 0);
    int32_t n = static_cast<int32_t>(large.size());
    ffInArr(got.data(), &n);
    ffReadElEnd();  // the bytes are taken: the buffer goes back
    EXPECT_EQ(got, large);
    EXPECT_LT(vaultrin::testing::ElementBufferBytes(), size_t{64} << 10);
    EXPECT_EQ(vaultrin::testing::CachedElements(), static_cast<size_t>(round));  // the small one only
    ASSERT_TRUE(Get(s, &got));  // from the cache once read
    EXPECT_EQ(got, small);
    EXPECT_LT(vaultrin::testing::ElementBufferBytes(), size_t{64} << 10);
  }
  ASSERT_TRUE(Get(l, &got));
  ASSERT_TRUE(Update(s, Bytes(300, 7)));  // written through the buffer the large read left
  EXPECT_LT(vaultrin::testing::ElementBufferBytes(), size_t{64} << 10);
  ASSERT_TRUE(Update(l, Bytes(2 << 20, 8)));
  ASSERT_TRUE(Get(l, &got));
  EXPECT_EQ(got, Bytes(2 << 20, 8));
  ASSERT_TRUE(Get(s, &got));
  EXPECT_EQ(got, Bytes(300, 7));
  Reopen();
  ASSERT_TRUE(Get(l, &got));
  EXPECT_EQ(got, Bytes(2 << 20, 8));
}

TEST_F(ElementApiTest, TheCacheSizeIsASettingChosenFromTheMachineByDefault) {
  int32_t automatic = 0;
  const int32_t mb = ffSetElementCacheMb(&automatic);
  EXPECT_GE(mb, 64);
  EXPECT_LE(mb, 4096);
  EXPECT_EQ(static_cast<size_t>(mb), vaultrin::ElementCache::MachineLimit() >> 20);
  EXPECT_EQ(ffSetElementCacheMb(nullptr), mb);

  std::vector<uint32_t> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(Put(Bytes(10000, static_cast<uint32_t>(i))));
  std::vector<uint8_t> got;
  for (uint32_t id : ids) ASSERT_TRUE(Get(id, &got));
  EXPECT_EQ(vaultrin::testing::CachedElements(), 300u);  // 3 MB: all of them stay

  // One megabyte: what no longer fits leaves at once, and reads keep within it.
  const int32_t one = 1;
  EXPECT_EQ(ffSetElementCacheMb(&one), 1);
  const size_t fit = (size_t{1} << 20) / (10000 + vaultrin::ElementCache::kEntryOverhead);
  EXPECT_LE(vaultrin::testing::CachedElements(), fit);
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(Get(ids[i], &got));
    EXPECT_EQ(got, Bytes(10000, static_cast<uint32_t>(i)));
  }
  EXPECT_LE(vaultrin::testing::CachedElements(), fit);
  EXPECT_GE(vaultrin::testing::CachedElements(), fit / 2);
  ffSetElementCacheMb(&automatic);
}

// However large the setting, the cache holds no more memory than the file it copies needs:
// every element read stays, and the memory follows the file as it grows.
TEST_F(ElementApiTest, TheCacheTakesNoMoreMemoryThanTheFileHolds) {
  int32_t automatic = 0;
  const int32_t mb = ffSetElementCacheMb(&automatic);
  ASSERT_GE(mb, 64);
  std::vector<uint32_t> ids;
  std::vector<uint8_t> got;
  const auto fileBytes = [] {
    uint32_t size = 0;
    ffProGetFileSize(&size);
    return static_cast<size_t>(size);
  };
  struct Step {
    size_t elements, bytes;
  } steps[] = {{40, 30}, {200, 5000}, {30, 60000}, {2000, 200}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.elements) + " elements of " + std::to_string(step.bytes) + " bytes");
    for (size_t i = 0; i < step.elements; ++i)
      ids.push_back(Put(Bytes(step.bytes, static_cast<uint32_t>(ids.size()))));
    for (int round = 0; round < 2; ++round)
      for (size_t i = 0; i < ids.size(); ++i) ASSERT_TRUE(Get(ids[i], &got));
    EXPECT_EQ(vaultrin::testing::CachedElements(), ids.size());
    EXPECT_LE(vaultrin::testing::CachedBytes(), fileBytes() + fileBytes() / 4 + (size_t{64} << 10));
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(Get(ids[i], &got));
    ASSERT_EQ(got.size(), i < 40 ? 30u : i < 240 ? 5000u : i < 270 ? 60000u : 200u);
  }
}

TEST_F(ElementApiTest, WithoutALockBeginsNeverWaitOrAsk) {
  const int32_t id = static_cast<int32_t>(Put(Bytes(10, 1)));
  int32_t ok = 0;
  ffReadElBegin(&id, &ok);  // holds "the lock" until its end
  ASSERT_EQ(ok, 1);
  EXPECT_NE(Put(Bytes(5, 2)), 0u);  // nested call: no lock exists, nothing waits
  ffReadElEnd();
  EXPECT_TRUE(msgs_->boxes.empty());
}

class LockTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    vaultrin::testing::SetLockClock(&clock_);  // each reading moves 10 s on
    ffSyncOn();
  }
  void TearDown() override {
    ffSyncOff();
    StoreFixture::TearDown();
  }
  qen::os::ManualClock clock_{std::chrono::seconds(10)};
};

TEST_F(LockTest, AnsweringNoCancelsTheCall) {
  const int32_t id = static_cast<int32_t>(Put(Bytes(10, 1)));
  int32_t ok = 0;
  ffReadElBegin(&id, &ok);  // the lock stays held
  ASSERT_EQ(ok, 1);

  msgs_->answers = {7};
  EXPECT_EQ(ffCreateElBegin(), 0);
  ASSERT_EQ(msgs_->boxes.size(), 1u);
  EXPECT_EQ(msgs_->boxes[0].title, "TIMEOUT");
  EXPECT_EQ(msgs_->boxes[0].style, 36);
  EXPECT_NE(msgs_->boxes[0].text.find("Database is blocked."), std::string::npos);
  int32_t nid = -1;
  EXPECT_EQ(ffCreateElEnd(&nid), 0);  // the end of a failed begin fails
  EXPECT_EQ(nid, 0);

  msgs_->answers = {6, 7};  // Yes waits again, then No
  EXPECT_EQ(ffUpdateElBegin(), 0);
  EXPECT_EQ(ffUpdateElEnd(&id), 0);
  EXPECT_EQ(msgs_->boxes.size(), 3u);
  EXPECT_EQ(ffDeleteEl(&id), 0);

  ffReadElEnd();
  EXPECT_EQ(storetest::NextId(), 2u);  // nothing was created
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(static_cast<uint32_t>(id), &got));
  EXPECT_EQ(got, Bytes(10, 1));
}

TEST_F(LockTest, FailedReadDoesNotKeepTheLock) {
  int32_t missing = 50, ok = 1;
  ffReadElBegin(&missing, &ok);
  EXPECT_EQ(ok, 0);
  msgs_->boxes.clear();
  EXPECT_NE(Put(Bytes(5, 1)), 0u);  // would time out if the failed read held the lock
  EXPECT_TRUE(msgs_->boxes.empty());
  ffReadElEnd();  // harmless after a failed read: it must not free someone else's lock
  int32_t id = 1;
  ffReadElBegin(&id, &ok);
  ASSERT_EQ(ok, 1);
  ffReadElEnd();
  ffReadElEnd();
  EXPECT_TRUE(msgs_->boxes.empty());
}

TEST_F(LockTest, AWaiterGetsTheLockWhenItIsReleased) {
  vaultrin::testing::SetLockClock(nullptr);  // real time; the wait ends by release, not time-out
  const int32_t id = static_cast<int32_t>(Put(Bytes(10, 1)));
  int32_t ok = 0;
  ffReadElBegin(&id, &ok);
  ASSERT_EQ(ok, 1);
  std::atomic<bool> done{false};
  std::thread other([&] {
    ffTestSpeed(&id, &id);  // takes and releases the lock
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  ffReadElEnd();
  other.join();
  EXPECT_TRUE(done.load());
  EXPECT_TRUE(msgs_->boxes.empty());
}

// The developer's check of far positions: a file past 3,000,000,000 bytes is read there and
// its length told in full; a shorter one tells where reading ends; a missing file shows
// nothing. The file is never changed.
TEST_F(ElementApiTest, TheFarPositionCheckTellsTheLengthAndWhereReadingReaches) {
  const struct {
    uint64_t length;  // 0: no file
    const char* reached;
  } cases[] = {{5000000000ULL, "3000000000"}, {2000000000ULL, "2000000000"}, {0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    msgs_->boxes.clear();
    const std::string path = (dir_ / "far.bin").string();
    std::filesystem::remove(path);
    if (c.length > 0) {
      std::ofstream(path, std::ios::binary).put('x');
      std::filesystem::resize_file(path, c.length);  // sparse: no room taken
    }
    EXPECT_EQ(ffTest(path.c_str()), c.length > 0 ? 1 : 0);
    if (c.length == 0) {
      EXPECT_TRUE(msgs_->boxes.empty());
      continue;
    }
    const std::string texts[] = {"File Size:" + std::to_string(c.length), "Pointer: 3000000000",
                                 std::string("Pointer Res: ") + c.reached};
    ASSERT_EQ(msgs_->boxes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(msgs_->boxes[i].text, texts[i]);
      EXPECT_EQ(msgs_->boxes[i].title, texts[i]);
      EXPECT_EQ(msgs_->boxes[i].style, 0);
    }
    EXPECT_EQ(std::filesystem::file_size(path), c.length);
  }
  EXPECT_EQ(ffTest(nullptr), 0);
}

TEST_F(ElementApiTest, DiagnosticLogLines) {
  const std::string log = (dir_ / "trace.log").string();
  ASSERT_EQ(ffLogCreate(log.c_str()), 1);
  const uint32_t a = Put({1, 2, 3});
  ASSERT_TRUE(Update(a, {4, 5, 6}));
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(a, &got));
  ffLogClose();
  std::ifstream in(log, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  EXPECT_NE(text.find("+flCreateEl: ID:1 Addr:9393, Size:3\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ffUpdateElBegin\r\n"), std::string::npos);
  EXPECT_NE(text.find("*flUpdateEl: ID:1 Addr:9393, Size:3, Next:0\r\n"), std::string::npos);
  EXPECT_NE(text.find("ffReadElBegin1 0:id=1\r\n"), std::string::npos);
  EXPECT_NE(text.find("ffReadElBegin2 0:sz=3 CheckSum="), std::string::npos);
  EXPECT_NE(text.find("ffUpdateElEnd -sync permit: 1\r\n"), std::string::npos);
}

}  // namespace
