// StoreFile: the file layer of the element store. One file of numbered elements, each a
// chain of pieces; the layout table maps every id to its piece. The byte layout:
//
//   offset 0       144 bytes   head block (bytes 0-15: four int32 of the program)
//   offset 144     4,120 bytes StoreInfoBlock, 1,030 u32 words:
//                              0 slot count N, 1 spare, 2 next id, 3..1026 known-empty ids,
//                              1027 known-empty count, 1028 changes-open mark, 1029 spare id
//   offset 4,264   20 x N      layout table: per id {address, size, slack, next, previous}
//   then           pieces back to back: [u32 id][size bytes of data][u32 id]
//
// Invariants: a non-empty slot's address holds its id, and the same id follows the data
// area at address + 4 + size; pieces never overlap and leave no gaps; the file's last four
// bytes are the trailing id of the last piece. Holes left by removed pieces are filled at
// once with pieces taken from the end of the file, so the file never keeps free space.
// All integers are little-endian; offsets are u32, so a file stays below 4 GiB.
//
// The bytes handled here are the stored (scrambled) ones. The file is held open with an
// exclusive write lock, so the in-memory copies of the StoreInfoBlock and of the layout
// table always match the file: they change only after the write that changes the file
// succeeded, and are read back from the file after any failure.
//
// Changes never overwrite bytes of a value that is still current: a new value is written
// whole to the end of the file (or, for a small rewrite of the same length within one
// 512-byte sector, in place in one write whose old bytes are kept for a roll-back), and one
// slot write makes it current.
// A slot write must reach the device whole. A slot that lies across the edge of a sector
// could be left half old and half new (a disk writes sectors in any order; a killed process
// stops between pages): when both halves change, the new slot is first written to the slot
// note in the head block's unused bytes 16-47, which opening the file after an interrupted
// change writes into the table again; when the slot is empty before or after the write,
// the half that leaves it empty goes first. The note is cleared when the file is closed.
// The same bytes hold instead, for the time of one change, a filing note (a record filed in
// its folder: AppendPatched) or a patch note (a few bytes rewritten in place across a
// sector's edge); each carries a check over the bytes it names and is redone at the next
// opening only where they are whole.
// Until that slot write a failure or a crash leaves the old value; after it, the new one.
// What an interrupted change can leave behind is free space (a tail after the last piece,
// a hole) and slots of pieces that belong to no element: every piece a change gives up is
// first marked so (its previous names itself), and a piece newly linked into a chain names
// itself until its predecessor points at it, so such a slot is marked or continues a marked
// piece. Open removes them after saying so; a piece that no element reaches and that is not
// so marked was cut off by a damaged link. It does so only when the file says a change may have been interrupted:
// the changes-open mark (info word 1028) is set before the first change after an opening
// and cleared when the file is closed. In a file closed cleanly, pieces that belong to no
// element are damage, not remains: they stay where they are, the file is opened read-only,
// the check reports them and a defragmented copy takes them in.
//
// Power loss: the kernel may write a later write before an earlier one. Unless syncing is
// off, every write that makes the file point at other bytes (a slot, an info word, the head,
// a cut) waits until everything written before it is on the device, and every write into
// the pieces' area waits until the slot writes before it are; in full mode each change is on
// the device before it is reported done. So old-or-new holds after a power cut too.
//
// Error policy: every read, write and truncate is checked. A failure stops the operation,
// which returns failure unless the new value was already made current; it is reported once
// through the message callback. A failure while the file was being changed leaves the store
// read-only until it is opened again.
//
// Not thread-safe: callers serialise (the database lock).
#ifndef VAULTRIN_STORE_FILE_H
#define VAULTRIN_STORE_FILE_H

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "element_bytes.h"

namespace qen::os {
class File;
class FileSystem;
class Status;
}

namespace vaultrin {

class ElementCache;
class DiagLog;
class RedoFile;

// How the file is flushed to the device (see the power loss note above).
enum class SyncMode {
  kOff,     // never: old-or-new holds for a stopped program, not for a power cut
  kNormal,  // at the points that order a change: the file stays whole after a power cut, but
            // the last changes reported done may be lost
  kFull,    // as normal, and each change is on the device before it is reported done
};

inline constexpr uint32_t kHeadBlockSize = 144;
inline constexpr uint32_t kInfoOffset = 144;
inline constexpr uint32_t kInfoWords = 1030;
inline constexpr uint32_t kTableOffset = 4264;
inline constexpr uint32_t kSlotSize = 20;
// An unused tail up to this length stays on disk until close: a rewrite of a value of a few
// megabytes (a large folder's list) goes to the end and then back into its place, and
// writing over kept bytes costs about half of extending the file and cutting it again.
inline constexpr uint64_t kDefaultTailLimit = uint64_t{8} << 20;
inline constexpr uint32_t kNewFileSlots = 256;
inline constexpr uint32_t kGrowSlots = 250;
inline constexpr uint32_t kMinFreeIds = 128;
inline constexpr uint32_t kMaxKnownEmpty = 1024;
inline constexpr uint32_t kKnownEmptyFirstWord = 3;
inline constexpr uint32_t kKnownEmptyCountWord = 1027;
inline constexpr uint32_t kChangesOpenWord = 1028;  // nonzero: a change may have been interrupted
// The id that names a piece of no element for the length of one change (an old place given
// up, a table growth's filler); zero in files written before it was kept.
inline constexpr uint32_t kSpareIdWord = 1029;
inline constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;
inline constexpr uint32_t kEagerTableSlots = 65536;  // larger layout tables are read when needed

struct LayoutSlot {
  uint32_t address = 0;  // 0 = empty
  uint32_t size = 0;
  uint32_t slack = 0;
  uint32_t next = 0;
  uint32_t previous = 0;
  bool empty() const { return address == 0; }
  bool operator==(const LayoutSlot&) const = default;
};

// The layout table in memory. A page of slots is read from the file the first time one of
// its slots is needed, so that opening a large file reads none of it; the table in memory
// always equals the file's (a slot changes here only after the write that changed it).
// A page holds each slot's address and size; the other three words (room, next, previous)
// are zero for almost every slot of a large file (a record is one piece without room), so a
// page keeps them only once one of its slots has any: 8 bytes a slot instead of 20.
class SlotTable {
 public:
  // Small pages: a change of records spread over a large table (a selection of a sorted
  // folder) reads and keeps one page for each, and pages of a thousand slots cost it 8 KB a
  // record and a read of the whole table between them. Walks over the whole table read many
  // pages at a time either way.
  static constexpr uint32_t kPageSlots = 256;
  // Pages a walk that keeps them reads at a time (as LoadSpan reads runs).
  static constexpr uint32_t kWalkRunPages = 16;
  // Reads count slots from first on into out (kSlotSize bytes each, as the file holds them);
  // false when the file could not be read.
  using Reader = std::function<bool(uint32_t first, uint32_t count, uint8_t* out)>;

  explicit SlotTable(Reader read) : read_(std::move(read)) {}
  ~SlotTable();
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;
  // n slots: to be read from the file when needed, or all empty (a new file).
  void Reset(uint32_t n, bool from_file);
  void clear() { Reset(0, false); }
  void Assign(const std::vector<LayoutSlot>& all);  // every slot, as read
  uint32_t size() const { return n_; }
  // Slot id (< size()); an empty slot when its page could not be read.
  LayoutSlot operator[](uint32_t id) const;
  // Pages in memory, and the groups of slots of them that keep the three further words
  // (for tests).
  size_t pages_loaded() const;
  size_t link_groups() const;
  // After the slot was written to the file.
  void Set(uint32_t id, const LayoutSlot& s);
  // More slots at the end, empty (as the table growth writes them).
  void Grow(uint32_t n);
  // Every page read; false when one could not be.
  bool LoadAll() const;
  // The pages that hold slots first_id ... last_id read, neighbouring ones in one read;
  // false when one could not be (it is read again when needed).
  bool LoadSpan(uint32_t first_id, uint32_t last_id) const;
  // The pages given (ascending) read, and no others kept: pages a few apart come in one read
  // that goes over the ones between, as records spread over the table need them. False when
  // one could not be read (it is read again when needed).
  bool LoadPages(const std::vector<uint32_t>& pages) const;
  // fn(id, slot) for every used slot of the pages in memory, none read.
  template <class Fn>
  void ForEachUsedInMemory(Fn&& fn) const {
    for (size_t p = 0; p < pages_.size(); ++p) {
      if (pages_[p] == nullptr) continue;
      const Page& page = *pages_[p];
      const uint32_t first = static_cast<uint32_t>(p * kPageSlots);
      const uint32_t m = std::min<uint32_t>(kPageSlots, n_ - first);
      for (uint32_t i = 0; i < m; ++i)
        if (page.address[i] != 0) fn(first + i, page.Get(i));
    }
  }
  // As ForEachRun, over the pages in memory alone (none read).
  template <class Plain, class Fn>
  void ForEachRunInMemory(Plain&& plain, Fn&& fn) const {
    for (size_t p = 0; p < pages_.size(); ++p)
      if (pages_[p] != nullptr) RunsOfPage(*pages_[p], p, plain, fn);
  }
  // Whether the slot's page is in memory (a look that reads nothing).
  bool InMemory(uint32_t id) const { return id < n_ && pages_[id / kPageSlots] != nullptr; }
  // fn(id, slot) for every used slot in id order, page by page (a walk over a million slots
  // without a page lookup for each). A page not in memory is read first; one that cannot be
  // read has no used slot, as operator[] gives it.
  template <class Fn>
  void ForEachUsed(Fn&& fn) const {
    for (size_t p = 0; p < pages_.size(); ++p) {
      if (pages_[p] == nullptr && !LoadPage(p)) continue;
      const Page& page = *pages_[p];
      const uint32_t first = static_cast<uint32_t>(p * kPageSlots);
      const uint32_t m = std::min<uint32_t>(kPageSlots, n_ - first);
      for (uint32_t i = 0; i < m; ++i)
        if (page.address[i] != 0) fn(first + i, page.Get(i));
    }
  }
  // The walk of the check before the first change, in id order: plain(n, address, size) for
  // runs of neighbouring slots none of which has room or links (almost the whole table of a
  // large file: two words a slot), fn(id, slot) for each used slot of any other. A page not
  // in memory is read first, and kept unless keep is false (then it is read with its unread
  // neighbours and looked at once); false when one could not be.
  template <class Plain, class Fn>
  bool ForEachRun(Plain&& plain, Fn&& fn, bool keep = true) const {
    struct DropLoose {
      const SlotTable* table;
      ~DropLoose() { table->DropLoose(); }
    } drop{this};
    for (size_t p = 0; p < pages_.size(); ++p) {
      const Page* in = pages_[p];
      // Kept pages come in runs, each page looked at while its bytes are fresh.
      if (in == nullptr && keep &&
          LoadSpan(static_cast<uint32_t>(p * kPageSlots),
                   static_cast<uint32_t>(std::min<uint64_t>(uint64_t{p + kWalkRunPages} * kPageSlots, n_) - 1)))
        in = pages_[p];
      if (in == nullptr && !keep) in = LoosePage(p);
      if (in == nullptr) return false;
      RunsOfPage(*in, p, plain, fn);
    }
    return true;
  }
  // Slots first_id ... first_id + count - 1 into out: from the pages in memory, the others
  // read from the file without being kept (empty beyond the table). For a walk that looks at
  // each slot once: a query over a million records would otherwise leave the whole table in
  // memory. False when a part could not be read.
  bool CopySpan(uint32_t first_id, uint32_t count, LayoutSlot* out) const;
  // The same slots as they are in memory, as the file's bytes (kSlotSize each, empty beyond
  // the table), a page at a time: a batch's runs of slots take in thousands of unchanged
  // ones. A page not in memory is read first (and kept); false when one could not be.
  bool EncodeSpan(uint32_t first_id, uint32_t count, uint8_t* out) const;

 private:
  struct Links {
    uint32_t slack, next, previous;
  };
  // The links of a page, in groups of neighbouring slots: a removal that leaves one linked
  // slot on a page (a piece of a folder's list in a removed record's slot) takes a group.
  static constexpr uint32_t kGroupSlots = 32;
  static constexpr uint32_t kGroups = kPageSlots / kGroupSlots;
  // address and size are set by whoever takes the page (see NewPage): a page read from the
  // file is written over at once, and zeroing 8 KB first cost as much as decoding it.
  struct Page {
    std::array<uint32_t, kPageSlots> address;
    std::array<uint32_t, kPageSlots> size;
    std::array<Links*, kGroups> links{};         // kGroupSlots each, or none: all zero
    std::array<uint8_t, kGroups> linked{};       // slots of the group whose links are not all zero
    LayoutSlot Get(uint32_t i) const {
      const Links* group = links[i / kGroupSlots];
      if (group == nullptr) return LayoutSlot{address[i], size[i], 0, 0, 0};
      const Links& l = group[i % kGroupSlots];
      return LayoutSlot{address[i], size[i], l.slack, l.next, l.previous};
    }
  };
  void Put(Page* page, uint32_t i, const LayoutSlot& s) const;
  // Page p's slots for ForEachRun: plain runs of groups without links, fn for each used slot
  // of the others.
  template <class Plain, class Fn>
  void RunsOfPage(const Page& page, size_t p, Plain& plain, Fn& fn) const {
    const uint32_t first = static_cast<uint32_t>(p * kPageSlots);
    const uint32_t m = std::min<uint32_t>(kPageSlots, n_ - first);
    uint32_t from = 0;  // start of the run of plain groups not passed on yet
    for (uint32_t g = 0; g * kGroupSlots < m; ++g) {
      if (page.links[g] == nullptr) continue;
      const uint32_t start = g * kGroupSlots, stop = std::min(m, start + kGroupSlots);
      if (from < start) plain(start - from, &page.address[from], &page.size[from]);
      for (uint32_t i = start; i < stop; ++i)
        if (page.address[i] != 0) fn(first + i, page.Get(i));
      from = stop;
    }
    if (from < m) plain(m - from, &page.address[from], &page.size[from]);
  }
  // The first m slots of a fresh page from their bytes as read (the rest of the page stays
  // empty).
  void Fill(Page* page, const uint8_t* raw, size_t m) const;
  bool LoadPage(size_t p) const;
  // Page p, not in memory, read without being kept: valid until the next call. Unread pages
  // after it come in the same read (up to kLooseRun), for the calls that follow. Null when
  // it could not be read.
  const Page* LoosePage(size_t p) const;
  void DropLoose() const;
  // A page without links. The first pages are taken alone; after them, pages share blocks
  // of huge pages (one page fault per block instead of one per 4 KB). Its slots are empty
  // from slot `from` on; the caller sets those before it (a page read from the file).
  Page* NewPage(uint32_t from = 0) const;
  void FreePages();

  Reader read_;
  mutable std::vector<Page*> pages_;  // null: not read yet
  mutable std::vector<void*> blocks_;
  mutable size_t block_left_ = 0;  // pages still free in blocks_.back()
  // Groups of links given up when their last linked slot became plain (a removal marks a
  // slot given up, then empties it), for the next group needed. They are not freed before
  // the table is: a reader without the lock may still look at them.
  mutable std::vector<Links*> spare_links_;
  // The page LoosePage gave last, and the bytes of the pages read with it.
  mutable Page* loose_ = nullptr;
  mutable ElementBytes loose_raw_;  // grown without zeros: a read fills what it takes
  mutable size_t loose_first_ = 0, loose_end_ = 0;  // pages whose bytes are in loose_raw_
  uint32_t n_ = 0;
};

// Inline: the removals and their flush look up every slot of a large batch several times.
inline LayoutSlot SlotTable::operator[](uint32_t id) const {
  if (id >= n_) return LayoutSlot{};
  const size_t p = id / kPageSlots;
  if (!pages_[p] && !LoadPage(p)) return LayoutSlot{};
  return pages_[p]->Get(id % kPageSlots);
}

class StoreFile {
 public:
  StoreFile();
  ~StoreFile();
  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;

  void SetCache(ElementCache* cache) { cache_ = cache; }
  void SetLog(DiagLog* log) { log_ = log; }
  // A new setting writes the redo log's units into the file (as the old one asks) and
  // removes the log; the next change starts another, flushed as the new one asks.
  void SetSync(SyncMode mode);
  SyncMode sync() const { return sync_; }
  // Device flushes so far (for tests and benches), and units committed through redo logs.
  uint64_t syncs() const;
  uint64_t redo_commits() const;
  // A change goes through the redo log (see redo_log.h) at every sync setting; when the log
  // cannot be made, or a change too large for it (unflushed) leaves it, through the ordered
  // writes and flushes described above.
  // Takes effect at the next opening (for tests of either road).
  void SetRedoLog(bool on) { redo_wanted_ = on; }
  // The log's bounds (for tests): its size that starts a checkpoint, a unit's that commits it
  // where it stands or (unflushed) makes it leave the log (0: the usual ones). Take effect at
  // the next opening.
  void SetRedoLimits(uint64_t checkpoint_bytes, uint64_t unit_bytes) {
    redo_checkpoint_bytes_ = checkpoint_bytes;
    redo_unit_bytes_ = unit_bytes;
  }
  // Whether changes go through the redo log now, and where its frames end (0: no log).
  bool redo_active() const;
  uint64_t redo_log_end() const;

  // A user's operation of many changes (a move of a selection, a removal, an import, a
  // save): between BeginChanges and EndChanges (on the thread that began it; pairs nest) the
  // changes keep their own write order, so that every value is old or new at every cut, but
  // full mode puts them on the device together at EndChanges rather than each at its own
  // end. The caller reports the operation done only after EndChanges returned true; false:
  // the flush failed, or a change failed and left the store read-only.
  void BeginChanges();
  bool EndChanges();
  // The changes the redo log holds committed into the database file itself, flushed (see
  // ffWriteBack). False, error() saying why, when a change is under way or the writing failed.
  bool WriteBack();
  // Ends the operation without writing (when the database lock could not be taken): its
  // changes reach the device with the next change that flushes.
  void EndChangesUnflushed() {
    if (group_depth_ > 0 && group_thread_ == std::this_thread::get_id() && --group_depth_ == 0)
      group_thread_ = std::thread::id();
  }

  // StoreCreateFile / StoreOpenFile. On failure error() says why and no file is open.
  bool Create(qen::os::FileSystem* fs, const std::string& path);
  // read_only: the file is opened for reading only and never written (not even to remove the
  // remains of an interrupted change), for tools that look at a file.
  bool Open(qen::os::FileSystem* fs, const std::string& path, bool read_only = false);
  void Close();
  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  // False after a failed change, until the file is opened again.
  bool writable() const { return file_ != nullptr && !read_only_; }
  const std::string& error() const { return error_; }

  // flReadEl: the stored bytes of element id (all pieces in chain order) into buf[0, *len).
  // buf grows as needed, never shrinks. Warns unless silent. Bytes: std::vector<uint8_t> or
  // ElementBytes.
  template <typename Bytes>
  bool ReadEl(uint32_t id, bool silent, Bytes* buf, size_t* len);
  // flCreateEl: a new one-piece element; returns its id, 0 on failure (no free slot,
  // file limit, read-only, I/O error).
  uint32_t CreateEl(const uint8_t* bytes, size_t len);
  // flUpdateEl: rewrites element id with new stored bytes.
  bool UpdateEl(uint32_t id, const uint8_t* bytes, size_t len);
  // Adds n stored bytes at the end of element id (they take its positions length .. length +
  // n - 1 and are scrambled for them). When they fit the room at the end of a one-piece
  // element they go into it and one slot write makes them part of the element; otherwise the
  // element is rewritten whole with room to grow.
  bool AppendEl(uint32_t id, const uint8_t* bytes, size_t n);
  // Rewrites the n stored bytes at element position `at` in place (the length stays): one
  // write of at most kPatchLimit bytes inside one piece and one sector of the file, the old
  // bytes kept for a roll-back. Anything else is refused (the caller rewrites the element).
  static constexpr size_t kPatchLimit = 4096;
  // With `old_stored` (the n old bytes as stored) nothing is read for the roll-back.
  bool PatchEl(uint32_t id, uint64_t at, const uint8_t* bytes, size_t n, const uint8_t* old_stored = nullptr);
  // An element of `length` bytes that holds 4-byte little-endian entries from position `at`
  // on: the high bit of each entry indexes[i] (ascending) is set in place, after every one
  // was found to hold values[i] (high bit clear). Only one byte of each entry changes, and a
  // byte never lies across a sector's edge, so after any cut each entry is as it was or
  // marked; neighbouring entries go in one write, whose other bytes are written with what
  // they hold. Refused, nothing written, when the length differs, an entry lies outside the
  // element or holds another value; a failed write puts the old bytes back.
  bool MarkEntries(uint32_t id, uint64_t length, uint64_t at, const uint32_t* indexes, const uint32_t* values,
                   size_t n);
  // As UpdateEl; a one-piece element that gets a shorter value, of at least half its
  // piece, keeps its piece's size, the rest as room at its end. Its old place is then given
  // up by one move of the new piece into it, where a new piece of the value's own size left
  // a hole filled by moving the file's last pieces one at a time. While the redo log takes
  // the change, the value is written over the old one in its place instead.
  bool UpdateKeepingSize(uint32_t id, const uint8_t* bytes, size_t len);
  // A value in two parts: `head` as stored, then `tail` plain, scrambled for its positions as
  // it is copied (a folder's list written from the list itself, not from a copy of it).
  struct SplitValue {
    const uint8_t* head = nullptr;
    size_t head_len = 0;
    const uint8_t* tail = nullptr;
    size_t tail_len = 0;
    size_t size() const { return head_len + tail_len; }
  };
  // UpdateKeepingSize for a value in two parts. The rewrite in place through the log writes
  // it a stretch at a time from the parts; every other road takes the value whole from
  // join(), called at most once (null: the parts could not be joined, and nothing changed).
  bool UpdateKeepingSize(uint32_t id, const SplitValue& value, const std::function<const uint8_t*()>& join);
  // A list with its count near the start grows by n bytes (as AppendEl), then the pn bytes at
  // element position `at` are rewritten in place (as PatchEl with old_stored): each cut
  // leaves the old value, the value grown past the old count, or the new one. A record
  // filed in a folder: when the bytes fit the room at the end of a one-piece list, the new
  // element waiting for its slot (made in the same operation) and the list go to the device
  // with one flush before their slots and the count, which then need none of their own (the
  // filing note redoes the slots after a cut); otherwise as AppendEl then PatchEl.
  bool AppendPatched(uint32_t id, const uint8_t* bytes, size_t n, uint64_t at, const uint8_t* patch, size_t pn,
                     const uint8_t* old_stored);
  // The element's length in bytes, from its slots; false when id is no element.
  bool ElLength(uint32_t id, uint64_t* len);
  // The first min(n, length) stored bytes of element id into out, its whole length into *len.
  bool ReadElStart(uint32_t id, size_t n, std::vector<uint8_t>* out, uint64_t* len);
  // The stored bytes of element id from position `from`, at most n of them (fewer where the
  // element ends), into out; its whole length into *len. Reads only the pieces that hold them.
  bool ReadElRange(uint32_t id, uint64_t from, size_t n, std::vector<uint8_t>* out, uint64_t* len);
  // The same into out (room for min(n, length - from) bytes), *copied bytes of it.
  bool ReadElRangeInto(uint32_t id, uint64_t from, size_t n, uint8_t* out, size_t* copied, uint64_t* len);
  // flDeleteEl for a first piece (a continuation piece's id is refused with a warning).
  bool DeleteEl(uint32_t id);
  // CheckLayoutSpace: at least kMinFreeIds unused slots beyond next id.
  bool CheckLayoutSpace();
  // As CheckLayoutSpace, with room for `extra` more ids as well (one growth of as many
  // steps as needed).
  bool ReserveIds(uint64_t extra);
  // n new one-piece elements from the bytes given back to back (lens[i] each), with the ids
  // next_id() ... next_id() + n - 1 in order; ReserveIds(n) first. Each element's bytes are
  // copied into the piece and then handed to store(bytes, length, id), which turns them
  // into their stored form in place. *first_id = the first id, 0 on failure (then the
  // elements whose slots the file holds are whole, the others are not there: slot() tells
  // which).
  using StoreForm = std::function<void(uint8_t* bytes, size_t len, uint32_t id)>;
  bool CreateEls(const uint8_t* bytes, const size_t* lens, size_t n, const StoreForm& store, uint32_t* first_id);
  // Removes the elements in the order given, each exactly as DeleteEl would, so that the
  // file ends byte for byte as after DeleteEl of each; but the changes are gathered in memory
  // and written once per batch, in an order that keeps every other element whole and the
  // file repairable at every write: the removed elements are given up first, then the moved
  // bytes are written, then the slots (continuation pieces before the pieces that point at
  // them), and the file is cut once. As with DeleteEl, an element is removed once its first
  // slot no longer makes it one. (*done)[i]: 1 removed, 0 refused or not reached, 2 given
  // up when a write failed (removed if the reloaded table no longer makes it an element).
  // False when an id was refused or a write failed.
  // With free, the removals run in an order chosen here (each id listed in free_order, when
  // given, as it is taken): whenever the file's last piece belongs to an element still to go, that
  // element next, since its removal is a cut; otherwise the one lying lowest in the file,
  // whose hole the end of the file then fills. So the pieces that stay behind the removed
  // ones move down once, and most removals only shorten the file.
  // The one exception to "exactly as DeleteEl": in the free order, when the lowest element
  // is followed in the file by other one-piece elements still to go and the file's last piece
  // belongs to a kept element far larger than its hole (a folder's list), they go together
  // as one hole, which takes one tail of that piece instead of one per element (a large
  // list would otherwise end in a piece per removed record, and its own removal then moves
  // each of them). The file then holds the same elements and ends at the same length, in
  // another layout.
  bool DeleteEls(const uint32_t* ids, size_t n, std::vector<uint8_t>* done, bool free = false,
                 std::vector<uint32_t>* free_order = nullptr);

  bool ReadHead(uint8_t head[kHeadBlockSize]);
  bool WriteHead(const uint8_t head[kHeadBlockSize]);
  bool NoteKnownEmpty(uint32_t id);  // ffProSetEmptyID

  uint32_t slot_count() const { return info_[0]; }
  uint32_t spare() const { return info_[1]; }
  uint32_t next_id() const { return info_[2]; }
  uint32_t known_empty_count() const { return info_[kKnownEmptyCountWord]; }
  const std::array<uint32_t, kInfoWords>& info() const { return info_; }
  LayoutSlot slot(uint32_t id) const { return id < slots_.size() ? slots_[id] : LayoutSlot{}; }
  // A large file is opened without reading its layout table or checking it for the remains
  // of an interrupted change; that check (and the repair) runs before the first change, or
  // before a whole-file check or copy. A file that was not closed cleanly is walked whole
  // then; in one closed cleanly, which holds no remains, the head is checked against the
  // file's two ends and each part of the table as it is first read from then on, so that a
  // change costs what it touches. Afterwards the whole table is in memory, so that readers
  // that run without the database lock never read a part of it from the file (unless
  // SetKeepTableWhole(false) said there are none).
  // False when it could not run.
  bool EnsureRepaired();
  uint64_t file_size() const { return file_size_; }
  // Moves on with every change begun and every closing (read without the lock: see
  // ffProGetChangeCount).
  uint32_t changes() const { return changes_.load(std::memory_order_acquire); }
  // The changes the calling thread began, of any store: set against changes(), whether a
  // change came from elsewhere (another thread, a closing, a change undone after a failure:
  // those move changes() alone).
  static uint32_t thread_changes() { return thread_changes_; }
  uint64_t table_end() const { return uint64_t{kTableOffset} + uint64_t{kSlotSize} * info_[0]; }

  // Cuts off the unused tail that removals leave on disk for a while (see TruncateTo).
  bool FlushTail();
  void SetTailLimit(uint64_t bytes) { tail_limit_ = bytes; }
  // Growth as older builds wrote it (two pieces), for tests of files that hold chains.
  void SetGrowthInPieces(bool on) { grow_in_pieces_ = on; }
  // Removals cut a small last piece in two, as older builds did, for tests of such files.
  void SetCutSmallPieces(bool on) { cut_small_pieces_ = on; }
  // The stretch in which a value given in two parts is written in place (for tests; 0: the
  // usual one).
  void SetSplitStretch(size_t bytes) { split_stretch_ = bytes ? bytes : kSplitStretch; }
  // Tables of more slots than this are read when needed (see EnsureRepaired).
  void SetEagerSlots(uint32_t slots) { eager_slots_ = slots; }
  // Off: the check before the first change reads the parts of a large table that nothing
  // has needed yet without keeping them, for a process whose readers all hold the database
  // lock (a command-line tool, the program itself); the parts a change needs are read then.
  void SetKeepTableWhole(bool on) { keep_table_ = on; }
  // While the file is served to other copies (the share's threads read it), the table is
  // kept whole whatever SetKeepTableWhole said: on, after a check that ran without keeping
  // it, reads the rest of it now (before the serving thread starts), and a check that runs
  // while served keeps what it reads. Calls pair; off may come from the serving thread.
  void SetServed(bool on);

  // The slots of ids first_id ... last_id read into the table ahead of a walk over them
  // (neighbouring parts in one read rather than one read each when first needed). A part
  // that cannot be read is left to be read when needed.
  void ReadSlotsAhead(uint32_t first_id, uint32_t last_id) {
    if (file_) slots_.LoadSpan(first_id, last_id);
  }
  // The table's pages given (ascending numbers), each kept, none between them.
  void ReadSlotPagesAhead(const std::vector<uint32_t>& pages) {
    if (file_) slots_.LoadPages(pages);
  }
  // The slots of ids first_id ... first_id + count - 1 into out, as slot() gives them, without
  // keeping the parts of the table read for them (see SlotTable::CopySpan).
  bool CopySlots(uint32_t first_id, uint32_t count, LayoutSlot* out) const {
    return file_ != nullptr && slots_.CopySpan(first_id, count, out);
  }
  // The slot of element id when the element is one sound piece, else an empty slot: a walk
  // reads a large element of one piece a part at a time from there (ReadBytes).
  LayoutSlot single_piece(uint32_t id) const {
    const LayoutSlot s = slot(id);
    return SinglePiece(s) ? s : LayoutSlot{};
  }
  // Parts of the layout table in memory (for tests).
  size_t slot_pages_loaded() const { return slots_.pages_loaded(); }
  // Raw reads for maintenance (framing walk, copies, type word). Reports failures.
  bool ReadBytes(uint64_t offset, void* data, size_t n);

  // Whole-store consistency check: framing from the end, every slot against the pieces,
  // chains, bookkeeping. Appends one line per problem; true when there is none.
  bool Verify(std::vector<std::string>* problems);

 private:
  class Op;
  friend class Op;

  bool Load();  // info block and size from the file; the table is read when needed
  // Ordering for power loss: called before each write or cut; meta: the write is of the
  // head, the info block or the layout table (or a cut).
  // A write of the bookkeeping words (next id, known-empty ids) names no bytes: it need not
  // wait for earlier slot writes, nor they for it (a next id that a crash left behind a
  // used slot is moved on when the file is next opened for changes).
  enum class WriteKind { kData, kMeta, kBook };
  WriteKind KindOf(uint64_t offset) const;
  bool OrderBefore(WriteKind kind);
  bool OrderBefore(bool meta) { return OrderBefore(meta ? WriteKind::kMeta : WriteKind::kData); }
  void Written(WriteKind kind) {
    if (batch_old_slots_) return;
    (kind == WriteKind::kData ? unsynced_data_ : kind == WriteKind::kMeta ? unsynced_meta_ : unsynced_book_) = true;
  }
  void Written(bool meta) { Written(meta ? WriteKind::kMeta : WriteKind::kData); }
  bool Flush();  // everything written so far to the device
  // While one lives, writes of the layout table wait for the pieces' bytes written before
  // them, not for each other (slots that each point at bytes already on the device).
  class MetaInAnyOrder {
   public:
    explicit MetaInAnyOrder(StoreFile* f) : f_(f) { f_->meta_any_order_ = true; }
    ~MetaInAnyOrder() { f_->meta_any_order_ = false; }
    MetaInAnyOrder(const MetaInAnyOrder&) = delete;
    MetaInAnyOrder& operator=(const MetaInAnyOrder&) = delete;

   private:
    StoreFile* f_;
  };
  bool meta_any_order_ = false;
  bool MarkChangesOpen();
  // The end of a top-level change in full mode: on the device before it is reported done.
  bool Settle(bool ok);
  bool ReadTable(uint32_t first, uint32_t count, uint8_t* out);
  bool ReadRaw(uint64_t offset, void* data, size_t n);
  bool ReadU32(uint64_t offset, uint32_t* v);
  void Fail(const qen::os::Status& s, const char* doing);
  bool Write(uint64_t offset, const void* data, size_t n);
  bool WriteU32(uint64_t offset, uint32_t v);
  bool WriteInfoWord(uint32_t word, uint32_t value);
  bool WriteSlot(uint32_t id, const LayoutSlot& s);
  bool WriteSlots(uint32_t first, const LayoutSlot* s, size_t n);
  // Writes whole slots into the layout table so that none is ever half old and half new on
  // the device (see the note on slots across a sector's edge).
  bool WriteTable(uint64_t offset, const uint8_t* data, size_t n);
  // The slot note names slot id with the value `slot` (20 bytes as stored).
  bool WriteSlotNote(uint32_t id, const uint8_t* slot);
  // Takes in the slot note (the head block's bytes 16-47); after an interrupted change, its
  // slot goes into the table in memory (redo_note_: and is to be written to the file).
  void LoadSlotNote(const uint8_t* note);
  bool note_valid_ = false;    // the file's slot note names note_id_ with its latest value
  uint32_t note_id_ = 0;
  bool note_in_file_ = false;  // the head block holds a note (valid or left by another program)
  bool redo_note_ = false;
  // The filing note (see AppendPatched) takes the slot note's place: [u32 mark][u32 new
  // element's id, 0 for none][u32 its address][u32 its size][u32 list id][u32 the list's new
  // room][u32 bytes added][u32 check over the note, the new element's piece and the added
  // bytes]. After an interrupted change it redoes the slots whose bytes it finds whole.
  bool FileInOneFlush(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t n, uint64_t at,
                      const uint8_t* patch, size_t pn, const uint8_t* old_stored, bool* tried);
  bool WriteFilingNoteFor(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t n, uint32_t made_id,
                          const LayoutSlot& made);
  void LoadFilingNote(const uint8_t* note);
  void LoadPatchNote(const uint8_t* note);
  bool PatchAcrossEdge(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t lo, size_t hi, bool* tried);
  std::vector<uint8_t> redo_patch_;  // bytes the patch note rewrites at redo_patch_at_
  uint64_t redo_patch_at_ = 0;
  std::vector<uint32_t> redo_slots_;  // slots the filing note put into the table, to be written
  bool filing_note_loaded_ = false;   // the file held a filing note when it was opened
  // The filing note is cleared by the first write after the slots it redoes are on the device
  // (clear_filing_note_: at the next flush; filing_note_stale_: from then on); until that
  // clearing is on the device, a slot write waits for it.
  bool clear_filing_note_ = false, filing_note_stale_ = false, unsynced_note_ = false;
  bool ClearStaleFilingNote();
  bool WriteFilingNote(const uint8_t* note);
  bool order_free_ = false;  // writes need no order among themselves (the filing note's slots)
  bool TruncateTo(uint64_t size);
  // The file cut at `size` on disk now, ordered as a write that names other bytes; a failure
  // is reported and leaves disk_size_ as it was.
  bool CutOnDisk(uint64_t size);
  // n bytes at offset written now, after what they must follow (KindOf); a failure is
  // reported. The lengths in memory are the caller's to keep.
  bool WriteOrdered(uint64_t offset, const void* data, size_t n);
  bool CopyRange(uint64_t from, uint64_t to, uint64_t n);
  bool SlotPlausible(const LayoutSlot& s) const;
  // A sound element of one piece (false for an empty slot and beyond the table).
  bool SinglePiece(const LayoutSlot& s) const {
    return !s.empty() && s.previous == 0 && s.next == 0 && SlotPlausible(s);
  }
  uint32_t TakeNextId();
  uint32_t TakeSpareId();
  uint32_t AppendPiece(const uint8_t* bytes, size_t len, uint32_t previous);
  bool DeleteChain(uint32_t id);
  bool GiveUpContinuations(uint32_t first);
  bool ChainOk(uint32_t id, const char* what);
  // The first piece of an element that may be rewritten now: the file is writable, the id
  // names a stored element's first piece and its chain is sound (each refusal says why).
  bool UpdatableHead(uint32_t id, LayoutSlot* head);
  bool AddKnownEmpty(uint32_t id);
  // The file's last piece as the caller still holds its bytes (a value just written there by
  // WritePiece): a removal that moves it writes it from them rather than reading it back.
  struct KnownPiece {
    uint32_t id = 0;
    uint64_t at = 0;
    const uint8_t* data = nullptr;
    uint64_t n = 0;
    uint64_t room = 0;
  };
  bool RemovePiece(uint32_t id, const KnownPiece* last = nullptr);
  // Copies the `whole` bytes at la (piece l, or a run of pieces ending with it) to `to`; from
  // the caller's bytes when `known` is exactly piece l there.
  bool MovePiece(uint32_t l, uint64_t la, uint64_t whole, uint64_t to, const KnownPiece* known);
  bool UpdateInPlace(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len);
  // A rewrite of the same length whose changed bytes all lie in one sector of the file: those
  // bytes alone, in place, in one write (the rest of the value stays as it is). False with
  // *tried unset when it does not apply (nothing written).
  bool UpdateChangedInPlace(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len, bool* tried);
  bool UpdateElsewhere(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len, uint64_t room = 0);
  bool WritePiece(uint64_t at, uint32_t pid, const uint8_t* data, uint64_t n, uint64_t room);
  bool WriteZeros(uint64_t at, uint64_t n);
  bool ShortenThroughLog(uint32_t id, const LayoutSlot& head, const SplitValue& value, bool* tried);
  bool WriteSplit(uint64_t at, const SplitValue& value);
  bool UpdateGrow(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len);
  // room: zero bytes kept at the end of the new piece, for later growth in place.
  bool UpdateWhole(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len, uint64_t room = 0);
  bool GrowInRoom(uint32_t id, const LayoutSlot& head, const uint8_t* tail, size_t n);
  bool StartsWithStored(uint32_t id, const LayoutSlot& head, const uint8_t* bytes);
  // Room left in the file for a growth of an element to `len` bytes.
  uint64_t RoomFor(uint64_t len, uint64_t least) const;
  // Unused room that holds bytes (as a growth cut short leaves it) is zeroed again.
  bool ClearRooms(bool write, bool* found);
  bool FillHoleBelow(uint32_t d, uint64_t* gap);
  bool AbsorbHole(uint32_t d, const LayoutSlot& ds, uint32_t first_previous, bool* done);
  // Whether the hole of a removed piece of s bytes (between its ids), below the file's last
  // piece ls, is given as room to the piece before it rather than filled from the end.
  bool HoleBecomesRoom(uint64_t s, const LayoutSlot& ls) const;
  bool GatherRunBelow(uint32_t l, const LayoutSlot& ls, uint32_t d, uint64_t a, uint64_t s, bool alone,
                      uint64_t* start, uint64_t* whole);
  bool PlaceRun(uint64_t start, uint64_t to);
  bool MoveTailIntoHole(uint32_t l, const LayoutSlot& ls, uint32_t d, const LayoutSlot& ds, uint64_t a, uint64_t s);
  // The removed piece d (slot ds) given up before its place is reused: its slot names no place,
  // and its previous is first_previous (itself for a first piece: no element's).
  bool GiveUpHole(uint32_t d, const LayoutSlot& ds, uint32_t first_previous);
  // Piece l (whole at ls) copied into a hole of s bytes at a, with ls.size < s <= ls.size + 8
  // (no piece fits the rest): the extra bytes become its room, zero, its trailing id after
  // them. *nl gets l's slot there, for the caller to write once the copy is whole.
  bool CopyIntoLargerHole(uint32_t l, const LayoutSlot& ls, uint64_t a, uint64_t s, LayoutSlot* nl);
  bool WriteUndoable(uint64_t offset, const void* data, size_t n, const uint8_t* known_old = nullptr);
  void RollBack();
  void ClearUndo();
  bool NeedsRepair() const;
  // What the file holds besides its elements: nothing, free space only (a tail, holes), or
  // slots of pieces that belong to no element (or chains that do not link back).
  // kDamaged: pieces that belong to no element, some of which no change can have left.
  enum class RemainsKind { kNone, kFreeSpace, kSlots, kDamaged };
  RemainsKind Remains() const;
  uint32_t HighestUsedId() const;
  bool NextIdLags() const;
  std::string RemainsUnproven(RemainsKind remains) const;
  uint64_t UnnamedBytes() const;
  bool Repair();
  bool LastPiece(uint32_t* id);
  void Refuse(const std::string& why);
  void DropCached(uint32_t id);
  void NoteRange(uint32_t id, uint64_t length, uint64_t from, const uint8_t* stored, size_t n);
  bool NotedRange(uint32_t id, uint64_t length, uint64_t from, uint64_t to, uint8_t* out) const;
  void ForgetRanges();
  void Log(const std::string& line);
  bool LogOn() const;
  class BatchFile;
  class RemovalOrder;
  friend class RemovalOrder;
  // Removes the one-piece elements d and `more` (whose pieces follow d's back to back, in
  // that order) as one hole: their slots are emptied, d's takes in their places, and the
  // hole is filled as d's own would be. Only within a batch of removals.
  bool RemoveGathered(uint32_t d, const std::vector<uint32_t>& more);
  // Removes the one-piece elements `more`, whose pieces follow piece q's back to back, in
  // that order, each hole given to q as room as a single removal would give it: how many
  // went (the first that would be handled otherwise stops the run). Only within a batch.
  size_t AbsorbFollowing(uint32_t q, const std::vector<uint32_t>& more);
  bool LastPieceQuietly(uint32_t* id);
  uint32_t FirstPieceOf(uint32_t id) const;
  // The first value of each slot a batch changes (as the file still holds it). Every change
  // of the layout table goes through WriteSlot or WriteSlots, which in a batch note the slot
  // here and change it in memory only, so the ids noted are exactly the slots the batch
  // changed, and the flush writes them from memory.
  class OldSlots {
   public:
    // Forgets what was noted (the memory stays for the next batch).
    void Reset();
    void Note(uint32_t id, const LayoutSlot& s) {
      const size_t p = id >> kPageShift;
      if (p >= pages_.size() || !pages_[p]) AddPage(p);
      uint32_t& at = pages_[p][id & kPageMask];
      if (at) return;
      list_.emplace_back(id, s);
      at = static_cast<uint32_t>(list_.size());
    }
    bool Find(uint32_t id, LayoutSlot* out) const {
      const uint32_t at = At(id);
      if (!at) return false;
      *out = list_[at - 1].second;
      return true;
    }
    bool Has(uint32_t id) const { return At(id) != 0; }
    // The ids the pages made so far reach up to; Clear gives their memory back.
    size_t span() const { return pages_.size() << kPageShift; }
    void Clear() {
      pages_.clear();
      list_.clear();
    }
    // The ids noted, in ascending order.
    void Ids(std::vector<uint32_t>* out) const;

   private:
    // Places by id in pages of 64 ids, made when an id of theirs is first noted: a batch of
    // a few removals spread over a large file touches a few small pages, not a table of
    // every id (fresh memory costs more than the removals).
    static constexpr unsigned kPageShift = 6;
    static constexpr uint32_t kPageMask = (uint32_t{1} << kPageShift) - 1;
    uint32_t At(uint32_t id) const {
      const size_t p = id >> kPageShift;
      return p < pages_.size() && pages_[p] ? pages_[p][id & kPageMask] : 0;
    }
    void AddPage(size_t p);
    std::vector<std::unique_ptr<uint32_t[]>> pages_;  // per id: its place in list_ plus one; 0 not noted
    std::vector<std::pair<uint32_t, LayoutSlot>> list_;
  };
  // Memory a batch of removals reuses from one batch to the next, and from one call of
  // DeleteEls to the next (within bounds): fresh memory costs more than a small batch.
  struct BatchScratch;
  struct BatchScratchFree {
    void operator()(BatchScratch* s) const;
  };
  // old_slots: each slot the batch changed, as it was before (as the file still holds it).
  bool FlushBatch(BatchFile& batch, const std::vector<uint32_t>& gone, const OldSlots& old_slots,
                  BatchScratch& scratch);

  // The redo log (the file_ it wraps), which changes go through.
  RedoFile* redo_ = nullptr;
  bool redo_wanted_ = true;
  bool redo_blocked_ = false;
  bool repairing_ = false;  // the remains of an interrupted session going (see EnsureRepaired)  // a log of another file lies where ours would: the ordered road
  uint64_t redo_checkpoint_bytes_ = 0, redo_unit_bytes_ = 0;
  uint64_t redo_flushes_done_ = 0;  // flushes of logs closed since
  uint64_t redo_commits_done_ = 0;  // units committed in logs closed since
  uint32_t mark_token_ = 0;  // the changes-open word this opening wrote (0: none yet)
  // Opens a unit of the log for a change (starting the log at the first one).
  bool BeginUnit();
  // Ends it: committed (one flush) or, after a failure, forgotten.
  bool EndUnit(bool ok);
  // Takes in the units a log beside the file holds, before the file is read.
  bool RecoverLog(qen::os::FileSystem* fs, qen::os::File* f, const std::string& path);
  // Writes the log's units into the file and removes it (at close, and leaving full mode);
  // length: see RedoFile::Finish. Returns whether the file is on the device.
  bool FinishLog(uint64_t length = UINT64_MAX);

  qen::os::FileSystem* fs_ = nullptr;
  std::unique_ptr<qen::os::File> file_;
  std::string path_;
  std::array<uint32_t, kInfoWords> info_{};
  SlotTable slots_;
  bool repaired_ = true;  // the check for the remains of an interrupted change has run
  bool keep_table_ = true;  // the whole layout table stays in memory after the check
  std::atomic<int> served_{0};  // SetServed(true) without its SetServed(false)
  bool KeepTableWhole() const { return keep_table_ || served_.load(std::memory_order_acquire) > 0; }
  uint32_t eager_slots_ = kEagerTableSlots;  // up to this table size, open reads and checks it at once
  uint64_t file_size_ = 0;  // the store's length: the end of its last piece
  uint64_t disk_size_ = 0;  // the file's length on disk (file_size_ plus an unused tail)
  uint64_t tail_limit_ = kDefaultTailLimit;
  bool grow_in_pieces_ = false;
  bool cut_small_pieces_ = false;
  // As large as a write the redo log takes to its file at once rather than through memory:
  // the stretch is memory the write adds, and each costs the log a compare with the bytes it
  // goes over until most of them are seen to change.
  static constexpr size_t kSplitStretch = size_t{256} << 10;
  size_t split_stretch_ = kSplitStretch;
  bool read_only_ = false;
  bool opened_read_only_ = false;  // opened for reading: nothing is ever written
  bool changes_open_ = false;      // the changes-open mark is set in the file
  SyncMode sync_ = SyncMode::kFull;
  // Within a user's operation (full or normal mode), the slot of a new element (its bytes
  // written at the end of the file, where no slot named anything) waits in memory until the
  // next write that is not such bytes: a slot, a cut, a rewrite in place. A slot that makes a
  // new element names nothing another write depends on, so the slots of an operation's new
  // elements go with the next slot write instead of each costing two flushes of its own; a
  // rewrite in place (which may name the new element) waits until they are on the device.
  std::vector<std::pair<uint32_t, LayoutSlot>> pending_slots_;
  bool writing_pending_ = false;
  bool DeferNewSlots() const;
  // Writes the waiting slots. before_meta: a slot write or a cut follows, which need not wait
  // for them; otherwise the next write waits until they are on the device.
  bool WritePendingSlots(bool before_meta);
  std::atomic<int> group_depth_{0};     // BeginChanges without their EndChanges
  std::thread::id group_thread_;        // the thread whose changes wait for EndChanges
  bool group_started_read_only_ = false;
  bool unsynced_data_ = false, unsynced_meta_ = false, unsynced_book_ = false;
  uint64_t syncs_ = 0;
  std::string error_;
  ElementCache* cache_ = nullptr;
  DiagLog* log_ = nullptr;
  // While a batch of removals runs in memory: the first value each changed slot had.
  OldSlots* batch_old_slots_ = nullptr;
  std::unique_ptr<BatchScratch, BatchScratchFree> batch_scratch_;
  // The id in the file's last four bytes as a batch last read it, until the next write.
  struct LastSeen {
    uint64_t size = 0;  // file_size_ when it was read
    uint32_t id = 0;
    bool valid = false;
  } last_seen_;
  std::vector<uint8_t> copy_buf_;  // CopyRange's buffer
  std::vector<uint8_t> table_now_, table_pass_;  // WriteTable's buffers
  std::vector<std::pair<uint32_t, LayoutSlot>> fill_run_;  // pieces a removal or growth moves at once

  // Operation scope: one report per top-level operation; a failure inside a change
  // makes the store read-only and reloads the in-memory state at the end.
  int op_depth_ = 0;
  std::atomic<uint32_t> changes_{0};
  static inline thread_local uint32_t thread_changes_ = 0;
  bool op_mutating_ = false;
  bool op_reported_ = false;
  bool op_failed_io_ = false;
  bool op_wrote_table_ = false;  // the top-level operation has written slots

  // A large table of a file closed cleanly is checked a part at a time, as each is first
  // read once changes may build on it (see CheckTablePart), not walked whole before the
  // first change: a change builds only on the slots it reads and the room it takes.
  bool page_checks_ = false;
  bool damage_told_ = false;  // the damage those checks found was reported
  bool damage_in_op_ = false;  // the top-level change was stopped by damage they found
  uint64_t commits_at_mark_ = 0;  // units committed when this opening set the mark
  void UnmarkAfterDamage();
  std::string HeadDisagrees();
  template <class Near>
  std::string SlotDamage(uint32_t id, const LayoutSlot& s, Near&& near) const;
  bool CheckTablePart(uint32_t first, uint32_t count, const uint8_t* raw);
  bool CheckTableInMemory();
  void TableDamaged(const std::string& why);

  std::vector<uint8_t> scratch_;
  // A hole given to the piece below it as room, kept from call to call: a folder's delete
  // gives one for each record.
  std::vector<uint8_t> hole_bytes_;
  struct UndoEntry {
    uint64_t offset;
    size_t at;  // in undo_bytes_
    size_t n;
    bool valid;
    bool plain;  // element bytes from position 0 as the program sees them (from the cache)
  };
  std::vector<UndoEntry> undo_;
  std::vector<uint8_t> undo_bytes_;
  std::vector<uint8_t> cached_old_;  // the stored bytes of the element being rewritten, from the cache
  // Ranges of one element as ReadElRangeInto last read them (stored bytes, by element
  // position): a marking of its entries that follows checks them there instead of reading
  // each entry again. Kept while the element is not changed (its cache entry would be
  // dropped), small windows only, up to kMemoBytes.
  struct NotedSpan {
    uint64_t from;  // element position
    size_t at, n;   // in noted_bytes_
  };
  uint32_t noted_id_ = 0;
  uint64_t noted_length_ = 0;
  mutable std::vector<NotedSpan> noted_spans_;  // in the order read until a look-up sorts them
  mutable bool noted_sorted_ = true;
  std::vector<uint8_t> noted_bytes_;
  bool have_cached_old_ = false;
};

// Little-endian helpers.
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace vaultrin

#endif
