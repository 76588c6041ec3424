// ElementCache: unscrambled copies of recently read elements, keyed by id, bounded in
// memory (least recently used entries leave first). Sparse: only ids actually read take
// room. Ids at or above kMaxCachedId are never cached.
//
// Invariant kept by its users: an entry, when present, holds exactly the element's
// current bytes; every rewrite or removal drops it first.
#ifndef VAULTRIN_ELEMENT_CACHE_H
#define VAULTRIN_ELEMENT_CACHE_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace vaultrin {

class ElementCache {
 public:
  static constexpr uint32_t kMaxCachedId = 5'000'000;
  // Bookkeeping counted per entry: the map's node and bucket, the recency list's node and
  // the allocation of the bytes, as they are on a 64-bit system.
  static constexpr size_t kEntryOverhead = 128;
  // Bounds of the automatic size.
  static constexpr size_t kMinAutoLimit = size_t{64} << 20;
  static constexpr size_t kMaxAutoLimit = size_t{4} << 30;

  // The size chosen from the machine: an eighth of its physical memory, within the bounds
  // above (the lower bound when the memory cannot be asked).
  static size_t MachineLimit();

  explicit ElementCache(size_t limit_bytes = MachineLimit()) : limit_(limit_bytes) {}

  // The entry's bytes (marked as most recently used), or nullptr.
  const std::vector<uint8_t>* Find(uint32_t id);
  void Put(uint32_t id, const uint8_t* data, size_t n);
  bool Contains(uint32_t id) const { return map_.count(id) != 0; }
  void Drop(uint32_t id);
  void Clear();
  void SetLimit(size_t limit_bytes);

  size_t bytes() const { return bytes_; }
  size_t limit() const { return limit_; }
  size_t count() const { return map_.size(); }

 private:
  struct Entry {
    std::vector<uint8_t> data;
    std::list<uint32_t>::iterator lru;
  };
  void EvictTo(size_t limit);

  std::unordered_map<uint32_t, Entry> map_;
  std::list<uint32_t> lru_;  // front = most recently used
  size_t bytes_ = 0;
  size_t limit_;
};

}  // namespace vaultrin

#endif
