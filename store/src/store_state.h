// The library's process-wide state: one open store file, the element buffer with its
// cursor, the element cache, the database lock and the diagnostic log. Exports run on the
// program's thread; the lock serialises them against the library's own threads.
#ifndef VAULTRIN_STORE_STATE_H
#define VAULTRIN_STORE_STATE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db_lock.h"
#include "diag_log.h"
#include "element_cache.h"
#include "store_file.h"

namespace qen::os {
class Clock;
class FileSystem;
}

namespace vaultrin {

enum class Pending { kNone, kCreate, kUpdate };

struct StoreState {
  StoreState();

  qen::os::FileSystem* fs;
  StoreFile file;
  ElementCache cache;
  DbLock lock;
  DiagLog log;

  // Element buffer: bytes [0, cursor) written so far (scrambled, as they will be stored), or
  // the element read last, [0, last_read) of it.
  ElementBytes buf;
  size_t cursor = 0;
  size_t last_read = 0;
  bool in_damaged = false;  // a read passed the end of the element read last

  Pending pending = Pending::kNone;
  bool begin_ok = false;  // the pending begin succeeded and holds the lock
  bool read_holds_lock = false;

  std::string last_error;
  // The most bytes of one element a single read has handed over (ffProTakeLargestElementRead).
  std::atomic<size_t> largest_element_read{0};
  // The bytes of elements handed over by reads so far (for tests: what a change read).
  std::atomic<uint64_t> element_bytes_read{0};
};

inline void NoteElementBytesRead(StoreState& st, size_t n) {
  st.element_bytes_read.fetch_add(n, std::memory_order_relaxed);
  if (n > st.largest_element_read.load(std::memory_order_relaxed))
    st.largest_element_read.store(n, std::memory_order_relaxed);
}

StoreState& State();

// flInit: a fresh 1,000-byte buffer.
void ResetBuffer(StoreState& st);
// flElDataNeedSize: capacity for at least size bytes (grows in 2,000-byte steps). A buffer
// above kKeptBufferBytes shrinks to a smaller need, keeping its first bytes up to it.
inline constexpr size_t kKeptBufferBytes = size_t{1} << 20;
void NeedBufferSize(StoreState& st, size_t size);

// Reads element id in plain form into st.buf [0, *len): from the cache when present,
// otherwise from the file (stored form, unscrambled, then cached). Warns unless silent.
// A walk over many elements passes touch = false (see ElementCache::Find).
bool ReadPlainElement(StoreState& st, uint32_t id, bool silent, size_t* len, bool touch = true);
// The type word of element id (the first four bytes of the element that starts there,
// following its chain, unscrambled, as ElementTypeWord weighs them), from the cache or the
// file; false when no element starts at id or it cannot be read. The caller holds the lock.
bool ReadElementType(StoreState& st, uint32_t id, int32_t* type);

// The program's record elements begin with this type word and then name their own id.
inline constexpr uint32_t kRecordTypeWord = 0x30000003;

// The type word of element id from its first n unscrambled bytes (fewer than four: the rest
// zero). A record element that does not name id in its next four bytes is no record: it is
// a piece of some other element that a damaged file left under this id (the defragmented
// copy takes such a cut-off piece in as an element of its own, and its bytes can begin as a
// record's do), and it is given type 0, as an id where no element starts is. Every record
// the program writes names the id it is stored under.
inline int32_t ElementTypeWord(uint32_t id, const uint8_t* p, size_t n) {
  if (n >= 8) {
    const uint32_t type = LoadU32(p);
    return static_cast<int32_t>(type != kRecordTypeWord || LoadU32(p + 4) == id ? type : 0);
  }
  uint8_t b[4] = {};
  for (size_t k = 0; k < 4 && k < n; ++k) b[k] = p[k];
  const uint32_t type = LoadU32(b);
  return static_cast<int32_t>(type == kRecordTypeWord ? 0 : type);
}

// One walk over the elements ids[0, n), read in plain form a window at a time: those the
// cache holds from it, the others from the file in file order, many pieces per read, an
// element of a few pieces with its pieces read among the others (the rest, such as large
// elements, alone through ReadPlainElement). What the walk reads from the file is not cached. Silent: damaged elements are not reported.
class ElementScan {
 public:
  ElementScan(StoreState& st, const int32_t* ids, size_t n, bool silent);
  ElementScan(const ElementScan&) = delete;
  ElementScan& operator=(const ElementScan&) = delete;
  // The plain bytes of ids[i], valid until the next call (best taken with i rising); false
  // when the element cannot be read.
  bool Read(size_t i, const uint8_t** data, size_t* len);
  // Caches ids[i], read last, when it came from the file: for what the walk hands on, which
  // is read again soon (a query's matches).
  void Keep(size_t i);
  // Walks ids[0, n) next, keeping the memory taken for the walk before: a walk over a list a
  // part at a time would otherwise take its window's bytes afresh for every part.
  void Restart(const int32_t* ids, size_t n);
  // The walk looks at each id once (a query over a folder's list): the slots of a window's
  // ids are read for it and not kept in the store's layout table, where a million records
  // would leave eight megabytes. Ids of a window spread too far apart are looked up there as
  // by any walk.
  void ReadSlotsOnce() { slots_once_ = true; }
  // The slot of ids[i] as the walk reads it (its window is read first when i lies outside
  // it): with ReadSlotsOnce, from the slots read for the window, not from the table.
  LayoutSlot Slot(size_t i);

 private:
  static constexpr size_t kNotRead = SIZE_MAX;
  struct Place {
    size_t offset = kNotRead;  // in bytes_
    size_t length = 0;
  };
  static constexpr uint32_t kAlone = UINT32_MAX;
  struct Wanted {
    size_t index;  // in the window
    uint32_t id;   // of the piece
    LayoutSlot slot;
    uint32_t chain = kAlone;  // an element of several pieces: its place in chains_
    uint32_t part = 0;        // and the piece's place in its chain
  };
  // An element of several pieces: its pieces are read with the others, in file order, and
  // joined after the window's reads.
  struct Chain {
    size_t index;        // in the window
    size_t first;        // its first piece in pieces_
    uint32_t count;      // pieces
    size_t length;       // bytes of the whole element
  };
  struct Run {
    uint64_t start, end;
    size_t first, last;  // [first, last) in wanted_
  };
  void Fill(size_t from);
  // Reads runs_[first] into window, and with it the runs after it that lie close enough to
  // be read in the same call (their bytes following in window); *read_to the first run
  // not read. False when the read failed.
  bool ReadRuns(size_t first, uint8_t* window, size_t* read_to);
  void ReadSlotsAhead(size_t from, size_t n);
  // With slots_once_: the slots of the window's ids [from, from + n) into span_, when they
  // lie within kMaxSpanSlots of one another and could be read.
  bool CopySpanSlots(size_t from, size_t n);
  LayoutSlot SlotOf(uint32_t id) const {
    return id - span_first_ < span_.size() ? span_[id - span_first_] : st_.file.slot(id);
  }

  StoreState& st_;
  const int32_t* ids_;
  size_t n_;
  bool silent_;
  size_t from_ = 0;             // the window: ids [from_, from_ + where_.size())
  std::vector<Place> where_;    // per id of the window
  // The window's elements read from the file; grown without clearing (the reads fill it).
  std::unique_ptr<uint8_t[]> bytes_;
  size_t bytes_capacity_ = 0;
  // Kept from window to window: fresh memory for each would cost page faults.
  std::vector<Wanted> wanted_;
  std::vector<Wanted> chained_, merged_;  // the pieces of chains; wanted_ with them
  std::vector<uint32_t> alone_parts_;     // parts of the table ReadSlotsAhead reads together
  std::vector<Run> runs_;
  std::vector<Chain> chains_;
  std::vector<Place> pieces_;  // per piece of chains_: where its data lies in bytes_
  std::unique_ptr<uint8_t[]> stage_;  // runs read together land here first
  bool slots_once_ = false;
  std::vector<LayoutSlot> span_;  // the slots of ids span_first_ ... for the window, or none
  uint32_t span_first_ = 0;
  size_t slots_from_ = 0, slots_to_ = 0;  // the ids whose table parts were read ahead last
};

// Sum of the bytes taken as unsigned values (the diagnostic log's CheckSum).
int32_t ByteSum(const uint8_t* p, size_t n);

}  // namespace vaultrin

#endif
