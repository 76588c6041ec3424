// ElementCache: unscrambled copies of recently read elements, keyed by id, bounded in
// memory. Ids at or above kMaxCachedId are never cached.
//
// Copies are appended back to back into large blocks, and a table by id says where each
// one lives, so that filling the cache with a million small records costs no
// allocation per record and a few bytes of bookkeeping each. When the bound is reached the
// oldest block leaves whole; entries in it that were read since they were stored get a
// second chance (they are copied to the newest block first), so that elements in use stay
// while a long walk passes through.
//
// Invariant kept by its users: an entry, when present, holds exactly the element's
// current bytes; every rewrite or removal drops it first.
#ifndef VAULTRIN_ELEMENT_CACHE_H
#define VAULTRIN_ELEMENT_CACHE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace vaultrin {

class ElementCache {
 public:
  static constexpr uint32_t kMaxCachedId = 5'000'000;
  // Elements larger than this are not kept, whatever the bound: such an element is a large
  // folder's list (a quarter of a million records), which the program holds itself in its
  // own form, or a stored file, read once; a copy here would double its memory.
  static constexpr size_t kMaxEntryBytes = size_t{1} << 20;
  // Bookkeeping counted per entry: its header in the block and its place in the table.
  static constexpr size_t kEntryOverhead = 16;
  // Bounds of the automatic size.
  static constexpr size_t kMinAutoLimit = size_t{64} << 20;
  static constexpr size_t kMaxAutoLimit = size_t{4} << 30;

  // The size chosen from the machine: an eighth of its physical memory, within the bounds
  // above (the lower bound when the memory cannot be asked).
  static size_t MachineLimit();

  // An entry's bytes; valid until the next Put, Drop, Clear or SetLimit.
  struct View {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool found = false;
    explicit operator bool() const { return found; }
  };

  explicit ElementCache(size_t limit_bytes = MachineLimit());
  ~ElementCache();
  ElementCache(const ElementCache&) = delete;
  ElementCache& operator=(const ElementCache&) = delete;

  // The entry's bytes, or a View that is not found. touch marks the entry as read, which
  // keeps it longer; a walk over many elements passes false.
  View Find(uint32_t id, bool touch = true);
  void Put(uint32_t id, const uint8_t* data, size_t n);
  // Room for n bytes of a new entry of id, which the caller fills at once (before any
  // other call); nullptr when the entry is not kept (too large, or id not cached).
  uint8_t* PutSpace(uint32_t id, size_t n);
  bool Contains(uint32_t id) const {
    const Place* at = PlaceOf(id);
    return at != nullptr && at->block != 0;
  }
  void Drop(uint32_t id);
  // The entry's bytes, for a change the element got in place in the file (so that the entry
  // keeps holding its current bytes); nullptr when id is not cached.
  uint8_t* Changeable(uint32_t id, size_t* n) {
    const View v = Find(id, false);
    *n = v.size;
    return v ? const_cast<uint8_t*>(v.data) : nullptr;
  }
  void Clear();
  void SetLimit(size_t limit_bytes);
  // The size of what the cache copies from (the store file), 0 when unknown: the cache then
  // keeps within about that many bytes too, whatever its limit, since copies of a file never
  // need more room than the file (a little more is allowed for its own bookkeeping). Entries
  // leave only when a later Put needs the room.
  void SetDataBytes(uint64_t bytes) { data_bytes_ = bytes; }

  size_t bytes() const { return bytes_; }
  size_t limit() const { return limit_; }
  // The bound in force: the limit, or less for a small file.
  size_t bound() const;
  size_t count() const { return count_; }

 private:
  struct Place {
    uint32_t block = 0;  // serial of the block; 0 = not cached
    uint32_t offset = 0;  // of the entry's header in the block
  };
  struct FreeBytes {
    void operator()(uint8_t* p) const;
  };
  struct Block {
    uint32_t serial = 0;
    size_t capacity = 0;
    size_t used = 0;
    size_t mapped = 0;  // of a large block: the part mapped in so far
    std::unique_ptr<uint8_t[], FreeBytes> bytes;
  };
  static constexpr size_t kHeader = 8;  // u32 id, u32 length (top bit: read since stored)
  static constexpr uint32_t kReadBit = 0x80000000u;

  size_t BlockSize() const;
  bool Indexable(uint32_t id);
  uint8_t* Append(uint32_t id, size_t n, uint32_t read_bit);
  void EvictTo(size_t limit);
  void EvictOldest();
  Block& BlockOf(uint32_t serial) { return blocks_[serial - blocks_.front().serial]; }

  // The table by id, in two levels: a leaf holds the places of kLeafIds neighbouring ids,
  // and exists only once one of them was cached. Leaves are cut one after another from
  // chunks, so that entries spread thinly over many ids (a query's matches among a million
  // records) fill a few pages in order rather than touching a page of a flat table each.
  // Four ids a leaf: a query's matches, a few in every hundred ids, touch a leaf each, and
  // sixteen took 128 bytes of places per match (four: 32, for a byte per id in leaf_of_).
  static constexpr uint32_t kLeafShift = 2;
  static constexpr uint32_t kLeafIds = 1u << kLeafShift;
  static constexpr uint32_t kChunkShift = 12;  // leaves per chunk, as a power of two
  const Place* PlaceOf(uint32_t id) const {
    if (id >= index_size_) return nullptr;
    const uint32_t leaf = leaf_of_[id >> kLeafShift];
    if (leaf == 0) return nullptr;
    return &chunks_[(leaf - 1) >> kChunkShift][(size_t{(leaf - 1) & ((1u << kChunkShift) - 1)} << kLeafShift) +
                                               (id & (kLeafIds - 1))];
  }
  Place* PlaceOf(uint32_t id) { return const_cast<Place*>(static_cast<const ElementCache*>(this)->PlaceOf(id)); }
  static constexpr size_t kLeafBytes = sizeof(Place) * kLeafIds;
  size_t index_size_ = 0;          // ids covered so far (a multiple of kLeafIds)
  size_t index_bytes_ = 0;         // of leaf_of_ and the leaves cut (what the bound counts)
  std::vector<uint32_t> leaf_of_;  // per kLeafIds ids: the leaf's number + 1, 0 = none
  std::vector<Place*> chunks_;     // each of (1 << kChunkShift) leaves, taken from the system
                                   // as they are cut
  uint32_t leaves_ = 0;            // leaves cut so far
  void FreeIndex();
  std::deque<Block> blocks_;  // oldest first; serials consecutive
  uint32_t next_serial_ = 1;
  size_t bytes_ = 0;  // blocks' capacities plus the table
  size_t count_ = 0;
  size_t limit_;
  uint64_t data_bytes_ = 0;
};

}  // namespace vaultrin

#endif
