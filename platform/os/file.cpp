/*
 * Implements files on POSIX descriptors. Open checks the kind of file, takes the lock and only
 * then empties it if asked, before handing the descriptor to a PosixFile that closes it on
 * destruction. Reads and writes carry their own offset and loop until the whole request is done or
 * fails, and system errors come back as a Status naming the path.
 */
#include "platform/os/file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qen::os {
namespace file_detail {

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }  // closing the descriptor drops the lock

  Status ReadAt(uint64_t offset, void* data, size_t n) override {
    auto* p = static_cast<char*>(data);
    // One pread may return less than asked: if 4 of 10 bytes arrive, the next turn asks for 6 at
    // an offset 4 higher. A request for 0 bytes succeeds without a system call.
    while (n > 0) {
      ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
      if (got < 0) {
        if (errno == EINTR) continue;
        return Status::FromErrno(errno, "Reading " + path_);
      }
      // Zero means end of file here, since n is above 0; without this return the loop would never
      // finish.
      if (got == 0) return Status::Error(EIO, "Reading " + path_ + ": unexpected end of file");
      p += got;
      n -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return Status::Ok();
  }

  Status WriteAt(uint64_t offset, const void* data, size_t n) override {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
      ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
      if (put < 0) {
        if (errno == EINTR) continue;
        return Status::FromErrno(errno, "Writing " + path_);
      }
      // No progress and no errno to report, so stop rather than repeat the same call forever.
      if (put == 0) return Status::Error(EIO, "Writing " + path_ + ": nothing was written");
      p += put;
      n -= static_cast<size_t>(put);
      offset += static_cast<uint64_t>(put);
    }
    return Status::Ok();
  }

  Status Truncate(uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return Status::FromErrno(errno, "Truncating " + path_);
    }
    return Status::Ok();
  }

  Status Size(uint64_t* size) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Status::FromErrno(errno, "Reading the size of " + path_);
    *size = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
  }

  Status Sync() override {
    // Flushes the data and the metadata needed to read it back, such as a changed size, but need
    // not flush timestamps.
    if (::fdatasync(fd_) != 0) return Status::FromErrno(errno, "Flushing " + path_);
    return Status::Ok();
  }

 private:
  int fd_;
  std::string path_;
};

class PosixFileSystem final : public FileSystem {
 public:
  Status Open(const std::string& path, OpenMode mode, std::unique_ptr<File>* file) override {
    // Leaves null on failure, and closes a file the caller still held here, so its lock cannot
    // block the new one.
    file->reset();
    // Keeps the descriptor out of programs started by exec, where an inherited copy would hold the
    // lock after this file is closed.
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
      case OpenMode::kCreate: flags |= O_RDWR | O_CREAT; break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::FromErrno(errno, "Opening " + path);

    struct stat st {};
    // A read-only open of a folder succeeds, so the kind has to be checked afterwards.
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
      ::close(fd);
      return Status::Error(EISDIR, "Opening " + path + ": not a regular file");
    }

    if (mode != OpenMode::kRead) {
      struct flock lk {};
      lk.l_type = F_WRLCK;
      lk.l_whence = SEEK_SET;  // l_start = l_len = 0: the whole file, also as it grows
      int rc;
      do {
        // The lock belongs to this open rather than to the process, so a second open in the same
        // process conflicts too. The call does not wait: a lock held elsewhere fails at once with
        // EAGAIN or EACCES.
        rc = ::fcntl(fd, F_OFD_SETLK, &lk);
      } while (rc != 0 && errno == EINTR);
      if (rc != 0) {
        // Saved because close may overwrite errno.
        int err = errno;
        ::close(fd);
        if (err == EAGAIN || err == EACCES)
          return Status::Error(EBUSY, "The file " + path + " is in use by another program.");
        return Status::FromErrno(err, "Locking " + path);
      }
      // Emptying only after the lock is held, so a file in use is never cut.
      if (mode == OpenMode::kCreate && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return Status::FromErrno(err, "Emptying " + path);
      }
    }
    *file = std::make_unique<PosixFile>(fd, path);
    return Status::Ok();
  }

  Status Remove(const std::string& path) override {
    // A file that is already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Status::FromErrno(errno, "Removing " + path);
    return Status::Ok();
  }

  Status SyncFolderOf(const std::string& path) override {
    const size_t slash = path.rfind('/');
    // "a/b" gives "a", "b" gives "." and "/b" gives "/", where cutting at the slash would leave an
    // empty name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Status::FromErrno(errno, "Opening " + folder);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    return rc == 0 ? Status::Ok() : Status::FromErrno(err, "Flushing " + folder);
  }
};

}  // namespace file_detail

FileSystem* DefaultFileSystem() {
  static file_detail::PosixFileSystem fs;
  return &fs;
}

}  // namespace qen::os
