// A set of ids for one pass over a list: a flat table of bits by id when the ids are not far
// larger than their number or 16 million (as a store's ids are), else a hash set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace qen {

class IdMarks {
 public:
  // Whether ids up to top, n of them, take the flat table.
  static bool FlatFits(int64_t top, size_t n) {
    return top <= std::max<int64_t>(32 * static_cast<int64_t>(n), int64_t{1} << 24);
  }
  // A set for the ids of the list (none marked yet).
  explicit IdMarks(const std::vector<int32_t>& ids) {
    int64_t top = -1;
    bool negative = false;
    for (int32_t id : ids) {
      top = std::max<int64_t>(top, id);
      negative = negative || id < 0;
    }
    flat_ = !negative && FlatFits(top, ids.size());
    if (flat_) bits_.assign(static_cast<size_t>(top / 64 + 1), 0);
  }
  // False when the id was marked already. Only ids of the list the set was made for.
  bool Mark(int32_t id) {
    if (flat_) {
      uint64_t& word = bits_[static_cast<size_t>(id) / 64];
      const uint64_t bit = uint64_t{1} << (static_cast<unsigned>(id) % 64);
      if (word & bit) return false;
      word |= bit;
    } else if (!set_.insert(id).second) {
      return false;
    }
    ++count_;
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
    return id >= 0 && static_cast<size_t>(id) / 64 < bits_.size() &&
           (bits_[static_cast<size_t>(id) / 64] >> (static_cast<unsigned>(id) % 64) & 1) != 0;
  }
  bool empty() const { return count_ == 0; }

 private:
  bool flat_ = false;
  size_t count_ = 0;
  std::vector<uint64_t> bits_;
  std::unordered_set<int32_t> set_;
};

}  // namespace qen
