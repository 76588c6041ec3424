// Taking the last entries of removed ids out of a folder's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/engine/id_marks.h"

namespace qen::test {
namespace {

// One removal after another, each taking the id's last entry.
std::vector<int32_t> OneByOne(std::vector<int32_t> list, const std::vector<int32_t>& ids) {
  for (int32_t id : ids) {
    const auto last = std::find(list.rbegin(), list.rend(), id);
    if (last != list.rend()) list.erase(std::next(last).base());
  }
  return list;
}

// The roads of the batch removal. A list that loses every entry is let go of whole; another
// loses its entries in place (a list of its own) or is copied without them (a list another
// holder shares), from the places found of the marked ids' last entries: by a pass over the
// whole list, or in a folder's list by halving in its rising front (learnt first, or before
// the removal when `learnt`) and a pass over the rest.
enum class Road { kOwnVector, kCopiedVector, kOwnList, kSharedList, kLearntList };
std::vector<int32_t> AtOnce(std::vector<int32_t> list, const std::vector<int32_t>& ids, Road road) {
  IdMarks marks = IdMarks::Of(ids);
  if (EveryEntryMarkedOnce(list, marks)) return {};
  if (road == Road::kOwnVector) {
    CloseUpPlaces(list, LastEntryPlaces(list, marks));
    return list;
  }
  if (road == Road::kCopiedVector) {
    const std::vector<int32_t> at = LastEntryPlaces(list, marks);
    EXPECT_TRUE(std::adjacent_find(at.begin(), at.end(), std::greater_equal<int32_t>()) == at.end());
    return ListWithout(list, at);
  }
  SharedIdList folder(list);
  const SharedIdList holder = road == Road::kSharedList ? folder : SharedIdList();
  if (road == Road::kLearntList) folder.RisingFront();
  const std::vector<int32_t> at = LastEntryPlaces(folder, marks);
  EXPECT_TRUE(std::adjacent_find(at.begin(), at.end(), std::greater_equal<int32_t>()) == at.end());
  EXPECT_TRUE(marks.empty() || std::none_of(list.begin(), list.end(), [&](int32_t id) { return marks.Has(id); }))
      << "an id the list holds is still marked";
  folder.ErasePlaces(at);
  // The front the list claims after the removal still rises.
  const size_t front = folder.RisingFront();
  EXPECT_LE(front, folder.size());
  EXPECT_TRUE(std::adjacent_find(folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(front),
                                 std::greater_equal<int32_t>()) == folder.begin() + static_cast<std::ptrdiff_t>(front));
  if (road == Road::kSharedList) {
    EXPECT_EQ(holder.Ids(), list);
  }
  return folder.Ids();
}
constexpr Road kRoads[] = {Road::kOwnVector, Road::kCopiedVector, Road::kOwnList, Road::kSharedList, Road::kLearntList};

std::vector<int32_t> Stretch(int32_t from, int32_t n) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) v[static_cast<size_t>(k)] = from + k;
  return v;
}

TEST(IdMarksTest, TakingLastEntriesAtOnceEndsAsOneRemovalAfterAnother) {
  struct Case {
    const char* what;
    std::vector<int32_t> list, ids;
  };
  std::vector<int32_t> twice = Stretch(1, 100);
  twice.push_back(7);  // 7 listed twice: its later entry goes
  std::vector<int32_t> mixed = Stretch(1000, 200);
  std::reverse(mixed.begin() + 50, mixed.begin() + 150);
  const std::vector<Case> cases = {
      {"the front of a long list", Stretch(1, 1000), {1, 98, 195, 292}},
      {"the back", Stretch(1, 1000), {1000, 999, 990, 983}},
      {"the middle, ids given out of order", Stretch(1, 1000), {600, 400, 500}},
      {"an id listed twice", twice, {7, 50}},
      {"ids the list does not hold", Stretch(1, 40), {0, 41, -5, 20}},
      {"only ids the list does not hold", Stretch(1, 40), {500}},
      {"a list out of order", mixed, {1001, 1100, 1190}},
      {"every entry", Stretch(5, 33), Stretch(5, 33)},
      {"every entry and an id the list does not hold", Stretch(5, 33), Stretch(5, 34)},
      {"every id of a list that names one twice, and more", {4, 9, 4}, {4, 9, 12, 13}},
      {"an empty list", {}, {3}},
      {"no ids", Stretch(1, 20), {}},
      {"ids far apart (hash set)", {5, 2000000000, 9, -7, 2000000000}, {2000000000, -7}},
      // Long lists, few ids: the rising front is searched by halving.
      {"a long rising list, ids anywhere in it and one not", Stretch(1, 2000), {1, 1000, 2000, 5000}},
      {"ids listed again behind the rising front", [] {
         std::vector<int32_t> v = Stretch(1, 2000);
         v.insert(v.end(), {500, 3, 2500, 3});
         return v;
       }(), {500, 3, 1999, 2500}},
      {"a list that falls at once", [] {
         std::vector<int32_t> v = Stretch(10, 2000);
         v.insert(v.begin(), 4000);
         return v;
       }(), {4000, 10, 700}},
      {"ids far apart in a long list (hash set)", [] {
         std::vector<int32_t> v = Stretch(-1000, 2000);
         v.push_back(2000000000);
         return v;
       }(), {2000000000, -1000, 5}},
      {"entries below and far above the ids given", [] {
         std::vector<int32_t> v = Stretch(-40, 100);
         v.insert(v.begin() + 30, 2000000000);
         return v;
       }(), {3, 50}},
  };
  for (const Road road : kRoads)
    for (const Case& c : cases)
      EXPECT_EQ(AtOnce(c.list, c.ids, road), OneByOne(c.list, c.ids)) << c.what << static_cast<int>(road);

  // Lists with repeats in any order, and removals that fall anywhere.
  std::mt19937 random(36);
  for (int round = 0; round < 200; ++round) {
    const int32_t n = static_cast<int32_t>(random() % 300);
    std::vector<int32_t> list;
    for (int32_t k = 0; k < n; ++k) list.push_back(static_cast<int32_t>(random() % 400));
    if (round % 2) std::sort(list.begin(), list.end());
    std::vector<int32_t> ids;
    for (int k = static_cast<int>(random() % 20); k > 0; --k) ids.push_back(static_cast<int32_t>(random() % 420));
    if (round % 4 == 0) {  // every id listed, and perhaps more
      ids.insert(ids.end(), list.begin(), list.end());
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::shuffle(ids.begin(), ids.end(), random);
    for (const Road road : kRoads)
      EXPECT_EQ(AtOnce(list, ids, road), OneByOne(list, ids)) << "round " << round << static_cast<int>(road);
  }
  // Long lists that rise for a stretch of any length, then hold any ids (some again), and a
  // few removals.
  for (int round = 0; round < 100; ++round) {
    const int32_t n = 1500 + static_cast<int32_t>(random() % 1500);
    const int32_t front = static_cast<int32_t>(random() % static_cast<uint32_t>(n));
    std::vector<int32_t> list = Stretch(1, front);
    while (static_cast<int32_t>(list.size()) < n) list.push_back(1 + static_cast<int32_t>(random() % 3200));
    std::vector<int32_t> ids;
    for (int k = 1 + static_cast<int>(random() % 20); k > 0; --k) ids.push_back(1 + static_cast<int32_t>(random() % 3300));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::shuffle(ids.begin(), ids.end(), random);
    for (const Road road : kRoads)
      EXPECT_EQ(AtOnce(list, ids, road), OneByOne(list, ids)) << "long round " << round << static_cast<int>(road);
  }
}

}  // namespace
}  // namespace qen::test
