// The file interface of the platform layer: positioned reads and writes on one open file,
// with no buffering between calls. Files opened for writing carry an exclusive advisory
// lock (an open-file-description lock), so a second opener for writing, in this process or
// another, fails with EBUSY and an "in use" message. Readers that do not ask for writing
// take no lock.
//
// A File is used from one thread at a time.
#ifndef QEN_PLATFORM_OS_FILE_H
#define QEN_PLATFORM_OS_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/status.h"

namespace qen::os {

class File {
 public:
  virtual ~File() = default;
  // Reads exactly n bytes at offset; fewer bytes (end of file) is an error (EIO).
  virtual Status ReadAt(uint64_t offset, void* data, size_t n) = 0;
  // Writes exactly n bytes at offset; a write that stops short is an error.
  virtual Status WriteAt(uint64_t offset, const void* data, size_t n) = 0;
  virtual Status Truncate(uint64_t size) = 0;
  virtual Status Size(uint64_t* size) = 0;
  // Flushes the file's data to the device.
  virtual Status Sync() = 0;
};

enum class OpenMode {
  kRead,       // existing file, read only, no lock
  kReadWrite,  // existing file, read and write, exclusive lock
  kCreate,     // creates the file or empties an existing one (only once locked), exclusive lock
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) = 0;
  virtual Status Remove(const std::string& path) = 0;
  // Flushes the folder that holds path, so that a file just made there is found after a
  // power cut. Layers that keep no folders have nothing to flush.
  virtual Status SyncFolderOf(const std::string& path) {
    (void)path;
    return Status::Ok();
  }
};

// The real file system (POSIX).
FileSystem* DefaultFileSystem();

}  // namespace qen::os

#endif
