// Removal of elements and of their pieces: the hole a piece leaves, and unused room.
// What holds: pieces lie back to back with no gap between them. The hole of a removed piece
// is filled at once with pieces from the end of the file or, when none fits it, taken in by
// the piece before it as unused room (kept zero); a piece given up is marked as no element's
// before its place is reused, and a moved piece is whole in its new place before a slot
// names it, so that every other element reads whole at every write.
#include "store_file.h"

#include <algorithm>

#include "diag_log.h"
#include "messages.h"
#include "store_file_detail.h"
#include "store_file_op.h"

namespace vaultrin {

using namespace store_file_detail;

// Fills the hole of piece d (a piece of no element) with the pieces that end where the free
// run [*gap, ...) begins, as RemovePiece fills a hole with the file's last pieces; what they
// leave joins the free run instead of being cut off.
// The top `s` bytes of piece l (shorter than it) move into the hole of piece d at `a`; the
// hole's piece keeps its id and becomes l's continuation. Its slot says so first: until l
// points at it, it belongs to no element. l is then shortened by its slot and its trailing
// id written after; until then it is a piece followed by free space, which opening the file
// mends.
bool StoreFile::MoveTailIntoHole(uint32_t l, const LayoutSlot& ls, uint32_t d, const LayoutSlot& ds, uint64_t a,
                                 uint64_t s) {
  const uint64_t la = ls.address;
  const uint64_t lsz = ls.size;
  const uint64_t lk = ls.slack;
  const uint64_t moved_slack = std::min(s, lk);
  LayoutSlot nd = ds;
  nd.slack = static_cast<uint32_t>(moved_slack);
  nd.next = ls.next;
  nd.previous = d;  // no element's until l points at it
  if (!WriteSlot(d, nd)) return false;
  if (!CopyRange(la + 4 + lsz - s, a + 4, s)) return false;
  LayoutSlot nl = ls;
  nl.size = static_cast<uint32_t>(lsz - s);
  nl.slack = static_cast<uint32_t>(lk - moved_slack);
  nl.next = d;
  if (!WriteSlot(l, nl)) return false;
  // The links back follow the chain that now reaches them (opening mends them as well).
  nd.previous = l;
  if (!WriteSlot(d, nd)) return false;
  if (ls.next != 0) {
    LayoutSlot on = slot(ls.next);
    on.previous = d;
    if (!WriteSlot(ls.next, on)) return false;
  }
  return WriteU32(la + 4 + lsz - s, l);
}

// The piece l (whole at ls, the file's last or the one right below a gap) and the pieces that
// lie back to back below it, as many as fit with it into the hole of s bytes at a (piece d's
// place) with room to spare, into fill_run_, l first; alone: l only. *start and *whole give
// their place and framed length: one copy moves them all, in their order. False only when a
// read fails.
bool StoreFile::GatherRunBelow(uint32_t l, const LayoutSlot& ls, uint32_t d, uint64_t a, uint64_t s, bool alone,
                               uint64_t* start, uint64_t* whole) {
  std::vector<std::pair<uint32_t, LayoutSlot>>& run = fill_run_;
  run.assign(1, {l, ls});
  uint64_t run_start = ls.address;
  uint64_t total = uint64_t{ls.size} + 8;
  const uint64_t data_start = table_end() + info_[1];
  while (!alone && run.size() < 65536 && run_start >= data_start + 8) {
    uint32_t q = 0;
    if (!ReadU32(run_start - 4, &q)) return false;
    const LayoutSlot qs = slot(q);  // empty beyond the table
    if (q == d || qs.empty() || !SlotPlausible(qs) || uint64_t{qs.address} + qs.size + 8 != run_start ||
        qs.next == d || uint64_t{qs.address} < a + s + 8)
      break;
    const uint64_t w = uint64_t{qs.size} + 8;
    if (total + w >= s) break;
    run.emplace_back(q, qs);
    run_start = qs.address;
    total += w;
  }
  *start = run_start;
  *whole = total;
  return true;
}

// The slots of the run GatherRunBelow took, once its copy from start lies at to. Each points
// at a copy already written, and at no bytes another slot names: any order among themselves.
bool StoreFile::PlaceRun(uint64_t start, uint64_t to) {
  MetaInAnyOrder any_order(this);
  for (const auto& [pid, ps] : fill_run_) {
    LayoutSlot moved = ps;
    moved.address = static_cast<uint32_t>(to + (ps.address - start));
    if (!WriteSlot(pid, moved)) return false;
  }
  return true;
}

// No piece fits the hole of piece d (at ds.address, ds.size bytes between its ids): it is
// taken in by the piece before it as unused room, so that no element is cut in two. The hole
// is given up first; the room is written zero (from the piece's old trailing id on) with the
// piece's id after it, and one slot write makes it the piece's. Until then the piece is one
// followed by free space, which opening the file mends. *done: false when the piece before
// the hole cannot take it (the file's first piece, or no sound piece ends there).
bool StoreFile::AbsorbHole(uint32_t d, const LayoutSlot& ds, uint32_t first_previous, bool* done) {
  *done = false;
  const uint64_t a = ds.address, s = ds.size;
  if (a <= table_end() + info_[1] + 8) return true;
  // The piece that ends where the hole begins: most often the one with the id before (records
  // made one after another lie in id order), which the table tells without a read; pieces
  // never overlap, so a slot that ends there is the piece there. Else its trailing id says.
  uint32_t q = d - 1;
  const LayoutSlot before = d > 1 && d - 1 < slots_.size() ? slot(d - 1) : LayoutSlot{};
  if (before.empty() || uint64_t{before.address} + before.size + 8 != a || !SlotPlausible(before))
    if (!ReadU32(a - 4, &q)) return false;
  const LayoutSlot qs = slot(q);
  // Id 0 is the file's first piece, which stays as it is.
  if (q == 0 || q == d || qs.empty() || uint64_t{qs.address} + qs.size + 8 != a || !SlotPlausible(qs) ||
      uint64_t{qs.size} + s + 8 > UINT32_MAX)
    return true;
  if (!GiveUpHole(d, ds, first_previous)) return false;
  std::vector<uint8_t>& room = hole_bytes_;
  room.assign(static_cast<size_t>(s + 12), 0);
  StoreU32(room.data() + s + 8, q);
  if (!Write(a - 4, room.data(), room.size())) return false;
  LayoutSlot nq = qs;
  nq.size = static_cast<uint32_t>(qs.size + s + 8);
  nq.slack = static_cast<uint32_t>(qs.slack + s + 8);
  if (!WriteSlot(q, nq)) return false;
  *done = true;
  return AddKnownEmpty(d);
}

bool StoreFile::HoleBecomesRoom(uint64_t s, const LayoutSlot& ls) const {
  return s < ls.size && (ls.size < kKeepWholeBelow || s + 8 <= kAbsorbLimit) && !cut_small_pieces_;
}

bool StoreFile::FillHoleBelow(uint32_t d, uint64_t* gap) {
  LayoutSlot ds = slot(d);
  if (ds.empty() || !SlotPlausible(ds) || uint64_t{ds.address} + ds.size + 8 > *gap) {
    Refuse(Format("The piece with the Element ID %u is damaged. Cancelled. Please, immediately optimize the "
                  "database.",
                  d));
    return false;
  }
  const uint32_t first_previous = ds.previous == d ? 0 : ds.previous;
  uint64_t a = ds.address;
  uint64_t s = ds.size;
  for (;;) {
    if (a + s + 8 == *gap) {  // the hole borders the free run: it joins it
      if (!GiveUpHole(d, ds, first_previous)) return false;
      *gap = a;
      return AddKnownEmpty(d);
    }
    uint32_t l = 0;
    if (!ReadU32(*gap - 4, &l)) return false;
    const LayoutSlot ls = slot(l);
    if (l == d || ls.empty() || uint64_t{ls.address} + ls.size + 8 != *gap || !SlotPlausible(ls) || ls.next == d) {
      Refuse(Format("The piece before the Element ID %u is damaged. Cancelled. Please, immediately optimize the "
                    "database.",
                    d));
      return false;
    }
    const uint64_t la = ls.address;
    const uint64_t lsz = ls.size;
    if (s > lsz + 8) {  // the piece fits with room to spare: it moves to the hole's start
      if (ds.previous == 0) {
        ds.previous = d;
        if (!WriteSlot(d, ds)) return false;
      }
      // With it, the pieces below it, as many as fit with room to spare.
      uint64_t run_start = 0, total = 0;
      if (!GatherRunBelow(l, ls, d, a, s, false, &run_start, &total) || !CopyRange(run_start, a, total) ||
          !PlaceRun(run_start, a))
        return false;
      *gap = run_start;
      a += total;
      s -= total;
      ds.address = static_cast<uint32_t>(a);
      ds.size = static_cast<uint32_t>(s);
      ds.slack = 0;
      if (!WriteU32(a, d) || !WriteSlot(d, ds)) return false;
      continue;
    }
    if (s < lsz && s + 8 <= kAbsorbLimit) {
      bool absorbed = false;
      if (!AbsorbHole(d, ds, first_previous, &absorbed)) return false;
      if (absorbed) return true;
    }
    if (s < lsz) {
      if (!MoveTailIntoHole(l, ls, d, ds, a, s)) return false;
      *gap = la + lsz - s + 8;
      return true;
    }
    // lsz <= s <= lsz + 8: the hole is given up, the piece moves into it and takes the
    // extra room as slack.
    if (!GiveUpHole(d, ds, first_previous)) return false;
    LayoutSlot nl = ls;
    nl.address = static_cast<uint32_t>(a);
    if (s == lsz) {
      if (!CopyRange(la, a, s + 8)) return false;
    } else if (!CopyIntoLargerHole(l, ls, a, s, &nl)) {
      return false;
    }
    if (!WriteSlot(l, nl)) return false;
    *gap = la;
    return AddKnownEmpty(d);
  }
}

bool StoreFile::GiveUpHole(uint32_t d, const LayoutSlot& ds, uint32_t first_previous) {
  LayoutSlot nd = ds;
  nd.address = 0;
  nd.previous = first_previous;
  return WriteSlot(d, nd);
}

bool StoreFile::CopyIntoLargerHole(uint32_t l, const LayoutSlot& ls, uint64_t a, uint64_t s, LayoutSlot* nl) {
  const uint64_t lsz = ls.size;
  if (!CopyRange(ls.address, a, 4 + lsz)) return false;
  const std::vector<uint8_t> zeros(static_cast<size_t>(s - lsz), 0);
  if (!Write(a + 4 + lsz, zeros.data(), zeros.size())) return false;
  if (!WriteU32(a + s + 4, l)) return false;
  nl->size = static_cast<uint32_t>(s);
  nl->slack = static_cast<uint32_t>(ls.slack + (s - lsz));
  return true;
}

bool StoreFile::DeleteEl(uint32_t id) {
  Op op(this, true);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  const LayoutSlot s = slot(id);
  if (s.empty()) return false;
  // Removing a continuation piece by its own id would cut another element's chain.
  if (s.previous != 0) {
    Warn(Format("flDeleteEl(). Trying to delete element that is not first. The Element ID is %i. Cancelled.",
                static_cast<int>(id)));
    return false;
  }
  if (!ChainOk(id, "flDeleteEl()")) return false;
  if (s.next != 0 && !GiveUpContinuations(s.next)) return false;
  if (DeleteChain(id)) return op.Done(true);
  // The element is gone once its first slot no longer makes it one: what a failure leaves
  // after that is free space, given back when the file is opened again.
  const LayoutSlot now = slot(id);
  return op.Done(now.empty() || now.previous != 0);
}

// Before a chain is changed, all of it must be sound: every piece inside the file, each
// continued piece pointing back at its predecessor, no loop. A damaged chain is refused
// before anything is written.
bool StoreFile::ChainOk(uint32_t id, const char* what) {
  uint32_t prev = 0;
  uint32_t cur = id;
  for (uint64_t n = 0; cur != 0 || n == 0; ++n) {
    const LayoutSlot s = slot(cur);
    if (s.empty() || !SlotPlausible(s) || s.previous != prev || n >= slots_.size()) {
      Warn(Format("%s The element is damaged. The Element ID is %i. Cancelled.", what, static_cast<int>(cur)));
      return false;
    }
    prev = cur;
    cur = s.next;
  }
  return true;
}

// Before a change gives up the pieces that continue an element (a rewrite, a removal), each
// is marked as no element's (its previous names itself): whatever an interrupted change then
// leaves is marked so, or hangs below a marked piece, and opening the file can tell it from a
// piece that a damaged link cut off. Until the element's first slot gives them up, its chain
// still reaches them, and opening links them back.
bool StoreFile::GiveUpContinuations(uint32_t first) {
  // Each mark stands alone (the chain still reaches the piece, or opening empties it): the
  // marks of a long chain need no flush between them.
  MetaInAnyOrder marks_in_any_order(this);
  uint64_t guard = 0;
  for (uint32_t cur = first; cur != 0; cur = slot(cur).next) {
    LayoutSlot c = slot(cur);
    if (c.empty() || ++guard > slots_.size()) return false;
    if (c.previous == cur) continue;
    c.previous = cur;
    if (!WriteSlot(cur, c)) return false;
  }
  return true;
}

bool StoreFile::DeleteChain(uint32_t id) {
  DropCached(id);
  uint32_t cur = id;
  uint64_t guard = 0;
  while (cur != 0) {
    const LayoutSlot s = slot(cur);
    if (s.empty()) return false;
    if (++guard > slots_.size()) {
      Warn(Format("flDeleteEl(). The element is damaged. The Element ID is %i. Cancelled.", static_cast<int>(id)));
      return false;
    }
    if (LogOn()) Log(Format("-flDeleteEl: ID:%u Addr:%u, Size:%u, Next:%u", cur, s.address, s.size, s.next));
    const uint32_t next = s.next;  // removal may rewrite this piece's slot
    if (!RemovePiece(cur)) return false;
    cur = next;
  }
  return true;
}

bool StoreFile::LastPiece(uint32_t* id) {
  if (file_size_ < table_end() + 8) {
    Refuse("The database file holds no pieces where one was expected. Cancelled. Please, immediately optimize "
           "the database.");
    return false;
  }
  // In a batch the removal order has just read the same four bytes, with nothing written since.
  if (last_seen_.valid && last_seen_.size == file_size_)
    *id = last_seen_.id;
  else if (!ReadU32(file_size_ - 4, id))
    return false;
  const LayoutSlot s = slot(*id);
  if (s.empty() || uint64_t{s.address} + s.size + 8 != file_size_ || !SlotPlausible(s)) {
    Refuse(Format("The last piece of the database file is damaged. The Element ID is %u. Cancelled. Please, "
                  "immediately optimize the database.",
                  *id));
    return false;
  }
  return true;
}

bool StoreFile::AddKnownEmpty(uint32_t id) {
  const uint32_t c = info_[kKnownEmptyCountWord];
  if (c >= kMaxKnownEmpty) return true;  // a record only: nothing more is noted
  // The spare id never named an element, and it serves again: noted at each use, it would
  // fill the record with itself.
  if (id == info_[kSpareIdWord]) return true;
  return WriteInfoWord(kKnownEmptyFirstWord + c, id) && WriteInfoWord(kKnownEmptyCountWord, c + 1);
}

bool StoreFile::NoteKnownEmpty(uint32_t id) {
  Op op(this, true);
  if (!writable()) return false;
  return op.Done(AddKnownEmpty(id));
}

// Removes piece d. The hole is filled with pieces from the end of the file, so no gap
// stays. Write order, for a crash in the middle: bytes are copied first, then the slot
// that points at the copy is written, and only then is the old place cut off.
bool StoreFile::MovePiece(uint32_t l, uint64_t la, uint64_t whole, uint64_t to, const KnownPiece* known) {
  // The same bytes either way: the piece holds what WritePiece wrote there, and nothing has
  // written into it since (a piece is only ever rewritten whole, elsewhere).
  if (known && known->id == l && known->at == la && known->n + known->room + 8 == whole)
    return WritePiece(to, l, known->data, known->n, known->room);
  return CopyRange(la, to, whole);
}

bool StoreFile::RemovePiece(uint32_t d, const KnownPiece* known) {
  LayoutSlot ds = slot(d);
  if (ds.empty()) return false;
  if (!SlotPlausible(ds)) {
    Refuse(Format("The piece with the Element ID %u is damaged. Cancelled. Please, immediately optimize the "
                  "database.",
                  d));
    return false;
  }
  const uint32_t first_previous = ds.previous == d ? 0 : ds.previous;  // as the slot is left when emptied
  uint64_t a = ds.address;
  uint64_t s = ds.size;
  if (LogOn()) Log(Format("DELETE EL BEGIN: ID:%u Addr:%u, Size:%u", d, ds.address, ds.size));
  uint32_t moves = 0;
  uint32_t l = 0;
  LayoutSlot ls;
  for (;;) {
    if (!LastPiece(&l)) return false;
    ls = slot(l);
    if (LogOn()) Log(Format("DELETE EL LAST INFO ID:%u Addr:%u, Size:%u", l, ls.address, ls.size));
    if (l == d || s <= uint64_t{ls.size} + 8) break;
    // Before anything is copied into it, the piece is marked as no element's (its previous
    // is itself), so an interruption never leaves an element that reads the copies.
    if (ds.previous == 0) {
      ds.previous = d;
      if (!WriteSlot(d, ds)) return false;
    }
    // The whole last piece fits into the hole with room to spare: it moves to the hole's
    // start, and with it the pieces below it, as many as fit with room to spare. They lie
    // back to back, so one copy moves them all (in their order), and their slots follow it;
    // a large hole (a removed list) then costs one copy, not one per piece above it. A
    // rewritten value (known) moves alone: it takes the start of its old place.
    uint64_t run_start = 0, whole = 0;
    if (!GatherRunBelow(l, ls, d, a, s, known != nullptr, &run_start, &whole)) return false;
    if (!MovePiece(l, run_start, whole, a, known)) return false;
    if (!PlaceRun(run_start, a) || !TruncateTo(run_start)) return false;
    a += whole;
    s -= whole;
    ds.address = static_cast<uint32_t>(a);
    ds.size = static_cast<uint32_t>(s);
    ds.slack = 0;
    if (!WriteU32(a, d) || !WriteSlot(d, ds)) return false;
    ++moves;
  }
  if (LogOn()) Log(Format("DELETE EL MOVES END. MOVE_N=%u. ElToDel new info Addr:%u, Size:%u", moves, ds.address, ds.size));

  if (l == d) {  // the piece is the file's last one: cut it off
    return GiveUpHole(d, ds, first_previous) && TruncateTo(a) && AddKnownEmpty(d);
  }

  const uint64_t la = ls.address;
  const uint64_t lsz = ls.size;
  if (ls.next == d) {
    Refuse(Format("The piece with the Element ID %u is damaged. Cancelled. Please, immediately optimize the "
                  "database.",
                  d));
    return false;
  }

  if (HoleBecomesRoom(s, ls)) {
    // The last piece is a small value's (a record's): cut in two, its element would be read
    // in two places from then on. The hole becomes room of the piece before it instead. So
    // does a small hole below a large last piece (a folder's list): cut for each removed
    // record, a list ended in hundreds of pieces, each given up on its own at its next
    // rewrite.
    bool absorbed = false;
    if (!AbsorbHole(d, ds, first_previous, &absorbed)) return false;
    if (absorbed) return true;
  }
  if (s < lsz) return MoveTailIntoHole(l, ls, d, ds, a, s) && TruncateTo(la + lsz - s + 8);

  // The hole is given up first, then the last piece is copied into it and moved.
  if (!GiveUpHole(d, ds, first_previous)) return false;
  LayoutSlot nl = ls;
  nl.address = static_cast<uint32_t>(a);
  if (s == lsz) {  // the last piece fits exactly
    if (!MovePiece(l, la, s + 8, a, known)) return false;
  } else if (!CopyIntoLargerHole(l, ls, a, s, &nl)) {  // lsz < s <= lsz + 8: the extra room is its slack
    return false;
  }
  if (!WriteSlot(l, nl)) return false;
  if (!TruncateTo(la)) return false;
  return AddKnownEmpty(d);
}

}  // namespace vaultrin
