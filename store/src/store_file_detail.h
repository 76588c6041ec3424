// What the parts of the store file's code share: the sizes they work by, the rule that a
// write in place keeps to one sector, the layout of the notes in the head block's unused bytes
// and the coding of a slot. For the file layer's own sources only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "element_bytes.h"
#include "store_file.h"

namespace vaultrin {
namespace store_file_detail {

inline constexpr uint64_t kGrowBytes = uint64_t{kGrowSlots} * kSlotSize;  // 5,000
inline constexpr uint64_t kGrowTarget = 5120;  // freed bytes needed before the table grows
inline constexpr size_t kCopyChunk = size_t{1} << 20;
inline constexpr size_t kMaxProblems = 100;
inline constexpr uint64_t kVerifyWindow = uint64_t{4} << 20;  // bytes the check reads at a time
inline constexpr size_t kInPlaceLimit = 4096;
// A same-length rewrite up to this size is compared with the old value for a change in place.
inline constexpr size_t kDiffLimit = 65536;
// A disk writes a sector whole or not at all, but the sectors of one write in any order, so a
// power cut can leave a write half done at a sector's edge; a process killed in the middle of
// a write stops between two pages, whose edges are sectors' edges too. Only a write within
// one sector may change bytes that are in use in place.
inline constexpr uint64_t kSectorSize = 512;
inline bool WithinOneSector(uint64_t offset, uint64_t n) {
  return n == 0 || offset / kSectorSize == (offset + n - 1) / kSectorSize;
}
// The slot note: a copy of the last slot written across a sector's edge, in the head block's
// unused bytes (which the program never reads): [u32 mark][u32 id][20 bytes slot][u32 check].
inline constexpr uint64_t kNoteOffset = 16;
inline constexpr size_t kNoteSize = 32;
inline constexpr uint32_t kNoteMark = 0x746F4E53;  // "SNot"
inline uint32_t NoteCheck(const uint8_t* note) {
  uint32_t h = 2166136261u;  // FNV-1a over the mark, the id and the slot
  for (size_t i = 0; i < kNoteSize - 4; ++i) h = (h ^ note[i]) * 16777619u;
  return h;
}
// The filing note (see StoreFile::AppendPatched) in the same place; its check goes on over
// the bytes whose slots it redoes, so that a cut before they were on the device (or a torn
// sector of them) makes it name nothing.
inline constexpr uint32_t kFilingMark = 0x6C694653;  // "SFil"
inline constexpr uint64_t kFilingPieceLimit = 65536;  // a new element's piece checked at opening
// The patch note in the same place: a few bytes rewritten in place across a sector's edge,
// [u32 mark][u32 id][u32 file offset][u32 n][kPatchNoteBytes bytes][u32 check over the note
// and the element's piece as it is with them]; redone when the piece matches.
inline constexpr uint32_t kPatchMark = 0x74615053;  // "SPat"
inline constexpr size_t kPatchNoteBytes = 12;
inline uint32_t FilingCheck(uint32_t h, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 16777619u;
  return h;
}
// A hole no piece fits up to this size becomes unused room of the piece before it.
inline constexpr uint64_t kAbsorbLimit = 4096;
// A removal never cuts a piece smaller than this (a record) in two to fill its hole: the hole
// becomes unused room of the piece before it. A larger piece (a folder's list) gives its tail
// only to a hole larger than kAbsorbLimit.
inline constexpr uint64_t kKeepWholeBelow = 32768;
// Bytes freed by a growth of the layout table for a batch of ids that may stay unused
// between the table and the first piece.
inline constexpr uint64_t kSpareLimit = 65536;

inline void EncodeSlot(const LayoutSlot& s, uint8_t out[kSlotSize]) {
  StoreU32(out, s.address);
  StoreU32(out + 4, s.size);
  StoreU32(out + 8, s.slack);
  StoreU32(out + 12, s.next);
  StoreU32(out + 16, s.previous);
}

inline LayoutSlot DecodeSlot(const uint8_t* p) {
  return LayoutSlot{LoadU32(p), LoadU32(p + 4), LoadU32(p + 8), LoadU32(p + 12), LoadU32(p + 16)};
}

}  // namespace store_file_detail
}  // namespace vaultrin
