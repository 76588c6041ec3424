// RedoFile: the database file seen through a redo log of its own, the side file
// "<database>-redo", so that a change in full sync mode is on the device after ONE flush (of
// the log) and the database file is flushed only now and then. Without flushing at each
// change (normal, off) the log keeps the changes in the same way, unflushed: the file takes
// them at a checkpoint, each place once and in order of place, rather than in scattered
// writes as each change goes (see Flushing).
//
// While a unit is open (one top-level change, or a user's operation of many changes),
// writes and cuts do not reach the database file: each is appended to the log as a frame,
// unflushed, and remembered in memory by the range of the file it changes, so that every
// read of the file sees it. Commit appends a commit frame and flushes the log once; the
// unit's ranges then join those of the units committed before it, still read from the log.
// The log's last bytes (a megabyte) are kept in memory too; a larger unit's earlier bytes lie
// in the log file alone, and are read back from it where a read of the file or the write-back
// needs them (a read of it that fails fails that read, or leaves the units to the log).
// A checkpoint (before the next unit once the log has grown past a bound, and at close)
// writes them all into the database file at once, ordered by place and neighbours joined (a
// slot or a count that a thousand units changed is written once), flushes the file and
// starts the log afresh. So the database file never holds a part of a unit that the log
// cannot redo: between checkpoints it is not written at all. A file closed cleanly has no
// log, and reads as any earlier build wrote it; a reader opening it while a log lives reads
// the log's committed units with it.
//
// The log's layout (little-endian):
//   header, 32 bytes: "QENREDO1", u32 version (1, or 2 for a round that wrote new room directly),
//   u32 token, u64 salt, u64 check of the 24 bytes before
//   frames: u32 kind, u32 n, u64 offset, u64 check, then n bytes (a write only)
// A frame is a write (n bytes at offset), a cut (the file's new length in offset) or the
// commit of a unit (the file's length after it in offset). Each check runs on from the one
// before it (from the salt for the first frame) over the frame's fields and bytes, so a torn
// frame, or one left from an earlier round of the log (another salt), ends the log there.
// The token is the database's changes-open word while the log lives (set to a fresh random
// value, on the device, before the log names it): a log beside another file, or beside this
// file after it was closed or changed by a program that does not read logs, names another
// token and is never applied.
//
// A large write over bytes the file holds (a run of slots, a list written again where it lies)
// is logged only in the stretches where it changes them; the rest reads from the file as it
// is, so the log carries a change, not the size of the writes that made it.
//
// A large write into room past every byte the log's units and the file hold (the records of
// an import, pieces moved out of a growing table) goes into the database file once, not into
// the log: nothing refers to that room until a commit names it, and the file is flushed before
// that commit is written. Such a round says so in its header (version 2): at its replay the
// file, which already holds those bytes, is cut only to the last commit's length.
//
// A unit that grows past a bound is committed where it stands and goes on as a new unit: the
// store keeps every value old or new at every one of its writes (as it does without the log),
// so any prefix of a change is a state the next opening accepts.
#ifndef VAULTRIN_REDO_LOG_H
#define VAULTRIN_REDO_LOG_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/file.h"

namespace vaultrin {

inline constexpr const char* kRedoSuffix = "-redo";
inline constexpr size_t kRedoHeaderSize = 32;

namespace redo_detail {
uint64_t RandomSalt();
// The header's check over its first 24 bytes, and a frame's, run on from the check before it
// over the frame's first 16 bytes and its bytes (for tools and tests that write a log).
uint64_t HeaderCheck(const uint8_t* header);
uint64_t FrameCheck(uint64_t chain, const uint8_t* head16, const uint8_t* bytes, size_t n);
}
inline constexpr size_t kRedoFrameHead = 24;

class RedoFile final : public qen::os::File {
 public:
  // db: the database file, opened for writing; log_path: where its log lives.
  RedoFile(std::unique_ptr<qen::os::File> db, qen::os::FileSystem* fs, std::string log_path);
  ~RedoFile() override;
  RedoFile(const RedoFile&) = delete;
  RedoFile& operator=(const RedoFile&) = delete;

  qen::os::Status ReadAt(uint64_t offset, void* data, size_t n) override;
  qen::os::Status WriteAt(uint64_t offset, const void* data, size_t n) override;
  qen::os::Status Truncate(uint64_t size) override;
  qen::os::Status Size(uint64_t* size) override;
  // Within a unit nothing is flushed here: the unit's commit flushes the log. Outside one, the
  // database file (the writes of a unit that left the log go to it in order).
  qen::os::Status Sync() override;

  // When the log reaches the device. kEachCommit: a commit returns once its unit is there (a
  // unit done is kept). kBeforeTheFile: only before the database file is written from it (at
  // a checkpoint or the end), and the file then before the log starts afresh: a power cut
  // keeps every value old or new, the last units may be lost. kNever: nothing is flushed; a
  // stopped program leaves every value old or new.
  enum class Flushing { kEachCommit, kBeforeTheFile, kNever };
  void SetFlushing(Flushing flushing) { flushing_ = flushing; }

  // What opening found in the log of a database file.
  enum class Found {
    kNone,      // no log, or one with no committed unit
    kReplayed,  // committed units written into the database file, which is flushed
    kForeign,   // a log of another file, or a damaged one: left as it is, not applied
  };
  // Writes the units the log at log_path holds committed into db (token_at: where db keeps
  // its changes-open word), flushes db and empties the log. *units: how many were redone.
  static qen::os::Status Recover(qen::os::File* db, qen::os::FileSystem* fs, const std::string& log_path,
                                 uint64_t token_at, Found* found, size_t* units);

  // For a file opened for reading only: the units the log beside it holds committed are
  // read from it where they lie (never written into the file, nor the log changed), so that
  // the file reads as the next opening for changes will leave it.
  qen::os::Status Attach(uint64_t token_at, Found* found);

  // A fresh empty log that names token, on the device. Until then (and after Finish) every
  // write goes to the database file at once.
  qen::os::Status Start(uint32_t token);
  bool started() const { return log_ != nullptr; }
  // Opens a unit (nothing when one is open or the log is not started), after a checkpoint
  // when the log has grown past its bound (the error is that checkpoint's).
  qen::os::Status Begin();
  bool in_unit() const { return in_unit_; }
  // Unless every commit is flushed, a unit that outgrows the log's round leaves it: what it
  // wrote so far is committed and written into the database file with the log's other units,
  // and its further writes go to the file at once, in the store's order (a large change then
  // costs one write of each byte, not two). Until EndDirect, no unit is begun.
  bool direct() const { return direct_; }
  // The next unit may go through the log again: the database file is flushed first where a
  // flush orders the log's units after what was written to it directly.
  qen::os::Status EndDirect();
  // Ends the unit: on the device in the log, then in the database file. *durable: the unit
  // is committed (a failure after that leaves it to the next opening's redo; the bytes the
  // unit wrote are still seen here). A failure before it forgets the unit, as Abort.
  qen::os::Status Commit(bool* durable);
  // Forgets the open unit: the file reads as at its start again.
  void Abort();
  // The writes up to EndHold belong to the open unit, whatever its size (a rewrite in place
  // is old or new only as a whole): the unit is committed first when n more bytes would take
  // it past its bound. *held false (nothing changed) when no unit is open or n alone passes
  // the bound.
  qen::os::Status HoldUnit(uint64_t n, bool* held);
  void EndHold() { hold_ = false; }
  // Flushes the database file and empties the log.
  qen::os::Status Checkpoint();
  // At close, or when the log is no longer used: a checkpoint, then the log is removed; writes
  // go to the database file at once from then on. length: the database file is cut there
  // first when it is longer (its unused tail), in the same flush. *on_device: the database
  // file on the device holds every write so far (the log's flush or an earlier one).
  qen::os::Status Finish(uint64_t length = UINT64_MAX, bool* on_device = nullptr);
  // Units committed whose bytes could not be written into the database file: the log must
  // stay for the next opening.
  bool stuck() const { return stuck_; }
  // The database file was written since its last flush.
  bool db_unflushed() const { return db_unflushed_; }

  // Device flushes of either file, and units committed.
  uint64_t flushes() const { return flushes_; }
  uint64_t commits() const { return commits_; }
  uint64_t log_size() const { return log_end_; }
  // Bounds (for tests): the log's size that starts a checkpoint, a unit's size that commits
  // it where it stands (or, unflushed, makes it leave the log).
  void SetLimits(uint64_t checkpoint_bytes, uint64_t unit_bytes) {
    checkpoint_bytes_ = round_bytes_ = checkpoint_bytes;
    unit_bytes_ = leave_bytes_ = unit_bytes;
  }

 private:
  struct Extent {
    uint64_t end;      // of the range in the database file
    uint64_t log_pos;  // where its bytes lie in the log
  };
  struct Frame {
    bool cut;
    uint32_t n;
    uint64_t offset;  // a cut: the file's new length
    uint64_t pos;     // where a write's bytes lie in the log
  };
  using FrameFn = std::function<qen::os::Status(const Frame&)>;
  using CommitFn = std::function<qen::os::Status(uint64_t length)>;
  static qen::os::Status ScanLog(qen::os::File* db, qen::os::FileSystem* fs, const std::string& log_path,
                                 uint64_t token_at, bool for_writing, std::unique_ptr<qen::os::File>* log,
                                 const FrameFn& frame, const CommitFn& commit, Found* found, size_t* units,
                                 bool* fresh);
  qen::os::Status WriteHeader(uint32_t version);  // the round's salt and the token
  bool FreshRoom(uint64_t offset) const;
  qen::os::Status WriteFresh(uint64_t offset, const uint8_t* bytes, size_t n);
  using Ranges = std::map<uint64_t, Extent>;
  void CutOverlay(uint64_t size);
  static void CutRanges(Ranges& ranges, uint64_t size);
  void AddRange(Ranges& ranges, uint64_t offset, uint64_t end, uint64_t log_pos);
  // Whether the entry at (ranges.lower_bound(offset)) is [offset, end) exactly.
  static bool SameRange(const Ranges& ranges, Ranges::const_iterator at, uint64_t offset, uint64_t end) {
    return at != ranges.end() && at->first == offset && at->second.end == end;
  }
  // Makes room in ranges for [offset, end) and returns the place a range starting at offset
  // goes (the hint for its insertion). at: ranges.lower_bound(offset).
  Ranges::iterator ClearRange(Ranges& ranges, Ranges::iterator at, uint64_t offset, uint64_t end);
  // An entry put in at hint, in a spare one where there is one; an entry taken out, kept as a
  // spare (returns the entry after it).
  Ranges::iterator PutRange(Ranges& ranges, Ranges::iterator hint, uint64_t offset, Extent extent);
  Ranges::iterator DropRange(Ranges& ranges, Ranges::iterator it);
  void KeepSpare(Ranges::node_type node);
  // Reads through one layer of ranges: bytes it has not below `kept` from the layer under it
  // (the committed units', or the database file), zero above.
  qen::os::Status ReadLayer(const Ranges& layer, uint64_t kept, bool over_committed, uint64_t offset, uint8_t* out,
                            size_t n);
  // The file as the committed units leave it.
  qen::os::Status ReadCommitted(uint64_t offset, uint8_t* out, size_t n);
  qen::os::Status Append(uint32_t kind, uint64_t offset, const uint8_t* bytes, uint32_t n, uint64_t* bytes_pos);
  // The bytes kept in memory into the log file (commit: and zeros ahead of them, see there).
  qen::os::Status WriteOut(bool commit = false);
  qen::os::Status LogBytes(uint64_t pos, uint8_t* out, size_t n);
  // For the write-back: the committed units' short ranges whose bytes lie in the log file
  // alone, read a stretch of the log at a time (see LogBytes), and let go.
  bool HeldInLog(Ranges::const_iterator r) const;
  qen::os::Status WriteHeldInLog(bool* windows);
  void DropFetched();
  template <typename Next>
  qen::os::Status WriteInOrder(Next next);
  qen::os::Status Apply();
  qen::os::Status WriteBack();  // Apply, or the log stays for the next opening
  qen::os::Status ResetLog(bool flush);
  void Overlay(uint64_t offset, uint64_t end, uint64_t log_pos);
  void DropOverlay();
  qen::os::Status CommitIfLarge();
  qen::os::Status LeaveIfLarge();
  // The units committed since the last flush of the log on the device, with the log's name,
  // where the setting asks for it before the database file is written.
  qen::os::Status LogOnDevice();
  // The committed units into the database file, the file flushed where the setting asks, the
  // log started afresh.
  qen::os::Status WriteBackAndReset();
  qen::os::Status LogWrite(uint64_t offset, const uint8_t* bytes, size_t n);
  qen::os::Status LogChanged(uint64_t offset, const uint8_t* bytes, size_t n);

  std::unique_ptr<qen::os::File> db_;
  qen::os::FileSystem* fs_;
  std::string log_path_;
  std::unique_ptr<qen::os::File> log_;
  std::unique_ptr<qen::os::File> read_log_;  // a log read for a file opened for reading only
  uint32_t token_ = 0;
  uint64_t salt_ = 0;
  uint64_t chain_ = 0, unit_chain_ = 0;
  uint64_t log_end_ = 0;     // the log's length, with the bytes still in memory
  uint64_t written_end_ = 0; // the log file's bytes up to here are written
  uint64_t file_len_ = 0;    // the log file's length (zeros or an earlier round past the frames)
  uint64_t unit_start_ = 0;  // the open unit's first frame
  // The log's last bytes in memory: [mem_start_, mem_start_ + mem_.size()).
  uint64_t mem_start_ = 0;
  std::vector<uint8_t> mem_;
  bool in_unit_ = false;
  bool hold_ = false;  // the open unit is not committed where it stands
  bool stuck_ = false;
  bool dir_synced_ = false;
  Flushing flushing_ = Flushing::kEachCommit;
  bool log_unflushed_ = false;  // units committed since the log's last flush
  bool db_unflushed_ = false;   // the database file written since its last flush
  bool direct_ = false;
  bool fresh_ = false;            // a round of this opening wrote new room directly
  bool fresh_unflushed_ = false;  // new room written directly since the database file's last flush
  Ranges over_;                  // the open unit's, by start; no two overlap
  Ranges done_;                  // the committed units' not yet in the database file
  uint64_t db_size_ = 0;         // the database file's length
  uint64_t done_size_ = 0;       // the length as the committed units left it
  uint64_t done_cut_ = UINT64_MAX;  // the least length they cut the database file to
  uint64_t size_ = 0;            // the length as the unit left it
  uint64_t cut_ = UINT64_MAX;    // the least length the unit cut the file to
  uint64_t unit_frames_ = 0;
  uint64_t flushes_ = 0;
  uint64_t commits_ = 0;
  uint64_t checkpoint_bytes_ = uint64_t{4} << 20;
  uint64_t unit_bytes_ = uint64_t{64} << 20;
  uint64_t leave_bytes_ = uint64_t{16} << 20;  // unflushed: a unit's size that makes it leave
  uint64_t round_bytes_ = uint64_t{16} << 20;  // unflushed: the log's size that starts a checkpoint
  std::vector<uint8_t> buf_;
  struct Fetched {
    uint64_t pos, end;  // log bytes [pos, end)
    size_t at;          // in fetched_bytes_
  };
  std::vector<Fetched> fetched_;  // by pos, during a write-back
  std::vector<uint8_t> fetched_bytes_;
  std::vector<uint8_t> old_;  // bytes a large write goes over, to log only its changes
  // Entries of the ranges given up (a place written over again), kept for the next ones: a
  // unit of a few small writes (a record made) takes no memory afresh and gives none back.
  static constexpr size_t kSpareRanges = 256;
  std::vector<Ranges::node_type> spare_;
};

}  // namespace vaultrin

#endif
