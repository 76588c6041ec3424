// Removing many elements at once. Each removal runs exactly as a single one, but against a
// copy of the changed parts of the file held in memory; the batch then reaches the file in
// a few large writes and one cut (store_batch_flush.cpp), in an order that keeps every other
// element readable and the file repairable at every write.
// What holds: the file ends byte for byte as after the same removals one by one, in the
// order given or, given free, in the order the batch chose and reports.
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "diag_log.h"
#include "messages.h"
#include "platform/os/file.h"
#include "store_batch_detail.h"
#include "store_batch_file.h"
#include "store_file.h"
#include "store_file_op.h"
#include "testing.h"

namespace vaultrin {

using namespace store_batch_detail;

namespace testing {
void SetBatchLimit(size_t ids) { g_batch_limit = ids == 0 ? kMaxBatchIds : ids; }
void SetBatchBytes(size_t bytes) { g_batch_bytes = bytes == 0 ? kMaxBatchBytes : bytes; }
void SetSlotRunLimit(uint32_t slots) { g_run_limit = slots == 0 ? kMaxRunSlots : slots; }
void SetLoggedJoinGap(uint64_t bytes) { g_logged_join_gap = bytes == 0 ? kLoggedJoinGap : bytes; }
}  // namespace testing

void StoreFile::BatchScratchFree::operator()(BatchScratch* s) const { delete s; }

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
  // The pages of the ids noted only, written in place, unless sorting the ids is sooner.
  PageSet used(pages_.size());
  for (const auto& e : list_) used.Add(e.first >> kPageShift);
  if (SortSooner(list_.size(), used.Count(), size_t{1} << kPageShift)) {
    for (const auto& e : list_) out->push_back(e.first);
    std::sort(out->begin(), out->end());
    return;
  }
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
    for (; taken < n && gone.size() < BatchLimit() && b.held_bytes() < BatchBytes(); ++taken) {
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

}  // namespace vaultrin
