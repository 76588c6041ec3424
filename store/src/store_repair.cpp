// The check and repair before the first change of an opening, the check of each part of a
// large table of a file closed cleanly as it is first read, and the whole-file check.
// What holds: a repair removes only what an interrupted change can leave behind (free space,
// slots of pieces that no element reaches and that were given up, bytes left in unused room,
// a next id behind a used slot), and only when the changes-open mark says a change may have
// been interrupted and the head agrees with the table; anything else is damage, which is
// reported and left as it is, and nothing is written on the strength of a part of the table
// that could not be read or that was found damaged.
#include "store_file.h"

#include <algorithm>
#include <cstring>

#include "diag_log.h"
#include "messages.h"
#include "store_file_detail.h"
#include "store_file_op.h"

namespace vaultrin {

using namespace store_file_detail;

// Reads the whole layout table and removes the remains of an interrupted change, once per
// opening. Until then the file is only read: every element reads whole at every point of a
// change, so the remains (free space, slots of pieces that belong to no element) matter
// only to the next change and to whole-file checks.
bool StoreFile::EnsureRepaired() {
  if (!file_) return true;
  Op op(this, false);
  const bool keep = KeepTableWhole();
  // A large table of a file closed cleanly is not walked whole: no change was under way to
  // leave remains, so the walk could only find damage, and a change builds only on the slots
  // it reads and the room it takes. Each part of the table is checked as it is first read
  // from here on (CheckTablePart), and the parts read before now are checked at once; the
  // damage they find is refused as the walk refused it. A file not closed cleanly is walked
  // whole, as is every table at a whole-file check.
  if (!repaired_ && !opened_read_only_ && !changes_open_ && info_[0] > eager_slots_) {
    repaired_ = true;
    page_checks_ = true;
    if (const std::string why = HeadDisagrees(); !why.empty()) {
      TableDamaged(why);
      return true;
    }
    if (!CheckTableInMemory()) return true;
    // Readers without the lock never read a part of the table from the file.
    if (keep && !slots_.LoadAll()) {
      read_only_ = true;
      return false;
    }
    return true;
  }
  // The walk below reads the pages it needs as it goes, and keeps them when the table is
  // kept whole: each page is looked at while its bytes are fresh, rather than all read
  // first and walked again. The roads that do not walk it that way read it first.
  const bool walks = !repaired_ && !opened_read_only_ && !changes_open_;
  if (keep && !walks && !slots_.LoadAll()) return false;
  if (repaired_) return true;
  repaired_ = true;
  // A file opened for reading is never written: the check reports what it finds.
  if (opened_read_only_) return true;
  // The remains of an interrupted session go in order, without a log: a file found damaged
  // is then left exactly as it was (no log begun beside it, its mark not written again).
  struct Repairing {
    bool& on;
    explicit Repairing(bool& b) : on(b) { on = true; }
    ~Repairing() { on = false; }
  } repairing(repairing_);
  // A growth cut short leaves bytes in the unused room of a piece.
  bool room_used = false;
  if (changes_open_ && !ClearRooms(true, &room_used)) {
    read_only_ = true;
    return true;
  }
  if (room_used) Log("The unused room of a piece held the bytes of an interrupted change; cleared.");
  const RemainsKind remains = Remains();
  // A page the walk could not read: the check has not run, as when the table could not be
  // read before it (nothing is written on the strength of a part not read).
  if (keep && !slots_.LoadAll()) {
    repaired_ = false;
    return false;
  }
  if (remains == RemainsKind::kNone) return true;
  if (remains == RemainsKind::kDamaged || (!changes_open_ && remains == RemainsKind::kSlots)) {
    // Pieces that belong to no element were cut off by a damaged link, and hold data: no
    // change was under way when the file was last closed, or one of them is no change's
    // remains (a file can be interrupted and damaged at once). They stay where they are,
    // and so does everything else. (Free space alone, which no slot names, goes: a program
    // without the mark leaves it.)
    read_only_ = true;
    error_ = "The database file is damaged: some of its pieces belong to no element.";
    Warn("The database file is damaged: some of its pieces belong to no element (a link between the pieces "
         "of an element is damaged). Nothing was removed, and the file is opened read-only. Check the "
         "database, and make a defragmented copy: it takes in the pieces that belong to no element.");
    return true;
  }
  // Free space is an interrupted change's remains only when the file says a change may have
  // been under way, and only when its head agrees with its table: a damaged head or table
  // makes the elements it no longer names look like free space, and cutting them would lose
  // them for good.
  if (const std::string why = RemainsUnproven(remains); !why.empty()) {
    read_only_ = true;
    error_ = "The database file is damaged: " + why + ".";
    Warn("The database file is damaged: " + why +
         ". Nothing was removed, and the file is opened read-only. Make a copy of the file as it is before "
         "anything else; then check the database, and make a defragmented copy of it, or open its latest "
         "backup.");
    return true;
  }
  Warn("The database file holds the remains of a change that was interrupted (the program stopped, or the "
       "disk was full). They are removed now; every change that was reported as saved is kept.");
  if (Repair()) return true;
  std::string why = error_;
  if (!Load()) {
    file_.reset();
    slots_.clear();
    error_ = why;
    return false;
  }
  error_ = why;
  return true;
}

// What is wrong with used slot id of a file closed cleanly, as far as its own words and the
// slots near(q) gives (null: not looked at) tell; empty when nothing. Its piece must lie
// among the pieces and hold its room; its links must name slots of the table that link back.
// A piece given up (its previous names itself), or linked from no piece, is the remains of
// a change, which a file closed cleanly holds only when it is damaged. A slot is read before
// it is written, so a part read before the operation wrote a slot holds none of its marks;
// one read after may (a slot written whole past the part's end), and its marks are not
// taken for damage.
template <class Near>
std::string StoreFile::SlotDamage(uint32_t id, const LayoutSlot& s, Near&& near) const {
  const uint64_t data_start = table_end() + info_[1];
  if (s.address < data_start || uint64_t{s.address} + s.size + 8 > file_size_ || s.slack > s.size)
    return Format("the slot %u places its piece outside the pieces of the file", id);
  if (s.next >= info_[0] || s.previous >= info_[0])
    return Format("the slot %u links to a slot outside its layout table", id);
  if (op_wrote_table_) return {};
  if (s.previous == id && id != 0) return "some of its pieces belong to no element";
  if (s.previous != 0)
    if (const LayoutSlot* q = near(s.previous); q != nullptr && q->next != id)
      return "some of its pieces belong to no element";
  if (s.next != 0)
    if (const LayoutSlot* q = near(s.next); q != nullptr && q->previous != id)
      return "some of its pieces belong to no element";
  return {};
}

// Whether the head and the table agree with the file at its two ends, as they must in a file
// closed cleanly: the next id lies inside the table, the first piece begins where the table
// (and its spare room) ends and the last one ends where the file does, each placed so by its
// slot. Empty when they do. A damaged head or table makes the pieces it no longer names look
// like free space, and a change must not build on it.
std::string StoreFile::HeadDisagrees() {
  if (info_[2] == 0 || info_[2] > info_[0])
    return Format("its next element id (%u) lies outside its layout table of %u slots", info_[2], info_[0]);
  const uint64_t data_start = table_end() + info_[1];
  if (file_size_ == data_start) return {};
  uint32_t first = 0, last = 0;
  if (file_size_ < data_start + 8 || !ReadU32(data_start, &first) || !ReadU32(file_size_ - 4, &last))
    return "its pieces do not begin where its layout table ends";
  const LayoutSlot f = slot(first), l = slot(last);
  if (f.empty() || f.address != data_start || !SlotPlausible(f))
    return Format("the piece after its layout table carries id %u, whose slot does not place it there", first);
  if (l.empty() || uint64_t{l.address} + l.size + 8 != file_size_ || !SlotPlausible(l))
    return Format("the piece at its end carries id %u, whose slot does not place it there", last);
  return {};
}

// A part of the table as read from the file, once checks run a part at a time. Damage makes
// the store read-only and is told; inside a change the part reads as one that could not be
// read, so that nothing is built on it.
bool StoreFile::CheckTablePart(uint32_t first, uint32_t count, const uint8_t* raw) {
  LayoutSlot got;
  const auto near = [&](uint32_t q) -> const LayoutSlot* {
    if (q < first || q - first >= count) return nullptr;
    got = DecodeSlot(raw + size_t{q - first} * kSlotSize);
    return &got;
  };
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* p = raw + size_t{k} * kSlotSize;
    if (LoadU32(p) == 0) continue;
    const std::string why = SlotDamage(first + k, DecodeSlot(p), near);
    if (why.empty()) continue;
    TableDamaged(why);
    if (!op_mutating_) return true;
    op_failed_io_ = damage_in_op_ = true;
    return false;
  }
  return true;
}

// The parts of the table read before checks ran a part at a time. False on damage.
bool StoreFile::CheckTableInMemory() {
  std::string why;
  LayoutSlot got;
  const auto near = [&](uint32_t q) -> const LayoutSlot* {
    if (!slots_.InMemory(q)) return nullptr;
    got = slots_[q];
    return &got;
  };
  const auto slot_damage = [&](uint32_t id, const LayoutSlot& s) {
    if (why.empty()) why = SlotDamage(id, s, near);
  };
  // Slots without room or links (almost all): only their place can be wrong, which runs of
  // them show without a branch a slot (as the walk of the whole table tells it); the slots
  // of such a run are looked at one by one only when it shows damage.
  const uint64_t data_start = table_end() + info_[1];
  const uint64_t last64 = file_size_ >= 8 ? file_size_ - 8 : 0;
  const bool wide = last64 > UINT32_MAX || data_start > UINT32_MAX || file_size_ < 8;
  const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(last64, UINT32_MAX));
  const uint32_t start = static_cast<uint32_t>(std::min<uint64_t>(data_start, UINT32_MAX));
  uint32_t out = 0;
  slots_.ForEachRunInMemory(
      [&](uint32_t n, const uint32_t* address, const uint32_t* size) {
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t a = address[i], z = size[i];
          const uint32_t on = 0u - static_cast<uint32_t>(a != 0);
          out |= on & (static_cast<uint32_t>(a < start) | static_cast<uint32_t>(a > last) |
                       static_cast<uint32_t>(z > last - a) | static_cast<uint32_t>(wide));
        }
      },
      slot_damage);
  if (out != 0 && why.empty()) slots_.ForEachUsedInMemory(slot_damage);
  if (why.empty()) return true;
  TableDamaged(why);
  return false;
}

void StoreFile::TableDamaged(const std::string& why) {
  read_only_ = true;
  error_ = "The database file is damaged: " + why + ".";
  if (damage_told_) return;
  damage_told_ = true;
  const bool unreached = why.find("belong to no element") != std::string::npos;
  Warn("The database file is damaged: " + why +
       (unreached ? " (a link between the pieces of an element is damaged)" : "") +
       ". Nothing was removed, and the file is opened read-only. Check the database, and make a defragmented "
       "copy: it takes in the pieces that belong to no element.");
}

// The pieces that belong to elements: every first piece and the chain that follows it.
// A continuation piece that its predecessor does not point at, and a piece whose previous
// is itself, belong to no element: they are what an interrupted change leaves behind.
namespace store_file_detail {

struct LivePieces {
  std::vector<uint32_t> ids;   // reached pieces (when asked for)
  std::vector<uint8_t> seen;   // by id: 1 for a reached piece
  size_t count = 0;            // reached pieces
  size_t used = 0;             // used slots, reached or not
  bool broken = false;         // a chain of an element is damaged: not ours to repair
  bool unlinked = false;       // a reached piece's next does not name it as its previous
  uint64_t bytes = 0;          // framed bytes of the reached pieces
};

// with_ids: the reached pieces are listed too (the check at the first change needs only
// their marks and count: a list of a million ids costs more than the walk).
LivePieces ReachPieces(const SlotTable& slots, uint64_t data_start, uint64_t file_size, bool with_ids = true) {
  LivePieces live;
  live.seen.assign(slots.size(), 0);
  uint8_t* const seen = live.seen.data();
  size_t used = 0, count = 0;
  uint64_t bytes = 0;
  bool broken = false, unlinked = false;
  // Piece cur taken as reached; false (the chain is broken) when it cannot be an element's.
  const auto reach = [&](uint32_t cur, const LayoutSlot& p) {
    if (seen[cur] || p.address < data_start || uint64_t{p.address} + p.size + 8 > file_size || p.slack > p.size) {
      broken = true;
      return false;
    }
    seen[cur] = 1;
    if (with_ids) live.ids.push_back(cur);
    ++count;
    bytes += uint64_t{p.size} + 8;
    return true;
  };
  slots.ForEachUsed([&](uint32_t id, const LayoutSlot& first) {
    ++used;
    if (first.previous != 0) return;
    // One piece (almost every element of a large file): its chain is itself.
    if (first.next == 0) {
      reach(id, first);
      return;
    }
    for (uint32_t cur = id, n = 0; n == 0 || cur != 0; ++n) {
      if (cur >= slots.size()) {
        broken = true;
        break;
      }
      const LayoutSlot p = slots[cur];
      if (!reach(cur, p)) break;
      if (p.next != 0 && (p.next >= slots.size() || slots[p.next].previous != cur)) unlinked = true;
      cur = p.next;
    }
  });
  live.used = used;
  live.count = count;
  live.bytes = bytes;
  live.broken = broken;
  live.unlinked = unlinked;
  return live;
}

// The totals of ReachPieces without its marks, for the check before the first change, which
// finds nothing to do in a sound file: one pass over the table, two words a slot for a slot
// without room or links. A piece is reached twice (broken, as ReachPieces finds it) exactly
// when a chain goes on into a first piece (whose previous is 0: it is reached as an element
// of its own as well) or into a continuation piece already reached; only continuation
// pieces need a mark. Pages it reads stay in memory when keep is true. False when a part of
// the table could not be read.
bool CountPieces(const SlotTable& slots, uint64_t data_start, uint64_t file_size, LivePieces* live, bool keep) {
  size_t used = 0, count = 0;
  uint64_t bytes = 0;
  bool broken = false, unlinked = false;
  std::vector<uint8_t>& seen = live->seen;  // continuation pieces reached, made at the first chain
  const auto fits = [&](const LayoutSlot& p) {
    return p.address >= data_start && uint64_t{p.address} + p.size + 8 <= file_size && p.slack <= p.size;
  };
  const auto linked = [&](uint32_t id, const LayoutSlot& first) {
    ++used;
    if (first.previous != 0) return;
    if (!fits(first)) {
      broken = true;
      return;
    }
    ++count;
    bytes += uint64_t{first.size} + 8;
    if (first.next == 0) return;
    if (seen.empty()) seen.assign(slots.size(), 0);
    for (uint32_t prev = id, cur = first.next; cur != 0;) {
      const LayoutSlot p = cur < slots.size() ? slots[cur] : LayoutSlot{};
      if (cur >= slots.size() || p.previous == 0 || seen[cur] || !fits(p)) {
        broken = true;
        return;
      }
      if (p.previous != prev) unlinked = true;
      seen[cur] = 1;
      ++count;
      bytes += uint64_t{p.size} + 8;
      prev = cur;
      cur = p.next;
    }
  };
  // Slots without room or links: every used one a piece of its own, which must lie between
  // the table's end and the file's. In 32-bit words without a branch a slot (the compiler
  // takes several at a time); the file is below 4 GB, so an end past it shows as
  // address > last or size > last - address.
  const uint64_t last64 = file_size >= 8 ? file_size - 8 : 0;
  const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(last64, UINT32_MAX));
  const uint32_t start = static_cast<uint32_t>(std::min<uint64_t>(data_start, UINT32_MAX));
  const bool none_fit = file_size < 8 || data_start > UINT32_MAX;
  const bool wide = last64 > UINT32_MAX;  // no file is made this large: tested as it stands
  uint64_t plain_used = 0, plain_sizes = 0;
  uint32_t plain_out = 0;
  const auto plain = [&](uint32_t n, const uint32_t* address, const uint32_t* size) {
    if (wide) {
      for (uint32_t i = 0; i < n; ++i)
        if (address[i] != 0) linked(0, LayoutSlot{address[i], size[i], 0, 0, 0});
      return;
    }
    uint32_t k = 0, out = 0;
    uint64_t sizes = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t a = address[i], z = size[i];
      const uint32_t on = 0u - static_cast<uint32_t>(a != 0);
      k += a != 0;
      sizes += z & on;
      out |= on & (static_cast<uint32_t>(a < start) | static_cast<uint32_t>(a > last) |
                   static_cast<uint32_t>(z > last - a));
    }
    plain_used += k;
    plain_sizes += sizes;
    plain_out |= out;
  };
  if (!slots.ForEachRun(plain, linked, keep)) return false;
  if (plain_out != 0 || (plain_used != 0 && none_fit)) broken = true;
  live->used = used + plain_used;
  live->count = count + plain_used;
  live->bytes = bytes + plain_sizes + 8 * plain_used;
  live->broken = broken;
  live->unlinked = unlinked;
  return true;
}

}  // namespace store_file_detail

// Cheap test at open, from the table in memory: every used slot belongs to an element,
// every chain links back, and the pieces fill the file exactly.
bool StoreFile::NeedsRepair() const { return Remains() != RemainsKind::kNone; }

StoreFile::RemainsKind StoreFile::Remains() const {
  const uint64_t data_start = table_end() + info_[1];
  LivePieces live;
  // A table that cannot be read is damage of another kind too.
  if (!CountPieces(slots_, data_start, file_size_, &live, KeepTableWhole())) return RemainsKind::kNone;
  if (live.broken) return RemainsKind::kNone;  // damage of another kind: the check reports it
  if (live.used != live.count) {
    live = ReachPieces(slots_, data_start, file_size_, false);  // which pieces are reached
    // Every piece a change gives up is first marked as no element's (its previous names
    // itself), or continues such a piece. Any other piece that no element reaches was cut
    // off by a damaged link (a lost "next", a wrong "previous"), and holds data. Older
    // builds gave pieces up without the mark: what they left reads as damage, which the
    // check reports and a defragmented copy takes in.
    const std::vector<uint8_t>& is_live = live.seen;
    for (uint32_t id = 0; id < slots_.size(); ++id) {
      if (slots_[id].empty() || is_live[id]) continue;
      uint32_t cur = id;
      for (uint32_t steps = 0;; ++steps) {
        const LayoutSlot& c = slots_[cur];
        if (c.previous == cur) break;  // given up
        const uint32_t q = c.previous;
        if (q == 0 || q >= slots_.size() || is_live[q] || slots_[q].empty() || slots_[q].next != cur ||
            steps > slots_.size())
          return RemainsKind::kDamaged;
        cur = q;
      }
    }
    return RemainsKind::kSlots;
  }
  if (live.unlinked) return RemainsKind::kSlots;
  if (data_start + live.bytes != file_size_ || NextIdLags()) return RemainsKind::kFreeSpace;
  return RemainsKind::kNone;
}

// Why remains found in the table cannot be taken for an interrupted change's (empty when they
// can). A file closed cleanly keeps no free space: closing cuts the unused tail before it
// clears the mark, and a hole is filled in the change that makes it. A next id outside the
// table, or a table that names no element before bytes of pieces, is a damaged head.
std::string StoreFile::RemainsUnproven(RemainsKind remains) const {
  if (remains != RemainsKind::kFreeSpace && remains != RemainsKind::kSlots) return {};
  const uint64_t data_start = table_end() + info_[1];
  if (info_[2] == 0 || info_[2] > info_[0])
    return Format("its next element id (%u) lies outside its layout table of %u slots", info_[2], info_[0]);
  if (HighestUsedId() == 0 && slots_[0].empty())
    return Format("its layout table names no element, yet %llu bytes follow it",
                  static_cast<unsigned long long>(file_size_ - std::min(file_size_, data_start)));
  if (!changes_open_ && remains == RemainsKind::kFreeSpace)
    return Format("%llu of the %llu bytes after its layout table belong to no element that the table names, "
                  "and it was closed cleanly, so they are no interrupted change's remains",
                  static_cast<unsigned long long>(UnnamedBytes()),
                  static_cast<unsigned long long>(file_size_ - std::min(file_size_, data_start)));
  return {};
}

// Bytes after the table that no used slot's piece covers (free space, or pieces a damaged
// table no longer names).
uint64_t StoreFile::UnnamedBytes() const {
  const uint64_t data_start = table_end() + info_[1];
  if (file_size_ <= data_start) return 0;
  uint64_t named = 0;
  slots_.ForEachUsed([&](uint32_t, const LayoutSlot& s) { named += uint64_t{s.size} + 8; });
  const uint64_t all = file_size_ - data_start;
  return named >= all ? 0 : all - named;
}

// Removes what an interrupted change left behind. Each change of the file layer keeps the
// elements' pieces whole and correctly framed at every write and makes the new state visible
// with one slot write; what can be left over is free space (a tail after the last piece, a
// hole where a piece was) and slots of pieces that belong to no element. Anything else is
// damage of another kind: then nothing is changed and the check reports it.
// A next id behind a used slot, as an interrupted change can leave it (the next id and the
// slot that takes it are written apart). Any other wrong next id is damage.
bool StoreFile::NextIdLags() const {
  if (!changes_open_ || info_[2] == 0 || info_[2] > info_[0]) return false;
  const uint32_t high = HighestUsedId();
  return high >= info_[2] && high < info_[0];
}

uint32_t StoreFile::HighestUsedId() const {
  for (uint32_t id = slots_.size(); id-- > 1;)
    if (!slots_[id].empty()) return id;
  return 0;
}

bool StoreFile::Repair() {
  Op op(this, true);
  // The next id is written apart from the slot that takes it: it may lag behind.
  if (NextIdLags() && !WriteInfoWord(2, HighestUsedId() + 1)) return false;
  const uint64_t data_start = table_end() + info_[1];
  const LivePieces live = ReachPieces(slots_, data_start, file_size_);
  if (live.broken) return false;
  std::vector<uint8_t> is_live(slots_.size(), 0);
  for (uint32_t id : live.ids) is_live[id] = 1;

  // The pieces in file order must not overlap and must carry their ids.
  std::vector<uint32_t> order = live.ids;
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return slots_[x].address < slots_[y].address; });
  uint64_t end = data_start;
  for (uint32_t id : order) {
    const LayoutSlot& p = slots_[id];
    uint32_t lead = 0;
    if (p.address < end || !ReadU32(p.address, &lead) || lead != id) {
      error_ = Format("The database file is damaged at the piece %u; it could not be repaired.", id);
      return false;
    }
    end = uint64_t{p.address} + p.size + 8;
  }
  // Only a piece followed by free space may lack its trailing id (it was shortened, and the
  // space after it was not given back yet); every other trailing id must be in place.
  for (size_t i = 0; i < order.size(); ++i) {
    const LayoutSlot& p = slots_[order[i]];
    uint32_t trail = 0;
    if (!ReadU32(uint64_t{p.address} + 4 + p.size, &trail)) return false;
    if (trail == order[i]) continue;
    const uint64_t follows = i + 1 < order.size() ? slots_[order[i + 1]].address : file_size_;
    if (follows <= uint64_t{p.address} + p.size + 8) {
      error_ = Format("The database file is damaged at the piece %u; it could not be repaired.", order[i]);
      return false;
    }
    if (!WriteU32(uint64_t{p.address} + 4 + p.size, order[i])) return false;
  }

  // Slots of pieces that belong to no element are emptied; chains link back again.
  for (uint32_t id = 0; id < slots_.size(); ++id) {
    LayoutSlot s = slots_[id];
    if (s.empty() || is_live[id]) continue;
    s.address = 0;
    if (!WriteSlot(id, s)) return false;
  }
  for (uint32_t id : live.ids) {
    const LayoutSlot& s = slots_[id];
    if (s.next == 0 || slots_[s.next].previous == id) continue;
    LayoutSlot n = slots_[s.next];
    n.previous = id;
    if (!WriteSlot(s.next, n)) return false;
  }
  if (end < file_size_ && !TruncateTo(end)) return false;

  // Every hole becomes a piece of its own, removed at once: the pieces at the end of the
  // file move in, as for any removed piece. The last hole goes first, so that only whole
  // pieces lie between a hole and the end of the file. Each round fills one hole for good.
  for (size_t round = 0;; ++round) {
    if (round > order.size() + 8) {
      error_ = "The database file could not be repaired.";
      return false;
    }
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return slots_[x].address < slots_[y].address; });
    uint64_t at = data_start, gap = 0, hole = 0;
    for (uint32_t id : order) {
      const LayoutSlot& p = slots_[id];
      if (p.empty()) continue;
      if (p.address > at) {
        hole = at;
        gap = p.address - at;
      }
      at = uint64_t{p.address} + p.size + 8;
    }
    at = hole;
    if (gap == 0) break;
    if (gap < 8) {
      error_ = "The database file has a hole too small to fill; it could not be repaired.";
      return false;
    }
    uint32_t f = info_[2] < info_[0] ? TakeNextId() : 0;
    for (uint32_t id = 1; f == 0 && id < std::min<uint32_t>(info_[2], static_cast<uint32_t>(slots_.size())); ++id)
      if (slots_[id].empty()) f = id;
    if (f == 0) {
      error_ = "The layout table has no free slot to repair the database file.";
      return false;
    }
    if (!WriteU32(at, f) || !WriteU32(at + gap - 4, f) ||
        !WriteSlot(f, LayoutSlot{static_cast<uint32_t>(at), static_cast<uint32_t>(gap - 8), 0, 0, f}))
      return false;
    if (!RemovePiece(f)) return false;
    // The piece that filled the hole may have taken the filler's id as a continuation.
    order.clear();
    for (uint32_t id = 0; id < slots_.size(); ++id)
      if (!slots_[id].empty()) order.push_back(id);
  }
  return true;
}

// Unused room is kept zero. A growth cut short before its slot write leaves its bytes in the
// room; they are cleared (with write) or only found.
// Only the pieces of elements are looked at. A slot that belongs to no element may still
// name a place that pieces moved into before the change was cut short (a removed piece whose
// hole the last piece took), and its "room" is then their bytes.
bool StoreFile::ClearRooms(bool write, bool* found) {
  Op op(this, write);
  *found = false;
  const LivePieces live = ReachPieces(slots_, table_end() + info_[1], file_size_);
  if (live.broken) return true;  // damage: nothing is written, the check reports it
  std::vector<uint8_t> buf;
  for (uint32_t id : live.ids) {
    const LayoutSlot s = slots_[id];
    if (s.empty() || s.slack == 0 || !SlotPlausible(s)) continue;
    const uint64_t from = uint64_t{s.address} + 4 + s.size - s.slack;
    for (uint64_t done = 0; done < s.slack;) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(s.slack - done, kCopyChunk));
      buf.resize(k);
      if (!ReadRaw(from + done, buf.data(), k)) return false;
      if (std::any_of(buf.begin(), buf.end(), [](uint8_t b) { return b != 0; })) {
        *found = true;
        if (!write) return true;
        std::fill(buf.begin(), buf.end(), 0);
        if (!Write(from + done, buf.data(), k)) return false;
      }
      done += k;
    }
  }
  return true;
}

bool StoreFile::Verify(std::vector<std::string>* problems) {
  if (!file_) {
    problems->push_back("no store file is open");
    return false;
  }
  Op op(this, false);
  const size_t before = problems->size();
  auto add = [&](std::string p) {
    if (problems->size() - before < kMaxProblems) problems->push_back(std::move(p));
  };
  if (!EnsureRepaired() || !slots_.LoadAll()) {
    add("the layout table could not be read");
    return false;
  }
  const RemainsKind remains = opened_read_only_ && changes_open_ ? Remains() : RemainsKind::kNone;
  if (remains != RemainsKind::kNone && remains != RemainsKind::kDamaged)
    add("the file holds the remains of an interrupted change (they are removed when it is next opened for "
        "changes)");
  const uint32_t N = info_[0];
  if (slots_.size() != N) add("the layout table could not be loaded");
  if (info_[2] == 0 || info_[2] > N) add(Format("next id %u lies outside the layout table of %u slots", info_[2], N));
  if (info_[kKnownEmptyCountWord] > kMaxKnownEmpty)
    add(Format("known-empty count %u is above %u", info_[kKnownEmptyCountWord], kMaxKnownEmpty));

  // Framing, from the end of the file backwards. The file is read a window at a time (the
  // walk runs from each piece's trailing id to its leading id, then to the trailing id of the
  // piece below), so a file of many small pieces costs a few large reads, not two per piece.
  const int64_t data_start = static_cast<int64_t>(table_end() + info_[1]);
  std::vector<uint8_t> window;
  uint64_t win_start = 0, win_end = 0;
  const auto read_u32 = [&](uint64_t at, uint32_t* v) {
    if (at < win_start || at + 4 > win_end) {
      const uint64_t end = std::min<uint64_t>(at + 4, file_size_);
      const uint64_t low = std::min<uint64_t>(at, static_cast<uint64_t>(std::max<int64_t>(data_start, 0)));
      const uint64_t start = std::max<uint64_t>(low, end > kVerifyWindow ? end - kVerifyWindow : 0);
      if (end < at + 4) return false;
      window.resize(static_cast<size_t>(end - start));
      if (!ReadRaw(start, window.data(), window.size())) {
        win_start = win_end = 0;
        return false;
      }
      win_start = start;
      win_end = end;
    }
    *v = LoadU32(window.data() + (at - win_start));
    return true;
  };
  // Where the walk found each id's piece (0: not found; no piece lies at 0). A piece whose
  // unused bytes lie in the window has them checked there.
  std::vector<uint32_t> walked(slots_.size(), 0);
  std::vector<uint8_t> slack_seen(slots_.size(), 0);
  size_t walked_count = 0;
  const auto slack_in_use = [](const uint8_t* p, size_t n) {
    return std::any_of(p, p + n, [](uint8_t b) { return b != 0; });
  };
  // Bytes in the unused room of a file whose last change was interrupted are what a growth
  // left there before its slot write; opening the file for changes clears them.
  const auto slack_problem = [this](uint32_t id, uint32_t slack) {
    return changes_open_ ? Format("slot %u has bytes in its unused room (the remains of an interrupted change, "
                                  "cleared when the file is next opened for changes)",
                                  id)
                         : Format("slot %u has slack %u over bytes that are in use", id, slack);
  };
  int64_t pos = static_cast<int64_t>(file_size_) - 4;
  bool walk_ok = true;
  while (pos + 4 > data_start) {
    uint32_t id = 0, lead = 0;
    if (pos < data_start || !read_u32(static_cast<uint64_t>(pos), &id)) {
      add(Format("a piece ends before the end of the layout table (%lld)", static_cast<long long>(pos + 4)));
      walk_ok = false;
      break;
    }
    const LayoutSlot s = slot(id);
    if (s.empty() || int64_t{s.address} + s.size + 4 != pos || int64_t{s.address} < data_start) {
      add(Format("the piece ending at %lld carries id %u, whose slot does not place it there",
                 static_cast<long long>(pos + 4), id));
      walk_ok = false;
      break;
    }
    if (s.slack != 0 && s.slack <= s.size && uint64_t{s.address} + 4 + s.size - s.slack >= win_start) {
      slack_seen[id] = 1;
      if (slack_in_use(window.data() + (uint64_t{s.address} + 4 + s.size - s.slack - win_start), s.slack))
        add(slack_problem(id, s.slack));
    }
    if (!read_u32(s.address, &lead) || lead != id) {
      add(Format("the piece %u at %u has leading id %u", id, s.address, lead));
      walk_ok = false;
      break;
    }
    if (walked[id] != 0) {
      add(Format("the id %u frames two pieces", id));
      walk_ok = false;
      break;
    }
    walked[id] = s.address;
    ++walked_count;
    pos = int64_t{s.address} - 4;
  }
  if (walk_ok && pos + 4 != data_start) {
    add(Format("the framing walk stopped at %lld, not at the end of the layout table (%lld)",
               static_cast<long long>(pos + 4), static_cast<long long>(data_start)));
    walk_ok = false;
  }
  window.clear();
  window.shrink_to_fit();

  // Every slot against the pieces, and the chains.
  size_t used = 0;
  for (uint32_t id = 0; id < slots_.size(); ++id) {
    const LayoutSlot& s = slots_[id];
    if (s.empty()) continue;
    ++used;
    if (s.slack > s.size) {
      add(Format("slot %u has slack %u above its size %u", id, s.slack, s.size));
    } else if (s.slack != 0 && !slack_seen[id] && SlotPlausible(s)) {
      // Unused bytes are kept zero: element bytes under the slack mean a damaged slack field.
      std::vector<uint8_t> spare(s.slack);
      if (ReadRaw(uint64_t{s.address} + 4 + s.size - s.slack, spare.data(), spare.size()) &&
          slack_in_use(spare.data(), spare.size()))
        add(slack_problem(id, s.slack));
    }
    if (walk_ok && walked[id] != s.address)
      add(Format("slot %u points at %u, where no piece of that id is framed", id, s.address));
    if (s.next != 0 && (s.next >= slots_.size() || slots_[s.next].empty() || slots_[s.next].previous != id))
      add(Format("the chain breaks after piece %u (next %u)", id, s.next));
    if (s.previous != 0 && (s.previous >= slots_.size() || slots_[s.previous].next != id))
      add(Format("the piece %u is not continued from its previous piece %u", id, s.previous));
  }
  if (walk_ok && used != walked_count)
    add(Format("%zu slots are in use but %zu pieces are framed", used, walked.size()));
  size_t reached = 0;
  for (uint32_t id = 0; id < slots_.size(); ++id) {
    const LayoutSlot& s = slots_[id];
    if (s.empty() || s.previous != 0) continue;
    uint32_t cur = id;
    size_t steps = 0;
    do {
      ++steps;
      cur = slots_[cur].next;
    } while (cur != 0 && cur < slots_.size() && !slots_[cur].empty() && steps <= slots_.size());
    reached += steps;
  }
  if (reached != used) add(Format("%zu pieces belong to no element, or a chain loops", used > reached ? used - reached : reached - used));
  return problems->size() == before;
}

}  // namespace vaultrin
