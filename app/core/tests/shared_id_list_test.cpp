// A list of ids shared by its copies until one changes: every change gives the changer what
// a vector would hold, and leaves every other copy as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/core/shared_id_list.h"

namespace qen::test {
namespace {

// Each change also keeps what the list knows of its rising front true: `front` is what the
// list claims after the change when it had learnt its front (all five) before it.
TEST(SharedIdListTest, AChangeActsAsOnAVectorAndLeavesEveryOtherCopyAsItWas) {
  struct Case {
    const char* name;
    std::function<void(SharedIdList&)> change;
    std::function<void(std::vector<int32_t>&)> model;
    size_t front;
  };
  const std::vector<Case> cases = {
      {"push_back", [](SharedIdList& l) { l.push_back(9); }, [](std::vector<int32_t>& v) { v.push_back(9); }, 5},
      {"pop_back", [](SharedIdList& l) { l.pop_back(); }, [](std::vector<int32_t>& v) { v.pop_back(); }, 4},
      // The place comes from the list before it is made its own.
      {"erase at an iterator", [](SharedIdList& l) { l.erase(l.begin() + 2); },
       [](std::vector<int32_t>& v) { v.erase(v.begin() + 2); }, 4},
      {"erase places", [](SharedIdList& l) { l.ErasePlaces({0, 2, 4}); },
       [](std::vector<int32_t>& v) { v = {11, 13}; }, 2},
      {"insert at an iterator",
       [](SharedIdList& l) {
         const std::vector<int32_t> more = {7, 8};
         l.insert(l.begin() + 1, more.begin(), more.end());
       },
       [](std::vector<int32_t>& v) { v.insert(v.begin() + 1, {7, 8}); }, 1},
      {"set", [](SharedIdList& l) { l.set(3, 42); }, [](std::vector<int32_t>& v) { v[3] = 42; }, 3},
      {"resize smaller", [](SharedIdList& l) { l.resize(2); }, [](std::vector<int32_t>& v) { v.resize(2); }, 2},
      {"resize larger", [](SharedIdList& l) { l.resize(7); }, [](std::vector<int32_t>& v) { v.resize(7); }, 5},
      {"assign a count (not taken for iterators)", [](SharedIdList& l) { l.assign(3, 0); },
       [](std::vector<int32_t>& v) { v.assign(3, 0); }, 1},
      {"clear", [](SharedIdList& l) { l.clear(); }, [](std::vector<int32_t>& v) { v.clear(); }, 0},
      // Entries handed out for changing are learnt afresh.
      {"edited in place", [](SharedIdList& l) { l.Edit()[4] = -1; }, [](std::vector<int32_t>& v) { v[4] = -1; }, 4},
      {"refilled", [](SharedIdList& l) { l.Refill() = {3, 2, 1}; }, [](std::vector<int32_t>& v) { v = {3, 2, 1}; },
       1},
  };
  const std::vector<int32_t> start = {10, 11, 12, 13, 14};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool shared : {false, true}) {
      SharedIdList list(start);
      ASSERT_EQ(list.RisingFront(), start.size());
      SharedIdList copy;
      if (shared) {
        copy = list;
        EXPECT_TRUE(copy.SharesWith(list));
      }
      const std::vector<int32_t>& before = list;  // the entries as shared until now
      const int32_t* entries = list.data();
      std::vector<int32_t> want = start;
      c.change(list);
      c.model(want);
      EXPECT_EQ(list.Ids(), want) << "shared " << shared;
      EXPECT_EQ(list.size(), want.size());
      EXPECT_EQ(list.empty(), want.empty());
      EXPECT_EQ(list.RisingFront(), c.front) << "shared " << shared;
      if (shared) {
        EXPECT_EQ(copy.Ids(), start);
        EXPECT_FALSE(copy.SharesWith(list));
        EXPECT_EQ(before, start);  // still held by the copy
        EXPECT_EQ(copy.data(), entries);
        EXPECT_EQ(copy.RisingFront(), start.size());
      }
    }
  }
}

// The rising front learnt by its pass, wherever the list first falls or holds an id twice,
// including a fall in the middle of the pass's blocks and at their edges.
TEST(SharedIdListTest, TheRisingFrontEndsWhereTheListFirstFallsOrRepeats) {
  const auto rising = [](int32_t n) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) v[static_cast<size_t>(k)] = 3 * k - 50;
    return v;
  };
  EXPECT_EQ(SharedIdList().RisingFront(), 0u);
  EXPECT_EQ(SharedIdList({7}).RisingFront(), 1u);
  EXPECT_EQ(SharedIdList({7, 7}).RisingFront(), 1u);
  EXPECT_EQ(SharedIdList({9, 3, 4, 5}).RisingFront(), 1u);
  for (const int32_t n : {2, 63, 64, 65, 129, 1000}) {
    EXPECT_EQ(SharedIdList(rising(n)).RisingFront(), static_cast<size_t>(n)) << n;
    for (const int32_t at : {1, 63, 64, 65, 128, 500, 999}) {
      if (at >= n) continue;
      std::vector<int32_t> fall = rising(n), repeat = rising(n);
      fall[static_cast<size_t>(at)] = fall[static_cast<size_t>(at) - 1] - 1;
      repeat[static_cast<size_t>(at)] = repeat[static_cast<size_t>(at) - 1];
      EXPECT_EQ(SharedIdList(fall).RisingFront(), static_cast<size_t>(at)) << n << " falls at " << at;
      EXPECT_EQ(SharedIdList(repeat).RisingFront(), static_cast<size_t>(at)) << n << " repeats at " << at;
    }
  }
}

TEST(SharedIdListTest, CopiesShareTheirEntriesAndCompareByThem) {
  const SharedIdList a(std::vector<int32_t>{1, 2, 3});
  const SharedIdList b = a;
  const SharedIdList c = {1, 2, 3};
  EXPECT_TRUE(b.SharesWith(a));
  EXPECT_EQ(b.data(), a.data());
  EXPECT_FALSE(c.SharesWith(a));
  EXPECT_EQ(c, a);
  EXPECT_EQ(a, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_FALSE(SharedIdList{}.SharesWith(SharedIdList{}));
  EXPECT_EQ(SharedIdList{}, SharedIdList(std::vector<int32_t>{}));
  // The walk over a copy is untouched by changes of the list it was taken from.
  SharedIdList walked = {5, 6, 7, 8};
  const SharedIdList snapshot = walked;
  std::vector<int32_t> seen;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    seen.push_back(*it);
    walked.erase(walked.end() - 1);
    walked.push_back(100 + *it);  // each change may move the changed list's entries
    walked.reserve(walked.size() * 4);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{8, 7, 6, 5}));
  EXPECT_EQ(snapshot, (std::vector<int32_t>{5, 6, 7, 8}));
  EXPECT_EQ(walked, (std::vector<int32_t>{5, 6, 7, 105}));
}

TEST(SharedIdListTest, TakeMovesTheEntriesOutOnlyWhenNoOtherCopyHoldsThem) {
  SharedIdList own = {1, 2};
  const int32_t* entries = own.data();
  std::vector<int32_t> taken = own.Take();
  EXPECT_EQ(taken, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(taken.data(), entries);  // moved, not copied
  EXPECT_TRUE(own.empty());

  SharedIdList held = {3, 4};
  const SharedIdList other = held;
  taken = held.Take();
  EXPECT_EQ(taken, (std::vector<int32_t>{3, 4}));
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(other, (std::vector<int32_t>{3, 4}));
}

}  // namespace
// A large list changed while another copy holds it is copied into the room of a large list
// let go before, when that room fits: the copy holds exactly its own entries (nothing of what
// the room held before), and a room far too large or too small is not used.
TEST(SharedIdListTest, ALargeChangedCopyTakesTheRoomOfALargeListLetGoAndHoldsOnlyItsEntries) {
  const size_t large = LargeIdRoom::kLeast + 1000;
  auto numbered = [](size_t n, int32_t from) {
    std::vector<int32_t> v(n);
    for (size_t k = 0; k < n; ++k) v[k] = from + static_cast<int32_t>(k);
    return v;
  };
  struct Case {
    const char* name;
    size_t letGo;   // entries of the list let go first (0: none)
    size_t listed;  // entries of the list changed
    bool reused;
  };
  const Case cases[] = {
      {"a room that fits", large + 500, large, true},
      {"a room too small", large - 2000, large, false},
      {"a room more than twice the list", 2 * large + 10, large, false},
      {"a list below the least kept", large, LargeIdRoom::kLeast / 2, false},
      {"no room kept", 0, large, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LargeIdRoom::Release();  // no room left over from an earlier case
    const int32_t* room = nullptr;
    if (c.letGo > 0) {
      SharedIdList gone(numbered(c.letGo, 1 << 24));
      room = gone.data();
    }
    SharedIdList filed(numbered(c.listed, 1));
    SharedIdList changed = filed;
    changed.ErasePlaces({0, 7, static_cast<int32_t>(c.listed) - 1});
    std::vector<int32_t> expected = numbered(c.listed, 1);
    expected.erase(expected.end() - 1);
    expected.erase(expected.begin() + 7);
    expected.erase(expected.begin());
    EXPECT_TRUE(changed == expected);
    EXPECT_EQ(filed.size(), c.listed);
    EXPECT_EQ(filed[0], 1);
    EXPECT_EQ(changed.data() == room, c.reused);
    // A copy made its own by a change at one place takes the room the same way.
    SharedIdList again = changed;
    filed = SharedIdList();
    changed = SharedIdList();  // lets its room go: "again" holds the entries alone now
    SharedIdList copy = again;
    copy.set(3, -5);
    EXPECT_EQ(copy[3], -5);
    EXPECT_EQ(again[3], expected[3]);
    EXPECT_TRUE(std::equal(copy.begin() + 4, copy.end(), expected.begin() + 4));
  }
}

}  // namespace qen::test
