// FaultInjectingFileSystem: wraps another file system and makes chosen calls fail, for
// tests of the code above the file layer. Calls are counted across every file opened
// through it; a fault is armed for the Nth call of a kind counted from the moment it is
// armed (1 = the very next one). A sticky fault keeps failing every later call of that
// kind, as a disk that stays full does.
#ifndef QEN_PLATFORM_OS_FAULT_FILE_H
#define QEN_PLATFORM_OS_FAULT_FILE_H

#include <cstdint>

#include "platform/os/file.h"

namespace qen::os {

class FaultInjectingFileSystem final : public FileSystem {
 public:
  enum class WriteFault {
    kError,      // EIO, nothing written
    kShortWrite, // the first half of the bytes reach the file, then EIO
    kDiskFull,   // ENOSPC, nothing written
  };

  explicit FaultInjectingFileSystem(FileSystem* base) : base_(base) {}

  void FailWrite(int64_t nth, WriteFault kind, bool sticky = false);
  void FailRead(int64_t nth, bool sticky = false);
  void FailTruncate(int64_t nth, bool sticky = false);
  // A flush to the device that fails (EIO), the bytes written before it kept by the system.
  void FailSync(int64_t nth, bool sticky = false);
  void Clear();

  // Calls seen so far (including failed ones).
  int64_t writes() const { return writes_; }
  int64_t reads() const { return reads_; }
  // Bytes asked for by the reads so far.
  uint64_t read_bytes() const { return read_bytes_; }
  int64_t truncates() const { return truncates_; }
  int64_t syncs() const { return syncs_; }
  // Faults delivered so far.
  int64_t faults() const { return faults_; }

  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Status Remove(const std::string& path) override { return base_->Remove(path); }

 private:
  friend class FaultInjectingFile;
  struct Trigger {
    int64_t at = 0;  // call number that fails; 0 = disarmed
    bool sticky = false;
  };
  bool Hit(Trigger& t, int64_t count);

  FileSystem* base_;
  int64_t writes_ = 0, reads_ = 0, truncates_ = 0, syncs_ = 0, faults_ = 0;
  uint64_t read_bytes_ = 0;
  Trigger write_, read_, truncate_, sync_;
  WriteFault write_kind_ = WriteFault::kError;
};

}  // namespace qen::os

#endif
