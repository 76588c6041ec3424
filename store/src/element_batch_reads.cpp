// Reads over many elements in one call: their type words, and their bytes a buffer at a
// time. Each call takes the database lock once and reads the elements through one walk
// (ElementScan: those the cache holds from it, the others in file order, many pieces per
// read, not cached), where a caller asking one element at a time would take the lock and
// read the file once per element.
#include <algorithm>
#include <cstring>
#include <vector>

#include "share_client.h"
#include "store_state.h"
#include "vaultrin.h"

namespace vaultrin {
namespace element_batch_reads_detail {

// Elements up to this size have their whole bytes read by the walk for their type word
// (they lie side by side in the file, so one read covers many); larger ones, and elements
// of several pieces, have only their first four bytes read.
constexpr uint32_t kWalkTypeSize = 64u << 10;

// The answer of ffProGetLayoutEl and ffProGetElType for one id, as a caller asking them in
// turn gets it: the type word only of the first piece of an element.
int32_t OneType(const int32_t* id, int32_t* type) {
  int32_t size = 0, slack = 0, previous = 0, next = 0, address = 0;
  *type = 0;
  if (ffProGetLayoutEl(id, &size, &slack, &previous, &next, &address) == 0 || address == 0 || previous != 0) return 0;
  return ffProGetElType(id, type) == 1 ? 1 : -1;
}

}  // namespace element_batch_reads_detail
}  // namespace vaultrin

using namespace vaultrin;
using namespace vaultrin::element_batch_reads_detail;

extern "C" {

VAULTRIN_EXPORT int32_t ffProGetElTypes(const int32_t* ids, const int32_t* count, int32_t* types, int32_t* results) {
  if (ids == nullptr || count == nullptr || *count < 0 || (*count > 0 && types == nullptr)) return 0;
  const size_t n = static_cast<size_t>(*count);
  std::fill(types, types + n, 0);
  if (results) std::fill(results, results + n, 0);
  if (net::Client().connected()) {
    // The protocol asks for one element at a time.
    for (size_t i = 0; i < n; ++i) {
      const int32_t r = ids[i] < 0 ? 0 : OneType(ids + i, types + i);
      if (results) results[i] = r;
    }
    return 1;
  }
  StoreState& st = State();
  if (!st.file.is_open() || !st.lock.Take()) return 0;
  // Small one-piece elements are read through the walk; the rest as ffProGetElType reads
  // them. (The walk's read ahead also takes the larger one-piece elements up to its own
  // limit, which lists of records seldom name.)
  ElementScan scan(st, ids, n, /*silent=*/true);
  for (size_t i = 0; i < n; ++i) {
    if (ids[i] < 0) continue;
    const uint32_t id = static_cast<uint32_t>(ids[i]);
    // An element the cache holds starts at its id: its type word needs no slot (the matches
    // of a query, asked about next, lie spread over the whole layout table).
    if (const ElementCache::View hit = id != 0 ? st.cache.Find(id, false) : ElementCache::View{}) {
      types[i] = ElementTypeWord(id, hit.data, hit.size);
      if (results) results[i] = 1;
      continue;
    }
    const LayoutSlot s = st.file.slot(id);
    if (s.empty() || s.previous != 0) continue;  // no element starts here: type 0
    const uint8_t* data = nullptr;
    size_t len = 0;
    // Element 0, the file's own first element, is answered as the single call answers it.
    bool ok = id != 0 && s.next == 0 && s.size <= kWalkTypeSize && scan.Read(i, &data, &len);
    if (ok) {
      types[i] = ElementTypeWord(id, data, len);
    } else {
      // A large element or one of several pieces (or one the walk could not read: damaged
      // past its first bytes, or the read failed): the type word alone, as one element's
      // type is read; an element that cannot be read then either is reported unreadable.
      ok = ReadElementType(st, id, types + i);
    }
    if (results) results[i] = ok ? 1 : -1;
  }
  st.lock.Release();
  return 1;
}

}  // extern "C"

namespace vaultrin::element_batch_reads_detail {

// ffReadElsToArr and ffReadElsToArrWalk: once, the slots of the ids are read for the call and
// not kept in the layout table.
int32_t ReadElements(const int32_t* ids, const int32_t* count, void* bytes, const int32_t* capacity, int32_t* lengths,
                     int32_t* types, int32_t* done, bool once) {
  if (done) *done = 0;
  if (ids == nullptr || count == nullptr || capacity == nullptr || lengths == nullptr || done == nullptr ||
      *count < 0 || *capacity < 0 || (*capacity > 0 && bytes == nullptr))
    return 0;
  const size_t n = static_cast<size_t>(*count);
  const size_t room = static_cast<size_t>(*capacity);
  uint8_t* const out = static_cast<uint8_t*>(bytes);
  std::fill(lengths, lengths + n, -1);
  if (types) std::fill(types, types + n, 0);
  StoreState& st = State();
  size_t used = 0;
  // Places the element's bytes after its type word; false when they do not fit into what is
  // left (an element larger than the whole buffer counts as not read).
  const auto place = [&](size_t i, const uint8_t* data, size_t len) {
    const size_t m = len > 4 ? len - 4 : 0;
    if (m > room) return true;
    if (m > room - used) return false;
    if (m) std::memcpy(out + used, data + 4, m);
    used += m;
    lengths[i] = static_cast<int32_t>(m);
    return true;
  };
  size_t i = 0;
  if (net::Client().connected()) {
    for (; i < n; ++i) {
      bool ok = false;
      std::vector<uint8_t> remote;
      if (ids[i] >= 0 && net::ReadThroughShare(static_cast<uint32_t>(ids[i]), &ok, &remote) && ok &&
          !place(i, remote.data(), remote.size()))
        break;
      if (types && ids[i] >= 0) OneType(ids + i, types + i);
    }
    *done = static_cast<int32_t>(i);
    return 1;
  }
  if (!st.file.is_open() || !st.lock.Take()) return 0;
  ElementScan scan(st, ids, n, /*silent=*/true);
  if (once) scan.ReadSlotsOnce();
  for (; i < n; ++i) {
    if (ids[i] < 0) continue;
    const uint32_t id = static_cast<uint32_t>(ids[i]);
    const LayoutSlot s = scan.Slot(i);
    if (s.empty() || s.previous != 0) continue;  // no element starts here
    // A one-piece element that cannot fit is not read at all.
    bool tooLarge = false;
    if (!s.empty() && s.next == 0 && s.size >= s.slack) {
      const size_t len = s.size - s.slack;
      tooLarge = len > 4 && len - 4 > room;
      if (!tooLarge && len > 4 && len - 4 > room - used) break;
    }
    const uint8_t* data = nullptr;
    size_t len = 0;
    const bool read = !tooLarge && scan.Read(i, &data, &len);
    if (read && !place(i, data, len)) break;
    // The type word as ffProGetElTypes gives it: from the bytes read, else read alone.
    if (types) {
      if (read && id != 0)
        types[i] = ElementTypeWord(id, data, len);
      else
        ReadElementType(st, id, types + i);
    }
  }
  st.cursor = 0;
  st.last_read = 0;  // the element buffer holds no element the typed reads could take
  st.lock.Release();
  *done = static_cast<int32_t>(i);
  return 1;
}

}  // namespace vaultrin::element_batch_reads_detail

extern "C" {

VAULTRIN_EXPORT int32_t ffReadElsToArr(const int32_t* ids, const int32_t* count, void* bytes, const int32_t* capacity,
                                       int32_t* lengths, int32_t* types, int32_t* done) {
  return ReadElements(ids, count, bytes, capacity, lengths, types, done, false);
}

VAULTRIN_EXPORT int32_t ffReadElsToArrWalk(const int32_t* ids, const int32_t* count, void* bytes,
                                           const int32_t* capacity, int32_t* lengths, int32_t* types, int32_t* done) {
  return ReadElements(ids, count, bytes, capacity, lengths, types, done, true);
}

}  // extern "C"
