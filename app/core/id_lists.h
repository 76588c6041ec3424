// ID lists (decimal ids separated by single blanks, stored in property strings and
// element fields) and ID maps (32-bit key → 32-bit value, used to translate old ids to new
// ones while copying or importing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qen {

// Fills ids from index 0 and returns the count. Parts are read with ccTextToNumber and
// rounded half to even; two adjacent blanks give an id 0 between them. Throws
// OverflowError for a part beyond the 32-bit range.
int32_t IdListSplit(std::string_view list, std::vector<int32_t>& ids);
int32_t IdListCount(std::string_view list);
// The first count ids joined by single blanks.
std::string IdListJoin(const std::vector<int32_t>& ids, int32_t count);
std::string IdListJoin(const std::vector<int32_t>& ids);
// ids[order[0]], ids[order[1]], … ids[order[count-1]] joined by blanks.
std::string IdListJoinOrdered(const std::vector<int32_t>& ids, int32_t count, const std::vector<int32_t>& order);
bool IdListHas(std::string_view list, int32_t id);
// Appends the id unless present; true when it was added.
bool IdListAdd(std::string& list, int32_t id);
// Removes the first occurrence of the id (whole ids only).
void IdListRemove(std::string& list, int32_t id);

// Key-sorted buckets of pairs; a bucket that grows beyond 1,025 pairs hands its top 512
// pairs to the next bucket. Lookups and inserts are logarithmic with small block moves.
class IdMap {
 public:
  IdMap() { Clear(); }

  // Empties the map. Until the next Set, Get(0) gives 0 (a cleared map holds the pair 0→0).
  void Clear();
  // Stores key → value, replacing an existing value; -1 for a key not stored stores nothing
  // (it reads as -1 anyway).
  void Set(int32_t key, int32_t value);
  // The value for the key, −1 when absent.
  int32_t Get(int32_t key) const;

  // Gives value to every stored key for which held(key) is true: one pass over the pairs,
  // for a caller with far more keys to forget than the map holds.
  template <class Held>
  void SetWhere(const Held& held, int32_t value) {
    if (!initialised_) return;
    for (auto& bucket : buckets_)
      for (Pair& p : bucket)
        if (held(p.key)) p.value = value;
  }

  // Calls f(key, value) for every stored pair, in key order: one pass, for a caller with far
  // more keys to ask than the map holds.
  template <class F>
  void ForEach(const F& f) const {
    if (!initialised_) return;
    for (const auto& bucket : buckets_)
      for (const Pair& p : bucket) f(p.key, p.value);
  }

  size_t BucketCount() const { return buckets_.size(); }
  size_t BucketSize(size_t bucket) const { return buckets_[bucket].size(); }

  static constexpr size_t kSplitAbove = 1025;
  static constexpr size_t kMovedOnSplit = 512;

 private:
  struct Pair {
    int32_t key;
    int32_t value;
  };
  bool initialised_ = false;
  std::vector<int32_t> index_;  // largest key of each bucket
  std::vector<std::vector<Pair>> buckets_;

  // The first bucket whose largest key is at least the key, or the last bucket.
  size_t BucketFor(int32_t key) const;
};

inline void IdMapClear(IdMap& map) { map.Clear(); }
inline void IdMapSet(IdMap& map, int32_t key, int32_t value) { map.Set(key, value); }
inline int32_t IdMapGet(const IdMap& map, int32_t key) { return map.Get(key); }

// The ids of a list text that came from a database or a user; a damaged list gives none.
std::vector<int32_t> IdListOrEmpty(const std::string& text);

}  // namespace qen
