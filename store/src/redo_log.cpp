#include "redo_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "store_file.h"

namespace vaultrin {
namespace redo_detail {
namespace {

constexpr char kMagic[8] = {'Q', 'E', 'N', 'R', 'E', 'D', 'O', '1'};
constexpr uint32_t kVersion = 1;
// A round in which units wrote new room of the database file directly (see WriteFresh): at
// its replay a commit's length is not cut to before the last commit, since later units' bytes
// lie past it in the file. A program that knows only version 1 leaves such a log alone rather
// than cut those bytes away.
constexpr uint32_t kFreshVersion = 2;
// A write of at least this many bytes into room past every byte the units of the log know
// goes to the database file directly.
constexpr size_t kFreshBytes = size_t{256} << 10;
bool g_fresh_room = true;
enum Kind : uint32_t { kWrite = 1, kCut = 2, kCommit = 3 };
constexpr size_t kApplyChunk = size_t{1} << 20;
// The log's last bytes kept in memory: a unit's (for its reads and its commit) and, after it,
// the committed units' until the checkpoint. Those before them lie in the log file alone and
// are read back from it where a read of the database file or the write-back needs them: a
// large change holds no second copy of its bytes, and a small one reads from memory as ever.
constexpr size_t kMemBytes = size_t{1} << 20;
size_t g_mem_bytes = kMemBytes;
constexpr size_t kZeroAhead = size_t{256} << 10;
constexpr size_t kDirectBytes = size_t{256} << 10;
// A write of this many bytes over bytes the file holds is logged only where it changes them;
// changed stretches less than kChangeGap bytes apart are logged as one (a frame's head costs
// as much as a few unchanged bytes, and a record's fields change here and there).
constexpr size_t kChangedOnlyBytes = 4096;
constexpr size_t kChangeGap = 64;
// The bytes a large write goes over are read and compared this many at a time.
constexpr size_t kCompareBytes = size_t{64} << 10;
// Ranges of a unit less than this far apart go into the database file in one write, the bytes
// between them as they are.
constexpr size_t kApplyGap = 4096;
// The write-back takes the log's bytes of short ranges no longer in memory (the slots and
// holes of a removal spread over the file, written out of memory by a large write after
// them; the records of a large change) in reads of whole stretches of the log, as many bytes
// at a time as the log keeps in memory: a read per range cost a call for every few bytes.

uint64_t LoadU64(const uint8_t* p) { return uint64_t{LoadU32(p)} | uint64_t{LoadU32(p + 4)} << 32; }
void StoreU64(uint8_t* p, uint64_t v) {
  StoreU32(p, static_cast<uint32_t>(v));
  StoreU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The running check: eight bytes at a time, each mixed in with a multiply and a rotation, so
// that a changed, missing or moved byte changes every later check.
uint64_t Mix(uint64_t h, const uint8_t* p, size_t n) {
  constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
  auto step = [&](uint64_t w) {
    h ^= w * k1;
    h = ((h << 31) | (h >> 33)) * k2;
  };
  for (; n >= 8; p += 8, n -= 8) step(LoadU64(p));
  uint64_t last = n;
  for (size_t i = 0; i < n; ++i) last |= uint64_t{p[i]} << (8 * (i + 1));
  step(last ^ 0xA5ull << 56);
  return h;
}


}  // namespace

namespace {
// Nonzero: salts follow from it instead of from the system (a test's fixed run of changes).
std::atomic<uint64_t> g_salt_seed{0};
}  // namespace

uint64_t RandomSalt() {
  if (uint64_t seed = g_salt_seed.load(std::memory_order_relaxed); seed != 0) {
    // splitmix64: a different salt each call, the same run of them from the same seed.
    uint64_t z = g_salt_seed.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::random_device rd;
  return (uint64_t{rd()} << 32) ^ rd() ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&rd));
}

namespace {

bool Missing(const qen::os::Status& s) { return s.error() == ENOENT; }

}  // namespace

uint64_t HeaderCheck(const uint8_t* header) { return Mix(0x51454E5245444F31ull, header, 24); }

uint64_t FrameCheck(uint64_t chain, const uint8_t* head16, const uint8_t* bytes, size_t n) {
  return Mix(Mix(chain, head16, 16), bytes, n);
}

}  // namespace redo_detail

namespace testing {
void SetSaltSeed(uint64_t seed) { redo_detail::g_salt_seed.store(seed, std::memory_order_relaxed); }
void SetFreshRoom(bool on) { redo_detail::g_fresh_room = on; }
void SetRedoMemory(size_t bytes) { redo_detail::g_mem_bytes = bytes ? bytes : redo_detail::kMemBytes; }
}  // namespace testing

using namespace redo_detail;
using qen::os::Status;

RedoFile::RedoFile(std::unique_ptr<qen::os::File> db, qen::os::FileSystem* fs, std::string log_path)
    : db_(std::move(db)), fs_(fs), log_path_(std::move(log_path)) {
  if (!db_->Size(&db_size_).ok()) db_size_ = 0;
  size_ = done_size_ = db_size_;
}

RedoFile::~RedoFile() = default;

// Opens the log beside a database file and reads its committed units in order: each frame
// of a unit (a write: where its bytes lie in the log) goes to frame(), then commit(the file's
// length after it); the frames of a unit whose commit is not found whole go nowhere.
// *found: kNone (no log, or none with a unit), kForeign (another file's, or damaged), or
// kReplayed once a unit was handed over. The log stays open in *log when it is the file's.
Status RedoFile::ScanLog(qen::os::File* db, qen::os::FileSystem* fs, const std::string& log_path, uint64_t token_at,
                         bool for_writing, std::unique_ptr<qen::os::File>* log, const FrameFn& frame,
                         const CommitFn& commit, Found* found, size_t* units, bool* fresh) {
  *found = Found::kNone;
  *units = 0;
  *fresh = false;
  Status s = fs->Open(log_path, for_writing ? qen::os::OpenMode::kReadWrite : qen::os::OpenMode::kRead, log);
  if (!s.ok()) {
    log->reset();
    return Missing(s) ? Status::Ok() : s;
  }
  uint64_t size = 0;
  if (!(s = (*log)->Size(&size)).ok()) return s;
  if (size < kRedoHeaderSize) return Status::Ok();  // made, never written: names nothing
  uint8_t header[kRedoHeaderSize];
  if (!(s = (*log)->ReadAt(0, header, sizeof header)).ok()) return s;
  // A file too short to hold the word matches no log (and is refused when it is read).
  uint8_t word[4] = {};
  const uint32_t token = db->ReadAt(token_at, word, 4).ok() ? LoadU32(word) : 0;
  const uint32_t version = LoadU32(header + 8);
  if (std::memcmp(header, kMagic, 8) != 0 || (version != kVersion && version != kFreshVersion) ||
      LoadU64(header + 24) != HeaderCheck(header) || token == 0 || LoadU32(header + 12) != token) {
    *found = Found::kForeign;
    return Status::Ok();
  }
  *fresh = version == kFreshVersion;
  uint64_t chain = LoadU64(header + 16);
  std::vector<Frame> unit;
  std::vector<uint8_t> bytes;
  for (uint64_t pos = kRedoHeaderSize; pos + kRedoFrameHead <= size;) {
    uint8_t head[kRedoFrameHead];
    if (!(s = (*log)->ReadAt(pos, head, sizeof head)).ok()) return s;
    const uint32_t kind = LoadU32(head), n = LoadU32(head + 4);
    const uint64_t offset = LoadU64(head + 8);
    // A frame that could not have been written (a length or place past what a database file
    // can hold) ends the log as a torn one does.
    if ((kind != kWrite && n != 0) || kind < kWrite || kind > kCommit || pos + kRedoFrameHead + n > size ||
        offset > kMaxFileSize || n > kMaxFileSize - offset)
      break;
    bytes.resize(n);
    if (n > 0 && !(s = (*log)->ReadAt(pos + kRedoFrameHead, bytes.data(), n)).ok()) return s;
    const uint64_t check = FrameCheck(chain, head, bytes.data(), n);
    if (check != LoadU64(head + 16)) break;  // torn, or left from an earlier round
    chain = check;
    if (kind != kCommit) {
      unit.push_back({kind == kCut, n, offset, pos + kRedoFrameHead});
    } else {
      for (const Frame& f : unit)
        if (!(s = frame(f)).ok()) return s;
      if (!(s = commit(offset)).ok()) return s;
      unit.clear();
      ++*units;
      *found = Found::kReplayed;
    }
    pos += kRedoFrameHead + n;
  }
  return Status::Ok();
}

Status RedoFile::Recover(qen::os::File* db, qen::os::FileSystem* fs, const std::string& log_path,
                         uint64_t token_at, Found* found, size_t* units) {
  std::unique_ptr<qen::os::File> log;
  std::vector<uint8_t> bytes;
  auto frame = [&](const Frame& f) {
    if (f.cut) return db->Truncate(f.offset);
    bytes.resize(f.n);
    Status s = log->ReadAt(f.pos, bytes.data(), f.n);
    return s.ok() ? db->WriteAt(f.offset, bytes.data(), f.n) : s;
  };
  // A round that wrote new room directly: the file holds the bytes of all its units from the
  // start, those past a commit's length included, so the file is cut only to the last
  // commit's length (the cuts the units made are frames of their own).
  bool fresh = false;
  uint64_t last = 0;
  auto commit = [&](uint64_t length) {
    uint64_t now = 0;
    Status s = db->Size(&now);
    last = length;
    if (s.ok() && (fresh ? now < length : now != length)) s = db->Truncate(length);
    return s;
  };
  Status s = ScanLog(db, fs, log_path, token_at, true, &log, frame, commit, found, units, &fresh);
  if (!s.ok() || !log || *found == Found::kForeign) return s;
  if (*found == Found::kReplayed && fresh) {
    uint64_t now = 0;
    if ((s = db->Size(&now)).ok() && now != last) s = db->Truncate(last);
    if (!s.ok()) return s;
  }
  if (*found == Found::kReplayed && !(s = db->Sync()).ok()) return s;
  // Emptied only once the database file holds every unit on the device; a cut before this
  // redoes them again, which leaves the same bytes.
  if (!(s = log->Truncate(0)).ok()) return s;
  return log->Sync();
}

Status RedoFile::Attach(uint64_t token_at, Found* found) {
  std::unique_ptr<qen::os::File> log;
  std::vector<Frame> none;
  auto frame = [&](const Frame& f) {
    if (f.cut)
      CutOverlay(f.offset);
    else if (f.n > 0)
      Overlay(f.offset, f.offset + f.n, f.pos);
    if (!f.cut) size_ = std::max(size_, f.offset + f.n);
    return Status::Ok();
  };
  // In a round that wrote new room directly, the bytes past a commit's length may be a later
  // unit's, read from the file: only the cuts the units made hide bytes.
  bool fresh = false;
  auto commit = [&](uint64_t length) {
    if (length < size_ && !fresh) CutOverlay(length);
    size_ = length;
    return Status::Ok();
  };
  size_t units = 0;
  Status s = ScanLog(db_.get(), fs_, log_path_, token_at, false, &log, frame, commit, found, &units, &fresh);
  if (!s.ok() || *found != Found::kReplayed) {
    DropOverlay();
    return s;
  }
  // The units are read from the log where they lie; it is never written from here.
  read_log_ = std::move(log);
  mem_start_ = UINT64_MAX;
  return s;
}

Status RedoFile::Start(uint32_t token) {
  std::unique_ptr<qen::os::File> log;
  Status s = fs_->Open(log_path_, qen::os::OpenMode::kCreate, &log);
  if (!s.ok()) return s;
  log_ = std::move(log);
  token_ = token;
  file_len_ = 0;
  // The header reaches the device with the first commit's flush, the new file's name in its
  // folder right after it: no unit is reported done before both.
  s = ResetLog(false);
  dir_synced_ = false;
  if (!s.ok()) {
    log_.reset();
    (void)fs_->Remove(log_path_);
  }
  return s;
}

// A new salt in the header, on the device before the log is cut: frames of the round before
// fail their checks from here on. (Were the cut on the device before the header, the old
// header would name the round's first frames only, and an opening would redo that part of it
// over a file that holds the whole round.)
Status RedoFile::ResetLog(bool flush) {
  salt_ = RandomSalt();
  // Once a round of this opening wrote new room directly (an import), the next rounds say so
  // from their start: their units are likely to do it again, and the header is then on the
  // device with the round's first flush rather than with a flush of its own.
  Status s = WriteHeader(fresh_ ? kFreshVersion : kVersion);
  // The log keeps its length for the next round (what lies past its frames fails their
  // checks): writing over bytes the file has costs a flush no change of its length. A log
  // that one large unit made long is cut back to what a round fills, not to its header: a
  // round that had to lay its zeros ahead again would flush them once more, piece by piece.
  const bool cut = file_len_ > 2 * checkpoint_bytes_ + kZeroAhead;
  if (s.ok() && flush && cut) {
    s = log_->Sync();
    ++flushes_;
  }
  if (s.ok() && cut) {
    const uint64_t keep = checkpoint_bytes_ + kZeroAhead;
    s = log_->Truncate(keep);
    file_len_ = keep;
  }
  file_len_ = std::max<uint64_t>(file_len_, kRedoHeaderSize);
  if (s.ok() && flush) {
    s = log_->Sync();
    ++flushes_;
  }
  if (!s.ok()) return s;
  chain_ = unit_chain_ = salt_;
  log_end_ = written_end_ = mem_start_ = kRedoHeaderSize;
  mem_.clear();
  if (mem_.capacity() > kApplyChunk) std::vector<uint8_t>().swap(mem_);  // a round's memory goes with it
  return s;
}

Status RedoFile::WriteHeader(uint32_t version) {
  uint8_t header[kRedoHeaderSize];
  std::memcpy(header, kMagic, 8);
  StoreU32(header + 8, version);
  StoreU32(header + 12, token_);
  StoreU64(header + 16, salt_);
  StoreU64(header + 24, HeaderCheck(header));
  return log_->WriteAt(0, header, sizeof header);
}

Status RedoFile::Begin() {
  if (!log_ || in_unit_ || stuck_ || direct_) return Status::Ok();
  // A log grown past its bound starts afresh before the next unit, not right after the unit
  // that grew it: when the file is closed first (a tool's one change, the program's last),
  // the log's end flushes the file once and the log goes, and no new round of it is flushed
  // for nothing.
  // Unflushed, a round holds more: its checkpoint costs no flush of the log's units, and the
  // file takes each place once for more changes (a folder's list rewritten by each removal).
  if (log_end_ >= (flushing_ == Flushing::kEachCommit ? checkpoint_bytes_ : round_bytes_)) {
    Status s = Checkpoint();
    if (!s.ok()) return s;
  }
  in_unit_ = true;
  unit_start_ = log_end_;
  unit_chain_ = chain_;
  unit_frames_ = 0;
  size_ = done_size_;
  cut_ = UINT64_MAX;
  return Status::Ok();
}

Status RedoFile::WriteOut(bool commit) {
  if (written_end_ >= log_end_) return Status::Ok();
  const size_t from = static_cast<size_t>(written_end_ - mem_start_);
  Status s = log_->WriteAt(written_end_, mem_.data() + from, mem_.size() - from);
  if (!s.ok()) return s;
  written_end_ = log_end_;
  if (commit && written_end_ > file_len_ && flushing_ == Flushing::kEachCommit) {
    // Zeros ahead of the frames, flushed with them: the commits that follow write over them,
    // and their flushes need not record a longer file each time. (Unflushed commits gain
    // nothing from them; the bytes a large unit writes out of memory before its commit are
    // flushed by it, and need none of their own.)
    static const std::vector<uint8_t> zeros(kZeroAhead, 0);
    s = log_->WriteAt(written_end_, zeros.data(), zeros.size());
    if (!s.ok()) return s;
    file_len_ = written_end_ + kZeroAhead;
  }
  file_len_ = std::max(file_len_, written_end_);
  return s;
}

Status RedoFile::Append(uint32_t kind, uint64_t offset, const uint8_t* bytes, uint32_t n, uint64_t* bytes_pos) {
  // A unit's bytes stay in memory up to a bound; past it they are written out and read back.
  if (mem_.size() + kRedoFrameHead + n > g_mem_bytes && !mem_.empty()) {
    Status s = WriteOut();
    if (!s.ok()) return s;
    mem_start_ = log_end_;
    mem_.clear();
  }
  uint8_t head[kRedoFrameHead];
  StoreU32(head, kind);
  StoreU32(head + 4, n);
  StoreU64(head + 8, offset);
  chain_ = FrameCheck(chain_, head, bytes, n);
  StoreU64(head + 16, chain_);
  if (n >= kDirectBytes) {
    // A large write (a folder's list) goes to the log file at once, not through memory: its
    // reads and its commit take it from there.
    Status s = WriteOut();
    if (s.ok()) s = log_->WriteAt(log_end_, head, kRedoFrameHead);
    if (s.ok()) s = log_->WriteAt(log_end_ + kRedoFrameHead, bytes, n);
    if (!s.ok()) return s;
    if (bytes_pos) *bytes_pos = log_end_ + kRedoFrameHead;
    log_end_ += kRedoFrameHead + n;
    written_end_ = mem_start_ = log_end_;
    file_len_ = std::max(file_len_, log_end_);
    mem_.clear();
    ++unit_frames_;
    return s;
  }
  if (mem_.size() + kRedoFrameHead + n > mem_.capacity() && mem_.capacity() >= g_mem_bytes / 4) {
    // A large unit: its memory at its bound at once, not doubled past it on the way (the
    // bytes in memory never pass the bound, but for a frame that comes alone).
    mem_.reserve(std::max(g_mem_bytes, mem_.size() + kRedoFrameHead + n));
  }
  mem_.insert(mem_.end(), head, head + kRedoFrameHead);
  if (n > 0) mem_.insert(mem_.end(), bytes, bytes + n);
  if (bytes_pos) *bytes_pos = log_end_ + kRedoFrameHead;
  log_end_ += kRedoFrameHead + n;
  ++unit_frames_;
  if (mem_.size() > g_mem_bytes) return WriteOut();
  return Status::Ok();
}

Status RedoFile::LogBytes(uint64_t pos, uint8_t* out, size_t n) {
  if (pos >= mem_start_) {
    std::memcpy(out, mem_.data() + (pos - mem_start_), n);
    return Status::Ok();
  }
  if (!fetched_.empty()) {
    auto in = std::upper_bound(fetched_.begin(), fetched_.end(), pos,
                               [](uint64_t p, const Fetched& f) { return p < f.pos; });
    if (in != fetched_.begin() && pos + n <= (--in)->end) {
      std::memcpy(out, fetched_bytes_.data() + in->at + (pos - in->pos), n);
      return Status::Ok();
    }
  }
  return (read_log_ ? read_log_ : log_)->ReadAt(pos, out, n);
}

bool RedoFile::HeldInLog(Ranges::const_iterator r) const {
  return r->second.end - r->first < kApplyGap && r->second.log_pos < mem_start_;
}

// The short ranges whose bytes lie in the log file alone (a large unit's records, slots and
// holes), read in stretches of the log: those less than kApplyGap apart in one read. When
// their stretches fit in the memory the log keeps, they are read at once and written with the
// other ranges in order of place (*windows false). Otherwise a window of them at a time, in
// the log's order, each window's ranges written in order of place among themselves
// (*windows true: the rest are left to the caller). The file ends the same: the ranges do not
// overlap, and the bytes between two of a window's ranges that a joined write reads from the
// file are either not the units' (as they are) or another range's, written by its own window
// (before: read back as it is; after: written over).
Status RedoFile::WriteHeldInLog(bool* windows) {
  *windows = false;
  DropFetched();
  std::vector<Ranges::const_iterator> held;
  for (auto r = done_.cbegin(); r != done_.cend(); ++r)
    if (HeldInLog(r)) held.push_back(r);
  if (held.empty()) return Status::Ok();
  std::sort(held.begin(), held.end(), [](const auto& x, const auto& y) { return x->second.log_pos < y->second.log_pos; });
  const auto length = [](Ranges::const_iterator r) { return r->second.end - r->first; };
  const uint64_t most = std::min<uint64_t>(kApplyChunk, g_mem_bytes);
  Status s;
  for (size_t i = 0; i < held.size();) {
    // The window: stretches of the log, up to the memory kept in all (a range at least).
    const size_t first = i;
    size_t total = 0;
    fetched_.clear();
    while (i < held.size()) {
      const uint64_t from = held[i]->second.log_pos;
      uint64_t to = from + length(held[i]);
      size_t j = i + 1;
      for (; j < held.size() && held[j]->second.log_pos < to + kApplyGap &&
             held[j]->second.log_pos + length(held[j]) - from <= most;
           ++j)
        to = std::max(to, held[j]->second.log_pos + length(held[j]));
      to = std::min<uint64_t>(to, mem_start_);
      if (total > 0 && total + (to - from) > g_mem_bytes) break;
      fetched_.push_back(Fetched{from, to, total});
      total += static_cast<size_t>(to - from);
      i = j;
    }
    fetched_bytes_.resize(total);
    for (const Fetched& f : fetched_) {
      s = (read_log_ ? read_log_ : log_)->ReadAt(f.pos, fetched_bytes_.data() + f.at, static_cast<size_t>(f.end - f.pos));
      if (!s.ok()) return s;
    }
    if (first == 0 && i == held.size()) return s;  // one window: the caller writes them in order
    *windows = true;
    std::sort(held.begin() + static_cast<std::ptrdiff_t>(first), held.begin() + static_cast<std::ptrdiff_t>(i),
              [](const auto& x, const auto& y) { return x->first < y->first; });
    size_t k = first;
    if (!(s = WriteInOrder([&] { return k < i ? held[k++] : done_.cend(); })).ok()) return s;
  }
  DropFetched();
  return s;
}

void RedoFile::DropFetched() {
  fetched_.clear();
  std::vector<uint8_t>().swap(fetched_bytes_);
}

void RedoFile::Overlay(uint64_t offset, uint64_t end, uint64_t log_pos) { AddRange(over_, offset, end, log_pos); }

void RedoFile::AddRange(Ranges& ranges, uint64_t offset, uint64_t end, uint64_t log_pos) {
  const auto at = ranges.lower_bound(offset);
  if (SameRange(ranges, at, offset, end)) {
    at->second.log_pos = log_pos;
    return;
  }
  PutRange(ranges, ClearRange(ranges, at, offset, end), offset, Extent{end, log_pos});
}

RedoFile::Ranges::iterator RedoFile::PutRange(Ranges& ranges, Ranges::iterator hint, uint64_t offset, Extent extent) {
  if (spare_.empty()) return ranges.emplace_hint(hint, offset, extent);
  Ranges::node_type node = std::move(spare_.back());
  spare_.pop_back();
  node.key() = offset;
  node.mapped() = extent;
  return ranges.insert(hint, std::move(node));
}

RedoFile::Ranges::iterator RedoFile::DropRange(Ranges& ranges, Ranges::iterator it) {
  const auto next = std::next(it);
  KeepSpare(ranges.extract(it));
  return next;
}

void RedoFile::KeepSpare(Ranges::node_type node) {
  if (spare_.size() < kSpareRanges) spare_.push_back(std::move(node));
}

RedoFile::Ranges::iterator RedoFile::ClearRange(Ranges& ranges, Ranges::iterator it, uint64_t offset, uint64_t end) {
  // Ranges [offset, end) covers go; those it covers in part keep the rest. The place returned
  // is the one right after it, so that the insertion that follows searches nothing again.
  if (it != ranges.begin()) {
    auto prev = std::prev(it);
    if (prev->second.end > offset) {
      const Extent whole = prev->second;
      prev->second.end = offset;
      // One range held all of it: no other lies within.
      if (whole.end > end) return PutRange(ranges, it, end, Extent{whole.end, whole.log_pos + (end - prev->first)});
    }
  }
  while (it != ranges.end() && it->first < end) {
    if (it->second.end > end) {
      const Extent rest{it->second.end, it->second.log_pos + (end - it->first)};
      return PutRange(ranges, DropRange(ranges, it), end, rest);
    }
    it = DropRange(ranges, it);
  }
  return it;
}

void RedoFile::DropOverlay() {
  over_.clear();
  cut_ = UINT64_MAX;
  size_ = done_size_;
}

Status RedoFile::CommitIfLarge() {
  if (hold_ || log_end_ - unit_start_ < unit_bytes_ || flushing_ != Flushing::kEachCommit) return Status::Ok();
  bool durable = false;
  Status s = Commit(&durable);
  if (!s.ok()) return s;
  return Begin();
}

// A unit that outgrows the round of an unflushed log leaves it: committed where it stands
// (every prefix of the store's writes is a state the next opening accepts), written into the
// file with the units before it, the log started afresh; the rest of it goes to the file.
Status RedoFile::LeaveIfLarge() {
  if (hold_ || flushing_ == Flushing::kEachCommit || log_end_ - unit_start_ < leave_bytes_) return Status::Ok();
  bool durable = false;
  Status s = Commit(&durable);
  if (s.ok()) s = WriteBackAndReset();
  if (s.ok()) direct_ = true;
  return s;
}

Status RedoFile::EndDirect() {
  if (!direct_) return Status::Ok();
  direct_ = false;
  if (!db_unflushed_ || flushing_ == Flushing::kNever) return Status::Ok();
  // A unit of the log must not reach the file on the device before the writes it follows.
  Status s = db_->Sync();
  ++flushes_;
  if (s.ok()) db_unflushed_ = false;
  return s;
}

Status RedoFile::HoldUnit(uint64_t n, bool* held) {
  *held = false;
  const uint64_t bound = flushing_ == Flushing::kEachCommit ? unit_bytes_ : leave_bytes_;
  if (!log_ || stuck_ || !in_unit_ || n >= bound) return Status::Ok();
  if (log_end_ - unit_start_ + n >= bound) {
    bool durable = false;
    Status s = Commit(&durable);
    if (s.ok()) s = Begin();
    if (!s.ok()) return s;
  }
  hold_ = *held = in_unit_;
  return Status::Ok();
}

Status RedoFile::WriteAt(uint64_t offset, const void* data, size_t n) {
  if (!log_ || stuck_ || direct_) {
    if (stuck_) return Status::Error(EROFS, "The database file waits for its redo log to be written in.");
    Status s = db_->WriteAt(offset, data, n);
    if (s.ok()) db_size_ = done_size_ = size_ = std::max(db_size_, offset + n);
    db_unflushed_ = true;
    return s;
  }
  if (Status s = Begin(); !s.ok()) return s;
  if (Status s = LeaveIfLarge(); !s.ok()) return s;
  if (direct_) return WriteAt(offset, data, n);
  Status s = CommitIfLarge();
  if (!s.ok()) return s;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (n >= kFreshBytes && FreshRoom(offset)) return WriteFresh(offset, bytes, n);
  if (offset < size_ && offset + n >= size_ + kFreshBytes && FreshRoom(size_)) {
    // A write that begins over the last bytes of the file (an unused tail that an earlier
    // state may still name) and runs on into new room: the first part through the log.
    const size_t head = static_cast<size_t>(size_ - offset);
    s = head >= kChangedOnlyBytes ? LogChanged(offset, bytes, head) : LogWrite(offset, bytes, head);
    if (!s.ok()) return s;
    return WriteFresh(offset + head, bytes + head, n - head);
  }
  if (n > UINT32_MAX) return Status::Error(EINVAL, "A write too large for the redo log.");
  if (n >= kChangedOnlyBytes && offset < size_) return LogChanged(offset, bytes, n);
  return LogWrite(offset, bytes, n);
}

// Room past the file's end as the committed units and the open one leave it, where no unit
// cut the file since the last checkpoint: no element of any state the log can redo lies
// there, nor will until a commit names it.
bool RedoFile::FreshRoom(uint64_t offset) const {
  return g_fresh_room && cut_ == UINT64_MAX && done_cut_ == UINT64_MAX && offset >= size_ && offset >= done_size_ &&
         offset >= db_size_;
}

// New room (the records of an import, pieces moved out of a growing table) is written once,
// into the database file, and not into the log: until a commit names it, nothing refers to
// it, and the commit that does is written only once it is on the device. A cut before that
// leaves an unused tail, which the next opening's replay cuts (it ends at the last commit's
// length) or its check removes.
Status RedoFile::WriteFresh(uint64_t offset, const uint8_t* bytes, size_t n) {
  if (!fresh_) {
    // The replay must know that the file holds bytes past a commit's length before any
    // commit of such a unit can be on the device.
    Status s = WriteHeader(kFreshVersion);
    if (s.ok() && flushing_ != Flushing::kNever) {
      s = log_->Sync();
      ++flushes_;
    }
    if (!s.ok()) return s;
    fresh_ = true;
  }
  Status s = db_->WriteAt(offset, bytes, n);
  if (!s.ok()) return s;
  db_unflushed_ = fresh_unflushed_ = true;
  // Read from the file beneath both layers: it is no change of a unit, only a longer file.
  db_size_ = done_size_ = size_ = std::max(size_, offset + n);
  return s;
}

Status RedoFile::LogWrite(uint64_t offset, const uint8_t* bytes, size_t n) {
  uint64_t pos = 0;
  Status s = Append(kWrite, offset, bytes, static_cast<uint32_t>(n), &pos);
  if (!s.ok()) return s;
  if (n > 0) Overlay(offset, offset + n, pos);
  size_ = std::max(size_, offset + n);
  return s;
}

// A large write over bytes the file holds (a run of slots of which a few changed, a list
// written again where it lies) goes into the log only where it changes them: the rest reads
// from the file as before, and is left there as it is. The log, its flush and the unit's
// memory then carry the change, not the size of the write; the file reads and is redone the
// same, as each stretch logged is a write of the bytes it had.
Status RedoFile::LogChanged(uint64_t offset, const uint8_t* bytes, size_t n) {
  const size_t held = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
  std::vector<std::pair<size_t, size_t>> runs;  // [from, to) within the write
  size_t logged = 0;
  // [from, to) changed: it joins the stretch before it when that ends close by.
  auto changed = [&](size_t from, size_t to) {
    if (!runs.empty() && from - runs.back().second < kChangeGap) {
      logged += to - runs.back().second;
      runs.back().second = to;
    } else {
      runs.emplace_back(from, to);
      logged += to - from;
    }
  };
  // A piece at a time (the memory of one), and only until the write shows that most of it
  // changed (a list that moved up by a few ids): then it is logged whole.
  Status s;
  for (size_t start = 0; start < held; start += kCompareBytes) {
    const size_t end = std::min(held, start + kCompareBytes);
    old_.resize(end - start);
    if (!(s = ReadAt(offset + start, old_.data(), old_.size())).ok()) return s;
    // Whether the eight bytes (fewer at the end) at p differ.
    const auto differs = [&](size_t p) {
      const uint8_t* was = old_.data() + (p - start);
      if (p + 8 > end) return std::memcmp(was, bytes + p, end - p) != 0;
      uint64_t a, b;
      std::memcpy(&a, was, 8);
      std::memcpy(&b, bytes + p, 8);
      return a != b;
    };
    // Whether all four words from p on differ (32 bytes, all before the end).
    const auto four_differ = [&](size_t p) {
      uint64_t a[4], b[4];
      std::memcpy(a, old_.data() + (p - start), sizeof a);
      std::memcpy(b, bytes + p, sizeof b);
      return (a[0] != b[0]) & (a[1] != b[1]) & (a[2] != b[2]) & (a[3] != b[3]);
    };
    // A run of differing words is one stretch (as word by word: each joins the one before).
    // Unchanged bytes pass a block at a time, and a run of changed words four at a time: the
    // stretches found are the same as word by word, at a fraction of the comparisons (a list
    // closed up compares a megabyte or more).
    constexpr size_t kSameBlock = 256;
    for (size_t p = start; p < end;) {
      while (p + kSameBlock <= end && std::memcmp(old_.data() + (p - start), bytes + p, kSameBlock) == 0)
        p += kSameBlock;
      while (p < end && !differs(p)) p += 8;  // up to the change in the block (or the end)
      if (p >= end) break;
      size_t q = p + 8;
      while (q + 32 <= end && four_differ(q)) q += 32;
      while (q < end && differs(q)) q += 8;
      changed(p, std::min(q, end));
      p = q;
    }
    if (logged + runs.size() * kRedoFrameHead > end / 2) return LogWrite(offset, bytes, n);
  }
  if (held < n) changed(held, n);  // past the file's end: all new
  if (logged + runs.size() * kRedoFrameHead >= n) return LogWrite(offset, bytes, n);
  for (const auto& [from, to] : runs)
    if (!(s = LogWrite(offset + from, bytes + from, to - from)).ok()) return s;
  return s;
}

Status RedoFile::Truncate(uint64_t size) {
  if (!log_ || stuck_ || direct_) {
    if (stuck_) return Status::Error(EROFS, "The database file waits for its redo log to be written in.");
    Status s = db_->Truncate(size);
    if (s.ok()) db_size_ = done_size_ = size_ = size;
    db_unflushed_ = true;
    return s;
  }
  Status s = Begin();
  if (s.ok()) s = LeaveIfLarge();
  if (!s.ok() || direct_) return s.ok() ? Truncate(size) : s;
  s = CommitIfLarge();
  if (!s.ok()) return s;
  s = Append(kCut, size, nullptr, 0, nullptr);
  if (!s.ok()) return s;
  CutOverlay(size);
  return s;
}

void RedoFile::CutOverlay(uint64_t size) {
  CutRanges(over_, size);
  size_ = size;
  cut_ = std::min(cut_, size);
}

void RedoFile::CutRanges(Ranges& ranges, uint64_t size) {
  auto it = ranges.lower_bound(size);
  if (it != ranges.begin()) {
    auto prev = std::prev(it);
    if (prev->second.end > size) prev->second.end = size;
  }
  ranges.erase(it, ranges.end());
}

Status RedoFile::Size(uint64_t* size) {
  *size = size_;
  return Status::Ok();
}

Status RedoFile::ReadAt(uint64_t offset, void* data, size_t n) {
  uint8_t* out = static_cast<uint8_t*>(data);
  if (over_.empty() && cut_ == UINT64_MAX) return ReadCommitted(offset, out, n);
  if (offset + n > size_) return Status::Error(EIO, "Reading past the end of the database file.");
  return ReadLayer(over_, std::min(cut_, done_size_), true, offset, out, n);
}

Status RedoFile::ReadCommitted(uint64_t offset, uint8_t* out, size_t n) {
  if (done_.empty() && done_cut_ == UINT64_MAX) return db_->ReadAt(offset, out, n);
  if (offset + n > done_size_) return Status::Error(EIO, "Reading past the end of the database file.");
  return ReadLayer(done_, std::min(done_cut_, db_size_), false, offset, out, n);
}

Status RedoFile::ReadLayer(const Ranges& layer, uint64_t kept, bool over_committed, uint64_t offset, uint8_t* out,
                           size_t n) {
  const uint64_t end = offset + n;
  // Bytes the layer does not hold: the layer's under it below its lowest cut, zero above it.
  auto below = [&](uint64_t from, uint64_t to) -> Status {
    if (from < kept) {
      const uint64_t stop = std::min(to, kept);
      uint8_t* at = out + (from - offset);
      const size_t k = static_cast<size_t>(stop - from);
      Status s = over_committed ? ReadCommitted(from, at, k) : db_->ReadAt(from, at, k);
      if (!s.ok()) return s;
      from = stop;
    }
    if (from < to) std::memset(out + (from - offset), 0, static_cast<size_t>(to - from));
    return Status::Ok();
  };
  auto first = layer.upper_bound(offset);
  if (first != layer.begin() && std::prev(first)->second.end > offset) --first;
  // Where several of the layer's ranges lie in the read with gaps among them, the bytes under
  // it come in one read and the ranges go over them: a page of slots a few of which changed is
  // one read, not one for each gap.
  size_t ranges = 0;
  bool gaps = false;
  uint64_t covered = offset;
  for (auto r = first; r != layer.end() && r->first < end; ++r) {
    ++ranges;
    gaps = gaps || r->first > covered;
    covered = r->second.end;
  }
  const bool whole = ranges > 1 && (gaps || covered < end);
  Status s;
  if (whole && !(s = below(offset, end)).ok()) return s;
  uint64_t at = offset;
  for (auto it = first; at < end; ++it) {
    const uint64_t next = it == layer.end() || it->first >= end ? end : std::max(it->first, at);
    if (next > at && !whole && !(s = below(at, next)).ok()) return s;
    at = next;
    if (at >= end) break;
    const uint64_t stop = std::min(end, it->second.end);
    if (!(s = LogBytes(it->second.log_pos + (at - it->first), out + (at - offset), static_cast<size_t>(stop - at))).ok())
      return s;
    at = stop;
  }
  return s;
}

Status RedoFile::Sync() {
  if (log_ && !direct_) return Status::Ok();  // the commit flushes the log; checkpoints the database file
  Status s = db_->Sync();
  if (s.ok()) db_unflushed_ = false;
  return s;
}

Status RedoFile::Commit(bool* durable) {
  *durable = false;
  if (!in_unit_) return Status::Ok();
  hold_ = false;  // a hold never outlives its unit
  if (unit_frames_ == 0) {
    in_unit_ = false;
    return Status::Ok();
  }
  Status s;
  if (fresh_unflushed_ && flushing_ != Flushing::kNever) {
    // The new room the unit names is on the device before the commit can be.
    s = db_->Sync();
    ++flushes_;
    if (s.ok()) db_unflushed_ = fresh_unflushed_ = false;
  }
  if (s.ok()) s = Append(kCommit, size_, nullptr, 0, nullptr);
  if (s.ok()) s = WriteOut(true);
  log_unflushed_ = true;
  if (s.ok() && flushing_ == Flushing::kEachCommit) s = LogOnDevice();
  if (!s.ok()) {
    Abort();
    return s;
  }
  *durable = true;
  ++commits_;
  in_unit_ = false;
  // The unit joins the committed units, which the next checkpoint writes into the file: its
  // cut first (what it cut away is gone from them too), then its ranges over theirs.
  if (cut_ < done_size_) {
    CutRanges(done_, cut_);
    done_cut_ = std::min(done_cut_, cut_);
  }
  // The unit's own entries move over, each into its place: a unit of thousands of small
  // writes (a batch removal) takes no memory afresh and gives none back for them. A place the
  // units before wrote exactly so (the next id, a list's count and slot, written by every
  // record made) keeps its entry, which now names this unit's bytes.
  if (done_.empty()) {
    done_.swap(over_);
  } else {
    while (!over_.empty()) {
      auto node = over_.extract(over_.begin());
      const auto at = done_.lower_bound(node.key());
      if (SameRange(done_, at, node.key(), node.mapped().end)) {
        at->second.log_pos = node.mapped().log_pos;
        KeepSpare(std::move(node));
        continue;
      }
      done_.insert(ClearRange(done_, at, node.key(), node.mapped().end), std::move(node));
    }
  }
  done_size_ = size_;
  DropOverlay();
  // The log's last bytes stay in memory up to a bound, for the reads of what the units wrote;
  // a large unit's memory goes.
  if (mem_.size() > g_mem_bytes) {
    mem_start_ = log_end_;
    mem_.clear();
    if (mem_.capacity() > kApplyChunk) std::vector<uint8_t>().swap(mem_);
  }
  return s;
}

// The committed units' bytes into the database file, in the order of their places,
// neighbouring ranges in one write each. On a failure they stay where they are read from.
Status RedoFile::Apply() {
  Status s;
  if (done_cut_ < db_size_) {
    db_unflushed_ = true;
    if (!(s = db_->Truncate(done_cut_)).ok()) return s;
    db_size_ = done_cut_;
  }
  if (!done_.empty()) db_unflushed_ = true;
  struct DropAtEnd {
    RedoFile* file;
    ~DropAtEnd() { file->DropFetched(); }
  } drop{this};
  bool windows = false;
  if (!(s = WriteHeldInLog(&windows)).ok()) return s;
  auto r = done_.cbegin();
  s = WriteInOrder([&] {
    while (windows && r != done_.cend() && HeldInLog(r)) ++r;  // written a window at a time
    return r == done_.cend() ? r : r++;
  });
  if (!s.ok()) return s;
  if (db_size_ != done_size_) {
    db_unflushed_ = true;
    if (!(s = db_->Truncate(done_size_)).ok()) return s;
    db_size_ = done_size_;
  }
  if (buf_.capacity() > kApplyChunk * 2) std::vector<uint8_t>().swap(buf_);
  done_.clear();
  done_cut_ = UINT64_MAX;
  return s;
}

// Writes the ranges of done_ that next() gives, in order of place, until it gives the end.
template <typename Next>
Status RedoFile::WriteInOrder(Next next) {
  Status s;
  std::vector<Ranges::const_iterator> run;
  for (Ranges::const_iterator it = next(); it != done_.cend();) {
    const uint64_t start = it->first;
    if (it->second.end - start > kApplyChunk) {
      // One large range, a chunk at a time.
      buf_.resize(kApplyChunk);
      for (uint64_t at = start; at < it->second.end;) {
        const size_t k = static_cast<size_t>(std::min<uint64_t>(kApplyChunk, it->second.end - at));
        if (!(s = LogBytes(it->second.log_pos + (at - start), buf_.data(), k)).ok()) return s;
        if (!(s = db_->WriteAt(at, buf_.data(), k)).ok()) return s;
        at += k;
      }
      db_size_ = std::max(db_size_, it->second.end);
      it = next();
      continue;
    }
    // Neighbouring ranges, and those a few bytes apart (the stretches a large write changed),
    // in one write: the bytes between them read as the file holds them, or as zero past a cut.
    // The bytes between them come from the file in one read, not one read for each stretch
    // (which would cost as many calls as the writes the joining saves), the ranges over them.
    run.clear();
    run.push_back(it);
    uint64_t end = it->second.end;
    for (it = next(); it != done_.cend() && it->first - end < kApplyGap && it->second.end - start <= kApplyChunk;
         it = next()) {
      run.push_back(it);
      end = it->second.end;
    }
    buf_.resize(static_cast<size_t>(end - start));
    uint64_t logged = 0;
    for (const auto& e : run) logged += e->second.end - e->first;
    if (logged < end - start) {  // stretches between them: nothing is read for a range alone
      const uint64_t kept = std::min(db_size_, end);  // past it: cut away, zero
      if (start < kept && !(s = db_->ReadAt(start, buf_.data(), static_cast<size_t>(kept - start))).ok()) return s;
      if (kept < end)
        std::memset(buf_.data() + (std::max(kept, start) - start), 0, static_cast<size_t>(end - std::max(kept, start)));
    }
    for (const auto& e : run)
      if (!(s = LogBytes(e->second.log_pos, buf_.data() + (e->first - start), static_cast<size_t>(e->second.end - e->first))).ok())
        return s;
    if (!(s = db_->WriteAt(start, buf_.data(), buf_.size())).ok()) return s;
    db_size_ = std::max(db_size_, end);
  }
  return s;
}

Status RedoFile::WriteBack() {
  Status s = Apply();
  // The units are safe in the log; the next opening writes them in. Until then this file
  // reads as they left it, and takes no more changes.
  if (!s.ok()) stuck_ = true;
  return s;
}

void RedoFile::Abort() {
  if (!in_unit_) return;
  in_unit_ = false;
  hold_ = false;
  DropOverlay();
  // The unit's frames go from memory, and from the log file as far as they reached it (a
  // later commit writes over what is left: its check runs on from before them).
  if (written_end_ > unit_start_) {
    (void)log_->Truncate(unit_start_);
    written_end_ = file_len_ = unit_start_;
  }
  log_end_ = unit_start_;
  chain_ = unit_chain_;
  if (unit_start_ >= mem_start_) {
    mem_.resize(static_cast<size_t>(unit_start_ - mem_start_));
  } else {
    mem_start_ = unit_start_;
    mem_.clear();
  }
}

Status RedoFile::LogOnDevice() {
  if (!log_unflushed_ || flushing_ == Flushing::kNever) return Status::Ok();
  Status s = log_->Sync();
  ++flushes_;
  if (s.ok() && !dir_synced_) {
    s = fs_->SyncFolderOf(log_path_);
    dir_synced_ = s.ok();
  }
  if (s.ok()) log_unflushed_ = false;
  return s;
}

Status RedoFile::Checkpoint() {
  if (!log_ || stuck_ || in_unit_) return Status::Ok();
  if (log_end_ <= kRedoHeaderSize) return Status::Ok();
  return WriteBackAndReset();
}

// The file takes the units only once the log holds them on the device, and the log starts
// afresh only once the file does: a cut anywhere between redoes them all again.
Status RedoFile::WriteBackAndReset() {
  Status s = LogOnDevice();
  if (s.ok()) s = WriteBack();
  if (!s.ok()) return s;
  const bool flush = flushing_ != Flushing::kNever;
  if (flush && db_unflushed_) {
    s = db_->Sync();
    ++flushes_;
    if (!s.ok()) return s;
    db_unflushed_ = false;
  }
  s = ResetLog(flush);
  if (s.ok()) log_unflushed_ = false;
  return s;
}

Status RedoFile::Finish(uint64_t length, bool* on_device) {
  if (on_device) *on_device = false;
  if (!log_) return Status::Ok();
  if (in_unit_) Abort();
  if (stuck_) return Status::Error(EROFS, "The database file waits for its redo log to be written in.");
  Status s = LogOnDevice();
  if (s.ok()) s = WriteBack();
  if (!s.ok()) return s;
  // The unused tail goes with the same flush as the units: nothing the log's units leave
  // lies past `length`, and should the log be redone after all, its units only write the
  // tail again (as it was before this cut), which the file holds as unused.
  const bool cut = length < db_size_;
  if (cut) {
    if (!(s = db_->Truncate(length)).ok()) return s;
    db_size_ = done_size_ = size_ = length;
  }
  // The database file on the device holds every unit: the log may go. Should its removal not
  // reach the device, the log redoes what the file holds, or (the file's mark cleared at
  // close) names another file and is left alone.
  // Without flushing, nothing is: the file as a stopped program leaves it holds every unit.
  if (flushing_ == Flushing::kNever) {
    log_.reset();
    direct_ = false;
    return fs_->Remove(log_path_);
  }
  if (log_end_ > kRedoHeaderSize || cut || db_unflushed_) {
    s = db_->Sync();
    ++flushes_;
    if (!s.ok()) return s;
    db_unflushed_ = false;
  }
  // Flushed here, or at the checkpoint that emptied the log (every write since goes through
  // the log while it lives, or went to the file and was flushed with it).
  if (on_device) *on_device = true;
  log_.reset();
  direct_ = false;
  return fs_->Remove(log_path_);
}

}  // namespace vaultrin
