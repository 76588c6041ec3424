// Reading many elements for one walk over them (a query or a sort): the elements the cache
// holds come from it; the others are read in file order, many pieces per read, into a window
// the walk owns. What a walk reads is not cached: a walk over a large folder reads each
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

constexpr size_t kWindow = 8192;                  // ids looked at per window
constexpr uint64_t kMaxGap = 1024;                // bytes between pieces read over rather than skipped
// A run spans at most this many times the bytes it is read for, plus kMaxWaste.
constexpr uint64_t kWastedShare = 2;
constexpr uint64_t kMaxWaste = 1024;
constexpr uint64_t kMaxRead = uint64_t{4} << 20;  // bytes per read
constexpr uint64_t kMaxWindowBytes = uint64_t{32} << 20;  // bytes a window holds; the rest are read alone
constexpr uint32_t kMaxElement = 1u << 20;        // larger elements are read alone

}  // namespace store_prefetch_detail

using namespace store_prefetch_detail;

ElementScan::ElementScan(StoreState& st, const int32_t* ids, size_t n, bool silent)
    : st_(st), ids_(ids), n_(n), silent_(silent) {}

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
  if (!ReadPlainElement(st_, id, silent_, len, false)) return false;
  *data = st_.buf.data();
  return true;
}

void ElementScan::Keep(size_t i) {
  if (i < from_ || i >= from_ + where_.size()) return;
  const Place& at = where_[i - from_];
  const uint32_t id = static_cast<uint32_t>(ids_[i]);
  if (at.offset == kNotRead || st_.cache.Contains(id)) return;
  st_.cache.SetDataBytes(st_.file.file_size());
  st_.cache.Put(id, bytes_.get() + at.offset, at.length);
}

void ElementScan::Fill(size_t from) {
  from_ = from;
  const size_t n = std::min(kWindow, n_ - from);
  where_.assign(n, Place{});
  if (!st_.file.is_open()) return;
  std::vector<Wanted>& wanted = wanted_;
  wanted.clear();
  // Only elements of one piece that the cache lacks; a damaged slot is left to the plain
  // read, which reports it.
  for (size_t k = 0; k < n; ++k) {
    const int32_t raw = ids_[from + k];
    if (raw < 0) continue;
    const uint32_t id = static_cast<uint32_t>(raw);
    const LayoutSlot s = st_.file.slot(id);
    if (s.empty() || s.previous != 0 || s.next != 0 || s.slack > s.size || s.size > kMaxElement) continue;
    if (uint64_t{s.address} + s.size + 8 > st_.file.file_size()) continue;
    if (st_.cache.Contains(id)) continue;
    wanted.push_back(Wanted{k, id, s});
  }
  std::sort(wanted.begin(), wanted.end(),
            [](const Wanted& a, const Wanted& b) { return a.slot.address < b.slot.address; });
  // Runs of pieces close together, each one read; the runs go back to back into bytes_. A
  // run reads over short gaps, but stays mostly wanted bytes: a few elements picked from
  // many are read in small runs rather than with everything between them.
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
  if (total > bytes_capacity_) {
    bytes_.reset(new uint8_t[static_cast<size_t>(total)]);
    bytes_capacity_ = static_cast<size_t>(total);
  }
  size_t base = 0;
  const bool log = st_.log.on();
  for (const Run& r : runs) {
    uint8_t* window = bytes_.get() + base;
    if (!st_.file.ReadBytes(r.start, window, static_cast<size_t>(r.end - r.start))) return;
    for (size_t j = r.first; j < r.last; ++j) {
      const LayoutSlot& s = wanted[j].slot;
      uint8_t* p = window + (s.address - r.start);
      // Framed as the slot says, or left to the plain read.
      if (LoadU32(p) != wanted[j].id || LoadU32(p + 4 + s.size) != wanted[j].id) continue;
      const size_t length = s.size - s.slack;
      if (log)
        st_.log.Line(Format("ffReadElBegin2 0:sz=%u CheckSum=%i", static_cast<uint32_t>(length), ByteSum(p + 4, length)));
      ScrambleElementData(p + 4, length);
      where_[wanted[j].index] = Place{base + static_cast<size_t>(s.address - r.start) + 4, length};
    }
    base += static_cast<size_t>(r.end - r.start);
  }
}

}  // namespace vaultrin
