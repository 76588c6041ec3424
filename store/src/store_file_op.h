// The scope of one operation of the store file, shared by the files that define the
// file's operations (store_file.cpp, store_batch.cpp).
#pragma once

#include <string>

#include "element_cache.h"
#include "redo_log.h"
#include "store_file.h"

namespace vaultrin {

// Scope of one operation of the file layer (see the error policy in the header).
class StoreFile::Op {
 public:
  Op(StoreFile* f, bool mutating) : f_(f) {
    if (mutating) {
      f_->changes_.fetch_add(1, std::memory_order_acq_rel);
      ++thread_changes_;
    }
    if (f_->op_depth_++ == 0) {
      f_->op_reported_ = false;
      f_->op_failed_io_ = false;
      f_->op_wrote_table_ = false;
      f_->damage_in_op_ = false;
      f_->op_mutating_ = mutating;
    } else if (mutating) {
      f_->op_mutating_ = true;
    }
    // Before the first change, the remains of an interrupted one go (see EnsureRepaired).
    if (mutating && !f_->repaired_ && f_->file_ && !f_->read_only_ && !f_->EnsureRepaired()) f_->read_only_ = true;
    // and the file says that changes are under way before the first of them is written.
    if (mutating && f_->file_ && !f_->read_only_ && !f_->changes_open_ && !f_->MarkChangesOpen())
      f_->read_only_ = true;
    // Its writes go to the redo log until the change is done.
    if (mutating && f_->file_ && !f_->read_only_ && !f_->BeginUnit()) f_->read_only_ = true;
  }
  // The result of a top-level change: in full mode it is on the device before it is
  // reported done.
  bool Done(bool ok) { return f_->op_depth_ == 1 ? f_->Settle(ok) : ok; }
  ~Op() {
    if (--f_->op_depth_ != 0) return;
    if (f_->op_failed_io_ && f_->op_mutating_ && f_->file_) {
      f_->read_only_ = true;
      std::string why = f_->error_;
      if (f_->redo_) f_->redo_->Abort();  // the file reads as before the unit again
      if (f_->damage_in_op_) f_->UnmarkAfterDamage();
      f_->changes_.fetch_add(1, std::memory_order_acq_rel);  // which is a change of its own
      if (!f_->Load()) f_->slots_.clear();  // nothing can be trusted; every id reads empty
      f_->error_ = why;
      if (f_->cache_) f_->cache_->Clear();
    }
  }

 private:
  StoreFile* f_;
};

}  // namespace vaultrin
