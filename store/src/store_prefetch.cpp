// Reading many elements ahead of a query or sort: those the cache lacks are read in file
// order, many pieces per read, and cached, so that the walk over them then reads no file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "scramble.h"
#include "store_state.h"

namespace vaultrin {
namespace store_prefetch_detail {

constexpr uint64_t kMaxGap = 4096;              // bytes between pieces read over rather than skipped
constexpr uint64_t kMaxRead = uint64_t{4} << 20;  // bytes per read
constexpr uint32_t kMaxElement = 1u << 20;      // larger elements are left to the plain read

struct Wanted {
  uint32_t id;
  LayoutSlot slot;
};

}  // namespace store_prefetch_detail

using namespace store_prefetch_detail;

void PrefetchElements(StoreState& st, const int32_t* ids, size_t n) {
  if (!st.file.is_open() || n < 2) return;
  std::vector<Wanted> wanted;
  wanted.reserve(n);
  // Only elements of one piece; a damaged slot is left to the plain read, which reports it.
  for (size_t i = 0; i < n; ++i) {
    if (ids[i] < 0 || static_cast<uint32_t>(ids[i]) >= ElementCache::kMaxCachedId) continue;
    const uint32_t id = static_cast<uint32_t>(ids[i]);
    const LayoutSlot s = st.file.slot(id);
    if (s.empty() || s.previous != 0 || s.next != 0 || s.slack > s.size || s.size > kMaxElement) continue;
    if (uint64_t{s.address} + s.size + 8 > st.file.file_size()) continue;
    if (st.cache.Contains(id)) continue;
    wanted.push_back(Wanted{id, s});
  }
  std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.slot.address < b.slot.address; });
  // Kept between calls: a walk reads many windows, and fresh memory costs page faults.
  static std::vector<uint8_t> window;
  for (size_t k = 0; k < wanted.size();) {
    const uint64_t start = wanted[k].slot.address;
    uint64_t end = start + wanted[k].slot.size + 8;
    size_t e = k + 1;
    while (e < wanted.size()) {
      const uint64_t a = wanted[e].slot.address;
      const uint64_t b = a + wanted[e].slot.size + 8;
      if (a < end || a - end > kMaxGap || b - start > kMaxRead) break;
      end = b;
      ++e;
    }
    window.resize(static_cast<size_t>(end - start));
    if (!st.file.ReadBytes(start, window.data(), window.size())) return;
    for (size_t j = k; j < e; ++j) {
      const LayoutSlot& s = wanted[j].slot;
      const uint8_t* p = window.data() + (s.address - start);
      // Framed as the slot says, or left to the plain read.
      if (LoadU32(p) != wanted[j].id || LoadU32(p + 4 + s.size) != wanted[j].id) continue;
      const size_t n = s.size - s.slack;
      uint8_t* to = st.cache.PutSpace(wanted[j].id, n);
      if (to == nullptr) continue;
      if (n) std::memcpy(to, p + 4, n);
      ScrambleElementData(to, n);
    }
    k = e;
  }
}

}  // namespace vaultrin
