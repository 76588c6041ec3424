// A list of ids shared by its copies until one changes: every change gives the changer what
// a vector would hold, and leaves every other copy as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/shared_id_list.h"

namespace qen::test {
namespace {

TEST(SharedIdListTest, AChangeActsAsOnAVectorAndLeavesEveryOtherCopyAsItWas) {
  struct Case {
    const char* name;
    std::function<void(SharedIdList&)> change;
    std::function<void(std::vector<int32_t>&)> model;
  };
  const std::vector<Case> cases = {
      {"push_back", [](SharedIdList& l) { l.push_back(9); }, [](std::vector<int32_t>& v) { v.push_back(9); }},
      {"pop_back", [](SharedIdList& l) { l.pop_back(); }, [](std::vector<int32_t>& v) { v.pop_back(); }},
      // The place comes from the list before it is made its own.
      {"erase at an iterator", [](SharedIdList& l) { l.erase(l.begin() + 2); },
       [](std::vector<int32_t>& v) { v.erase(v.begin() + 2); }},
      {"insert at an iterator",
       [](SharedIdList& l) {
         const std::vector<int32_t> more = {7, 8};
         l.insert(l.begin() + 1, more.begin(), more.end());
       },
       [](std::vector<int32_t>& v) { v.insert(v.begin() + 1, {7, 8}); }},
      {"set", [](SharedIdList& l) { l.set(0, 42); }, [](std::vector<int32_t>& v) { v[0] = 42; }},
      {"resize smaller", [](SharedIdList& l) { l.resize(2); }, [](std::vector<int32_t>& v) { v.resize(2); }},
      {"resize larger", [](SharedIdList& l) { l.resize(7); }, [](std::vector<int32_t>& v) { v.resize(7); }},
      {"assign a count (not taken for iterators)", [](SharedIdList& l) { l.assign(3, 0); },
       [](std::vector<int32_t>& v) { v.assign(3, 0); }},
      {"clear", [](SharedIdList& l) { l.clear(); }, [](std::vector<int32_t>& v) { v.clear(); }},
      {"edited in place", [](SharedIdList& l) { l.Edit()[4] = -1; }, [](std::vector<int32_t>& v) { v[4] = -1; }},
  };
  const std::vector<int32_t> start = {10, 11, 12, 13, 14};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool shared : {false, true}) {
      SharedIdList list(start);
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
      if (shared) {
        EXPECT_EQ(copy.Ids(), start);
        EXPECT_FALSE(copy.SharesWith(list));
        EXPECT_EQ(before, start);  // still held by the copy
        EXPECT_EQ(copy.data(), entries);
      }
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
}  // namespace qen::test
