// Removing many elements at once. Each removal runs exactly as a single one, but against a
// copy of the changed parts of the file held in memory; the batch then reaches the file in
// a few large writes and one cut, in an order that keeps every other element readable and
// the file repairable at every write.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <unordered_map>

#include "diag_log.h"
#include "platform/os/file.h"
#include "messages.h"
#include "store_file.h"
#include "store_file_op.h"
#include "testing.h"

namespace vaultrin {
namespace store_batch_detail {

constexpr uint64_t kPage = 4096;
// A batch is written out when it holds this many bytes of the file, or this many removals.
constexpr size_t kMaxBatchBytes = size_t{16} << 20;
constexpr size_t kMaxBatchIds = 100000;
// Unchanged bytes written over (with what they hold) to join two changed ranges: one write
// of a few kilobytes costs about what a write of a few bytes does.
constexpr uint64_t kJoinGap = 4096;
// The same when the writes go into the redo log's open unit: there a write is a copy into
// memory, while each byte written over is read from the file to be compared, and a stretch
// that differs is logged and written in again at the commit. Only ranges that nearly touch
// join then (a few removals close together in a folder spread over the file would otherwise
// rewrite all the records between them).
constexpr uint64_t kLoggedJoinGap = 64;
uint64_t g_logged_join_gap = kLoggedJoinGap;
// A run of slots written at once ends at this many slots: a few changed slots spread over a
// large table (a few hundred removals among a million) would otherwise make one run of
// megabytes, which takes as much fresh memory to build, and as much again to compare with
// what the file holds, while a write of this size costs little more than a write of one slot.
constexpr uint32_t kMaxRunSlots = 4096;
uint32_t g_run_limit = kMaxRunSlots;
// Neighbouring removals are gathered into one hole only when the file's last piece is at
// least this large: a smaller one is cut into few pieces anyway.
constexpr uint64_t kGatherBelow = 32768;
size_t g_batch_limit = kMaxBatchIds;
size_t BatchLimit() { return g_batch_limit; }

LayoutSlot SlotFrom(const uint8_t* p) {
  return LayoutSlot{LoadU32(p), LoadU32(p + 4), LoadU32(p + 8), LoadU32(p + 12), LoadU32(p + 16)};
}

void SlotTo(const LayoutSlot& s, uint8_t* p) {
  StoreU32(p, s.address);
  StoreU32(p + 4, s.size);
  StoreU32(p + 8, s.slack);
  StoreU32(p + 12, s.next);
  StoreU32(p + 16, s.previous);
}

// The bytes of every page a batch holds as written whole with zeros (never written itself).
alignas(64) uint8_t g_zero_page[kPage] = {};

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
  PageArena() = default;
  PageArena(const PageArena&) = delete;
  PageArena& operator=(const PageArena&) = delete;
  ~PageArena() {
    for (uint8_t* b : blocks_) std::free(b);
  }
  // One page of kPage bytes (contents undefined).
  uint8_t* Take() {
    if (in_use_ == 0 || used_ + kPage > kBlock) {
      if (in_use_ == blocks_.size()) blocks_.push_back(Allocate(kBlock));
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
  static uint8_t* Allocate(size_t n) {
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

// Whether n ids noted in pages that reach up to id `span` are put in order sooner by sorting
// them than by a pass over their pages (the pages stay from one batch to the next, so a
// small batch after a large one finds many).
inline bool FewerThanTheirPages(size_t n, size_t span) { return n * 24 < span; }

// A set of page numbers, in bits. The pages of a batch's marks stay from one batch to the
// next and reach over as much of the table as the batches did; a batch's own ids lie in a
// few of them, which are the only ones gone through.
class PageSet {
 public:
  explicit PageSet(size_t pages) : bits_((pages + 63) / 64, 0) {}
  void Add(size_t p) { bits_[p / 64] |= uint64_t{1} << (p % 64); }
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
  // Only their pages are gone through.
  void SortIds(std::vector<uint32_t>* ids) const {
    PageSet used(pages_.size());
    for (uint32_t id : *ids) used.Add(id >> kShift);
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

using namespace store_batch_detail;

namespace testing {
void SetBatchLimit(size_t ids) { g_batch_limit = ids == 0 ? kMaxBatchIds : ids; }
void SetSlotRunLimit(uint32_t slots) { g_run_limit = slots == 0 ? kMaxRunSlots : slots; }
void SetLoggedJoinGap(uint64_t bytes) { g_logged_join_gap = bytes == 0 ? kLoggedJoinGap : bytes; }
}  // namespace testing

// What the batches of one DeleteEls call reuse: page memory, the old slots, the marks.
struct StoreFile::BatchScratch {
  PageArena pages;
  PageArena clean;  // kCleanPages pages read but not changed
  OldSlots old_slots;
  std::vector<uint32_t> changed;      // the slots the batch changed, ascending
  IdValues<uint8_t> removed;          // 1 for the pieces the batch removed; 2 for those step 1 leaves
  std::vector<uint32_t> firsts;       // those ids, ascending
  std::vector<uint32_t> marked;       // those step 1 marks, ascending
  IdValues<uint32_t> first_of;        // the first piece of a piece's chain plus one; 0 not known yet
  std::vector<uint32_t> first_known;  // the ids first_of holds
  std::vector<LayoutSlot> olds;       // the first value of each of those
  Buffer slot_bytes;                  // runs of slots to write
  Buffer data_bytes;                  // data to write

  // What is kept for the next DeleteEls: two blocks of pages and the marks of a table of up
  // to kKeptIds ids (a million: at most 9 MB of marks); the rest goes back.
  void Trim() {
    pages.Trim(kKeptBlocks);
    clean.Trim(1);
    if (removed.span() > kKeptIds) removed.Clear();
    if (first_of.span() > kKeptIds) first_of.Clear();
    if (old_slots.span() > kKeptIds) old_slots.Clear();
  }
  static constexpr size_t kKeptBlocks = 2;
  static constexpr size_t kKeptIds = size_t{1} << 20;
};

void StoreFile::BatchScratchFree::operator()(BatchScratch* s) const { delete s; }

// The file as the removals see it: reads come from the pages held here or from the file,
// writes and cuts stay here. Removals never write past the end, so a cut only moves the end.
// The layout table is not written here: a batch changes its slots in memory only.
class StoreFile::BatchFile : public qen::os::File {
 public:
  BatchFile(qen::os::File* real, uint64_t size, BatchScratch* scratch)
      : real_(real), real_size_(size), size_(size), arena_(scratch->pages), clean_(scratch->clean) {
    arena_.Rewind();
  }

  qen::os::Status ReadAt(uint64_t offset, void* data, size_t n) override {
    if (offset + n > size_) return qen::os::Status::Error(EIO, "read past the end of the file");
    // A few bytes of a page at hand (the id at the file's end, read before each removal):
    // the same bytes ReadAtAny gives, without its loop.
    const uint64_t index = offset / kPage;
    const size_t at = static_cast<size_t>(offset % kPage);
    if (at + n <= kPage) {
      const uint8_t* page = nullptr;
      if (index < pages_.size() && pages_[index] != nullptr) {
        if (!Unread(index)) page = pages_[index];
      } else if (!clean_tags_.empty() && clean_tags_[index % kCleanPages] == index) {
        page = clean_bytes_ + static_cast<size_t>(index % kCleanPages) * kPage;
      }
      if (page != nullptr) {
        std::memcpy(data, page + at, n);
        return qen::os::Status::Ok();
      }
    }
    return ReadAtAny(offset, static_cast<uint8_t*>(data), n);
  }

  qen::os::Status WriteAt(uint64_t offset, const void* data, size_t n) override {
    const auto* in = static_cast<const uint8_t*>(data);
    while (n > 0) {
      const uint64_t index = offset / kPage;
      const size_t at = static_cast<size_t>(offset % kPage);
      const size_t k = std::min<size_t>(n, kPage - at);
      uint8_t* page = nullptr;
      if (k == kPage && !(index < pages_.size() && pages_[index])) {
        // Written whole: what the file holds there is never read. A page of zeros (the room
        // a long run of holes becomes) takes no memory of its own until written again.
        page = Hold(index, std::memcmp(in, g_zero_page, kPage) == 0 ? g_zero_page : arena_.Take());
      } else {
        qen::os::Status s = Page(index, &page);
        if (!s.ok()) return s;
      }
      if (page != g_zero_page) std::memcpy(page + at, in, k);
      MarkLines(index, at, at + k);
      if (!partial_.empty()) MarkKnown(index, at, at + k);
      in += k;
      offset += k;
      n -= k;
    }
    size_ = std::max(size_, offset);
    return qen::os::Status::Ok();
  }

  qen::os::Status Truncate(uint64_t size) override {
    size_ = size;
    return qen::os::Status::Ok();
  }
  qen::os::Status Size(uint64_t* size) override {
    *size = size_;
    return qen::os::Status::Ok();
  }
  qen::os::Status Sync() override { return qen::os::Status::Ok(); }

  uint64_t size() const { return size_; }
  uint64_t real_size() const { return real_size_; }
  size_t held_bytes() const { return held_ * kPage; }
  // The changed lines as byte ranges [begin, end), in file order, neighbours joined. Every
  // changed byte lies in one; the other bytes in them hold what the file holds. In a page
  // that was never read, the ranges are the bytes written, exactly.
  void Dirty(std::vector<std::pair<uint64_t, uint64_t>>* out) const {
    out->clear();
    for (size_t p = 0; p < pages_.size(); ++p) {
      if (!pages_[p]) continue;
      if (const auto it = Unread(p) ? partial_.find(p) : partial_.end(); it != partial_.end()) {
        const uint64_t* known = known_[it->second].data();
        for (size_t w = 0; w < kPage / 64; ++w) AddRuns(known[w], uint64_t{p} * kPage + uint64_t{w} * 64, 1, out);
        continue;
      }
      for (size_t w = 0; w < kPageWords; ++w)
        AddRuns(lines_[p * kPageWords + w], uint64_t{p} * kPage + uint64_t{w} * 64 * kLine, kLine, out);
    }
  }
  // The runs of set bits of a word whose bit k stands for bytes [base + k * unit, + unit),
  // joined to the last range when they continue it.
  static void AddRuns(uint64_t bits, uint64_t base, uint64_t unit, std::vector<std::pair<uint64_t, uint64_t>>* out) {
    while (bits != 0) {
      const int lo = __builtin_ctzll(bits);
      const uint64_t rest = bits >> lo;
      const int len = ~rest == 0 ? 64 - lo : __builtin_ctzll(~rest);
      const uint64_t begin = base + uint64_t(lo) * unit, end = begin + uint64_t(len) * unit;
      if (!out->empty() && out->back().second == begin)
        out->back().second = end;
      else
        out->emplace_back(begin, end);
      bits = lo + len >= 64 ? 0 : bits & (~uint64_t{0} << (lo + len));
    }
  }
  // The bytes as the batch left them. Bytes the batch did not write in a page it changed
  // without reading it come from the file, and that read may fail.
  qen::os::Status Copy(uint64_t offset, size_t n, uint8_t* out) { return ReadAtAny(offset, out, n); }

 private:
  qen::os::Status ReadAtAny(uint64_t offset, uint8_t* out, size_t n) {
    while (n > 0) {
      const uint8_t* page = nullptr;
      const size_t at = static_cast<size_t>(offset % kPage);
      const size_t k = std::min<size_t>(n, kPage - at);
      if (!partial_.empty()) {
        qen::os::Status s = Complete(offset / kPage, at, at + k);
        if (!s.ok()) return s;
      }
      qen::os::Status s = PageToRead(offset / kPage, &page);
      if (!s.ok()) return s;
      std::memcpy(out, page + at, k);
      out += k;
      offset += k;
      n -= k;
    }
    return qen::os::Status::Ok();
  }

  // The file's bytes of count pages from page index as the file holds them (zeros past its end).
  qen::os::Status Load(uint64_t index, size_t count, uint8_t* to) {
    const uint64_t start = index * kPage, n = count * kPage;
    const size_t have = start < real_size_ ? static_cast<size_t>(std::min(n, real_size_ - start)) : 0;
    if (have > 0) {
      qen::os::Status s = real_->ReadAt(start, to, have);
      if (!s.ok()) return s;
    }
    std::memset(to + have, 0, n - have);
    return qen::os::Status::Ok();
  }
  qen::os::Status Load(uint64_t index, uint8_t* to) { return Load(index, 1, to); }

  // A page to change: held here from then on.
  qen::os::Status Page(uint64_t index, uint8_t** page) {
    if (index < pages_.size() && pages_[index]) {
      if (pages_[index] == g_zero_page) {  // a page of zeros changed again: a copy of its own
        pages_[index] = arena_.Take();
        std::memset(pages_[index], 0, kPage);
        ++held_;
      }
      *page = pages_[index];
      return qen::os::Status::Ok();
    }
    // Pages changed one after another, up or down (holes filled in file order, the end of
    // the file moving down) come from reads of several pages at once; a page changed alone
    // is read alone.
    const bool follows = (index > 0 && index - 1 < pages_.size() && pages_[index - 1] != nullptr) ||
                         (index + 1 < pages_.size() && pages_[index + 1] != nullptr);
    if (follows) {
      const uint8_t* clean = nullptr;
      qen::os::Status s = PageToRead(index, &clean);
      if (!s.ok()) return s;
    }
    uint8_t* bytes = arena_.Take();
    const size_t c = static_cast<size_t>(index % kCleanPages);
    bool unread = false;
    if (!clean_tags_.empty() && clean_tags_[c] == index) {
      std::memcpy(bytes, clean_bytes_ + c * kPage, kPage);
    } else if (!follows) {
      // Changed alone (a hole filled far from the others): nothing is read for it; the
      // bytes written are known, and a read of any other byte of it reads the page then.
      const auto [it, added] = partial_.emplace(index, known_.size());
      if (added) known_.emplace_back();
      known_[it->second].fill(0);
      unread = true;
    } else {
      qen::os::Status s = Load(index, bytes);
      if (!s.ok()) return s;
    }
    *page = Hold(index, bytes);
    unread_[index] = unread;
    return qen::os::Status::Ok();
  }

  // The page's bytes are held here from now on.
  uint8_t* Hold(uint64_t index, uint8_t* bytes) {
    if (index >= pages_.size()) {
      pages_.resize(index + 1, nullptr);
      unread_.resize(index + 1, 0);
      lines_.resize(pages_.size() * kPageWords, 0);
    }
    pages_[index] = bytes;
    if (bytes != g_zero_page) ++held_;
    return bytes;
  }

  // Bytes [begin, end) of a page held unread are known.
  void MarkKnown(uint64_t index, size_t begin, size_t end) {
    if (!Unread(index)) return;
    const auto it = partial_.find(index);
    if (it == partial_.end()) return;
    SetBits(known_[it->second].data(), begin, end);
  }

  // Bits [first, end) of an array of words set, a word at a time.
  static void SetBits(uint64_t* words, size_t first, size_t end) {
    for (size_t b = first; b < end;) {
      const size_t bit = b % 64, span = std::min<size_t>(64 - bit, end - b);
      words[b / 64] |= (span == 64 ? ~uint64_t{0} : ((uint64_t{1} << span) - 1)) << bit;
      b += span;
    }
  }

  // Before bytes [begin, end) of page index are read: a page held unread whose bytes there
  // are not all known takes the file's bytes wherever it holds none of its own.
  qen::os::Status Complete(uint64_t index, size_t begin, size_t end) {
    if (!Unread(index)) return qen::os::Status::Ok();
    const auto it = partial_.find(index);
    if (it == partial_.end()) return qen::os::Status::Ok();
    const uint64_t* known = known_[it->second].data();
    bool all = true;
    for (size_t b = begin; b < end && all; ++b) all = (known[b / 64] >> (b % 64) & 1) != 0;
    if (all) return qen::os::Status::Ok();
    qen::os::Status s = Load(index, file_page_.data());
    if (!s.ok()) return s;
    uint8_t* page = pages_[index];
    for (size_t b = 0; b < kPage; ++b)
      if (!(known[b / 64] >> (b % 64) & 1)) page[b] = file_page_[b];
    partial_.erase(it);  // whole from here on (its bitmap's place is left unused)
    unread_[index] = 0;
    return qen::os::Status::Ok();
  }

  // Lines [begin, end) of a held page (byte offsets within it) changed.
  void MarkLines(uint64_t index, size_t begin, size_t end) {
    SetBits(lines_.data() + index * kPageWords, begin / kLine, (end - 1) / kLine + 1);
  }

  // A page only read: a held one, or one of a few kept in a small cache, so that reading
  // through the file (the trailing ids that removals look at) holds no memory.
  qen::os::Status PageToRead(uint64_t index, const uint8_t** page) {
    if (index < pages_.size() && pages_[index]) {
      *page = pages_[index];
      return qen::os::Status::Ok();
    }
    if (clean_tags_.empty()) {
      clean_tags_.assign(kCleanPages, UINT64_MAX);
      clean_.Rewind();
      clean_bytes_ = clean_.Take();
      for (size_t k = 1; k < kCleanPages; ++k) (void)clean_.Take();  // one block: the pages follow each other
    }
    const size_t c = static_cast<size_t>(index % kCleanPages);
    if (clean_tags_[c] != index) {
      if (Known(index - 1) || Known(index + 1)) {
        // Reading through the file, page after page, up or down (the trailing ids that
        // removals look at): the run of kReadPages pages around it in one read. Held
        // pages in the run are never read from here.
        const uint64_t first = index / kReadPages * kReadPages;
        const size_t c0 = static_cast<size_t>(first % kCleanPages);
        for (size_t k = 0; k < kReadPages; ++k) clean_tags_[c0 + k] = UINT64_MAX;
        qen::os::Status s = Load(first, kReadPages, clean_bytes_ + c0 * kPage);
        if (!s.ok()) return s;
        for (size_t k = 0; k < kReadPages; ++k) clean_tags_[c0 + k] = first + k;
      } else {
        // A page far from the others read (the place of a removal spread among many): that
        // page alone, not the run around it, which nothing else is likely to read.
        clean_tags_[c] = UINT64_MAX;
        qen::os::Status s = Load(index, clean_bytes_ + c * kPage);
        if (!s.ok()) return s;
        clean_tags_[c] = index;
      }
    }
    *page = clean_bytes_ + c * kPage;
    return qen::os::Status::Ok();
  }

  // Whether page index is held or in the small cache (UINT64_MAX, the page before the
  // first, is neither).
  bool Known(uint64_t index) const {
    if (index == UINT64_MAX) return false;
    return (index < pages_.size() && pages_[index] != nullptr) || clean_tags_[index % kCleanPages] == index;
  }

  qen::os::File* real_;
  uint64_t real_size_;
  uint64_t size_;
  std::vector<uint8_t*> pages_;  // by page index, in arena_; null where not held
  std::vector<uint64_t> lines_;  // by page index, kPageWords words: the changed lines
  // Pages held without having been read: by page index, the place of its bitmap of known bytes.
  std::unordered_map<uint64_t, size_t> partial_;
  // By page index, 1 for a page in partial_: the reads that removals make through the file
  // (the trailing id at its end, each time) ask without a look-up in the map.
  std::vector<uint8_t> unread_;
  bool Unread(uint64_t index) const { return index < unread_.size() && unread_[index] != 0; }
  std::vector<std::array<uint64_t, kPage / 64>> known_;
  std::array<uint8_t, kPage> file_page_{};
  size_t held_ = 0;
  PageArena& arena_;
  PageArena& clean_;
  uint8_t* clean_bytes_ = nullptr;    // kCleanPages pages in one block of clean_
  std::vector<uint64_t> clean_tags_;  // the page in each place of clean_bytes_
};

// The order of a batch given free: see DeleteEls in the header.
class StoreFile::RemovalOrder {
 public:
  RemovalOrder(StoreFile* f, const uint32_t* ids, size_t n)
      : f_(f), n_(n), tried_((n + 63) / 64), by_address_(n), first_at_(ids, n, f->slots_.size()) {
    SortIntoBuckets(ids, n);
    // Each id's first place in the list; the later places of an id listed more than once
    // (rare) aside, by id and place.
    const bool in_id_order = first_at_.in_id_order();
    size_t finger = 0;
    for (size_t i = 0; i < n; ++i) {
      if (ids[i] >= f->slots_.size()) continue;  // no slot: never the file's last piece
      if (in_id_order) {  // an id listed again follows its first place
        if (i > 0 && ids[i] == ids[i - 1]) later_.emplace_back(ids[i], static_cast<uint32_t>(i));
        continue;
      }
      const uint32_t at = first_at_.Get(ids[i], &finger);
      if (at == 0)
        first_at_.Set(ids[i], static_cast<uint32_t>(i) + 1);
      else if (at != i + 1)
        later_.emplace_back(ids[i], static_cast<uint32_t>(i));
    }
    std::sort(later_.begin(), later_.end());
  }

  // The position in ids of the next removal, or n when all were taken.
  size_t Next() {
    size_t i = n_;
    lowest_taken_ = false;
    uint32_t last = 0;
    if (f_->LastPieceQuietly(&last)) {
      const uint32_t first = f_->FirstPieceOf(last);
      const uint32_t at = first_at_.Get(first, &last_finger_);
      if (at != 0 && !Tried(at - 1)) {
        i = at - 1;
      } else if (at != 0) {
        auto it = std::lower_bound(later_.begin(), later_.end(), std::make_pair(first, uint32_t{0}));
        for (; it != later_.end() && it->first == first; ++it)
          if (!Tried(it->second)) {
            i = it->second;
            break;
          }
      }
    }
    const size_t first_choice = i;
    while (i == n_ && lowest_ < n_) {
      if (lowest_ == sorted_to_) {  // the next bucket, in order
        while (bucket_start_[bucket_ + 1] <= lowest_) ++bucket_;
        sorted_to_ = bucket_start_[bucket_ + 1];
        std::sort(by_address_.get() + lowest_, by_address_.get() + sorted_to_);
      }
      const size_t k = by_address_[lowest_++] & position_mask_;
      if (!Tried(k)) i = k;
    }
    if (i == n_) return n_;
    SetTried(i);
    lowest_taken_ = i != first_choice;
    return i;
  }

  // Whether the last Next() took the lowest removal (its hole is filled from the end of the
  // file) rather than one whose piece was the file's last.
  bool TookLowest() const { return lowest_taken_; }

  // The removals still to come whose elements follow the one-piece element at `at` (size
  // bytes) in the file back to back, each one piece and none the file's last, while
  // takes(end, slot) agrees for each (end: where the hole they make together with it would
  // end), at most `room` of them: each one is taken and its position listed in out. `id` is
  // the element at `at`.
  template <typename Takes>
  void Following(uint32_t id, uint64_t at, uint64_t size, size_t room, Takes takes, std::vector<size_t>* out) {
    out->clear();
    uint64_t end = at + size + 8;
    while (out->size() < room && end + 8 < f_->file_size_) {
      // The piece that begins there: most often the one with the next id (records made one
      // after another lie in id order), which the table tells without a read; pieces never
      // overlap, so a one-piece element whose slot begins there is the piece there. Else
      // the piece's leading id says.
      uint32_t q = id + 1;
      LayoutSlot s = q < f_->slots_.size() ? f_->slot(q) : LayoutSlot{};
      if (s.address != end || !f_->SinglePiece(s)) {
        uint8_t b[4];
        if (!f_->file_->ReadAt(end, b, 4).ok()) return;
        q = LoadU32(b);
        s = f_->slot(q);
      }
      if (s.address != end || !f_->SinglePiece(s)) return;
      const uint64_t q_end = end + s.size + 8;
      if (q_end >= f_->file_size_) return;  // the last piece: its removal is a cut
      if (!takes(q_end, s)) return;
      const uint32_t pos = first_at_.Get(q, &following_finger_);
      if (pos == 0 || Tried(pos - 1)) return;
      SetTried(pos - 1);
      out->push_back(pos - 1);
      end = q_end;
      id = q;
    }
  }

 private:
  bool Tried(size_t k) const { return (tried_[k / 64] >> (k % 64) & 1) != 0; }
  void SetTried(size_t k) { tried_[k / 64] |= uint64_t{1} << (k % 64); }

  // The removals by address, into their buckets.
  void SortIntoBuckets(const uint32_t* ids, size_t n) {
    // By address in two steps: into buckets of neighbouring addresses now, each bucket
    // sorted only when the lowest removal reaches it (most removals are cuts at the end).
    // A key is 32 bits: the first piece's address within its bucket above the position in
    // the list, so that a bucket sorts by address, then by position, in 4 bytes a removal.
    // The addresses are looked up twice (to count the buckets, then to fill them) rather
    // than kept: over a million removals an array of them is megabytes more at the peak.
    // The keys are spread into their buckets, each store independent of the others
    // (placing them where they stand, by swapping, waits for one cache miss after another).
    const uint64_t top = std::max<uint64_t>(f_->file_size_, 1);  // no piece begins at or past it
    const unsigned position_bits = n > 1 ? static_cast<unsigned>(std::bit_width(n - 1)) : 0;
    const unsigned address_bits = static_cast<unsigned>(std::bit_width(top));
    unsigned bucket_bits = 0;
    while (bucket_bits < 20 && (size_t{1} << (bucket_bits + 5)) < n) ++bucket_bits;  // about 32 per bucket
    // More buckets where the address within a bucket and the position do not fit 32 bits,
    // up to one for every eight removals; beyond that the lowest bits of the address go (a
    // piece takes 8 bytes at least, so the first three never tell two pieces apart; more
    // only order pieces a few bytes apart by their place in the list).
    const unsigned most_buckets = std::max(bucket_bits, position_bits > 3 ? position_bits - 3 : 0);
    while (bucket_bits < most_buckets && address_bits - std::min(address_bits, bucket_bits) + position_bits > 32)
      ++bucket_bits;
    const unsigned in_bucket_bits = address_bits - std::min(address_bits, bucket_bits);
    const unsigned dropped = in_bucket_bits + position_bits > 32 ? in_bucket_bits + position_bits - 32 : 0;
    position_mask_ = position_bits == 0 ? 0 : static_cast<uint32_t>((uint64_t{1} << position_bits) - 1);
    auto address = [&](size_t i) {
      const LayoutSlot s = f_->slot(ids[i]);
      return std::min<uint64_t>(s.empty() ? 0 : s.address, top - 1);
    };
    bucket_start_.assign((size_t{1} << (address_bits - in_bucket_bits)) + 1, 0);
    for (size_t i = 0; i < n; ++i) ++bucket_start_[(address(i) >> in_bucket_bits) + 1];
    for (size_t b = 1; b < bucket_start_.size(); ++b) bucket_start_[b] += bucket_start_[b - 1];
    std::vector<uint32_t> fill(bucket_start_.begin(), bucket_start_.end() - 1);
    const uint64_t in_bucket = (uint64_t{1} << in_bucket_bits) - 1;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t a = address(i);
      by_address_[fill[a >> in_bucket_bits]++] = static_cast<uint32_t>(((a & in_bucket) >> dropped) << position_bits | i);
    }
  }

  StoreFile* f_;
  size_t n_;
  std::vector<uint64_t> tried_;  // a bit for each position of the list
  ZeroArray<uint32_t> by_address_;  // address within the bucket, then position (see SortIntoBuckets)
  uint32_t position_mask_ = 0;      // the bits of a key that give the position
  std::vector<uint32_t> bucket_start_;      // where each bucket begins in by_address_; one more at the end
  size_t bucket_ = 0;                       // the bucket being taken
  size_t sorted_to_ = 0;                    // by_address_ is sorted up to here
  size_t lowest_ = 0;
  bool lowest_taken_ = false;
  // Per slot id: its first position in the list plus one (0: not listed). A list in id
  // order (a folder's list as its records were made) is its own index, which takes no
  // memory: 4 bytes a slot over a table of a million. Otherwise a flat table when the batch
  // names many of the table's ids, else pages made as ids are set.
  class FirstAt {
   public:
    FirstAt(const uint32_t* ids, size_t n, size_t slots)
        : sorted_(std::is_sorted(ids, ids + n) ? ids : nullptr),
          n_(n),
          size_(sorted_ == nullptr && n >= slots / 16 ? slots : 0),
          flat_(size_) {}
    // finger: where a look-up in a list in id order starts, and afterwards where it ended:
    // the removals look up neighbouring ids one after another, so the search widens from
    // there rather than halving the whole list.
    uint32_t Get(uint32_t id, size_t* finger) const {
      if (sorted_ != nullptr) return Find(id, finger);
      return size_ == 0 ? sparse_.Get(id) : id < size_ ? flat_[id] : 0;
    }
    bool in_id_order() const { return sorted_ != nullptr; }
    void Set(uint32_t id, uint32_t v) {
      if (sorted_ != nullptr) return;  // the list says it
      if (size_ == 0)
        sparse_.Set(id, v);
      else
        flat_[id] = v;
    }

   private:
    uint32_t Find(uint32_t id, size_t* finger) const {
      if (n_ == 0) return 0;
      const uint32_t* ids = sorted_;
      const size_t f = std::min(*finger, n_ - 1);
      // Most often the id next to the last one found (the file cut from its end, piece by
      // piece, or walked up from a hole).
      for (const size_t c : {f, f - 1, f + 1}) {
        if (c >= n_ || ids[c] != id) continue;
        size_t at = c;
        while (at > 0 && ids[at - 1] == id) --at;
        *finger = at;
        return static_cast<uint32_t>(at) + 1;
      }
      // [lo, hi) holds the first place whose id is not below id, or hi is that place.
      size_t lo = 0, hi = n_;
      if (ids[f] < id) {
        lo = f + 1;
        for (size_t step = 1; f + step < n_; step *= 2) {
          if (ids[f + step] >= id) {
            hi = f + step;
            break;
          }
          lo = f + step + 1;
        }
      } else {
        hi = f;
        for (size_t step = 1; step <= f; step *= 2) {
          if (ids[f - step] < id) {
            lo = f - step + 1;
            break;
          }
          hi = f - step;
        }
      }
      const size_t at = static_cast<size_t>(std::lower_bound(ids + lo, ids + hi, id) - ids);
      *finger = at;
      return at < n_ && ids[at] == id ? static_cast<uint32_t>(at) + 1 : 0;
    }

    const uint32_t* sorted_;  // the list, when in id order
    size_t n_;
    size_t size_;  // of flat_; 0: pages
    ZeroArray<uint32_t> flat_;
    IdValues<uint32_t> sparse_;
  };
  FirstAt first_at_;
  size_t last_finger_ = 0, following_finger_ = 0;  // see FirstAt::Get
  std::vector<std::pair<uint32_t, uint32_t>> later_;  // id, a later position of it
};

// The id in the file's last four bytes, when the table agrees that its piece ends there;
// nothing is reported otherwise (the removal that follows reads it again and says why).
bool StoreFile::LastPieceQuietly(uint32_t* id) {
  if (file_size_ < table_end() + 8) return false;
  // Asked again before anything was written (the order, then whether the removal it chose
  // gathers its neighbours): the four bytes read last time.
  if (last_seen_.valid && last_seen_.size == file_size_) {
    *id = last_seen_.id;
  } else {
    uint8_t b[4];
    if (!file_->ReadAt(file_size_ - 4, b, 4).ok()) return false;
    *id = LoadU32(b);
    last_seen_ = LastSeen{file_size_, *id, true};
  }
  const LayoutSlot s = slot(*id);
  return !s.empty() && uint64_t{s.address} + s.size + 8 == file_size_;
}

// The first piece of the chain that holds piece id (id itself for a first piece).
uint32_t StoreFile::FirstPieceOf(uint32_t id) const {
  uint32_t cur = id;
  for (size_t guard = 0; guard < slots_.size(); ++guard) {
    const LayoutSlot s = slot(cur);
    if (s.empty() || s.previous == 0 || s.previous == cur) return cur;
    cur = s.previous;
  }
  return cur;
}

// In memory only (a batch): what reaches the file, and in which order, is FlushBatch's.
bool StoreFile::RemoveGathered(uint32_t d, const std::vector<uint32_t>& more) {
  Op op(this, true);
  // Everything is looked at before anything changes: a refusal leaves each element as it was.
  LayoutSlot ds = slot(d);
  if (!batch_old_slots_ || !writable() || !SinglePiece(ds)) return false;
  uint64_t end = uint64_t{ds.address} + ds.size + 8;
  for (uint32_t q : more) {
    const LayoutSlot qs = slot(q);
    if (q == d || qs.address != end || !SinglePiece(qs)) return false;
    end += uint64_t{qs.size} + 8;
  }
  DropCached(d);
  if (LogOn()) Log(Format("-flDeleteEl: ID:%u Addr:%u, Size:%u, Next:0", d, ds.address, ds.size));
  for (uint32_t q : more) {
    LayoutSlot emptied = slot(q);
    DropCached(q);
    if (LogOn()) Log(Format("-flDeleteEl: ID:%u Addr:%u, Size:%u, Next:0", q, emptied.address, emptied.size));
    emptied.address = 0;
    if (!WriteSlot(q, emptied) || !AddKnownEmpty(q)) break;
  }
  // One hole from d's place to the end of the last of them, framed by d's id and given up
  // at once (its previous names itself), as a removal marks a hole before filling it.
  ds.size = static_cast<uint32_t>(end - ds.address - 8);
  ds.slack = 0;
  ds.previous = d;
  (void)(WriteU32(end - 4, d) && WriteSlot(d, ds) && RemovePiece(d));
  // None of them is an element any more, whatever the filling of the hole met.
  return op.Done(true);
}

// In memory only (a batch), as AbsorbHole would leave each removal in turn: each emptied
// slot keeps its other fields, q grows by each hole and its framing, the holes read zero
// from q's old trailing id on, with q's id after the last of them.
size_t StoreFile::AbsorbFollowing(uint32_t q, const std::vector<uint32_t>& more) {
  Op op(this, true);
  LayoutSlot qs = slot(q);
  uint32_t last = 0;
  if (!batch_old_slots_ || !writable() || qs.empty() || !LastPieceQuietly(&last)) return 0;
  const LayoutSlot ls = slot(last);
  if (!SlotPlausible(ls)) return 0;
  const uint64_t start = uint64_t{qs.address} + qs.size + 8;
  uint64_t end = start;
  LayoutSlot grown = qs;
  size_t done = 0;
  // Everything a single removal would look at, looked at before anything changes: the
  // first that fails goes alone (and is refused, or handled otherwise, there).
  for (uint32_t m : more) {
    const LayoutSlot ms = slot(m);
    const uint64_t m_end = uint64_t{ms.address} + ms.size + 8;
    if (m == q || m == last || !SinglePiece(ms) || ms.address != end || m_end >= file_size_ || ls.next == m ||
        !HoleBecomesRoom(ms.size, ls) || !SlotPlausible(grown) || uint64_t{grown.size} + ms.size + 8 > UINT32_MAX)
      break;
    grown.size += ms.size + 8;
    grown.slack += ms.size + 8;
    end = m_end;
    ++done;
  }
  if (done == 0) return 0;
  for (size_t k = 0; k < done; ++k) {
    LayoutSlot emptied = slot(more[k]);
    DropCached(more[k]);
    emptied.address = 0;
    // In memory: a failure here stops the batch before anything reaches the file.
    if (!WriteSlot(more[k], emptied) || !AddKnownEmpty(more[k])) return k;
  }
  // Zeros from q's old trailing id to the last hole's, which names q.
  static constexpr size_t kZeros = 65536;
  static const std::vector<uint8_t> zeros(kZeros, 0);
  for (uint64_t at = start - 4; at < end - 4;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(kZeros, end - 4 - at));
    if (!Write(at, zeros.data(), k)) return done;
    at += k;
  }
  (void)(WriteU32(end - 4, q) && WriteSlot(q, grown));
  // Each of them is gone once its slot is empty, whatever the writes after met.
  return done;
}

void StoreFile::OldSlots::Reset() {
  for (const auto& e : list_) pages_[e.first >> kPageShift][e.first & kPageMask] = 0;
  list_.clear();
}

void StoreFile::OldSlots::AddPage(size_t p) {
  if (p >= pages_.size()) pages_.resize(p + 1);
  pages_[p] = std::make_unique<uint32_t[]>(size_t{kPageMask} + 1);  // zeros
}

void StoreFile::OldSlots::Ids(std::vector<uint32_t>* out) const {
  out->clear();
  out->reserve(list_.size());
  if (FewerThanTheirPages(list_.size(), span())) {
    for (const auto& e : list_) out->push_back(e.first);
    std::sort(out->begin(), out->end());
    return;
  }
  // The pages of the ids noted only, written in place.
  PageSet used(pages_.size());
  for (const auto& e : list_) used.Add(e.first >> kPageShift);
  out->resize(list_.size());
  out->resize(used.NonZeroIds(pages_, kPageShift, out));
}

bool StoreFile::DeleteEls(const uint32_t* ids, size_t n, std::vector<uint8_t>* done, bool free,
                          std::vector<uint32_t>* free_order) {
  Op op(this, true);
  done->assign(n, 0);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  // A batch writes the slots it changed only: the waiting slots of new elements go first.
  if (!WritePendingSlots(false)) return false;
  std::unique_ptr<RemovalOrder> chooser;
  if (free_order) free_order->clear();
  if (free) chooser = std::make_unique<RemovalOrder>(this, ids, n);
  if (!batch_scratch_) batch_scratch_.reset(new BatchScratch);
  BatchScratch* scratch = batch_scratch_.get();
  struct Keep {
    BatchScratch* scratch;
    ~Keep() { scratch->Trim(); }
  } keep{scratch};
  size_t taken = 0;  // removals tried so far
  auto next = [&]() { return chooser ? chooser->Next() : taken; };
  bool all = true;
  std::vector<uint32_t> gone;
  std::vector<size_t> gone_at;
  std::vector<size_t> gathered;  // positions of removals gathered with the one taken
  std::vector<uint32_t> more;    // their ids
  // Whether the element id taken as the lowest gathers the removals that follow it: it is
  // one piece, smaller than the file's last piece, which is large (and kept: the order took
  // the lowest removal). As many follow as keep the hole smaller than the last piece, so
  // that the hole takes one tail of it, as each of their holes alone would have; a hole as
  // large as the last piece would move it whole but leave a rest to fill with the pieces
  // below it, which are most often removals still to come.
  auto GatherWith = [&](uint32_t id, RemovalOrder& order, size_t room, std::vector<size_t>* out) {
    out->clear();
    const LayoutSlot s = slot(id);
    if (room == 0 || !SinglePiece(s)) return false;
    uint32_t last = 0;
    if (!LastPieceQuietly(&last) || last == id) return false;
    const LayoutSlot ls = slot(last);
    if (ls.size < kGatherBelow || s.size >= ls.size) return false;
    const uint64_t at = s.address;
    order.Following(id, at, s.size, room, [&](uint64_t end, const LayoutSlot&) { return end - at - 8 < ls.size; }, out);
    return !out->empty();
  };
  // Whether the element id taken as the lowest is followed by removals whose holes each
  // become room of the piece below, as its own does: one piece each, each hole smaller than
  // the file's last piece (a small kept element), which none of them is. Each such removal
  // alone costs a look at the file's end and a write of its own; together the piece below
  // takes them in one write. The file ends as after single removals in this order.
  auto AbsorbWith = [&](uint32_t id, RemovalOrder& order, size_t room, std::vector<size_t>* out) {
    out->clear();
    const LayoutSlot s = slot(id);
    if (room == 0 || LogOn() || !SinglePiece(s)) return false;
    uint32_t last = 0;
    if (!LastPieceQuietly(&last) || last == id) return false;
    const LayoutSlot ls = slot(last);
    if (!HoleBecomesRoom(s.size, ls)) return false;
    order.Following(id, s.address, s.size, room,
                    [&](uint64_t, const LayoutSlot& qs) { return HoleBecomesRoom(qs.size, ls); }, out);
    return !out->empty();
  };
  for (size_t from = 0; from < n;) {
    // The file as it is on disk (the part after file_size_ is an unused tail).
    const uint64_t start_size = file_size_, start_disk = disk_size_;
    std::unique_ptr<qen::os::File> real = std::move(file_);
    auto batch = std::make_unique<BatchFile>(real.get(), std::max(start_disk, start_size), scratch);
    BatchFile& b = *batch;
    file_ = std::move(batch);
    gone.clear();
    gone_at.clear();
    OldSlots& old_slots = scratch->old_slots;
    // After a batch of this call, the pages of its marks go: the batches of one removal walk
    // over the table, and kept pages would grow with it (4 bytes an id for the old slots, one
    // for the removed marks), not with a batch. Between calls they stay (see Trim).
    if (from > 0) {
      old_slots.Clear();
      scratch->removed.Clear();
    } else {
      old_slots.Reset();
    }
    batch_old_slots_ = &old_slots;
    // Removes ids[k] alone; false when the batch must stop (a read failed, or the store is
    // read-only now).
    auto removed = [&](size_t k) {
      gone.push_back(ids[k]);
      gone_at.push_back(k);
    };
    auto alone = [&](size_t k) {
      if (DeleteEl(ids[k])) {
        removed(k);
        return true;
      }
      all = false;
      return !op_failed_io_ && writable();
    };
    // The removals gathered with the one taken: listed as taken, their ids in `more`.
    auto take_gathered = [&]() {
      more.clear();
      for (size_t k : gathered) {
        more.push_back(ids[k]);
        if (free_order) free_order->push_back(ids[k]);
      }
      taken += gathered.size();
    };
    for (; taken < n && gone.size() < BatchLimit() && b.held_bytes() < kMaxBatchBytes; ++taken) {
      const size_t i = next();
      if (free_order) free_order->push_back(ids[i]);
      if (chooser && chooser->TookLowest() && i < n && GatherWith(ids[i], *chooser, BatchLimit() - gone.size() - 1, &gathered)) {
        take_gathered();
        if (RemoveGathered(ids[i], more)) {
          removed(i);
          for (size_t k : gathered) removed(k);
          if (op_failed_io_ || !writable()) {
            ++taken;
            break;
          }
          continue;
        }
        // Refused before anything changed: each goes alone, in the order listed.
        gathered.insert(gathered.begin(), i);
        if (!std::all_of(gathered.begin(), gathered.end(), alone)) {
          ++taken;
          break;
        }
        continue;
      }
      if (chooser && chooser->TookLowest() && i < n && AbsorbWith(ids[i], *chooser, BatchLimit() - gone.size() - 1, &gathered)) {
        take_gathered();
        // The first goes alone; once its hole is room of the piece below it, that piece takes
        // in the others' holes as well. What is not taken in so goes alone, in order.
        const LayoutSlot first = slot(ids[i]);
        const uint64_t end = uint64_t{first.address} + first.size + 8, size_before = file_size_;
        if (!alone(i)) {
          ++taken;
          break;
        }
        size_t absorbed = 0;
        uint32_t below = 0;
        if (slot(ids[i]).empty() && file_size_ == size_before && ReadU32(end - 4, &below)) {
          absorbed = AbsorbFollowing(below, more);
          for (size_t j = 0; j < absorbed; ++j) removed(gathered[j]);
        }
        if (op_failed_io_ || !writable() ||
            !std::all_of(gathered.begin() + static_cast<std::ptrdiff_t>(absorbed), gathered.end(), alone)) {
          ++taken;
          break;
        }
        continue;
      }
      if (!alone(i)) {
        ++taken;
        break;
      }
    }
    batch_old_slots_ = nullptr;
    last_seen_.valid = false;
    std::unique_ptr<qen::os::File> held = std::move(file_);
    file_ = std::move(real);
    if (op_failed_io_ || !writable()) {
      // A read failed while the removals ran in memory: the file was not touched; the
      // operation's end reloads the state from it.
      file_size_ = start_size;
      disk_size_ = start_disk;
      return false;
    }
    disk_size_ = start_disk;  // the removals' cuts went to the copy, not the disk
    const bool flushed = FlushBatch(b, gone, old_slots, *scratch);
    // Removed as DeleteEl would have said; after a failed write, only where the file no
    // longer holds the element (the caller looks once the file is reloaded).
    for (size_t k : gone_at) (*done)[k] = flushed ? 1 : 2;
    if (!flushed) return false;
    from = taken;
  }
  const bool settled = op.Done(true);
  return all && settled;
}

// Writes what the batch changed. The file is in a state that opening it repairs after any
// of these writes: removed elements are given up before their places are reused, moved
// pieces are whole in their new places before a slot names them, and only a piece followed
// by free space (the last piece of the file until the file is cut, a piece before a hole it
// takes in as room until its slot grows) may lack its trailing id.
// Neighbours gathered into one hole (RemoveGathered) need nothing of their own here: the
// flush sees only each slot's first and last value and the bytes the batch changed. The
// moved tail and the hole's new framing run across the neighbours' framing, so the data
// writes touch each of their places, and step 1 marks every one of them (each is in
// `gone`) before step 2 writes there. A given-up piece is never read again: opening empties
// its slot and fills the free space around the live pieces with pieces of its own, so its
// framing may be written over. The hole keeps the first one's id, which becomes the large
// element's continuation as for any hole that takes a tail (step 3's first group).
bool StoreFile::FlushBatch(BatchFile& b, const std::vector<uint32_t>& gone, const OldSlots& old_slots,
                           BatchScratch& scratch) {
  const uint64_t table = kTableOffset;
  const uint64_t table_stop = table_end();
  const uint64_t final_size = file_size_;  // the length the removals left
  const uint64_t join_gap = redo_ && redo_->in_unit() ? g_logged_join_gap : kJoinGap;
  auto write = [&](uint64_t offset, const uint8_t* data, size_t n) {
    if (offset >= table && offset < table_stop) return WriteTable(offset, data, n);
    const WriteKind kind = KindOf(offset);
    if (!OrderBefore(kind)) return false;
    qen::os::Status s = file_->WriteAt(offset, data, n);
    Written(kind);
    if (!s.ok()) {
      Fail(s, "written");
      return false;
    }
    return true;
  };

  // The slots the batch changed (each noted before its first change), as the file holds
  // them and as they are now: a slot the batch never changed is the same in memory and in
  // the file, and one it changed is in memory as the batch left it.
  std::vector<uint32_t>& changed = scratch.changed;
  old_slots.Ids(&changed);
  std::vector<LayoutSlot>& olds = scratch.olds;  // olds[k]: changed[k] as the file holds it
  olds.resize(changed.size());
  for (size_t k = 0; k < changed.size(); ++k) (void)old_slots.Find(changed[k], &olds[k]);
  auto old_slot = [&](uint32_t id) {
    LayoutSlot o;
    if (!old_slots.Find(id, &o)) o = slot(id);
    return o;
  };
  auto now = [&](uint32_t id) { return slot(id); };
  // Slots lo ... hi as they are now, as the file's bytes.
  auto encode = [&](uint32_t lo, uint32_t hi, uint8_t* out) {
    if (slots_.EncodeSpan(lo, hi - lo + 1, out)) return true;
    Fail(qen::os::Status::Error(EIO, "a part of the layout table could not be read"), "read");
    return false;
  };

  // The changed data ranges, joined across short unchanged stretches (the frames between
  // neighbouring pieces): rewriting bytes with what they hold changes nothing, and one write
  // then serves many pieces.
  std::vector<std::pair<uint64_t, uint64_t>> dirty;
  b.Dirty(&dirty);
  std::vector<std::pair<uint64_t, uint64_t>> data_ranges;
  for (const auto& [begin, end] : dirty) {
    const uint64_t lo = std::max(begin, table_stop), hi = std::min(end, final_size);
    if (lo >= hi) continue;
    if (!data_ranges.empty() && lo - data_ranges.back().second <= join_gap)
      data_ranges.back().second = hi;
    else
      data_ranges.emplace_back(lo, hi);
  }
  // The removed elements' pieces, as the file holds their chains: step 1 marks them as no
  // element's before any of them is given up (but see below).
  IdValues<uint8_t>& removed = scratch.removed;
  std::vector<uint32_t>& firsts = scratch.firsts;
  firsts.clear();
  auto mark_removed = [&](uint32_t id) {
    if (removed.Get(id) != 0) return;
    removed.Set(id, 1);
    firsts.push_back(id);
  };
  // In the same pass, two kinds of removed elements of one piece are noted otherwise:
  // One whose place no data write of the batch touches (most often one cut off the end) is
  // not marked: its slot goes from whole to empty in one write, and until then the element
  // reads as before. It is noted as 2.
  // One whose slot ends empty is emptied in step 1 instead of being marked: an empty slot
  // gives its place up as a mark does (opening fills the free space a cut leaves there, as
  // after a single removal, which empties first), and it is then written once, not twice.
  // It is noted as 3.
  for (uint32_t id : gone) {
    const LayoutSlot o = old_slot(id);
    mark_removed(id);
    size_t guard = 0;
    for (uint32_t cur = o.next; cur != 0 && cur < slots_.size() && ++guard <= slots_.size(); cur = old_slot(cur).next)
      mark_removed(cur);
    if (o.empty() || o.next != 0) continue;
    if (o.previous == 0 && now(id).empty()) {
      removed.Set(id, 3);
      continue;
    }
    const uint64_t lo = o.address, hi = lo + o.size + 8;
    auto after = std::upper_bound(data_ranges.begin(), data_ranges.end(), std::make_pair(lo, UINT64_MAX));
    if (after != data_ranges.begin() && std::prev(after)->second > lo) continue;
    if (after != data_ranges.end() && after->first < hi) continue;
    removed.Set(id, 2);
  }
  if (FewerThanTheirPages(firsts.size(), removed.span()))
    std::sort(firsts.begin(), firsts.end());
  else
    removed.SortIds(&firsts);
  struct Unmark {
    IdValues<uint8_t>& removed;
    const std::vector<uint32_t>& firsts;
    ~Unmark() {
      for (uint32_t id : firsts) removed.Set(id, 0);
    }
  } unmark{removed, firsts};
  auto is_removed = [&](uint32_t id) { return removed.Get(id) != 0; };
  auto is_marked = [&](uint32_t id) { return removed.Get(id) == 1; };
  auto is_emptied = [&](uint32_t id) { return removed.Get(id) == 3; };
  std::vector<uint32_t>& marked = scratch.marked;  // marked or emptied in step 1
  marked.resize(firsts.size());  // written in place, then cut to those taken
  size_t n_marked = 0;
  for (uint32_t id : firsts)
    if (is_marked(id) || is_emptied(id)) marked[n_marked++] = id;
  marked.resize(n_marked);

  // Pieces of other elements that stayed where they were but changed (a last piece that gave
  // its tail to a hole): the bytes inside them are written only after their slots.
  std::vector<std::pair<uint64_t, uint64_t>> kept;
  // Each changed slot's group in step 3: 0 a removed piece's id that now continues a kept
  // element, 1 another continuation piece, 2 a first piece, 3 a kept piece; -1 a slot
  // emptied in step 1, which step 3 leaves as it is.
  std::vector<int8_t> groups(changed.size(), 0);
  // Whose piece was it? Follow the predecessors in the file's table to the first piece;
  // every piece passed on the way is remembered, so each slot is looked at once.
  IdValues<uint32_t>& first_of = scratch.first_of;
  struct Forget {
    IdValues<uint32_t>& first_of;
    std::vector<uint32_t>& known;
    ~Forget() {
      for (uint32_t id : known) first_of.Set(id, 0);
      known.clear();
    }
  } forget{first_of, scratch.first_known};
  std::vector<uint32_t> path;
  for (size_t k = 0; k < changed.size(); ++k) {
    const uint32_t id = changed[k];
    const LayoutSlot o = olds[k];
    const LayoutSlot n = now(id);
    groups[k] = static_cast<int8_t>(n.previous != 0 ? 1 : 2);
    if (o.empty() || n.empty() || o.address != n.address) continue;
    path.clear();
    uint32_t cur = id;
    LayoutSlot s = o;
    uint32_t first = 0;
    for (size_t guard = 0;; ++guard) {
      if (const uint32_t known = first_of.Get(cur); known != 0) {
        first = known - 1;
        break;
      }
      path.push_back(cur);
      if (s.previous == 0 || s.previous == cur || guard >= slots_.size()) {
        first = cur;
        break;
      }
      cur = s.previous;
      s = old_slot(cur);
    }
    for (uint32_t p : path) {
      first_of.Set(p, first + 1);
      scratch.first_known.push_back(p);
    }
    if (is_removed(first)) continue;
    groups[k] = 3;
    // A piece that only took the hole after it in as room keeps its value's bytes; what
    // changes in its old place is its old trailing id, at the edge of that hole, which goes
    // with the hole's bytes in step 2 (one write for both): until its slot grows, it is a
    // piece followed by free space, whose trailing id opening writes again.
    if (n.size > o.size && n.size - n.slack == o.size - o.slack && n.next == o.next) continue;
    kept.emplace_back(o.address, uint64_t{o.address} + o.size + 8);
  }
  // Kept pieces are pieces of the file before the batch: they do not overlap.
  std::sort(kept.begin(), kept.end());

  // Step 1: the removed elements whose places are filled (and those of several pieces)
  // belong to no element any more (their first piece names itself as its predecessor, or
  // its slot is empty), so their places may be filled.
  {
    // Runs of neighbouring slots, joined across short stretches of others, which are
    // written with what the file holds for them. Each mark stands alone: the runs need no
    // order among themselves, only before the bytes of step 2.
    MetaInAnyOrder marks_in_any_order(this);
    size_t c = 0;  // in changed, which is ascending as the runs are
    for (size_t k = 0; k < marked.size();) {
      const size_t e = RunLast(marked, k, join_gap, [](size_t) { return true; }) + 1;
      const uint32_t lo = marked[k], hi = marked[e - 1];
      const size_t len = size_t{hi - lo + 1} * kSlotSize;
      uint8_t* buf = scratch.slot_bytes.Get(len);
      // The slots as they are now, the changed ones then as the file holds them, and the
      // marks over those.
      if (!encode(lo, hi, buf)) return false;
      for (c = std::lower_bound(changed.begin() + static_cast<std::ptrdiff_t>(c), changed.end(), lo) - changed.begin();
           c < changed.size() && changed[c] <= hi; ++c)
        SlotTo(olds[c], buf + size_t{changed[c] - lo} * kSlotSize);
      for (size_t f = k; f < e; ++f) {
        const uint32_t id = marked[f];
        LayoutSlot o = old_slot(id);
        if (is_emptied(id))
          o = now(id);
        else
          o.previous = id;
        SlotTo(o, buf + size_t{id - lo} * kSlotSize);
      }
      if (!write(table + uint64_t{lo} * kSlotSize, buf, len)) return false;
      k = e;
    }
  }

  // Writes the batch's bytes of [begin, end).
  constexpr size_t kChunk = size_t{1} << 20;
  auto write_range = [&](uint64_t begin, uint64_t end) {
    for (uint64_t at = begin; at < end;) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(end - at, kChunk));
      uint8_t* chunk = scratch.data_bytes.Get(k);
      // Never bytes that were not read: the flush stops here as at a failed write.
      if (const qen::os::Status s = b.Copy(at, k, chunk); !s.ok()) {
        Fail(s, "read");
        return false;
      }
      if (!write(at, chunk, k)) return false;
      at += k;
    }
    return true;
  };
  // The data bytes inside kept pieces, or those outside them.
  auto write_data = [&](bool in_kept) {
    for (const auto& [lo, hi] : data_ranges) {
      for (uint64_t at = lo; at < hi;) {
        // Split the range at the edges of kept pieces.
        auto after = std::upper_bound(kept.begin(), kept.end(), std::make_pair(at, UINT64_MAX));
        const bool inside = after != kept.begin() && at < std::prev(after)->second;
        const uint64_t stop =
            inside ? std::min(hi, std::prev(after)->second) : (after != kept.end() ? std::min(hi, after->first) : hi);
        if (inside == in_kept && !write_range(at, stop)) return false;
        at = stop;
      }
    }
    return true;
  };

  // Step 2: the moved bytes, into places no element reads now.
  if (!write_data(false)) return false;

  // Step 3: the slots, continuation pieces first: a piece is named by its predecessor only
  // once it holds what it should. The kept pieces come last: until then the pieces not yet
  // moved lie after them, so only a piece followed by free space lacks its trailing id at
  // any time. Then the bookkeeping words.
  // A run of one group's slots takes in short stretches of other slots, each written with
  // what the file holds for it at that moment: its new value once its own group has been
  // written, its old value before; rewriting a slot with what it holds changes nothing.
  // A piece that is newly linked to a predecessor (a hole that took the tail of another
  // element's piece, the piece after it) names itself as its previous until every slot of
  // the batch is written, and only then its predecessor: until then no element may reach it,
  // or the element's chain already does and opening links it back.
  // A piece whose id was a removed element's (a hole that took the tail of another
  // element's piece takes the hole's id) is held so too, whatever it named before, and goes
  // first, in a group of its own, before any slot that names it as its next: a slot written
  // before it would continue into what the id named before, a removed element still whole
  // at the end of the file, which neither the old nor the new state holds and opening cannot
  // mend. Until then no element reaches such a piece (the removed element's chain is marked
  // or is the piece itself), so the group needs no order within itself, even where one of
  // them names another. The slots of kept elements, old or new, then each name the same
  // bytes, so the groups after it need no order within themselves either.
  std::vector<uint8_t> relink(changed.size(), 0);
  for (size_t k = 0; k < changed.size(); ++k) {
    const uint32_t id = changed[k];
    const LayoutSlot n = now(id);
    const bool continues = !n.empty() && n.previous != 0 && n.previous != id;
    const bool reused = continues && is_removed(id);
    relink[k] = continues && (n.previous != olds[k].previous || reused);
    if (reused) groups[k] = 0;
    if (is_emptied(id)) groups[k] = -1;  // written in step 1
  }
  auto held = [&](size_t k) {
    LayoutSlot v = now(changed[k]);
    if (relink[k]) v.previous = changed[k];
    return v;
  };
  // The runs of one group need no order among themselves: each slot names bytes already on
  // the device (step 2) or slots of the groups before it; a group's runs reach the device
  // before the next group's.
  // The last group is the kept pieces (a piece below a hole that took the hole in as room, a
  // last piece that gave its tail); each names its own bytes only, so they go in any order
  // among themselves: a batch of removals that each leave such a piece flushes once for all
  // of them, not once for each, and neighbours share a write.
  const bool any_kept = std::find(groups.begin(), groups.end(), int8_t{3}) != groups.end();
  for (int pass = 0; pass < (any_kept ? 4 : 3); ++pass) {
    if (pass > 0 && sync_ != SyncMode::kOff && !Flush()) return false;
    MetaInAnyOrder group_in_any_order(this);
    for (size_t k = 0; k < changed.size();) {
      if (groups[k] != pass) {
        ++k;
        continue;
      }
      const size_t last = RunLast(changed, k, join_gap, [&](size_t e) { return groups[e] == pass; });
      const uint32_t lo = changed[k], hi = changed[last];
      const size_t len = size_t{hi - lo + 1} * kSlotSize;
      uint8_t* run = scratch.slot_bytes.Get(len);
      if (!encode(lo, hi, run)) return false;  // new values (and unchanged slots)
      for (size_t j = k; j <= last; ++j) {
        if (groups[j] <= pass) {
          if (relink[j]) SlotTo(held(j), run + size_t{changed[j] - lo} * kSlotSize);
          continue;
        }
        LayoutSlot o = olds[j];
        if (is_marked(changed[j])) o.previous = changed[j];  // as step 1 left it
        SlotTo(o, run + size_t{changed[j] - lo} * kSlotSize);
      }
      if (!write(table + uint64_t{lo} * kSlotSize, run, len)) return false;
      k = last + 1;
    }
  }
  // The links back come after every other slot, in any order among themselves.
  if (std::find(relink.begin(), relink.end(), 1) != relink.end() && sync_ != SyncMode::kOff && !Flush()) return false;
  {
    MetaInAnyOrder links_in_any_order(this);
    // Neighbouring links in one write, joined across short stretches of other slots: every
    // slot but the links already holds its new value, so a run of new values changes only
    // the links.
    for (size_t k = 0; k < changed.size();) {
      if (!relink[k]) {
        ++k;
        continue;
      }
      const size_t last = RunLast(changed, k, join_gap, [&](size_t e) { return relink[e] != 0; });
      const uint32_t lo = changed[k], hi = changed[last];
      const size_t len = size_t{hi - lo + 1} * kSlotSize;
      uint8_t* run = scratch.slot_bytes.Get(len);
      if (!encode(lo, hi, run)) return false;
      if (!write(table + uint64_t{lo} * kSlotSize, run, len)) return false;
      k = last + 1;
    }
  }
  for (const auto& [begin, end] : dirty) {
    if (begin >= table) break;
    if (!write_range(begin, std::min(end, table))) return false;
  }

  // Step 4: the bytes inside the kept pieces (the trailing id of a shortened last piece).
  if (!write_data(true)) return false;

  // Step 5: one cut, unless the unused tail is short enough to stay (as TruncateTo keeps
  // it): the next rewrite of a large value at the end then writes over it.
  if (final_size < disk_size_ && disk_size_ - final_size > tail_limit_) {
    if (!OrderBefore(true)) return false;
    qen::os::Status s = file_->Truncate(final_size);
    Written(true);
    if (!s.ok()) {
      Fail(s, "shortened");
      return false;
    }
    disk_size_ = final_size;
  }
  return true;
}

}  // namespace vaultrin
