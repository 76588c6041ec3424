// A set of ids for one pass over a list: a flat table of bits by id when the ids are not far
// larger than their number or 16 million (as a store's ids are), else a hash set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "app/core/shared_id_list.h"

namespace qen {

class IdMarks {
 public:
  // Whether ids up to top, n of them, take the flat table.
  static bool FlatFits(int64_t top, size_t n) {
    return top <= std::max<int64_t>(32 * static_cast<int64_t>(n), int64_t{1} << 24);
  }
  // A set for the ids of the list (none marked yet).
  explicit IdMarks(const std::vector<int32_t>& ids) {
    // The lowest and highest in one pass of plain 32-bit minimum and maximum, which the
    // compiler does in vector registers.
    int32_t lowest = 0, top = -1;
    for (int32_t id : ids) {
      lowest = std::min(lowest, id);
      top = std::max(top, id);
    }
    flat_ = lowest >= 0 && FlatFits(top, ids.size());
    if (flat_) bits_.assign(static_cast<size_t>(top / 64 + 1), 0);
  }
  // The set of the list's ids, each marked.
  static IdMarks Of(const std::vector<int32_t>& ids) {
    IdMarks marks(ids);
    for (int32_t id : ids) marks.Mark(id);
    return marks;
  }
  // False when the id was marked already. Only ids of the list the set was made for (or, in
  // the flat table, none above the largest of them). The flat table's work is kept apart
  // from the hash set's, so that the loops over a million ids take it inline.
  bool Mark(int32_t id) {
    if (!flat_) return MarkInSet(id);
    uint64_t& word = bits_[static_cast<size_t>(id) / 64];
    const uint64_t bit = uint64_t{1} << (static_cast<unsigned>(id) % 64);
    if (word & bit) return false;
    word |= bit;
    Counted(id);
    return true;
  }
  // False when the id was not marked (ids beyond those the set was made for included).
  bool Unmark(int32_t id) {
    if (!Has(id)) return false;
    if (flat_)
      bits_[static_cast<size_t>(id) / 64] &= ~(uint64_t{1} << (static_cast<unsigned>(id) % 64));
    else
      set_.erase(id);
    --count_;
    return true;
  }
  // Any id.
  bool Has(int32_t id) const {
    if (!flat_) return set_.count(id) != 0;
    return static_cast<uint64_t>(static_cast<uint32_t>(id)) < 64 * bits_.size() &&
           (bits_[static_cast<size_t>(id) / 64] >> (static_cast<unsigned>(id) % 64) & 1) != 0;
  }
  // Whether any of the n ids at p is marked: all of them looked at without a branch per id
  // (in the flat table), for passing over the stretches of a list that hold none.
  bool AnyOf(const int32_t* p, size_t n) const {
    if (!flat_) {
      for (size_t k = 0; k < n; ++k)
        if (Has(p[k])) return true;
      return false;
    }
    if (bits_.empty()) return false;
    const uint64_t limit = 64 * static_cast<uint64_t>(bits_.size());
    const size_t last = bits_.size() - 1;
    uint64_t any = 0;
    for (size_t k = 0; k < n; ++k) {
      const uint64_t id = static_cast<uint32_t>(p[k]);
      any |= (bits_[std::min<size_t>(id / 64, last)] >> (id % 64) & 1) & static_cast<uint64_t>(id < limit);
    }
    return any != 0;
  }
  // Each marked id, in no particular order.
  template <typename Fn>
  void ForEachMarked(Fn&& fn) const {
    if (!flat_) {
      for (int32_t id : set_) fn(id);
      return;
    }
    if (count_ == 0) return;
    for (size_t w = static_cast<size_t>(low_) / 64; w <= static_cast<size_t>(high_) / 64; ++w)
      for (uint64_t word = bits_[w]; word != 0; word &= word - 1)
        fn(static_cast<int32_t>(64 * w + static_cast<size_t>(__builtin_ctzll(word))));
  }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }  // how many are marked
  // Whether the id lies within the lowest and highest ids ever marked (after a mark): one
  // outside is not marked.
  bool InRange(int32_t id) const {
    return static_cast<uint32_t>(id) - static_cast<uint32_t>(low_) <=
           static_cast<uint32_t>(high_) - static_cast<uint32_t>(low_);
  }

 private:
  [[gnu::noinline]] bool MarkInSet(int32_t id) {
    if (!set_.insert(id).second) return false;
    Counted(id);
    return true;
  }
  void Counted(int32_t id) {
    ++count_;
    low_ = std::min(low_, id);
    high_ = std::max(high_, id);
  }

  bool flat_ = false;
  size_t count_ = 0;
  int32_t low_ = INT32_MAX, high_ = INT32_MIN;
  std::vector<uint64_t> bits_;
  std::unordered_set<int32_t> set_;
};

// Whether the list holds each of its ids once and every one of them is marked: taking out
// the last entry of each marked id would leave it empty.
inline bool EveryEntryMarkedOnce(const std::vector<int32_t>& list, const IdMarks& marks) {
  if (list.empty() || marks.size() < list.size()) return false;
  IdMarks seen(list);
  for (int32_t id : list)
    if (!marks.Has(id) || !seen.Mark(id)) return false;
  return true;
}

// The places of the last entry of each marked id in the list from place `front` on,
// ascending (each such id is unmarked). Lists mostly follow creation order and a selection
// is often a stretch of it: the stretch at the back that holds no id of the marked range is
// passed over without a look at each entry, and the walk ends at the front once every mark
// is found.
inline std::vector<int32_t> LastEntryPlaces(const std::vector<int32_t>& list, IdMarks& marks, size_t front = 0) {
  std::vector<int32_t> at;
  if (marks.empty()) return at;
  size_t k = list.size();
  constexpr size_t kBlock = 16;
  while (k >= front + kBlock) {
    bool any = false;  // a block at a time, which the compiler does in vector registers
    for (size_t j = k - kBlock; j < k; ++j) any |= marks.InRange(list[j]);
    if (any) break;
    k -= kBlock;
  }
  while (k > front && !marks.InRange(list[k - 1])) --k;
  // Blocks that hold no marked id (most, when few entries leave a long list) are passed
  // over whole.
  while (k > front && !marks.empty()) {
    const size_t from = k >= front + kBlock ? k - kBlock : front;
    if (marks.AnyOf(list.data() + from, k - from)) {
      for (size_t j = k; j-- > from && !marks.empty();)
        if (marks.Unmark(list[j])) at.push_back(static_cast<int32_t>(j));
    }
    k = from;
  }
  std::reverse(at.begin(), at.end());
  return at;
}

// The same for a folder's list, without a pass over the whole of it when few ids leave a
// long list: the list's rising front (known with the list once learnt) holds each id at most
// once, found there by halving; only the entries behind it are passed over, and they come
// first, as an id's last entry lies there when it is listed there at all.
inline std::vector<int32_t> LastEntryPlaces(const SharedIdList& list, IdMarks& marks) {
  // A halving costs about what a look at 64 entries of the pass does.
  constexpr size_t kHalvingWorth = 64;
  const size_t rising = !marks.empty() && marks.size() * kHalvingWorth < list.size() ? list.RisingFront() : 0;
  std::vector<int32_t> at = LastEntryPlaces(list.Ids(), marks, rising);
  if (rising == 0 || marks.empty()) return at;
  std::vector<int32_t> left;
  left.reserve(marks.size());
  marks.ForEachMarked([&](int32_t id) { left.push_back(id); });
  const auto first = list.begin(), last = list.begin() + static_cast<std::ptrdiff_t>(rising);
  for (int32_t id : left) {
    const auto found = std::lower_bound(first, last, id);
    if (found == last || *found != id) continue;
    marks.Unmark(id);
    at.push_back(static_cast<int32_t>(found - first));
  }
  std::sort(at.begin(), at.end());
  return at;
}

}  // namespace qen
