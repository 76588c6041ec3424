// What the parts of a batch of removals share: its bounds (bytes and removals a batch holds,
// the gaps over which writes join, the longest run of slots written at once) and the memory
// it works in, kept from one batch to the next: page blocks, buffers, large arrays of zeros,
// sets of page numbers and values by id that cost memory by the ids they touch. For the
// batch's own sources only.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "element_bytes.h"
#include "store_file.h"
#include "store_file_detail.h"

namespace vaultrin {
namespace store_batch_detail {

constexpr uint64_t kPage = 4096;
// A batch is written out when it holds this many bytes of the file, or this many removals.
// What a batch holds grows with both (its pages; the old slots, marks and lists of the ids it
// touched), and a folder of a million records deleted at once is many batches: small ones
// keep its memory low and cost no more time, as each batch's writes are as many either way.
constexpr size_t kMaxBatchBytes = size_t{4} << 20;
constexpr size_t kMaxBatchIds = 10000;
// Unchanged bytes written over (with what they hold) to join two changed ranges: one write
// of a few kilobytes costs about what a write of a few bytes does.
constexpr uint64_t kJoinGap = 4096;
// The same when the writes go into the redo log's open unit: there a write is a copy into
// memory, while each byte written over is read from the file to be compared, and a stretch
// that differs is logged and written in again at the commit. Only ranges that nearly touch
// join then (a few removals close together in a folder spread over the file would otherwise
// rewrite all the records between them).
constexpr uint64_t kLoggedJoinGap = 64;
inline uint64_t g_logged_join_gap = kLoggedJoinGap;
// A run of slots written at once ends at this many slots: a few changed slots spread over a
// large table (a few hundred removals among a million) would otherwise make one run of
// megabytes, which takes as much fresh memory to build, and as much again to compare with
// what the file holds, while a write of this size costs little more than a write of one slot.
constexpr uint32_t kMaxRunSlots = 4096;
inline uint32_t g_run_limit = kMaxRunSlots;
// Neighbouring removals are gathered into one hole only when the file's last piece is at
// least this large: a smaller one is cut into few pieces anyway.
constexpr uint64_t kGatherBelow = 32768;
inline size_t g_batch_limit = kMaxBatchIds;
inline size_t BatchLimit() { return g_batch_limit; }
inline size_t g_batch_bytes = kMaxBatchBytes;
inline size_t BatchBytes() { return g_batch_bytes; }

// Slots as the table holds them, coded as the file layer codes them.
using store_file_detail::DecodeSlot;
using store_file_detail::EncodeSlot;

// The bytes of every page a batch holds as written whole with zeros (never written itself).
alignas(64) inline uint8_t g_zero_page[kPage] = {};

constexpr size_t kCleanPages = 64;
constexpr size_t kReadPages = 16;  // pages read at once when read through; kCleanPages is a multiple
// Changes are noted in lines of this many bytes: a line is written whole, its unchanged
// bytes with what the file holds for them, which changes nothing. (A page changed without
// having been read notes its bytes one by one, and only they are written.)
constexpr uint64_t kLine = 64;
constexpr size_t kPageWords = kPage / kLine / 64;  // words of line bits per page

// Memory for the pages of a batch, taken in large blocks that the system may back with
// huge pages: touching fresh memory page by page costs more than the removals themselves.
// The blocks stay from one batch to the next.
class PageArena {
 public:
  static constexpr size_t kBlock = size_t{2} << 20;
  // The first block: a batch of a few hundred removals holds a few dozen pages, and a block
  // of huge pages costs 2 MB of memory (cleared at once) however few of them it holds.
  static constexpr size_t kFirstBlock = size_t{256} << 10;
  PageArena() = default;
  PageArena(const PageArena&) = delete;
  PageArena& operator=(const PageArena&) = delete;
  ~PageArena() {
    for (uint8_t* b : blocks_) std::free(b);
  }
  // One page of kPage bytes (contents undefined).
  uint8_t* Take() {
    if (in_use_ == 0 || used_ + kPage > BlockSize(in_use_ - 1)) {
      if (in_use_ == blocks_.size()) blocks_.push_back(Allocate(BlockSize(blocks_.size())));
      ++in_use_;
      used_ = 0;
    }
    uint8_t* p = blocks_[in_use_ - 1] + used_;
    used_ += kPage;
    return p;
  }
  // Every page taken is free again (the memory is kept).
  void Rewind() {
    in_use_ = 0;
    used_ = 0;
  }
  // Keeps at most `blocks` blocks (none may be in use).
  void Trim(size_t blocks) {
    while (blocks_.size() > blocks) {
      std::free(blocks_.back());
      blocks_.pop_back();
    }
    Rewind();
  }

 private:
  static size_t BlockSize(size_t i) { return i == 0 ? kFirstBlock : kBlock; }
  static uint8_t* Allocate(size_t n) {
    if (n < kBlock) {
      void* mem = nullptr;  // n need not be a whole number of pages, which aligned_alloc asks
      if (::posix_memalign(&mem, kPage, n) != 0) throw std::bad_alloc();
      return static_cast<uint8_t*>(mem);
    }
    void* mem = std::aligned_alloc(kBlock, (n + kBlock - 1) / kBlock * kBlock);
    if (mem == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(mem, n, MADV_HUGEPAGE);  // a hint only
#endif
    return static_cast<uint8_t*>(mem);
  }
  std::vector<uint8_t*> blocks_;
  size_t in_use_ = 0;  // blocks handed out from, the last one partly
  size_t used_ = 0;    // bytes taken from the last block in use
};

// Bytes to fill before use: grown when too short, never filled with zeros.
class Buffer {
 public:
  uint8_t* Get(size_t n) {
    if (size_ < n) {
      bytes_.reset(new uint8_t[n]);
      size_ = n;
    }
    return bytes_.get();
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

// A large array of zeros in memory of its own, which the system may back with huge pages:
// touching fresh memory page by page costs more than the work a large batch does with it.
template <typename T>
class ZeroArray {
 public:
  explicit ZeroArray(size_t n) : bytes_((n * sizeof(T) + kHuge - 1) / kHuge * kHuge + kHuge) {
    if (n * sizeof(T) < kHuge / 2) {  // small: from the heap
      bytes_ = 0;
      data_ = static_cast<T*>(std::calloc(n == 0 ? 1 : n, sizeof(T)));
      if (data_ == nullptr) throw std::bad_alloc();
      return;
    }
    void* mem = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) throw std::bad_alloc();
    mem_ = mem;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(mem) + kHuge - 1) / kHuge * kHuge;
    data_ = reinterpret_cast<T*>(at);
#ifdef MADV_HUGEPAGE
    ::madvise(data_, bytes_ - (at - reinterpret_cast<uintptr_t>(mem)), MADV_HUGEPAGE);  // a hint only
#endif
  }
  ZeroArray(const ZeroArray&) = delete;
  ZeroArray& operator=(const ZeroArray&) = delete;
  ~ZeroArray() {
    if (mem_ != nullptr)
      ::munmap(mem_, bytes_);
    else
      std::free(data_);
  }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* get() { return data_; }

 private:
  static constexpr size_t kHuge = size_t{2} << 20;
  size_t bytes_;
  void* mem_ = nullptr;
  T* data_ = nullptr;
};

// Whether n ids that lie in `pages` pages of `page_ids` ids each are put in order sooner by
// sorting them than by a pass over those pages: a few ids spread far apart sort sooner, a
// batch's thousands of neighbouring ids (a folder's records, made one after another) are
// read off their few pages.
inline bool SortSooner(size_t n, size_t pages, size_t page_ids) {
  return n * static_cast<size_t>(std::bit_width(n)) * 4 < pages * page_ids;
}

// A set of page numbers, in bits. The pages of a batch's marks stay from one batch to the
// next and reach over as much of the table as the batches did; a batch's own ids lie in a
// few of them, which are the only ones gone through.
class PageSet {
 public:
  explicit PageSet(size_t pages) : bits_((pages + 63) / 64, 0) {}
  void Add(size_t p) { bits_[p / 64] |= uint64_t{1} << (p % 64); }
  size_t Count() const {
    size_t n = 0;
    for (uint64_t w : bits_) n += static_cast<size_t>(std::popcount(w));
    return n;
  }
  // fn(p) for each page in the set, ascending.
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (size_t w = 0; w < bits_.size(); ++w)
      for (uint64_t b = bits_[w]; b != 0; b &= b - 1) fn(w * 64 + static_cast<size_t>(__builtin_ctzll(b)));
  }
  // The ids whose value is not zero in the set's pages (of 2^shift values each), ascending,
  // into out from its start, at most out->size() of them; returns how many.
  template <class Pages>
  size_t NonZeroIds(const Pages& pages, unsigned shift, std::vector<uint32_t>* out) const {
    size_t n = 0;
    ForEach([&](size_t p) {
      const auto* v = pages[p].get();
      for (uint32_t k = 0; k < (uint32_t{1} << shift); ++k)
        if (v[k] != 0 && n < out->size()) (*out)[n++] = static_cast<uint32_t>(p << shift) | k;
    });
    return n;
  }

 private:
  std::vector<uint64_t> bits_;
};

// The last place of the run of slots that begins at ids[k] (ids ascending): the ids after it
// that `in` takes, while the stretch from the one before is short enough to write over and
// the run stays within the run limit.
template <typename In>
size_t RunLast(const std::vector<uint32_t>& ids, size_t k, uint64_t join_gap, In in) {
  size_t last = k;
  for (size_t e = k + 1; e < ids.size() && uint64_t{ids[e] - ids[last] - 1} * kSlotSize <= join_gap &&
                         ids[e] - ids[k] < g_run_limit;
       ++e)
    if (in(e)) last = e;
  return last;
}

// Values by id, zero where none was set, in pages of 64 ids made when one of their ids is
// first set: marks for the ids of a batch cost memory by the ids touched, not by the table
// (a removal far from the others makes a page or two, 256 bytes at most).
template <typename T>
class IdValues {
 public:
  T Get(uint32_t id) const {
    const size_t p = id >> kShift;
    return p < pages_.size() && pages_[p] ? pages_[p][id & kMask] : T{};
  }
  // Inline where the page is there (a flush sets each removed id several times).
  void Set(uint32_t id, T v) {
    const size_t p = id >> kShift;
    if (p >= pages_.size() || !pages_[p]) [[unlikely]]
      AddPage(p);
    pages_[p][id & kMask] = v;
  }
  // The ids the pages made so far reach up to; Clear gives their memory back.
  size_t span() const { return pages_.size() << kShift; }
  void Clear() { pages_.clear(); }
  // ids: every id whose value is not zero, each once, in any order; afterwards ascending.
  // Only their pages are gone through, unless sorting them is sooner.
  void SortIds(std::vector<uint32_t>* ids) const {
    PageSet used(pages_.size());
    for (uint32_t id : *ids) used.Add(id >> kShift);
    if (SortSooner(ids->size(), used.Count(), size_t{kMask} + 1))
      std::sort(ids->begin(), ids->end());
    else
      (void)used.NonZeroIds(pages_, kShift, ids);
  }

 private:
  static constexpr unsigned kShift = 6;
  static constexpr uint32_t kMask = (uint32_t{1} << kShift) - 1;
  __attribute__((noinline)) void AddPage(size_t p) {
    if (p >= pages_.size()) pages_.resize(p + 1);
    if (!pages_[p]) pages_[p] = std::make_unique<T[]>(size_t{kMask} + 1);  // zeros
  }
  std::vector<std::unique_ptr<T[]>> pages_;
};

}  // namespace store_batch_detail
}  // namespace vaultrin
