// Exports of the element buffer: open and close, begin/end pairs, typed transfers, whole
// element copies, head integers, the database lock and the diagnostic log.
#include <algorithm>
#include <cstring>

#include "messages.h"
#include "platform/os/file.h"
#include "scramble.h"
#include "share_client.h"
#include "store_state.h"
#include "testing.h"
#include "vaultrin.h"

namespace vaultrin {

StoreState::StoreState() : fs(qen::os::DefaultFileSystem()) {
  file.SetCache(&cache);
  file.SetLog(&log);
}

StoreState& State() {
  static StoreState st;
  return st;
}

void ResetBuffer(StoreState& st) {
  st.buf.assign(1000, 0);
  st.buf.shrink_to_fit();
  st.cursor = 0;
  st.last_read = 0;
  st.in_damaged = false;
}

void NeedBufferSize(StoreState& st, size_t size) {
  // A buffer grown for a large element (a folder's list of a million records) goes back to
  // what a smaller one needs once one comes; its bytes past `size` are not needed.
  if (st.buf.size() > kKeptBufferBytes && size + 2000 <= kKeptBufferBytes) {
    ElementBytes smaller(st.buf.begin(), st.buf.begin() + static_cast<std::ptrdiff_t>(size + 2000));
    st.buf.swap(smaller);
    st.last_read = std::min(st.last_read, size);  // what is left of the element read last
    return;
  }
  if (st.buf.size() >= size + 100) return;
  st.buf.resize(size + 2000);
}

int32_t ByteSum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return static_cast<int32_t>(sum);
}

bool ReadPlainElement(StoreState& st, uint32_t id, bool silent, size_t* len, bool touch) {
  *len = 0;
  if (!st.file.is_open()) return false;
  // The cache holds exactly the element's current bytes (every change drops the entry
  // first), so a hit saves the file read.
  if (const ElementCache::View hit = st.cache.Find(id, touch)) {
    NeedBufferSize(st, hit.size);
    if (hit.size) std::memcpy(st.buf.data(), hit.data, hit.size);
    *len = hit.size;
    NoteElementBytesRead(st, hit.size);
    if (st.log.on()) {
      std::vector<uint8_t> stored(hit.data, hit.data + hit.size);
      ScrambleElementData(stored.data(), stored.size());
      st.log.Line(Format("ffReadElBegin2 0:sz=%u CheckSum=%i", static_cast<uint32_t>(*len),
                         ByteSum(stored.data(), stored.size())));
    }
    return true;
  }
  NeedBufferSize(st, 0);  // a large buffer goes; the read takes what the element needs
  if (!st.file.ReadEl(id, silent, &st.buf, len)) {
    *len = 0;
    return false;
  }
  if (st.log.on())
    st.log.Line(Format("ffReadElBegin2 0:sz=%u CheckSum=%i", static_cast<uint32_t>(*len), ByteSum(st.buf.data(), *len)));
  ScrambleElementData(st.buf.data(), *len);
  NoteElementBytesRead(st, *len);
  st.cache.SetDataBytes(st.file.file_size());
  st.cache.Put(id, st.buf.data(), *len);
  return true;
}

namespace testing {
void SetFileSystem(qen::os::FileSystem* fs) { State().fs = fs ? fs : qen::os::DefaultFileSystem(); }
void SetLockClock(qen::os::Clock* clock) { State().lock.SetClock(clock); }
void SetLockWait(std::chrono::milliseconds wait) { State().lock.SetWait(wait); }
void SetCacheLimit(size_t bytes) { State().cache.SetLimit(bytes); }
void SetTailLimit(size_t bytes) { State().file.SetTailLimit(bytes); }
void SetGrowthInPieces(bool on) { State().file.SetGrowthInPieces(on); }
void SetCutSmallPieces(bool on) { State().file.SetCutSmallPieces(on); }
void SetEagerSlots(uint32_t slots) { State().file.SetEagerSlots(slots ? slots : kEagerTableSlots); }
void SetRedoLog(bool on) { State().file.SetRedoLog(on); }
void SetRedoLimits(uint64_t checkpoint_bytes, uint64_t unit_bytes) {
  State().file.SetRedoLimits(checkpoint_bytes, unit_bytes);
}
uint64_t Flushes() { return State().file.syncs(); }
uint64_t RedoLogEnd() { return State().file.redo_log_end(); }
uint64_t RedoCommits() { return State().file.redo_commits(); }
uint64_t ElementBytesRead() { return State().element_bytes_read.load(std::memory_order_relaxed); }
size_t CachedElements() { return State().cache.count(); }
size_t SlotPagesLoaded() { return State().file.slot_pages_loaded(); }
size_t ElementBufferBytes() { return State().buf.size(); }
void SetSplitStretch(size_t bytes) { State().file.SetSplitStretch(bytes); }
size_t CachedBytes() { return State().cache.bytes(); }
bool StoreReadOnly() { return State().file.is_open() && !State().file.writable(); }
}  // namespace testing

namespace element_api_detail {

bool IdOk(const int32_t* id) { return id != nullptr && *id >= 0; }

// The bytes of a create or update pair go into the buffer scrambled, as they will be
// stored: one pass over a large value (a folder's list) where a copy and a scramble at the
// end would be two.
void AppendBytes(StoreState& st, const void* bytes, size_t n) {
  NeedBufferSize(st, st.cursor + n + 10);
  if (n == 0) return;
  uint8_t* out = st.buf.data() + st.cursor;
  if (st.pending == Pending::kCreate || st.pending == Pending::kUpdate)
    ScrambleCopy(out, static_cast<const uint8_t*>(bytes), n, st.cursor);
  else
    std::memcpy(out, bytes, n);
  st.cursor += n;
}

// Bytes [cursor, cursor + n) of the element read last, or nullptr (then the read is past
// the end: the damage flag is set and the cursor goes to the end, so later reads give
// zeros too).
const uint8_t* TakeBytes(StoreState& st, size_t n) {
  if (st.cursor > st.last_read || n > st.last_read - st.cursor) {
    st.in_damaged = true;
    st.cursor = st.last_read;
    return nullptr;
  }
  const uint8_t* p = st.buf.data() + st.cursor;
  st.cursor += n;
  return p;
}

// An open file and its lock, or the reason in last_error.
bool TakeOpenFile(StoreState& st) {
  if (!st.file.is_open()) {
    st.last_error = "No database file is open.";
    return false;
  }
  if (!st.lock.Take()) {
    st.last_error = "The call was cancelled while the database was blocked.";
    return false;
  }
  return true;
}

// Begin of a create or update pair: lock, room in the layout table, cursor 0.
int32_t BeginWrite(Pending kind) {
  StoreState& st = State();
  st.pending = kind;
  st.begin_ok = false;
  st.cursor = 0;
  if (!TakeOpenFile(st)) return 0;
  if (!st.file.CheckLayoutSpace()) {
    st.last_error = st.file.error();
    st.lock.Release();
    return 0;
  }
  st.begin_ok = true;
  return 1;
}

// The end of a pair fails when its begin did.
bool EndWrite(Pending kind) {
  StoreState& st = State();
  const bool ok = st.pending == kind && st.begin_ok;
  st.pending = Pending::kNone;
  st.begin_ok = false;
  return ok;
}

// ffDeleteEls and ffDeleteElsFreeOrder; order (may be null) gets the ids in the order
// taken when the store chooses it.
int32_t DeleteMany(const int32_t* ids, const int32_t* count, int32_t* results, bool free, int32_t* order) {
  StoreState& st = State();
  if (ids == nullptr || count == nullptr || *count < 0 || !st.file.is_open()) return 0;
  const size_t n = static_cast<size_t>(*count);
  if (results) std::fill(results, results + n, 0);
  // The ids as the file layer takes them: those given, read as unsigned, when none is
  // negative (a folder's list of a million records is not copied), otherwise a list of the
  // others.
  const bool none_negative = std::all_of(ids, ids + n, [](int32_t id) { return id >= 0; });
  std::vector<uint32_t> list;
  if (!none_negative) {
    for (size_t i = 0; i < n; ++i)
      if (ids[i] >= 0) list.push_back(static_cast<uint32_t>(ids[i]));
  }
  const uint32_t* given = none_negative ? reinterpret_cast<const uint32_t*>(ids) : list.data();
  const size_t given_n = none_negative ? n : list.size();
  if (!st.lock.Take()) return 0;
  (void)st.file.CheckLayoutSpace();  // as before a single removal; removals need no new id
  std::vector<uint8_t> done;
  std::vector<uint32_t> taken;  // only when asked for: over a million removals it is 4 MB
  const bool ok = st.file.DeleteEls(given, given_n, &done, free, free && order ? &taken : nullptr);
  if (order) {
    std::fill(order, order + n, -1);
    for (size_t k = 0; k < taken.size() && k < n; ++k) order[k] = static_cast<int32_t>(taken[k]);
  }
  bool all = ok && given_n == n;
  for (size_t i = 0, k = 0; i < n; ++i) {
    if (ids[i] < 0) continue;
    // An element counts as removed once the file no longer makes it one: after a failed
    // write, and after a change that was undone whole (its unit never reached the file), the
    // slots are the file's again.
    const LayoutSlot s = st.file.slot(static_cast<uint32_t>(ids[i]));
    const bool gone = done[k] != 0 && (s.empty() || s.previous != 0);
    ++k;
    if (results) results[i] = gone ? 1 : 0;
    if (!gone) all = false;
  }
  st.lock.Release();

  return all ? 1 : 0;
}

}  // namespace element_api_detail

}  // namespace vaultrin

using namespace vaultrin;
using namespace vaultrin::element_api_detail;

extern "C" {

VAULTRIN_EXPORT int32_t ffOpen(const char* path) {
  StoreState& st = State();
  ResetBuffer(st);
  st.pending = Pending::kNone;
  st.last_error.clear();
  if (path == nullptr || !st.file.Open(st.fs, path)) {
    st.last_error = path ? st.file.error() : "No file name was given.";
    return 0;
  }
  return 1;
}

VAULTRIN_EXPORT int32_t ffOpenReadOnly(const char* path) {
  StoreState& st = State();
  ResetBuffer(st);
  st.pending = Pending::kNone;
  st.last_error.clear();
  if (path == nullptr || !st.file.Open(st.fs, path, true)) {
    st.last_error = path ? st.file.error() : "No file name was given.";
    return 0;
  }
  return 1;
}

VAULTRIN_EXPORT int32_t ffSetSyncMode(const int32_t* mode) {
  StoreState& st = State();
  if (mode != nullptr && *mode >= 0 && *mode <= 2) {
    if (!st.lock.Take()) return static_cast<int32_t>(st.file.sync());
    st.file.SetSync(static_cast<SyncMode>(*mode));
    st.lock.Release();
  }
  return static_cast<int32_t>(st.file.sync());
}

VAULTRIN_EXPORT void ffBeginChanges(void) {
  StoreState& st = State();
  if (!st.lock.Take()) return;
  st.file.BeginChanges();
  st.lock.Release();
}

VAULTRIN_EXPORT int32_t ffEndChanges(void) {
  StoreState& st = State();
  if (!st.lock.Take()) {
    // The operation ends all the same (the next change flushes what it wrote); it is not
    // reported saved.
    st.file.EndChangesUnflushed();
    return 0;
  }
  const bool ok = st.file.EndChanges();
  if (!ok && st.file.is_open()) st.last_error = st.file.error();
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffWriteBack(void) {
  StoreState& st = State();
  st.last_error.clear();
  if (!st.file.is_open()) {
    st.last_error = "No database file is open.";
    return 0;
  }
  if (!st.lock.Take()) {
    st.last_error = "The database is in use; its file could not be brought up to date.";
    return 0;
  }
  const bool ok = st.file.WriteBack();
  if (!ok) st.last_error = st.file.error();
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffCreate(const char* path) {
  StoreState& st = State();
  ResetBuffer(st);
  st.pending = Pending::kNone;
  st.last_error.clear();
  if (path == nullptr || !st.file.Create(st.fs, path)) {
    st.last_error = path ? st.file.error() : "No file name was given.";
    return 0;
  }
  return 1;
}

VAULTRIN_EXPORT void ffClose(void) {
  StoreState& st = State();
  st.file.Close();
  st.cache.Clear();
  // The element buffer grew to the largest element moved; it is given back with the file
  // rather than at the next open.
  if (st.pending == Pending::kNone && !st.read_holds_lock) ResetBuffer(st);
}

VAULTRIN_EXPORT int32_t ffCreateElBegin(void) { return BeginWrite(Pending::kCreate); }

VAULTRIN_EXPORT int32_t ffCreateElEnd(int32_t* id) {
  StoreState& st = State();
  if (id) *id = 0;
  if (!EndWrite(Pending::kCreate)) return 0;
  const uint32_t nid = st.file.CreateEl(st.buf.data(), st.cursor);
  if (nid == 0) st.last_error = st.file.error();
  st.lock.Release();
  if (id) *id = static_cast<int32_t>(nid);
  return nid != 0 ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffCreateElEndStamped(int32_t* id, const int32_t* offset) {
  StoreState& st = State();
  if (id) *id = 0;
  if (!EndWrite(Pending::kCreate)) return 0;
  // The element names its own id: the id it is about to take goes in among the scrambled
  // bytes, scrambled as they are, so it is written once, whole. The lock is held since the
  // begin, so no other caller can take that id in between.
  const uint32_t next = st.file.next_id();
  if (offset == nullptr || *offset < 0 || static_cast<size_t>(*offset) + 4 > st.cursor) {
    st.last_error = "The element has no room for its own id.";
    st.lock.Release();
    return 0;
  }
  StoreU32(st.buf.data() + *offset, next);
  ScrambleElementData(st.buf.data() + *offset, 4, static_cast<size_t>(*offset));
  const uint32_t nid = st.file.CreateEl(st.buf.data(), st.cursor);
  if (nid == 0) st.last_error = st.file.error();
  st.lock.Release();
  if (nid != 0 && nid != next) {  // cannot happen while ids are taken only here
    st.last_error = "The element was stored under another id than it names.";
    if (id) *id = static_cast<int32_t>(nid);
    return 0;
  }
  if (id) *id = static_cast<int32_t>(nid);
  return nid != 0 ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffCreateEls(const void* bytes, const int32_t* lengths, const int32_t* count,
                                    const int32_t* idOffset, int32_t* ids) {
  StoreState& st = State();
  if (count == nullptr || *count < 0 || (*count > 0 && (bytes == nullptr || lengths == nullptr || ids == nullptr)))
    return 0;
  const size_t n = static_cast<size_t>(*count);
  std::fill(ids, ids + n, 0);
  if (n == 0) return 1;
  const int32_t stamp = idOffset ? *idOffset : -1;
  std::vector<size_t> lens(n);
  for (size_t i = 0; i < n; ++i) {
    if (lengths[i] < 0 || (stamp >= 0 && static_cast<size_t>(stamp) + 4 > static_cast<size_t>(lengths[i]))) {
      st.last_error = lengths[i] < 0 ? "An element length is negative." : "The element has no room for its own id.";
      return 0;
    }
    lens[i] = static_cast<size_t>(lengths[i]);
  }
  if (!TakeOpenFile(st)) return 0;
  bool ok = st.file.ReserveIds(n);
  uint32_t first = 0;
  if (ok) {
    // The ids they will take are known now (the lock is held): each element gets its own
    // before it is scrambled, as ffCreateElEndStamped does.
    const uint32_t next = st.file.next_id();
    const auto store_form = [stamp](uint8_t* b, size_t len, uint32_t id) {
      if (stamp >= 0) StoreU32(b + static_cast<size_t>(stamp), id);
      ScrambleElementData(b, len);
    };
    ok = st.file.CreateEls(static_cast<const uint8_t*>(bytes), lens.data(), n, store_form, &first) && first == next;
    if (!ok) {
      // What the file holds after a failure: each element is there whole or not at all.
      for (size_t i = 0; i < n; ++i) {
        const uint32_t id = next + static_cast<uint32_t>(i);
        const LayoutSlot s = st.file.slot(id);
        if (id < st.file.next_id() && !s.empty() && s.previous == 0 && s.next == 0 && s.size == lens[i])
          ids[i] = static_cast<int32_t>(id);
      }
    }
  }
  if (ok)
    for (size_t i = 0; i < n; ++i) ids[i] = static_cast<int32_t>(first + i);
  if (!ok) st.last_error = st.file.error();
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffReserveIds(const int32_t* count) {
  StoreState& st = State();
  if (count == nullptr || *count < 0) return 0;
  if (!TakeOpenFile(st)) return 0;
  const bool ok = st.file.ReserveIds(static_cast<uint64_t>(*count));
  if (!ok) st.last_error = st.file.error();
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffSetElementCacheMb(const int32_t* megabytes) {
  StoreState& st = State();
  const size_t limit = megabytes == nullptr || *megabytes <= 0 ? ElementCache::MachineLimit()
                                                                : static_cast<size_t>(*megabytes) << 20;
  if (!st.lock.Take()) return 0;
  st.cache.SetLimit(limit);
  st.lock.Release();
  return static_cast<int32_t>(std::min<size_t>(limit >> 20, 0x7FFFFFFF));
}

VAULTRIN_EXPORT void ffKeepTableWhole(const int32_t* on) { State().file.SetKeepTableWhole(on == nullptr || *on != 0); }

VAULTRIN_EXPORT int32_t ffUpdateElBegin(void) {
  if (State().log.on()) State().log.Line("ffUpdateElBegin");
  return BeginWrite(Pending::kUpdate);
}

namespace {
// Ends a rewrite begun with ffUpdateElBegin: the collected bytes become the element's value,
// in a piece of the old size when `keep_size` asks for it and the value allows it.
// tail (n bytes, plain): the value's last bytes, taken from there where the rewrite allows
// (keep_size only).
int32_t EndUpdate(const int32_t* id, bool keep_size, const uint8_t* tail = nullptr, size_t n = 0) {
  StoreState& st = State();
  // The diagnostic log sums the value whole: it gets it so.
  if (n > 0 && (st.log.on() || !keep_size)) {
    if (st.pending == Pending::kUpdate) AppendBytes(st, tail, n);
    n = 0;
  }
  if (!EndWrite(Pending::kUpdate)) return 0;
  bool ok = false;
  if (IdOk(id)) {
    if (st.log.on())
      st.log.Line(Format("ffUpdateElEnd 0:id=%i sz=%u CheckSum=%i", *id, static_cast<uint32_t>(st.cursor),
                         ByteSum(st.buf.data(), st.cursor)));
    const auto el = static_cast<uint32_t>(*id);
    // The parts are joined in the buffer only for a road that takes the value whole.
    const auto join = [&st, tail, n]() -> const uint8_t* {
      st.pending = Pending::kUpdate;  // AppendBytes scrambles what an update appends
      AppendBytes(st, tail, n);
      st.pending = Pending::kNone;
      return st.buf.data();
    };
    if (n > 0) {
      ok = st.file.UpdateKeepingSize(el, StoreFile::SplitValue{st.buf.data(), st.cursor, tail, n}, join);
    } else {
      ok = keep_size ? st.file.UpdateKeepingSize(el, st.buf.data(), st.cursor)
                     : st.file.UpdateEl(el, st.buf.data(), st.cursor);
    }
    if (!ok) st.last_error = st.file.error();
    if (st.log.on()) st.log.Line(Format("ffUpdateElEnd -real end: id=%i size=%i", *id, static_cast<int>(st.cursor)));
  }
  st.lock.Release();
  if (st.log.on()) st.log.Line(Format("ffUpdateElEnd -sync permit: %i", ok ? 1 : 0));
  return ok ? 1 : 0;
}
}  // namespace

VAULTRIN_EXPORT int32_t ffUpdateElEnd(const int32_t* id) { return EndUpdate(id, false); }

VAULTRIN_EXPORT int32_t ffUpdateElEndKeepingSize(const int32_t* id) { return EndUpdate(id, true); }

VAULTRIN_EXPORT int32_t ffUpdateElEndKeepingSizeWith(const int32_t* id, const void* bytes, const int32_t* length) {
  if (length == nullptr || *length < 0 || (*length > 0 && bytes == nullptr)) {
    if (EndWrite(Pending::kUpdate)) State().lock.Release();
    return 0;
  }
  return EndUpdate(id, true, static_cast<const uint8_t*>(bytes), static_cast<size_t>(*length));
}

VAULTRIN_EXPORT int32_t ffAppendEl(const int32_t* id, const void* bytes, const int32_t* length) {
  StoreState& st = State();
  if (!IdOk(id) || length == nullptr || *length < 0 || (*length > 0 && bytes == nullptr)) return 0;
  if (!TakeOpenFile(st)) return 0;
  bool ok = st.file.CheckLayoutSpace();
  uint64_t at = 0;
  ok = ok && st.file.ElLength(static_cast<uint32_t>(*id), &at);
  if (ok) {
    // Scrambled for the positions they take.
    std::vector<uint8_t> stored(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + *length);
    ScrambleElementData(stored.data(), stored.size(), static_cast<size_t>(at));
    ok = st.file.AppendEl(static_cast<uint32_t>(*id), stored.data(), stored.size());
  }
  if (!ok) st.last_error = st.file.error().empty() ? Format("The element %i cannot be added to.", *id) : st.file.error();
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffPatchEl(const int32_t* id, const int32_t* offset, const void* bytes, const int32_t* length) {
  StoreState& st = State();
  if (!IdOk(id) || offset == nullptr || *offset < 0 || length == nullptr || *length < 0 ||
      (*length > 0 && bytes == nullptr))
    return 0;
  if (!TakeOpenFile(st)) return 0;
  std::vector<uint8_t> stored(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + *length);
  ScrambleElementData(stored.data(), stored.size(), static_cast<size_t>(*offset));
  const bool ok = st.file.PatchEl(static_cast<uint32_t>(*id), static_cast<uint64_t>(*offset), stored.data(), stored.size());
  if (!ok) st.last_error = st.file.error();
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffAppendElPatched(const int32_t* id, const int32_t* expected, const void* bytes,
                                          const int32_t* length, const int32_t* at, const void* patch,
                                          const void* old, const int32_t* patchLength) {
  StoreState& st = State();
  if (!IdOk(id) || expected == nullptr || *expected < 0 || length == nullptr || *length < 0 ||
      (*length > 0 && bytes == nullptr) || at == nullptr || *at < 0 || patchLength == nullptr || *patchLength < 0 ||
      (*patchLength > 0 && (patch == nullptr || old == nullptr)))
    return 0;
  if (!TakeOpenFile(st)) return 0;
  bool ok = st.file.CheckLayoutSpace();
  uint64_t have = 0;
  ok = ok && st.file.ElLength(static_cast<uint32_t>(*id), &have) && have == static_cast<uint64_t>(*expected);
  if (ok) {
    std::vector<uint8_t> tail(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + *length);
    ScrambleElementData(tail.data(), tail.size(), static_cast<size_t>(have));
    const size_t n = static_cast<size_t>(*patchLength);
    std::vector<uint8_t> now(static_cast<const uint8_t*>(patch), static_cast<const uint8_t*>(patch) + n);
    std::vector<uint8_t> before(static_cast<const uint8_t*>(old), static_cast<const uint8_t*>(old) + n);
    ScrambleElementData(now.data(), n, static_cast<size_t>(*at));
    ScrambleElementData(before.data(), n, static_cast<size_t>(*at));
    ok = st.file.AppendPatched(static_cast<uint32_t>(*id), tail.data(), tail.size(), static_cast<uint64_t>(*at),
                               now.data(), n, before.data());
  }
  if (!ok) st.last_error = st.file.error().empty() ? Format("The element %i cannot be added to.", *id) : st.file.error();
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffMarkEntries(const int32_t* id, const int32_t* length, const int32_t* at,
                                      const int32_t* count, const int32_t* indexes, const int32_t* values) {
  StoreState& st = State();
  if (!IdOk(id) || length == nullptr || *length < 0 || at == nullptr || *at < 0 || count == nullptr || *count < 0 ||
      (*count > 0 && (indexes == nullptr || values == nullptr)))
    return 0;
  for (int32_t k = 0; k < *count; ++k)
    if (indexes[k] < 0 || values[k] < 0) return 0;
  if (!TakeOpenFile(st)) return 0;
  const bool ok = st.file.MarkEntries(static_cast<uint32_t>(*id), static_cast<uint64_t>(*length),
                                      static_cast<uint64_t>(*at), reinterpret_cast<const uint32_t*>(indexes),
                                      reinterpret_cast<const uint32_t*>(values), static_cast<size_t>(*count));
  if (!ok) st.last_error = st.file.error().empty() ? Format("The element %i cannot be changed.", *id) : st.file.error();
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffReadElStart(const int32_t* id, void* bytes, const int32_t* capacity, int32_t* length,
                                      int32_t* total) {
  const int32_t from = 0;
  return ffReadElRange(id, &from, bytes, capacity, length, total);
}

VAULTRIN_EXPORT int32_t ffReadElRange(const int32_t* id, const int32_t* offset, void* bytes, const int32_t* capacity,
                                      int32_t* length, int32_t* total) {
  StoreState& st = State();
  if (length) *length = 0;
  if (total) *total = 0;
  if (!IdOk(id) || offset == nullptr || *offset < 0 || capacity == nullptr || *capacity < 0 ||
      (*capacity > 0 && bytes == nullptr))
    return 0;
  const size_t from = static_cast<size_t>(*offset);
  std::vector<uint8_t> part;
  // Through a share the element comes whole; the range is cut from it here.
  bool remote_ok = false;
  if (net::ReadThroughShare(static_cast<uint32_t>(*id), &remote_ok, &part)) {
    if (!remote_ok || part.size() > 0x7FFFFFFFu) return 0;
    const size_t k = from < part.size() ? std::min(part.size() - from, static_cast<size_t>(*capacity)) : 0;
    if (k) std::memcpy(bytes, part.data() + from, k);
    if (length) *length = static_cast<int32_t>(k);
    if (total) *total = static_cast<int32_t>(part.size());
    return 1;
  }
  if (!TakeOpenFile(st)) return 0;
  uint64_t whole = 0;
  size_t got = 0;
  // Straight into the caller's memory: a long element read a window at a time takes no copy
  // of each window (a folder's list of a million entries is 4 MB).
  uint8_t* const out = static_cast<uint8_t*>(bytes);
  const bool ok = st.file.ReadElRangeInto(static_cast<uint32_t>(*id), from, static_cast<size_t>(*capacity), out, &got,
                                          &whole) &&
                  whole <= 0x7FFFFFFFu;
  if (ok) {
    ScrambleElementData(out, got, from);
    NoteElementBytesRead(st, got);
    if (length) *length = static_cast<int32_t>(got);
    if (total) *total = static_cast<int32_t>(whole);
  } else {
    st.last_error = st.file.error().empty() ? Format("The element %i cannot be read.", *id) : st.file.error();
  }
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT uint32_t ffProTakeLargestElementRead(void) {
  return static_cast<uint32_t>(std::min<size_t>(State().largest_element_read.exchange(0), 0xFFFFFFFFu));
}

VAULTRIN_EXPORT void ffReadElBegin(const int32_t* id, int32_t* ok) {
  StoreState& st = State();
  if (ok) *ok = 0;
  st.cursor = 0;
  st.last_read = 0;
  st.in_damaged = false;
  st.read_holds_lock = false;
  if (!IdOk(id)) return;
  bool remote_ok = false;
  std::vector<uint8_t> remote;
  if (net::ReadThroughShare(static_cast<uint32_t>(*id), &remote_ok, &remote)) {
    // The lock is taken only once the answer is here, and kept until ffReadElEnd.
    if (!remote_ok || !st.lock.Take()) return;
    NeedBufferSize(st, remote.size());
    if (!remote.empty()) std::memcpy(st.buf.data(), remote.data(), remote.size());
    st.last_read = remote.size();
    st.read_holds_lock = true;
    if (ok) *ok = 1;
    return;
  }
  if (!st.file.is_open()) return;
  if (st.log.on()) st.log.Line(Format("ffReadElBegin1 0:id=%u", static_cast<uint32_t>(*id)));
  if (!st.lock.Take()) return;
  size_t len = 0;
  if (!ReadPlainElement(st, static_cast<uint32_t>(*id), false, &len)) {
    st.last_error = st.file.error();
    st.lock.Release();  // a failed read never leaves the lock held
    return;
  }
  st.last_read = len;
  st.read_holds_lock = true;
  if (ok) *ok = 1;
}

VAULTRIN_EXPORT void ffReadElEnd(void) {
  StoreState& st = State();
  if (!st.read_holds_lock) return;
  // The element is read: a buffer grown for a large one goes back now, not when the next
  // element is read (a large folder's list is read before the records are removed).
  if (st.pending == Pending::kNone) NeedBufferSize(st, 0);
  st.read_holds_lock = false;
  st.lock.Release();
}

VAULTRIN_EXPORT int32_t ffReadElToArrN(const int32_t* id, void* bytes, const int32_t* capacity, int32_t* length) {
  StoreState& st = State();
  if (length) *length = 0;
  st.cursor = 0;
  if (!IdOk(id)) return 0;
  size_t len = 0;
  bool ok = false;
  std::vector<uint8_t> remote;
  const bool is_remote = net::ReadThroughShare(static_cast<uint32_t>(*id), &ok, &remote);
  if (!is_remote && (!st.file.is_open() || !st.lock.Take())) return 0;
  if (is_remote) {
    len = remote.size();
  } else {
    ok = ReadPlainElement(st, static_cast<uint32_t>(*id), false, &len);
  }
  st.last_read = ok && !is_remote ? len : 0;
  const uint8_t* const source = is_remote ? remote.data() : st.buf.data();
  if (ok) {
    const size_t n = len > 4 ? len - 4 : 0;
    if (capacity != nullptr && (*capacity < 0 || n > static_cast<size_t>(*capacity))) {
      st.last_error = "The element does not fit into the memory given.";
      ok = false;
    } else {
      if (n) std::memcpy(bytes, source + 4, n);
      if (length) *length = static_cast<int32_t>(n);
    }
  }
  if (!is_remote) st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffReadElToArr(const int32_t* id, void* bytes) {
  return ffReadElToArrN(id, bytes, nullptr, nullptr);
}

VAULTRIN_EXPORT int32_t ffCloneEl(const int32_t* id, int32_t* newId) {
  StoreState& st = State();
  if (newId) *newId = 0;
  st.cursor = 0;
  if (!IdOk(id) || !st.file.is_open()) return 0;
  if (!st.lock.Take()) return 0;
  if (!st.file.CheckLayoutSpace()) {
    st.lock.Release();
    return 0;
  }
  size_t len = 0;
  // The stored form is copied as it is: scrambling depends only on the position.
  const bool read_ok = st.file.ReadEl(static_cast<uint32_t>(*id), false, &st.buf, &len);
  if (!read_ok) len = 0;  // an unreadable source still yields a new, empty element
  const uint32_t nid = st.file.CreateEl(st.buf.data(), len);
  st.lock.Release();
  if (newId) *newId = static_cast<int32_t>(nid);
  return read_ok && nid != 0 ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffDeleteEl(const int32_t* id) {
  StoreState& st = State();
  if (!IdOk(id) || !st.file.is_open()) return 0;
  if (!st.lock.Take()) return 0;
  (void)st.file.CheckLayoutSpace();  // removal itself needs no new id
  const bool ok = st.file.DeleteEl(static_cast<uint32_t>(*id));
  st.lock.Release();
  return ok ? 1 : 0;
}


VAULTRIN_EXPORT int32_t ffDeleteEls(const int32_t* ids, const int32_t* count, int32_t* results) {
  return vaultrin::element_api_detail::DeleteMany(ids, count, results, false, nullptr);
}

VAULTRIN_EXPORT int32_t ffDeleteElsFreeOrder(const int32_t* ids, const int32_t* count, int32_t* results,
                                             int32_t* order) {
  return vaultrin::element_api_detail::DeleteMany(ids, count, results, true, order);
}

VAULTRIN_EXPORT int32_t ffOut4(const int32_t* value) {
  uint8_t b[4];
  StoreU32(b, static_cast<uint32_t>(*value));
  AppendBytes(State(), b, 4);
  return static_cast<int32_t>(State().cursor);
}

VAULTRIN_EXPORT int32_t ffOut2(const int16_t* value) {
  const uint16_t v = static_cast<uint16_t>(*value);
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  AppendBytes(State(), b, 2);
  return static_cast<int32_t>(State().cursor);
}

VAULTRIN_EXPORT int32_t ffOutArr(const void* bytes, const int32_t* length) {
  if (length != nullptr && *length > 0) AppendBytes(State(), bytes, static_cast<size_t>(*length));
  return static_cast<int32_t>(State().cursor);
}

VAULTRIN_EXPORT int32_t xffOutS(const char* bytes, const int32_t* length) { return ffOutArr(bytes, length); }

VAULTRIN_EXPORT void ffIn4(int32_t* value) {
  const uint8_t* p = TakeBytes(State(), 4);
  *value = p ? static_cast<int32_t>(LoadU32(p)) : 0;
}

VAULTRIN_EXPORT void ffIn2(int16_t* value) {
  const uint8_t* p = TakeBytes(State(), 2);
  *value = p ? static_cast<int16_t>(uint16_t{p[0]} | uint16_t(p[1] << 8)) : 0;
}

VAULTRIN_EXPORT void ffInArr(void* bytes, const int32_t* length) {
  if (length == nullptr || *length <= 0) {
    if (length != nullptr && *length < 0) State().in_damaged = true;
    return;
  }
  const size_t n = static_cast<size_t>(*length);
  const uint8_t* p = TakeBytes(State(), n);
  if (p)
    std::memcpy(bytes, p, n);
  else
    std::memset(bytes, 0, n);
}

VAULTRIN_EXPORT void xffInS(char* text, const int32_t* length) {
  StoreState& st = State();
  const int64_t n = length ? *length : -1;
  const int64_t c = static_cast<int64_t>(st.cursor);
  const int64_t e = static_cast<int64_t>(st.last_read);
  if (n < 0 || c + n > e) {
    // Refused: empty text, the rest of the element zeroed so later reads give zeros, the
    // cursor stays.
    text[0] = '\0';
    st.in_damaged = true;
    Warn("Trying to read to long string");
    if (c < e) std::memset(st.buf.data() + c, 0, static_cast<size_t>(e - c));
    return;
  }
  if (n) std::memcpy(text, st.buf.data() + c, static_cast<size_t>(n));
  text[n] = '\0';
  st.cursor += static_cast<size_t>(n);
}

VAULTRIN_EXPORT int32_t ffInDamaged(void) { return State().in_damaged ? 1 : 0; }

VAULTRIN_EXPORT int32_t ffInBytesLeft(void) {
  const StoreState& st = State();
  return st.cursor < st.last_read ? static_cast<int32_t>(st.last_read - st.cursor) : 0;
}

namespace vaultrin::element_api_detail {
// Words [first, first + n) of the head block, read under the lock.
bool ReadHeadWordsAt(size_t first, size_t n, int32_t* values) {
  StoreState& st = State();
  if (!st.file.is_open() || !st.lock.Take()) return false;
  uint8_t head[kHeadBlockSize];
  const bool ok = st.file.ReadHead(head);
  st.lock.Release();
  if (!ok) return false;
  for (size_t i = 0; i < n; ++i) values[i] = static_cast<int32_t>(LoadU32(head + 4 * (first + i)));
  return true;
}

// Words [first, first + n) of the head block written under the lock, in one write of the
// block with its other bytes as they are.
bool WriteHeadWordsAt(size_t first, size_t n, const int32_t* values) {
  StoreState& st = State();
  if (!st.file.is_open() || !st.lock.Take()) return false;
  uint8_t head[kHeadBlockSize];
  bool ok = st.file.ReadHead(head);
  if (ok) {
    for (size_t i = 0; i < n; ++i) StoreU32(head + 4 * (first + i), static_cast<uint32_t>(values[i]));
    ok = st.file.WriteHead(head);
  }
  st.lock.Release();
  return ok;
}

// The program's words of the head block that [first, first + count) names, or false.
bool HeadWordsRange(const int32_t* first, const int32_t* count, size_t* from, size_t* n) {
  constexpr int32_t kFirst = 12, kEnd = static_cast<int32_t>(kHeadBlockSize / 4);
  if (first == nullptr || count == nullptr || *first < kFirst || *count < 0 || *first > kEnd - *count) return false;
  *from = static_cast<size_t>(*first);
  *n = static_cast<size_t>(*count);
  return true;
}
}  // namespace vaultrin::element_api_detail

VAULTRIN_EXPORT int32_t ffReadHeadBytes(int32_t* a, int32_t* b, int32_t* c, int32_t* d) {
  int32_t w[4] = {};
  const bool ok = ReadHeadWordsAt(0, 4, w);
  *a = w[0];
  *b = w[1];
  *c = w[2];
  *d = w[3];
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffWriteHeadBytes(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d) {
  const int32_t w[4] = {*a, *b, *c, *d};
  return WriteHeadWordsAt(0, 4, w) ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffReadHeadWords(const int32_t* first, const int32_t* count, int32_t* values) {
  size_t from = 0, n = 0;
  if (!HeadWordsRange(first, count, &from, &n) || (n > 0 && values == nullptr)) return 0;
  return ReadHeadWordsAt(from, n, values) ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffWriteHeadWords(const int32_t* first, const int32_t* count, const int32_t* values) {
  size_t from = 0, n = 0;
  if (!HeadWordsRange(first, count, &from, &n) || (n > 0 && values == nullptr)) return 0;
  return WriteHeadWordsAt(from, n, values) ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffLogCreate(const char* path) {
  return path != nullptr && State().log.Create(State().fs, path) ? 1 : 0;
}

VAULTRIN_EXPORT void ffLogClose(void) { State().log.Close(); }

VAULTRIN_EXPORT void ffSyncOn(void) { State().lock.AddRef(); }

VAULTRIN_EXPORT void ffSyncOff(void) { State().lock.DropRef(); }

VAULTRIN_EXPORT void ffSetLockWait(const int32_t* milliseconds) {
  if (milliseconds && *milliseconds >= 0) State().lock.SetWait(std::chrono::milliseconds(*milliseconds));
}

VAULTRIN_EXPORT int32_t ffGetLastError(char* text, const int32_t* capacity) {
  const std::string& e = State().last_error.empty() ? State().file.error() : State().last_error;
  if (text == nullptr || capacity == nullptr || *capacity <= 0) return static_cast<int32_t>(e.size());
  const size_t n = std::min(e.size(), static_cast<size_t>(*capacity - 1));
  std::memcpy(text, e.data(), n);
  text[n] = '\0';
  return static_cast<int32_t>(e.size());
}

}  // extern "C"
