// Growth of the layout table, and runs of neighbouring slots in one write.
// What holds: the table keeps at least kMinFreeIds ids free past the next id. The pieces
// that lie where the table grows are copied to the end of the file and their slots point at
// the copies before their old place becomes table, so that every element reads whole at
// every write.
#include "store_file.h"

#include <algorithm>

#include "diag_log.h"
#include "messages.h"
#include "store_file_detail.h"
#include "store_file_op.h"

namespace vaultrin {

using namespace store_file_detail;

bool StoreFile::CheckLayoutSpace() { return ReserveIds(0); }

// The table grows in steps of 250 slots; several steps at once when many ids are wanted.
// The pieces right after the table move to the end of the file first: their bytes are read
// and written at the end in one go, then their slots point at the copies (runs of
// neighbouring ids in one write), and only then does the old place become table, so that
// every element reads whole at every write.
bool StoreFile::ReserveIds(uint64_t extra) {
  const uint64_t N = info_[0];
  const uint64_t n = info_[2];
  // A next id outside the table is damage, not a wish for room: growing the table to it
  // could add gigabytes of table to a small file.
  const bool damaged = n == 0 || n > N;
  if (!damaged && N >= n + extra + kMinFreeIds) return true;
  Op op(this, true);
  if (!writable()) {
    error_ = "The database file is read-only after an earlier failure.";
    return false;
  }
  if (damaged) {
    Refuse(Format("The database file is damaged: its next element id (%u) lies outside its layout table of %u "
                  "slots. Nothing was changed; check the database.",
                  static_cast<uint32_t>(n), static_cast<uint32_t>(N)));
    return false;
  }
  const uint64_t steps = (n + extra + kMinFreeIds - N + kGrowSlots - 1) / kGrowSlots;
  if (N + steps * kGrowSlots > 0xFFFFFFFFull) {
    Refuse("The layout table cannot grow any further.");
    return false;
  }
  // 5,000 bytes of table per step, and at least 120 more for the filler piece.
  const uint64_t grow_bytes = steps * kGrowBytes;
  const uint64_t target = grow_bytes + (kGrowTarget - kGrowBytes);
  const uint64_t end0 = table_end();
  const uint64_t start = end0 + info_[1];
  uint64_t pos = start;
  std::vector<uint8_t>& moved = copy_buf_;
  moved.clear();
  auto have = [&](uint64_t upto) {  // the bytes [start, upto) are in moved
    if (upto - start <= moved.size()) return true;
    const size_t old = moved.size();
    const uint64_t want = std::min<uint64_t>(file_size_, std::max<uint64_t>(upto, start + target + 4096)) - start;
    if (want < upto - start) return false;
    moved.resize(static_cast<size_t>(want));
    return ReadRaw(start + old, moved.data() + old, moved.size() - old);
  };
  std::vector<std::pair<uint32_t, LayoutSlot>> relocated;  // addresses relative to start
  while (pos - end0 < target && pos < file_size_) {
    uint32_t id = 0;
    const bool read = have(pos + 4);
    if (op_failed_io_) return false;
    if (read) id = LoadU32(moved.data() + (pos - start));
    LayoutSlot s = slot(id);
    if (!read || s.address != pos || !SlotPlausible(s)) {
      Warn(Format("CheckLayoutSpace(). Trying to move a broken element. The Element ID is %i. Cancelled. Please, "
                  "immediately optimize the database. Free space left:%i",
                  static_cast<int>(id), static_cast<int>(N - n)));
      op_reported_ = true;
      error_ = "The layout table could not grow.";
      return false;
    }
    const uint64_t whole = uint64_t{s.size} + 8;
    if (!have(pos + whole)) return false;  // the slot is plausible: only a failed read stops here
    s.address = static_cast<uint32_t>(pos - start);
    relocated.emplace_back(id, s);
    pos += whole;
  }
  // The copies go to the end of the file; when every piece moves, not before the end of the
  // room wanted (the new room is then new file space).
  uint64_t dest = file_size_;
  uint64_t freed = pos - end0;
  if (pos >= file_size_) {
    dest = std::max<uint64_t>(file_size_, end0 + target + 8);
    freed = dest - end0;
  }
  if (pos > start) {
    const uint64_t k = pos - start;
    if (dest + k > kMaxFileSize) {
      Refuse("The database file cannot grow beyond 4 GB. The change was not saved.");
      return false;
    }
    if (!Write(dest, moved.data(), static_cast<size_t>(k))) return false;
    for (auto& r : relocated) r.second.address = static_cast<uint32_t>(dest + r.second.address);
    // Each slot points at a copy already on the device, and none of them at bytes another
    // names: they need no order among themselves, only after the copies.
    MetaInAnyOrder any_order(this);
    for (size_t i = 0; i < relocated.size();) {
      size_t j = i + 1;
      while (j < relocated.size() && relocated[j].first == relocated[j - 1].first + 1) ++j;
      std::vector<LayoutSlot> run;
      run.reserve(j - i);
      for (size_t q = i; q < j; ++q) run.push_back(relocated[q].second);
      if (!WriteSlots(relocated[i].first, run.data(), run.size())) return false;
      i = j;
    }
  }
  moved.clear();
  // The first 5,000 bytes of each step become 250 new, empty slots.
  const std::vector<uint8_t> zeros(static_cast<size_t>(grow_bytes), 0);
  if (!Write(end0, zeros.data(), zeros.size())) return false;
  // What was freed beyond the new slots stays as spare bytes before the first piece, which
  // the next growth takes first. Filling it with pieces from the end of the file would move
  // them one by one, each move a few ordered writes, and would cut the file's last element
  // in two when the room is smaller than it (an element just created, most of the time).
  const uint64_t excess = freed - grow_bytes;
  const bool keep_spare = excess <= kSpareLimit;
  uint8_t words[8];
  StoreU32(words, static_cast<uint32_t>(N + steps * kGrowSlots));
  StoreU32(words + 4, keep_spare ? static_cast<uint32_t>(excess) : 0);
  if (!Write(kInfoOffset, words, 8)) {
    // Best effort, as for a single word: a write cut short must not leave the new table size
    // beside the old spare bytes, which would place the first piece past where it lies. With
    // the old words the new slots and the moved pieces' old places are free space.
    StoreU32(words, info_[0]);
    StoreU32(words + 4, info_[1]);
    if (file_) (void)file_->WriteAt(kInfoOffset, words, 8);
    return false;
  }
  info_[0] = static_cast<uint32_t>(N + steps * kGrowSlots);
  info_[1] = keep_spare ? static_cast<uint32_t>(excess) : 0;
  slots_.Grow(info_[0]);
  if (keep_spare) return op.Done(true);
  // The rest becomes a filler piece, removed at once, which pulls pieces in from the end.
  const uint32_t f = TakeSpareId();
  if (f == 0) return false;
  const uint64_t fa = table_end();
  const uint64_t fsize = freed - grow_bytes - 8;
  if (!WriteU32(fa, f) || !WriteU32(fa + 4 + fsize, f)) return false;
  if (!WriteSlot(f, LayoutSlot{static_cast<uint32_t>(fa), static_cast<uint32_t>(fsize), 0, 0, f})) return false;
  return op.Done(RemovePiece(f));
}

// Neighbouring slots in one write; a failed write puts the old ones back (best effort).
bool StoreFile::WriteSlots(uint32_t first, const LayoutSlot* s, size_t n) {
  if (n == 1) return WriteSlot(first, s[0]);
  if (uint64_t{first} + n > slots_.size()) {
    Refuse(Format("The layout table has no slot for the Element ID %u. Cancelled.",
                  static_cast<uint32_t>(std::max<uint64_t>(first, slots_.size()))));
    return false;
  }
  if (batch_old_slots_) {  // in memory only, as in WriteSlot
    if (!writable()) return false;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t id = first + static_cast<uint32_t>(i);
      batch_old_slots_->Note(id, slots_[id]);
      slots_.Set(id, s[i]);
    }
    return true;
  }
  std::vector<uint8_t> b(n * kSlotSize);
  for (size_t i = 0; i < n; ++i) EncodeSlot(s[i], b.data() + i * kSlotSize);
  const uint64_t at = kTableOffset + uint64_t{kSlotSize} * first;
  std::vector<LayoutSlot> old(n);  // read before the write, which may tear the slots
  for (size_t i = 0; i < n; ++i) old[i] = slots_[first + static_cast<uint32_t>(i)];
  if (!WriteTable(at, b.data(), b.size())) {
    for (size_t i = 0; i < n; ++i) EncodeSlot(old[i], b.data() + i * kSlotSize);
    if (file_) (void)file_->WriteAt(at, b.data(), b.size());
    return false;
  }
  for (size_t i = 0; i < n; ++i) slots_.Set(first + static_cast<uint32_t>(i), s[i]);
  return true;
}

}  // namespace vaultrin
