// The layout table in memory (SlotTable), read from the file a page at a time.
// What holds: a page, once read, equals the file's slots, and a slot changes here only after
// the write that changed it in the file succeeded; a page that cannot be read stays unread
// (it is read again when next needed) rather than filled with a guess. A page keeps room,
// next and previous only for its groups of slots that have any, with a count per group of
// such slots, so that a group that has none left goes back for reuse. A walk over pages that
// are not kept reads them into one loose page, which is never one of the kept pages.
#include "store_file.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "store_file_detail.h"

namespace vaultrin {

using namespace store_file_detail;

namespace store_file_detail {
constexpr size_t kPageBlock = size_t{2} << 20;
// Pages taken alone before blocks are used, about a megabyte of them: a change of records
// spread over a large table (one page each) then takes no block it fills only in part.
constexpr size_t kLoosePages = size_t{512} * 1024 / SlotTable::kPageSlots;
// Unread pages taken in one read of the table: about 320 KB at most.
constexpr size_t kReadRun = size_t{16} * 1024 / SlotTable::kPageSlots;
}  // namespace store_file_detail

SlotTable::~SlotTable() { FreePages(); }

void SlotTable::FreePages() {
  DropLoose();
  for (Page* page : pages_)
    if (page != nullptr)
      for (Links* group : page->links) delete[] group;
  for (Links* group : spare_links_) delete[] group;
  spare_links_.clear();
  for (void* b : blocks_) std::free(b);
  blocks_.clear();
  block_left_ = 0;
  pages_.clear();
}

void SlotTable::Put(Page* page, uint32_t i, const LayoutSlot& s) const {
  page->address[i] = s.address;
  page->size[i] = s.size;
  const bool has = s.slack != 0 || s.next != 0 || s.previous != 0;
  const uint32_t g = i / kGroupSlots;
  Links*& group = page->links[g];
  if (group == nullptr) {
    if (!has) return;
    if (spare_links_.empty()) {
      group = new Links[kGroupSlots]();
    } else {
      group = spare_links_.back();
      spare_links_.pop_back();
      std::fill(group, group + kGroupSlots, Links{0, 0, 0});
    }
  }
  Links& l = group[i % kGroupSlots];
  const bool had = l.slack != 0 || l.next != 0 || l.previous != 0;
  l = Links{s.slack, s.next, s.previous};
  if (has == had) return;
  if (has) {
    ++page->linked[g];
  } else if (--page->linked[g] == 0) {
    spare_links_.push_back(group);
    group = nullptr;
  }
}

void SlotTable::Fill(Page* page, const uint8_t* raw, size_t m) const {
  // The page is fresh (no links): a group whose slots have no room and no links (every group
  // of a table of one-piece records) is two stores a slot and takes no links. The bytes are
  // taken as read, without a decoded copy of the page first.
  for (size_t from = 0; from < m; from += kGroupSlots) {
    const size_t to = std::min<size_t>(m, from + kGroupSlots);
    uint64_t linked = 0;
    for (size_t i = from; i < to; ++i) {
      const uint8_t* b = raw + i * kSlotSize;
      page->address[i] = LoadU32(b);
      page->size[i] = LoadU32(b + 4);
      // Whether room, next and previous are all zero does not depend on their byte order.
      uint64_t two = 0;
      uint32_t one = 0;
      std::memcpy(&two, b + 8, sizeof two);
      std::memcpy(&one, b + 16, sizeof one);
      linked |= two | one;
    }
    if (linked != 0)
      for (size_t i = from; i < to; ++i) Put(page, static_cast<uint32_t>(i), DecodeSlot(raw + i * kSlotSize));
  }
}

SlotTable::Page* SlotTable::NewPage(uint32_t from) const {
  using store_file_detail::kPageBlock;
  void* mem = nullptr;
  // Opening a file reads a few pages: those come alone, so that a large table costs no
  // block until a walk reads many.
  if (blocks_.size() < store_file_detail::kLoosePages) {
    mem = std::malloc(sizeof(Page));
    if (mem == nullptr) throw std::bad_alloc();
    blocks_.push_back(mem);
  } else {
    constexpr size_t kPerBlock = kPageBlock / sizeof(Page);
    if (block_left_ == 0) {
      void* block = std::aligned_alloc(kPageBlock, kPageBlock);
      if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
      ::madvise(block, kPageBlock, MADV_HUGEPAGE);  // a hint only
#endif
      blocks_.push_back(block);
      block_left_ = kPerBlock;
    }
    mem = static_cast<uint8_t*>(blocks_.back()) + (kPerBlock - block_left_) * sizeof(Page);
    --block_left_;
  }
  Page* page = new (mem) Page;  // links and marks zero; address and size as below
  std::fill(page->address.begin() + from, page->address.end(), 0u);
  std::fill(page->size.begin() + from, page->size.end(), 0u);
  return page;
}

void SlotTable::Reset(uint32_t n, bool from_file) {
  FreePages();
  n_ = n;
  pages_.resize((size_t{n} + kPageSlots - 1) / kPageSlots, nullptr);
  if (!from_file)
    for (auto& page : pages_) page = NewPage();
}

bool SlotTable::LoadPage(size_t p) const {
  const uint32_t first = static_cast<uint32_t>(p * kPageSlots);
  const uint32_t count = std::min<uint32_t>(kPageSlots, n_ - first);
  // Read before the page is taken: a failed read takes no memory.
  static thread_local std::array<uint8_t, size_t{kPageSlots} * kSlotSize> read;
  if (!read_(first, count, read.data())) return false;
  Page* page = NewPage(count);
  Fill(page, read.data(), count);
  pages_[p] = page;
  return true;
}

const SlotTable::Page* SlotTable::LoosePage(size_t p) const {
  // Up to kReadRun pages in a read, over a page or two in memory between unread ones, as LoadSpan
  // reads them: the pages a few records spread over the table needed lie between those.
  constexpr size_t kLooseRun = kReadRun, kReadOver = 2;
  if (p < loose_first_ || p >= loose_end_) {
    size_t q = p + 1;  // pages [p, q) are read; q - 1 is unread
    for (size_t k = q; k < pages_.size() && k - p < kLooseRun && k - q < kReadOver + 1; ++k)
      if (pages_[k] == nullptr) q = k + 1;
    const uint32_t first = static_cast<uint32_t>(p * kPageSlots);
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{q - p} * kPageSlots, n_ - first));
    loose_raw_.resize(size_t{count} * kSlotSize);
    loose_first_ = loose_end_ = 0;
    if (!read_(first, count, loose_raw_.data())) return nullptr;
    loose_first_ = p;
    loose_end_ = q;
  }
  if (loose_ == nullptr) {
    loose_ = new Page;
  } else {
    // Fill takes a page without links: the groups of the page before go back for reuse.
    for (size_t g = 0; g < kGroups; ++g) {
      if (loose_->links[g] != nullptr) spare_links_.push_back(loose_->links[g]);
      loose_->links[g] = nullptr;
      loose_->linked[g] = 0;
    }
  }
  const size_t from = (p - loose_first_) * kPageSlots;
  const size_t m = std::min<size_t>(kPageSlots, n_ - p * kPageSlots);
  Fill(loose_, loose_raw_.data() + from * kSlotSize, m);
  return loose_;
}

void SlotTable::DropLoose() const {
  if (loose_ != nullptr) {
    for (Links* group : loose_->links) delete[] group;
    delete loose_;
    loose_ = nullptr;
  }
  ElementBytes().swap(loose_raw_);
  loose_first_ = loose_end_ = 0;
}

void SlotTable::Set(uint32_t id, const LayoutSlot& s) {
  const size_t p = id / kPageSlots;
  // A page that cannot be read now is read later, with the slot as the file holds it.
  if (!pages_[p] && !LoadPage(p)) return;
  Put(pages_[p], id % kPageSlots, s);
}

void SlotTable::Assign(const std::vector<LayoutSlot>& all) {
  Reset(static_cast<uint32_t>(all.size()), false);
  for (size_t i = 0; i < all.size(); ++i) Put(pages_[i / kPageSlots], static_cast<uint32_t>(i % kPageSlots), all[i]);
}

void SlotTable::Grow(uint32_t n) {
  if (n <= n_) return;
  // The slots past the old end are empty in the file: pages wholly past it need no read.
  const size_t old_pages = pages_.size();
  n_ = n;
  pages_.resize((size_t{n} + kPageSlots - 1) / kPageSlots, nullptr);
  for (size_t p = old_pages; p < pages_.size(); ++p) pages_[p] = NewPage();
}

bool SlotTable::LoadAll() const { return n_ == 0 || LoadSpan(0, n_ - 1); }

size_t SlotTable::pages_loaded() const {
  return static_cast<size_t>(std::count_if(pages_.begin(), pages_.end(), [](const Page* p) { return p != nullptr; }));
}

size_t SlotTable::link_groups() const {
  size_t n = 0;
  for (const Page* p : pages_)
    if (p != nullptr) n += static_cast<size_t>(std::count_if(p->links.begin(), p->links.end(), [](const Links* g) { return g != nullptr; }));
  return n;
}

bool SlotTable::LoadSpan(uint32_t first_id, uint32_t last_id) const {
  if (n_ == 0 || first_id >= n_ || first_id > last_id) return true;
  // Neighbouring unread pages in one read each, up to kReadRun pages at a time. A page or two
  // already read between unread ones is read over (and left as it is): the pages a few
  // records spread over the table needed lie between those still unread, and a read per
  // page cost more than reading them twice.
  constexpr size_t kRun = kReadRun, kReadOver = 2;
  static thread_local ElementBytes buf;  // reads of differing lengths: grown without zeros
  const size_t end = std::min(last_id, n_ - 1) / kPageSlots + 1;
  for (size_t p = first_id / kPageSlots; p < end;) {
    if (pages_[p]) {
      ++p;
      continue;
    }
    size_t q = p + 1;  // pages [p, q) are read; q - 1 is unread
    for (size_t k = q; k < end && k - p < kRun && k - q < kReadOver + 1; ++k)
      if (!pages_[k]) q = k + 1;
    const uint32_t first = static_cast<uint32_t>(p * kPageSlots);
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{q - p} * kPageSlots, n_ - first));
    buf.resize(size_t{count} * kSlotSize);
    if (!read_(first, count, buf.data())) return false;
    for (size_t k = p; k < q; ++k) {
      if (pages_[k]) continue;
      const size_t from = (k - p) * kPageSlots;
      const size_t m = std::min<size_t>(kPageSlots, count - from);
      Page* page = NewPage(static_cast<uint32_t>(m));
      Fill(page, buf.data() + from * kSlotSize, m);
      pages_[k] = page;
    }
    p = q;
  }
  return true;
}

bool SlotTable::LoadPages(const std::vector<uint32_t>& pages) const {
  // A read over up to two pages not wanted between wanted ones, kReadRun pages at most, as LoadSpan
  // reads: a read call per page cost more than the bytes read over.
  constexpr size_t kRun = kReadRun, kReadOver = 2;
  static thread_local ElementBytes buf;  // reads of differing lengths: grown without zeros
  bool ok = true;
  for (size_t i = 0; i < pages.size();) {
    if (pages[i] >= pages_.size() || pages_[pages[i]] != nullptr) {
      ++i;
      continue;
    }
    const size_t p = pages[i];
    size_t j = i + 1, q = p + 1;  // pages[i, j) are read in [p, q)
    for (; j < pages.size() && pages[j] < pages_.size() && pages[j] - (q - 1) <= kReadOver + 1 && pages[j] - p < kRun; ++j)
      q = size_t{pages[j]} + 1;
    const uint32_t first = static_cast<uint32_t>(p * kPageSlots);
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{q - p} * kPageSlots, n_ - first));
    buf.resize(size_t{count} * kSlotSize);
    if (!read_(first, count, buf.data())) {
      ok = false;
      i = j;
      continue;
    }
    for (; i < j; ++i) {
      const size_t k = pages[i];
      if (pages_[k] != nullptr) continue;
      const size_t from = (k - p) * kPageSlots;
      const size_t m = std::min<size_t>(kPageSlots, count - from);
      Page* page = NewPage(static_cast<uint32_t>(m));
      Fill(page, buf.data() + from * kSlotSize, m);
      pages_[k] = page;
    }
  }
  return ok;
}

bool SlotTable::CopySpan(uint32_t first_id, uint32_t count, LayoutSlot* out) const {
  const uint64_t end = uint64_t{first_id} + count;
  const uint32_t inside = first_id >= n_ ? 0 : static_cast<uint32_t>(std::min<uint64_t>(end, n_) - first_id);
  std::fill(out + inside, out + count, LayoutSlot{});
  // Unread pages next to one another in one read, as LoadSpan reads them.
  constexpr size_t kRun = kReadRun;
  for (uint32_t id = first_id; id < first_id + inside;) {
    const size_t p = id / kPageSlots;
    if (const Page* page = pages_[p]) {
      const uint32_t stop = std::min<uint32_t>(first_id + inside, static_cast<uint32_t>((p + 1) * kPageSlots));
      for (; id < stop; ++id) out[id - first_id] = page->Get(id % kPageSlots);
      continue;
    }
    size_t q = p + 1;
    while (q < pages_.size() && q - p < kRun && !pages_[q] && q * kPageSlots < first_id + inside) ++q;
    const uint32_t stop = std::min<uint32_t>(first_id + inside, static_cast<uint32_t>(q * kPageSlots));
    static thread_local ElementBytes raw;
    raw.resize(size_t{stop - id} * kSlotSize);
    if (!read_(id, stop - id, raw.data())) return false;
    for (uint32_t k = 0; k < stop - id; ++k) out[id - first_id + k] = DecodeSlot(raw.data() + size_t{k} * kSlotSize);
    id = stop;
  }
  return true;
}

bool SlotTable::EncodeSpan(uint32_t first_id, uint32_t count, uint8_t* out) const {
  const uint64_t end = uint64_t{first_id} + count;
  const uint32_t inside = first_id >= n_ ? 0 : static_cast<uint32_t>(std::min<uint64_t>(end, n_) - first_id);
  std::memset(out + size_t{inside} * kSlotSize, 0, size_t{count - inside} * kSlotSize);
  for (uint32_t id = first_id; id < first_id + inside;) {
    const size_t p = id / kPageSlots;
    if (!pages_[p] && !LoadPage(p)) return false;
    const Page& page = *pages_[p];
    const uint32_t from = id % kPageSlots;
    const uint32_t stop = std::min<uint32_t>(kPageSlots, from + (first_id + inside - id));
    for (uint32_t i = from; i < stop; ++i, out += kSlotSize) {
      StoreU32(out, page.address[i]);
      StoreU32(out + 4, page.size[i]);
      const Links* group = page.links[i / kGroupSlots];
      const Links l = group ? group[i % kGroupSlots] : Links{0, 0, 0};
      StoreU32(out + 8, l.slack);
      StoreU32(out + 12, l.next);
      StoreU32(out + 16, l.previous);
    }
    id += stop - from;
  }
  return true;
}

}  // namespace vaultrin
