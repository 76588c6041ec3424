// Removing many elements at once. Each removal runs exactly as a single one, but against a
// copy of the changed parts of the file held in memory; the batch then reaches the file in
// a few large writes and one cut, in an order that keeps every other element readable and
// the file repairable at every write.
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "diag_log.h"
#include "messages.h"
#include "store_file.h"
#include "testing.h"

namespace vaultrin {
namespace store_batch_detail {

constexpr uint64_t kPage = 16384;
// A batch is written out when it holds this many bytes of the file, or this many removals.
constexpr size_t kMaxBatchBytes = size_t{64} << 20;
constexpr size_t kMaxBatchIds = 100000;
// Unchanged bytes written over (with what they hold) to join two changed ranges: one write
// of a few kilobytes costs about what a write of a few bytes does.
constexpr uint64_t kJoinGap = 4096;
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

constexpr size_t kCleanPages = 64;

// Memory for the pages of a batch, taken in large blocks that the system may back with
// huge pages: touching fresh memory page by page costs more than the removals themselves.
class PageArena {
 public:
  static constexpr size_t kBlock = size_t{2} << 20;
  ~PageArena() {
    for (uint8_t* b : blocks_) std::free(b);
  }
  // One page of kPage bytes (contents undefined).
  uint8_t* Take() {
    if (blocks_.empty() || used_ + kPage > kBlock) {
      blocks_.push_back(Allocate(kBlock));
      used_ = 0;
    }
    uint8_t* p = blocks_.back() + used_;
    used_ += kPage;
    return p;
  }
  // One block of n bytes for Bytes().
  void Reserve(size_t n) { blocks_.push_back(Allocate(std::max(n, kBlock))); }
  uint8_t* Bytes() { return blocks_.front(); }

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
  size_t used_ = 0;
};

}  // namespace store_batch_detail

using namespace store_batch_detail;

namespace testing {
void SetBatchLimit(size_t ids) { g_batch_limit = ids == 0 ? kMaxBatchIds : ids; }
}  // namespace testing

// The file as the removals see it: reads come from the pages held here or from the file,
// writes and cuts stay here. Removals never write past the end, so a cut only moves the end.
class StoreFile::BatchFile : public qen::os::File {
 public:
  BatchFile(qen::os::File* real, uint64_t size) : real_(real), real_size_(size), size_(size) {}

  qen::os::Status ReadAt(uint64_t offset, void* data, size_t n) override {
    if (offset + n > size_) return qen::os::Status::Error(EIO, "read past the end of the file");
    return ReadAtAny(offset, static_cast<uint8_t*>(data), n);
  }

  qen::os::Status WriteAt(uint64_t offset, const void* data, size_t n) override {
    const auto* in = static_cast<const uint8_t*>(data);
    const uint64_t begin = offset;
    while (n > 0) {
      uint8_t* page = nullptr;
      qen::os::Status s = Page(offset / kPage, &page);
      if (!s.ok()) return s;
      const size_t at = static_cast<size_t>(offset % kPage);
      const size_t k = std::min<size_t>(n, kPage - at);
      std::memcpy(page + at, in, k);
      in += k;
      offset += k;
      n -= k;
    }
    MarkDirty(begin, offset);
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
  // Changed byte ranges [begin, end), in file order, merged.
  const std::vector<std::pair<uint64_t, uint64_t>>& dirty() {
    MergeDirty();
    return dirty_;
  }
  // The bytes as the batch left them.
  void Copy(uint64_t offset, size_t n, uint8_t* out) {
    (void)ReadAtAny(offset, out, n);
  }

 private:
  qen::os::Status ReadAtAny(uint64_t offset, uint8_t* out, size_t n) {
    while (n > 0) {
      const uint8_t* page = nullptr;
      qen::os::Status s = PageToRead(offset / kPage, &page);
      if (!s.ok()) return s;
      const size_t at = static_cast<size_t>(offset % kPage);
      const size_t k = std::min<size_t>(n, kPage - at);
      std::memcpy(out, page + at, k);
      out += k;
      offset += k;
      n -= k;
    }
    return qen::os::Status::Ok();
  }

  // The file's bytes of page index as the file holds them (zeros past its end).
  qen::os::Status Load(uint64_t index, uint8_t* to) {
    const uint64_t start = index * kPage;
    const size_t have = start < real_size_ ? static_cast<size_t>(std::min(kPage, real_size_ - start)) : 0;
    if (have > 0) {
      qen::os::Status s = real_->ReadAt(start, to, have);
      if (!s.ok()) return s;
    }
    std::memset(to + have, 0, kPage - have);
    return qen::os::Status::Ok();
  }

  // A page to change: held here from then on.
  qen::os::Status Page(uint64_t index, uint8_t** page) {
    if (index < pages_.size() && pages_[index]) {
      *page = pages_[index];
      return qen::os::Status::Ok();
    }
    uint8_t* bytes = arena_.Take();
    const size_t c = static_cast<size_t>(index % kCleanPages);
    if (!clean_tags_.empty() && clean_tags_[c] == index) {
      std::memcpy(bytes, clean_.Bytes() + c * kPage, kPage);
    } else {
      qen::os::Status s = Load(index, bytes);
      if (!s.ok()) return s;
    }
    *page = bytes;
    if (index >= pages_.size()) pages_.resize(index + 1, nullptr);
    pages_[index] = bytes;
    ++held_;
    return qen::os::Status::Ok();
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
      clean_.Reserve(kCleanPages * kPage);
    }
    const size_t c = static_cast<size_t>(index % kCleanPages);
    uint8_t* bytes = clean_.Bytes() + c * kPage;
    if (clean_tags_[c] != index) {
      clean_tags_[c] = UINT64_MAX;
      qen::os::Status s = Load(index, bytes);
      if (!s.ok()) return s;
      clean_tags_[c] = index;
    }
    *page = bytes;
    return qen::os::Status::Ok();
  }

  // Ranges are noted as they come and merged when asked for; a write right after the last
  // one (the common case) extends it at once.
  void MarkDirty(uint64_t begin, uint64_t end) {
    if (begin >= end) return;
    if (!dirty_.empty() && dirty_.back().first <= begin && begin <= dirty_.back().second) {
      dirty_.back().second = std::max(dirty_.back().second, end);
      return;
    }
    if (!dirty_.empty() && begin <= dirty_.back().first && dirty_.back().first <= end) {  // just before it
      dirty_.back().first = begin;
      dirty_.back().second = std::max(dirty_.back().second, end);
      return;
    }
    dirty_.emplace_back(begin, end);
    merged_ = false;
  }

  void MergeDirty() {
    if (merged_) return;
    std::sort(dirty_.begin(), dirty_.end());
    size_t w = 0;
    for (size_t r = 0; r < dirty_.size(); ++r) {
      if (w > 0 && dirty_[r].first <= dirty_[w - 1].second) {
        dirty_[w - 1].second = std::max(dirty_[w - 1].second, dirty_[r].second);
      } else {
        dirty_[w++] = dirty_[r];
      }
    }
    dirty_.resize(w);
    merged_ = true;
  }

  qen::os::File* real_;
  uint64_t real_size_;
  uint64_t size_;
  std::vector<uint8_t*> pages_;  // by page index, in arena_; null where not held
  size_t held_ = 0;
  PageArena arena_;
  PageArena clean_;
  std::vector<uint64_t> clean_tags_;  // the page in each place of clean_
  std::vector<std::pair<uint64_t, uint64_t>> dirty_;
  bool merged_ = true;
};

// The order of a batch given free: see DeleteEls in the header.
class StoreFile::RemovalOrder {
 public:
  RemovalOrder(StoreFile* f, const uint32_t* ids, size_t n) : f_(f), n_(n), tried_(n, 0) {
    by_address_.reserve(n);
    by_id_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      const LayoutSlot s = f->slot(ids[i]);
      by_address_.emplace_back(s.empty() ? 0 : s.address, static_cast<uint32_t>(i));
      by_id_.emplace_back(ids[i], static_cast<uint32_t>(i));
    }
    std::sort(by_address_.begin(), by_address_.end());
    std::sort(by_id_.begin(), by_id_.end());  // an id listed twice: its first place first
  }

  // The position in ids of the next removal, or n when all were taken.
  size_t Next() {
    size_t i = n_;
    uint32_t last = 0;
    if (f_->LastPieceQuietly(&last)) {
      const uint32_t first = f_->FirstPieceOf(last);
      auto it = std::lower_bound(by_id_.begin(), by_id_.end(), std::make_pair(first, uint32_t{0}));
      for (; it != by_id_.end() && it->first == first; ++it)
        if (!tried_[it->second]) {
          i = it->second;
          break;
        }
    }
    while (i == n_ && lowest_ < by_address_.size()) {
      const size_t k = by_address_[lowest_++].second;
      if (!tried_[k]) i = k;
    }
    if (i == n_) return n_;
    tried_[i] = 1;
    return i;
  }

 private:
  StoreFile* f_;
  size_t n_;
  std::vector<uint8_t> tried_;
  std::vector<std::pair<uint32_t, uint32_t>> by_address_;  // first piece's address, position
  size_t lowest_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> by_id_;  // id, position
};

// The id in the file's last four bytes, when the table agrees that its piece ends there;
// nothing is reported otherwise (the removal that follows reads it again and says why).
bool StoreFile::LastPieceQuietly(uint32_t* id) {
  if (file_size_ < table_end() + 8) return false;
  uint8_t b[4];
  if (!file_->ReadAt(file_size_ - 4, b, 4).ok()) return false;
  *id = LoadU32(b);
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

void StoreFile::OldSlots::Reset(size_t slots) {
  noted_.assign(slots, 0);
  list_.clear();
  sorted_ = true;
}

bool StoreFile::OldSlots::Find(uint32_t id, LayoutSlot* out) {
  if (!Has(id)) return false;
  if (!sorted_) {
    std::sort(list_.begin(), list_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    sorted_ = true;
  }
  auto it = std::lower_bound(list_.begin(), list_.end(), id, [](const auto& e, uint32_t v) { return e.first < v; });
  *out = it->second;
  return true;
}

bool StoreFile::DeleteEls(const uint32_t* ids, size_t n, std::vector<uint8_t>* done,
                          std::vector<uint32_t>* free_order) {
  Op op(this, true);
  done->assign(n, 0);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  std::unique_ptr<RemovalOrder> chooser;
  if (free_order) {
    free_order->clear();
    chooser = std::make_unique<RemovalOrder>(this, ids, n);
  }
  size_t taken = 0;  // removals tried so far
  auto next = [&]() { return chooser ? chooser->Next() : taken; };
  bool all = true;
  for (size_t from = 0; from < n;) {
    // The file as it is on disk (the part after file_size_ is an unused tail).
    const uint64_t start_size = file_size_, start_disk = disk_size_;
    std::unique_ptr<qen::os::File> real = std::move(file_);
    auto batch = std::make_unique<BatchFile>(real.get(), std::max(start_disk, start_size));
    BatchFile& b = *batch;
    file_ = std::move(batch);
    std::vector<uint32_t> gone;
    std::vector<size_t> gone_at;
    OldSlots old_slots;
    old_slots.Reset(slots_.size());
    batch_old_slots_ = &old_slots;
    for (; taken < n && gone.size() < BatchLimit() && b.held_bytes() < kMaxBatchBytes; ++taken) {
      const size_t i = next();
      if (free_order) free_order->push_back(ids[i]);
      if (DeleteEl(ids[i])) {
        gone.push_back(ids[i]);
        gone_at.push_back(i);
      } else {
        all = false;
        if (op_failed_io_ || !writable()) {
          ++taken;
          break;
        }
      }
    }
    batch_old_slots_ = nullptr;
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
    const bool flushed = FlushBatch(b, gone, old_slots);
    // Removed as DeleteEl would have said; after a failed write, only where the file no
    // longer holds the element (the caller looks once the file is reloaded).
    for (size_t k : gone_at) (*done)[k] = flushed ? 1 : 2;
    if (!flushed) return false;
    from = taken;
  }
  return all;
}

// Writes what the batch changed. The file is in a state that opening it repairs after any
// of these writes: removed elements are given up before their places are reused, moved
// pieces are whole in their new places before a slot names them, and only the last piece
// of the file may lack its trailing id until the file is cut.
bool StoreFile::FlushBatch(BatchFile& b, const std::vector<uint32_t>& gone,
                           OldSlots& old_slots) {
  const uint64_t table = kTableOffset;
  const uint64_t table_stop = table_end();
  const uint64_t final_size = file_size_;  // the length the removals left
  auto write = [&](uint64_t offset, const uint8_t* data, size_t n) {
    qen::os::Status s = file_->WriteAt(offset, data, n);
    if (!s.ok()) {
      Fail(s, "written");
      return false;
    }
    return true;
  };
  auto read_old = [&](uint64_t offset, uint8_t* data, size_t n) {
    qen::os::Status s = file_->ReadAt(offset, data, n);
    if (!s.ok()) {
      Fail(s, "read");
      return false;
    }
    return true;
  };

  // The slots the batch changed, as they are in the file and as they are now.
  std::vector<uint32_t> changed;
  for (const auto& [begin, end] : b.dirty()) {
    if (end <= table || begin >= table_stop) continue;
    const uint64_t lo = std::max(begin, table), hi = std::min(end, table_stop);
    for (uint64_t id = (lo - table) / kSlotSize; table + id * kSlotSize < hi; ++id) {
      if (changed.empty() || changed.back() != id) changed.push_back(static_cast<uint32_t>(id));
    }
  }
  // A slot as the file holds it: as it was before its first change in the batch, or, when
  // the batch never changed it, as it is in memory (the table in memory and the file's
  // agree outside a batch). A changed range of the table that no slot write explains is
  // read from the file.
  std::unordered_map<uint32_t, LayoutSlot> read_back;
  auto old_slot = [&](uint32_t id, LayoutSlot* out) {
    if (old_slots.Find(id, out)) return true;
    if (auto it = read_back.find(id); it != read_back.end()) {
      *out = it->second;
      return true;
    }
    *out = slot(id);
    return true;
  };
  for (uint32_t id : changed) {
    if (old_slots.Has(id)) continue;
    uint8_t p[kSlotSize];
    if (!read_old(table + uint64_t{id} * kSlotSize, p, kSlotSize)) return false;
    read_back.emplace(id, SlotFrom(p));
  }
  auto now = [&](uint32_t id) {
    uint8_t p[kSlotSize];
    b.Copy(table + uint64_t{id} * kSlotSize, kSlotSize, p);
    return SlotFrom(p);
  };

  // Pieces of other elements that stayed where they were but changed (a last piece that gave
  // its tail to a hole): the bytes inside them are written only after their slots.
  std::vector<uint32_t> gone_sorted(gone.begin(), gone.end());
  std::sort(gone_sorted.begin(), gone_sorted.end());
  auto is_removed = [&](uint32_t id) { return std::binary_search(gone_sorted.begin(), gone_sorted.end(), id); };
  std::vector<std::pair<uint64_t, uint64_t>> kept;
  std::unordered_set<uint32_t> kept_ids;
  // Whose piece was it? Follow the predecessors in the file's table to the first piece;
  // every piece passed on the way is remembered, so each slot is looked at once.
  std::unordered_map<uint32_t, uint32_t> first_of;
  for (uint32_t id : changed) {
    LayoutSlot o;
    (void)old_slot(id, &o);
    const LayoutSlot n = now(id);
    if (o.empty() || n.empty() || o.address != n.address) continue;
    std::vector<uint32_t> path;
    uint32_t cur = id;
    LayoutSlot s = o;
    uint32_t first = 0;
    for (size_t guard = 0;; ++guard) {
      auto known = first_of.find(cur);
      if (known != first_of.end()) {
        first = known->second;
        break;
      }
      path.push_back(cur);
      if (s.previous == 0 || s.previous == cur || guard >= slots_.size()) {
        first = cur;
        break;
      }
      cur = s.previous;
      if (!old_slot(cur, &s)) return false;
    }
    for (uint32_t p : path) first_of[p] = first;
    if (is_removed(first)) continue;
    kept.emplace_back(o.address, uint64_t{o.address} + o.size + 8);
    kept_ids.insert(id);
  }
  std::sort(kept.begin(), kept.end());
  auto inside_kept = [&](uint64_t x) {
    auto it = std::upper_bound(kept.begin(), kept.end(), std::make_pair(x, UINT64_MAX));
    return it != kept.begin() && x < std::prev(it)->second;
  };

  // Step 1: the removed elements belong to no element any more (their first piece names
  // itself as its predecessor), so their places may be filled.
  {
    std::vector<uint32_t> firsts(gone.begin(), gone.end());
    std::sort(firsts.begin(), firsts.end());
    firsts.erase(std::unique(firsts.begin(), firsts.end()), firsts.end());
    // Runs of neighbouring slots, joined across short stretches of others, which are
    // written with what the file holds for them.
    std::vector<uint8_t> buf;
    for (size_t k = 0; k < firsts.size();) {
      size_t e = k + 1;
      while (e < firsts.size() && uint64_t{firsts[e] - firsts[e - 1] - 1} * kSlotSize <= kJoinGap) ++e;
      const uint32_t lo = firsts[k], hi = firsts[e - 1];
      buf.resize(size_t{hi - lo + 1} * kSlotSize);
      for (uint32_t id = lo; id <= hi; ++id) {
        LayoutSlot o;
        (void)old_slot(id, &o);
        SlotTo(o, buf.data() + size_t{id - lo} * kSlotSize);
      }
      for (size_t j = k; j < e; ++j) StoreU32(buf.data() + size_t{firsts[j] - lo} * kSlotSize + 16, firsts[j]);
      if (!write(table + uint64_t{lo} * kSlotSize, buf.data(), buf.size())) return false;
      k = e;
    }
  }

  // Writes the batch's bytes of [begin, end), those inside kept pieces or those outside.
  std::vector<uint8_t> buf;
  auto write_range = [&](uint64_t begin, uint64_t end) {
    for (uint64_t at = begin; at < end;) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(end - at, uint64_t{1} << 20));
      buf.resize(k);
      b.Copy(at, k, buf.data());
      if (!write(at, buf.data(), k)) return false;
      at += k;
    }
    return true;
  };
  // The changed data ranges, joined across short unchanged stretches (the frames between
  // neighbouring pieces): rewriting bytes with what they hold changes nothing, and one write
  // then serves many pieces.
  std::vector<std::pair<uint64_t, uint64_t>> data_ranges;
  for (const auto& [begin, end] : b.dirty()) {
    const uint64_t lo = std::max(begin, table_stop), hi = std::min(end, final_size);
    if (lo >= hi) continue;
    if (!data_ranges.empty() && lo - data_ranges.back().second <= kJoinGap)
      data_ranges.back().second = hi;
    else
      data_ranges.emplace_back(lo, hi);
  }
  auto write_data = [&](bool in_kept) {
    for (const auto& [lo, hi] : data_ranges) {
      for (uint64_t at = lo; at < hi;) {
        // Split the range at the edges of kept pieces.
        const bool inside = inside_kept(at);
        uint64_t stop = hi;
        for (const auto& [kb, ke] : kept) {
          if (inside && kb <= at && at < ke) stop = std::min(stop, ke);
          if (!inside && kb > at) stop = std::min(stop, kb);
        }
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
  // moved lie after them, so only the last piece of the file lacks its trailing id at any
  // time. Then the bookkeeping words.
  // A run of one group's slots takes in short stretches of other slots, each written with
  // what the file holds for it at that moment: its new value once its own group has been
  // written, its old value before; rewriting a slot with what it holds changes nothing.
  std::vector<int8_t> groups(changed.size());
  for (size_t k = 0; k < changed.size(); ++k)
    groups[k] = static_cast<int8_t>(kept_ids.count(changed[k]) ? 2 : (now(changed[k]).previous != 0 ? 0 : 1));
  std::vector<uint8_t> run;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < changed.size();) {
      if (groups[k] != pass) {
        ++k;
        continue;
      }
      size_t last = k;
      for (size_t e = k + 1; e < changed.size() && uint64_t{changed[e] - changed[last] - 1} * kSlotSize <= kJoinGap; ++e)
        if (groups[e] == pass) last = e;
      const uint32_t lo = changed[k], hi = changed[last];
      run.resize(size_t{hi - lo + 1} * kSlotSize);
      b.Copy(table + uint64_t{lo} * kSlotSize, run.size(), run.data());  // new values (and unchanged slots)
      for (size_t j = k; j <= last; ++j) {
        if (groups[j] <= pass) continue;
        LayoutSlot o;
        (void)old_slot(changed[j], &o);
        if (is_removed(changed[j])) o.previous = changed[j];  // as step 1 left it
        SlotTo(o, run.data() + size_t{changed[j] - lo} * kSlotSize);
      }
      if (!write(table + uint64_t{lo} * kSlotSize, run.data(), run.size())) return false;
      k = last + 1;
    }
  }
  for (uint32_t id : kept_ids) {
    if (!write_range(table + uint64_t{id} * kSlotSize, table + uint64_t{id + 1} * kSlotSize)) return false;
  }
  for (const auto& [begin, end] : b.dirty()) {
    if (begin >= table) continue;
    if (!write_range(begin, std::min(end, table))) return false;
  }

  // Step 4: the bytes inside the kept pieces (the trailing id of a shortened last piece).
  if (!write_data(true)) return false;

  // Step 5: one cut.
  if (final_size < disk_size_) {
    qen::os::Status s = file_->Truncate(final_size);
    if (!s.ok()) {
      Fail(s, "shortened");
      return false;
    }
    disk_size_ = final_size;
  }
  return true;
}

}  // namespace vaultrin
