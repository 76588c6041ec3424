// The element cache on its own: what it hands back is always the bytes last put for the id,
// it keeps within its bound, and elements that were read survive a long walk.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "element_cache.h"

namespace element_cache_test_detail {

using vaultrin::ElementCache;

std::vector<uint8_t> Filled(size_t n, uint32_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return b;
}

std::vector<uint8_t> CachedCopy(ElementCache& c, uint32_t id, bool touch = true) {
  const ElementCache::View v = c.Find(id, touch);
  return v ? std::vector<uint8_t>(v.data, v.data + v.size) : std::vector<uint8_t>{0xEE};
}

// Random puts, drops, reads and limit changes against a plain map: a hit always gives the
// latest bytes, a dropped id never comes back, count() and bytes() stay true and bounded.
TEST(ElementCacheTest, AgreesWithAPlainMapUnderEvictionWithinItsBound) {
  for (const size_t limit : {size_t{4096}, size_t{20000}, size_t{300000}}) {
    ElementCache cache(limit);
    std::map<uint32_t, std::vector<uint8_t>> truth;
    std::mt19937 rng(static_cast<uint32_t>(limit));
    uint32_t last_put = 0;
    for (int step = 0; step < 20000; ++step) {
      const uint32_t id = rng() % 400;
      const int what = static_cast<int>(rng() % 10);
      if (what < 5) {
        const size_t n = (rng() % 8 == 0) ? rng() % (limit / 4) : rng() % 120;  // now and then a large one
        const std::vector<uint8_t> b = Filled(n, static_cast<uint32_t>(step));
        cache.Put(id, b.data(), b.size());
        truth[id] = b;
        last_put = id;
      } else if (what < 6) {
        // Now and then the entry just put goes at once (its room is taken back).
        const uint32_t gone = rng() % 2 == 0 ? id : last_put;
        cache.Drop(gone);
        truth.erase(gone);
        ASSERT_FALSE(cache.Contains(gone));
      } else if (what < 9) {
        const bool touch = what == 6;
        if (cache.Contains(id)) {
          ASSERT_TRUE(truth.count(id)) << "a dropped id came back: " << id;
          ASSERT_EQ(CachedCopy(cache, id, touch), truth[id]) << "id " << id << " step " << step;
        }
      } else if (step % 500 == 0) {
        cache.SetLimit(limit / 2);
        cache.SetLimit(limit);
      }
      ASSERT_LE(cache.bytes(), cache.limit()) << "step " << step;
    }
    size_t present = 0;
    for (uint32_t id = 0; id < 400; ++id) {
      if (!cache.Contains(id)) continue;
      ++present;
      ASSERT_EQ(CachedCopy(cache, id), truth[id]);
    }
    EXPECT_EQ(cache.count(), present);
    EXPECT_GT(present, 0u);
  }
}

// A walk that reads each element and rewrites it at once (each copy put, then dropped by the
// rewrite) takes no more room than one copy: what was cached before it stays, however long
// the walk, and every entry still gives its own bytes.
TEST(ElementCacheTest, CopiesDroppedAsSoonAsTheyArePutCrowdOutNothing) {
  ElementCache cache(200000);
  std::map<uint32_t, std::vector<uint8_t>> kept;
  for (uint32_t id = 1; id <= 100; ++id) {
    kept[id] = Filled(300, id);
    cache.Put(id, kept[id].data(), kept[id].size());
  }
  for (uint32_t k = 0; k < 20000; ++k) {  // 20,000 copies of 250 bytes: 25 times the bound
    const uint32_t id = 1000 + k % 5000;
    const std::vector<uint8_t> b = Filled(250, k);
    cache.Put(id, b.data(), b.size());
    ASSERT_EQ(CachedCopy(cache, id, false), b);
    cache.Drop(id);
    ASSERT_FALSE(cache.Contains(id));
  }
  for (const auto& [id, bytes] : kept) {
    ASSERT_TRUE(cache.Contains(id)) << id;
    EXPECT_EQ(CachedCopy(cache, id), bytes) << id;
  }
  // A copy dropped while a later one stands after it keeps its room until its block leaves;
  // the later one is whole.
  const std::vector<uint8_t> a = Filled(250, 7), b = Filled(260, 8);
  cache.Put(50000, a.data(), a.size());
  cache.Put(50001, b.data(), b.size());
  cache.Drop(50000);
  EXPECT_EQ(CachedCopy(cache, 50001), b);
  EXPECT_EQ(cache.count(), kept.size() + 1);
}

TEST(ElementCacheTest, ElementsReadSinceTheyWereStoredOutliveALongWalk) {
  ElementCache cache(size_t{1} << 20);
  const std::vector<uint8_t> kept = Filled(100, 1), passing = Filled(100, 2);
  cache.Put(1, kept.data(), kept.size());
  cache.Put(2, passing.data(), passing.size());
  ASSERT_TRUE(cache.Find(1));  // read: marked
  // A walk through several times what the cache holds, read without marking as a walk reads.
  for (uint32_t id = 10; id < 30000; ++id) {
    const std::vector<uint8_t> b = Filled(100, id);
    cache.Put(id, b.data(), b.size());
    ASSERT_TRUE(cache.Find(id, false));
    if (id % 1000 == 0) {
      ASSERT_TRUE(cache.Find(1));  // still in use now and then
    }
  }
  EXPECT_EQ(CachedCopy(cache, 1), kept);
  EXPECT_FALSE(cache.Contains(2));
  EXPECT_LE(cache.bytes(), cache.limit());
  EXPECT_LT(cache.count(), 15000u);
}

TEST(ElementCacheTest, RefusesWhatWouldCrowdOutEverythingElse) {
  ElementCache cache(100000);
  const std::vector<uint8_t> small = Filled(10, 1), huge = Filled(30000, 2);
  cache.Put(7, small.data(), small.size());
  cache.Put(7, huge.data(), huge.size());  // above a quarter of the bound: not kept, and the old copy goes
  EXPECT_FALSE(cache.Contains(7));
  cache.Put(ElementCache::kMaxCachedId, small.data(), small.size());
  EXPECT_FALSE(cache.Contains(ElementCache::kMaxCachedId));
  // However large the bound, an element of more than a megabyte (a large folder's list) is
  // not kept, and the copy of its earlier value goes; one of a megabyte is.
  ElementCache large(size_t{256} << 20);
  const std::vector<uint8_t> list = Filled(ElementCache::kMaxEntryBytes, 3);
  const std::vector<uint8_t> longer = Filled(ElementCache::kMaxEntryBytes + 1, 4);
  large.Put(9, list.data(), list.size());
  EXPECT_EQ(CachedCopy(large, 9), list);
  large.Put(9, longer.data(), longer.size());
  EXPECT_FALSE(large.Contains(9));
  EXPECT_EQ(large.PutSpace(10, longer.size()), nullptr);
  const std::vector<uint8_t> empty;
  cache.Put(8, empty.data(), 0);  // an element of no bytes is an entry too
  ASSERT_TRUE(cache.Contains(8));
  EXPECT_EQ(cache.Find(8).size, 0u);
  cache.Clear();
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

// Opening a database reads a few small elements: a large cache starts with a small block,
// so that opening does not map in megabytes; the blocks after it grow with what the cache
// holds (a query's few thousand matches take about their own size) up to the full size.
TEST(ElementCacheTest, ALargeCacheStartsSmall) {
  ElementCache cache(size_t{1} << 30);
  const std::vector<uint8_t> b = Filled(100, 1);
  cache.Put(1, b.data(), b.size());
  EXPECT_LE(cache.bytes(), size_t{256} << 10);
  uint32_t id = 2;
  for (; id < 5000; ++id) cache.Put(id, b.data(), b.size());
  EXPECT_LE(cache.bytes(), 2 * 5000 * (b.size() + ElementCache::kEntryOverhead));
  for (; id < 60'000; ++id) cache.Put(id, b.data(), b.size());
  EXPECT_GE(cache.bytes(), size_t{4} << 20);
  EXPECT_EQ(CachedCopy(cache, 1), b);
  EXPECT_EQ(CachedCopy(cache, 59'999), b);
}

// A query's matches: a few ids out of every hundred, over a million ids, and ids at the
// edges of the table. Each reads back its own bytes, a dropped one is gone without taking
// its neighbours, and the bookkeeping grows with the entries rather than with the ids they
// spread over (a table with a place for every id up to the highest takes 40 MB here).
TEST(ElementCacheTest, EntriesSpreadThinlyOverManyIdsTakeMemoryForThemselvesOnly) {
  ElementCache cache(size_t{1} << 30);
  std::map<uint32_t, std::vector<uint8_t>> truth;
  for (uint32_t id = 3; id < 1'000'000; id += 75) truth[id] = Filled(20 + id % 60, id);
  for (const uint32_t id : {0u, 15u, 16u, 17u, 4095u, 65535u, 65536u, ElementCache::kMaxCachedId - 1})
    truth[id] = Filled(9, id);
  size_t data = 0;
  for (const auto& [id, b] : truth) {
    cache.Put(id, b.data(), b.size());
    data += b.size() + 8;
  }
  EXPECT_EQ(cache.count(), truth.size());
  EXPECT_LT(cache.bytes(), data + (size_t{8} << 20));  // a 4 MB block among them
  for (const uint32_t gone : {16u, 65536u, 3u + 75u * 100u}) {
    cache.Drop(gone);
    truth.erase(gone);
    EXPECT_FALSE(cache.Contains(gone));
  }
  for (const auto& [id, b] : truth) ASSERT_EQ(CachedCopy(cache, id), b) << "id " << id;
  EXPECT_FALSE(cache.Contains(4));
  EXPECT_FALSE(cache.Contains(ElementCache::kMaxCachedId - 2));
  EXPECT_EQ(cache.count(), truth.size());
}

}  // namespace element_cache_test_detail
