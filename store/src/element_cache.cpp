#include "element_cache.h"

#include <unistd.h>

#include <algorithm>

namespace vaultrin {

size_t ElementCache::MachineLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return kMinAutoLimit;
  const uint64_t eighth = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) / 8;
  return static_cast<size_t>(std::clamp<uint64_t>(eighth, kMinAutoLimit, kMaxAutoLimit));
}

const std::vector<uint8_t>* ElementCache::Find(uint32_t id) {
  auto it = map_.find(id);
  if (it == map_.end()) return nullptr;
  lru_.splice(lru_.begin(), lru_, it->second.lru);
  return &it->second.data;
}

void ElementCache::Put(uint32_t id, const uint8_t* data, size_t n) {
  // An element larger than a quarter of the bound would push out everything else.
  if (id >= kMaxCachedId || n + kEntryOverhead > limit_ / 4) {
    Drop(id);
    return;
  }
  auto it = map_.find(id);
  if (it != map_.end()) {
    bytes_ -= it->second.data.size();
    it->second.data.assign(data, data + n);
    bytes_ += n;
    lru_.splice(lru_.begin(), lru_, it->second.lru);
  } else {
    EvictTo(limit_ > n + kEntryOverhead ? limit_ - n - kEntryOverhead : 0);
    lru_.push_front(id);
    Entry e;
    e.data.assign(data, data + n);
    e.lru = lru_.begin();
    map_.emplace(id, std::move(e));
    bytes_ += n + kEntryOverhead;
  }
  EvictTo(limit_);
}

void ElementCache::Drop(uint32_t id) {
  auto it = map_.find(id);
  if (it == map_.end()) return;
  bytes_ -= it->second.data.size() + kEntryOverhead;
  lru_.erase(it->second.lru);
  map_.erase(it);
}

void ElementCache::Clear() {
  map_.clear();
  lru_.clear();
  bytes_ = 0;
}

void ElementCache::SetLimit(size_t limit_bytes) {
  limit_ = limit_bytes;
  EvictTo(limit_);
}

void ElementCache::EvictTo(size_t limit) {
  while (bytes_ > limit && !lru_.empty()) Drop(lru_.back());
}

}  // namespace vaultrin
