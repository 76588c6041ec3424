// A batch of removals written to the file: the slots the batch changed, the bytes it moved and
// the cut, in few large writes.
// What holds: after any of these writes the file is in a state that opening it repairs, and
// every element the batch kept reads whole: removed elements are given up before their places
// are reused, moved pieces are whole in their new places before a slot names them, and only
// a piece followed by free space may lack its trailing id.
#include "store_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diag_log.h"
#include "messages.h"
#include "platform/os/file.h"
#include "redo_log.h"
#include "store_batch_detail.h"
#include "store_batch_file.h"
#include "store_file_op.h"

namespace vaultrin {

using namespace store_batch_detail;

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
    return WriteOrdered(offset, data, n);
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
        EncodeSlot(olds[c], buf + size_t{changed[c] - lo} * kSlotSize);
      for (size_t f = k; f < e; ++f) {
        const uint32_t id = marked[f];
        LayoutSlot o = old_slot(id);
        if (is_emptied(id))
          o = now(id);
        else
          o.previous = id;
        EncodeSlot(o, buf + size_t{id - lo} * kSlotSize);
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
          if (relink[j]) EncodeSlot(held(j), run + size_t{changed[j] - lo} * kSlotSize);
          continue;
        }
        LayoutSlot o = olds[j];
        if (is_marked(changed[j])) o.previous = changed[j];  // as step 1 left it
        EncodeSlot(o, run + size_t{changed[j] - lo} * kSlotSize);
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
  if (final_size < disk_size_ && disk_size_ - final_size > tail_limit_) return CutOnDisk(final_size);
  return true;
}

}  // namespace vaultrin
