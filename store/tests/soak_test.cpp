// SoakModel-based soak: random creates, rewrites and removals of 0 to 70,000 bytes against an
// in-memory model, with every element and the whole-store check verified along the way.
#include <map>
#include <random>

#include "store_fixture.h"

namespace {

using storetest::Get;
using storetest::Problems;
using storetest::Put;
using storetest::Update;

using SoakTest = StoreFixture;

using SoakModel = std::map<uint32_t, std::vector<uint8_t>>;

// Checks one direction: each element of the model must read back byte for byte. A leftover element
// that the model no longer holds can only show up through the whole-store check.
void ExpectMatches(const SoakModel& model) {
  for (const auto& [id, bytes] : model) {
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(id, &got)) << "id " << id;
    ASSERT_EQ(got, bytes) << "id " << id;
  }
  const auto problems = Problems();
  // The message is built only when the assertion fails, so front() is not called on an empty list.
  ASSERT_TRUE(problems.empty()) << problems.front();
}

TEST_F(SoakTest, RandomOperationsAgreeWithTheModel) {
  vaultrin::testing::SetCacheLimit(0);  // every read goes to the file
  // The seed is fixed and std::mt19937 is fully specified, so the same run of raw numbers comes
  // back each time and a failing op can be repeated.
  std::mt19937 rng(20261214);
  // Of 100 draws about 70 give 0 to 2000 bytes, 20 give 2000 to 20,000 and 10 give 0 to 70,000.
  auto size = [&]() -> size_t {
    const uint32_t r = rng() % 100;
    if (r < 70) return rng() % 2001;
    if (r < 90) return 2000 + rng() % 18001;
    return rng() % 70001;
  };
  auto bytes = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  };
  SoakModel model;
  uint32_t last_next = storetest::NextId();
  for (int op = 1; op <= 6000; ++op) {
    const uint32_t r = rng() % 100;
    // An empty model forces a creation, because the other branch takes rng() % model.size().
    // Otherwise the split is 40% creations, 35% rewrites and 25% removals.
    if (model.empty() || r < 40) {
      auto v = bytes(size());
      const uint32_t id = Put(v);
      ASSERT_NE(id, 0u) << "op " << op;
      ASSERT_EQ(model.count(id), 0u) << "ids are never given out twice";
      model[id] = std::move(v);
    } else {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      if (r < 75) {
        // Mostly small changes of length, which take the slack and split paths.
        size_t n = it->second.size();
        switch (rng() % 4) {
          case 0: n = size(); break;
          // Shortens by 0 to 10 bytes; the n > 10 guard keeps the unsigned length from wrapping
          // below zero.
          case 1: n = n > 10 ? n - rng() % 11 : n; break;
          case 2: n = n + rng() % 40; break;
          default: break;
        }
        auto v = bytes(n);
        ASSERT_TRUE(Update(it->first, v)) << "op " << op;
        it->second = std::move(v);
      } else {
        const int32_t id = static_cast<int32_t>(it->first);
        ASSERT_EQ(ffDeleteEl(&id), 1) << "op " << op;
        model.erase(it);
      }
    }
    ASSERT_GE(storetest::NextId(), last_next);
    last_next = storetest::NextId();
    if (op % 100 == 0) {
      SCOPED_TRACE(op);
      ExpectMatches(model);
    }
  }
  EXPECT_TRUE(msgs_->boxes.empty());
  // Compares again after a close and open, so the elements must come from what the file holds.
  Reopen();
  ExpectMatches(model);

  // Compacting and plain copies keep every element and the next id.
  const uint32_t next_id = storetest::NextId();
  const std::string defrag = (dir_ / "d.qen").string(), copy = (dir_ / "c.qen").string();
  int32_t result = -1;
  ffProDefragment2(defrag.c_str(), nullptr, &result);
  ASSERT_EQ(result, 0);
  ffProMakeCopy(copy.c_str(), nullptr, &result);
  ASSERT_EQ(result, 0);
  // FileSize reports on the open store, so the original is measured before the loop opens the
  // others.
  const uint64_t size_before = storetest::FileSize();
  for (const std::string& p : {defrag, copy}) {
    SCOPED_TRACE(p);
    ASSERT_EQ(ffOpen(p.c_str()), 1);
    EXPECT_EQ(storetest::NextId(), next_id);
    ExpectMatches(model);
    if (p == defrag) {
      EXPECT_LE(storetest::FileSize(), size_before);
    }
  }
}

}  // namespace
