// CrashSimFileSystem: wraps another file system and remembers, per file, what a device
// certainly holds (everything up to the last Sync) and the writes and cuts since then, in
// order. Image() builds what the device could hold after a power cut at this moment: the
// synced content plus a chosen subset of the later operations (none, all, or any other),
// each operation kept whole or not at all. Writes still reach the wrapped file at once, so
// the program reads what it wrote.
//
// Files that exist when they are opened count as synced. A hook after each write or cut
// lets a test take images at every write point of a change.
#ifndef QEN_PLATFORM_OS_CRASH_FILE_H
#define QEN_PLATFORM_OS_CRASH_FILE_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/os/file.h"

namespace qen::os {

class CrashSimFileSystem final : public FileSystem {
 public:
  struct Op {
    bool truncate = false;
    uint64_t offset = 0;  // the new size for a cut
    std::vector<uint8_t> bytes;
  };
  // keep(index, op): whether the operation since the last sync reached the device.
  using Keep = std::function<bool(size_t index, const Op& op)>;

  explicit CrashSimFileSystem(FileSystem* base) : base_(base) {}

  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override;
  Status Remove(const std::string& path) override;

  // What the device could hold for path after a power cut now.
  std::vector<uint8_t> Image(const std::string& path, const Keep& keep) const;
  // The same with writes torn: each write since the last sync is cut at the multiples of
  // `unit` in the file (a disk's sectors, or the pages a killed process copies one by one),
  // and keep_part(index, op, offset, n) says whether its part [offset, offset + n) reached
  // the device. Cuts are kept whole or not at all by keep_part(index, op, op.offset, 0).
  using KeepPart = std::function<bool(size_t index, const Op& op, uint64_t offset, size_t n)>;
  std::vector<uint8_t> TornImage(const std::string& path, uint64_t unit, const KeepPart& keep_part) const;
  // Operations since the last sync of path.
  size_t Pending(const std::string& path) const;
  int64_t syncs() const { return syncs_; }
  // Called after every write and cut through any file (with the path).
  void OnWrite(std::function<void(const std::string& path)> hook) { hook_ = std::move(hook); }

 private:
  friend class CrashSimFile;
  struct State {
    std::vector<uint8_t> synced;
    std::vector<Op> pending;
  };
  FileSystem* base_;
  std::map<std::string, State> files_;
  std::function<void(const std::string&)> hook_;
  int64_t syncs_ = 0;
};

}  // namespace qen::os

#endif
