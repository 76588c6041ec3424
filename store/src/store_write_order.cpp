// The order in which the writes of a change reach the device, and the units of the redo log.
// What holds: unless syncing is off, a write that makes the file point at other bytes (a
// slot, an info word, the head, a cut) reaches the device only after everything written
// before it, and a write into the pieces' area only after the slot writes before it; the
// changes-open mark is on the device before the first change of an opening; in full mode a
// change is on the device (in the file, or committed in the redo log) before it is reported
// done; a filing note is gone before the next change writes anything.
#include "store_file.h"

#include <algorithm>

#include "diag_log.h"
#include "messages.h"
#include "platform/os/file.h"
#include "redo_log.h"
#include "store_file_detail.h"
#include "store_file_op.h"

namespace vaultrin {

using namespace store_file_detail;

// A write that names other bytes (meta) must not reach the device before anything written
// earlier; a write into the pieces' area must not reach it before the slots written earlier
// (it may fill the place that they gave up).
StoreFile::WriteKind StoreFile::KindOf(uint64_t offset) const {
  // The table's size (words 0 and 1) orders like a slot; the other words are bookkeeping.
  if (offset >= kInfoOffset + 8 && offset < kTableOffset) return WriteKind::kBook;
  return offset < table_end() ? WriteKind::kMeta : WriteKind::kData;
}

bool StoreFile::OrderBefore(WriteKind kind) {
  if (sync_ == SyncMode::kOff || batch_old_slots_) return true;  // a batch is written by its flush
  if (order_free_) return true;
  const bool wait = kind == WriteKind::kMeta   ? unsynced_data_ || unsynced_note_ || (unsynced_meta_ && !meta_any_order_)
                    : kind == WriteKind::kBook ? unsynced_data_
                                               : unsynced_meta_;
  return wait ? Flush() : true;
}

bool StoreFile::Flush() {
  if (redo_ && redo_->in_unit()) {
    // The unit reaches the device whole at its commit: no order among its writes matters.
    unsynced_data_ = unsynced_meta_ = unsynced_book_ = unsynced_note_ = false;
    if (clear_filing_note_) filing_note_stale_ = true;
    clear_filing_note_ = false;
    return true;
  }
  if (!unsynced_data_ && !unsynced_meta_ && !unsynced_book_ && !unsynced_note_) return true;
  qen::os::Status s = file_->Sync();
  ++syncs_;
  if (!s.ok()) {
    Fail(s, "flushed to the disk");
    return false;
  }
  unsynced_data_ = unsynced_meta_ = unsynced_book_ = unsynced_note_ = false;
  // The slots the filing note redoes are on the device: the next write clears it.
  if (clear_filing_note_) filing_note_stale_ = true;
  clear_filing_note_ = false;
  return true;
}

// The filing note goes before the next change writes anything, and is on the device before
// the next slot write (which waits for it): it never redoes a slot that changed since. A
// filing of its own writes a new note instead.
bool StoreFile::ClearStaleFilingNote() {
  filing_note_stale_ = false;
  const uint8_t zero[kNoteSize] = {};
  return WriteFilingNote(zero);
}

// The note's bytes, in no order with the writes around them (a flush orders them).
bool StoreFile::WriteFilingNote(const uint8_t* note) {
  qen::os::Status s = file_->WriteAt(kNoteOffset, note, kNoteSize);
  unsynced_note_ = true;
  if (!s.ok()) {
    Fail(s, "written");
    return false;
  }
  note_in_file_ = std::any_of(note, note + kNoteSize, [](uint8_t b) { return b != 0; });
  return true;
}

bool StoreFile::Settle(bool ok) {
  if (redo_ && redo_->in_unit()) {
    if (group_depth_ > 0 && group_thread_ == std::this_thread::get_id()) return ok;  // at EndChanges
    return EndUnit(ok);
  }
  if (!ok || sync_ != SyncMode::kFull || !file_ || read_only_) return ok;
  if (group_depth_ > 0 && group_thread_ == std::this_thread::get_id()) return ok;  // at EndChanges
  return Flush();
}

void StoreFile::BeginChanges() {
  if (group_depth_ > 0 && group_thread_ != std::this_thread::get_id()) return;  // one thread's operation at a time
  if (group_depth_++ == 0) {
    group_thread_ = std::this_thread::get_id();
    group_started_read_only_ = read_only_;
  }
}

bool StoreFile::DeferNewSlots() const {
  return group_depth_ > 0 && group_thread_ == std::this_thread::get_id() && sync_ != SyncMode::kOff &&
         batch_old_slots_ == nullptr;
}

bool StoreFile::WritePendingSlots(bool before_meta) {
  if (pending_slots_.empty() || writing_pending_) return true;
  std::vector<std::pair<uint32_t, LayoutSlot>> list;
  list.swap(pending_slots_);
  writing_pending_ = true;
  const bool meta_before = unsynced_meta_;
  bool ok = true;
  {
    // Each names bytes written before it (the first waits until they are on the device) and
    // nothing else: any order among themselves.
    MetaInAnyOrder any_order(this);
    for (const auto& [id, made] : list) {
      uint8_t b[kSlotSize];
      EncodeSlot(made, b);
      if (!WriteTable(kTableOffset + uint64_t{kSlotSize} * id, b, kSlotSize)) {
        ok = false;
        break;
      }
    }
  }
  writing_pending_ = false;
  // A slot write or a cut that follows needs none of them on the device first.
  if (ok && before_meta && !meta_before && !unsynced_data_) unsynced_meta_ = false;
  return ok;
}

bool StoreFile::EndChanges() {
  if (group_depth_ == 0 || group_thread_ != std::this_thread::get_id()) return true;
  if (--group_depth_ > 0) return true;
  group_thread_ = std::thread::id();
  if (!file_) return false;
  if (!pending_slots_.empty() && !read_only_) {
    Op op(this, true);
    if (!WritePendingSlots(false)) return false;
  }
  if (read_only_) return group_started_read_only_;  // a change failed: it said so
  if (redo_ && redo_->in_unit()) {
    Op op(this, true);
    return op.Done(true);
  }
  if (sync_ != SyncMode::kFull || (!unsynced_data_ && !unsynced_meta_ && !unsynced_book_)) return true;
  Op op(this, true);
  return op.Done(true);
}

// Set once per opening, on the device before the first change is written.
bool StoreFile::MarkChangesOpen() {
  if (note_in_file_ && !note_valid_) {
    // A stale note must be gone before the mark would make the next opening use it.
    const uint8_t zero[kNoteSize] = {};
    if (!Write(kNoteOffset, zero, kNoteSize)) return false;
    if (sync_ != SyncMode::kOff && !Flush()) return false;
    note_in_file_ = false;
  }
  // A fresh value each opening: the redo log names it, so that a log is only ever applied to
  // the file that wrote it, in the same session of changes (any nonzero value is the mark).
  uint32_t token = 0;
  while (token == 0) token = static_cast<uint32_t>(redo_detail::RandomSalt());
  if (!WriteInfoWord(kChangesOpenWord, token)) return false;
  if (sync_ != SyncMode::kOff && !Flush()) return false;
  changes_open_ = true;
  mark_token_ = token;
  commits_at_mark_ = redo_commits();
  return true;
}

// Damage found inside the first change of an opening stopped it, and the redo log undid it
// whole: the file is as it was opened, and the mark goes again. Kept, it would make the next
// opening take the damage for an interrupted change's remains, which a repair removes.
// Nothing is cleared once a change of this opening was kept, or wrote past the log.
void StoreFile::UnmarkAfterDamage() {
  if (!changes_open_ || !redo_ || !redo_->started() || redo_->direct() || redo_->in_unit() ||
      redo_commits() != commits_at_mark_)
    return;
  (void)FinishLog();
  if (sync_ != SyncMode::kOff && !file_->Sync().ok()) return;
  const uint8_t zero[4] = {};
  if (!file_->WriteAt(kInfoOffset + 4ull * kChangesOpenWord, zero, 4).ok()) return;
  if (sync_ != SyncMode::kOff) (void)file_->Sync();
  changes_open_ = false;
  mark_token_ = 0;
}

uint64_t StoreFile::redo_commits() const { return redo_commits_done_ + (redo_ ? redo_->commits() : 0); }

uint64_t StoreFile::syncs() const { return syncs_ + redo_flushes_done_ + (redo_ ? redo_->flushes() : 0); }

bool StoreFile::redo_active() const { return redo_ && redo_->started(); }

uint64_t StoreFile::redo_log_end() const { return redo_active() ? redo_->log_size() : 0; }

void StoreFile::SetSync(SyncMode mode) {
  if (mode == sync_) return;
  // The log's units go into the file as the setting they were made under asks; a stricter one
  // then starts from a file on the device (its log's units must not land on writes lost).
  FinishLog();
  if (mode > sync_ && sync_ == SyncMode::kOff && redo_ && redo_->db_unflushed() && !read_only_) (void)file_->Sync();
  sync_ = mode;
}

bool StoreFile::RecoverLog(qen::os::FileSystem* fs, qen::os::File* f, const std::string& path) {
  redo_blocked_ = false;
  RedoFile::Found found = RedoFile::Found::kNone;
  size_t units = 0;
  qen::os::Status s =
      RedoFile::Recover(f, fs, path + kRedoSuffix, kInfoOffset + 4ull * kChangesOpenWord, &found, &units);
  if (!s.ok()) {
    error_ = "The changes kept in the redo log " + path + kRedoSuffix +
             " could not be written into the database file (" + s.message() + ").";
    return false;
  }
  if (found == RedoFile::Found::kReplayed) {
    Log(Format("Redo log: %u change(s) of an interrupted session written into the file.", static_cast<unsigned>(units)));
  } else if (found == RedoFile::Found::kForeign) {
    // Not ours to apply, nor to remove: changes go to the file in order, with no log.
    redo_blocked_ = true;
    Warn("The file " + path + kRedoSuffix +
         " beside the database is not this database's redo log, or it is damaged. It was left as it is and "
         "not applied; the database opens with its own state.");
  }
  return true;
}

bool StoreFile::BeginUnit() {
  if (!redo_ || redo_->in_unit()) return true;
  if (redo_blocked_ || redo_->stuck() || (repairing_ && !redo_->started())) return true;
  // A change that left the log goes on in the file to its end.
  if (redo_->direct() && op_depth_ > 1) return true;
  redo_->SetFlushing(sync_ == SyncMode::kFull     ? RedoFile::Flushing::kEachCommit
                     : sync_ == SyncMode::kNormal ? RedoFile::Flushing::kBeforeTheFile
                                                  : RedoFile::Flushing::kNever);
  if (qen::os::Status s = redo_->EndDirect(); !s.ok()) {
    Fail(s, "flushed to the disk");
    return false;
  }
  if (!redo_->started()) {
    // The log names the changes-open word as this opening wrote it, on the device before it
    // (the log's header then goes with its first commit's flush). The word keeps a flush of
    // its own: a log is applied only beside a file whose word names it, so were the word
    // flushed with the log's first commit (or after it), a cut could leave a unit reported
    // done in the log beside the word before (zero, or an interrupted session's), and the
    // opening would leave it out as another file's log. Naming the word before instead is no
    // proof of the file: a program that reads no logs may have changed it since and closed
    // it with the same word.
    if (mark_token_ == 0 && !MarkChangesOpen()) return false;
    if (redo_checkpoint_bytes_ || redo_unit_bytes_)
      redo_->SetLimits(redo_checkpoint_bytes_ ? redo_checkpoint_bytes_ : uint64_t{4} << 20,
                       redo_unit_bytes_ ? redo_unit_bytes_ : uint64_t{64} << 20);
    qen::os::Status s = redo_->Start(mark_token_);
    if (!s.ok()) {
      // Without a log (a folder that takes no new file), in order, flushed as before.
      redo_blocked_ = true;
      Log("Redo log not made (" + s.message() + "); changes are written in order.");
      return true;
    }
  }
  qen::os::Status s = redo_->Begin();
  if (!s.ok()) Fail(s, "flushed to the disk");
  return s.ok();
}

bool StoreFile::EndUnit(bool ok) {
  if (op_failed_io_ || read_only_) {
    redo_->Abort();
    // Whatever the unit's changes were, the file reads as before them: a change too.
    changes_.fetch_add(1, std::memory_order_acq_rel);
    return false;
  }
  bool durable = false;
  qen::os::Status s = redo_->Commit(&durable);
  if (s.ok()) return ok;
  // Committed (on the device in the log) but not taken into the file: reported saved, and the
  // store takes no more changes; the next opening writes it in.
  Fail(s, durable ? "written" : "flushed to the disk");
  return durable && ok;
}

bool StoreFile::FinishLog(uint64_t length) {
  if (!redo_ || !redo_->started()) return false;
  if (redo_->in_unit()) {
    bool durable = false;
    if (read_only_ || !redo_->Commit(&durable).ok()) redo_->Abort();
  }
  bool on_device = false;
  qen::os::Status s = redo_->Finish(length, &on_device);
  if (!s.ok()) Log("Redo log kept for the next opening (" + s.message() + ").");
  return on_device;
}

bool StoreFile::WriteBack() {
  if (!file_) {
    error_ = "No database file is open.";
    return false;
  }
  if (!redo_ || !redo_->started()) return true;  // every change went into the file itself
  // An operation's changes are in the log only as a whole: the file would be read halfway.
  if (group_depth_ > 0 || redo_->in_unit()) {
    error_ = "A change of the database is under way; its file cannot be read as a whole until it ends.";
    return false;
  }
  if (redo_->stuck()) {
    error_ = "The database file waits for its redo log to be written in.";
    return false;
  }
  qen::os::Status s = redo_->Checkpoint();
  if (s.ok()) return true;
  error_ = "The database file could not be brought up to date (" + s.message() + ").";
  // Units the file could not take stay in the log for the next opening; until then the
  // file must take no change that would land before them.
  if (redo_->stuck()) read_only_ = true;
  return false;
}

}  // namespace vaultrin
