// Rewrites of an element: in place, elsewhere, longer, kept at its size, appended to,
// patched, with list entries marked.
// What holds: no byte of the current value is overwritten until the new value is whole in
// the file, except by a rewrite in place within one sector, whose old bytes are kept so that
// a failed write puts them back; one slot write makes the new value current; what a cut
// leaves besides is free space and pieces of no element, which opening the file removes.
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

bool StoreFile::UpdatableHead(uint32_t id, LayoutSlot* head) {
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  *head = slot(id);
  if (head->empty()) {
    Warn(Format("ElToUpdate(). Trying to update empty element. The Element ID is %i. Cancelled.", static_cast<int>(id)));
    return false;
  }
  // Rewriting a continuation piece by its own id would corrupt the element it belongs to.
  if (head->previous != 0) {
    Warn(Format("ElToUpdate(). Trying to update element that is not first. The Element ID is %i. Cancelled.",
                static_cast<int>(id)));
    return false;
  }
  return ChainOk(id, "ElToUpdate()");
}

bool StoreFile::UpdateEl(uint32_t id, const uint8_t* bytes, size_t len) {
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  // A value that only adds bytes to the old one and fits the room at the end of its piece
  // writes just the added bytes.
  const uint64_t used = uint64_t{head.size} - head.slack;
  if (head.next == 0 && len > used && len <= head.size && StartsWithStored(id, head, bytes)) {
    DropCached(id);
    if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, Next:0", id, head.address, head.size));
    return op.Done(GrowInRoom(id, head, bytes + used, static_cast<size_t>(len - used)));
  }
  // An in-place rewrite keeps the old bytes for a roll-back; the cache, when it holds the
  // element, spares reading them from the file.
  have_cached_old_ = false;
  if (head.next == 0 && len == head.size - head.slack && cache_) {
    if (const ElementCache::View old = cache_->Find(id); old && old.size == head.size - head.slack) {
      cached_old_.assign(old.data, old.data + old.size);  // plain; scrambled only for a roll-back
      have_cached_old_ = true;
    }
  }
  const bool logging = LogOn();
  for (uint32_t cur = id; cur != 0; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    DropCached(cur);
    if (logging) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, Next:%u", cur, s.address, s.size, s.next));
  }
  if (len > head.size) {
    // Moving the new value down once more needs room for a second copy at the end.
    if (!grow_in_pieces_ && file_size_ + 2 * (uint64_t{len} + 16) <= kMaxFileSize)
      return op.Done(UpdateWhole(id, head, bytes, len, RoomFor(len, 0)));
    return op.Done(UpdateGrow(id, head, bytes, len));
  }
  if (head.next == 0 && len == head.size - head.slack && len <= kInPlaceLimit &&
      WithinOneSector(uint64_t{head.address} + 4, len))
    return op.Done(UpdateInPlace(id, head, bytes, len));
  bool tried = false;
  const bool changed = UpdateChangedInPlace(id, head, bytes, len, &tried);
  if (tried) return op.Done(changed);
  return op.Done(UpdateElsewhere(id, head, bytes, len));
}

// A record moved to another folder, or one field of it changed, differs from its old value
// in a few bytes: written in place when they share a sector, the rewrite needs no new piece,
// no slot write and no flush between its steps.
bool StoreFile::UpdateChangedInPlace(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len,
                                     bool* tried) {
  *tried = false;
  if (head.next != 0 || len != uint64_t{head.size} - head.slack || len == 0 || len > kDiffLimit) return false;
  std::vector<uint8_t>& old = copy_buf_;
  if (old.size() < len) old.resize(len);
  if (have_cached_old_ && cached_old_.size() == len) {
    ScrambleCopy(old.data(), cached_old_.data(), len, 0);
  } else if (!ReadRaw(uint64_t{head.address} + 4, old.data(), len)) {
    *tried = true;  // the read failed (reported): nothing was written
    return false;
  }
  size_t lo = 0, hi = len;
  while (lo < len && old[lo] == bytes[lo]) ++lo;
  if (lo == len) {
    *tried = true;  // the same bytes: nothing to write
    return true;
  }
  while (hi > lo && old[hi - 1] == bytes[hi - 1]) --hi;
  const uint64_t at = uint64_t{head.address} + 4 + lo;
  if (!WithinOneSector(at, hi - lo)) return PatchAcrossEdge(id, head, bytes, lo, hi, tried);
  *tried = true;
  if (!WritePendingSlots(false)) return false;  // bytes in use, which may name a new element
  ClearUndo();
  undo_bytes_.assign(old.begin() + static_cast<std::ptrdiff_t>(lo), old.begin() + static_cast<std::ptrdiff_t>(hi));
  undo_.push_back(UndoEntry{at, 0, hi - lo, true, false});
  if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, in place %zu bytes", id, head.address, head.size, hi - lo));
  if (!Write(at, bytes + lo, hi - lo)) {
    RollBack();
    return false;
  }
  ClearUndo();
  return true;
}

// Writes that the current change may have to take back: the old bytes are kept first.
bool StoreFile::WriteUndoable(uint64_t offset, const void* data, size_t n, const uint8_t* known_old) {
  if (!WritePendingSlots(false)) return false;  // bytes in use, which may name a new element
  UndoEntry e{offset, undo_bytes_.size(), n, offset + n <= file_size_, false};
  if (e.valid && known_old) {
    undo_bytes_.insert(undo_bytes_.end(), known_old, known_old + n);
    e.plain = true;
  } else if (e.valid) {
    undo_bytes_.resize(e.at + n);
    if (!ReadRaw(offset, undo_bytes_.data() + e.at, n)) return false;
  }
  undo_.push_back(e);
  return Write(offset, data, n);
}

// After a failed write, puts back what the change had overwritten so far, newest first.
// Best effort: the file is read-only afterwards anyway, and opening it again repairs what
// is left over.
void StoreFile::RollBack() {
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    if (!it->valid || !file_) continue;
    if (it->plain) ScrambleElementData(undo_bytes_.data() + it->at, it->n);
    (void)file_->WriteAt(it->offset, undo_bytes_.data() + it->at, it->n);
  }
  ClearUndo();
}

void StoreFile::ClearUndo() {
  undo_.clear();
  undo_bytes_.clear();
  // A large change's old bytes (a list's marks, a long value rewritten) are let go with it,
  // not kept idle for the rest of the session; small ones keep their room for the next.
  constexpr size_t kKeptRoom = size_t{256} << 10;
  if (undo_bytes_.capacity() > kKeptRoom) std::vector<uint8_t>().swap(undo_bytes_);
  if (undo_.capacity() * sizeof(UndoEntry) > kKeptRoom) std::vector<UndoEntry>().swap(undo_);
}

// A rewrite with the same length of a small one-piece element: one write in place. The old bytes are kept, so a failed write puts
// them back.
bool StoreFile::UpdateInPlace(uint32_t id, const LayoutSlot& s, const uint8_t* bytes, size_t len) {
  ClearUndo();
  if (!WriteUndoable(uint64_t{s.address} + 4, bytes, len, have_cached_old_ ? cached_old_.data() : nullptr)) {
    RollBack();
    return false;
  }
  ClearUndo();
  (void)id;
  return true;
}

// One piece at `at`: its id, n bytes of data, `room` zero bytes (unused bytes are kept zero),
// its id again. A small piece goes in one write.
bool StoreFile::WritePiece(uint64_t at, uint32_t pid, const uint8_t* data, uint64_t n, uint64_t room) {
  if (n + room <= 65536) {
    scratch_.assign(n + room + 8, 0);
    StoreU32(scratch_.data(), pid);
    if (n) std::memcpy(scratch_.data() + 4, data, n);
    StoreU32(scratch_.data() + 4 + n + room, pid);
    return Write(at, scratch_.data(), n + room + 8);
  }
  if (!WriteU32(at, pid) || !Write(at + 4, data, n) || !WriteZeros(at + 4 + n, room)) return false;
  return WriteU32(at + 4 + n + room, pid);
}

// n zero bytes at `at`, from one block of zeros that stays (fresh memory for each write would
// cost more than the writes).
bool StoreFile::WriteZeros(uint64_t at, uint64_t n) {
  static const uint8_t kZeros[65536] = {};
  for (uint64_t done = 0; done < n;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n - done, sizeof kZeros));
    if (!Write(at + done, kZeros, k)) return false;
    done += k;
  }
  return true;
}

// Any other rewrite that fits the first piece: the new value goes to the end of the file
// as one piece, and one slot write makes the element hold it. The old first piece is then
// given a spare id, marked as no element's, and removed (which moves the new piece into its
// place); the old rest of the chain is removed too.
bool StoreFile::UpdateElsewhere(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len,
                                uint64_t room) {
  const uint64_t E = file_size_;
  if (E + len + room + 8 > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The change was not saved.");
    return false;
  }
  const bool ok = WritePiece(E, id, bytes, len, room);
  const uint32_t t = ok ? TakeSpareId() : 0;
  if (t == 0 || (head.next != 0 && !GiveUpContinuations(head.next)) ||
      !WriteSlot(id, LayoutSlot{static_cast<uint32_t>(E), static_cast<uint32_t>(len + room),
                                static_cast<uint32_t>(room), 0, 0})) {
    if (file_) (void)file_->Truncate(E);  // best effort; the failure is already reported
    return false;
  }
  // From here the new value is stored: a failure leaves only free space behind, which the
  // next open gives back, so the call reports success.
  // The new piece is the file's last: the removal of the old place moves it down, written
  // once more from the bytes given here (a large list is not read back from the file).
  const KnownPiece known{id, E, bytes, len, room};
  const uint64_t A = head.address;
  if (WriteU32(A, t) && WriteU32(A + 4 + head.size, t) &&
      WriteSlot(t, LayoutSlot{static_cast<uint32_t>(A), head.size, 0, 0, t}) && RemovePiece(t, &known) &&
      head.next != 0)
    (void)DeleteChain(head.next);
  return true;
}

// The new value is longer than the first piece: nothing of the old value is overwritten
// until the new one is whole in the file. The new value goes to the end of the file as two
// pieces, the element's first piece (all but the last s bytes) and a continuation piece T of
// exactly the old first piece's size s. One slot write then makes the element hold the new
// value. The old first piece is then free, and T, which fits it exactly, moves into it; the
// old rest of the chain is removed.
bool StoreFile::UpdateGrow(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len) {
  const uint64_t E = file_size_;
  const uint64_t s = head.size;
  const uint64_t A = head.address;
  const uint64_t lead = len - s;
  if (E + len + 16 > kMaxFileSize) {
    Refuse("The database file cannot grow beyond 4 GB. The change was not saved.");
    return false;
  }
  const uint32_t t = TakeNextId();
  if (t == 0) return false;
  if (LogOn()) Log(Format("$ffGetFileSize:  Size:%u, UpSize:%u", static_cast<uint32_t>(E), static_cast<uint32_t>(E >> 32)));
  auto frame = [](uint8_t* out, uint32_t pid, const uint8_t* data, uint64_t n) {
    StoreU32(out, pid);
    if (n) std::memcpy(out + 4, data, n);
    StoreU32(out + 4 + n, pid);
  };
  bool ok;
  if (len <= 65536) {
    scratch_.resize(len + 16);
    frame(scratch_.data(), id, bytes, lead);
    frame(scratch_.data() + lead + 8, t, bytes + lead, s);
    ok = Write(E, scratch_.data(), len + 16);
  } else {
    uint8_t mid[8];
    StoreU32(mid, id);
    StoreU32(mid + 4, t);
    ok = WriteU32(E, id) && Write(E + 4, bytes, lead) && Write(E + 4 + lead, mid, 8) &&
         Write(E + lead + 12, bytes + lead, s) && WriteU32(E + len + 12, t);
  }
  // The new tail belongs to no element until the commit (its previous names itself); the
  // commit's chain reaches it, and its link back follows.
  LayoutSlot tail{static_cast<uint32_t>(E + lead + 8), static_cast<uint32_t>(s), 0, 0, t};
  if (!ok || !WriteSlot(t, tail) || (head.next != 0 && !GiveUpContinuations(head.next))) {
    (void)file_->Truncate(E);  // best effort; the failure is already reported
    return false;
  }
  // The commit: one slot write.
  if (!WriteSlot(id, LayoutSlot{static_cast<uint32_t>(E), static_cast<uint32_t>(lead), 0, t, 0})) {
    (void)file_->Truncate(E);
    return false;
  }
  tail.previous = id;
  if (!WriteSlot(t, tail)) return true;  // the new value is stored; opening links the tail back
  if (LogOn()) Log(Format("+flCreateEl: ID:%u Addr:%u, Size:%u", t, tail.address, tail.size));
  // From here the new value is stored: a failure leaves only free space behind, which the
  // next open gives back, so the call reports success.
  const uint32_t X = head.next;
  scratch_.resize(s + 8);
  frame(scratch_.data(), t, bytes + lead, s);
  LayoutSlot moved = tail;
  moved.address = static_cast<uint32_t>(A);
  if (Write(A, scratch_.data(), s + 8) && WriteSlot(t, moved) && TruncateTo(E + lead + 8) && X != 0)
    (void)DeleteChain(X);
  return true;
}

// The new value is longer than the first piece and ends as one piece. Nothing of the old
// value is overwritten until the new one is whole in the file: the new value is written past
// the end of the file, after a free run of eight bytes, and one slot write makes the element
// hold it. The old pieces are then free. Each is filled with the pieces that lie below the
// new value, taken from the top (as a removal fills a hole from the end of the file), so the
// free space gathers in one run right below the new value, which finally moves down over it
// (through a second copy past the end when the two places overlap) and the file is cut.
// Between any two writes the file holds the old or the new value whole; what is left over is
// free space and slots of pieces that belong to no element, which opening the file removes.
bool StoreFile::UpdateWhole(uint32_t id, const LayoutSlot& head, const uint8_t* bytes, size_t len, uint64_t room) {
  // The old chain, before the slot write that gives it up.
  std::vector<uint32_t> old_pieces;
  for (uint32_t cur = head.next; cur != 0; cur = slot(cur).next) old_pieces.push_back(cur);
  const uint64_t E = file_size_;
  const uint64_t B = E + 8;  // the new value's place; [E, B) stays free
  const uint64_t cap = uint64_t{len} + room;
  const uint64_t whole = cap + 8;
  const LayoutSlot grown{static_cast<uint32_t>(B), static_cast<uint32_t>(cap), static_cast<uint32_t>(room), 0, 0};
  if (LogOn()) Log(Format("$ffGetFileSize:  Size:%u, UpSize:%u", static_cast<uint32_t>(E), static_cast<uint32_t>(E >> 32)));
  const uint32_t t = TakeSpareId();
  if (t == 0) return false;
  if (!WritePiece(B, id, bytes, len, room) || (head.next != 0 && !GiveUpContinuations(head.next)) || !WriteSlot(id, grown)) {
    if (file_) (void)file_->Truncate(E);  // best effort; the failure is already reported
    file_size_ = std::min(file_size_, E);
    return false;
  }
  // From here the new value is stored: a failure leaves only free space and pieces of no
  // element behind, which the next opening removes, so the call reports success.
  const uint64_t A = head.address;
  if (!WriteU32(A, t) || !WriteU32(A + 4 + head.size, t) ||
      !WriteSlot(t, LayoutSlot{static_cast<uint32_t>(A), head.size, 0, 0, t}))
    return true;
  old_pieces.push_back(t);
  // The highest hole first: every piece that fills a hole then lies above the holes still
  // to be filled, so none of them moves.
  std::sort(old_pieces.begin(), old_pieces.end(),
            [this](uint32_t x, uint32_t y) { return slot(x).address > slot(y).address; });
  uint64_t gap = E;  // [gap, B) is free
  for (uint32_t d : old_pieces)
    if (!FillHoleBelow(d, &gap)) return true;
  // The new value moves down over the free run.
  uint64_t at = B;
  LayoutSlot placed = grown;
  if (B - gap < whole) {
    const uint64_t F = B + whole;
    placed.address = static_cast<uint32_t>(F);
    if (!CopyRange(B, F, whole) || !WriteSlot(id, placed)) return true;
    at = F;
  }
  placed.address = static_cast<uint32_t>(gap);
  if (CopyRange(at, gap, whole) && WriteSlot(id, placed)) (void)TruncateTo(gap + whole);
  return true;
}

// How much room a growth to len bytes keeps at the end of the piece: half the length for a
// value of some size (a list that grows by a few bytes at a time then rewrites itself once
// per half of its length), at least `least`, as far as the file's limit allows.
uint64_t StoreFile::RoomFor(uint64_t len, uint64_t least) const {
  constexpr uint64_t kRoomFrom = 4096;
  constexpr uint64_t kMaxRoom = uint64_t{64} << 20;
  uint64_t room = std::max<uint64_t>(len >= kRoomFrom ? len / 2 : 0, least);
  room = std::min(room, kMaxRoom);
  while (room > 0 && file_size_ + 2 * (len + room + 16) > kMaxFileSize) room /= 2;
  return room;
}

// Whether the stored value `bytes` begins with the element's current bytes (a one-piece
// element: head), compared from the cache when it holds them, else from the file.
bool StoreFile::StartsWithStored(uint32_t id, const LayoutSlot& head, const uint8_t* bytes) {
  const size_t used = head.size - head.slack;
  if (cache_) {
    if (const ElementCache::View old = cache_->Find(id, false); old && old.size == used) {
      uint8_t chunk[4096];
      for (size_t p = 0; p < used; p += sizeof chunk) {
        const size_t k = std::min(sizeof chunk, used - p);
        std::memcpy(chunk, old.data + p, k);
        ScrambleElementData(chunk, k, p);
        if (std::memcmp(chunk, bytes + p, k) != 0) return false;
      }
      return true;
    }
  }
  std::vector<uint8_t>& buf = copy_buf_;
  const size_t step = static_cast<size_t>(std::min<uint64_t>(std::max<size_t>(used, 1), kCopyChunk));
  if (buf.size() < step) buf.resize(step);
  for (size_t p = 0; p < used; p += step) {
    const size_t k = std::min(step, used - p);
    if (!ReadRaw(uint64_t{head.address} + 4 + p, buf.data(), k)) return false;
    if (std::memcmp(buf.data(), bytes + p, k) != 0) return false;
  }
  return true;
}

// The added bytes go into the unused room at the end of the piece, which no element reads;
// one slot write, with the room that is left, then makes them part of the element. A cut
// before it leaves the old value and bytes in the room, which opening the file clears.
bool StoreFile::GrowInRoom(uint32_t id, const LayoutSlot& head, const uint8_t* tail, size_t n) {
  const uint64_t used = uint64_t{head.size} - head.slack;
  if (n > head.slack) return false;
  if (n && !Write(uint64_t{head.address} + 4 + used, tail, n)) return false;
  LayoutSlot s = head;
  s.slack = static_cast<uint32_t>(head.slack - n);
  return WriteSlot(id, s);
}

bool StoreFile::AppendEl(uint32_t id, const uint8_t* bytes, size_t n) {
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  for (uint32_t cur = id; cur != 0; cur = slot(cur).next) DropCached(cur);
  if (n == 0) return op.Done(true);
  if (head.next == 0 && n <= head.slack) {
    if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, Next:0", id, head.address, head.size));
    return op.Done(GrowInRoom(id, head, bytes, n));
  }
  // No room: the element is rewritten whole, with room for what follows. An element that
  // is added to once is likely to be added to again: its room doubles it.
  std::vector<uint8_t> all;
  size_t len = 0;
  if (!ReadEl(id, false, &all, &len)) return false;
  all.resize(len);
  all.insert(all.end(), bytes, bytes + n);
  if (!grow_in_pieces_ && file_size_ + 2 * (uint64_t{all.size()} + 16) <= kMaxFileSize)
    return op.Done(UpdateWhole(id, head, all.data(), all.size(), RoomFor(all.size(), std::max<uint64_t>(all.size(), 256))));
  return op.Done(UpdateGrow(id, head, all.data(), all.size()));
}

bool StoreFile::PatchEl(uint32_t id, uint64_t at, const uint8_t* bytes, size_t n, const uint8_t* old_stored) {
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  if (n == 0) return op.Done(true);
  uint64_t pos = 0;
  for (uint32_t cur = id; cur != 0 && n <= kPatchLimit; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    const uint64_t data = uint64_t{s.size} - s.slack;
    if (at >= pos && at + n <= pos + data) {
      const uint64_t offset = uint64_t{s.address} + 4 + (at - pos);
      if (!WithinOneSector(offset, n)) break;
      DropCached(id);
      if (!WritePendingSlots(false)) return false;  // bytes in use, which may name a new element
      ClearUndo();
      bool ok;
      if (old_stored != nullptr) {
        // The caller gave the old bytes as stored: nothing is read for the roll-back.
        undo_bytes_.assign(old_stored, old_stored + n);
        undo_.push_back(UndoEntry{offset, 0, n, offset + n <= file_size_, false});
        ok = Write(offset, bytes, n);
      } else {
        ok = WriteUndoable(offset, bytes, n);
      }
      if (!ok) {
        RollBack();
        return false;
      }
      ClearUndo();
      return op.Done(true);
    }
    pos += data;
  }
  error_ = "The bytes to rewrite do not lie in one sector of one piece of the element.";
  return false;
}

bool StoreFile::MarkEntries(uint32_t id, uint64_t length, uint64_t at, const uint32_t* indexes,
                            const uint32_t* values, size_t n) {
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  uint64_t have = 0;
  if (!ElLength(id, &have) || have != length) {
    error_ = "The element does not have the length its entries were counted in.";
    return false;
  }
  if (n == 0) return op.Done(true);
  // The element's pieces: where each one's data begins in the element and in the file.
  struct Piece {
    uint64_t from, n, address;
  };
  std::vector<Piece> pieces;
  uint64_t pos = 0;
  for (uint32_t cur = id; cur != 0; cur = slot(cur).next) {
    const LayoutSlot s = slot(cur);
    pieces.push_back({pos, uint64_t{s.size} - s.slack, uint64_t{s.address} + 4});
    pos += uint64_t{s.size} - s.slack;
  }
  for (size_t i = 0; i < n; ++i)
    if ((i > 0 && indexes[i] <= indexes[i - 1]) || at + 4 * uint64_t{indexes[i]} + 4 > length ||
        (values[i] & 0x80000000u) != 0) {
      error_ = "The entries to mark lie outside the element or are not in order.";
      return false;
    }
  // Runs of entries whose element bytes lie close together: each run is read and checked at
  // once. Through the redo log a run is then written only where it changes, the marked bytes
  // less than a frame's head apart together (the log would otherwise read the run again to
  // find them); into the file itself a run is one write (a write per piece it touches).
  // Every run is checked before anything is written, so the old stored bytes of what is to
  // be written are held meanwhile, for the writes and for a roll-back: only those spans, so
  // that marks spread over a million entries hold a few bytes each, not the list.
  constexpr uint64_t kGap = 4096, kRunBytes = 65536, kLoggedGap = 64;
  struct Run {
    size_t first, last;  // in indexes
    uint64_t from, to;   // element positions [from, to)
  };
  struct Span {
    size_t first, last;  // in indexes: the entries whose marks it holds
    uint64_t from, to;   // element positions [from, to)
    size_t held;         // its old stored bytes in undo_bytes_ from here
  };
  const bool logged = redo_ && redo_->in_unit();
  const auto marked = [&](size_t k) { return at + 4 * uint64_t{indexes[k]} + 3; };
  std::vector<Run> runs;
  std::vector<Span> spans;
  size_t held_bytes = 0;
  for (size_t i = 0; i < n;) {
    Run r{i, i, at + 4 * uint64_t{indexes[i]}, at + 4 * uint64_t{indexes[i]} + 4};
    while (r.last + 1 < n) {
      const uint64_t next = at + 4 * uint64_t{indexes[r.last + 1]};
      if (next - r.to > kGap || next + 4 - r.from > kRunBytes) break;
      ++r.last;
      r.to = next + 4;
    }
    runs.push_back(r);
    for (size_t k = r.first; k <= r.last;) {
      Span sp{k, r.last, r.from, r.to, held_bytes};
      if (logged) {
        sp.from = marked(k);
        for (sp.last = k; sp.last < r.last && marked(sp.last + 1) - marked(sp.last) < kLoggedGap;) ++sp.last;
        sp.to = marked(sp.last) + 1;
      }
      held_bytes += static_cast<size_t>(sp.to - sp.from);
      spans.push_back(sp);
      k = sp.last + 1;
    }
    i = r.last + 1;
  }
  std::vector<uint8_t> bytes;
  ClearUndo();
  undo_bytes_.reserve(held_bytes);
  // Reads (or writes) element positions [from, to) piece by piece.
  auto each_piece = [&](uint64_t from, uint64_t to, const std::function<bool(uint64_t file, uint64_t off, uint64_t k)>& fn) {
    auto p = std::upper_bound(pieces.begin(), pieces.end(), from, [](uint64_t v, const Piece& q) { return v < q.from; });
    for (--p; from < to && p != pieces.end(); ++p) {
      const uint64_t lo = std::max(from, p->from), hi = std::min(to, p->from + p->n);
      if (lo >= hi) continue;
      if (!fn(p->address + (lo - p->from), lo, hi - lo)) return false;
      from = hi;
    }
    return from >= to;
  };
  // The element's plain bytes in the cache (always the file's) spare reading the runs.
  size_t cached_length = 0;
  const uint8_t* plain = cache_ ? cache_->Changeable(id, &cached_length) : nullptr;
  if (cached_length != length) plain = nullptr;
  auto span = spans.begin();
  for (const Run& r : runs) {
    bytes.resize(static_cast<size_t>(r.to - r.from));
    if (plain != nullptr) {
      ScrambleCopy(bytes.data(), plain + r.from, bytes.size(), static_cast<size_t>(r.from));
    } else if (NotedRange(id, length, r.from, r.to, bytes.data())) {
      // As the window read to find the entries holds them: the element is unchanged since.
    } else if (!each_piece(r.from, r.to, [&](uint64_t file, uint64_t off, uint64_t k) {
                 return ReadRaw(file, bytes.data() + (off - r.from), static_cast<size_t>(k));
               })) {
      ClearUndo();
      return false;
    }
    for (; span != spans.end() && span->first <= r.last; ++span)
      undo_bytes_.insert(undo_bytes_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(span->from - r.from),
                         bytes.begin() + static_cast<std::ptrdiff_t>(span->to - r.from));
    ScrambleElementData(bytes.data(), bytes.size(), static_cast<size_t>(r.from));
    for (size_t k = r.first; k <= r.last; ++k)
      if (LoadU32(bytes.data() + (at + 4 * uint64_t{indexes[k]} - r.from)) != values[k]) {
        ClearUndo();
        error_ = "An entry to mark does not hold the value it was taken for.";
        return false;
      }
  }
  runs = std::vector<Run>();
  if (!WritePendingSlots(false)) {  // bytes in use, which may name a new element
    ClearUndo();
    return false;
  }
  undo_.reserve(spans.size());
  for (const Span& sp : spans) {
    // The span's stored bytes with the high bit of each entry's last byte turned (its plain
    // bit is clear, and the stored byte is the plain one or the plain one with a mask).
    const uint8_t* held = undo_bytes_.data() + sp.held;
    bytes.assign(held, held + (sp.to - sp.from));
    for (size_t k = sp.first; k <= sp.last; ++k) bytes[static_cast<size_t>(marked(k) - sp.from)] ^= 0x80;
    const bool ok = each_piece(sp.from, sp.to, [&](uint64_t file, uint64_t off, uint64_t len) {
      undo_.push_back(UndoEntry{file, static_cast<size_t>(sp.held + (off - sp.from)), static_cast<size_t>(len), true, false});
      return Write(file, bytes.data() + (off - sp.from), static_cast<size_t>(len));
    });
    if (!ok) {
      RollBack();
      DropCached(id);
      return false;
    }
  }
  ClearUndo();
  if (id == noted_id_) ForgetRanges();  // the windows read before no longer hold the marked bytes
  // A copy in the cache gets the same marks (its bytes are plain).
  size_t cached = 0;
  if (uint8_t* c = cache_ ? cache_->Changeable(id, &cached) : nullptr; c != nullptr) {
    if (cached == length)
      for (size_t k = 0; k < n; ++k) c[at + 4 * uint64_t{indexes[k]} + 3] |= 0x80;
    else
      DropCached(id);
  }
  if (LogOn()) Log(Format("*flMarkEntries: ID:%u, %zu entries", id, n));
  return op.Done(true);
}

bool StoreFile::UpdateKeepingSize(uint32_t id, const uint8_t* bytes, size_t len) {
  return UpdateKeepingSize(id, SplitValue{bytes, len, nullptr, 0}, [bytes] { return bytes; });
}

bool StoreFile::UpdateKeepingSize(uint32_t id, const SplitValue& value, const std::function<const uint8_t*()>& join) {
  const size_t len = value.size();
  // The value whole, for the roads that take it so.
  const uint8_t* whole = nullptr;
  const auto joined = [&] {
    if (whole == nullptr) whole = join();
    return whole != nullptr;
  };
  // A value of less than half its piece gives the room back (written elsewhere without it),
  // unless the log takes the rewrite in place: then a piece that had room for growth (up to
  // the value's own size) keeps it down to a quarter, for a copy elsewhere and the move back
  // cost two more writes of the whole value than the rewrite in place.
  bool half = true;
  {
    const LayoutSlot s = slot(id);
    const uint64_t used = uint64_t{s.size} - s.slack;
    half = 2 * uint64_t{len} >= s.size;
    if (!writable() || s.empty() || s.previous != 0 || s.next != 0 || s.slack > s.size || len >= used ||
        (!half && (4 * uint64_t{len} < s.size || redo_ == nullptr)))
      return joined() && UpdateEl(id, whole, len);
  }
  Op op(this, true);
  LayoutSlot head;
  if (!UpdatableHead(id, &head)) return false;
  DropCached(id);
  if (LogOn()) Log(Format("*flUpdateEl: ID:%u Addr:%u, Size:%u, Next:0", id, head.address, head.size));
  bool tried = false;
  const bool rewritten = ShortenThroughLog(id, head, value, &tried);
  if (tried) return op.Done(rewritten);
  if (!joined()) return op.Done(false);
  if (!half) return op.Done(UpdateEl(id, whole, len));
  return op.Done(UpdateElsewhere(id, head, whole, len, head.size - len));
}

// While the redo log takes the change, a one-piece element that gets a shorter value is
// rewritten where it lies: the log brings the unit into the file whole or not at all, so the
// value needs no second copy (a folder's list of a million entries closed up is written once
// to the log and once into its place, where a copy at the end of the file and a move back
// write it twice more). The freed end of the piece is zeroed, as unused room is kept.
// *tried false, nothing written, where the log cannot keep the writes in one unit.
bool StoreFile::ShortenThroughLog(uint32_t id, const LayoutSlot& head, const SplitValue& value, bool* tried) {
  *tried = false;
  const uint64_t used = uint64_t{head.size} - head.slack;
  const size_t len = value.size();
  if (!redo_ || !redo_->in_unit() || head.next != 0 || len >= used) return false;
  bool held = false;
  if (const qen::os::Status s = redo_->HoldUnit(used + kSlotSize + 8 * kRedoFrameHead, &held); !s.ok()) {
    *tried = true;
    Fail(s, "flushed to the disk");
    return false;
  }
  if (!held) return false;
  *tried = true;
  struct EndHold {
    RedoFile* log;
    ~EndHold() { log->EndHold(); }
  } end_hold{redo_};
  if (!WritePendingSlots(false)) return false;  // bytes in use, which may name a new element
  const uint64_t at = uint64_t{head.address} + 4;
  LayoutSlot shorter = head;
  shorter.slack = static_cast<uint32_t>(head.size - len);
  return WriteSplit(at, value) && WriteZeros(at + len, used - len) && WriteSlot(id, shorter);
}

// The value's bytes as stored from `at` on: the tail a stretch at a time through a small
// buffer, scrambled as it is copied (the log takes the stretches as one write would be).
bool StoreFile::WriteSplit(uint64_t at, const SplitValue& value) {
  if (!Write(at, value.head, value.head_len)) return false;
  const std::unique_ptr<uint8_t[]> stretch(new uint8_t[std::min(split_stretch_, value.tail_len)]);  // filled before use
  for (size_t done = 0; done < value.tail_len;) {
    const size_t k = std::min(split_stretch_, value.tail_len - done);
    ScrambleCopy(stretch.get(), value.tail + done, k, value.head_len + done);
    if (!Write(at + value.head_len + done, stretch.get(), k)) return false;
    done += k;
  }
  return true;
}

}  // namespace vaultrin
