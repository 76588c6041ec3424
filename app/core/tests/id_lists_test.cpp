#include "app/core/id_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

#include "app/core/conversions/number_text.h"

namespace qen {
namespace id_lists_test {

TEST(IdListTest, AddRemoveHas) {
  std::string l;
  EXPECT_TRUE(IdListAdd(l, 7));
  EXPECT_EQ(l, "7");
  EXPECT_TRUE(IdListAdd(l, 12));
  EXPECT_EQ(l, "7 12");
  EXPECT_FALSE(IdListAdd(l, 7));
  EXPECT_EQ(l, "7 12");

  std::string r = "11 1 21";
  IdListRemove(r, 1);
  EXPECT_EQ(r, "11 21");
  IdListRemove(r, 5);
  EXPECT_EQ(r, "11 21");
  IdListRemove(r, 11);
  EXPECT_EQ(r, "21");
  IdListRemove(r, 21);
  EXPECT_EQ(r, "");

  EXPECT_FALSE(IdListHas("11 21", 1));
  EXPECT_TRUE(IdListHas("11 21", 21));
  EXPECT_TRUE(IdListHas("-3 4", -3));
}

TEST(IdListTest, SplitCountJoin) {
  std::vector<int32_t> ids;
  EXPECT_EQ(IdListSplit("", ids), 0);
  EXPECT_EQ(ids.size(), 2u);
  EXPECT_EQ(IdListSplit("42", ids), 1);
  EXPECT_EQ(ids[0], 42);
  EXPECT_EQ(IdListSplit("12 7 30", ids), 3);
  EXPECT_EQ(ids, (std::vector<int32_t>{12, 7, 30}));
  EXPECT_EQ(IdListSplit("1  2", ids), 3);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 0, 2}));
  EXPECT_EQ(IdListSplit("x 2,5 3,5", ids), 3);
  EXPECT_EQ(ids, (std::vector<int32_t>{0, 2, 4}));
  EXPECT_THROW(IdListSplit("1 99999999999", ids), OverflowError);

  EXPECT_EQ(IdListCount(""), 0);
  EXPECT_EQ(IdListCount("1  2"), 3);
  EXPECT_EQ(IdListCount("5"), 1);

  EXPECT_EQ(IdListJoin({12, 7, 30}, 2), "12 7");
  EXPECT_EQ(IdListJoin({12, 7, 30}, 9), "12 7 30");
  EXPECT_EQ(IdListJoin({}, 0), "");
  EXPECT_EQ(IdListJoinOrdered({12, 7, 30}, 3, {2, 0, 1}), "30 12 7");
  EXPECT_EQ(IdListJoinOrdered({12, 7, 30}, 3, {2, 9, 1}), "30 7");
}

TEST(IdListTest, JoinSplitRoundTrip) {
  std::mt19937 rng(11);
  std::vector<int32_t> ids(500);
  for (auto& id : ids) id = static_cast<int32_t>(rng());
  std::vector<int32_t> back;
  EXPECT_EQ(IdListSplit(IdListJoin(ids), back), 500);
  EXPECT_EQ(back, ids);
}

TEST(IdMapTest, ShuffledKeysAgainstModel) {
  for (int n : {3000, 20000}) {
    IdMap map;
    std::vector<int32_t> keys(static_cast<size_t>(n));
    std::iota(keys.begin(), keys.end(), 1);
    std::shuffle(keys.begin(), keys.end(), std::mt19937(n));
    for (int32_t k : keys) map.Set(k, k * 3);
    for (int32_t k = 1; k <= n; ++k) ASSERT_EQ(map.Get(k), k * 3) << k;
    EXPECT_EQ(map.Get(n + 1), -1);
    EXPECT_EQ(map.Get(0), -1);
    EXPECT_EQ(map.Get(-5), -1);
    EXPECT_GT(map.BucketCount(), 1u);
  }
}

TEST(IdMapTest, SetWhereTouchesOnlyStoredKeysThatHold) {
  IdMap map;
  map.SetWhere([](int32_t) { return true; }, 9);  // a cleared map stays as it was
  EXPECT_EQ(map.Get(0), 0);
  for (int32_t k = 1; k <= 3000; ++k) map.Set(k * 2, k);  // several buckets
  map.SetWhere([](int32_t k) { return k % 3 == 0 || k > 1000000; }, -1);
  for (int32_t k = 1; k <= 3000; ++k) ASSERT_EQ(map.Get(k * 2), (k * 2) % 3 == 0 ? -1 : k) << k;
  EXPECT_EQ(map.Get(3), -1);  // never stored: still absent
  EXPECT_EQ(map.Get(2000001), -1);
}

// Forgetting a key (-1) of a map that never held it takes no room: a million keys said to be
// unknown leave the map as small as it was, and a stored key set to -1 reads as absent.
TEST(IdMapTest, UnknownForAKeyNeverStoredTakesNoPair) {
  IdMap map;
  for (int32_t k = 1; k <= 3000; ++k) map.Set(k * 2, k);
  auto pairs = [&map] {
    size_t n = 0;
    map.ForEach([&n](int32_t, int32_t) { ++n; });
    return n;
  };
  const size_t stored = pairs();
  for (int32_t k = 1; k <= 1000000; k += 2) map.Set(k, -1);
  EXPECT_EQ(pairs(), stored);
  EXPECT_EQ(map.Get(7), -1);
  map.Set(8, -1);
  EXPECT_EQ(map.Get(8), -1);
  EXPECT_EQ(map.Get(10), 5);
  EXPECT_EQ(pairs(), stored);  // the stored key keeps its pair, now -1
}

TEST(IdMapTest, RandomKeysOverwritesAndClear) {
  std::mt19937 rng(5);
  IdMap map;
  std::map<int32_t, int32_t> model;
  for (int i = 0; i < 8000; ++i) {
    int32_t k = static_cast<int32_t>(rng() % 5000) - 2500;
    int32_t v = static_cast<int32_t>(rng());
    map.Set(k, v);
    model[k] = v;
  }
  for (const auto& [k, v] : model) ASSERT_EQ(map.Get(k), v);
  // Ascending insertion fills the last bucket and moves 512 pairs on each split.
  IdMap asc;
  for (int32_t k = 0; k < 1026; ++k) asc.Set(k, k);
  ASSERT_EQ(asc.BucketCount(), 2u);
  EXPECT_EQ(asc.BucketSize(0), 1026u - 512u);
  EXPECT_EQ(asc.BucketSize(1), 512u);

  map.Set(17, 1);
  map.Set(17, 2);
  EXPECT_EQ(map.Get(17), 2);

  map.Clear();
  EXPECT_EQ(map.Get(0), 0);
  EXPECT_EQ(map.Get(17), -1);
  map.Set(9, 90);
  EXPECT_EQ(map.Get(0), -1);
  EXPECT_EQ(map.Get(9), 90);
}

}  // namespace
}  // namespace qen
