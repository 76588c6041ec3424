// The file as a batch of removals sees it (StoreFile::BatchFile) and what the batches of one
// removal call reuse (StoreFile::BatchScratch).
// What holds: reads give the bytes the batch wrote, else the file's; writes and cuts stay in
// memory until the batch is flushed, and a removal never writes past the end, so a cut only
// moves the end. The layout table is not written through it: a batch changes its slots in
// memory only. For the batch's own sources only (it opens the batch's detail to them).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/os/file.h"
#include "store_batch_detail.h"
#include "store_file.h"

namespace vaultrin {

using namespace store_batch_detail;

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

}  // namespace vaultrin
