#include "element_cache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vaultrin {
namespace element_cache_detail {

constexpr size_t kMinBlock = 256;
// Large blocks are whole, aligned huge pages where the system offers them, so that filling
// them costs one page fault per 2 MB instead of one per 4 KB.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kMaxBlock = size_t{4} << 20;
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kMinIndex = 64;
// Serials run out after about four billion blocks; the cache starts afresh before that.
constexpr uint32_t kLastSerial = 0xFFFFFF00u;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Asks for huge pages for a large block: a hint, without which the block is mapped page by
// page as it fills.
void PrepareBlock(void* mem, size_t n) {
#ifdef MADV_HUGEPAGE
  ::madvise(mem, n, MADV_HUGEPAGE);
#endif
  (void)mem;
  (void)n;
}

// Maps in the next part of a large block in one call, a huge page at a time as the block
// fills (also a hint): mapping the whole block when it is taken left up to its size minus
// one entry in memory unused, and the last block of a query's matches is seldom full.
void MapIn(uint8_t* from, size_t n) {
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14
#endif
  ::madvise(from, n, MADV_POPULATE_WRITE);
}

}  // namespace element_cache_detail

using namespace element_cache_detail;

size_t ElementCache::MachineLimit() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return kMinAutoLimit;
  const uint64_t eighth = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) / 8;
  return static_cast<size_t>(std::clamp<uint64_t>(eighth, kMinAutoLimit, kMaxAutoLimit));
}

void ElementCache::FreeBytes::operator()(uint8_t* p) const { std::free(p); }

ElementCache::ElementCache(size_t limit_bytes) : limit_(limit_bytes) {}
ElementCache::~ElementCache() { FreeIndex(); }

void ElementCache::FreeIndex() {
  for (Place* chunk : chunks_) std::free(chunk);
  chunks_.clear();
  leaf_of_.clear();
  leaves_ = 0;
  index_size_ = 0;
  index_bytes_ = 0;
}

size_t ElementCache::bound() const {
  if (data_bytes_ == 0) return limit_;
  // Beyond the file's bytes: an eighth of them for the entries' headers, the table by id and
  // the part of the newest block not filled yet (the file spends more on each element: its
  // slot and the piece's frame), and the first block.
  const uint64_t room = data_bytes_ + data_bytes_ / 8 + kFirstBlock;
  return room < limit_ ? static_cast<size_t>(room) : limit_;
}

size_t ElementCache::BlockSize() const { return std::clamp(bound() / 16, kMinBlock, kMaxBlock); }

ElementCache::View ElementCache::Find(uint32_t id, bool touch) {
  const Place* at = PlaceOf(id);
  if (at == nullptr || at->block == 0) return View{};
  uint8_t* h = BlockOf(at->block).bytes.get() + at->offset;
  const uint32_t word = Load32(h + 4);
  if (touch && !(word & kReadBit)) Store32(h + 4, word | kReadBit);
  return View{h + kHeader, word & ~kReadBit, true};
}

void ElementCache::Put(uint32_t id, const uint8_t* data, size_t n) {
  uint8_t* p = PutSpace(id, n);
  if (p && n) std::memcpy(p, data, n);
}

uint8_t* ElementCache::PutSpace(uint32_t id, size_t n) {
  Drop(id);
  // An element larger than a quarter of the bound would push out everything else.
  const size_t limit = bound();
  if (id >= kMaxCachedId || n > kMaxEntryBytes || n + kEntryOverhead > limit / 4) return nullptr;
  if (next_serial_ >= kLastSerial) Clear();
  if (!Indexable(id)) return nullptr;
  const size_t need = kHeader + n;
  const size_t room =
      blocks_.empty() || blocks_.back().capacity - blocks_.back().used < need ? std::max(BlockSize(), need) : 0;
  EvictTo(limit > room ? limit - room : 0);
  ++count_;
  return Append(id, n, 0);
}

// Makes room in the table for id when the table stays within half the bound.
bool ElementCache::Indexable(uint32_t id) {
  const size_t limit = bound();
  const auto round = [](size_t n) { return (n + kLeafIds - 1) / kLeafIds * kLeafIds; };
  size_t want = index_size_;
  if (id >= index_size_) {
    want = round(std::min<size_t>(std::max<size_t>({size_t{id} + 1, index_size_ * 2, kMinIndex}), kMaxCachedId));
    if (index_bytes_ + (want - index_size_) / kLeafIds * sizeof(uint32_t) + kLeafBytes > limit / 2)
      want = round(size_t{id} + 1);
  }
  const bool new_leaf = id >= index_size_ || leaf_of_[id >> kLeafShift] == 0;
  const size_t more = (want - index_size_) / kLeafIds * sizeof(uint32_t) + (new_leaf ? kLeafBytes : 0);
  if (index_bytes_ + more > limit / 2) return false;
  if (want > index_size_) {
    leaf_of_.resize(want / kLeafIds, 0);
    const size_t grown = (want - index_size_) / kLeafIds * sizeof(uint32_t);
    index_bytes_ += grown;
    bytes_ += grown;
    index_size_ = want;
  }
  if (new_leaf) {
    constexpr size_t kChunkLeaves = size_t{1} << kChunkShift;
    if (leaves_ % kChunkLeaves == 0) {
      // Taken from the system untouched: its pages cost memory only once leaves are cut.
      auto* chunk = static_cast<Place*>(std::malloc(kChunkLeaves * kLeafBytes));
      if (chunk == nullptr) return false;
      chunks_.push_back(chunk);
    }
    Place* leaf = chunks_.back() + (leaves_ % kChunkLeaves) * kLeafIds;
    std::fill(leaf, leaf + kLeafIds, Place{});
    leaf_of_[id >> kLeafShift] = ++leaves_;
    index_bytes_ += kLeafBytes;
    bytes_ += kLeafBytes;
  }
  return true;
}

// Stores the header of a new copy of id in the newest block (opening one when it is full)
// and points the table at it; returns where its n bytes go. Evicts nothing.
uint8_t* ElementCache::Append(uint32_t id, size_t n, uint32_t read_bit) {
  const size_t need = kHeader + n;
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < need) {
    Block b;
    b.serial = next_serial_++;
    // The first block is small and each next one twice the one before, up to the full size:
    // opening a database reads a few elements only, a query keeps its matches (a few
    // thousand records), and a large block is mapped in whole at once.
    const size_t step = blocks_.empty() ? kFirstBlock : 2 * blocks_.back().capacity;
    b.capacity = std::max(std::min(BlockSize(), step), need);
    void* mem = nullptr;
    if (b.capacity >= kHugePage) {
      b.capacity = (b.capacity + kHugePage - 1) / kHugePage * kHugePage;
      mem = std::aligned_alloc(kHugePage, b.capacity);
      if (mem) PrepareBlock(mem, b.capacity);
    } else {
      mem = std::malloc(b.capacity);
    }
    if (mem == nullptr) throw std::bad_alloc();
    b.bytes.reset(static_cast<uint8_t*>(mem));
    bytes_ += b.capacity;
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_.back();
  if (b.capacity >= kHugePage && b.used + need > b.mapped) {
    const size_t to = std::min(b.capacity, (b.used + need + kHugePage - 1) / kHugePage * kHugePage);
    MapIn(b.bytes.get() + b.mapped, to - b.mapped);
    b.mapped = to;
  }
  uint8_t* h = b.bytes.get() + b.used;
  Store32(h, id);
  Store32(h + 4, static_cast<uint32_t>(n) | read_bit);
  *PlaceOf(id) = Place{b.serial, static_cast<uint32_t>(b.used)};
  b.used += need;
  return h + kHeader;
}

void ElementCache::Drop(uint32_t id) {
  Place* at = PlaceOf(id);
  if (at == nullptr || at->block == 0) return;
  // The newest entry gives its room back: a walk that reads each element and rewrites it at
  // once (a move of thousands of records) would otherwise fill block after block with
  // copies dropped as soon as they were put, and crowd out what was cached before it.
  Block& newest = blocks_.back();
  if (at->block == newest.serial) {
    const uint8_t* h = newest.bytes.get() + at->offset;
    if (at->offset + kHeader + (Load32(h + 4) & ~kReadBit) == newest.used) newest.used = at->offset;
  }
  *at = Place{};
  --count_;
}

void ElementCache::Clear() {
  blocks_.clear();
  FreeIndex();
  bytes_ = 0;
  count_ = 0;
  next_serial_ = 1;
}

void ElementCache::SetLimit(size_t limit_bytes) {
  limit_ = limit_bytes;
  EvictTo(bound());
  if (bytes_ > bound()) Clear();
}

// The newest block always stays, so that the bytes PutSpace hands out stay where they are.
void ElementCache::EvictTo(size_t limit) {
  while (bytes_ > limit && blocks_.size() > 1) EvictOldest();
}

void ElementCache::EvictOldest() {
  Block old = std::move(blocks_.front());
  blocks_.pop_front();
  bytes_ -= old.capacity;
  for (size_t off = 0; off + kHeader <= old.used;) {
    const uint8_t* h = old.bytes.get() + off;
    const uint32_t id = Load32(h);
    const uint32_t word = Load32(h + 4);
    const size_t n = word & ~kReadBit;
    Place* at = PlaceOf(id);
    if (at != nullptr && at->block == old.serial && at->offset == off) {
      if (word & kReadBit) {
        // Read since it was stored: a second chance in the newest block, unmarked.
        uint8_t* p = Append(id, n, 0);
        if (n) std::memcpy(p, h + kHeader, n);
      } else {
        *at = Place{};
        --count_;
      }
    }
    off += kHeader + n;
  }
}

}  // namespace vaultrin
