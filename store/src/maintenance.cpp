// Exports for checking, copying and compacting the store file, and the small readers of
// its bookkeeping.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "messages.h"
#include "platform/os/file.h"
#include "scramble.h"
#include "share_client.h"
#include "store_file_detail.h"
#include "store_state.h"
#include "vaultrin.h"

namespace vaultrin {
namespace maintenance_detail {

constexpr size_t kCopyChunk = 1'000'000;

enum DefragResult : int32_t { kDone = 0, kCannotCreate = 1, kCancelled = 2, kUnreadable = 3, kWriteFailed = 4 };

bool Cancelled(ffProgressCallback progress, int64_t percent) {
  if (progress == nullptr) return false;
  int32_t cancel = 0;
  int32_t p = static_cast<int32_t>(percent);
  progress(&cancel, &p);
  return cancel != 0;
}

void EncodeSlotTo(std::vector<uint8_t>& table, uint32_t i, const LayoutSlot& s) {
  store_file_detail::EncodeSlot(s, table.data() + size_t{i} * kSlotSize);
}

// Pieces that no element reaches although their slots are in use: a damaged link cut them
// off (the remains of an interrupted change are removed before a copy is made). The copy
// takes them in: each stray chain becomes an element of its own under the id of its first
// piece. A stray chain is never joined to an element that does not name it: its last piece
// may have lost its next link, or the stray's previous link may be what is damaged, and
// joining the wrong two would spoil an element that is whole.
struct Strays {
  std::vector<uint8_t> stray;                    // per id: in use, reached by no element
  std::vector<uint8_t> root;                     // per id: the first piece of a stray chain
};

Strays FindStrays(StoreFile& src) {
  const uint32_t n = src.slot_count();
  Strays st;
  st.stray.assign(n, 0);
  st.root.assign(n, 0);
  std::vector<uint8_t> reached(n, 0);
  for (uint32_t id = 0; id < n; ++id) {
    const LayoutSlot s = src.slot(id);
    if (s.empty() || s.previous != 0) continue;
    for (uint32_t cur = id, k = 0; cur != 0 || k == 0; ++k) {
      if (cur >= n || reached[cur] || src.slot(cur).empty() || k > n) break;
      reached[cur] = 1;
      cur = src.slot(cur).next;
    }
  }
  for (uint32_t id = 0; id < n; ++id) st.stray[id] = !src.slot(id).empty() && !reached[id];
  for (uint32_t id = 0; id < n; ++id) {
    if (!st.stray[id]) continue;
    const uint32_t prev = src.slot(id).previous;
    const bool continued = prev < n && prev != id && src.slot(prev).next == id && !src.slot(prev).empty();
    if (continued && st.stray[prev]) continue;  // inside a stray chain
    st.root[id] = 1;
  }
  return st;
}

// Appends the data of the stray chain from first on to buf[*len...), piece by piece while each
// piece is whole and framed with its id; each piece is taken once.
bool ReadStrayChain(StoreFile& src, uint32_t first, Strays* st, std::vector<uint8_t>* buf, size_t* len) {
  const uint64_t data_start = src.table_end() + src.spare();
  for (uint32_t cur = first; cur != 0 && cur < st->stray.size() && st->stray[cur];) {
    st->stray[cur] = 0;
    const LayoutSlot s = src.slot(cur);
    if (s.address < data_start || uint64_t{s.address} + s.size + 8 > src.file_size() || s.slack > s.size) return false;
    const size_t data = s.size - s.slack;
    std::vector<uint8_t> piece(data + 4);
    if (!src.ReadBytes(s.address, piece.data(), piece.size()) || LoadU32(piece.data()) != cur) return false;
    if (buf->size() < *len + data) buf->resize(*len + data);
    if (data) std::memcpy(buf->data() + *len, piece.data() + 4, data);
    *len += data;
    cur = s.next;
  }
  return true;
}

// The file a copy goes to, made new, once the open file is without the remains of an
// interrupted change (the copy leaves them out). False (the reason in st.last_error, or no
// file open or no target) when there is none.
bool OpenCopyTarget(StoreState& st, const char* target, std::unique_ptr<qen::os::File>* out, qen::os::Status* s) {
  if (!st.file.is_open() || target == nullptr) return false;
  // The target made new is emptied first: named as the open file itself (by its path,
  // another spelling, a link), the copy would empty the very file it reads. A file opened
  // for writing is refused by its lock; one opened only for reading holds none.
  struct stat a {}, b {};
  if (::stat(target, &a) == 0 && ::stat(st.file.path().c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    st.last_error = std::string("The copy cannot be written over the open database file: ") + target;
    return false;
  }
  (void)st.file.EnsureRepaired();
  *s = st.fs->Open(target, qen::os::OpenMode::kCreate, out);
  if (!s->ok()) {
    st.last_error = s->message();
    return false;
  }
  return true;
}

int32_t Defragment(StoreState& st, const char* target, ffProgressCallback progress) {
  StoreFile& src = st.file;
  std::unique_ptr<qen::os::File> out;
  qen::os::Status s;
  if (!OpenCopyTarget(st, target, &out, &s)) return kCannotCreate;
  auto write = [&](uint64_t off, const void* data, size_t n) {
    if (!s.ok()) return false;
    if (off + n > kMaxFileSize) s = qen::os::Status::Error(EFBIG, "The compacted file would exceed 4 GB.");
    else s = out->WriteAt(off, data, n);
    return s.ok();
  };

  // Head block and StoreInfoBlock unchanged: same slot count, spare, next id, known-empty list.
  uint8_t head[kHeadBlockSize];
  if (!src.ReadBytes(0, head, sizeof head)) return kWriteFailed;
  std::fill(head + 16, head + sizeof head, uint8_t{0});  // the store's own bytes (a slot note) stay behind
  uint8_t info[kInfoWords * 4];
  for (uint32_t w = 0; w < kInfoWords; ++w) StoreU32(info + 4 * w, src.info()[w]);
  StoreU32(info + 4 * kChangesOpenWord, 0);  // the copy is whole: no change is under way in it
  if (!write(0, head, sizeof head) || !write(kInfoOffset, info, sizeof info)) {
    st.last_error = s.message();
    return kWriteFailed;
  }

  // The target's table is kept in memory and written when complete, or up to the slot
  // reached when the callback cancels.
  const uint32_t n = src.slot_count();
  std::vector<uint8_t> table(size_t{n} * kSlotSize, 0);
  for (uint32_t i = 0; i < n; ++i) {
    LayoutSlot sl = src.slot(i);
    if (sl.previous != 0) sl.address = 0;  // continuation ids become empty slots
    EncodeSlotTo(table, i, sl);
    if (Cancelled(progress, int64_t{i} * 10 / n)) {
      write(kTableOffset, table.data(), size_t{i + 1} * kSlotSize);
      return kCancelled;
    }
  }

  uint64_t p = src.table_end() + src.spare();
  std::vector<uint8_t> buf;
  std::vector<uint8_t> frame;
  int unreadable = 0;
  Strays strays = FindStrays(src);
  for (uint32_t i = 0; i < n; ++i) {
    const LayoutSlot sl = src.slot(i);
    const bool stray_root = strays.root[i] != 0;
    if ((sl.previous == 0 && !sl.empty()) || stray_root) {
      size_t len = 0;
      if (stray_root) {
        (void)ReadStrayChain(src, i, &strays, &buf, &len);
      } else if (!src.ReadEl(i, false, &buf, &len)) {
        len = 0;
        ++unreadable;
      }
      frame.resize(len + 8);
      StoreU32(frame.data(), i);
      if (len) std::memcpy(frame.data() + 4, buf.data(), len);
      StoreU32(frame.data() + 4 + len, i);
      if (!write(p, frame.data(), frame.size())) break;
      EncodeSlotTo(table, i, LayoutSlot{static_cast<uint32_t>(p), static_cast<uint32_t>(len), 0, 0, 0});
      p += len + 8;
    }
    if (Cancelled(progress, int64_t{i} * 90 / n + 10)) {
      write(kTableOffset, table.data(), table.size());
      return kCancelled;
    }
  }
  if (!write(kTableOffset, table.data(), table.size()) || !(s = out->Sync()).ok()) {
    st.last_error = s.message();
    return kWriteFailed;
  }
  if (unreadable) {
    st.last_error = Format("%d element(s) could not be read; the compacted copy is incomplete.", unreadable);
    return kUnreadable;
  }
  return kDone;
}

int32_t MakeCopy(StoreState& st, const char* target, ffProgressCallback progress) {
  StoreFile& src = st.file;
  std::unique_ptr<qen::os::File> out;
  qen::os::Status s;
  if (!OpenCopyTarget(st, target, &out, &s)) return kCannotCreate;
  const uint64_t size = src.file_size();
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<uint64_t>(size, kCopyChunk)));
  for (uint64_t off = 0; off < size; off += kCopyChunk) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, size - off));
    if (!src.ReadBytes(off, buf.data(), k)) {
      st.last_error = src.error();
      return kWriteFailed;
    }
    // The copy is whole: no change is under way in it, and it needs no slot note.
    if (off <= kInfoOffset + 4 * kChangesOpenWord && kInfoOffset + 4 * kChangesOpenWord + 4 <= off + k)
      StoreU32(buf.data() + (kInfoOffset + 4 * kChangesOpenWord - off), 0);
    if (off == 0 && k >= kHeadBlockSize) std::fill(buf.begin() + 16, buf.begin() + kHeadBlockSize, uint8_t{0});
    if (!(s = out->WriteAt(off, buf.data(), k)).ok()) {
      st.last_error = s.message();
      return kWriteFailed;
    }
    // Percentage of the chunk's start, in single precision, truncated; cancel is not offered.
    (void)Cancelled(progress, static_cast<int32_t>(static_cast<float>(off) / static_cast<float>(size) * 100.0f));
  }
  if (!(s = out->Sync()).ok()) {
    st.last_error = s.message();
    return kWriteFailed;
  }
  return kDone;
}

}  // namespace maintenance_detail

bool ReadElementType(StoreState& st, uint32_t id, int32_t* type) {
  *type = 0;
  const LayoutSlot first = st.file.slot(id);
  if (first.empty() || first.previous != 0) return false;
  if (const ElementCache::View hit = st.cache.Find(id)) {
    *type = ElementTypeWord(id, hit.data, hit.size);
    return true;
  }
  // The type word and the four bytes after it (a record's own id).
  uint8_t b[8] = {};
  size_t have = 0;
  uint32_t cur = id;
  for (uint64_t guard = 0; cur != 0 && have < sizeof b && guard <= st.file.slot_count(); ++guard) {
    const LayoutSlot s = st.file.slot(cur);
    if (s.empty() || s.slack > s.size || uint64_t{s.address} + s.size + 8 > st.file.file_size()) return false;
    const size_t k = std::min<size_t>(sizeof b - have, s.size - s.slack);
    if (k && !st.file.ReadBytes(uint64_t{s.address} + 4, b + have, k)) return false;
    have += k;
    cur = s.next;
  }
  for (size_t p = 0; p < have; ++p)  // positions 0..7 of the element
    if (p % kScrambleModulus != kScrambleResidue) b[p] ^= kScrambleKey[p];
  *type = ElementTypeWord(id, b, have);
  return true;
}

}  // namespace vaultrin

using namespace vaultrin;
using namespace vaultrin::maintenance_detail;

extern "C" {

// The whole-file exports hold the database lock for their run, so that the share's threads
// never change the file while it is read; their message boxes are shown after it is
// released.
VAULTRIN_EXPORT void ffCheckWholeFile(void) {
  StoreState& st = State();
  Warn("ffCheckWholeFile - Begin");
  std::vector<std::string> said;
  if (st.file.is_open() && st.lock.Take()) {
    StoreFile& f = st.file;
    (void)f.EnsureRepaired();  // the remains of an interrupted change are not damage
    // The pieces begin after the layout table and the spare room that its growth kept.
    const uint64_t head = f.table_end() + f.spare();
    int64_t pos = static_cast<int64_t>(f.file_size()) - 4;
    uint32_t checked = 0;
    uint8_t b[4];
    bool stopped = false;
    while (pos >= 0 && f.ReadBytes(static_cast<uint64_t>(pos), b, 4)) {
      const uint32_t last_id = LoadU32(b);
      const LayoutSlot s = f.slot(last_id);
      if (s.empty() || static_cast<int64_t>(pos) != int64_t{s.address} + s.size + 4) break;
      if (!f.ReadBytes(s.address, b, 4)) break;
      const uint32_t pre_id = LoadU32(b);
      if (pre_id != last_id) {
        said.push_back(Format("Error El. PreID!=LastID. Checked=%u, Address=%u, Head Size=%u, PreID=%u LastID=%u",
                              checked, static_cast<uint32_t>(pos), static_cast<uint32_t>(head), pre_id, last_id));
        stopped = true;
        break;
      }
      pos -= int64_t{s.size} + 8;
      ++checked;
    }
    if (!stopped && pos + 4 != static_cast<int64_t>(head))
      said.push_back(Format("Error El. Checked=%u, Address=%u, Head Size=%u", checked, static_cast<uint32_t>(pos),
                            static_cast<uint32_t>(head)));
    st.lock.Release();
  }
  for (const auto& line : said) Warn(line);
  Warn("ffCheckWholeFile - End");
}

VAULTRIN_EXPORT int32_t ffCheckStore(char* report, const int32_t* capacity, int32_t* problems) {
  StoreState& st = State();
  std::vector<std::string> found;
  if (st.lock.Take()) {
    st.file.Verify(&found);
    st.lock.Release();
  } else {
    found.push_back("the database is in use; it was not checked");
  }
  std::string text;
  for (const auto& p : found) text += p + "\n";
  if (problems) *problems = static_cast<int32_t>(found.size());
  if (report && capacity && *capacity > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(*capacity - 1));
    std::memcpy(report, text.data(), n);
    report[n] = '\0';
  }
  return found.empty() ? 1 : 0;
}

VAULTRIN_EXPORT void ffProDefragment2(const char* target, ffProgressCallback progress, int32_t* result) {
  StoreState& st = State();
  int32_t r = kCannotCreate;
  if (st.lock.Take()) {
    r = Defragment(st, target, progress);
    st.lock.Release();
  }
  if (result) *result = r;
}

VAULTRIN_EXPORT void ffProMakeCopy(const char* target, ffProgressCallback progress, int32_t* result) {
  StoreState& st = State();
  int32_t r = kCannotCreate;
  if (st.lock.Take()) {
    r = MakeCopy(st, target, progress);
    st.lock.Release();
  }
  if (result) *result = r;
}

VAULTRIN_EXPORT int32_t ffProGetElN(int32_t* n) {
  StoreState& st = State();
  *n = 0;
  if (!st.file.is_open() || !st.lock.Take()) return 0;
  *n = static_cast<int32_t>(st.file.next_id());
  st.lock.Release();
  return 1;
}

VAULTRIN_EXPORT int32_t ffProGetSlotN(int32_t* n) {
  StoreState& st = State();
  *n = 0;
  if (!st.file.is_open() || !st.lock.Take()) return 0;
  *n = static_cast<int32_t>(st.file.slot_count());
  st.lock.Release();
  return 1;
}

VAULTRIN_EXPORT int32_t ffProGetLayoutEl(const int32_t* id, int32_t* size, int32_t* slack, int32_t* previous,
                                         int32_t* next, int32_t* address) {
  StoreState& st = State();
  *size = *slack = *previous = *next = *address = 0;
  if (*id < 0) return 0;
  const uint32_t i = static_cast<uint32_t>(*id);
  LayoutSlot s;
  bool in_table;
  if (net::Client().connected()) {
    in_table = net::Client().ReadLayout(i, &s);
  } else {
    if (!st.file.is_open() || !st.lock.Take()) return 0;
    s = st.file.slot(i);
    in_table = i < st.file.slot_count();
    st.lock.Release();
  }
  *size = static_cast<int32_t>(s.size);
  *slack = static_cast<int32_t>(s.slack);
  *previous = static_cast<int32_t>(s.previous);
  *next = static_cast<int32_t>(s.next);
  *address = static_cast<int32_t>(s.address);
  return in_table ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffProGetElType(const int32_t* id, int32_t* type) {
  StoreState& st = State();
  *type = 0;
  if (*id < 0) return 0;
  if (net::Client().connected()) return net::Client().ReadType(static_cast<uint32_t>(*id), type) ? 1 : 0;
  if (!st.file.is_open() || !st.lock.Take()) return 0;
  const bool ok = ReadElementType(st, static_cast<uint32_t>(*id), type);
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT int32_t ffProGetKnownEmptyN(int32_t* n) {
  StoreState& st = State();
  *n = 0;
  if (!st.file.is_open() || !st.lock.Take()) return 0;
  *n = static_cast<int32_t>(std::min(st.file.known_empty_count(), kMaxKnownEmpty));
  st.lock.Release();
  return 1;
}

VAULTRIN_EXPORT int32_t ffProSetEmptyID(const int32_t* id) {
  StoreState& st = State();
  if (!st.file.is_open() || !st.lock.Take()) return 0;
  const bool ok = st.file.NoteKnownEmpty(static_cast<uint32_t>(*id));
  st.lock.Release();
  return ok ? 1 : 0;
}

VAULTRIN_EXPORT uint32_t ffProGetChangeCount(void) {
  StoreState& st = State();
  return st.file.is_open() ? st.file.changes() : 0;
}

VAULTRIN_EXPORT uint32_t ffProGetThreadChangeCount(void) { return StoreFile::thread_changes(); }

VAULTRIN_EXPORT uint32_t ffProGetFileSize(uint32_t* size) {
  StoreState& st = State();
  const uint64_t s = st.file.is_open() ? st.file.file_size() : 0;
  if (st.log.on())
    st.log.Line(Format("$ffGetFileSize:  Size:%u, UpSize:%u", static_cast<uint32_t>(s), static_cast<uint32_t>(s >> 32)));
  if (size) *size = static_cast<uint32_t>(s);
  return static_cast<uint32_t>(s);
}

VAULTRIN_EXPORT void ffTestSpeed(const int32_t* a, const int32_t* b) {
  (void)a;
  (void)b;
  StoreState& st = State();
  if (st.lock.Take()) st.lock.Release();
}

VAULTRIN_EXPORT int32_t ffTest(const char* path) {
  if (path == nullptr) return 0;
  std::unique_ptr<qen::os::File> file;
  if (!qen::os::DefaultFileSystem()->Open(path, qen::os::OpenMode::kRead, &file).ok()) return 0;
  uint64_t size = 0;
  if (!file->Size(&size).ok()) return 0;
  constexpr uint64_t kFar = 3000000000ULL;
  uint8_t byte = 0;
  const uint64_t reached = file->ReadAt(kFar, &byte, 1).ok() ? kFar : size;
  for (const std::string& text :
       {Format("File Size:%llu", static_cast<unsigned long long>(size)),
        Format("Pointer: %llu", static_cast<unsigned long long>(kFar)),
        Format("Pointer Res: %llu", static_cast<unsigned long long>(reached))})
    ShowBox(kBoxOk, text, text);
  return 1;
}

}  // extern "C"
