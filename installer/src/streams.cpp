/*
 * Moves bytes between files, memory and bzip2 data through one Read/Write interface, so that
 * streams can be stacked on each other. A wrapping stream only refers to its inner stream, which
 * must outlive its use. When unpacking, packed bytes go from the inner stream into an exchange
 * buffer and through libbz2 into the caller's buffer; packing runs the other way, and a writer
 * must end with Flush() or the tail is lost. The engines follow a fixed order: Init(), set input
 * and output, step until done, End(). Observers are told of bytes after they have moved.
 */
#include "streams.h"

#include <bzlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "errors.h"
#include "grow_buf.h"

namespace pakstow {

// Wrapping the libbz2 struct lets the header get by with a forward declaration, so its users need
// not include bzlib.h.
struct BzState {
  bz_stream s;
};

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  // Converted to std::string here, before the local buffer goes away.
  return text;
}

// ---- IFileStream ----

IFileStream::~IFileStream() { Close(); }

// The current file is closed and the path replaced before anything can fail, so after an exception
// the stream is closed and path() names the file that was tried.
void IFileStream::Open(const std::string& path, int mode) {
  Close();
  path_ = path;
  int flags = 0;
  switch (mode) {
    case 0: flags = O_RDONLY; break;
    case 1: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 2: flags = O_WRONLY | O_CREAT; break;
    default: throw std::invalid_argument(Fill("Bad IFileStream mode: %%", int64_t{mode}));
  }
  int error = 0;
  // O_CLOEXEC keeps the descriptor from passing to programs this process starts. The process's
  // umask narrows the 0666 of a newly created file.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;
  } else {
    // A folder opens for reading on this system; it is no file to read or write.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      // errno is read before close(), which may overwrite it. If fstat failed, st is still all
      // zero, S_ISDIR is false and the errno of fstat is used.
      error = S_ISDIR(st.st_mode) ? EISDIR : errno;
      ::close(fd);
    } else {
      // Set only once every check has passed, so is_open() is true only for a usable file.
      fd_ = fd;
    }
  }
  if (fd_ < 0) {
    // The setup program shows this text and ends; a library must not end its host, so
    // here it is an ordinary failure with the same text.
    if (path.find("Uninstall.exe") != std::string::npos)
      throw stream_error(
          "Can't install the software.\n\nPossible reason: The software has no admin rights.\n\n"
          "Try to run it as an administrator.");
    throw stream_error(Fill("Can't open file %%;\nError: %%\n", path, SystemErrorText(error)));
  }
  // Append mode is one move to the end, not O_APPEND, so a later Seek() can still place writes
  // elsewhere.
  if (mode == 2) Seek(Size());
}

// The stream closes this descriptor later, so the caller must not. There is no name to report,
// hence the empty path.
void IFileStream::Make(int fd) {
  Close();
  path_.clear();
  fd_ = fd;
}

// May be called repeatedly. Resetting fd_ matters because the system reuses descriptor numbers,
// and a second close could hit someone else's file.
void IFileStream::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void IFileStream::RequireOpen() const {
  if (fd_ < 0) throw std::runtime_error("File is not opened!!!");
}

// May return fewer bytes than asked, and 0 at the end, which the observer isn't told about. A call
// interrupted by a signal before any data arrived is repeated.
size_t IFileStream::Read(uint8_t* buffer, size_t size) {
  RequireOpen();
  ssize_t n;
  do {
    n = ::read(fd_, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) PAKSTOW_RAISE(stream_error, "Error in ReadFile: %%", SystemErrorText(errno));
  if (n > 0) NotifyRead(static_cast<size_t>(n));
  return static_cast<size_t>(n);
}

// write() may accept only part of the data, so the loop goes on from where it stopped. The
// observer gets a single call with the full count.
void IFileStream::Write(const uint8_t* buffer, size_t count) {
  RequireOpen();
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 sets no errno, so it is reported as a full disk; without this the loop could
    // spin forever.
    if (n <= 0) PAKSTOW_RAISE(stream_error, "Error in WriteFile: %%", SystemErrorText(n < 0 ? errno : ENOSPC));
    done += static_cast<size_t>(n);
  }
  NotifyWrite(count);
}

void IFileStream::SkipRead(uint64_t count) {
  const uint64_t length = Size();
  const uint64_t position = Tell();
  // Written as a subtraction because position + count could overflow. With length 100 and position
  // 90, a count of 10 passes (90 > 90 is false) and 20 fails (90 > 80).
  if (count > length || position > length - count)
    throw stream_error(Fill("I can't SkipRead %% bytes! Stream length is %%, position is %%!", count, length, position));
  Seek(position + count);
}

void IFileStream::Seek(uint64_t position) {
  RequireOpen();
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
    PAKSTOW_RAISE(stream_error, "Error in SetFilePointer: %%", SystemErrorText(errno));
}

uint64_t IFileStream::Tell() {
  RequireOpen();
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at < 0) PAKSTOW_RAISE(stream_error, "Error in SetFilePointer: %%", SystemErrorText(errno));
  return static_cast<uint64_t>(at);
}

// Asks the descriptor, so the read and write position stays where it is.
uint64_t IFileStream::Size() {
  RequireOpen();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) PAKSTOW_RAISE(stream_error, "Error in GetFileSize: %%", SystemErrorText(errno));
  return static_cast<uint64_t>(st.st_size);
}

// ---- MemoryStream ----

size_t MemoryStream::Read(uint8_t* buffer, size_t size) {
  const uint64_t total = static_cast<uint64_t>(buffer_.Size());
  // SkipRead() can leave the position beyond the data. This test must come before total -
  // position_, which would wrap around.
  if (position_ >= total) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, total - position_));
  std::memcpy(buffer, buffer_.Data() + position_, n);
  position_ += n;
  NotifyRead(n);
  return n;
}

void MemoryStream::Write(const uint8_t* buffer, size_t count) {
  if (count == 0) return;
  const uint64_t end = position_ + count;
  // Resize() takes an int32_t, so the buffer can't pass 2147483647 bytes.
  if (end > 0x7fffffffu) throw std::runtime_error("GrowBuf realloc/malloc failed");
  // Writing inside the data overwrites without cutting the rest: with 10 bytes, position 4 and
  // count 3, end is 7 and the size stays 10.
  if (end >= static_cast<uint64_t>(buffer_.Size())) buffer_.Resize(static_cast<int32_t>(end));
  std::memcpy(buffer_.Data() + position_, buffer, count);
  position_ = end;
  NotifyWrite(count);
}

// No bounds check here; a skip past the end shows up as a Read() that returns 0.
void MemoryStream::SkipRead(uint64_t count) { position_ += count; }

void MemoryStream::Seek(uint64_t position) {
  if (position >= static_cast<uint64_t>(buffer_.Size()))
    PAKSTOW_RAISE(std::runtime_error, "Bad position argument: %%. Must be between 0 and %%", position,
                  uint64_t(buffer_.Size()));
  position_ = position;
}

uint64_t MemoryStream::Size() { return static_cast<uint64_t>(buffer_.Size()); }

// ---- LimitedStream ----

size_t LimitedStream::Read(uint8_t* buffer, size_t size) {
  if (left_ == 0) return 0;
  // With 100 bytes left, a request for 8192 asks the inner stream for 100. The allowance drops by
  // what really arrived, so short reads are counted right.
  const size_t n = inner_.Read(buffer, static_cast<size_t>(std::min<uint64_t>(size, left_)));
  left_ -= n;
  NotifyRead(n);
  return n;
}

void LimitedStream::Write(const uint8_t*, size_t) { throw std::logic_error("LimitedStream is read-only"); }

void LimitedStream::SkipRead(uint64_t count) {
  // Checked before the inner stream is touched, so a refused skip moves neither stream.
  if (count > left_) throw stream_error("I can't SkipRead past the end of the entry!");
  inner_.SkipRead(count);
  left_ -= count;
}

// ---- CBzip2 ----

CBzip2::CBzip2() : state_(new BzState{}) { std::memset(&state_->s, 0, sizeof state_->s); }

// Frees only the wrapper. The derived destructors run first and call End(), which releases what
// libbz2 allocated while state_ still exists.
CBzip2::~CBzip2() { delete state_; }

void CBzip2::RequireInitialized() const {
  if (!initialized_) throw stream_error("CBzip2 was not initialized!!!");
}

void CBzip2::Check(int result, int wanted, const char* step) {
  // Kept before the test, so last_result() holds the failing code after an exception.
  // BZ_STREAM_END passes for every step, and callers look for it themselves.
  last_ = result;
  if (result != wanted && result != BZ_STREAM_END)
    throw stream_error(Fill("Error in bzip2 at %%. Result code: %%", step, int64_t{result}));
}

// Only the pointer is stored, so the data must stay in place until avail_in() is 0. libbz2
// declares its input non-const but doesn't write to it, hence the const_cast.
void CBzip2::SetInput(const uint8_t* data, size_t count) {
  RequireInitialized();
  state_->s.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
  state_->s.avail_in = static_cast<unsigned>(count);
}

void CBzip2::SetOutput(uint8_t* data, size_t space) {
  RequireInitialized();
  state_->s.next_out = reinterpret_cast<char*>(data);
  state_->s.avail_out = static_cast<unsigned>(space);
}

const uint8_t* CBzip2::next_in() const {
  RequireInitialized();
  return reinterpret_cast<const uint8_t*>(state_->s.next_in);
}
size_t CBzip2::avail_in() const {
  RequireInitialized();
  return state_->s.avail_in;
}
uint8_t* CBzip2::next_out() const {
  RequireInitialized();
  return reinterpret_cast<uint8_t*>(state_->s.next_out);
}
size_t CBzip2::avail_out() const {
  RequireInitialized();
  return state_->s.avail_out;
}
// Counts from the last Init(). IBzip2Stream::Read() uses it to tell whether a packed stream has
// begun.
uint32_t CBzip2::total_in() const {
  RequireInitialized();
  return state_->s.total_in_lo32;
}

void Bzip2Compressor::Init(int block_size) {
  if (initialized_) throw stream_error("CBzip2 was initialized already!!!");
  // Null allocator fields make libbz2 use malloc and free. Zeroing also drops the old input and
  // output, so both must be set again after each Init().
  std::memset(&state_->s, 0, sizeof state_->s);
  const int r = BZ2_bzCompressInit(&state_->s, block_size, 0, 30);
  if (r == BZ_MEM_ERROR) throw std::bad_alloc();
  Check(r, BZ_OK, "Init()");
  // Set only after success, so End() never runs on a state that libbz2 didn't set up.
  initialized_ = true;
  ended_ = false;
}

// With finish set, call again until it returns true, giving fresh output space whenever it runs
// out. Once ended, further calls just return true, where libbz2 would report a sequence error.
bool Bzip2Compressor::Compress(bool finish) {
  RequireInitialized();
  if (ended_) return true;
  const int r = BZ2_bzCompress(&state_->s, finish ? BZ_FINISH : BZ_RUN);
  Check(r, finish ? BZ_FINISH_OK : BZ_RUN_OK, "Compress()");
  ended_ = r == BZ_STREAM_END;
  return ended_;
}

void Bzip2Compressor::End() {
  if (!initialized_) return;
  // Cleared before the check, so if that throws, the destructor's End() does nothing instead of
  // ending the state twice.
  initialized_ = false;
  Check(BZ2_bzCompressEnd(&state_->s), BZ_OK, "End()");
}

void Bzip2Decompressor::Init() {
  if (initialized_) throw stream_error("CBzip2 was initialized already!!!");
  std::memset(&state_->s, 0, sizeof state_->s);
  const int r = BZ2_bzDecompressInit(&state_->s, 0, 0);
  if (r == BZ_MEM_ERROR) throw std::bad_alloc();
  Check(r, BZ_OK, "Bzip2Decompressor::Init()");
  initialized_ = true;
  ended_ = false;
}

// Returns true at the end of one bzip2 stream. Bytes that follow it stay in the input, where
// next_in() and avail_in() show them.
bool Bzip2Decompressor::Decompress() {
  RequireInitialized();
  if (ended_) return true;
  const int r = BZ2_bzDecompress(&state_->s);
  Check(r, BZ_OK, "Bzip2Decompressor::Decompress()");
  ended_ = r == BZ_STREAM_END;
  return ended_;
}

void Bzip2Decompressor::End() {
  if (!initialized_) return;
  initialized_ = false;
  Check(BZ2_bzDecompressEnd(&state_->s), BZ_OK, "Bzip2Decompressor::End()");
}

// ---- IBzip2Stream ----

IBzip2Stream::IBzip2Stream(int mode, int block_size) : mode_(mode) {
  if (mode != 0 && mode != 1) throw std::invalid_argument(Fill("Unsupported mode: %%", int64_t{mode}));
  // Only the engine of the stream's mode is started: a compressor at block size 9
  // holds several megabytes that a reading stream never uses.
  if (mode_ == 1)
    compressor_.Init(block_size);
  else
    decompressor_.Init();
}

IBzip2Stream::IBzip2Stream(IDataStream* inner, int mode, int block_size) : IBzip2Stream(mode, block_size) {
  // The delegated constructor has finished by now, so this throw runs the destructor and the
  // started engine is released.
  if (inner == nullptr) throw std::invalid_argument("Inner stream is NULL!!!");
  inner_ = inner;
}

// Ending the engine discards packed data not yet written, so a writing stream needs Flush() before
// it is attached elsewhere.
void IBzip2Stream::Attach(IDataStream* inner) {
  inner_ = inner;
  if (mode_ == 1) {
    compressor_.End();
    compressor_.Init(9);
    compressor_.SetInput(nullptr, 0);
    compressor_.SetOutput(nullptr, 0);
  } else {
    decompressor_.End();
    decompressor_.Init();
    decompressor_.SetInput(nullptr, 0);
    decompressor_.SetOutput(nullptr, 0);
  }
  // Init() left no output space. If this stayed true, the next Write() would take that for a full
  // buffer and send 10240 stale bytes to the new inner stream.
  out_set_ = false;
}

void IBzip2Stream::RequireMode(int mode, const char* name) const {
  if (mode_ != mode) throw std::runtime_error(Fill("Function %% needs mode %%!!!", name, int64_t{mode}));
}

size_t IBzip2Stream::Read(uint8_t* buffer, size_t size) {
  RequireMode(0, "IBzip2Stream::Read");
  if (inner_ == nullptr) throw std::invalid_argument("Inner stream is NULL!!!");
  if (size == 0) return 0;
  decompressor_.SetOutput(buffer, size);
  bool ended = false;
  bool inner_done = false;
  while (decompressor_.avail_out() > 0 && !ended) {
    // Refilled only when the input is used up, because unread input still lies in exchange_ and
    // would be overwritten.
    if (decompressor_.avail_in() == 0 && !inner_done) {
      const size_t n = inner_->Read(exchange_, kExchangeSize);
      if (n == 0)
        inner_done = true;
      else
        decompressor_.SetInput(exchange_, n);
    }
    const size_t space_before = decompressor_.avail_out();
    ended = decompressor_.Decompress();
    // libbz2 may still hold output when its input is used up, so a step runs even after
    // the inner stream ended; only a step that moves nothing means the data stopped short.
    if (!ended && inner_done && decompressor_.avail_in() == 0 && decompressor_.avail_out() == space_before) {
      // Input was consumed but no end marker came, so the data is cut off. With nothing consumed,
      // no further stream had begun and this is an ordinary end.
      if (decompressor_.total_in() > 0) throw stream_error("Unexpected end of packed data!!!");
      break;
    }
  }
  const size_t produced = size - decompressor_.avail_out();
  if (ended && produced > 0) {
    // Ready for a following stream, keeping the input already fetched.
    const uint8_t* rest = decompressor_.next_in();
    // Pointer and count are taken before End(), since the accessors need an initialized engine and
    // Init() clears both. The bytes themselves stay in exchange_.
    const size_t rest_count = decompressor_.avail_in();
    decompressor_.End();
    decompressor_.Init();
    decompressor_.SetInput(rest, rest_count);
  }
  NotifyRead(produced);
  return produced;
}

void IBzip2Stream::Write(const uint8_t* buffer, size_t count) {
  RequireMode(1, "IBzip2Stream::Write");
  if (count == 0) return;
  if (inner_ == nullptr) throw std::invalid_argument("Inner stream is NULL!!!");
  compressor_.SetInput(buffer, count);
  if (!out_set_) {
    compressor_.SetOutput(exchange_, kExchangeSize);
    out_set_ = true;
  }
  while (compressor_.avail_in() > 0) {
    // Room is made before each step, because libbz2 answers a run step that can move nothing with
    // an error code.
    if (compressor_.avail_out() == 0) {
      inner_->Write(exchange_, kExchangeSize);
      compressor_.SetOutput(exchange_, kExchangeSize);
    }
    compressor_.Compress(false);
  }
  // Reports unpacked bytes. The packed form may still sit in the engine or in exchange_, but the
  // caller's buffer is no longer needed.
  NotifyWrite(count);
}

// Packed data has no direct way forward, so bytes are unpacked and thrown away in pieces of up to
// 8192. The observer sees them as ordinary reads.
void IBzip2Stream::SkipRead(uint64_t count) {
  RequireMode(0, "IBzip2Stream::SkipRead");
  uint8_t scrap[8192];
  while (count > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count, sizeof scrap));
    const size_t n = Read(scrap, want);
    if (n == 0) throw stream_error(Fill("I can't SkipRead %% bytes! The packed stream ended.", count));
    count -= n;
  }
}

// When reading, restarts the engine and drops input already fetched. When writing, completes the
// current bzip2 stream and prepares a new one; even with nothing written, an empty bzip2 stream
// goes out.
void IBzip2Stream::Flush() {
  if (mode_ == 0) {
    decompressor_.End();
    decompressor_.Init();
    return;
  }
  if (inner_ == nullptr) throw std::invalid_argument("Inner stream is NULL!!!");
  for (;;) {
    if (!out_set_) {
      compressor_.SetOutput(exchange_, kExchangeSize);
      out_set_ = true;
    }
    if (compressor_.Compress(true)) {
      // Only the filled part is written: with 9000 bytes still free, that is 10240 - 9000 = 1240.
      inner_->Write(exchange_, kExchangeSize - compressor_.avail_out());
      compressor_.End();
      compressor_.Init(9);
      out_set_ = false;
      return;
    }
    if (compressor_.avail_out() == 0) {
      inner_->Write(exchange_, kExchangeSize);
      compressor_.SetOutput(exchange_, kExchangeSize);
    }
    // A call with 0 bytes after each unfinished step lets the observer act during a long finish
    // without changing its totals.
    NotifyWrite(0);
  }
}

}  // namespace pakstow
