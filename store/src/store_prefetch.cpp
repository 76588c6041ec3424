// Reading many elements for one walk over them (a query or a sort): the elements the cache
// holds come from it; the others are read in file order, many pieces per read, into a window
// the walk owns (an element of a few pieces too: its pieces are read among the others and
// joined). What a walk reads is not cached: a walk over a large folder reads each
// record once, and caching it would push out the elements in use and take fresh memory for
// every record, which costs more than reading the file's bytes again (the system keeps the
// file's pages in memory).
#include <algorithm>
#include <cstring>
#include <vector>

#include "messages.h"
#include "scramble.h"
#include "store_state.h"

namespace vaultrin {
namespace store_prefetch_detail {

// Ids looked at per window. The window's bytes are the walk's memory (records of a few
// hundred bytes: about 0.3 MB); four times as many saved only read calls, each a copy from
// the system's pages, at 1.2 MB more and a page fault per 4 KB of it.
constexpr size_t kWindow = 2048;
constexpr size_t kSlotsAheadIds = 4 * kWindow;  // ids whose table parts are read ahead together
constexpr uint64_t kMaxGap = 1024;                // bytes between pieces read over rather than skipped
// Runs this close to one another are taken by one read through a staging buffer of at most
// kStageBytes, and each run's bytes copied out of it: a read call here costs about what
// copying 8 to 16 KB of the system's pages does, so a few records picked from every hundred
// of a list (about 9 KB apart) took a read each, at five times the time of reads joined
// over gaps of up to 16 KB (measured over a million records; 64 KB gained little more).
// The staging buffer bounds the memory: the window keeps only the runs' own bytes. Runs
// longer than the gap are read alone, straight into the window.
constexpr uint64_t kReadAheadGap = 16u << 10;
constexpr uint64_t kStageBytes = 256u << 10;
// A run spans at most this many times the bytes it is read for, plus kMaxWaste.
constexpr uint64_t kWastedShare = 2;
constexpr uint64_t kMaxWaste = 1024;
constexpr uint64_t kMaxRead = uint64_t{4} << 20;  // bytes per read
constexpr uint64_t kMaxWindowBytes = uint64_t{32} << 20;  // bytes a window holds; the rest are read alone
constexpr uint32_t kMaxElement = 1u << 20;        // larger elements are read alone
constexpr uint32_t kMaxPieces = 16;               // elements of more pieces are read alone
constexpr uint32_t kChainGroup = 16 * 1024;  // slots read at once for a chain (whole pages of the table)
static_assert(kChainGroup % SlotTable::kPageSlots == 0);
// The widest stretch of ids whose slots a walk that reads them once copies for a window
// (320 KB of slots); a window's ids spread wider are looked up in the table.
constexpr size_t kMaxSpanSlots = 8 * kWindow;

}  // namespace store_prefetch_detail

using namespace store_prefetch_detail;

ElementScan::ElementScan(StoreState& st, const int32_t* ids, size_t n, bool silent)
    : st_(st), ids_(ids), n_(n), silent_(silent) {}

void ElementScan::Restart(const int32_t* ids, size_t n) {
  ids_ = ids;
  n_ = n;
  from_ = 0;
  where_.clear();
  span_.clear();
  slots_from_ = slots_to_ = 0;
}

bool ElementScan::Read(size_t i, const uint8_t** data, size_t* len) {
  *data = nullptr;
  *len = 0;
  if (i >= n_ || ids_[i] < 0) return false;
  if (i < from_ || i >= from_ + where_.size()) Fill(i - i % kWindow);
  const uint32_t id = static_cast<uint32_t>(ids_[i]);
  const Place& at = where_[i - from_];
  if (at.offset != kNotRead) {
    *data = bytes_.get() + at.offset;
    *len = at.length;
    NoteElementBytesRead(st_, at.length);
    return true;
  }
  if (const ElementCache::View hit = st_.cache.Find(id, false)) {
    *data = hit.data;
    *len = hit.size;
    NoteElementBytesRead(st_, hit.size);
    return true;
  }
  // No element there (a removed record still listed): nothing to read, and no part of the
  // table to take in for saying so.
  if (silent_ && id - span_first_ < span_.size() && span_[id - span_first_].empty()) return false;
  if (!ReadPlainElement(st_, id, silent_, len, false)) return false;
  *data = st_.buf.data();
  return true;
}

LayoutSlot ElementScan::Slot(size_t i) {
  if (i >= n_ || ids_[i] < 0) return LayoutSlot{};
  if (i < from_ || i >= from_ + where_.size()) Fill(i - i % kWindow);
  return SlotOf(static_cast<uint32_t>(ids_[i]));
}

void ElementScan::Keep(size_t i) {
  if (i < from_ || i >= from_ + where_.size()) return;
  const Place& at = where_[i - from_];
  const uint32_t id = static_cast<uint32_t>(ids_[i]);
  if (at.offset == kNotRead || st_.cache.Contains(id)) return;
  st_.cache.SetDataBytes(st_.file.file_size());
  st_.cache.Put(id, bytes_.get() + at.offset, at.length);
}

// The parts of the layout table that the window's ids name, where neighbouring ids follow
// one another (a folder's records made one after another, either way round): each stretch
// of parts in one read, rather than a read of each part when its first slot is needed.
void ElementScan::ReadSlotsAhead(size_t from, size_t n) {
  constexpr uint32_t kPart = SlotTable::kPageSlots;
  uint32_t first = 1, last = 0;  // the stretch of parts, none yet
  // Parts alone (records spread over the table, a selection of a large folder) are read
  // together at the end, several in a read.
  std::vector<uint32_t>& alone = alone_parts_;
  alone.clear();
  const auto flush = [&] {
    if (first < last) st_.file.ReadSlotsAhead(first * kPart, (last + 1) * kPart - 1);
    else if (first == last) alone.push_back(first);
  };
  for (size_t k = 0; k < n; ++k) {
    if (ids_[from + k] < 0 || st_.cache.Contains(static_cast<uint32_t>(ids_[from + k]))) continue;
    const uint32_t part = static_cast<uint32_t>(ids_[from + k]) / kPart;
    if (first <= last && part + 1 >= first && part <= last + 1) {
      first = std::min(first, part);
      last = std::max(last, part);
      continue;
    }
    flush();
    first = last = part;
  }
  flush();
  if (alone.size() < 2) return;  // one part: one read either way, when it is needed
  if (!std::is_sorted(alone.begin(), alone.end())) std::sort(alone.begin(), alone.end());
  st_.file.ReadSlotPagesAhead(alone);
}

bool ElementScan::CopySpanSlots(size_t from, size_t n) {
  span_.clear();
  uint32_t low = UINT32_MAX, high = 0;
  for (size_t k = 0; k < n; ++k) {
    if (ids_[from + k] < 0 || st_.cache.Contains(static_cast<uint32_t>(ids_[from + k]))) continue;
    low = std::min(low, static_cast<uint32_t>(ids_[from + k]));
    high = std::max(high, static_cast<uint32_t>(ids_[from + k]));
  }
  if (low > high || high - low >= kMaxSpanSlots) return false;
  span_.resize(size_t{high - low} + 1);
  span_first_ = low;
  if (st_.file.CopySlots(low, high - low + 1, span_.data())) return true;
  span_.clear();  // the table's own reads report the failure
  return false;
}

bool ElementScan::ReadRuns(size_t first, uint8_t* window, size_t* read_to) {
  const std::vector<Run>& runs = runs_;
  // Only short runs share a call: a long one pays for its own call, and taking it through
  // the staging buffer would copy its bytes once more (a walk over a whole folder reads a
  // window's records in a run or two of a few hundred KB).
  const auto short_run = [&](size_t k) { return runs[k].end - runs[k].start <= kReadAheadGap; };
  size_t last = first + 1;
  while (short_run(first) && last < runs.size() && short_run(last) &&
         runs[last].start - runs[last - 1].end <= kReadAheadGap && runs[last].end - runs[first].start <= kStageBytes)
    ++last;
  *read_to = last;
  const Run& r = runs[first];
  if (last == first + 1) return st_.file.ReadBytes(r.start, window, static_cast<size_t>(r.end - r.start));
  if (!stage_) stage_.reset(new uint8_t[kStageBytes]);
  if (!st_.file.ReadBytes(r.start, stage_.get(), static_cast<size_t>(runs[last - 1].end - r.start))) return false;
  // The runs go back to back into the window, as when each is read alone.
  for (size_t k = first; k < last; ++k) {
    const size_t n = static_cast<size_t>(runs[k].end - runs[k].start);
    std::memcpy(window, stage_.get() + (runs[k].start - r.start), n);
    window += n;
  }
  return true;
}

void ElementScan::Fill(size_t from) {
  from_ = from;
  const size_t n = std::min(kWindow, n_ - from);
  where_.assign(n, Place{});
  if (!st_.file.is_open()) return;
  std::vector<Wanted>& wanted = wanted_;
  wanted.clear();
  chained_.clear();
  chains_.clear();
  pieces_.clear();
  if (!slots_once_ || !CopySpanSlots(from, n)) {
    span_.clear();
    // The table's parts for several windows at once: a part holds 1,024 slots, and a
    // stretch for each window alone would come near a read per part.
    if (from < slots_from_ || from + n > slots_to_) {
      slots_from_ = from;
      slots_to_ = from + std::min(kSlotsAheadIds, n_ - from);
      ReadSlotsAhead(slots_from_, slots_to_ - slots_from_);
    }
  }
  const uint64_t file_size = st_.file.file_size();
  // A piece lies within the file and frames no more data than its size.
  const auto fits = [file_size](const LayoutSlot& s) {
    return !s.empty() && s.slack <= s.size && uint64_t{s.address} + s.size + 8 <= file_size;
  };
  // Elements the cache lacks, of one piece or of a few; a damaged slot or chain is left to
  // the plain read, which reports it.
  for (size_t k = 0; k < n; ++k) {
    const int32_t raw = ids_[from + k];
    if (raw < 0) continue;
    const uint32_t id = static_cast<uint32_t>(raw);
    if (st_.cache.Contains(id)) continue;  // read from the cache: its slot is not needed
    const LayoutSlot s = SlotOf(id);
    if (s.previous != 0 || !fits(s) || s.size > kMaxElement) continue;
    if (s.next == 0) {
      wanted.push_back(Wanted{k, id, s});
      continue;
    }
    // The chain, followed through the slots: each piece names the one before it. Its
    // pieces are kept apart from the elements of one piece, which mostly come in file
    // order (or its reverse) and need no sort.
    const size_t mark = chained_.size();
    const uint32_t chain = static_cast<uint32_t>(chains_.size());
    uint64_t length = 0;
    uint32_t part = 0;
    bool whole = false;
    for (uint32_t cur = id, before = 0;;) {
      // A later piece's id lies anywhere in the table: its part is read with the parts
      // around it, which the chains met later in the walk likely need too.
      const bool in_span = cur - span_first_ < span_.size();
      if (part != 0 && !in_span)
        st_.file.ReadSlotsAhead(cur / kChainGroup * kChainGroup, (cur / kChainGroup + 1) * kChainGroup - 1);
      const LayoutSlot p = part == 0 ? s : SlotOf(cur);
      if (!fits(p) || (part != 0 && p.previous != before) || part == kMaxPieces) break;
      length += p.size - p.slack;
      if (length > kMaxElement) break;
      chained_.push_back(Wanted{k, cur, p, chain, part++});
      if (p.next == 0) {
        whole = true;
        break;
      }
      before = cur;
      cur = p.next;
    }
    if (!whole) {
      chained_.resize(mark);
      continue;
    }
    chains_.push_back(Chain{k, pieces_.size(), part, static_cast<size_t>(length)});
    pieces_.resize(pieces_.size() + part, Place{});
  }
  // Records made one after another lie in file order already, or in its reverse (a walk
  // from a folder's last record back).
  const auto by_address = [](const Wanted& a, const Wanted& b) { return a.slot.address < b.slot.address; };
  if (std::is_sorted(wanted.rbegin(), wanted.rend(), by_address))
    std::reverse(wanted.begin(), wanted.end());
  else if (!std::is_sorted(wanted.begin(), wanted.end(), by_address))
    std::sort(wanted.begin(), wanted.end(), by_address);
  if (!chained_.empty()) {
    std::sort(chained_.begin(), chained_.end(), by_address);
    merged_.resize(wanted.size() + chained_.size());
    std::merge(wanted.begin(), wanted.end(), chained_.begin(), chained_.end(), merged_.begin(), by_address);
    wanted.swap(merged_);
  }
  // Runs of pieces close together; the runs go back to back into bytes_. A run reads over
  // short gaps, but stays mostly wanted bytes: a few elements picked from many are kept in
  // small runs rather than with everything between them (runs near one another still share
  // a read call, through the staging buffer).
  std::vector<Run>& runs = runs_;
  runs.clear();
  uint64_t total = 0;
  for (size_t k = 0; k < wanted.size();) {
    const uint64_t start = wanted[k].slot.address;
    uint64_t end = start + wanted[k].slot.size + 8;
    uint64_t useful = end - start;
    size_t e = k + 1;
    while (e < wanted.size()) {
      const uint64_t a = wanted[e].slot.address;
      const uint64_t b = a + wanted[e].slot.size + 8;
      if (a < end || a - end > kMaxGap || b - start > kMaxRead) break;
      if (b - start > kMaxWaste + kWastedShare * (useful + (b - a))) break;
      useful += b - a;
      end = b;
      ++e;
    }
    if (total + (end - start) > kMaxWindowBytes) break;
    runs.push_back(Run{start, end, k, e});
    total += end - start;
    k = e;
  }
  // The joined elements go after the runs.
  size_t joined = 0;
  for (const Chain& c : chains_) joined += c.length;
  if (total + joined > bytes_capacity_) {
    bytes_.reset(new uint8_t[static_cast<size_t>(total + joined)]);
    bytes_capacity_ = static_cast<size_t>(total + joined);
  }
  size_t base = 0;
  const bool log = st_.log.on();
  size_t staged_to = 0;  // runs [.., staged_to) have their bytes in place already
  for (size_t ri = 0; ri < runs.size(); ++ri) {
    const Run& r = runs[ri];
    uint8_t* window = bytes_.get() + base;
    if (ri >= staged_to && !ReadRuns(ri, window, &staged_to)) return;
    for (size_t j = r.first; j < r.last; ++j) {
      const Wanted& w = wanted[j];
      const LayoutSlot& s = w.slot;
      uint8_t* p = window + (s.address - r.start);
      // Framed as the slot says, or left to the plain read.
      if (LoadU32(p) != w.id || LoadU32(p + 4 + s.size) != w.id) continue;
      const size_t at = base + static_cast<size_t>(s.address - r.start) + 4;
      if (w.chain != kAlone) {
        pieces_[chains_[w.chain].first + w.part] = Place{at, s.size - s.slack};
        continue;
      }
      const size_t length = s.size - s.slack;
      if (log)
        st_.log.Line(Format("ffReadElBegin2 0:sz=%u CheckSum=%i", static_cast<uint32_t>(length), ByteSum(p + 4, length)));
      ScrambleElementData(p + 4, length);
      where_[w.index] = Place{at, length};
    }
    base += static_cast<size_t>(r.end - r.start);
  }
  if (chains_.empty()) return;
  // Each chain whose pieces were all read and framed: its pieces' data in chain order, as
  // the plain read joins them.
  size_t out = static_cast<size_t>(total);
  for (const Chain& c : chains_) {
    bool all = true;
    for (uint32_t q = 0; q < c.count && all; ++q) all = pieces_[c.first + q].offset != kNotRead;
    if (!all) continue;
    uint8_t* joined_at = bytes_.get() + out;
    size_t filled = 0;
    for (uint32_t q = 0; q < c.count; ++q) {
      const Place& piece = pieces_[c.first + q];
      if (piece.length) std::memcpy(joined_at + filled, bytes_.get() + piece.offset, piece.length);
      filled += piece.length;
    }
    if (log)
      st_.log.Line(Format("ffReadElBegin2 0:sz=%u CheckSum=%i", static_cast<uint32_t>(c.length), ByteSum(joined_at, c.length)));
    ScrambleElementData(joined_at, c.length);
    where_[c.index] = Place{out, c.length};
    out += c.length;
  }
}

}  // namespace vaultrin
