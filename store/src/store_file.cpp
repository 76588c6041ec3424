// The store file opened, created and closed; elements read, and new elements added at the
// end of the file; the raw reads and writes that every change goes through.
// What holds: the info words and the layout table in memory equal the file's after every
// write that succeeded, and are read from the file again after a failure (the error policy
// in store_file.h); a new element's pieces are whole at the end of the file before the slot
// write that makes it an element.
#include "store_file.h"

#include <algorithm>
#include <cstring>

#include "diag_log.h"
#include "element_cache.h"
#include "messages.h"
#include "platform/os/file.h"
#include "redo_log.h"
#include "scramble.h"
#include "store_file_detail.h"
#include "store_file_op.h"

namespace vaultrin {

using namespace store_file_detail;

StoreFile::StoreFile()
    : slots_([this](uint32_t first, uint32_t count, uint8_t* out) { return ReadTable(first, count, out); }) {}
StoreFile::~StoreFile() = default;

// A part of the layout table from the file. A failure is reported as any failed read; inside
// a change it leaves the store read-only, so nothing is written on the strength of a slot
// that could not be read.
bool StoreFile::ReadTable(uint32_t first, uint32_t count, uint8_t* out) {
  Op op(this, false);
  if (!ReadRaw(kTableOffset + uint64_t{kSlotSize} * first, out, size_t{count} * kSlotSize)) return false;
  return !page_checks_ || CheckTablePart(first, count, out);
}

void StoreFile::Log(const std::string& line) {
  if (log_ && log_->on()) log_->Line(line);
}

bool StoreFile::LogOn() const { return log_ && log_->on(); }

void StoreFile::DropCached(uint32_t id) {
  if (cache_) cache_->Drop(id);
  if (id == noted_id_) ForgetRanges();
}

void StoreFile::ForgetRanges() {
  noted_id_ = 0;
  noted_length_ = 0;
  noted_spans_.clear();
  noted_sorted_ = true;
  noted_bytes_.clear();
}

// A window of a long element read to find its entries (a folder's list, a window for each
// record of a selection spread over it): a marking of the entries found checks them against
// these bytes. Larger reads and more than kMemoBytes are not kept.
void StoreFile::NoteRange(uint32_t id, uint64_t length, uint64_t from, const uint8_t* stored, size_t n) {
  constexpr size_t kMemoWindow = 4096, kMemoBytes = size_t{1} << 20;
  if (n == 0 || n > kMemoWindow || id == 0) return;
  if (id != noted_id_ || length != noted_length_) {
    ForgetRanges();
    noted_id_ = id;
    noted_length_ = length;
  }
  if (noted_bytes_.size() + n > kMemoBytes) return;
  // Room for all at once, taken from the system untouched: only what is noted costs memory.
  if (noted_bytes_.capacity() < kMemoBytes) noted_bytes_.reserve(kMemoBytes);
  if (!noted_spans_.empty() && from < noted_spans_.back().from) noted_sorted_ = false;
  noted_spans_.push_back(NotedSpan{from, noted_bytes_.size(), n});
  noted_bytes_.insert(noted_bytes_.end(), stored, stored + n);
}

bool StoreFile::NotedRange(uint32_t id, uint64_t length, uint64_t from, uint64_t to, uint8_t* out) const {
  if (id == 0 || id != noted_id_ || length != noted_length_ || noted_spans_.empty()) return false;
  const auto by_from = [](const NotedSpan& a, const NotedSpan& b) { return a.from < b.from; };
  if (!noted_sorted_) {
    std::stable_sort(noted_spans_.begin(), noted_spans_.end(), by_from);
    noted_sorted_ = true;
  }
  // The spans that begin at or before `from`: any that reaches `to` holds the bytes (spans
  // read at different times hold the same bytes where they overlap).
  auto it = std::upper_bound(noted_spans_.begin(), noted_spans_.end(), NotedSpan{from, 0, 0}, by_from);
  for (int tries = 0; it != noted_spans_.begin() && tries < 4; ++tries) {
    --it;
    if (it->from + it->n >= to) {
      std::memcpy(out, noted_bytes_.data() + it->at + (from - it->from), static_cast<size_t>(to - from));
      return true;
    }
  }
  return false;
}

void StoreFile::Fail(const qen::os::Status& s, const char* doing) {
  op_failed_io_ = true;
  ForgetRanges();
  if (op_mutating_) read_only_ = true;
  error_ = s.message();
  if (op_reported_) return;
  op_reported_ = true;
  if (op_mutating_) {
    Warn(Format("The database file could not be %s (%s). The file stays read-only until it is opened "
                "again; every element keeps its old value unless the change was reported as saved.",
                doing, s.message().c_str()));
  } else {
    Warn(Format("The database file could not be %s (%s). The operation was cancelled.", doing,
                s.message().c_str()));
  }
}

void StoreFile::Refuse(const std::string& why) {
  error_ = why;
  if (op_reported_) return;
  op_reported_ = true;
  Warn(why);
}

bool StoreFile::Load() {
  pending_slots_.clear();  // the state is the file's from here on
  uint64_t size = 0;
  qen::os::Status s = file_->Size(&size);
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  if (size < kTableOffset) {
    error_ = "The file is not a database file: it is too short.";
    return false;
  }
  // The slot note in the head block and the StoreInfoBlock, in one read.
  uint8_t head_and_info[kTableOffset - kNoteOffset];
  s = file_->ReadAt(kNoteOffset, head_and_info, sizeof head_and_info);
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  const uint8_t* raw = head_and_info + (kInfoOffset - kNoteOffset);
  std::array<uint32_t, kInfoWords> info;
  for (uint32_t w = 0; w < kInfoWords; ++w) info[w] = LoadU32(raw + 4 * w);
  const uint64_t end = uint64_t{kTableOffset} + uint64_t{kSlotSize} * info[0] + info[1];
  if (end > size) {
    error_ = "The file is not a database file, or its layout table is damaged.";
    return false;
  }
  // Every database has a layout table from its creation on (element 0 is in it). A head
  // without one, before bytes that it would have to name, is damaged: taken as it reads, the
  // whole file past the head would be free space for a repair to cut.
  if (info[0] == 0) {
    error_ = Format("The database file is damaged: its head says it has no layout table, yet %llu bytes follow "
                    "the head. Nothing in the file was changed or removed. Keep the file as it is and make a copy "
                    "of it before anything else, then open the latest backup of the database; the elements are "
                    "still in the damaged file for a repair to take out.",
                    static_cast<unsigned long long>(size - kTableOffset));
    return false;
  }
  // A small table is read whole at once; a large one a page at a time when needed.
  std::vector<LayoutSlot> slots;
  if (info[0] <= eager_slots_) {
    slots.resize(info[0]);
    std::vector<uint8_t> chunk;
    const uint32_t per_chunk = static_cast<uint32_t>(kCopyChunk / kSlotSize);
    for (uint32_t first = 0; first < info[0]; first += per_chunk) {
      uint32_t n = std::min(per_chunk, info[0] - first);
      chunk.resize(size_t{n} * kSlotSize);
      s = file_->ReadAt(kTableOffset + uint64_t{kSlotSize} * first, chunk.data(), chunk.size());
      if (!s.ok()) {
        error_ = s.message();
        return false;
      }
      for (uint32_t i = 0; i < n; ++i) slots[first + i] = DecodeSlot(chunk.data() + size_t{i} * kSlotSize);
    }
  }
  info_ = info;
  changes_open_ = info[kChangesOpenWord] != 0;
  slots_.Reset(info[0], true);
  if (info[0] <= eager_slots_) slots_.Assign(slots);
  file_size_ = disk_size_ = size;
  LoadSlotNote(head_and_info);
  return true;
}

bool StoreFile::Create(qen::os::FileSystem* fs, const std::string& path) {
  Close();
  std::unique_ptr<qen::os::File> f;
  qen::os::Status s = fs->Open(path, qen::os::OpenMode::kCreate, &f);
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  // The new-file content: zero head, info block {256 slots, spare 0, next id 1}, an empty
  // table but for slot 0, and element 0 as the single unscrambled byte "d".
  const uint32_t piece0 = kTableOffset + kSlotSize * kNewFileSlots;  // 9,384
  std::vector<uint8_t> content(piece0 + 9, 0);
  StoreU32(content.data() + kInfoOffset, kNewFileSlots);
  StoreU32(content.data() + kInfoOffset + 8, 1);
  const LayoutSlot slot0{piece0, 1, 0, 0, 0};
  EncodeSlot(slot0, content.data() + kTableOffset);
  content[piece0 + 4] = 'd';
  s = f->WriteAt(0, content.data(), content.size());
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  fs_ = fs;
  redo_blocked_ = false;
  if (redo_wanted_) {
    auto logged = std::make_unique<RedoFile>(std::move(f), fs, path + kRedoSuffix);
    redo_ = logged.get();
    f = std::move(logged);
  }
  file_ = std::move(f);
  path_ = path;
  read_only_ = opened_read_only_ = false;
  changes_open_ = false;
  note_valid_ = note_in_file_ = redo_note_ = false;
  unsynced_data_ = true;
  unsynced_meta_ = unsynced_note_ = clear_filing_note_ = filing_note_stale_ = false;
  error_.clear();
  info_.fill(0);
  info_[0] = kNewFileSlots;
  info_[2] = 1;
  slots_.Reset(kNewFileSlots, false);
  slots_.Set(0, slot0);
  repaired_ = true;
  page_checks_ = damage_told_ = false;
  file_size_ = disk_size_ = content.size();
  if (cache_) cache_->Clear();
  ForgetRanges();
  return true;
}

bool StoreFile::Open(qen::os::FileSystem* fs, const std::string& path, bool read_only) {
  Close();
  std::unique_ptr<qen::os::File> f;
  qen::os::Status s = fs->Open(path, read_only ? qen::os::OpenMode::kRead : qen::os::OpenMode::kReadWrite, &f);
  if (!s.ok()) {
    error_ = s.message();
    return false;
  }
  if (!read_only) {
    // Changes kept in the log of an interrupted session go into the file before it is read.
    if (!RecoverLog(fs, f.get(), path)) return false;
    if (redo_wanted_) {
      auto logged = std::make_unique<RedoFile>(std::move(f), fs, path + kRedoSuffix);
      redo_ = logged.get();
      f = std::move(logged);
    }
  } else {
    // A reader sees the changes such a log holds as well, without writing anything; a log
    // that is not the file's is not read.
    auto logged = std::make_unique<RedoFile>(std::move(f), fs, path + kRedoSuffix);
    RedoFile::Found found = RedoFile::Found::kNone;
    s = logged->Attach(kInfoOffset + 4ull * kChangesOpenWord, &found);
    if (!s.ok()) {
      error_ = s.message();
      return false;
    }
    if (found == RedoFile::Found::kReplayed) Log("Redo log: the changes of an interrupted session are read from it.");
    f = std::move(logged);
  }
  file_ = std::move(f);
  if (!Load()) {
    file_.reset();
    redo_ = nullptr;
    return false;
  }
  fs_ = fs;
  path_ = path;
  read_only_ = opened_read_only_ = read_only;
  unsynced_data_ = unsynced_meta_ = unsynced_book_ = unsynced_note_ = clear_filing_note_ = filing_note_stale_ = false;
  error_.clear();
  if (cache_) cache_->Clear();
  ForgetRanges();
  if (redo_note_ && !read_only) {
    // The slot of the slot note goes into the table whole again, before anything else.
    uint8_t b[kSlotSize];
    EncodeSlot(slots_[note_id_], b);
    qen::os::Status s = file_->WriteAt(kTableOffset + uint64_t{kSlotSize} * note_id_, b, kSlotSize);
    if (s.ok() && sync_ != SyncMode::kOff) s = file_->Sync();
    if (!s.ok()) {
      read_only_ = true;
      error_ = s.message();
    }
    redo_note_ = false;
  }
  if (filing_note_loaded_ && !read_only_) {
    // The slots the filing note redoes go into the table (the bytes the patch note redoes
    // into their place), and then the note goes.
    qen::os::Status s;
    if (!redo_patch_.empty()) {
      s = file_->WriteAt(redo_patch_at_, redo_patch_.data(), redo_patch_.size());
      if (s.ok() && sync_ != SyncMode::kOff) s = file_->Sync();
    }
    for (uint32_t id : redo_slots_) {
      uint8_t b[kSlotSize];
      EncodeSlot(slots_[id], b);
      if (s.ok()) s = file_->WriteAt(kTableOffset + uint64_t{kSlotSize} * id, b, kSlotSize);
    }
    if (s.ok() && !redo_slots_.empty() && sync_ != SyncMode::kOff) s = file_->Sync();
    const uint8_t zero[kNoteSize] = {};
    if (s.ok()) s = file_->WriteAt(kNoteOffset, zero, kNoteSize);
    if (s.ok() && sync_ != SyncMode::kOff) s = file_->Sync();
    if (!s.ok()) {
      read_only_ = true;
      error_ = s.message();
    } else {
      note_in_file_ = false;
    }
  }
  redo_slots_.clear();
  redo_patch_.clear();
  filing_note_loaded_ = false;
  repaired_ = false;
  page_checks_ = damage_told_ = false;
  // A small table is checked at once; a large one when it is first needed.
  if (info_[0] <= eager_slots_ && !EnsureRepaired()) return file_ != nullptr;
  return true;
}

void StoreFile::Close() {
  if (file_ && !read_only_ && !pending_slots_.empty()) {
    Op op(this, true);
    (void)WritePendingSlots(false);
  }
  pending_slots_.clear();
  // The log's units go into the file, on the device with the unused tail cut, and the log
  // goes: what follows writes the file itself, in order. The mark then needs no flush of its
  // own before it is cleared.
  const bool cut_tail = file_ && !read_only_ && disk_size_ > file_size_;
  bool file_on_device = FinishLog(cut_tail ? file_size_ : UINT64_MAX);
  if (file_on_device && cut_tail) disk_size_ = file_size_;
  if (redo_) {
    redo_flushes_done_ += redo_->flushes();
    redo_commits_done_ += redo_->commits();
  }
  changes_.fetch_add(1, std::memory_order_acq_rel);
  if (cache_) cache_->Clear();
  ForgetRanges();
  // A tail that could not be cut keeps the mark: a file closed cleanly keeps no free space,
  // and the next opening takes such a tail for damage unless the mark says it may be remains.
  bool tail_cut = true;
  if (file_ && !read_only_ && disk_size_ > file_size_) {
    tail_cut = file_->Truncate(file_size_).ok();
    file_on_device = false;
  }
  // Every change is whole on the device before the mark says that none is under way; a file
  // left read-only after a failure keeps the mark, so that its next opening repairs it.
  // Without syncing (the setting off) nothing is flushed, closing included: the writes reach
  // the file in their order, which keeps it whole for a stopped program, and a flush here
  // would write back every page of the file not yet on the device.
  // The cleared mark itself is not flushed: every change is on the device already, and a
  // power cut that loses the clearing leaves the mark of a session that changed nothing more,
  // which the next opening takes as any interrupted session (a cut just before a flush here
  // left the same). The flush would have been one more wait for the device at every close.
  if (file_ && !read_only_ && changes_open_ && tail_cut &&
      (sync_ == SyncMode::kOff || file_on_device || file_->Sync().ok())) {
    uint8_t zero[kNoteSize] = {};
    // The slot note goes with the mark: a file closed cleanly holds none.
    if (!note_in_file_ || file_->WriteAt(kNoteOffset, zero, kNoteSize).ok())
      (void)file_->WriteAt(kInfoOffset + 4ull * kChangesOpenWord, zero, 4);
  }
  note_valid_ = note_in_file_ = redo_note_ = false;
  filing_note_stale_ = clear_filing_note_ = unsynced_note_ = false;
  changes_open_ = false;
  group_depth_ = 0;
  group_thread_ = std::thread::id();
  opened_read_only_ = false;
  file_.reset();
  redo_ = nullptr;
  mark_token_ = 0;
  slots_.clear();
  info_.fill(0);
  file_size_ = 0;
  read_only_ = false;
  path_.clear();
}

bool StoreFile::ReadRaw(uint64_t offset, void* data, size_t n) {
  if (!file_) return false;
  qen::os::Status s = file_->ReadAt(offset, data, n);
  if (!s.ok()) {
    Fail(s, "read");
    return false;
  }
  return true;
}

bool StoreFile::ReadBytes(uint64_t offset, void* data, size_t n) {
  Op op(this, false);
  return ReadRaw(offset, data, n);
}

bool StoreFile::ReadU32(uint64_t offset, uint32_t* v) {
  uint8_t b[4];
  if (!ReadRaw(offset, b, 4)) return false;
  *v = LoadU32(b);
  return true;
}

bool StoreFile::Write(uint64_t offset, const void* data, size_t n) {
  last_seen_.valid = false;
  if (!writable()) return false;
  if (offset < table_end() && offset + n > kTableOffset) op_wrote_table_ = true;
  if (filing_note_stale_ && !ClearStaleFilingNote()) return false;
  if (!pending_slots_.empty() && !writing_pending_ && KindOf(offset) == WriteKind::kMeta && !WritePendingSlots(true))
    return false;
  if (offset + n > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The change was not saved.");
    return false;
  }
  if (!WriteOrdered(offset, data, n)) return false;
  file_size_ = std::max(file_size_, offset + n);
  disk_size_ = std::max(disk_size_, offset + n);
  return true;
}

bool StoreFile::WriteOrdered(uint64_t offset, const void* data, size_t n) {
  const WriteKind kind = KindOf(offset);
  if (!OrderBefore(kind)) return false;
  qen::os::Status s = file_->WriteAt(offset, data, n);
  Written(kind);
  if (!s.ok()) {
    Fail(s, "written");
    return false;
  }
  return true;
}

void StoreFile::SetServed(bool on) {
  if (!on) {
    served_.fetch_sub(1, std::memory_order_acq_rel);
    return;
  }
  // The rest of a table checked without being kept, before the serving thread can read it.
  // A part that cannot be read now is read when needed, as before any check.
  if (served_.fetch_add(1, std::memory_order_acq_rel) == 0 && file_ && repaired_) (void)slots_.LoadAll();
}

bool StoreFile::WriteU32(uint64_t offset, uint32_t v) {
  uint8_t b[4];
  StoreU32(b, v);
  return Write(offset, b, 4);
}

bool StoreFile::WriteInfoWord(uint32_t word, uint32_t value) {
  if (!WriteU32(kInfoOffset + 4ull * word, value)) {
    uint8_t b[4];
    StoreU32(b, info_[word]);
    if (file_) (void)file_->WriteAt(kInfoOffset + 4ull * word, b, 4);
    return false;
  }
  info_[word] = value;
  return true;
}

bool StoreFile::WriteSlot(uint32_t id, const LayoutSlot& s) {
  // A slot beyond the table would overwrite the first pieces.
  if (id >= slots_.size()) {
    Refuse(Format("The layout table has no slot for the Element ID %u. Cancelled.", id));
    return false;
  }
  const LayoutSlot old = slots_[id];  // read before the write, which may tear the slot
  if (batch_old_slots_) {
    // A batch of removals changes the table in memory only, keeping each slot's first value;
    // its flush writes the slots from there.
    if (!writable()) return false;
    batch_old_slots_->Note(id, old);
    slots_.Set(id, s);
    return true;
  }
  uint8_t b[kSlotSize];
  EncodeSlot(s, b);
  const uint64_t at = kTableOffset + uint64_t{kSlotSize} * id;
  if (!WriteTable(at, b, kSlotSize)) {
    // A torn slot would mix old and new fields: put the old one back (best effort).
    EncodeSlot(old, b);
    if (file_) (void)file_->WriteAt(at, b, kSlotSize);
    return false;
  }
  slots_.Set(id, s);
  return true;
}

// Cutting a file short costs as much as several writes, so a short unused tail stays on
// disk until it grows past the bound or the file is closed: the file's length for every
// other purpose is file_size_, and the next append writes over the tail. After a crash
// the tail is what opening the file removes.
bool StoreFile::TruncateTo(uint64_t size) {
  if (!writable()) return false;
  if (!WritePendingSlots(false)) return false;
  if (disk_size_ <= size || disk_size_ - size <= tail_limit_) {
    file_size_ = size;
    return true;
  }
  if (!CutOnDisk(size)) return false;
  file_size_ = size;
  return true;
}

bool StoreFile::CutOnDisk(uint64_t size) {
  if (!OrderBefore(true)) return false;
  qen::os::Status s = file_->Truncate(size);
  Written(true);
  if (!s.ok()) {
    Fail(s, "shortened");
    return false;
  }
  disk_size_ = size;
  return true;
}

bool StoreFile::FlushTail() {
  if (!writable() || disk_size_ <= file_size_) return true;
  Op op(this, true);
  if (!CutOnDisk(file_size_)) return false;
  return op.Done(true);
}

bool StoreFile::CopyRange(uint64_t from, uint64_t to, uint64_t n) {
  std::vector<uint8_t>& buf = copy_buf_;
  const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, kCopyChunk));
  if (buf.size() < chunk) buf.resize(chunk);  // only grows: many small copies fill nothing
  // Forward copy: callers only move pieces towards the start into free space, or past the
  // end of the file, so source and target never overlap.
  for (uint64_t done = 0; done < n;) {
    size_t k = static_cast<size_t>(std::min<uint64_t>(n - done, chunk));
    if (!ReadRaw(from + done, buf.data(), k)) return false;
    if (!Write(to + done, buf.data(), k)) return false;
    done += k;
  }
  return true;
}

bool StoreFile::SlotPlausible(const LayoutSlot& s) const {
  return s.address >= table_end() + info_[1] && uint64_t{s.address} + s.size + 8 <= file_size_ &&
         s.slack <= s.size;
}

uint32_t StoreFile::TakeNextId() {
  const uint32_t n = info_[2];
  if (n == 0 || n >= info_[0]) {
    Refuse("The layout table has no free slot. The element was not stored. Please, immediately optimize "
           "the database.");
    return 0;
  }
  if (!WriteInfoWord(2, n + 1)) return 0;
  return n;
}

// A piece that belongs to no element for the length of one change (the old place of a value
// rewritten elsewhere, a table growth's filler) needs an id of its own, and no caller ever
// sees that id: once its slot is empty again it serves the next change. Taken afresh each
// time, every such rewrite spent an id for good, and saving one record over and over grew
// the layout table without end. An id given out for an element is never used again this
// way (a reference kept somewhere to a removed element must not find another), so the
// spare is always one that was taken for this use.
uint32_t StoreFile::TakeSpareId() {
  const uint32_t k = info_[kSpareIdWord];
  if (k != 0 && k < info_[2] && k < info_[0]) {
    const LayoutSlot s = slot(k);
    if (op_failed_io_) return 0;  // its part of the table could not be read (reported)
    if (s.empty()) return k;
  }
  // In use (it was left holding part of another element) or none yet: a new one.
  const uint32_t t = TakeNextId();
  if (t == 0 || !WriteInfoWord(kSpareIdWord, t)) return 0;
  return t;
}

template <typename Bytes>
bool StoreFile::ReadEl(uint32_t id, bool silent, Bytes* buf, size_t* len) {
  Op op(this, false);
  *len = 0;
  if (!file_) return false;
  size_t total = 0;
  uint64_t pieces = 0;
  uint32_t cur = id;
  for (;;) {
    const LayoutSlot s = slot(cur);
    if (op_failed_io_) return false;  // its part of the table could not be read (reported)
    if (s.empty()) {
      if (!silent)
        Warn(Format("flReadEl(). Trying to read empty element. The Element ID is %i. Cancelled.",
                    static_cast<int>(cur)));
      return false;
    }
    if (pieces == 0 && s.previous != 0) {
      if (!silent)
        Warn(Format("flReadEl(). Trying to read element that is not first. The Element ID is %i. Cancelled.",
                    static_cast<int>(cur)));
      return false;
    }
    // Guards against a damaged table: a piece outside the file, a chain longer than the
    // table (a loop) or more bytes than the file holds.
    if (!SlotPlausible(s) || ++pieces > slots_.size() || total + (s.size - s.slack) > file_size_) {
      if (!silent)
        Warn(Format("flReadEl(). The element is damaged. The Element ID is %i. Cancelled.", static_cast<int>(cur)));
      return false;
    }
    // One read takes the leading id, which confirms the framing, and the data. The
    // leading id is the part of a piece that every change writes before the slot that
    // points at it, so it stays valid at each step of an interrupted change.
    const size_t data = s.size - s.slack;
    const size_t need = total + data + 4;
    if (buf->size() < need) buf->resize(need + 2000);
    uint8_t* at = buf->data() + total;
    if (!ReadRaw(s.address, at, data + 4)) return false;
    if (LoadU32(at) != cur) {
      if (!silent)
        Warn(Format("flReadEl(). The element is damaged. The Element ID is %i. Cancelled.", static_cast<int>(cur)));
      return false;
    }
    std::memmove(at, at + 4, data);
    total += s.size - s.slack;
    if (s.next == 0) break;
    cur = s.next;
  }
  *len = total;
  return true;
}

template bool StoreFile::ReadEl(uint32_t, bool, std::vector<uint8_t>*, size_t*);
template bool StoreFile::ReadEl(uint32_t, bool, ElementBytes*, size_t*);

uint32_t StoreFile::AppendPiece(const uint8_t* bytes, size_t len, uint32_t previous) {
  const uint64_t at = file_size_;
  if (at + len + 8 > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The element was not stored.");
    return 0;
  }
  const uint32_t id = TakeNextId();
  if (id == 0) return 0;
  if (LogOn()) Log(Format("$ffGetFileSize:  Size:%u, UpSize:%u", static_cast<uint32_t>(at), static_cast<uint32_t>(at >> 32)));
  // The bytes go in before the slot that points at them, so an interrupted append leaves
  // at most an unreferenced tail.
  bool ok;
  if (len <= 65536) {
    scratch_.resize(len + 8);
    StoreU32(scratch_.data(), id);
    if (len) std::memcpy(scratch_.data() + 4, bytes, len);
    StoreU32(scratch_.data() + 4 + len, id);
    ok = Write(at, scratch_.data(), len + 8);
  } else {
    ok = WriteU32(at, id) && Write(at + 4, bytes, len) && WriteU32(at + 4 + len, id);
  }
  if (!ok) {
    (void)file_->Truncate(at);  // best effort; the failure is already reported
    return 0;
  }
  const LayoutSlot made{static_cast<uint32_t>(at), static_cast<uint32_t>(len), 0, 0, previous};
  if (previous == 0 && DeferNewSlots()) {
    slots_.Set(id, made);
    pending_slots_.emplace_back(id, made);
  } else if (!WriteSlot(id, made)) {
    return 0;
  }
  if (LogOn()) Log(Format("+flCreateEl: ID:%u Addr:%u, Size:%u", id, static_cast<uint32_t>(at), static_cast<uint32_t>(len)));
  return id;
}

uint32_t StoreFile::CreateEl(const uint8_t* bytes, size_t len) {
  Op op(this, true);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return 0;
  }
  const uint32_t id = AppendPiece(bytes, len, 0);
  return op.Done(id != 0) ? id : 0;
}

bool StoreFile::ElLength(uint32_t id, uint64_t* len) {
  Op op(this, false);
  *len = 0;
  const LayoutSlot head = slot(id);
  if (head.empty() || head.previous != 0) return false;
  uint64_t total = 0, n = 0;
  for (uint32_t cur = id; cur != 0; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    if (s.empty() || s.slack > s.size || ++n > slots_.size()) return false;
    total += s.size - s.slack;
  }
  *len = total;
  return !op_failed_io_;
}

bool StoreFile::ReadElStart(uint32_t id, size_t n, std::vector<uint8_t>* out, uint64_t* len) {
  return ReadElRange(id, 0, n, out, len);
}

bool StoreFile::ReadElRange(uint32_t id, uint64_t from, size_t n, std::vector<uint8_t>* out, uint64_t* len) {
  Op op(this, false);
  out->clear();
  if (!ElLength(id, len)) return false;
  if (from >= *len) return true;
  out->resize(static_cast<size_t>(std::min<uint64_t>(n, *len - from)));
  size_t got = 0;
  return ReadElRangeInto(id, from, n, out->data(), &got, len);
}

bool StoreFile::ReadElRangeInto(uint32_t id, uint64_t from, size_t n, uint8_t* out, size_t* copied, uint64_t* len) {
  Op op(this, false);
  *copied = 0;
  if (!ElLength(id, len)) return false;
  if (from >= *len) return true;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(n, *len - from));
  size_t got = 0;
  uint64_t skip = from;  // bytes of the element still to pass over before the range
  for (uint32_t cur = id; cur != 0 && got < want; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    if (!SlotPlausible(s)) return false;
    const uint64_t data = s.size - s.slack;
    if (skip >= data) {
      skip -= data;
      continue;
    }
    const size_t k = static_cast<size_t>(std::min<uint64_t>(want - got, data - skip));
    if (!ReadRaw(uint64_t{s.address} + 4 + skip, out + got, k)) return false;
    got += k;
    skip = 0;
  }
  *copied = got;
  if (got != want) return false;
  NoteRange(id, *len, from, out, got);
  return true;
}

// Many new one-piece elements at once, with the ids next_id() onwards in order: the next id
// is taken for all of them, their pieces go to the end of the file in one write, and the
// slots that make them elements follow in one write, as for a single new element. A failure
// before the slots leaves at most an unreferenced tail; a failed slot write leaves each
// element either whole or not there.
bool StoreFile::CreateEls(const uint8_t* bytes, const size_t* lens, size_t n, const StoreForm& store,
                          uint32_t* first_id) {
  Op op(this, true);
  *first_id = 0;
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  if (!WritePendingSlots(false)) return false;  // its slots go in runs of their own
  if (n == 0) return true;
  const uint64_t first = info_[2];
  if (first == 0 || first + n > info_[0]) {
    Refuse("The layout table has no free slot. The element was not stored. Please, immediately optimize "
           "the database.");
    return false;
  }
  const uint64_t at = file_size_;
  uint64_t total = 0;
  for (size_t i = 0; i < n; ++i) total += uint64_t{lens[i]} + 8;
  if (at + total > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The element was not stored.");
    return false;
  }
  if (!WriteInfoWord(2, static_cast<uint32_t>(first + n))) return false;
  std::vector<LayoutSlot> run(n);
  std::vector<uint8_t>& out = scratch_;
  constexpr size_t kChunk = size_t{4} << 20;
  out.clear();
  uint64_t written = at;
  const uint8_t* src = bytes;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t id = static_cast<uint32_t>(first + i);
    const size_t len = lens[i];
    const size_t o = out.size();
    run[i] = LayoutSlot{static_cast<uint32_t>(written + o), static_cast<uint32_t>(len), 0, 0, 0};
    if (out.capacity() < o + len + 8) out.reserve(std::max(o + len + 8, std::min<size_t>(kChunk + 65536, total)));
    out.resize(o + len + 8);
    StoreU32(out.data() + o, id);
    if (len) std::memcpy(out.data() + o + 4, src, len);
    if (store) store(out.data() + o + 4, len, id);
    StoreU32(out.data() + o + 4 + len, id);
    src += len;
    if (out.size() >= kChunk || i + 1 == n) {
      if (!Write(written, out.data(), out.size())) {
        (void)file_->Truncate(at);  // best effort; the failure is already reported
        return false;
      }
      written += out.size();
      out.clear();
    }
  }
  constexpr size_t kSlotsPerWrite = (size_t{1} << 20) / kSlotSize;
  for (size_t i = 0; i < n; i += kSlotsPerWrite) {
    const size_t k = std::min(kSlotsPerWrite, n - i);
    if (!WriteSlots(static_cast<uint32_t>(first + i), run.data() + i, k)) return false;
  }
  if (LogOn())
    for (size_t i = 0; i < n; ++i)
      Log(Format("+flCreateEl: ID:%u Addr:%u, Size:%u", static_cast<uint32_t>(first + i), run[i].address, run[i].size));
  if (!op.Done(true)) return false;
  *first_id = static_cast<uint32_t>(first);
  return true;
}

bool StoreFile::ReadHead(uint8_t head[kHeadBlockSize]) {
  Op op(this, false);
  return ReadRaw(0, head, kHeadBlockSize);
}

bool StoreFile::WriteHead(const uint8_t head[kHeadBlockSize]) {
  Op op(this, true);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  ClearUndo();
  if (WriteUndoable(0, head, kHeadBlockSize)) return op.Done(true);
  RollBack();
  return false;
}

}  // namespace vaultrin
