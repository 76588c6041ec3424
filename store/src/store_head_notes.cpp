// The notes in the head block's unused bytes: the slot note, the filing note and the patch
// note, for writes that could be torn at a sector's edge.
// What holds: a slot across a sector's edge is written so that a cut leaves it old, new or
// redone from the note (both halves changed: the note first; a slot that fills or empties:
// the half that keeps it empty first); a note is on the device before the write it covers,
// carries a check over the bytes it names, and is redone at the next opening only where
// they are whole; a note never redoes a slot changed since it was written.
#include "store_file.h"

#include <algorithm>
#include <cstring>

#include "diag_log.h"
#include "messages.h"
#include "redo_log.h"
#include "store_file_detail.h"
#include "store_file_op.h"

namespace vaultrin {

using namespace store_file_detail;

bool StoreFile::WriteTable(uint64_t offset, const uint8_t* data, size_t n) {
  // The slots that lie across a sector's edge, by their place in the run.
  std::vector<size_t> across;
  for (size_t k = 0; k < n / kSlotSize; ++k)
    if (!WithinOneSector(offset + k * kSlotSize, kSlotSize)) across.push_back(k);
  if (across.empty()) return Write(offset, data, n);
  // What the file holds there now.
  const uint64_t lo = offset + across.front() * kSlotSize;
  // (kept from call to call: a long run would take fresh memory each time)
  std::vector<uint8_t>& now = table_now_;
  now.resize(static_cast<size_t>(across.back() * kSlotSize + kSlotSize - across.front() * kSlotSize));
  if (!ReadRaw(lo, now.data(), now.size())) return false;
  bool early = false;
  std::vector<size_t> noted;
  // The halves written into empty slots keep them empty: they need no order among
  // themselves (a half that empties a slot keeps the order the caller set).
  const bool any_order_before = meta_any_order_;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{meta_any_order_, any_order_before};
  // A slot with address 0 is empty whatever its other fields hold: the half without the
  // address goes first into an empty slot, the half with it first when the slot empties.
  struct Early {
    size_t k;
    bool fills;  // an empty slot that takes a place (else one that empties)
  };
  std::vector<Early> halves;
  for (size_t k : across) {
    const uint64_t at = offset + k * kSlotSize;
    const uint8_t* fresh = data + k * kSlotSize;
    const uint8_t* old = now.data() + (at - lo);
    const size_t split = static_cast<size_t>(kSectorSize - at % kSectorSize);
    const bool first_half = std::memcmp(fresh, old, split) != 0;
    const bool second_half = std::memcmp(fresh + split, old + split, kSlotSize - split) != 0;
    if (!first_half && !second_half) continue;
    const uint32_t id = static_cast<uint32_t>((at - kTableOffset) / kSlotSize);
    // The note always holds the latest value of the slot it names.
    if (note_valid_ && note_id_ == id) {
      noted.push_back(k);
      continue;
    }
    if (!first_half || !second_half) continue;  // one sector changes: whole or not at all
    if (LoadU32(old) != 0 && LoadU32(fresh) != 0) {
      noted.push_back(k);
      continue;
    }
    halves.push_back(Early{k, LoadU32(old) == 0});
  }
  constexpr size_t kHalvesAlone = 2;  // up to this many early halves are written one by one
  if (halves.size() <= kHalvesAlone) {
    for (const Early& h : halves) {
      const uint64_t at = offset + h.k * kSlotSize;
      const uint8_t* fresh = data + h.k * kSlotSize;
      const size_t split = static_cast<size_t>(kSectorSize - at % kSectorSize);
      meta_any_order_ = h.fills || any_order_before;
      const bool ok = h.fills ? Write(at + split, fresh + split, kSlotSize - split) : Write(at, fresh, split);
      if (!ok) return false;
      early = true;
    }
  } else {
    // Many early halves (a run that empties or fills many slots): one write from the first
    // to the last of them holds each early half new and each late half as the file holds
    // it, noted slots as the file holds them, and the other slots new. The run's own write
    // may land sector by sector in any order, so slots that lie within one sector may come
    // early; each slot across an edge reads as before or empty until the run is written.
    const uint64_t from = offset + halves.front().k * kSlotSize;
    const uint64_t to = offset + halves.back().k * kSlotSize + kSlotSize;
    std::vector<uint8_t>& pass = table_pass_;
    pass.assign(data + (from - offset), data + (to - offset));
    auto keep_old = [&](uint64_t at, size_t begin, size_t end) {  // bytes [begin, end) of the slot at at
      std::memcpy(pass.data() + (at - from) + begin, now.data() + (at - lo) + begin, end - begin);
    };
    for (const Early& h : halves) {
      const uint64_t at = offset + h.k * kSlotSize;
      const size_t split = static_cast<size_t>(kSectorSize - at % kSectorSize);
      if (h.fills)
        keep_old(at, 0, split);
      else
        keep_old(at, split, kSlotSize);
    }
    for (size_t k : noted) {
      const uint64_t at = offset + k * kSlotSize;
      if (at >= from && at < to) keep_old(at, 0, kSlotSize);
    }
    // The slots within one sector come early: the caller's order holds for the write.
    meta_any_order_ = any_order_before;
    if (!Write(from, pass.data(), pass.size())) return false;
    early = true;
  }
  if (early && sync_ != SyncMode::kOff && !Flush()) return false;
  meta_any_order_ = any_order_before;  // from here on as the caller's scope says
  for (size_t k : noted) {
    const uint64_t at = offset + k * kSlotSize;
    const uint32_t id = static_cast<uint32_t>((at - kTableOffset) / kSlotSize);
    if (!WriteSlotNote(id, data + k * kSlotSize)) return false;
    if (!Write(at, data + k * kSlotSize, kSlotSize)) {
      // The note goes back to what the slot held (best effort), as the slot itself does.
      uint8_t note[kNoteSize];
      StoreU32(note, kNoteMark);
      StoreU32(note + 4, id);
      std::memcpy(note + 8, now.data() + (at - lo), kSlotSize);
      StoreU32(note + 28, NoteCheck(note));
      if (file_) (void)file_->WriteAt(kNoteOffset, note, kNoteSize);
      return false;
    }
  }
  if (n == kSlotSize && !noted.empty()) return true;  // the one slot is written
  return Write(offset, data, n);
}

bool StoreFile::WriteSlotNote(uint32_t id, const uint8_t* slot) {
  uint8_t note[kNoteSize];
  StoreU32(note, kNoteMark);
  StoreU32(note + 4, id);
  std::memcpy(note + 8, slot, kSlotSize);
  StoreU32(note + 28, NoteCheck(note));
  // The slot the note named before is on the device before the note names another one.
  if (sync_ != SyncMode::kOff && !Flush()) return false;
  if (!Write(kNoteOffset, note, kNoteSize)) {
    note_valid_ = false;
    return false;
  }
  note_in_file_ = note_valid_ = true;
  note_id_ = id;
  // The note is on the device before the slot it names is written.
  return sync_ == SyncMode::kOff || Flush();
}

void StoreFile::LoadSlotNote(const uint8_t* note) {
  note_valid_ = note_in_file_ = redo_note_ = filing_note_loaded_ = false;
  redo_slots_.clear();
  redo_patch_.clear();
  if (std::all_of(note, note + kNoteSize, [](uint8_t b) { return b == 0; })) return;
  note_in_file_ = true;
  if (changes_open_ && LoadU32(note) == kFilingMark) {
    LoadFilingNote(note);
    return;
  }
  if (changes_open_ && LoadU32(note) == kPatchMark) {
    LoadPatchNote(note);
    return;
  }
  // A note of a file closed cleanly is stale (another program may have changed the file
  // since): it is cleared before the next change.
  if (!changes_open_ || LoadU32(note) != kNoteMark || LoadU32(note + 28) != NoteCheck(note)) return;
  const uint32_t id = LoadU32(note + 4);
  if (id >= info_[0]) return;
  note_valid_ = true;
  note_id_ = id;
  const LayoutSlot s = DecodeSlot(note + 8);
  if (slots_[id] == s) return;
  slots_.Set(id, s);  // the slot as it was written; the file's copy may be half of it
  redo_note_ = true;
}

// A filing note whose check holds names slots whose bytes are on the device whole: the slots
// go into the table (each only while it is as before the change: an empty slot for the new
// element, the list with its old room). Anything else names a change that never reached the
// device, or one whose slots are there already.
void StoreFile::LoadFilingNote(const uint8_t* note) {
  filing_note_loaded_ = true;  // cleared at this opening, whatever it names
  const uint32_t made_id = LoadU32(note + 4), list_id = LoadU32(note + 16);
  const uint32_t room = LoadU32(note + 20), n = LoadU32(note + 24);
  const LayoutSlot made{LoadU32(note + 8), LoadU32(note + 12), 0, 0, 0};
  if (list_id == 0 || list_id >= info_[0] || made_id >= info_[0] || made_id == list_id || n == 0 ||
      n > kFilingPieceLimit || made.size > kFilingPieceLimit)
    return;
  LayoutSlot list = slots_[list_id];
  if (!SinglePiece(list) || uint64_t{room} + n > list.size) return;
  const bool grow = list.slack == room + n;
  if (!grow && list.slack != room) return;
  // The new element's slot may lie across a sector's edge and be half written: it is made
  // whole. (While the note is on the device no other change has written that slot.)
  const bool make = made_id != 0 && !(slots_[made_id] == made);
  if (!grow && !make) return;
  if (made_id != 0 && !SlotPlausible(made)) return;
  const uint64_t added_at = uint64_t{list.address} + 4 + (list.size - room - n);
  uint32_t h = FilingCheck(2166136261u, note, kNoteSize - 4);
  std::vector<uint8_t> b;
  if (made_id != 0) {
    b.resize(uint64_t{made.size} + 8);
    if (!file_->ReadAt(made.address, b.data(), b.size()).ok()) return;
    h = FilingCheck(h, b.data(), b.size());
  }
  b.resize(n);
  if (!file_->ReadAt(added_at, b.data(), n).ok()) return;
  if (FilingCheck(h, b.data(), n) != LoadU32(note + 28)) return;
  if (make) {
    slots_.Set(made_id, made);
    redo_slots_.push_back(made_id);
  }
  if (grow) {
    list.slack = room;
    slots_.Set(list_id, list);
    redo_slots_.push_back(list_id);
  }
}

// A patch note whose check holds over the piece of its element as it is with the note's
// bytes names a rewrite in place that may be torn: the bytes are written again.
void StoreFile::LoadPatchNote(const uint8_t* note) {
  filing_note_loaded_ = true;  // cleared at this opening, whatever it names
  const uint32_t id = LoadU32(note + 4), at = LoadU32(note + 8), n = LoadU32(note + 12);
  if (id >= info_[0] || n == 0 || n > kPatchNoteBytes) return;
  const LayoutSlot s = slots_[id];
  if (!SinglePiece(s) || s.size > kFilingPieceLimit || at < uint64_t{s.address} + 4 ||
      uint64_t{at} + n > uint64_t{s.address} + 4 + s.size - s.slack)
    return;
  std::vector<uint8_t> piece(uint64_t{s.size} + 8);
  if (!file_->ReadAt(s.address, piece.data(), piece.size()).ok()) return;
  std::memcpy(piece.data() + (at - s.address), note + 16, n);
  const uint32_t h = FilingCheck(FilingCheck(2166136261u, note, kNoteSize - 4), piece.data(), piece.size());
  if (h != LoadU32(note + 28)) return;
  redo_patch_at_ = at;
  redo_patch_.assign(note + 16, note + 16 + n);
}

// Bytes [lo, hi) of a one-piece element rewritten in place where they lie across a sector's
// edge (a record given another folder whose folder id is cut by the edge): the patch note
// first, on the device with everything before it; then the bytes. A cut leaves them old,
// new, or torn and redone from the note at the next opening. Otherwise such a rewrite goes
// to a new place and back, with a flush at each of its seven steps.
bool StoreFile::PatchAcrossEdge(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t lo, size_t hi,
                                bool* tried) {
  const size_t n = hi - lo;
  if (sync_ == SyncMode::kOff || batch_old_slots_ || !writable() || writing_pending_ || n > kPatchNoteBytes ||
      head.size > kFilingPieceLimit)
    return false;
  *tried = true;
  if (!WritePendingSlots(false)) return false;
  const uint64_t at = uint64_t{head.address} + 4 + lo;
  std::vector<uint8_t> piece(uint64_t{head.size} + 8);
  if (!ReadRaw(head.address, piece.data(), piece.size())) return false;
  const std::vector<uint8_t> old(piece.begin() + static_cast<std::ptrdiff_t>(4 + lo),
                                 piece.begin() + static_cast<std::ptrdiff_t>(4 + hi));
  std::memcpy(piece.data() + 4 + lo, bytes + lo, n);
  uint8_t note[kNoteSize] = {};
  StoreU32(note, kPatchMark);
  StoreU32(note + 4, id);
  StoreU32(note + 8, static_cast<uint32_t>(at));
  StoreU32(note + 12, static_cast<uint32_t>(n));
  std::memcpy(note + 16, bytes + lo, n);
  StoreU32(note + 28, FilingCheck(FilingCheck(2166136261u, note, kNoteSize - 4), piece.data(), piece.size()));
  // What the last note names is on the device before this one replaces it; this one before
  // the bytes it redoes.
  if (!Flush()) return false;
  filing_note_stale_ = false;
  if (!WriteFilingNote(note)) return false;
  note_valid_ = false;
  if (!Flush()) return false;
  ClearUndo();
  undo_bytes_ = old;
  undo_.push_back(UndoEntry{at, 0, n, true, false});
  if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, in place %zu bytes, noted", id, head.address, head.size, n));
  if (!Write(at, bytes + lo, n)) {
    RollBack();
    return false;
  }
  ClearUndo();
  clear_filing_note_ = true;  // stale once the bytes are on the device
  return true;
}

bool StoreFile::AppendPatched(uint32_t id, const uint8_t* bytes, size_t n, uint64_t at, const uint8_t* patch,
                              size_t pn, const uint8_t* old_stored) {
  {
    Op op(this, true);
    LayoutSlot head;
    if (!UpdatableHead(id, &head)) return false;
    bool tried = false;
    const bool ok = FileInOneFlush(id, head, bytes, n, at, patch, pn, old_stored, &tried);
    if (tried) return op.Done(ok);
  }
  return AppendEl(id, bytes, n) && PatchEl(id, at, patch, pn, old_stored);
}

// The bytes added into the list's room, the filing note naming them and the new element's
// piece, one flush; then the new element's slot, the list's slot and the count in any order
// (each slot whole or redone from the note after a cut; the count, within one sector, old or
// new). The usual order costs three flushes: the bytes before the slots, the slots before
// the count (which must never count an entry the list does not hold) and the end.
// While the redo log takes the change, the writes are kept in one of its units, which
// reaches the file whole or not at all: no order among them matters, and the note (with its
// check over the new element's bytes, and the write that clears it again at the next
// change) would only be written for nothing.
bool StoreFile::FileInOneFlush(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t n, uint64_t at,
                               const uint8_t* patch, size_t pn, const uint8_t* old_stored, bool* tried) {
  *tried = false;
  const uint64_t used = uint64_t{head.size} - head.slack;
  const uint64_t slot_at = kTableOffset + uint64_t{kSlotSize} * id;
  const uint64_t patch_at = uint64_t{head.address} + 4 + at;
  // Only when nothing written earlier still waits to name other bytes (the note must not
  // replace one whose slot is not on the device yet), the list's room (the one field of its
  // slot that changes) lies in one sector and the count in one sector of its piece.
  if (sync_ == SyncMode::kOff || !writable() || batch_old_slots_ || writing_pending_ || unsynced_meta_ ||
      head.next != 0 || n == 0 || n > head.slack || n > kFilingPieceLimit || pn == 0 || pn > kPatchLimit ||
      old_stored == nullptr || at + pn > used || !WithinOneSector(patch_at, pn) || !WithinOneSector(slot_at + 8, 4) ||
      (note_valid_ && note_id_ == id) || pending_slots_.size() > 1)
    return false;
  uint32_t made_id = 0;
  LayoutSlot made;
  if (!pending_slots_.empty()) {
    made_id = pending_slots_[0].first;
    made = pending_slots_[0].second;
    if (made_id == id || made.previous != 0 || made.next != 0 || made.slack != 0 ||
        made.size > kFilingPieceLimit || (note_valid_ && note_id_ == made_id))
      return false;
  }
  *tried = true;
  bool held = false;
  if (redo_ && redo_->in_unit()) {
    if (const qen::os::Status s = redo_->HoldUnit(n + pn + 2 * kSlotSize + 8 * kRedoFrameHead, &held); !s.ok()) {
      Fail(s, "flushed to the disk");
      return false;
    }
  }
  struct EndHold {
    RedoFile* log;
    ~EndHold() {
      if (log) log->EndHold();
    }
  } end_hold{held ? redo_ : nullptr};
  // The last filing's note, whose slots are on the device, names this list with its present
  // room or other slots: it redoes nothing until the new note replaces it. (In a held unit
  // no note replaces it: the first write clears it, as at any change.)
  if (!held) filing_note_stale_ = false;
  DropCached(id);
  if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, filed", id, head.address, head.size));
  // The added bytes go into the room, which no element reads until the list's slot says so.
  if (!Write(uint64_t{head.address} + 4 + used, bytes, n)) return false;
  if (!held && !WriteFilingNoteFor(id, head, bytes, n, made_id, made)) return false;
  // From here on the note (or the held unit) redoes the slots: they and the count need no
  // order.
  std::vector<std::pair<uint32_t, LayoutSlot>> waiting;
  waiting.swap(pending_slots_);
  struct Free {
    bool& flag;
    ~Free() { flag = false; }
  } free_order{order_free_};
  order_free_ = true;
  uint8_t b[kSlotSize];
  if (made_id != 0) {
    EncodeSlot(made, b);
    if (!Write(kTableOffset + uint64_t{kSlotSize} * made_id, b, kSlotSize)) return false;
  }
  LayoutSlot grown = head;
  grown.slack = static_cast<uint32_t>(head.slack - n);
  EncodeSlot(grown, b);
  if (!Write(slot_at, b, kSlotSize)) return false;
  slots_.Set(id, grown);
  ClearUndo();
  undo_bytes_.assign(old_stored, old_stored + pn);
  undo_.push_back(UndoEntry{patch_at, 0, pn, true, false});
  if (!Write(patch_at, patch, pn)) {
    RollBack();
    return false;
  }
  ClearUndo();
  if (!held) clear_filing_note_ = true;  // once these are on the device
  return true;
}

// The filing note for the bytes n added into list id's room (and the new element made_id,
// when not 0), on the device with everything before it.
bool StoreFile::WriteFilingNoteFor(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t n,
                                   uint32_t made_id, const LayoutSlot& made) {
  uint8_t note[kNoteSize];
  StoreU32(note, kFilingMark);
  StoreU32(note + 4, made_id);
  StoreU32(note + 8, made_id != 0 ? made.address : 0);
  StoreU32(note + 12, made_id != 0 ? made.size : 0);
  StoreU32(note + 16, id);
  StoreU32(note + 20, static_cast<uint32_t>(head.slack - n));
  StoreU32(note + 24, static_cast<uint32_t>(n));
  uint32_t h = FilingCheck(2166136261u, note, kNoteSize - 4);
  if (made_id != 0) {
    std::vector<uint8_t>& piece = copy_buf_;
    if (piece.size() < uint64_t{made.size} + 8) piece.resize(uint64_t{made.size} + 8);
    if (!ReadRaw(made.address, piece.data(), uint64_t{made.size} + 8)) return false;
    h = FilingCheck(h, piece.data(), uint64_t{made.size} + 8);
  }
  StoreU32(note + 28, FilingCheck(h, bytes, n));
  if (!WriteFilingNote(note)) return false;
  note_valid_ = false;
  clear_filing_note_ = false;
  return Flush();
}

}  // namespace vaultrin
