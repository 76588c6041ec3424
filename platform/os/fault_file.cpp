/*
 * Passes file calls on to a wrapped file unless an armed trigger makes them fail. Each read,
 * write, cut or flush raises the counter of its kind in the shared file system and then asks Hit,
 * so a fault strikes whichever open file makes the chosen call.
 */
#include "platform/os/fault_file.h"

#include <cerrno>

namespace qen::os {

class FaultInjectingFile final : public File {
 public:
  FaultInjectingFile(FaultInjectingFileSystem* fs, std::unique_ptr<File> base) : fs_(fs), base_(std::move(base)) {}

  Status ReadAt(uint64_t offset, void* data, size_t n) override {
    fs_->read_bytes_ += n;
    if (fs_->Hit(fs_->read_, ++fs_->reads_)) return Status::Error(EIO, "Injected read failure");
    return base_->ReadAt(offset, data, n);
  }

  Status WriteAt(uint64_t offset, const void* data, size_t n) override {
    if (fs_->Hit(fs_->write_, ++fs_->writes_)) {
      switch (fs_->write_kind_) {
        case FaultInjectingFileSystem::WriteFault::kDiskFull:
          return Status::Error(ENOSPC, "Injected write failure: No space left on device");
        case FaultInjectingFileSystem::WriteFault::kShortWrite:
          // Of 5 bytes 2 are written, of 1 byte none. The inner result is dropped because the
          // injected error is returned either way.
          if (n / 2 > 0) {
            Status s = base_->WriteAt(offset, data, n / 2);
            (void)s;
          }
          return Status::Error(EIO, "Injected short write");
        case FaultInjectingFileSystem::WriteFault::kError:
          break;
      }
      return Status::Error(EIO, "Injected write failure");
    }
    return base_->WriteAt(offset, data, n);
  }

  Status Truncate(uint64_t size) override {
    if (fs_->Hit(fs_->truncate_, ++fs_->truncates_)) return Status::Error(EIO, "Injected truncate failure");
    return base_->Truncate(size);
  }

  Status Size(uint64_t* size) override { return base_->Size(size); }
  Status Sync() override {
    if (fs_->Hit(fs_->sync_, ++fs_->syncs_)) return Status::Error(EIO, "Injected flush failure");
    return base_->Sync();
  }

 private:
  FaultInjectingFileSystem* fs_;
  std::unique_ptr<File> base_;
};

// With at = 7, a plain trigger fires only at count 7 and a sticky one from 7 on. Callers raise the
// count first, so it starts at 1 and 0 is free to mean disarmed.
bool FaultInjectingFileSystem::Hit(Trigger& t, int64_t count) {
  if (t.at == 0 || count < t.at) return false;
  if (count > t.at && !t.sticky) return false;
  ++faults_;
  return true;
}

void FaultInjectingFileSystem::FailWrite(int64_t nth, WriteFault kind, bool sticky) {
  // Turns the relative number into an absolute one: after 4 writes, nth = 1 gives 5. Arming again
  // replaces the earlier write fault.
  write_ = {writes_ + nth, sticky};
  write_kind_ = kind;
}

void FaultInjectingFileSystem::FailRead(int64_t nth, bool sticky) { read_ = {reads_ + nth, sticky}; }

void FaultInjectingFileSystem::FailTruncate(int64_t nth, bool sticky) { truncate_ = {truncates_ + nth, sticky}; }

void FaultInjectingFileSystem::FailSync(int64_t nth, bool sticky) { sync_ = {syncs_ + nth, sticky}; }

// Only the triggers are reset; the call and fault counts run on.
void FaultInjectingFileSystem::Clear() { write_ = read_ = truncate_ = sync_ = Trigger{}; }

Status FaultInjectingFileSystem::Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) {
  std::unique_ptr<File> base;
  Status s = base_->Open(path, mode, &base);
  if (!s.ok()) return s;
  *file = std::make_unique<FaultInjectingFile>(this, std::move(base));
  return Status::Ok();
}

}  // namespace qen::os
