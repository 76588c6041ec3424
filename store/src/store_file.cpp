#include "store_file.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "diag_log.h"
#include "element_cache.h"
#include "messages.h"
#include "platform/os/file.h"
#include "redo_log.h"
#include "scramble.h"
#include "store_file_op.h"

namespace vaultrin {
namespace store_file_detail {

constexpr uint64_t kGrowBytes = uint64_t{kGrowSlots} * kSlotSize;  // 5,000
constexpr uint64_t kGrowTarget = 5120;  // freed bytes needed before the table grows
constexpr size_t kCopyChunk = size_t{1} << 20;
constexpr size_t kMaxProblems = 100;
constexpr uint64_t kVerifyWindow = uint64_t{4} << 20;  // bytes the check reads at a time
constexpr size_t kInPlaceLimit = 4096;
// A same-length rewrite up to this size is compared with the old value for a change in place.
constexpr size_t kDiffLimit = 65536;
// A disk writes a sector whole or not at all, but the sectors of one write in any order, so a
// power cut can leave a write half done at a sector's edge; a process killed in the middle of
// a write stops between two pages, whose edges are sectors' edges too. Only a write within
// one sector may change bytes that are in use in place.
constexpr uint64_t kSectorSize = 512;
bool WithinOneSector(uint64_t offset, uint64_t n) {
  return n == 0 || offset / kSectorSize == (offset + n - 1) / kSectorSize;
}
// The slot note: a copy of the last slot written across a sector's edge, in the head block's
// unused bytes (which the program never reads): [u32 mark][u32 id][20 bytes slot][u32 check].
constexpr uint64_t kNoteOffset = 16;
constexpr size_t kNoteSize = 32;
constexpr uint32_t kNoteMark = 0x746F4E53;  // "SNot"
uint32_t NoteCheck(const uint8_t* note) {
  uint32_t h = 2166136261u;  // FNV-1a over the mark, the id and the slot
  for (size_t i = 0; i < kNoteSize - 4; ++i) h = (h ^ note[i]) * 16777619u;
  return h;
}
// The filing note (see StoreFile::AppendPatched) in the same place; its check goes on over
// the bytes whose slots it redoes, so that a cut before they were on the device (or a torn
// sector of them) makes it name nothing.
constexpr uint32_t kFilingMark = 0x6C694653;  // "SFil"
constexpr uint64_t kFilingPieceLimit = 65536;  // a new element's piece checked at opening
// The patch note in the same place: a few bytes rewritten in place across a sector's edge,
// [u32 mark][u32 id][u32 file offset][u32 n][kPatchNoteBytes bytes][u32 check over the note
// and the element's piece as it is with them]; redone when the piece matches.
constexpr uint32_t kPatchMark = 0x74615053;  // "SPat"
constexpr size_t kPatchNoteBytes = 12;
uint32_t FilingCheck(uint32_t h, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}
// A hole no piece fits up to this size becomes unused room of the piece before it.
constexpr uint64_t kAbsorbLimit = 4096;
// A removal never cuts a piece smaller than this (a record) in two to fill its hole: the hole
// becomes unused room of the piece before it. A larger piece (a folder's list) gives its tail
// only to a hole larger than kAbsorbLimit.
constexpr uint64_t kKeepWholeBelow = 32768;
// Bytes freed by a growth of the layout table for a batch of ids that may stay unused
// between the table and the first piece.
constexpr uint64_t kSpareLimit = 65536;

void EncodeSlot(const LayoutSlot& s, uint8_t out[kSlotSize]) {
  StoreU32(out, s.address);
  StoreU32(out + 4, s.size);
  StoreU32(out + 8, s.slack);
  StoreU32(out + 12, s.next);
  StoreU32(out + 16, s.previous);
}

LayoutSlot DecodeSlot(const uint8_t* p) {
  return LayoutSlot{LoadU32(p), LoadU32(p + 4), LoadU32(p + 8), LoadU32(p + 12), LoadU32(p + 16)};
}

}  // namespace store_file_detail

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

StoreFile::StoreFile()
    : slots_([this](uint32_t first, uint32_t count, uint8_t* out) { return ReadTable(first, count, out); }) {}
StoreFile::~StoreFile() = default;

// A part of the layout table from the file. A failure is reported as any failed read; inside
// a change it leaves the store read-only, so nothing is written on the strength of a slot
// that could not be read.
bool StoreFile::ReadTable(uint32_t first, uint32_t count, uint8_t* out) {
  Op op(this, false);
  return ReadRaw(kTableOffset + uint64_t{kSlotSize} * first, out, size_t{count} * kSlotSize);
}

void StoreFile::Log(const std::string& line) {
  if (log_ && log_->on()) log_->Line(line);
}

bool StoreFile::LogOn() const { return log_ && log_->on(); }

void StoreFile::DropCached(uint32_t id) {
  if (cache_) cache_->Drop(id);
}

void StoreFile::Fail(const qen::os::Status& s, const char* doing) {
  op_failed_io_ = true;
  if (op_mutating_) read_only_ = true;
  error_ = s.message();
  if (op_reported_) return;
  op_reported_ = true;
  if (op_mutating_) {
    Warn(Format("The database file could not be %s (%s). The file stays read-only until it is opened "
                "again; every element keeps its old value unless the change was reported as saved.",
                doing, s.message().c_str()));
  } else {
    Warn(Format("The database file could not be %s (%s). The operation was cancelled.", doing,
                s.message().c_str()));
  }
}

void StoreFile::Refuse(const std::string& why) {
  error_ = why;
  if (op_reported_) return;
  op_reported_ = true;
  Warn(why);
}

bool StoreFile::Load() {
  pending_slots_.clear();  // the state is the file's from here on
  uint64_t size = 0;
  qen::os::Status s = file_->Size(&size);
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  if (size < kTableOffset) {
    error_ = "The file is not a database file: it is too short.";
    return false;
  }
  // The slot note in the head block and the StoreInfoBlock, in one read.
  uint8_t head_and_info[kTableOffset - kNoteOffset];
  s = file_->ReadAt(kNoteOffset, head_and_info, sizeof head_and_info);
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  const uint8_t* raw = head_and_info + (kInfoOffset - kNoteOffset);
  std::array<uint32_t, kInfoWords> info;
  for (uint32_t w = 0; w < kInfoWords; ++w) info[w] = LoadU32(raw + 4 * w);
  const uint64_t end = uint64_t{kTableOffset} + uint64_t{kSlotSize} * info[0] + info[1];
  if (end > size) {
    error_ = "The file is not a database file, or its layout table is damaged.";
    return false;
  }
  // A small table is read whole at once; a large one a page at a time when needed.
  std::vector<LayoutSlot> slots;
  if (info[0] <= eager_slots_) {
    slots.resize(info[0]);
    std::vector<uint8_t> chunk;
    const uint32_t per_chunk = static_cast<uint32_t>(kCopyChunk / kSlotSize);
    for (uint32_t first = 0; first < info[0]; first += per_chunk) {
      uint32_t n = std::min(per_chunk, info[0] - first);
      chunk.resize(size_t{n} * kSlotSize);
      s = file_->ReadAt(kTableOffset + uint64_t{kSlotSize} * first, chunk.data(), chunk.size());
      if (!s.ok()) {
        error_ = s.message();
        return false;
      }
      for (uint32_t i = 0; i < n; ++i) slots[first + i] = DecodeSlot(chunk.data() + size_t{i} * kSlotSize);
    }
  }
  info_ = info;
  changes_open_ = info[kChangesOpenWord] != 0;
  slots_.Reset(info[0], true);
  if (info[0] <= eager_slots_) slots_.Assign(slots);
  file_size_ = disk_size_ = size;
  LoadSlotNote(head_and_info);
  return true;
}

bool StoreFile::Create(qen::os::FileSystem* fs, const std::string& path) {
  Close();
  std::unique_ptr<qen::os::File> f;
  qen::os::Status s = fs->Open(path, qen::os::OpenMode::kCreate, &f);
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  // The new-file content: zero head, info block {256 slots, spare 0, next id 1}, an empty
  // table but for slot 0, and element 0 as the single unscrambled byte "d".
  const uint32_t piece0 = kTableOffset + kSlotSize * kNewFileSlots;  // 9,384
  std::vector<uint8_t> content(piece0 + 9, 0);
  StoreU32(content.data() + kInfoOffset, kNewFileSlots);
  StoreU32(content.data() + kInfoOffset + 8, 1);
  const LayoutSlot slot0{piece0, 1, 0, 0, 0};
  EncodeSlot(slot0, content.data() + kTableOffset);
  content[piece0 + 4] = 'd';
  s = f->WriteAt(0, content.data(), content.size());
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  fs_ = fs;
  redo_blocked_ = false;
  if (redo_wanted_) {
    auto logged = std::make_unique<RedoFile>(std::move(f), fs, path + kRedoSuffix);
    redo_ = logged.get();
    f = std::move(logged);
  }
  file_ = std::move(f);
  path_ = path;
  read_only_ = opened_read_only_ = false;
  changes_open_ = false;
  note_valid_ = note_in_file_ = redo_note_ = false;
  unsynced_data_ = true;
  unsynced_meta_ = unsynced_note_ = clear_filing_note_ = filing_note_stale_ = false;
  error_.clear();
  info_.fill(0);
  info_[0] = kNewFileSlots;
  info_[2] = 1;
  slots_.Reset(kNewFileSlots, false);
  slots_.Set(0, slot0);
  repaired_ = true;
  file_size_ = disk_size_ = content.size();
  if (cache_) cache_->Clear();
  return true;
}

bool StoreFile::Open(qen::os::FileSystem* fs, const std::string& path, bool read_only) {
  Close();
  std::unique_ptr<qen::os::File> f;
  qen::os::Status s = fs->Open(path, read_only ? qen::os::OpenMode::kRead : qen::os::OpenMode::kReadWrite, &f);
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  if (!read_only) {
    // Changes kept in the log of an interrupted session go into the file before it is read.
    if (!RecoverLog(fs, f.get(), path)) return false;
    if (redo_wanted_) {
      auto logged = std::make_unique<RedoFile>(std::move(f), fs, path + kRedoSuffix);
      redo_ = logged.get();
      f = std::move(logged);
    }
  } else {
    // A reader sees the changes such a log holds as well, without writing anything; a log
    // that is not the file's is not read.
    auto logged = std::make_unique<RedoFile>(std::move(f), fs, path + kRedoSuffix);
    RedoFile::Found found = RedoFile::Found::kNone;
    s = logged->Attach(kInfoOffset + 4ull * kChangesOpenWord, &found);
    if (!s.ok()) {
      error_ = s.message();
      return false;
    }
    if (found == RedoFile::Found::kReplayed) Log("Redo log: the changes of an interrupted session are read from it.");
    f = std::move(logged);
  }
  file_ = std::move(f);
  if (!Load()) {
    file_.reset();
    redo_ = nullptr;
    return false;
  }
  fs_ = fs;
  path_ = path;
  read_only_ = opened_read_only_ = read_only;
  unsynced_data_ = unsynced_meta_ = unsynced_book_ = unsynced_note_ = clear_filing_note_ = filing_note_stale_ = false;
  error_.clear();
  if (cache_) cache_->Clear();
  if (redo_note_ && !read_only) {
    // The slot of the slot note goes into the table whole again, before anything else.
    uint8_t b[kSlotSize];
    EncodeSlot(slots_[note_id_], b);
    qen::os::Status s = file_->WriteAt(kTableOffset + uint64_t{kSlotSize} * note_id_, b, kSlotSize);
    if (s.ok() && sync_ != SyncMode::kOff) s = file_->Sync();
    if (!s.ok()) {
      read_only_ = true;
      error_ = s.message();
    }
    redo_note_ = false;
  }
  if (filing_note_loaded_ && !read_only_) {
    // The slots the filing note redoes go into the table (the bytes the patch note redoes
    // into their place), and then the note goes.
    qen::os::Status s;
    if (!redo_patch_.empty()) {
      s = file_->WriteAt(redo_patch_at_, redo_patch_.data(), redo_patch_.size());
      if (s.ok() && sync_ != SyncMode::kOff) s = file_->Sync();
    }
    for (uint32_t id : redo_slots_) {
      uint8_t b[kSlotSize];
      EncodeSlot(slots_[id], b);
      if (s.ok()) s = file_->WriteAt(kTableOffset + uint64_t{kSlotSize} * id, b, kSlotSize);
    }
    if (s.ok() && !redo_slots_.empty() && sync_ != SyncMode::kOff) s = file_->Sync();
    const uint8_t zero[kNoteSize] = {};
    if (s.ok()) s = file_->WriteAt(kNoteOffset, zero, kNoteSize);
    if (s.ok() && sync_ != SyncMode::kOff) s = file_->Sync();
    if (!s.ok()) {
      read_only_ = true;
      error_ = s.message();
    } else {
      note_in_file_ = false;
    }
  }
  redo_slots_.clear();
  redo_patch_.clear();
  filing_note_loaded_ = false;
  repaired_ = false;
  // A small table is checked at once; a large one when it is first needed.
  if (info_[0] <= eager_slots_ && !EnsureRepaired()) return file_ != nullptr;
  return true;
}

// Reads the whole layout table and removes the remains of an interrupted change, once per
// opening. Until then the file is only read: every element reads whole at every point of a
// change, so the remains (free space, slots of pieces that belong to no element) matter
// only to the next change and to whole-file checks.
bool StoreFile::EnsureRepaired() {
  if (!file_) return true;
  Op op(this, false);
  if (keep_table_ && !slots_.LoadAll()) return false;
  if (repaired_) return true;
  repaired_ = true;
  // A file opened for reading is never written: the check reports what it finds.
  if (opened_read_only_) return true;
  // The remains of an interrupted session go in order, without a log: a file found damaged
  // is then left exactly as it was (no log begun beside it, its mark not written again).
  struct Repairing {
    bool& on;
    explicit Repairing(bool& b) : on(b) { on = true; }
    ~Repairing() { on = false; }
  } repairing(repairing_);
  // A growth cut short leaves bytes in the unused room of a piece.
  bool room_used = false;
  if (changes_open_ && !ClearRooms(true, &room_used)) {
    read_only_ = true;
    return true;
  }
  if (room_used) Log("The unused room of a piece held the bytes of an interrupted change; cleared.");
  const RemainsKind remains = Remains();
  if (remains == RemainsKind::kNone) return true;
  if (remains == RemainsKind::kDamaged || (!changes_open_ && remains == RemainsKind::kSlots)) {
    // Pieces that belong to no element were cut off by a damaged link, and hold data: no
    // change was under way when the file was last closed, or one of them is no change's
    // remains (a file can be interrupted and damaged at once). They stay where they are,
    // and so does everything else. (Free space alone, which no slot names, goes: a program
    // without the mark leaves it.)
    read_only_ = true;
    error_ = "The database file is damaged: some of its pieces belong to no element.";
    Warn("The database file is damaged: some of its pieces belong to no element (a link between the pieces "
         "of an element is damaged). Nothing was removed, and the file is opened read-only. Check the "
         "database, and make a defragmented copy: it takes in the pieces that belong to no element.");
    return true;
  }
  Warn("The database file holds the remains of a change that was interrupted (the program stopped, or the "
       "disk was full). They are removed now; every change that was reported as saved is kept.");
  if (Repair()) return true;
  std::string why = error_;
  if (!Load()) {
    file_.reset();
    slots_.clear();
    error_ = why;
    return false;
  }
  error_ = why;
  return true;
}

// The pieces that belong to elements: every first piece and the chain that follows it.
// A continuation piece that its predecessor does not point at, and a piece whose previous
// is itself, belong to no element: they are what an interrupted change leaves behind.
namespace store_file_detail {

struct LivePieces {
  std::vector<uint32_t> ids;   // reached pieces (when asked for)
  std::vector<uint8_t> seen;   // by id: 1 for a reached piece
  size_t count = 0;            // reached pieces
  size_t used = 0;             // used slots, reached or not
  bool broken = false;         // a chain of an element is damaged: not ours to repair
  bool unlinked = false;       // a reached piece's next does not name it as its previous
  uint64_t bytes = 0;          // framed bytes of the reached pieces
};

// with_ids: the reached pieces are listed too (the check at the first change needs only
// their marks and count: a list of a million ids costs more than the walk).
LivePieces ReachPieces(const SlotTable& slots, uint64_t data_start, uint64_t file_size, bool with_ids = true) {
  LivePieces live;
  live.seen.assign(slots.size(), 0);
  uint8_t* const seen = live.seen.data();
  size_t used = 0, count = 0;
  uint64_t bytes = 0;
  bool broken = false, unlinked = false;
  // Piece cur taken as reached; false (the chain is broken) when it cannot be an element's.
  const auto reach = [&](uint32_t cur, const LayoutSlot& p) {
    if (seen[cur] || p.address < data_start || uint64_t{p.address} + p.size + 8 > file_size || p.slack > p.size) {
      broken = true;
      return false;
    }
    seen[cur] = 1;
    if (with_ids) live.ids.push_back(cur);
    ++count;
    bytes += uint64_t{p.size} + 8;
    return true;
  };
  slots.ForEachUsed([&](uint32_t id, const LayoutSlot& first) {
    ++used;
    if (first.previous != 0) return;
    // One piece (almost every element of a large file): its chain is itself.
    if (first.next == 0) {
      reach(id, first);
      return;
    }
    for (uint32_t cur = id, n = 0; n == 0 || cur != 0; ++n) {
      if (cur >= slots.size()) {
        broken = true;
        break;
      }
      const LayoutSlot p = slots[cur];
      if (!reach(cur, p)) break;
      if (p.next != 0 && (p.next >= slots.size() || slots[p.next].previous != cur)) unlinked = true;
      cur = p.next;
    }
  });
  live.used = used;
  live.count = count;
  live.bytes = bytes;
  live.broken = broken;
  live.unlinked = unlinked;
  return live;
}

// The totals of ReachPieces without its marks, for the check before the first change, which
// finds nothing to do in a sound file: one pass over the table, two words a slot for a slot
// without room or links. A piece is reached twice (broken, as ReachPieces finds it) exactly
// when a chain goes on into a first piece (whose previous is 0: it is reached as an element
// of its own as well) or into a continuation piece already reached; only continuation
// pieces need a mark. Pages it reads stay in memory when keep is true. False when a part of
// the table could not be read.
bool CountPieces(const SlotTable& slots, uint64_t data_start, uint64_t file_size, LivePieces* live, bool keep) {
  size_t used = 0, count = 0;
  uint64_t bytes = 0;
  bool broken = false, unlinked = false;
  std::vector<uint8_t>& seen = live->seen;  // continuation pieces reached, made at the first chain
  const auto fits = [&](const LayoutSlot& p) {
    return p.address >= data_start && uint64_t{p.address} + p.size + 8 <= file_size && p.slack <= p.size;
  };
  const auto linked = [&](uint32_t id, const LayoutSlot& first) {
    ++used;
    if (first.previous != 0) return;
    if (!fits(first)) {
      broken = true;
      return;
    }
    ++count;
    bytes += uint64_t{first.size} + 8;
    if (first.next == 0) return;
    if (seen.empty()) seen.assign(slots.size(), 0);
    for (uint32_t prev = id, cur = first.next; cur != 0;) {
      const LayoutSlot p = cur < slots.size() ? slots[cur] : LayoutSlot{};
      if (cur >= slots.size() || p.previous == 0 || seen[cur] || !fits(p)) {
        broken = true;
        return;
      }
      if (p.previous != prev) unlinked = true;
      seen[cur] = 1;
      ++count;
      bytes += uint64_t{p.size} + 8;
      prev = cur;
      cur = p.next;
    }
  };
  // Slots without room or links: every used one a piece of its own, which must lie between
  // the table's end and the file's. In 32-bit words without a branch a slot (the compiler
  // takes several at a time); the file is below 4 GB, so an end past it shows as
  // address > last or size > last - address.
  const uint64_t last64 = file_size >= 8 ? file_size - 8 : 0;
  const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(last64, UINT32_MAX));
  const uint32_t start = static_cast<uint32_t>(std::min<uint64_t>(data_start, UINT32_MAX));
  const bool none_fit = file_size < 8 || data_start > UINT32_MAX;
  const bool wide = last64 > UINT32_MAX;  // no file is made this large: tested as it stands
  uint64_t plain_used = 0, plain_sizes = 0;
  uint32_t plain_out = 0;
  const auto plain = [&](uint32_t n, const uint32_t* address, const uint32_t* size) {
    if (wide) {
      for (uint32_t i = 0; i < n; ++i)
        if (address[i] != 0) linked(0, LayoutSlot{address[i], size[i], 0, 0, 0});
      return;
    }
    uint32_t k = 0, out = 0;
    uint64_t sizes = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t a = address[i], z = size[i];
      const uint32_t on = 0u - static_cast<uint32_t>(a != 0);
      k += a != 0;
      sizes += z & on;
      out |= on & (static_cast<uint32_t>(a < start) | static_cast<uint32_t>(a > last) |
                   static_cast<uint32_t>(z > last - a));
    }
    plain_used += k;
    plain_sizes += sizes;
    plain_out |= out;
  };
  if (!slots.ForEachRun(plain, linked, keep)) return false;
  if (plain_out != 0 || (plain_used != 0 && none_fit)) broken = true;
  live->used = used + plain_used;
  live->count = count + plain_used;
  live->bytes = bytes + plain_sizes + 8 * plain_used;
  live->broken = broken;
  live->unlinked = unlinked;
  return true;
}

}  // namespace store_file_detail

// Cheap test at open, from the table in memory: every used slot belongs to an element,
// every chain links back, and the pieces fill the file exactly.
bool StoreFile::NeedsRepair() const { return Remains() != RemainsKind::kNone; }

StoreFile::RemainsKind StoreFile::Remains() const {
  const uint64_t data_start = table_end() + info_[1];
  LivePieces live;
  // A table that cannot be read is damage of another kind too.
  if (!CountPieces(slots_, data_start, file_size_, &live, keep_table_)) return RemainsKind::kNone;
  if (live.broken) return RemainsKind::kNone;  // damage of another kind: the check reports it
  if (live.used != live.count) {
    live = ReachPieces(slots_, data_start, file_size_, false);  // which pieces are reached
    // Every piece a change gives up is first marked as no element's (its previous names
    // itself), or continues such a piece. Any other piece that no element reaches was cut
    // off by a damaged link (a lost "next", a wrong "previous"), and holds data. Older
    // builds gave pieces up without the mark: what they left reads as damage, which the
    // check reports and a defragmented copy takes in.
    const std::vector<uint8_t>& is_live = live.seen;
    for (uint32_t id = 0; id < slots_.size(); ++id) {
      if (slots_[id].empty() || is_live[id]) continue;
      uint32_t cur = id;
      for (uint32_t steps = 0;; ++steps) {
        const LayoutSlot& c = slots_[cur];
        if (c.previous == cur) break;  // given up
        const uint32_t q = c.previous;
        if (q == 0 || q >= slots_.size() || is_live[q] || slots_[q].empty() || slots_[q].next != cur ||
            steps > slots_.size())
          return RemainsKind::kDamaged;
        cur = q;
      }
    }
    return RemainsKind::kSlots;
  }
  if (live.unlinked) return RemainsKind::kSlots;
  if (data_start + live.bytes != file_size_ || NextIdLags()) return RemainsKind::kFreeSpace;
  return RemainsKind::kNone;
}

// Removes what an interrupted change left behind. Each change of the file layer keeps the
// elements' pieces whole and correctly framed at every write and makes the new state visible
// with one slot write; what can be left over is free space (a tail after the last piece, a
// hole where a piece was) and slots of pieces that belong to no element. Anything else is
// damage of another kind: then nothing is changed and the check reports it.
// A next id behind a used slot, as an interrupted change can leave it (the next id and the
// slot that takes it are written apart). Any other wrong next id is damage.
bool StoreFile::NextIdLags() const {
  if (!changes_open_ || info_[2] == 0 || info_[2] > info_[0]) return false;
  const uint32_t high = HighestUsedId();
  return high >= info_[2] && high < info_[0];
}

uint32_t StoreFile::HighestUsedId() const {
  for (uint32_t id = slots_.size(); id-- > 1;)
    if (!slots_[id].empty()) return id;
  return 0;
}

bool StoreFile::Repair() {
  Op op(this, true);
  // The next id is written apart from the slot that takes it: it may lag behind.
  if (NextIdLags() && !WriteInfoWord(2, HighestUsedId() + 1)) return false;
  const uint64_t data_start = table_end() + info_[1];
  const LivePieces live = ReachPieces(slots_, data_start, file_size_);
  if (live.broken) return false;
  std::vector<uint8_t> is_live(slots_.size(), 0);
  for (uint32_t id : live.ids) is_live[id] = 1;

  // The pieces in file order must not overlap and must carry their ids.
  std::vector<uint32_t> order = live.ids;
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return slots_[x].address < slots_[y].address; });
  uint64_t end = data_start;
  for (uint32_t id : order) {
    const LayoutSlot& p = slots_[id];
    uint32_t lead = 0;
    if (p.address < end || !ReadU32(p.address, &lead) || lead != id) {
      error_ = Format("The database file is damaged at the piece %u; it could not be repaired.", id);
      return false;
    }
    end = uint64_t{p.address} + p.size + 8;
  }
  // Only a piece followed by free space may lack its trailing id (it was shortened, and the
  // space after it was not given back yet); every other trailing id must be in place.
  for (size_t i = 0; i < order.size(); ++i) {
    const LayoutSlot& p = slots_[order[i]];
    uint32_t trail = 0;
    if (!ReadU32(uint64_t{p.address} + 4 + p.size, &trail)) return false;
    if (trail == order[i]) continue;
    const uint64_t follows = i + 1 < order.size() ? slots_[order[i + 1]].address : file_size_;
    if (follows <= uint64_t{p.address} + p.size + 8) {
      error_ = Format("The database file is damaged at the piece %u; it could not be repaired.", order[i]);
      return false;
    }
    if (!WriteU32(uint64_t{p.address} + 4 + p.size, order[i])) return false;
  }

  // Slots of pieces that belong to no element are emptied; chains link back again.
  for (uint32_t id = 0; id < slots_.size(); ++id) {
    LayoutSlot s = slots_[id];
    if (s.empty() || is_live[id]) continue;
    s.address = 0;
    if (!WriteSlot(id, s)) return false;
  }
  for (uint32_t id : live.ids) {
    const LayoutSlot& s = slots_[id];
    if (s.next == 0 || slots_[s.next].previous == id) continue;
    LayoutSlot n = slots_[s.next];
    n.previous = id;
    if (!WriteSlot(s.next, n)) return false;
  }
  if (end < file_size_ && !TruncateTo(end)) return false;

  // Every hole becomes a piece of its own, removed at once: the pieces at the end of the
  // file move in, as for any removed piece. The last hole goes first, so that only whole
  // pieces lie between a hole and the end of the file. Each round fills one hole for good.
  for (size_t round = 0;; ++round) {
    if (round > order.size() + 8) {
      error_ = "The database file could not be repaired.";
      return false;
    }
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return slots_[x].address < slots_[y].address; });
    uint64_t at = data_start, gap = 0, hole = 0;
    for (uint32_t id : order) {
      const LayoutSlot& p = slots_[id];
      if (p.empty()) continue;
      if (p.address > at) {
        hole = at;
        gap = p.address - at;
      }
      at = uint64_t{p.address} + p.size + 8;
    }
    at = hole;
    if (gap == 0) break;
    if (gap < 8) {
      error_ = "The database file has a hole too small to fill; it could not be repaired.";
      return false;
    }
    uint32_t f = info_[2] < info_[0] ? TakeNextId() : 0;
    for (uint32_t id = 1; f == 0 && id < std::min<uint32_t>(info_[2], static_cast<uint32_t>(slots_.size())); ++id)
      if (slots_[id].empty()) f = id;
    if (f == 0) {
      error_ = "The layout table has no free slot to repair the database file.";
      return false;
    }
    if (!WriteU32(at, f) || !WriteU32(at + gap - 4, f) ||
        !WriteSlot(f, LayoutSlot{static_cast<uint32_t>(at), static_cast<uint32_t>(gap - 8), 0, 0, f}))
      return false;
    if (!RemovePiece(f)) return false;
    // The piece that filled the hole may have taken the filler's id as a continuation.
    order.clear();
    for (uint32_t id = 0; id < slots_.size(); ++id)
      if (!slots_[id].empty()) order.push_back(id);
  }
  return true;
}

void StoreFile::Close() {
  if (file_ && !read_only_ && !pending_slots_.empty()) {
    Op op(this, true);
    (void)WritePendingSlots(false);
  }
  pending_slots_.clear();
  // The log's units go into the file, on the device with the unused tail cut, and the log
  // goes: what follows writes the file itself, in order. The mark then needs no flush of its
  // own before it is cleared.
  const bool cut_tail = file_ && !read_only_ && disk_size_ > file_size_;
  bool file_on_device = FinishLog(cut_tail ? file_size_ : UINT64_MAX);
  if (file_on_device && cut_tail) disk_size_ = file_size_;
  if (redo_) {
    redo_flushes_done_ += redo_->flushes();
    redo_commits_done_ += redo_->commits();
  }
  changes_.fetch_add(1, std::memory_order_acq_rel);
  if (cache_) cache_->Clear();
  if (file_ && !read_only_ && disk_size_ > file_size_) {
    (void)file_->Truncate(file_size_);  // best effort
    file_on_device = false;
  }
  // Every change is whole on the device before the mark says that none is under way; a file
  // left read-only after a failure keeps the mark, so that its next opening repairs it.
  // Without syncing (the setting off) nothing is flushed, closing included: the writes reach
  // the file in their order, which keeps it whole for a stopped program, and a flush here
  // would write back every page of the file not yet on the device.
  if (file_ && !read_only_ && changes_open_ &&
      (sync_ == SyncMode::kOff || file_on_device || file_->Sync().ok())) {
    uint8_t zero[kNoteSize] = {};
    // The slot note goes with the mark: a file closed cleanly holds none.
    if ((!note_in_file_ || file_->WriteAt(kNoteOffset, zero, kNoteSize).ok()) &&
        file_->WriteAt(kInfoOffset + 4ull * kChangesOpenWord, zero, 4).ok() && sync_ != SyncMode::kOff)
      (void)file_->Sync();
  }
  note_valid_ = note_in_file_ = redo_note_ = false;
  filing_note_stale_ = clear_filing_note_ = unsynced_note_ = false;
  changes_open_ = false;
  group_depth_ = 0;
  group_thread_ = std::thread::id();
  opened_read_only_ = false;
  file_.reset();
  redo_ = nullptr;
  mark_token_ = 0;
  slots_.clear();
  info_.fill(0);
  file_size_ = 0;
  read_only_ = false;
  path_.clear();
}

bool StoreFile::ReadRaw(uint64_t offset, void* data, size_t n) {
  if (!file_) return false;
  qen::os::Status s = file_->ReadAt(offset, data, n);
  if (!s.ok()) {
    Fail(s, "read");
    return false;
  }
  return true;
}

bool StoreFile::ReadBytes(uint64_t offset, void* data, size_t n) {
  Op op(this, false);
  return ReadRaw(offset, data, n);
}

bool StoreFile::ReadU32(uint64_t offset, uint32_t* v) {
  uint8_t b[4];
  if (!ReadRaw(offset, b, 4)) return false;
  *v = LoadU32(b);
  return true;
}

bool StoreFile::Write(uint64_t offset, const void* data, size_t n) {
  last_seen_.valid = false;
  if (!writable()) return false;
  if (filing_note_stale_ && !ClearStaleFilingNote()) return false;
  if (!pending_slots_.empty() && !writing_pending_ && KindOf(offset) == WriteKind::kMeta && !WritePendingSlots(true))
    return false;
  if (offset + n > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The change was not saved.");
    return false;
  }
  const WriteKind kind = KindOf(offset);
  if (!OrderBefore(kind)) return false;
  qen::os::Status s = file_->WriteAt(offset, data, n);
  Written(kind);
  if (!s.ok()) {
    Fail(s, "written");
    return false;
  }
  file_size_ = std::max(file_size_, offset + n);
  disk_size_ = std::max(disk_size_, offset + n);
  return true;
}

bool StoreFile::WriteU32(uint64_t offset, uint32_t v) {
  uint8_t b[4];
  StoreU32(b, v);
  return Write(offset, b, 4);
}

bool StoreFile::WriteInfoWord(uint32_t word, uint32_t value) {
  if (!WriteU32(kInfoOffset + 4ull * word, value)) {
    uint8_t b[4];
    StoreU32(b, info_[word]);
    if (file_) (void)file_->WriteAt(kInfoOffset + 4ull * word, b, 4);
    return false;
  }
  info_[word] = value;
  return true;
}

bool StoreFile::WriteSlot(uint32_t id, const LayoutSlot& s) {
  // A slot beyond the table would overwrite the first pieces.
  if (id >= slots_.size()) {
    Refuse(Format("The layout table has no slot for the Element ID %u. Cancelled.", id));
    return false;
  }
  const LayoutSlot old = slots_[id];  // read before the write, which may tear the slot
  if (batch_old_slots_) {
    // A batch of removals changes the table in memory only, keeping each slot's first value;
    // its flush writes the slots from there.
    if (!writable()) return false;
    batch_old_slots_->Note(id, old);
    slots_.Set(id, s);
    return true;
  }
  uint8_t b[kSlotSize];
  EncodeSlot(s, b);
  const uint64_t at = kTableOffset + uint64_t{kSlotSize} * id;
  if (!WriteTable(at, b, kSlotSize)) {
    // A torn slot would mix old and new fields: put the old one back (best effort).
    EncodeSlot(old, b);
    if (file_) (void)file_->WriteAt(at, b, kSlotSize);
    return false;
  }
  slots_.Set(id, s);
  return true;
}

// Cutting a file short costs as much as several writes, so a short unused tail stays on
// disk until it grows past the bound or the file is closed: the file's length for every
// other purpose is file_size_, and the next append writes over the tail. After a crash
// the tail is what opening the file removes.
bool StoreFile::TruncateTo(uint64_t size) {
  if (!writable()) return false;
  if (!WritePendingSlots(false)) return false;
  if (disk_size_ <= size || disk_size_ - size <= tail_limit_) {
    file_size_ = size;
    return true;
  }
  if (!OrderBefore(true)) return false;
  qen::os::Status s = file_->Truncate(size);
  Written(true);
  if (!s.ok()) {
    Fail(s, "shortened");
    return false;
  }
  file_size_ = disk_size_ = size;
  return true;
}

bool StoreFile::FlushTail() {
  if (!writable() || disk_size_ <= file_size_) return true;
  Op op(this, true);
  if (!OrderBefore(true)) return false;
  qen::os::Status s = file_->Truncate(file_size_);
  Written(true);
  if (!s.ok()) {
    Fail(s, "shortened");
    return false;
  }
  disk_size_ = file_size_;
  return op.Done(true);
}

// A write that names other bytes (meta) must not reach the device before anything written
// earlier; a write into the pieces' area must not reach it before the slots written earlier
// (it may fill the place that they gave up).
StoreFile::WriteKind StoreFile::KindOf(uint64_t offset) const {
  // The table's size (words 0 and 1) orders like a slot; the other words are bookkeeping.
  if (offset >= kInfoOffset + 8 && offset < kTableOffset) return WriteKind::kBook;
  return offset < table_end() ? WriteKind::kMeta : WriteKind::kData;
}

bool StoreFile::OrderBefore(WriteKind kind) {
  if (sync_ == SyncMode::kOff || batch_old_slots_) return true;  // a batch is written by its flush
  if (order_free_) return true;
  const bool wait = kind == WriteKind::kMeta   ? unsynced_data_ || unsynced_note_ || (unsynced_meta_ && !meta_any_order_)
                    : kind == WriteKind::kBook ? unsynced_data_
                                               : unsynced_meta_;
  return wait ? Flush() : true;
}

bool StoreFile::Flush() {
  if (redo_ && redo_->in_unit()) {
    // The unit reaches the device whole at its commit: no order among its writes matters.
    unsynced_data_ = unsynced_meta_ = unsynced_book_ = unsynced_note_ = false;
    if (clear_filing_note_) filing_note_stale_ = true;
    clear_filing_note_ = false;
    return true;
  }
  if (!unsynced_data_ && !unsynced_meta_ && !unsynced_book_ && !unsynced_note_) return true;
  qen::os::Status s = file_->Sync();
  ++syncs_;
  if (!s.ok()) {
    Fail(s, "flushed to the disk");
    return false;
  }
  unsynced_data_ = unsynced_meta_ = unsynced_book_ = unsynced_note_ = false;
  // The slots the filing note redoes are on the device: the next write clears it.
  if (clear_filing_note_) filing_note_stale_ = true;
  clear_filing_note_ = false;
  return true;
}

// The filing note goes before the next change writes anything, and is on the device before
// the next slot write (which waits for it): it never redoes a slot that changed since. A
// filing of its own writes a new note instead.
bool StoreFile::ClearStaleFilingNote() {
  filing_note_stale_ = false;
  const uint8_t zero[kNoteSize] = {};
  return WriteFilingNote(zero);
}

// The note's bytes, in no order with the writes around them (a flush orders them).
bool StoreFile::WriteFilingNote(const uint8_t* note) {
  qen::os::Status s = file_->WriteAt(kNoteOffset, note, kNoteSize);
  unsynced_note_ = true;
  if (!s.ok()) {
    Fail(s, "written");
    return false;
  }
  note_in_file_ = std::any_of(note, note + kNoteSize, [](uint8_t b) { return b != 0; });
  return true;
}

bool StoreFile::Settle(bool ok) {
  if (redo_ && redo_->in_unit()) {
    if (group_depth_ > 0 && group_thread_ == std::this_thread::get_id()) return ok;  // at EndChanges
    return EndUnit(ok);
  }
  if (!ok || sync_ != SyncMode::kFull || !file_ || read_only_) return ok;
  if (group_depth_ > 0 && group_thread_ == std::this_thread::get_id()) return ok;  // at EndChanges
  return Flush();
}

void StoreFile::BeginChanges() {
  if (group_depth_ > 0 && group_thread_ != std::this_thread::get_id()) return;  // one thread's operation at a time
  if (group_depth_++ == 0) {
    group_thread_ = std::this_thread::get_id();
    group_started_read_only_ = read_only_;
  }
}

bool StoreFile::DeferNewSlots() const {
  return group_depth_ > 0 && group_thread_ == std::this_thread::get_id() && sync_ != SyncMode::kOff &&
         batch_old_slots_ == nullptr;
}

bool StoreFile::WritePendingSlots(bool before_meta) {
  if (pending_slots_.empty() || writing_pending_) return true;
  std::vector<std::pair<uint32_t, LayoutSlot>> list;
  list.swap(pending_slots_);
  writing_pending_ = true;
  const bool meta_before = unsynced_meta_;
  bool ok = true;
  {
    // Each names bytes written before it (the first waits until they are on the device) and
    // nothing else: any order among themselves.
    MetaInAnyOrder any_order(this);
    for (const auto& [id, made] : list) {
      uint8_t b[kSlotSize];
      EncodeSlot(made, b);
      if (!WriteTable(kTableOffset + uint64_t{kSlotSize} * id, b, kSlotSize)) {
        ok = false;
        break;
      }
    }
  }
  writing_pending_ = false;
  // A slot write or a cut that follows needs none of them on the device first.
  if (ok && before_meta && !meta_before && !unsynced_data_) unsynced_meta_ = false;
  return ok;
}

bool StoreFile::EndChanges() {
  if (group_depth_ == 0 || group_thread_ != std::this_thread::get_id()) return true;
  if (--group_depth_ > 0) return true;
  group_thread_ = std::thread::id();
  if (!file_) return false;
  if (!pending_slots_.empty() && !read_only_) {
    Op op(this, true);
    if (!WritePendingSlots(false)) return false;
  }
  if (read_only_) return group_started_read_only_;  // a change failed: it said so
  if (redo_ && redo_->in_unit()) {
    Op op(this, true);
    return op.Done(true);
  }
  if (sync_ != SyncMode::kFull || (!unsynced_data_ && !unsynced_meta_ && !unsynced_book_)) return true;
  Op op(this, true);
  return op.Done(true);
}

// Set once per opening, on the device before the first change is written.
bool StoreFile::MarkChangesOpen() {
  if (note_in_file_ && !note_valid_) {
    // A stale note must be gone before the mark would make the next opening use it.
    const uint8_t zero[kNoteSize] = {};
    if (!Write(kNoteOffset, zero, kNoteSize)) return false;
    if (sync_ != SyncMode::kOff && !Flush()) return false;
    note_in_file_ = false;
  }
  // A fresh value each opening: the redo log names it, so that a log is only ever applied to
  // the file that wrote it, in the same session of changes (any nonzero value is the mark).
  uint32_t token = 0;
  while (token == 0) token = static_cast<uint32_t>(redo_detail::RandomSalt());
  if (!WriteInfoWord(kChangesOpenWord, token)) return false;
  if (sync_ != SyncMode::kOff && !Flush()) return false;
  changes_open_ = true;
  mark_token_ = token;
  return true;
}

uint64_t StoreFile::redo_commits() const { return redo_commits_done_ + (redo_ ? redo_->commits() : 0); }

uint64_t StoreFile::syncs() const { return syncs_ + redo_flushes_done_ + (redo_ ? redo_->flushes() : 0); }

bool StoreFile::redo_active() const { return redo_ && redo_->started(); }

uint64_t StoreFile::redo_log_end() const { return redo_active() ? redo_->log_size() : 0; }

void StoreFile::SetSync(SyncMode mode) {
  if (mode == sync_) return;
  // The log's units go into the file as the setting they were made under asks; a stricter one
  // then starts from a file on the device (its log's units must not land on writes lost).
  FinishLog();
  if (mode > sync_ && sync_ == SyncMode::kOff && redo_ && redo_->db_unflushed() && !read_only_) (void)file_->Sync();
  sync_ = mode;
}

bool StoreFile::RecoverLog(qen::os::FileSystem* fs, qen::os::File* f, const std::string& path) {
  redo_blocked_ = false;
  RedoFile::Found found = RedoFile::Found::kNone;
  size_t units = 0;
  qen::os::Status s =
      RedoFile::Recover(f, fs, path + kRedoSuffix, kInfoOffset + 4ull * kChangesOpenWord, &found, &units);
  if (!s.ok()) {
    error_ = "The changes kept in the redo log " + path + kRedoSuffix +
             " could not be written into the database file (" + s.message() + ").";
    return false;
  }
  if (found == RedoFile::Found::kReplayed) {
    Log(Format("Redo log: %u change(s) of an interrupted session written into the file.", static_cast<unsigned>(units)));
  } else if (found == RedoFile::Found::kForeign) {
    // Not ours to apply, nor to remove: changes go to the file in order, with no log.
    redo_blocked_ = true;
    Warn("The file " + path + kRedoSuffix +
         " beside the database is not this database's redo log, or it is damaged. It was left as it is and "
         "not applied; the database opens with its own state.");
  }
  return true;
}

bool StoreFile::BeginUnit() {
  if (!redo_ || redo_->in_unit()) return true;
  if (redo_blocked_ || redo_->stuck() || (repairing_ && !redo_->started())) return true;
  // A change that left the log goes on in the file to its end.
  if (redo_->direct() && op_depth_ > 1) return true;
  redo_->SetFlushing(sync_ == SyncMode::kFull     ? RedoFile::Flushing::kEachCommit
                     : sync_ == SyncMode::kNormal ? RedoFile::Flushing::kBeforeTheFile
                                                  : RedoFile::Flushing::kNever);
  if (qen::os::Status s = redo_->EndDirect(); !s.ok()) {
    Fail(s, "flushed to the disk");
    return false;
  }
  if (!redo_->started()) {
    // The log names the changes-open word as this opening wrote it, on the device before it
    // (the log's header then goes with its first commit's flush). The word keeps a flush of
    // its own: a log is applied only beside a file whose word names it, so were the word
    // flushed with the log's first commit (or after it), a cut could leave a unit reported
    // done in the log beside the word before (zero, or an interrupted session's), and the
    // opening would leave it out as another file's log. Naming the word before instead is no
    // proof of the file: a program that reads no logs may have changed it since and closed
    // it with the same word.
    if (mark_token_ == 0 && !MarkChangesOpen()) return false;
    if (redo_checkpoint_bytes_ || redo_unit_bytes_)
      redo_->SetLimits(redo_checkpoint_bytes_ ? redo_checkpoint_bytes_ : uint64_t{4} << 20,
                       redo_unit_bytes_ ? redo_unit_bytes_ : uint64_t{64} << 20);
    qen::os::Status s = redo_->Start(mark_token_);
    if (!s.ok()) {
      // Without a log (a folder that takes no new file), in order, flushed as before.
      redo_blocked_ = true;
      Log("Redo log not made (" + s.message() + "); changes are written in order.");
      return true;
    }
  }
  qen::os::Status s = redo_->Begin();
  if (!s.ok()) Fail(s, "flushed to the disk");
  return s.ok();
}

bool StoreFile::EndUnit(bool ok) {
  if (op_failed_io_ || read_only_) {
    redo_->Abort();
    // Whatever the unit's changes were, the file reads as before them: a change too.
    changes_.fetch_add(1, std::memory_order_acq_rel);
    return false;
  }
  bool durable = false;
  qen::os::Status s = redo_->Commit(&durable);
  if (s.ok()) return ok;
  // Committed (on the device in the log) but not taken into the file: reported saved, and the
  // store takes no more changes; the next opening writes it in.
  Fail(s, durable ? "written" : "flushed to the disk");
  return durable && ok;
}

bool StoreFile::FinishLog(uint64_t length) {
  if (!redo_ || !redo_->started()) return false;
  if (redo_->in_unit()) {
    bool durable = false;
    if (read_only_ || !redo_->Commit(&durable).ok()) redo_->Abort();
  }
  bool on_device = false;
  qen::os::Status s = redo_->Finish(length, &on_device);
  if (!s.ok()) Log("Redo log kept for the next opening (" + s.message() + ").");
  return on_device;
}

bool StoreFile::WriteBack() {
  if (!file_) {
    error_ = "No database file is open.";
    return false;
  }
  if (!redo_ || !redo_->started()) return true;  // every change went into the file itself
  // An operation's changes are in the log only as a whole: the file would be read halfway.
  if (group_depth_ > 0 || redo_->in_unit()) {
    error_ = "A change of the database is under way; its file cannot be read as a whole until it ends.";
    return false;
  }
  if (redo_->stuck()) {
    error_ = "The database file waits for its redo log to be written in.";
    return false;
  }
  qen::os::Status s = redo_->Checkpoint();
  if (s.ok()) return true;
  error_ = "The database file could not be brought up to date (" + s.message() + ").";
  // Units the file could not take stay in the log for the next opening; until then the
  // file must take no change that would land before them.
  if (redo_->stuck()) read_only_ = true;
  return false;
}

bool StoreFile::CopyRange(uint64_t from, uint64_t to, uint64_t n) {
  std::vector<uint8_t>& buf = copy_buf_;
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, kCopyChunk));
  if (buf.size() < chunk) buf.resize(chunk);  // only grows: many small copies fill nothing
  // Forward copy: callers only move pieces towards the start into free space, or past the
  // end of the file, so source and target never overlap.
  for (uint64_t done = 0; done < n;) {
    size_t k = static_cast<size_t>(std::min<uint64_t>(n - done, chunk));
    if (!ReadRaw(from + done, buf.data(), k)) return false;
    if (!Write(to + done, buf.data(), k)) return false;
    done += k;
  }
  return true;
}

bool StoreFile::SlotPlausible(const LayoutSlot& s) const {
  return s.address >= table_end() + info_[1] && uint64_t{s.address} + s.size + 8 <= file_size_ &&
         s.slack <= s.size;
}

uint32_t StoreFile::TakeNextId() {
  const uint32_t n = info_[2];
  if (n == 0 || n >= info_[0]) {
    Refuse("The layout table has no free slot. The element was not stored. Please, immediately optimize "
           "the database.");
    return 0;
  }
  if (!WriteInfoWord(2, n + 1)) return 0;
  return n;
}

template <typename Bytes>
bool StoreFile::ReadEl(uint32_t id, bool silent, Bytes* buf, size_t* len) {
  Op op(this, false);
  *len = 0;
  if (!file_) return false;
  size_t total = 0;
  uint64_t pieces = 0;
  uint32_t cur = id;
  for (;;) {
    const LayoutSlot s = slot(cur);
    if (op_failed_io_) return false;  // its part of the table could not be read (reported)
    if (s.empty()) {
      if (!silent)
        Warn(Format("flReadEl(). Trying to read empty element. The Element ID is %i. Cancelled.",
                    static_cast<int>(cur)));
      return false;
    }
    if (pieces == 0 && s.previous != 0) {
      if (!silent)
        Warn(Format("flReadEl(). Trying to read element that is not first. The Element ID is %i. Cancelled.",
                    static_cast<int>(cur)));
      return false;
    }
    // Guards against a damaged table: a piece outside the file, a chain longer than the
    // table (a loop) or more bytes than the file holds.
    if (!SlotPlausible(s) || ++pieces > slots_.size() || total + (s.size - s.slack) > file_size_) {
      if (!silent)
        Warn(Format("flReadEl(). The element is damaged. The Element ID is %i. Cancelled.", static_cast<int>(cur)));
      return false;
    }
    // One read takes the leading id, which confirms the framing, and the data. The
    // leading id is the part of a piece that every change writes before the slot that
    // points at it, so it stays valid at each step of an interrupted change.
    const size_t data = s.size - s.slack;
    const size_t need = total + data + 4;
    if (buf->size() < need) buf->resize(need + 2000);
    uint8_t* at = buf->data() + total;
    if (!ReadRaw(s.address, at, data + 4)) return false;
    if (LoadU32(at) != cur) {
      if (!silent)
        Warn(Format("flReadEl(). The element is damaged. The Element ID is %i. Cancelled.", static_cast<int>(cur)));
      return false;
    }
    std::memmove(at, at + 4, data);
    total += s.size - s.slack;
    if (s.next == 0) break;
    cur = s.next;
  }
  *len = total;
  return true;
}

template bool StoreFile::ReadEl(uint32_t, bool, std::vector<uint8_t>*, size_t*);
template bool StoreFile::ReadEl(uint32_t, bool, ElementBytes*, size_t*);

uint32_t StoreFile::AppendPiece(const uint8_t* bytes, size_t len, uint32_t previous) {
  const uint64_t at = file_size_;
  if (at + len + 8 > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The element was not stored.");
    return 0;
  }
  const uint32_t id = TakeNextId();
  if (id == 0) return 0;
  if (LogOn()) Log(Format("$ffGetFileSize:  Size:%u, UpSize:%u", static_cast<uint32_t>(at), static_cast<uint32_t>(at >> 32)));
  // The bytes go in before the slot that points at them, so an interrupted append leaves
  // at most an unreferenced tail.
  bool ok;
  if (len <= 65536) {
    scratch_.resize(len + 8);
    StoreU32(scratch_.data(), id);
    if (len) std::memcpy(scratch_.data() + 4, bytes, len);
    StoreU32(scratch_.data() + 4 + len, id);
    ok = Write(at, scratch_.data(), len + 8);
  } else {
    ok = WriteU32(at, id) && Write(at + 4, bytes, len) && WriteU32(at + 4 + len, id);
  }
  if (!ok) {
    (void)file_->Truncate(at);  // best effort; the failure is already reported
    return 0;
  }
  const LayoutSlot made{static_cast<uint32_t>(at), static_cast<uint32_t>(len), 0, 0, previous};
  if (previous == 0 && DeferNewSlots()) {
    slots_.Set(id, made);
    pending_slots_.emplace_back(id, made);
  } else if (!WriteSlot(id, made)) {
    return 0;
  }
  if (LogOn()) Log(Format("+flCreateEl: ID:%u Addr:%u, Size:%u", id, static_cast<uint32_t>(at), static_cast<uint32_t>(len)));
  return id;
}

uint32_t StoreFile::CreateEl(const uint8_t* bytes, size_t len) {
  Op op(this, true);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return 0;
  }
  const uint32_t id = AppendPiece(bytes, len, 0);
  return op.Done(id != 0) ? id : 0;
}

bool StoreFile::UpdatableHead(uint32_t id, LayoutSlot* head) {
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  *head = slot(id);
  if (head->empty()) {
    Warn(Format("ElToUpdate(). Trying to update empty element. The Element ID is %i. Cancelled.", static_cast<int>(id)));
    return false;
  }
  // Rewriting a continuation piece by its own id would corrupt the element it belongs to.
  if (head->previous != 0) {
    Warn(Format("ElToUpdate(). Trying to update element that is not first. The Element ID is %i. Cancelled.",
                static_cast<int>(id)));
    return false;
  }
  return ChainOk(id, "ElToUpdate()");
}

bool StoreFile::UpdateEl(uint32_t id, const uint8_t* bytes, size_t len) {
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  // A value that only adds bytes to the old one and fits the room at the end of its piece
  // writes just the added bytes.
  const uint64_t used = uint64_t{head.size} - head.slack;
  if (head.next == 0 && len > used && len <= head.size && StartsWithStored(id, head, bytes)) {
    DropCached(id);
    if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, Next:0", id, head.address, head.size));
    return op.Done(GrowInRoom(id, head, bytes + used, static_cast<size_t>(len - used)));
  }
  // An in-place rewrite keeps the old bytes for a roll-back; the cache, when it holds the
  // element, spares reading them from the file.
  have_cached_old_ = false;
  if (head.next == 0 && len == head.size - head.slack && cache_) {
    if (const ElementCache::View old = cache_->Find(id); old && old.size == head.size - head.slack) {
      cached_old_.assign(old.data, old.data + old.size);  // plain; scrambled only for a roll-back
      have_cached_old_ = true;
    }
  }
  const bool logging = LogOn();
  for (uint32_t cur = id; cur != 0; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    DropCached(cur);
    if (logging) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, Next:%u", cur, s.address, s.size, s.next));
  }
  if (len > head.size) {
    // Moving the new value down once more needs room for a second copy at the end.
    if (!grow_in_pieces_ && file_size_ + 2 * (uint64_t{len} + 16) <= kMaxFileSize)
      return op.Done(UpdateWhole(id, head, bytes, len, RoomFor(len, 0)));
    return op.Done(UpdateGrow(id, head, bytes, len));
  }
  if (head.next == 0 && len == head.size - head.slack && len <= kInPlaceLimit &&
      WithinOneSector(uint64_t{head.address} + 4, len))
    return op.Done(UpdateInPlace(id, head, bytes, len));
  bool tried = false;
  const bool changed = UpdateChangedInPlace(id, head, bytes, len, &tried);
  if (tried) return op.Done(changed);
  return op.Done(UpdateElsewhere(id, head, bytes, len));
}

// A record moved to another folder, or one field of it changed, differs from its old value
// in a few bytes: written in place when they share a sector, the rewrite needs no new piece,
// no slot write and no flush between its steps.
bool StoreFile::UpdateChangedInPlace(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len,
                                     bool* tried) {
  *tried = false;
  if (head.next != 0 || len != uint64_t{head.size} - head.slack || len == 0 || len > kDiffLimit) return false;
  std::vector<uint8_t>& old = copy_buf_;
  if (old.size() < len) old.resize(len);
  if (have_cached_old_ && cached_old_.size() == len) {
    ScrambleCopy(old.data(), cached_old_.data(), len, 0);
  } else if (!ReadRaw(uint64_t{head.address} + 4, old.data(), len)) {
    *tried = true;  // the read failed (reported): nothing was written
    return false;
  }
  size_t lo = 0, hi = len;
  while (lo < len && old[lo] == bytes[lo]) ++lo;
  if (lo == len) {
    *tried = true;  // the same bytes: nothing to write
    return true;
  }
  while (hi > lo && old[hi - 1] == bytes[hi - 1]) --hi;
  const uint64_t at = uint64_t{head.address} + 4 + lo;
  if (!WithinOneSector(at, hi - lo)) return PatchAcrossEdge(id, head, bytes, lo, hi, tried);
  *tried = true;
  if (!WritePendingSlots(false)) return false;  // bytes in use, which may name a new element
  ClearUndo();
  undo_bytes_.assign(old.begin() + static_cast<std::ptrdiff_t>(lo), old.begin() + static_cast<std::ptrdiff_t>(hi));
  undo_.push_back(UndoEntry{at, 0, hi - lo, true, false});
  if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, in place %zu bytes", id, head.address, head.size, hi - lo));
  if (!Write(at, bytes + lo, hi - lo)) {
    RollBack();
    return false;
  }
  ClearUndo();
  return true;
}

// Writes that the current change may have to take back: the old bytes are kept first.
bool StoreFile::WriteUndoable(uint64_t offset, const void* data, size_t n, const uint8_t* known_old) {
  if (!WritePendingSlots(false)) return false;  // bytes in use, which may name a new element
  UndoEntry e{offset, undo_bytes_.size(), n, offset + n <= file_size_, false};
  if (e.valid && known_old) {
    undo_bytes_.insert(undo_bytes_.end(), known_old, known_old + n);
    e.plain = true;
  } else if (e.valid) {
    undo_bytes_.resize(e.at + n);
    if (!ReadRaw(offset, undo_bytes_.data() + e.at, n)) return false;
  }
  undo_.push_back(e);
  return Write(offset, data, n);
}

// After a failed write, puts back what the change had overwritten so far, newest first.
// Best effort: the file is read-only afterwards anyway, and opening it again repairs what
// is left over.
void StoreFile::RollBack() {
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    if (!it->valid || !file_) continue;
    if (it->plain) ScrambleElementData(undo_bytes_.data() + it->at, it->n);
    (void)file_->WriteAt(it->offset, undo_bytes_.data() + it->at, it->n);
  }
  ClearUndo();
}

void StoreFile::ClearUndo() {
  undo_.clear();
  undo_bytes_.clear();
}

// A rewrite with the same length of a small one-piece element: one write in place. The old bytes are kept, so a failed write puts
// them back.
bool StoreFile::UpdateInPlace(uint32_t id, const LayoutSlot& s, const uint8_t* bytes, size_t len) {
  ClearUndo();
  if (!WriteUndoable(uint64_t{s.address} + 4, bytes, len, have_cached_old_ ? cached_old_.data() : nullptr)) {
    RollBack();
    return false;
  }
  ClearUndo();
  (void)id;
  return true;
}

// One piece at `at`: its id, n bytes of data, `room` zero bytes (unused bytes are kept zero),
// its id again. A small piece goes in one write.
bool StoreFile::WritePiece(uint64_t at, uint32_t pid, const uint8_t* data, uint64_t n, uint64_t room) {
  if (n + room <= 65536) {
    scratch_.assign(n + room + 8, 0);
    StoreU32(scratch_.data(), pid);
    if (n) std::memcpy(scratch_.data() + 4, data, n);
    StoreU32(scratch_.data() + 4 + n + room, pid);
    return Write(at, scratch_.data(), n + room + 8);
  }
  if (!WriteU32(at, pid) || !Write(at + 4, data, n) || !WriteZeros(at + 4 + n, room)) return false;
  return WriteU32(at + 4 + n + room, pid);
}

// n zero bytes at `at`, from one block of zeros that stays (fresh memory for each write would
// cost more than the writes).
bool StoreFile::WriteZeros(uint64_t at, uint64_t n) {
  static const uint8_t kZeros[65536] = {};
  for (uint64_t done = 0; done < n;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n - done, sizeof kZeros));
    if (!Write(at + done, kZeros, k)) return false;
    done += k;
  }
  return true;
}

// Any other rewrite that fits the first piece: the new value goes to the end of the file
// as one piece, and one slot write makes the element hold it. The old first piece is then
// given a spare id, marked as no element's, and removed (which moves the new piece into its
// place); the old rest of the chain is removed too.
bool StoreFile::UpdateElsewhere(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len,
                                uint64_t room) {
  const uint64_t E = file_size_;
  if (E + len + room + 8 > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The change was not saved.");
    return false;
  }
  const bool ok = WritePiece(E, id, bytes, len, room);
  const uint32_t t = ok ? TakeNextId() : 0;
  if (t == 0 || (head.next != 0 && !GiveUpContinuations(head.next)) ||
      !WriteSlot(id, LayoutSlot{static_cast<uint32_t>(E), static_cast<uint32_t>(len + room),
                                static_cast<uint32_t>(room), 0, 0})) {
    if (file_) (void)file_->Truncate(E);  // best effort; the failure is already reported
    return false;
  }
  // From here the new value is stored: a failure leaves only free space behind, which the
  // next open gives back, so the call reports success.
  // The new piece is the file's last: the removal of the old place moves it down, written
  // once more from the bytes given here (a large list is not read back from the file).
  const KnownPiece known{id, E, bytes, len, room};
  const uint64_t A = head.address;
  if (WriteU32(A, t) && WriteU32(A + 4 + head.size, t) &&
      WriteSlot(t, LayoutSlot{static_cast<uint32_t>(A), head.size, 0, 0, t}) && RemovePiece(t, &known) &&
      head.next != 0)
    (void)DeleteChain(head.next);
  return true;
}

// The new value is longer than the first piece: nothing of the old value is overwritten
// until the new one is whole in the file. The new value goes to the end of the file as two
// pieces, the element's first piece (all but the last s bytes) and a continuation piece T of
// exactly the old first piece's size s. One slot write then makes the element hold the new
// value. The old first piece is then free, and T, which fits it exactly, moves into it; the
// old rest of the chain is removed.
bool StoreFile::UpdateGrow(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len) {
  const uint64_t E = file_size_;
  const uint64_t s = head.size;
  const uint64_t A = head.address;
  const uint64_t lead = len - s;
  if (E + len + 16 > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The change was not saved.");
    return false;
  }
  const uint32_t t = TakeNextId();
  if (t == 0) return false;
  if (LogOn()) Log(Format("$ffGetFileSize:  Size:%u, UpSize:%u", static_cast<uint32_t>(E), static_cast<uint32_t>(E >> 32)));
  auto frame = [](uint8_t* out, uint32_t pid, const uint8_t* data, uint64_t n) {
    StoreU32(out, pid);
    if (n) std::memcpy(out + 4, data, n);
    StoreU32(out + 4 + n, pid);
  };
  bool ok;
  if (len <= 65536) {
    scratch_.resize(len + 16);
    frame(scratch_.data(), id, bytes, lead);
    frame(scratch_.data() + lead + 8, t, bytes + lead, s);
    ok = Write(E, scratch_.data(), len + 16);
  } else {
    uint8_t mid[8];
    StoreU32(mid, id);
    StoreU32(mid + 4, t);
    ok = WriteU32(E, id) && Write(E + 4, bytes, lead) && Write(E + 4 + lead, mid, 8) &&
         Write(E + lead + 12, bytes + lead, s) && WriteU32(E + len + 12, t);
  }
  // The new tail belongs to no element until the commit (its previous names itself); the
  // commit's chain reaches it, and its link back follows.
  LayoutSlot tail{static_cast<uint32_t>(E + lead + 8), static_cast<uint32_t>(s), 0, 0, t};
  if (!ok || !WriteSlot(t, tail) || (head.next != 0 && !GiveUpContinuations(head.next))) {
    (void)file_->Truncate(E);  // best effort; the failure is already reported
    return false;
  }
  // The commit: one slot write.
  if (!WriteSlot(id, LayoutSlot{static_cast<uint32_t>(E), static_cast<uint32_t>(lead), 0, t, 0})) {
    (void)file_->Truncate(E);
    return false;
  }
  tail.previous = id;
  if (!WriteSlot(t, tail)) return true;  // the new value is stored; opening links the tail back
  if (LogOn()) Log(Format("+flCreateEl: ID:%u Addr:%u, Size:%u", t, tail.address, tail.size));
  // From here the new value is stored: a failure leaves only free space behind, which the
  // next open gives back, so the call reports success.
  const uint32_t X = head.next;
  scratch_.resize(s + 8);
  frame(scratch_.data(), t, bytes + lead, s);
  LayoutSlot moved = tail;
  moved.address = static_cast<uint32_t>(A);
  if (Write(A, scratch_.data(), s + 8) && WriteSlot(t, moved) && TruncateTo(E + lead + 8) && X != 0)
    (void)DeleteChain(X);
  return true;
}

// The new value is longer than the first piece and ends as one piece. Nothing of the old
// value is overwritten until the new one is whole in the file: the new value is written past
// the end of the file, after a free run of eight bytes, and one slot write makes the element
// hold it. The old pieces are then free. Each is filled with the pieces that lie below the
// new value, taken from the top (as a removal fills a hole from the end of the file), so the
// free space gathers in one run right below the new value, which finally moves down over it
// (through a second copy past the end when the two places overlap) and the file is cut.
// Between any two writes the file holds the old or the new value whole; what is left over is
// free space and slots of pieces that belong to no element, which opening the file removes.
bool StoreFile::UpdateWhole(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len, uint64_t room) {
  // The old chain, before the slot write that gives it up.
  std::vector<uint32_t> old_pieces;
  for (uint32_t cur = head.next; cur != 0; cur = slot(cur).next) old_pieces.push_back(cur);
  const uint64_t E = file_size_;
  const uint64_t B = E + 8;  // the new value's place; [E, B) stays free
  const uint64_t cap = uint64_t{len} + room;
  const uint64_t whole = cap + 8;
  const LayoutSlot grown{static_cast<uint32_t>(B), static_cast<uint32_t>(cap), static_cast<uint32_t>(room), 0, 0};
  if (LogOn()) Log(Format("$ffGetFileSize:  Size:%u, UpSize:%u", static_cast<uint32_t>(E), static_cast<uint32_t>(E >> 32)));
  const uint32_t t = TakeNextId();
  if (t == 0) return false;
  if (!WritePiece(B, id, bytes, len, room) || (head.next != 0 && !GiveUpContinuations(head.next)) || !WriteSlot(id, grown)) {
    if (file_) (void)file_->Truncate(E);  // best effort; the failure is already reported
    file_size_ = std::min(file_size_, E);
    return false;
  }
  // From here the new value is stored: a failure leaves only free space and pieces of no
  // element behind, which the next opening removes, so the call reports success.
  const uint64_t A = head.address;
  if (!WriteU32(A, t) || !WriteU32(A + 4 + head.size, t) ||
      !WriteSlot(t, LayoutSlot{static_cast<uint32_t>(A), head.size, 0, 0, t}))
    return true;
  old_pieces.push_back(t);
  // The highest hole first: every piece that fills a hole then lies above the holes still
  // to be filled, so none of them moves.
  std::sort(old_pieces.begin(), old_pieces.end(),
            [this](uint32_t x, uint32_t y) { return slot(x).address > slot(y).address; });
  uint64_t gap = E;  // [gap, B) is free
  for (uint32_t d : old_pieces)
    if (!FillHoleBelow(d, &gap)) return true;
  // The new value moves down over the free run.
  uint64_t at = B;
  LayoutSlot placed = grown;
  if (B - gap < whole) {
    const uint64_t F = B + whole;
    placed.address = static_cast<uint32_t>(F);
    if (!CopyRange(B, F, whole) || !WriteSlot(id, placed)) return true;
    at = F;
  }
  placed.address = static_cast<uint32_t>(gap);
  if (CopyRange(at, gap, whole) && WriteSlot(id, placed)) (void)TruncateTo(gap + whole);
  return true;
}

// How much room a growth to len bytes keeps at the end of the piece: half the length for a
// value of some size (a list that grows by a few bytes at a time then rewrites itself once
// per half of its length), at least `least`, as far as the file's limit allows.
uint64_t StoreFile::RoomFor(uint64_t len, uint64_t least) const {
  constexpr uint64_t kRoomFrom = 4096;
  constexpr uint64_t kMaxRoom = uint64_t{64} << 20;
  uint64_t room = std::max<uint64_t>(len >= kRoomFrom ? len / 2 : 0, least);
  room = std::min(room, kMaxRoom);
  while (room > 0 && file_size_ + 2 * (len + room + 16) > kMaxFileSize) room /= 2;
  return room;
}

// Whether the stored value `bytes` begins with the element's current bytes (a one-piece
// element: head), compared from the cache when it holds them, else from the file.
bool StoreFile::StartsWithStored(uint32_t id, const LayoutSlot& head, const uint8_t* bytes) {
  const size_t used = head.size - head.slack;
  if (cache_) {
    if (const ElementCache::View old = cache_->Find(id, false); old && old.size == used) {
      uint8_t chunk[4096];
      for (size_t p = 0; p < used; p += sizeof chunk) {
        const size_t k = std::min(sizeof chunk, used - p);
        std::memcpy(chunk, old.data + p, k);
        ScrambleElementData(chunk, k, p);
        if (std::memcmp(chunk, bytes + p, k) != 0) return false;
      }
      return true;
    }
  }
  std::vector<uint8_t>& buf = copy_buf_;
  const size_t step = static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(used, 1), kCopyChunk));
  if (buf.size() < step) buf.resize(step);
  for (size_t p = 0; p < used; p += step) {
    const size_t k = std::min(step, used - p);
    if (!ReadRaw(uint64_t{head.address} + 4 + p, buf.data(), k)) return false;
    if (std::memcmp(buf.data(), bytes + p, k) != 0) return false;
  }
  return true;
}

// The added bytes go into the unused room at the end of the piece, which no element reads;
// one slot write, with the room that is left, then makes them part of the element. A cut
// before it leaves the old value and bytes in the room, which opening the file clears.
bool StoreFile::GrowInRoom(uint32_t id, const LayoutSlot& head, const uint8_t* tail, size_t n) {
  const uint64_t used = uint64_t{head.size} - head.slack;
  if (n > head.slack) return false;
  if (n && !Write(uint64_t{head.address} + 4 + used, tail, n)) return false;
  LayoutSlot s = head;
  s.slack = static_cast<uint32_t>(head.slack - n);
  return WriteSlot(id, s);
}

bool StoreFile::AppendEl(uint32_t id, const uint8_t* bytes, size_t n) {
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  for (uint32_t cur = id; cur != 0; cur = slot(cur).next) DropCached(cur);
  if (n == 0) return op.Done(true);
  if (head.next == 0 && n <= head.slack) {
    if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, Next:0", id, head.address, head.size));
    return op.Done(GrowInRoom(id, head, bytes, n));
  }
  // No room: the element is rewritten whole, with room for what follows. An element that
  // is added to once is likely to be added to again: its room doubles it.
  std::vector<uint8_t> all;
  size_t len = 0;
  if (!ReadEl(id, false, &all, &len)) return false;
  all.resize(len);
  all.insert(all.end(), bytes, bytes + n);
  if (!grow_in_pieces_ && file_size_ + 2 * (uint64_t{all.size()} + 16) <= kMaxFileSize)
    return op.Done(UpdateWhole(id, head, all.data(), all.size(), RoomFor(all.size(), std::max<uint64_t>(all.size(), 256))));
  return op.Done(UpdateGrow(id, head, all.data(), all.size()));
}

bool StoreFile::PatchEl(uint32_t id, uint64_t at, const uint8_t* bytes, size_t n, const uint8_t* old_stored) {
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  if (n == 0) return op.Done(true);
  uint64_t pos = 0;
  for (uint32_t cur = id; cur != 0 && n <= kPatchLimit; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    const uint64_t data = uint64_t{s.size} - s.slack;
    if (at >= pos && at + n <= pos + data) {
      const uint64_t offset = uint64_t{s.address} + 4 + (at - pos);
      if (!WithinOneSector(offset, n)) break;
      DropCached(id);
      if (!WritePendingSlots(false)) return false;  // bytes in use, which may name a new element
      ClearUndo();
      bool ok;
      if (old_stored != nullptr) {
        // The caller gave the old bytes as stored: nothing is read for the roll-back.
        undo_bytes_.assign(old_stored, old_stored + n);
        undo_.push_back(UndoEntry{offset, 0, n, offset + n <= file_size_, false});
        ok = Write(offset, bytes, n);
      } else {
        ok = WriteUndoable(offset, bytes, n);
      }
      if (!ok) {
        RollBack();
        return false;
      }
      ClearUndo();
      return op.Done(true);
    }
    pos += data;
  }
  error_ = "The bytes to rewrite do not lie in one sector of one piece of the element.";
  return false;
}

bool StoreFile::MarkEntries(uint32_t id, uint64_t length, uint64_t at, const uint32_t* indexes,
                            const uint32_t* values, size_t n) {
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  uint64_t have = 0;
  if (!ElLength(id, &have) || have != length) {
    error_ = "The element does not have the length its entries were counted in.";
    return false;
  }
  if (n == 0) return op.Done(true);
  // The element's pieces: where each one's data begins in the element and in the file.
  struct Piece {
    uint64_t from, n, address;
  };
  std::vector<Piece> pieces;
  uint64_t pos = 0;
  for (uint32_t cur = id; cur != 0; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    pieces.push_back({pos, uint64_t{s.size} - s.slack, uint64_t{s.address} + 4});
    pos += uint64_t{s.size} - s.slack;
  }
  for (size_t i = 0; i < n; ++i)
    if ((i > 0 && indexes[i] <= indexes[i - 1]) || at + 4 * uint64_t{indexes[i]} + 4 > length ||
        (values[i] & 0x80000000u) != 0) {
      error_ = "The entries to mark lie outside the element or are not in order.";
      return false;
    }
  // Runs of entries whose element bytes lie close together: each run is read, checked and
  // written at once (a write per piece it touches).
  constexpr uint64_t kGap = 4096, kRunBytes = 65536;
  struct Run {
    size_t first, last;  // in indexes
    uint64_t from, to;   // element positions [from, to)
    size_t held;         // its old stored bytes in undo_bytes_ from here
  };
  std::vector<Run> runs;
  std::vector<uint8_t> bytes;
  ClearUndo();
  // Reads (or writes) element positions [from, to) piece by piece.
  auto each_piece = [&](uint64_t from, uint64_t to, const std::function<bool(uint64_t file, uint64_t off, uint64_t k)>& fn) {
    auto p = std::upper_bound(pieces.begin(), pieces.end(), from, [](uint64_t v, const Piece& q) { return v < q.from; });
    for (--p; from < to && p != pieces.end(); ++p) {
      const uint64_t lo = std::max(from, p->from), hi = std::min(to, p->from + p->n);
      if (lo >= hi) continue;
      if (!fn(p->address + (lo - p->from), lo, hi - lo)) return false;
      from = hi;
    }
    return from >= to;
  };
  // The element's plain bytes in the cache (always the file's) spare reading the runs.
  size_t cached_length = 0;
  const uint8_t* plain = cache_ ? cache_->Changeable(id, &cached_length) : nullptr;
  if (cached_length != length) plain = nullptr;
  for (size_t i = 0; i < n;) {
    Run r{i, i, at + 4 * uint64_t{indexes[i]}, at + 4 * uint64_t{indexes[i]} + 4, 0};
    while (r.last + 1 < n) {
      const uint64_t next = at + 4 * uint64_t{indexes[r.last + 1]};
      if (next - r.to > kGap || next + 4 - r.from > kRunBytes) break;
      ++r.last;
      r.to = next + 4;
    }
    bytes.resize(static_cast<size_t>(r.to - r.from));
    if (plain != nullptr) {
      ScrambleCopy(bytes.data(), plain + r.from, bytes.size(), static_cast<size_t>(r.from));
    } else if (!each_piece(r.from, r.to, [&](uint64_t file, uint64_t off, uint64_t k) {
                 return ReadRaw(file, bytes.data() + (off - r.from), static_cast<size_t>(k));
               })) {
      return false;
    }
    r.held = undo_bytes_.size();
    undo_bytes_.insert(undo_bytes_.end(), bytes.begin(), bytes.end());
    ScrambleElementData(bytes.data(), bytes.size(), static_cast<size_t>(r.from));
    for (size_t k = r.first; k <= r.last; ++k)
      if (LoadU32(bytes.data() + (at + 4 * uint64_t{indexes[k]} - r.from)) != values[k]) {
        ClearUndo();
        error_ = "An entry to mark does not hold the value it was taken for.";
        return false;
      }
    runs.push_back(r);
    i = r.last + 1;
  }
  if (!WritePendingSlots(false)) return false;  // bytes in use, which may name a new element
  // Through the redo log a run is written only where it changes, the marked bytes less than
  // a frame's head apart together: the log would otherwise read the run again to find them.
  // Into the file itself a run is one write.
  const bool logged = redo_ && redo_->in_unit();
  constexpr uint64_t kLoggedGap = 64;
  const auto marked = [&](size_t k) { return at + 4 * uint64_t{indexes[k]} + 3; };
  for (const Run& r : runs) {
    // The run's stored bytes with the high bit of each entry's last byte turned (its plain
    // bit is clear, and the stored byte is the plain one or the plain one with a mask).
    uint8_t* held = undo_bytes_.data() + r.held;
    bytes.assign(held, held + (r.to - r.from));
    for (size_t k = r.first; k <= r.last; ++k) bytes[static_cast<size_t>(marked(k) - r.from)] ^= 0x80;
    for (size_t k = r.first; k <= r.last;) {
      uint64_t from = r.from, to = r.to;
      size_t last = r.last;
      if (logged) {
        from = marked(k);
        for (last = k; last < r.last && marked(last + 1) - marked(last) < kLoggedGap;) ++last;
        to = marked(last) + 1;
      }
      const bool ok = each_piece(from, to, [&](uint64_t file, uint64_t off, uint64_t len) {
        undo_.push_back(UndoEntry{file, static_cast<size_t>(r.held + (off - r.from)), static_cast<size_t>(len), true, false});
        return Write(file, bytes.data() + (off - r.from), static_cast<size_t>(len));
      });
      if (!ok) {
        RollBack();
        DropCached(id);
        return false;
      }
      k = last + 1;
    }
  }
  ClearUndo();
  // A copy in the cache gets the same marks (its bytes are plain).
  size_t cached = 0;
  if (uint8_t* c = cache_ ? cache_->Changeable(id, &cached) : nullptr; c != nullptr) {
    if (cached == length)
      for (size_t k = 0; k < n; ++k) c[at + 4 * uint64_t{indexes[k]} + 3] |= 0x80;
    else
      DropCached(id);
  }
  if (LogOn()) Log(Format("*flMarkEntries: ID:%u, %zu entries", id, n));
  return op.Done(true);
}

bool StoreFile::UpdateKeepingSize(uint32_t id, const uint8_t* bytes, size_t len) {
  return UpdateKeepingSize(id, SplitValue{bytes, len, nullptr, 0}, [bytes] { return bytes; });
}

bool StoreFile::UpdateKeepingSize(uint32_t id, const SplitValue& value, const std::function<const uint8_t*()>& join) {
  const size_t len = value.size();
  // The value whole, for the roads that take it so.
  const uint8_t* whole = nullptr;
  const auto joined = [&] {
    if (whole == nullptr) whole = join();
    return whole != nullptr;
  };
  // A value of less than half its piece gives the room back (written elsewhere without it),
  // unless the log takes the rewrite in place: then a piece that had room for growth (up to
  // the value's own size) keeps it down to a quarter, for a copy elsewhere and the move back
  // cost two more writes of the whole value than the rewrite in place.
  bool half = true;
  {
    const LayoutSlot s = slot(id);
    const uint64_t used = uint64_t{s.size} - s.slack;
    half = 2 * uint64_t{len} >= s.size;
    if (!writable() || s.empty() || s.previous != 0 || s.next != 0 || s.slack > s.size || len >= used ||
        (!half && (4 * uint64_t{len} < s.size || redo_ == nullptr)))
      return joined() && UpdateEl(id, whole, len);
  }
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  DropCached(id);
  if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, Next:0", id, head.address, head.size));
  bool tried = false;
  const bool rewritten = ShortenThroughLog(id, head, value, &tried);
  if (tried) return op.Done(rewritten);
  if (!joined()) return op.Done(false);
  if (!half) return op.Done(UpdateEl(id, whole, len));
  return op.Done(UpdateElsewhere(id, head, whole, len, head.size - len));
}

// While the redo log takes the change, a one-piece element that gets a shorter value is
// rewritten where it lies: the log brings the unit into the file whole or not at all, so the
// value needs no second copy (a folder's list of a million entries closed up is written once
// to the log and once into its place, where a copy at the end of the file and a move back
// write it twice more). The freed end of the piece is zeroed, as unused room is kept.
// *tried false, nothing written, where the log cannot keep the writes in one unit.
bool StoreFile::ShortenThroughLog(uint32_t id, const LayoutSlot& head, const SplitValue& value, bool* tried) {
  *tried = false;
  const uint64_t used = uint64_t{head.size} - head.slack;
  const size_t len = value.size();
  if (!redo_ || !redo_->in_unit() || head.next != 0 || len >= used) return false;
  bool held = false;
  if (const qen::os::Status s = redo_->HoldUnit(used + kSlotSize + 8 * kRedoFrameHead, &held); !s.ok()) {
    *tried = true;
    Fail(s, "flushed to the disk");
    return false;
  }
  if (!held) return false;
  *tried = true;
  struct EndHold {
    RedoFile* log;
    ~EndHold() { log->EndHold(); }
  } end_hold{redo_};
  if (!WritePendingSlots(false)) return false;  // bytes in use, which may name a new element
  const uint64_t at = uint64_t{head.address} + 4;
  LayoutSlot shorter = head;
  shorter.slack = static_cast<uint32_t>(head.size - len);
  return WriteSplit(at, value) && WriteZeros(at + len, used - len) && WriteSlot(id, shorter);
}

// The value's bytes as stored from `at` on: the tail a stretch at a time through a small
// buffer, scrambled as it is copied (the log takes the stretches as one write would be).
bool StoreFile::WriteSplit(uint64_t at, const SplitValue& value) {
  if (!Write(at, value.head, value.head_len)) return false;
  const std::unique_ptr<uint8_t[]> stretch(new uint8_t[std::min(split_stretch_, value.tail_len)]);  // filled before use
  for (size_t done = 0; done < value.tail_len;) {
    const size_t k = std::min(split_stretch_, value.tail_len - done);
    ScrambleCopy(stretch.get(), value.tail + done, k, value.head_len + done);
    if (!Write(at + value.head_len + done, stretch.get(), k)) return false;
    done += k;
  }
  return true;
}

bool StoreFile::ElLength(uint32_t id, uint64_t* len) {
  Op op(this, false);
  *len = 0;
  const LayoutSlot head = slot(id);
  if (head.empty() || head.previous != 0) return false;
  uint64_t total = 0, n = 0;
  for (uint32_t cur = id; cur != 0; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    if (s.empty() || s.slack > s.size || ++n > slots_.size()) return false;
    total += s.size - s.slack;
  }
  *len = total;
  return !op_failed_io_;
}

bool StoreFile::ReadElStart(uint32_t id, size_t n, std::vector<uint8_t>* out, uint64_t* len) {
  return ReadElRange(id, 0, n, out, len);
}

bool StoreFile::ReadElRange(uint32_t id, uint64_t from, size_t n, std::vector<uint8_t>* out, uint64_t* len) {
  Op op(this, false);
  out->clear();
  if (!ElLength(id, len)) return false;
  if (from >= *len) return true;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(n, *len - from));
  out->resize(want);
  size_t got = 0;
  uint64_t skip = from;  // bytes of the element still to pass over before the range
  for (uint32_t cur = id; cur != 0 && got < want; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    if (!SlotPlausible(s)) return false;
    const uint64_t data = s.size - s.slack;
    if (skip >= data) {
      skip -= data;
      continue;
    }
    const size_t k = static_cast<size_t>(std::min<uint64_t>(want - got, data - skip));
    if (!ReadRaw(uint64_t{s.address} + 4 + skip, out->data() + got, k)) return false;
    got += k;
    skip = 0;
  }
  return got == want;
}

// Unused room is kept zero. A growth cut short before its slot write leaves its bytes in the
// room; they are cleared (with write) or only found.
// Only the pieces of elements are looked at. A slot that belongs to no element may still
// name a place that pieces moved into before the change was cut short (a removed piece whose
// hole the last piece took), and its "room" is then their bytes.
bool StoreFile::ClearRooms(bool write, bool* found) {
  Op op(this, write);
  *found = false;
  const LivePieces live = ReachPieces(slots_, table_end() + info_[1], file_size_);
  if (live.broken) return true;  // damage: nothing is written, the check reports it
  std::vector<uint8_t> buf;
  for (uint32_t id : live.ids) {
    const LayoutSlot s = slots_[id];
    if (s.empty() || s.slack == 0 || !SlotPlausible(s)) continue;
    const uint64_t from = uint64_t{s.address} + 4 + s.size - s.slack;
    for (uint64_t done = 0; done < s.slack;) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(s.slack - done, kCopyChunk));
      buf.resize(k);
      if (!ReadRaw(from + done, buf.data(), k)) return false;
      if (std::any_of(buf.begin(), buf.end(), [](uint8_t b) { return b != 0; })) {
        *found = true;
        if (!write) return true;
        std::fill(buf.begin(), buf.end(), 0);
        if (!Write(from + done, buf.data(), k)) return false;
      }
      done += k;
    }
  }
  return true;
}

// Fills the hole of piece d (a piece of no element) with the pieces that end where the free
// run [*gap, ...) begins, as RemovePiece fills a hole with the file's last pieces; what they
// leave joins the free run instead of being cut off.
// The top `s` bytes of piece l (shorter than it) move into the hole of piece d at `a`; the
// hole's piece keeps its id and becomes l's continuation. Its slot says so first: until l
// points at it, it belongs to no element. l is then shortened by its slot and its trailing
// id written after; until then it is a piece followed by free space, which opening the file
// mends.
bool StoreFile::MoveTailIntoHole(uint32_t l, const LayoutSlot& ls, uint32_t d, const LayoutSlot& ds, uint64_t a,
                                 uint64_t s) {
  const uint64_t la = ls.address;
  const uint64_t lsz = ls.size;
  const uint64_t lk = ls.slack;
  const uint64_t moved_slack = std::min(s, lk);
  LayoutSlot nd = ds;
  nd.slack = static_cast<uint32_t>(moved_slack);
  nd.next = ls.next;
  nd.previous = d;  // no element's until l points at it
  if (!WriteSlot(d, nd)) return false;
  if (!CopyRange(la + 4 + lsz - s, a + 4, s)) return false;
  LayoutSlot nl = ls;
  nl.size = static_cast<uint32_t>(lsz - s);
  nl.slack = static_cast<uint32_t>(lk - moved_slack);
  nl.next = d;
  if (!WriteSlot(l, nl)) return false;
  // The links back follow the chain that now reaches them (opening mends them as well).
  nd.previous = l;
  if (!WriteSlot(d, nd)) return false;
  if (ls.next != 0) {
    LayoutSlot on = slot(ls.next);
    on.previous = d;
    if (!WriteSlot(ls.next, on)) return false;
  }
  return WriteU32(la + 4 + lsz - s, l);
}

// The piece l (whole at ls, the file's last or the one right below a gap) and the pieces that
// lie back to back below it, as many as fit with it into the hole of s bytes at a (piece d's
// place) with room to spare, into fill_run_, l first; alone: l only. *start and *whole give
// their place and framed length: one copy moves them all, in their order. False only when a
// read fails.
bool StoreFile::GatherRunBelow(uint32_t l, const LayoutSlot& ls, uint32_t d, uint64_t a, uint64_t s, bool alone,
                               uint64_t* start, uint64_t* whole) {
  std::vector<std::pair<uint32_t, LayoutSlot>>& run = fill_run_;
  run.assign(1, {l, ls});
  uint64_t run_start = ls.address;
  uint64_t total = uint64_t{ls.size} + 8;
  const uint64_t data_start = table_end() + info_[1];
  while (!alone && run.size() < 65536 && run_start >= data_start + 8) {
    uint32_t q = 0;
    if (!ReadU32(run_start - 4, &q)) return false;
    const LayoutSlot qs = slot(q);  // empty beyond the table
    if (q == d || qs.empty() || !SlotPlausible(qs) || uint64_t{qs.address} + qs.size + 8 != run_start ||
        qs.next == d || uint64_t{qs.address} < a + s + 8)
      break;
    const uint64_t w = uint64_t{qs.size} + 8;
    if (total + w >= s) break;
    run.emplace_back(q, qs);
    run_start = qs.address;
    total += w;
  }
  *start = run_start;
  *whole = total;
  return true;
}

// The slots of the run GatherRunBelow took, once its copy from start lies at to. Each points
// at a copy already written, and at no bytes another slot names: any order among themselves.
bool StoreFile::PlaceRun(uint64_t start, uint64_t to) {
  MetaInAnyOrder any_order(this);
  for (const auto& [pid, ps] : fill_run_) {
    LayoutSlot moved = ps;
    moved.address = static_cast<uint32_t>(to + (ps.address - start));
    if (!WriteSlot(pid, moved)) return false;
  }
  return true;
}

// No piece fits the hole of piece d (at ds.address, ds.size bytes between its ids): it is
// taken in by the piece before it as unused room, so that no element is cut in two. The hole
// is given up first; the room is written zero (from the piece's old trailing id on) with the
// piece's id after it, and one slot write makes it the piece's. Until then the piece is one
// followed by free space, which opening the file mends. *done: false when the piece before
// the hole cannot take it (the file's first piece, or no sound piece ends there).
bool StoreFile::AbsorbHole(uint32_t d, const LayoutSlot& ds, uint32_t first_previous, bool* done) {
  *done = false;
  const uint64_t a = ds.address, s = ds.size;
  if (a <= table_end() + info_[1] + 8) return true;
  // The piece that ends where the hole begins: most often the one with the id before (records
  // made one after another lie in id order), which the table tells without a read; pieces
  // never overlap, so a slot that ends there is the piece there. Else its trailing id says.
  uint32_t q = d - 1;
  const LayoutSlot before = d > 1 && d - 1 < slots_.size() ? slot(d - 1) : LayoutSlot{};
  if (before.empty() || uint64_t{before.address} + before.size + 8 != a || !SlotPlausible(before))
    if (!ReadU32(a - 4, &q)) return false;
  const LayoutSlot qs = slot(q);
  // Id 0 is the file's first piece, which stays as it is.
  if (q == 0 || q == d || qs.empty() || uint64_t{qs.address} + qs.size + 8 != a || !SlotPlausible(qs) ||
      uint64_t{qs.size} + s + 8 > UINT32_MAX)
    return true;
  LayoutSlot nd = ds;
  nd.address = 0;
  nd.previous = first_previous;
  if (!WriteSlot(d, nd)) return false;
  std::vector<uint8_t>& room = hole_bytes_;
  room.assign(static_cast<size_t>(s + 12), 0);
  StoreU32(room.data() + s + 8, q);
  if (!Write(a - 4, room.data(), room.size())) return false;
  LayoutSlot nq = qs;
  nq.size = static_cast<uint32_t>(qs.size + s + 8);
  nq.slack = static_cast<uint32_t>(qs.slack + s + 8);
  if (!WriteSlot(q, nq)) return false;
  *done = true;
  return AddKnownEmpty(d);
}

bool StoreFile::HoleBecomesRoom(uint64_t s, const LayoutSlot& ls) const {
  return s < ls.size && (ls.size < kKeepWholeBelow || s + 8 <= kAbsorbLimit) && !cut_small_pieces_;
}

bool StoreFile::FillHoleBelow(uint32_t d, uint64_t* gap) {
  LayoutSlot ds = slot(d);
  if (ds.empty() || !SlotPlausible(ds) || uint64_t{ds.address} + ds.size + 8 > *gap) {
    Refuse(Format("The piece with the Element ID %u is damaged. Cancelled. Please, immediately optimize the "
                  "database.",
                  d));
    return false;
  }
  const uint32_t first_previous = ds.previous == d ? 0 : ds.previous;
  uint64_t a = ds.address;
  uint64_t s = ds.size;
  for (;;) {
    if (a + s + 8 == *gap) {  // the hole borders the free run: it joins it
      LayoutSlot nd = ds;
      nd.address = 0;
      nd.previous = first_previous;
      if (!WriteSlot(d, nd)) return false;
      *gap = a;
      return AddKnownEmpty(d);
    }
    uint32_t l = 0;
    if (!ReadU32(*gap - 4, &l)) return false;
    const LayoutSlot ls = slot(l);
    if (l == d || ls.empty() || uint64_t{ls.address} + ls.size + 8 != *gap || !SlotPlausible(ls) || ls.next == d) {
      Refuse(Format("The piece before the Element ID %u is damaged. Cancelled. Please, immediately optimize the "
                    "database.",
                    d));
      return false;
    }
    const uint64_t la = ls.address;
    const uint64_t lsz = ls.size;
    const uint64_t lk = ls.slack;
    if (s > lsz + 8) {  // the piece fits with room to spare: it moves to the hole's start
      if (ds.previous == 0) {
        ds.previous = d;
        if (!WriteSlot(d, ds)) return false;
      }
      // With it, the pieces below it, as many as fit with room to spare.
      uint64_t run_start = 0, total = 0;
      if (!GatherRunBelow(l, ls, d, a, s, false, &run_start, &total) || !CopyRange(run_start, a, total) ||
          !PlaceRun(run_start, a))
        return false;
      *gap = run_start;
      a += total;
      s -= total;
      ds.address = static_cast<uint32_t>(a);
      ds.size = static_cast<uint32_t>(s);
      ds.slack = 0;
      if (!WriteU32(a, d) || !WriteSlot(d, ds)) return false;
      continue;
    }
    if (s < lsz && s + 8 <= kAbsorbLimit) {
      bool absorbed = false;
      if (!AbsorbHole(d, ds, first_previous, &absorbed)) return false;
      if (absorbed) return true;
    }
    if (s < lsz) {
      if (!MoveTailIntoHole(l, ls, d, ds, a, s)) return false;
      *gap = la + lsz - s + 8;
      return true;
    }
    // lsz <= s <= lsz + 8: the hole is given up, the piece moves into it and takes the
    // extra room as slack.
    LayoutSlot nd = ds;
    nd.address = 0;
    nd.previous = first_previous;
    if (!WriteSlot(d, nd)) return false;
    LayoutSlot nl = ls;
    nl.address = static_cast<uint32_t>(a);
    if (s == lsz) {
      if (!CopyRange(la, a, s + 8)) return false;
    } else {
      if (!CopyRange(la, a, 4 + lsz)) return false;
      const std::vector<uint8_t> zeros(static_cast<size_t>(s - lsz), 0);
      if (!Write(a + 4 + lsz, zeros.data(), zeros.size())) return false;
      if (!WriteU32(a + s + 4, l)) return false;
      nl.size = static_cast<uint32_t>(s);
      nl.slack = static_cast<uint32_t>(lk + (s - lsz));
    }
    if (!WriteSlot(l, nl)) return false;
    *gap = la;
    return AddKnownEmpty(d);
  }
}

bool StoreFile::DeleteEl(uint32_t id) {
  Op op(this, true);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  const LayoutSlot s = slot(id);
  if (s.empty()) return false;
  // Removing a continuation piece by its own id would cut another element's chain.
  if (s.previous != 0) {
    Warn(Format("flDeleteEl(). Trying to delete element that is not first. The Element ID is %i. Cancelled.",
                static_cast<int>(id)));
    return false;
  }
  if (!ChainOk(id, "flDeleteEl()")) return false;
  if (s.next != 0 && !GiveUpContinuations(s.next)) return false;
  if (DeleteChain(id)) return op.Done(true);
  // The element is gone once its first slot no longer makes it one: what a failure leaves
  // after that is free space, given back when the file is opened again.
  const LayoutSlot now = slot(id);
  return op.Done(now.empty() || now.previous != 0);
}

// Before a chain is changed, all of it must be sound: every piece inside the file, each
// continued piece pointing back at its predecessor, no loop. A damaged chain is refused
// before anything is written.
bool StoreFile::ChainOk(uint32_t id, const char* what) {
  uint32_t prev = 0;
  uint32_t cur = id;
  for (uint64_t n = 0; cur != 0 || n == 0; ++n) {
    const LayoutSlot s = slot(cur);
    if (s.empty() || !SlotPlausible(s) || s.previous != prev || n >= slots_.size()) {
      Warn(Format("%s The element is damaged. The Element ID is %i. Cancelled.", what, static_cast<int>(cur)));
      return false;
    }
    prev = cur;
    cur = s.next;
  }
  return true;
}

// Before a change gives up the pieces that continue an element (a rewrite, a removal), each
// is marked as no element's (its previous names itself): whatever an interrupted change then
// leaves is marked so, or hangs below a marked piece, and opening the file can tell it from a
// piece that a damaged link cut off. Until the element's first slot gives them up, its chain
// still reaches them, and opening links them back.
bool StoreFile::GiveUpContinuations(uint32_t first) {
  // Each mark stands alone (the chain still reaches the piece, or opening empties it): the
  // marks of a long chain need no flush between them.
  MetaInAnyOrder marks_in_any_order(this);
  uint64_t guard = 0;
  for (uint32_t cur = first; cur != 0; cur = slot(cur).next) {
    LayoutSlot c = slot(cur);
    if (c.empty() || ++guard > slots_.size()) return false;
    if (c.previous == cur) continue;
    c.previous = cur;
    if (!WriteSlot(cur, c)) return false;
  }
  return true;
}

bool StoreFile::DeleteChain(uint32_t id) {
  DropCached(id);
  uint32_t cur = id;
  uint64_t guard = 0;
  while (cur != 0) {
    const LayoutSlot s = slot(cur);
    if (s.empty()) return false;
    if (++guard > slots_.size()) {
      Warn(Format("flDeleteEl(). The element is damaged. The Element ID is %i. Cancelled.", static_cast<int>(id)));
      return false;
    }
    if (LogOn()) Log(Format("-flDeleteEl: ID:%u Addr:%u, Size:%u, Next:%u", cur, s.address, s.size, s.next));
    const uint32_t next = s.next;  // removal may rewrite this piece's slot
    if (!RemovePiece(cur)) return false;
    cur = next;
  }
  return true;
}

bool StoreFile::LastPiece(uint32_t* id) {
  if (file_size_ < table_end() + 8) {
    Refuse("The database file holds no pieces where one was expected. Cancelled. Please, immediately optimize "
           "the database.");
    return false;
  }
  // In a batch the removal order has just read the same four bytes, with nothing written since.
  if (last_seen_.valid && last_seen_.size == file_size_)
    *id = last_seen_.id;
  else if (!ReadU32(file_size_ - 4, id))
    return false;
  const LayoutSlot s = slot(*id);
  if (s.empty() || uint64_t{s.address} + s.size + 8 != file_size_ || !SlotPlausible(s)) {
    Refuse(Format("The last piece of the database file is damaged. The Element ID is %u. Cancelled. Please, "
                  "immediately optimize the database.",
                  *id));
    return false;
  }
  return true;
}

bool StoreFile::AddKnownEmpty(uint32_t id) {
  const uint32_t c = info_[kKnownEmptyCountWord];
  if (c >= kMaxKnownEmpty) return true;  // a record only: nothing more is noted
  return WriteInfoWord(kKnownEmptyFirstWord + c, id) && WriteInfoWord(kKnownEmptyCountWord, c + 1);
}

bool StoreFile::NoteKnownEmpty(uint32_t id) {
  Op op(this, true);
  if (!writable()) return false;
  return op.Done(AddKnownEmpty(id));
}

// Removes piece d. The hole is filled with pieces from the end of the file, so no gap
// stays. Write order, for a crash in the middle: bytes are copied first, then the slot
// that points at the copy is written, and only then is the old place cut off.
bool StoreFile::MovePiece(uint32_t l, uint64_t la, uint64_t whole, uint64_t to, const KnownPiece* known) {
  // The same bytes either way: the piece holds what WritePiece wrote there, and nothing has
  // written into it since (a piece is only ever rewritten whole, elsewhere).
  if (known && known->id == l && known->at == la && known->n + known->room + 8 == whole)
    return WritePiece(to, l, known->data, known->n, known->room);
  return CopyRange(la, to, whole);
}

bool StoreFile::RemovePiece(uint32_t d, const KnownPiece* known) {
  LayoutSlot ds = slot(d);
  if (ds.empty()) return false;
  if (!SlotPlausible(ds)) {
    Refuse(Format("The piece with the Element ID %u is damaged. Cancelled. Please, immediately optimize the "
                  "database.",
                  d));
    return false;
  }
  const uint32_t first_previous = ds.previous == d ? 0 : ds.previous;  // as the slot is left when emptied
  uint64_t a = ds.address;
  uint64_t s = ds.size;
  if (LogOn()) Log(Format("DELETE EL BEGIN: ID:%u Addr:%u, Size:%u", d, ds.address, ds.size));
  uint32_t moves = 0;
  uint32_t l = 0;
  LayoutSlot ls;
  for (;;) {
    if (!LastPiece(&l)) return false;
    ls = slot(l);
    if (LogOn()) Log(Format("DELETE EL LAST INFO ID:%u Addr:%u, Size:%u", l, ls.address, ls.size));
    if (l == d || s <= uint64_t{ls.size} + 8) break;
    // Before anything is copied into it, the piece is marked as no element's (its previous
    // is itself), so an interruption never leaves an element that reads the copies.
    if (ds.previous == 0) {
      ds.previous = d;
      if (!WriteSlot(d, ds)) return false;
    }
    // The whole last piece fits into the hole with room to spare: it moves to the hole's
    // start, and with it the pieces below it, as many as fit with room to spare. They lie
    // back to back, so one copy moves them all (in their order), and their slots follow it;
    // a large hole (a removed list) then costs one copy, not one per piece above it. A
    // rewritten value (known) moves alone: it takes the start of its old place.
    uint64_t run_start = 0, whole = 0;
    if (!GatherRunBelow(l, ls, d, a, s, known != nullptr, &run_start, &whole)) return false;
    if (!MovePiece(l, run_start, whole, a, known)) return false;
    if (!PlaceRun(run_start, a) || !TruncateTo(run_start)) return false;
    a += whole;
    s -= whole;
    ds.address = static_cast<uint32_t>(a);
    ds.size = static_cast<uint32_t>(s);
    ds.slack = 0;
    if (!WriteU32(a, d) || !WriteSlot(d, ds)) return false;
    ++moves;
  }
  if (LogOn()) Log(Format("DELETE EL MOVES END. MOVE_N=%u. ElToDel new info Addr:%u, Size:%u", moves, ds.address, ds.size));

  if (l == d) {  // the piece is the file's last one: cut it off
    LayoutSlot nd = ds;
    nd.address = 0;
    nd.previous = first_previous;
    return WriteSlot(d, nd) && TruncateTo(a) && AddKnownEmpty(d);
  }

  const uint64_t la = ls.address;
  const uint64_t lsz = ls.size;
  const uint64_t lk = ls.slack;
  if (ls.next == d) {
    Refuse(Format("The piece with the Element ID %u is damaged. Cancelled. Please, immediately optimize the "
                  "database.",
                  d));
    return false;
  }

  if (HoleBecomesRoom(s, ls)) {
    // The last piece is a small value's (a record's): cut in two, its element would be read
    // in two places from then on. The hole becomes room of the piece before it instead. So
    // does a small hole below a large last piece (a folder's list): cut for each removed
    // record, a list ended in hundreds of pieces, each given up on its own at its next
    // rewrite.
    bool absorbed = false;
    if (!AbsorbHole(d, ds, first_previous, &absorbed)) return false;
    if (absorbed) return true;
  }
  if (s < lsz) return MoveTailIntoHole(l, ls, d, ds, a, s) && TruncateTo(la + lsz - s + 8);

  // The hole is given up first, then the last piece is copied into it and moved.
  LayoutSlot nd = ds;
  nd.address = 0;
  nd.previous = first_previous;
  if (!WriteSlot(d, nd)) return false;
  LayoutSlot nl = ls;
  nl.address = static_cast<uint32_t>(a);
  if (s == lsz) {  // the last piece fits exactly
    if (!MovePiece(l, la, s + 8, a, known)) return false;
  } else {  // lsz < s <= lsz + 8: the last piece moves and takes the extra room as slack
    if (!CopyRange(la, a, 4 + lsz)) return false;
    const std::vector<uint8_t> zeros(static_cast<size_t>(s - lsz), 0);
    if (!Write(a + 4 + lsz, zeros.data(), zeros.size())) return false;
    if (!WriteU32(a + s + 4, l)) return false;
    nl.size = static_cast<uint32_t>(s);
    nl.slack = static_cast<uint32_t>(lk + (s - lsz));
  }
  if (!WriteSlot(l, nl)) return false;
  if (!TruncateTo(la)) return false;
  return AddKnownEmpty(d);
}

bool StoreFile::CheckLayoutSpace() { return ReserveIds(0); }

// The table grows in steps of 250 slots; several steps at once when many ids are wanted.
// The pieces right after the table move to the end of the file first: their bytes are read
// and written at the end in one go, then their slots point at the copies (runs of
// neighbouring ids in one write), and only then does the old place become table, so that
// every element reads whole at every write.
bool StoreFile::ReserveIds(uint64_t extra) {
  const uint64_t N = info_[0];
  const uint64_t n = info_[2];
  // A next id outside the table is damage, not a wish for room: growing the table to it
  // could add gigabytes of table to a small file.
  const bool damaged = n == 0 || n > N;
  if (!damaged && N >= n + extra + kMinFreeIds) return true;
  Op op(this, true);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  if (damaged) {
    Refuse(Format("The database file is damaged: its next element id (%u) lies outside its layout table of %u "
                  "slots. Nothing was changed; check the database.",
                  static_cast<uint32_t>(n), static_cast<uint32_t>(N)));
    return false;
  }
  const uint64_t steps = (n + extra + kMinFreeIds - N + kGrowSlots - 1) / kGrowSlots;
  if (N + steps * kGrowSlots > 0xFFFFFFFFull) {
    Refuse("The layout table cannot grow any further.");
    return false;
  }
  // 5,000 bytes of table per step, and at least 120 more for the filler piece.
  const uint64_t grow_bytes = steps * kGrowBytes;
  const uint64_t target = grow_bytes + (kGrowTarget - kGrowBytes);
  const uint64_t end0 = table_end();
  const uint64_t start = end0 + info_[1];
  uint64_t pos = start;
  std::vector<uint8_t>& moved = copy_buf_;
  moved.clear();
  auto have = [&](uint64_t upto) {  // the bytes [start, upto) are in moved
    if (upto - start <= moved.size()) return true;
    const size_t old = moved.size();
    const uint64_t want = std::min<uint64_t>(file_size_, std::max<uint64_t>(upto, start + target + 4096)) - start;
    if (want < upto - start) return false;
    moved.resize(static_cast<size_t>(want));
    return ReadRaw(start + old, moved.data() + old, moved.size() - old);
  };
  std::vector<std::pair<uint32_t, LayoutSlot>> relocated;  // addresses relative to start
  while (pos - end0 < target && pos < file_size_) {
    uint32_t id = 0;
    const bool read = have(pos + 4);
    if (op_failed_io_) return false;
    if (read) id = LoadU32(moved.data() + (pos - start));
    LayoutSlot s = slot(id);
    if (!read || s.address != pos || !SlotPlausible(s)) {
      Warn(Format("CheckLayoutSpace(). Trying to move a broken element. The Element ID is %i. Cancelled. Please, "
                  "immediately optimize the database. Free space left:%i",
                  static_cast<int>(id), static_cast<int>(N - n)));
      op_reported_ = true;
      error_ = "The layout table could not grow.";
      return false;
    }
    const uint64_t whole = uint64_t{s.size} + 8;
    if (!have(pos + whole)) return false;  // the slot is plausible: only a failed read stops here
    s.address = static_cast<uint32_t>(pos - start);
    relocated.emplace_back(id, s);
    pos += whole;
  }
  // The copies go to the end of the file; when every piece moves, not before the end of the
  // room wanted (the new room is then new file space).
  uint64_t dest = file_size_;
  uint64_t freed = pos - end0;
  if (pos >= file_size_) {
    dest = std::max<uint64_t>(file_size_, end0 + target + 8);
    freed = dest - end0;
  }
  if (pos > start) {
    const uint64_t k = pos - start;
    if (dest + k > kMaxFileSize) {
      Refuse("The database file cannot grow beyond 4 GB. The change was not saved.");
      return false;
    }
    if (!Write(dest, moved.data(), static_cast<size_t>(k))) return false;
    for (auto& r : relocated) r.second.address = static_cast<uint32_t>(dest + r.second.address);
    // Each slot points at a copy already on the device, and none of them at bytes another
    // names: they need no order among themselves, only after the copies.
    MetaInAnyOrder any_order(this);
    for (size_t i = 0; i < relocated.size();) {
      size_t j = i + 1;
      while (j < relocated.size() && relocated[j].first == relocated[j - 1].first + 1) ++j;
      std::vector<LayoutSlot> run;
      run.reserve(j - i);
      for (size_t q = i; q < j; ++q) run.push_back(relocated[q].second);
      if (!WriteSlots(relocated[i].first, run.data(), run.size())) return false;
      i = j;
    }
  }
  moved.clear();
  // The first 5,000 bytes of each step become 250 new, empty slots.
  const std::vector<uint8_t> zeros(static_cast<size_t>(grow_bytes), 0);
  if (!Write(end0, zeros.data(), zeros.size())) return false;
  // What was freed beyond the new slots stays as spare bytes before the first piece, which
  // the next growth takes first. Filling it with pieces from the end of the file would move
  // them one by one, each move a few ordered writes, and would cut the file's last element
  // in two when the room is smaller than it (an element just created, most of the time).
  const uint64_t excess = freed - grow_bytes;
  const bool keep_spare = excess <= kSpareLimit;
  uint8_t words[8];
  StoreU32(words, static_cast<uint32_t>(N + steps * kGrowSlots));
  StoreU32(words + 4, keep_spare ? static_cast<uint32_t>(excess) : 0);
  if (!Write(kInfoOffset, words, 8)) {
    // Best effort, as for a single word: a write cut short must not leave the new table size
    // beside the old spare bytes, which would place the first piece past where it lies. With
    // the old words the new slots and the moved pieces' old places are free space.
    StoreU32(words, info_[0]);
    StoreU32(words + 4, info_[1]);
    if (file_) (void)file_->WriteAt(kInfoOffset, words, 8);
    return false;
  }
  info_[0] = static_cast<uint32_t>(N + steps * kGrowSlots);
  info_[1] = keep_spare ? static_cast<uint32_t>(excess) : 0;
  slots_.Grow(info_[0]);
  if (keep_spare) return op.Done(true);
  // The rest becomes a filler piece, removed at once, which pulls pieces in from the end.
  const uint32_t f = TakeNextId();
  if (f == 0) return false;
  const uint64_t fa = table_end();
  const uint64_t fsize = freed - grow_bytes - 8;
  if (!WriteU32(fa, f) || !WriteU32(fa + 4 + fsize, f)) return false;
  if (!WriteSlot(f, LayoutSlot{static_cast<uint32_t>(fa), static_cast<uint32_t>(fsize), 0, 0, f})) return false;
  return op.Done(RemovePiece(f));
}

// Neighbouring slots in one write; a failed write puts the old ones back (best effort).
bool StoreFile::WriteSlots(uint32_t first, const LayoutSlot* s, size_t n) {
  if (n == 1) return WriteSlot(first, s[0]);
  if (uint64_t{first} + n > slots_.size()) {
    Refuse(Format("The layout table has no slot for the Element ID %u. Cancelled.",
                  static_cast<uint32_t>(std::max<uint64_t>(first, slots_.size()))));
    return false;
  }
  if (batch_old_slots_) {  // in memory only, as in WriteSlot
    if (!writable()) return false;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t id = first + static_cast<uint32_t>(i);
      batch_old_slots_->Note(id, slots_[id]);
      slots_.Set(id, s[i]);
    }
    return true;
  }
  std::vector<uint8_t> b(n * kSlotSize);
  for (size_t i = 0; i < n; ++i) EncodeSlot(s[i], b.data() + i * kSlotSize);
  const uint64_t at = kTableOffset + uint64_t{kSlotSize} * first;
  std::vector<LayoutSlot> old(n);  // read before the write, which may tear the slots
  for (size_t i = 0; i < n; ++i) old[i] = slots_[first + static_cast<uint32_t>(i)];
  if (!WriteTable(at, b.data(), b.size())) {
    for (size_t i = 0; i < n; ++i) EncodeSlot(old[i], b.data() + i * kSlotSize);
    if (file_) (void)file_->WriteAt(at, b.data(), b.size());
    return false;
  }
  for (size_t i = 0; i < n; ++i) slots_.Set(first + static_cast<uint32_t>(i), s[i]);
  return true;
}

bool StoreFile::WriteTable(uint64_t offset, const uint8_t* data, size_t n) {
  // The slots that lie across a sector's edge, by their place in the run.
  std::vector<size_t> across;
  for (size_t k = 0; k < n / kSlotSize; ++k)
    if (!WithinOneSector(offset + k * kSlotSize, kSlotSize)) across.push_back(k);
  if (across.empty()) return Write(offset, data, n);
  // What the file holds there now.
  const uint64_t lo = offset + across.front() * kSlotSize;
  // (kept from call to call: a long run would take fresh memory each time)
  std::vector<uint8_t>& now = table_now_;
  now.resize(static_cast<size_t>(across.back() * kSlotSize + kSlotSize - across.front() * kSlotSize));
  if (!ReadRaw(lo, now.data(), now.size())) return false;
  bool early = false;
  std::vector<size_t> noted;
  // The halves written into empty slots keep them empty: they need no order among
  // themselves (a half that empties a slot keeps the order the caller set).
  const bool any_order_before = meta_any_order_;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{meta_any_order_, any_order_before};
  // A slot with address 0 is empty whatever its other fields hold: the half without the
  // address goes first into an empty slot, the half with it first when the slot empties.
  struct Early {
    size_t k;
    bool fills;  // an empty slot that takes a place (else one that empties)
  };
  std::vector<Early> halves;
  for (size_t k : across) {
    const uint64_t at = offset + k * kSlotSize;
    const uint8_t* fresh = data + k * kSlotSize;
    const uint8_t* old = now.data() + (at - lo);
    const size_t split = static_cast<size_t>(kSectorSize - at % kSectorSize);
    const bool first_half = std::memcmp(fresh, old, split) != 0;
    const bool second_half = std::memcmp(fresh + split, old + split, kSlotSize - split) != 0;
    if (!first_half && !second_half) continue;
    const uint32_t id = static_cast<uint32_t>((at - kTableOffset) / kSlotSize);
    // The note always holds the latest value of the slot it names.
    if (note_valid_ && note_id_ == id) {
      noted.push_back(k);
      continue;
    }
    if (!first_half || !second_half) continue;  // one sector changes: whole or not at all
    if (LoadU32(old) != 0 && LoadU32(fresh) != 0) {
      noted.push_back(k);
      continue;
    }
    halves.push_back(Early{k, LoadU32(old) == 0});
  }
  constexpr size_t kHalvesAlone = 2;  // up to this many early halves are written one by one
  if (halves.size() <= kHalvesAlone) {
    for (const Early& h : halves) {
      const uint64_t at = offset + h.k * kSlotSize;
      const uint8_t* fresh = data + h.k * kSlotSize;
      const size_t split = static_cast<size_t>(kSectorSize - at % kSectorSize);
      meta_any_order_ = h.fills || any_order_before;
      const bool ok = h.fills ? Write(at + split, fresh + split, kSlotSize - split) : Write(at, fresh, split);
      if (!ok) return false;
      early = true;
    }
  } else {
    // Many early halves (a run that empties or fills many slots): one write from the first
    // to the last of them holds each early half new and each late half as the file holds
    // it, noted slots as the file holds them, and the other slots new. The run's own write
    // may land sector by sector in any order, so slots that lie within one sector may come
    // early; each slot across an edge reads as before or empty until the run is written.
    const uint64_t from = offset + halves.front().k * kSlotSize;
    const uint64_t to = offset + halves.back().k * kSlotSize + kSlotSize;
    std::vector<uint8_t>& pass = table_pass_;
    pass.assign(data + (from - offset), data + (to - offset));
    auto keep_old = [&](uint64_t at, size_t begin, size_t end) {  // bytes [begin, end) of the slot at at
      std::memcpy(pass.data() + (at - from) + begin, now.data() + (at - lo) + begin, end - begin);
    };
    for (const Early& h : halves) {
      const uint64_t at = offset + h.k * kSlotSize;
      const size_t split = static_cast<size_t>(kSectorSize - at % kSectorSize);
      if (h.fills)
        keep_old(at, 0, split);
      else
        keep_old(at, split, kSlotSize);
    }
    for (size_t k : noted) {
      const uint64_t at = offset + k * kSlotSize;
      if (at >= from && at < to) keep_old(at, 0, kSlotSize);
    }
    // The slots within one sector come early: the caller's order holds for the write.
    meta_any_order_ = any_order_before;
    if (!Write(from, pass.data(), pass.size())) return false;
    early = true;
  }
  if (early && sync_ != SyncMode::kOff && !Flush()) return false;
  meta_any_order_ = any_order_before;  // from here on as the caller's scope says
  for (size_t k : noted) {
    const uint64_t at = offset + k * kSlotSize;
    const uint32_t id = static_cast<uint32_t>((at - kTableOffset) / kSlotSize);
    if (!WriteSlotNote(id, data + k * kSlotSize)) return false;
    if (!Write(at, data + k * kSlotSize, kSlotSize)) {
      // The note goes back to what the slot held (best effort), as the slot itself does.
      uint8_t note[kNoteSize];
      StoreU32(note, kNoteMark);
      StoreU32(note + 4, id);
      std::memcpy(note + 8, now.data() + (at - lo), kSlotSize);
      StoreU32(note + 28, NoteCheck(note));
      if (file_) (void)file_->WriteAt(kNoteOffset, note, kNoteSize);
      return false;
    }
  }
  if (n == kSlotSize && !noted.empty()) return true;  // the one slot is written
  return Write(offset, data, n);
}

bool StoreFile::WriteSlotNote(uint32_t id, const uint8_t* slot) {
  uint8_t note[kNoteSize];
  StoreU32(note, kNoteMark);
  StoreU32(note + 4, id);
  std::memcpy(note + 8, slot, kSlotSize);
  StoreU32(note + 28, NoteCheck(note));
  // The slot the note named before is on the device before the note names another one.
  if (sync_ != SyncMode::kOff && !Flush()) return false;
  if (!Write(kNoteOffset, note, kNoteSize)) {
    note_valid_ = false;
    return false;
  }
  note_in_file_ = note_valid_ = true;
  note_id_ = id;
  // The note is on the device before the slot it names is written.
  return sync_ == SyncMode::kOff || Flush();
}

void StoreFile::LoadSlotNote(const uint8_t* note) {
  note_valid_ = note_in_file_ = redo_note_ = filing_note_loaded_ = false;
  redo_slots_.clear();
  redo_patch_.clear();
  if (std::all_of(note, note + kNoteSize, [](uint8_t b) { return b == 0; })) return;
  note_in_file_ = true;
  if (changes_open_ && LoadU32(note) == kFilingMark) {
    LoadFilingNote(note);
    return;
  }
  if (changes_open_ && LoadU32(note) == kPatchMark) {
    LoadPatchNote(note);
    return;
  }
  // A note of a file closed cleanly is stale (another program may have changed the file
  // since): it is cleared before the next change.
  if (!changes_open_ || LoadU32(note) != kNoteMark || LoadU32(note + 28) != NoteCheck(note)) return;
  const uint32_t id = LoadU32(note + 4);
  if (id >= info_[0]) return;
  note_valid_ = true;
  note_id_ = id;
  const LayoutSlot s = DecodeSlot(note + 8);
  if (slots_[id] == s) return;
  slots_.Set(id, s);  // the slot as it was written; the file's copy may be half of it
  redo_note_ = true;
}

// A filing note whose check holds names slots whose bytes are on the device whole: the slots
// go into the table (each only while it is as before the change: an empty slot for the new
// element, the list with its old room). Anything else names a change that never reached the
// device, or one whose slots are there already.
void StoreFile::LoadFilingNote(const uint8_t* note) {
  filing_note_loaded_ = true;  // cleared at this opening, whatever it names
  const uint32_t made_id = LoadU32(note + 4), list_id = LoadU32(note + 16);
  const uint32_t room = LoadU32(note + 20), n = LoadU32(note + 24);
  const LayoutSlot made{LoadU32(note + 8), LoadU32(note + 12), 0, 0, 0};
  if (list_id == 0 || list_id >= info_[0] || made_id >= info_[0] || made_id == list_id || n == 0 ||
      n > kFilingPieceLimit || made.size > kFilingPieceLimit)
    return;
  LayoutSlot list = slots_[list_id];
  if (!SinglePiece(list) || uint64_t{room} + n > list.size) return;
  const bool grow = list.slack == room + n;
  if (!grow && list.slack != room) return;
  // The new element's slot may lie across a sector's edge and be half written: it is made
  // whole. (While the note is on the device no other change has written that slot.)
  const bool make = made_id != 0 && !(slots_[made_id] == made);
  if (!grow && !make) return;
  if (made_id != 0 && !SlotPlausible(made)) return;
  const uint64_t added_at = uint64_t{list.address} + 4 + (list.size - room - n);
  uint32_t h = FilingCheck(2166136261u, note, kNoteSize - 4);
  std::vector<uint8_t> b;
  if (made_id != 0) {
    b.resize(uint64_t{made.size} + 8);
    if (!file_->ReadAt(made.address, b.data(), b.size()).ok()) return;
    h = FilingCheck(h, b.data(), b.size());
  }
  b.resize(n);
  if (!file_->ReadAt(added_at, b.data(), n).ok()) return;
  if (FilingCheck(h, b.data(), n) != LoadU32(note + 28)) return;
  if (make) {
    slots_.Set(made_id, made);
    redo_slots_.push_back(made_id);
  }
  if (grow) {
    list.slack = room;
    slots_.Set(list_id, list);
    redo_slots_.push_back(list_id);
  }
}

// A patch note whose check holds over the piece of its element as it is with the note's
// bytes names a rewrite in place that may be torn: the bytes are written again.
void StoreFile::LoadPatchNote(const uint8_t* note) {
  filing_note_loaded_ = true;  // cleared at this opening, whatever it names
  const uint32_t id = LoadU32(note + 4), at = LoadU32(note + 8), n = LoadU32(note + 12);
  if (id >= info_[0] || n == 0 || n > kPatchNoteBytes) return;
  const LayoutSlot s = slots_[id];
  if (!SinglePiece(s) || s.size > kFilingPieceLimit || at < uint64_t{s.address} + 4 ||
      uint64_t{at} + n > uint64_t{s.address} + 4 + s.size - s.slack)
    return;
  std::vector<uint8_t> piece(uint64_t{s.size} + 8);
  if (!file_->ReadAt(s.address, piece.data(), piece.size()).ok()) return;
  std::memcpy(piece.data() + (at - s.address), note + 16, n);
  const uint32_t h = FilingCheck(FilingCheck(2166136261u, note, kNoteSize - 4), piece.data(), piece.size());
  if (h != LoadU32(note + 28)) return;
  redo_patch_at_ = at;
  redo_patch_.assign(note + 16, note + 16 + n);
}

// Bytes [lo, hi) of a one-piece element rewritten in place where they lie across a sector's
// edge (a record given another folder whose folder id is cut by the edge): the patch note
// first, on the device with everything before it; then the bytes. A cut leaves them old,
// new, or torn and redone from the note at the next opening. Otherwise such a rewrite goes
// to a new place and back, with a flush at each of its seven steps.
bool StoreFile::PatchAcrossEdge(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t lo, size_t hi,
                                bool* tried) {
  const size_t n = hi - lo;
  if (sync_ == SyncMode::kOff || batch_old_slots_ || !writable() || writing_pending_ || n > kPatchNoteBytes ||
      head.size > kFilingPieceLimit)
    return false;
  *tried = true;
  if (!WritePendingSlots(false)) return false;
  const uint64_t at = uint64_t{head.address} + 4 + lo;
  std::vector<uint8_t> piece(uint64_t{head.size} + 8);
  if (!ReadRaw(head.address, piece.data(), piece.size())) return false;
  const std::vector<uint8_t> old(piece.begin() + static_cast<std::ptrdiff_t>(4 + lo),
                                 piece.begin() + static_cast<std::ptrdiff_t>(4 + hi));
  std::memcpy(piece.data() + 4 + lo, bytes + lo, n);
  uint8_t note[kNoteSize] = {};
  StoreU32(note, kPatchMark);
  StoreU32(note + 4, id);
  StoreU32(note + 8, static_cast<uint32_t>(at));
  StoreU32(note + 12, static_cast<uint32_t>(n));
  std::memcpy(note + 16, bytes + lo, n);
  StoreU32(note + 28, FilingCheck(FilingCheck(2166136261u, note, kNoteSize - 4), piece.data(), piece.size()));
  // What the last note names is on the device before this one replaces it; this one before
  // the bytes it redoes.
  if (!Flush()) return false;
  filing_note_stale_ = false;
  if (!WriteFilingNote(note)) return false;
  note_valid_ = false;
  if (!Flush()) return false;
  ClearUndo();
  undo_bytes_ = old;
  undo_.push_back(UndoEntry{at, 0, n, true, false});
  if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, in place %zu bytes, noted", id, head.address, head.size, n));
  if (!Write(at, bytes + lo, n)) {
    RollBack();
    return false;
  }
  ClearUndo();
  clear_filing_note_ = true;  // stale once the bytes are on the device
  return true;
}

bool StoreFile::AppendPatched(uint32_t id, const uint8_t* bytes, size_t n, uint64_t at, const uint8_t* patch,
                              size_t pn, const uint8_t* old_stored) {
  {
    Op op(this, true);
    LayoutSlot head;
    if (!UpdatableHead(id, &head)) return false;
    bool tried = false;
    const bool ok = FileInOneFlush(id, head, bytes, n, at, patch, pn, old_stored, &tried);
    if (tried) return op.Done(ok);
  }
  return AppendEl(id, bytes, n) && PatchEl(id, at, patch, pn, old_stored);
}

// The bytes added into the list's room, the filing note naming them and the new element's
// piece, one flush; then the new element's slot, the list's slot and the count in any order
// (each slot whole or redone from the note after a cut; the count, within one sector, old or
// new). The usual order costs three flushes: the bytes before the slots, the slots before
// the count (which must never count an entry the list does not hold) and the end.
bool StoreFile::FileInOneFlush(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t n, uint64_t at,
                               const uint8_t* patch, size_t pn, const uint8_t* old_stored, bool* tried) {
  *tried = false;
  const uint64_t used = uint64_t{head.size} - head.slack;
  const uint64_t slot_at = kTableOffset + uint64_t{kSlotSize} * id;
  const uint64_t patch_at = uint64_t{head.address} + 4 + at;
  // Only when nothing written earlier still waits to name other bytes (the note must not
  // replace one whose slot is not on the device yet), the list's room (the one field of its
  // slot that changes) lies in one sector and the count in one sector of its piece.
  if (sync_ == SyncMode::kOff || !writable() || batch_old_slots_ || writing_pending_ || unsynced_meta_ ||
      head.next != 0 || n == 0 || n > head.slack || n > kFilingPieceLimit || pn == 0 || pn > kPatchLimit ||
      old_stored == nullptr || at + pn > used || !WithinOneSector(patch_at, pn) || !WithinOneSector(slot_at + 8, 4) ||
      (note_valid_ && note_id_ == id) || pending_slots_.size() > 1)
    return false;
  uint32_t made_id = 0;
  LayoutSlot made;
  if (!pending_slots_.empty()) {
    made_id = pending_slots_[0].first;
    made = pending_slots_[0].second;
    if (made_id == id || made.previous != 0 || made.next != 0 || made.slack != 0 ||
        made.size > kFilingPieceLimit || (note_valid_ && note_id_ == made_id))
      return false;
  }
  *tried = true;
  // The last filing's note, whose slots are on the device, names this list with its present
  // room or other slots: it redoes nothing until the new note replaces it.
  filing_note_stale_ = false;
  DropCached(id);
  if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, filed", id, head.address, head.size));
  // The added bytes go into the room, which no element reads until the list's slot says so.
  if (!Write(uint64_t{head.address} + 4 + used, bytes, n)) return false;
  uint8_t note[kNoteSize];
  StoreU32(note, kFilingMark);
  StoreU32(note + 4, made_id);
  StoreU32(note + 8, made_id != 0 ? made.address : 0);
  StoreU32(note + 12, made_id != 0 ? made.size : 0);
  StoreU32(note + 16, id);
  StoreU32(note + 20, static_cast<uint32_t>(head.slack - n));
  StoreU32(note + 24, static_cast<uint32_t>(n));
  uint32_t h = FilingCheck(2166136261u, note, kNoteSize - 4);
  if (made_id != 0) {
    std::vector<uint8_t>& piece = copy_buf_;
    if (piece.size() < uint64_t{made.size} + 8) piece.resize(uint64_t{made.size} + 8);
    if (!ReadRaw(made.address, piece.data(), uint64_t{made.size} + 8)) return false;
    h = FilingCheck(h, piece.data(), uint64_t{made.size} + 8);
  }
  StoreU32(note + 28, FilingCheck(h, bytes, n));
  if (!WriteFilingNote(note)) return false;
  note_valid_ = false;
  clear_filing_note_ = false;
  if (!Flush()) return false;
  // From here on the note redoes the slots: they and the count need no order.
  std::vector<std::pair<uint32_t, LayoutSlot>> waiting;
  waiting.swap(pending_slots_);
  struct Free {
    bool& flag;
    ~Free() { flag = false; }
  } free_order{order_free_};
  order_free_ = true;
  uint8_t b[kSlotSize];
  if (made_id != 0) {
    EncodeSlot(made, b);
    if (!Write(kTableOffset + uint64_t{kSlotSize} * made_id, b, kSlotSize)) return false;
  }
  LayoutSlot grown = head;
  grown.slack = static_cast<uint32_t>(head.slack - n);
  EncodeSlot(grown, b);
  if (!Write(slot_at, b, kSlotSize)) return false;
  slots_.Set(id, grown);
  ClearUndo();
  undo_bytes_.assign(old_stored, old_stored + pn);
  undo_.push_back(UndoEntry{patch_at, 0, pn, true, false});
  if (!Write(patch_at, patch, pn)) {
    RollBack();
    return false;
  }
  ClearUndo();
  clear_filing_note_ = true;  // once these are on the device
  return true;
}

// Many new one-piece elements at once, with the ids next_id() onwards in order: the next id
// is taken for all of them, their pieces go to the end of the file in one write, and the
// slots that make them elements follow in one write, as for a single new element. A failure
// before the slots leaves at most an unreferenced tail; a failed slot write leaves each
// element either whole or not there.
bool StoreFile::CreateEls(const uint8_t* bytes, const size_t* lens, size_t n, const StoreForm& store,
                          uint32_t* first_id) {
  Op op(this, true);
  *first_id = 0;
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  if (!WritePendingSlots(false)) return false;  // its slots go in runs of their own
  if (n == 0) return true;
  const uint64_t first = info_[2];
  if (first == 0 || first + n > info_[0]) {
    Refuse("The layout table has no free slot. The element was not stored. Please, immediately optimize "
           "the database.");
    return false;
  }
  const uint64_t at = file_size_;
  uint64_t total = 0;
  for (size_t i = 0; i < n; ++i) total += uint64_t{lens[i]} + 8;
  if (at + total > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The element was not stored.");
    return false;
  }
  if (!WriteInfoWord(2, static_cast<uint32_t>(first + n))) return false;
  std::vector<LayoutSlot> run(n);
  std::vector<uint8_t>& out = scratch_;
  constexpr size_t kChunk = size_t{4} << 20;
  out.clear();
  uint64_t written = at;
  const uint8_t* src = bytes;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t id = static_cast<uint32_t>(first + i);
    const size_t len = lens[i];
    const size_t o = out.size();
    run[i] = LayoutSlot{static_cast<uint32_t>(written + o), static_cast<uint32_t>(len), 0, 0, 0};
    if (out.capacity() < o + len + 8) out.reserve(std::max(o + len + 8, std::min<size_t>(kChunk + 65536, total)));
    out.resize(o + len + 8);
    StoreU32(out.data() + o, id);
    if (len) std::memcpy(out.data() + o + 4, src, len);
    if (store) store(out.data() + o + 4, len, id);
    StoreU32(out.data() + o + 4 + len, id);
    src += len;
    if (out.size() >= kChunk || i + 1 == n) {
      if (!Write(written, out.data(), out.size())) {
        (void)file_->Truncate(at);  // best effort; the failure is already reported
        return false;
      }
      written += out.size();
      out.clear();
    }
  }
  constexpr size_t kSlotsPerWrite = (size_t{1} << 20) / kSlotSize;
  for (size_t i = 0; i < n; i += kSlotsPerWrite) {
    const size_t k = std::min(kSlotsPerWrite, n - i);
    if (!WriteSlots(static_cast<uint32_t>(first + i), run.data() + i, k)) return false;
  }
  if (LogOn())
    for (size_t i = 0; i < n; ++i)
      Log(Format("+flCreateEl: ID:%u Addr:%u, Size:%u", static_cast<uint32_t>(first + i), run[i].address, run[i].size));
  if (!op.Done(true)) return false;
  *first_id = static_cast<uint32_t>(first);
  return true;
}

bool StoreFile::ReadHead(uint8_t head[kHeadBlockSize]) {
  Op op(this, false);
  return ReadRaw(0, head, kHeadBlockSize);
}

bool StoreFile::WriteHead(const uint8_t head[kHeadBlockSize]) {
  Op op(this, true);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  ClearUndo();
  if (WriteUndoable(0, head, kHeadBlockSize)) return op.Done(true);
  RollBack();
  return false;
}

bool StoreFile::Verify(std::vector<std::string>* problems) {
  if (!file_) {
    problems->push_back("no store file is open");
    return false;
  }
  Op op(this, false);
  const size_t before = problems->size();
  auto add = [&](std::string p) {
    if (problems->size() - before < kMaxProblems) problems->push_back(std::move(p));
  };
  if (!EnsureRepaired() || !slots_.LoadAll()) {
    add("the layout table could not be read");
    return false;
  }
  const RemainsKind remains = opened_read_only_ && changes_open_ ? Remains() : RemainsKind::kNone;
  if (remains != RemainsKind::kNone && remains != RemainsKind::kDamaged)
    add("the file holds the remains of an interrupted change (they are removed when it is next opened for "
        "changes)");
  const uint32_t N = info_[0];
  if (slots_.size() != N) add("the layout table could not be loaded");
  if (info_[2] == 0 || info_[2] > N) add(Format("next id %u lies outside the layout table of %u slots", info_[2], N));
  if (info_[kKnownEmptyCountWord] > kMaxKnownEmpty)
    add(Format("known-empty count %u is above %u", info_[kKnownEmptyCountWord], kMaxKnownEmpty));

  // Framing, from the end of the file backwards. The file is read a window at a time (the
  // walk runs from each piece's trailing id to its leading id, then to the trailing id of the
  // piece below), so a file of many small pieces costs a few large reads, not two per piece.
  const int64_t data_start = static_cast<int64_t>(table_end() + info_[1]);
  std::vector<uint8_t> window;
  uint64_t win_start = 0, win_end = 0;
  const auto read_u32 = [&](uint64_t at, uint32_t* v) {
    if (at < win_start || at + 4 > win_end) {
      const uint64_t end = std::min<uint64_t>(at + 4, file_size_);
      const uint64_t low = std::min<uint64_t>(at, static_cast<uint64_t>(std::max<int64_t>(data_start, 0)));
      const uint64_t start = std::max<uint64_t>(low, end > kVerifyWindow ? end - kVerifyWindow : 0);
      if (end < at + 4) return false;
      window.resize(static_cast<size_t>(end - start));
      if (!ReadRaw(start, window.data(), window.size())) {
        win_start = win_end = 0;
        return false;
      }
      win_start = start;
      win_end = end;
    }
    *v = LoadU32(window.data() + (at - win_start));
    return true;
  };
  // Where the walk found each id's piece (0: not found; no piece lies at 0). A piece whose
  // unused bytes lie in the window has them checked there.
  std::vector<uint32_t> walked(slots_.size(), 0);
  std::vector<uint8_t> slack_seen(slots_.size(), 0);
  size_t walked_count = 0;
  const auto slack_in_use = [](const uint8_t* p, size_t n) {
    return std::any_of(p, p + n, [](uint8_t b) { return b != 0; });
  };
  // Bytes in the unused room of a file whose last change was interrupted are what a growth
  // left there before its slot write; opening the file for changes clears them.
  const auto slack_problem = [this](uint32_t id, uint32_t slack) {
    return changes_open_ ? Format("slot %u has bytes in its unused room (the remains of an interrupted change, "
                                  "cleared when the file is next opened for changes)",
                                  id)
                         : Format("slot %u has slack %u over bytes that are in use", id, slack);
  };
  int64_t pos = static_cast<int64_t>(file_size_) - 4;
  bool walk_ok = true;
  while (pos + 4 > data_start) {
    uint32_t id = 0, lead = 0;
    if (pos < data_start || !read_u32(static_cast<uint64_t>(pos), &id)) {
      add(Format("a piece ends before the end of the layout table (%lld)", static_cast<long long>(pos + 4)));
      walk_ok = false;
      break;
    }
    const LayoutSlot s = slot(id);
    if (s.empty() || int64_t{s.address} + s.size + 4 != pos || int64_t{s.address} < data_start) {
      add(Format("the piece ending at %lld carries id %u, whose slot does not place it there",
                 static_cast<long long>(pos + 4), id));
      walk_ok = false;
      break;
    }
    if (s.slack != 0 && s.slack <= s.size && uint64_t{s.address} + 4 + s.size - s.slack >= win_start) {
      slack_seen[id] = 1;
      if (slack_in_use(window.data() + (uint64_t{s.address} + 4 + s.size - s.slack - win_start), s.slack))
        add(slack_problem(id, s.slack));
    }
    if (!read_u32(s.address, &lead) || lead != id) {
      add(Format("the piece %u at %u has leading id %u", id, s.address, lead));
      walk_ok = false;
      break;
    }
    if (walked[id] != 0) {
      add(Format("the id %u frames two pieces", id));
      walk_ok = false;
      break;
    }
    walked[id] = s.address;
    ++walked_count;
    pos = int64_t{s.address} - 4;
  }
  if (walk_ok && pos + 4 != data_start) {
    add(Format("the framing walk stopped at %lld, not at the end of the layout table (%lld)",
               static_cast<long long>(pos + 4), static_cast<long long>(data_start)));
    walk_ok = false;
  }
  window.clear();
  window.shrink_to_fit();

  // Every slot against the pieces, and the chains.
  size_t used = 0;
  for (uint32_t id = 0; id < slots_.size(); ++id) {
    const LayoutSlot& s = slots_[id];
    if (s.empty()) continue;
    ++used;
    if (s.slack > s.size) {
      add(Format("slot %u has slack %u above its size %u", id, s.slack, s.size));
    } else if (s.slack != 0 && !slack_seen[id] && SlotPlausible(s)) {
      // Unused bytes are kept zero: element bytes under the slack mean a damaged slack field.
      std::vector<uint8_t> spare(s.slack);
      if (ReadRaw(uint64_t{s.address} + 4 + s.size - s.slack, spare.data(), spare.size()) &&
          slack_in_use(spare.data(), spare.size()))
        add(slack_problem(id, s.slack));
    }
    if (walk_ok && walked[id] != s.address)
      add(Format("slot %u points at %u, where no piece of that id is framed", id, s.address));
    if (s.next != 0 && (s.next >= slots_.size() || slots_[s.next].empty() || slots_[s.next].previous != id))
      add(Format("the chain breaks after piece %u (next %u)", id, s.next));
    if (s.previous != 0 && (s.previous >= slots_.size() || slots_[s.previous].next != id))
      add(Format("the piece %u is not continued from its previous piece %u", id, s.previous));
  }
  if (walk_ok && used != walked_count)
    add(Format("%zu slots are in use but %zu pieces are framed", used, walked.size()));
  size_t reached = 0;
  for (uint32_t id = 0; id < slots_.size(); ++id) {
    const LayoutSlot& s = slots_[id];
    if (s.empty() || s.previous != 0) continue;
    uint32_t cur = id;
    size_t steps = 0;
    do {
      ++steps;
      cur = slots_[cur].next;
    } while (cur != 0 && cur < slots_.size() && !slots_[cur].empty() && steps <= slots_.size());
    reached += steps;
  }
  if (reached != used) add(Format("%zu pieces belong to no element, or a chain loops", used > reached ? used - reached : reached - used));
  return problems->size() == before;
}

}  // namespace vaultrin
