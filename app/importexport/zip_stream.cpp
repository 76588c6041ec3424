/*
 * Writes a zip package to a file from front to back, without seeking. An entry is either added
 * whole and uncompressed, or begun, written in parts and ended, with only one open at a time. A
 * compressed entry's sizes are unknown when its head is written, so they follow its data.
 * Checksums, sizes and offsets stay in memory until closing writes them as the central directory.
 * The first failure is remembered: later writes are refused, and closing then removes the file.
 */
#include "app/importexport/zip_stream.h"

#include <zlib.h>

#include <cstdio>
#include <limits>
#include <vector>

namespace qen {

namespace zip_stream_detail {

// The signatures that open the zip records; written low byte first, each starts with the letters
// "PK".
constexpr uint32_t kLocalHead = 0x04034b50, kDescriptor = 0x08074b50, kCentralHead = 0x02014b50, kEnd = 0x06054b50;
// Version 2.0 of the zip format, the one that brought deflate.
constexpr uint16_t kVersion = 20;
constexpr uint16_t kSizesAfter = 1u << 3, kUtf8Names = 1u << 11;
constexpr uint16_t kStored = 0, kDeflated = 8;
// 1 January 1980, the earliest time a zip entry can carry: the package is the same bytes
// whenever it is written.
constexpr uint16_t kTime = 0, kDate = (0u << 9) | (1u << 5) | 1u;
// Sizes and offsets are written as 32-bit fields, so no entry and no position in the package may
// pass this.
constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();

// Zip numbers are stored low byte first: 0x0403 becomes the bytes 03 04.
void Add16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void Add32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace zip_stream_detail

// Owns the zlib state. `ready` is set only after initialisation succeeded, so the destructor never
// ends a state that was not set up.
struct ZipStreamWriter::Stream {
  z_stream z{};
  bool ready = false;
  ~Stream() {
    if (ready) deflateEnd(&z);
  }
};

ZipStreamWriter::ZipStreamWriter() = default;

// A file still open here means closing was never reached; the unfinished package is removed.
ZipStreamWriter::~ZipStreamWriter() {
  if (file_) {
    std::fclose(file_);
    std::remove(path_.c_str());
  }
}

// Keeps the first reason, since later failures are mostly its consequences. It returns false so
// that callers can fail and return in one statement.
bool ZipStreamWriter::Fail(const std::string& why) {
  if (!failed_) error_ = why;
  failed_ = true;
  return false;
}

// All output passes through here, so `at_` is always the offset of the next byte; entry heads and
// the directory rely on that.
bool ZipStreamWriter::Put(const void* data, size_t n) {
  if (failed_) return false;
  if (n && std::fwrite(data, 1, n, file_) != n) return Fail("cannot write " + path_);
  at_ += n;
  if (at_ > zip_stream_detail::kLimit) return Fail("the package " + path_ + " would pass 4 GB");
  return true;
}

bool ZipStreamWriter::Open(const std::string& path) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return Fail("cannot create " + path);
  return true;
}

bool ZipStreamWriter::AddStored(const std::string& name, std::string_view bytes) {
  using namespace zip_stream_detail;
  // Refused while an entry is open: these bytes would land in the middle of its compressed data.
  if (!file_ || failed_ || stream_) return Fail("cannot write " + path_);
  Entry e;
  e.name = name;
  e.method = kStored;
  e.flags = kUtf8Names;
  e.crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  e.compressed = e.size = bytes.size();
  e.offset = at_;
  std::string head;
  Add32(head, kLocalHead);
  Add16(head, kVersion);
  Add16(head, e.flags);
  Add16(head, e.method);
  Add16(head, kTime);
  Add16(head, kDate);
  // All the bytes are at hand, so the real checksum and sizes go into the head and no descriptor
  // follows.
  Add32(head, e.crc);
  Add32(head, static_cast<uint32_t>(e.compressed));
  Add32(head, static_cast<uint32_t>(e.size));
  Add16(head, static_cast<uint16_t>(name.size()));
  Add16(head, 0);
  head += name;
  entries_.push_back(std::move(e));
  return Put(head.data(), head.size()) && Put(bytes.data(), bytes.size());
}

bool ZipStreamWriter::BeginEntry(const std::string& name) {
  using namespace zip_stream_detail;
  if (!file_ || failed_ || stream_) return Fail("cannot write " + path_);
  // The end record holds the number of entries in 16 bits.
  if (entries_.size() >= 0xFFFF) return Fail("the package " + path_ + " would hold too many entries");
  // The negative window size asks for raw deflate data, without the zlib header and trailer, as
  // zip entries need.
  stream_ = std::make_unique<Stream>();
  // The fastest level: on the text of documents it packs about as tight as the default
  // level in half the time, and packing was the larger part of writing a long document.
  if (deflateInit2(&stream_->z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return Fail("cannot compress " + name);
  stream_->ready = true;
  Entry e;
  e.name = name;
  e.method = kDeflated;
  e.flags = kUtf8Names | kSizesAfter;
  e.crc = static_cast<uint32_t>(crc32(0L, Z_NULL, 0));
  e.offset = at_;
  std::string head;
  Add32(head, kLocalHead);
  Add16(head, kVersion);
  Add16(head, e.flags);
  Add16(head, e.method);
  Add16(head, kTime);
  Add16(head, kDate);
  // Checksum and both sizes stay zero here; the flag for sizes after the data tells readers to
  // take them from the descriptor.
  Add32(head, 0);
  Add32(head, 0);
  Add32(head, 0);
  Add16(head, static_cast<uint16_t>(name.size()));
  Add16(head, 0);
  head += name;
  entries_.push_back(std::move(e));
  return Put(head.data(), head.size());
}

// Feeds one piece to zlib and writes whatever comes out. Without `finish` it is done when the
// input is used up and the output buffer has room left, as a full buffer may hide more output.
// With `finish` it runs until zlib reports the end of the stream. Only a stream error counts as
// failure: zlib may also report that a call had nothing to do.
bool ZipStreamWriter::Deflate(const uint8_t* data, size_t n, bool finish) {
  z_stream& z = stream_->z;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(n);
  uint8_t out[64 * 1024];
  Entry& e = entries_.back();
  while (true) {
    z.next_out = out;
    z.avail_out = sizeof out;
    const int r = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    if (r == Z_STREAM_ERROR) return Fail("cannot compress " + e.name);
    const size_t produced = sizeof out - z.avail_out;
    e.compressed += produced;
    if (!Put(out, produced)) return false;
    if (finish ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) return true;
  }
}

bool ZipStreamWriter::Write(std::string_view bytes) {
  if (!stream_ || failed_) return Fail("cannot write " + path_);
  Entry& e = entries_.back();
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t left = bytes.size();
  // zlib counts in 32 bits: large writes go in parts.
  while (left > 0) {
    const size_t n = left > (1u << 30) ? (1u << 30) : left;
    // Checksum and `size` count the bytes before compression; `compressed` is counted as output is
    // produced.
    e.crc = static_cast<uint32_t>(crc32(e.crc, p, static_cast<uInt>(n)));
    e.size += n;
    if (e.size > zip_stream_detail::kLimit) return Fail("the entry " + e.name + " would pass 4 GB");
    if (!Deflate(p, n, false)) return false;
    p += n;
    left -= n;
  }
  return true;
}

// Splices in data that is already deflated, without unpacking it. `read` returns the number of
// bytes delivered, 0 at the end or a negative number on failure; `crc` and `size` describe the
// unpacked content. The data must be raw deflate blocks that end on a byte boundary, with none
// marked as the last, or readers would stop before the blocks that follow.
bool ZipStreamWriter::WriteDeflated(const std::function<int64_t(char* into, size_t room)>& read, uint32_t crc,
                                    uint64_t size) {
  if (!stream_ || failed_) return Fail("cannot write " + path_);
  // The entry's own blocks so far end byte-aligned, so the others can follow them.
  z_stream& z = stream_->z;
  z.next_in = nullptr;
  z.avail_in = 0;
  uint8_t out[64 * 1024];
  Entry& e = entries_.back();
  do {
    z.next_out = out;
    z.avail_out = sizeof out;
    if (deflate(&z, Z_SYNC_FLUSH) == Z_STREAM_ERROR) return Fail("cannot compress " + e.name);
    const size_t produced = sizeof out - z.avail_out;
    e.compressed += produced;
    if (!Put(out, produced)) return false;
  } while (z.avail_out == 0);
  std::vector<char> piece(256 * 1024);
  for (;;) {
    const int64_t n = read(piece.data(), piece.size());
    if (n < 0) return Fail("cannot read the compressed part of " + e.name);
    if (n == 0) break;
    e.compressed += static_cast<uint64_t>(n);
    if (!Put(piece.data(), static_cast<size_t>(n))) return false;
  }
  // Derives the checksum of both parts joined from their two checksums and the length of the
  // second, so the unpacked bytes are not needed.
  e.crc = static_cast<uint32_t>(crc32_combine(e.crc, crc, static_cast<z_off_t>(size)));
  e.size += size;
  if (e.size > zip_stream_detail::kLimit) return Fail("the entry " + e.name + " would pass 4 GB");
  // Later blocks must not point back into bytes this stream did not see.
  if (deflateReset(&z) != Z_OK) return Fail("cannot compress " + e.name);
  return true;
}

bool ZipStreamWriter::EndEntry() {
  using namespace zip_stream_detail;
  if (!stream_ || failed_) return Fail("cannot write " + path_);
  // Writes the final block, which still adds to `compressed`, so the descriptor can only be built
  // afterwards.
  const bool ok = Deflate(nullptr, 0, true);
  stream_.reset();
  if (!ok) return false;
  const Entry& e = entries_.back();
  std::string tail;
  Add32(tail, kDescriptor);
  Add32(tail, e.crc);
  Add32(tail, static_cast<uint32_t>(e.compressed));
  Add32(tail, static_cast<uint32_t>(e.size));
  return Put(tail.data(), tail.size());
}

bool ZipStreamWriter::Close() {
  using namespace zip_stream_detail;
  if (!file_) return Fail("cannot write " + path_);
  // Recorded as a failure without returning, so that the file is still closed and then removed
  // below.
  if (stream_) Fail("an entry of " + path_ + " was left open");
  // The directory's offset, taken before its first byte is written because the end record has to
  // name it.
  const uint64_t start = at_;
  std::string dir;
  for (const Entry& e : entries_) {
    Add32(dir, kCentralHead);
    Add16(dir, kVersion);
    Add16(dir, kVersion);
    Add16(dir, e.flags);
    Add16(dir, e.method);
    Add16(dir, kTime);
    Add16(dir, kDate);
    Add32(dir, e.crc);
    Add32(dir, static_cast<uint32_t>(e.compressed));
    Add32(dir, static_cast<uint32_t>(e.size));
    Add16(dir, static_cast<uint16_t>(e.name.size()));
    Add16(dir, 0);  // extra field
    Add16(dir, 0);  // comment
    Add16(dir, 0);  // disk
    Add16(dir, 0);  // internal attributes
    Add32(dir, 0);  // external attributes
    Add32(dir, static_cast<uint32_t>(e.offset));
    dir += e.name;
  }
  // The result can be ignored: a failure is remembered and decides the outcome at the end.
  Put(dir.data(), dir.size());
  std::string end;
  Add32(end, kEnd);
  Add16(end, 0);
  Add16(end, 0);
  // Written twice, as the entries on this disk and in the whole package, which are the same for a
  // single file.
  Add16(end, static_cast<uint16_t>(entries_.size()));
  Add16(end, static_cast<uint16_t>(entries_.size()));
  Add32(end, static_cast<uint32_t>(dir.size()));
  Add32(end, static_cast<uint32_t>(start));
  Add16(end, 0);
  Put(end.data(), end.size());
  // Buffered bytes may fail to reach the disk only now, so flushing and closing are both checked.
  // The handle is given up even if closing fails, which keeps the destructor from closing it
  // again.
  const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!failed_ && (!flushed || !closed)) Fail("cannot write " + path_);
  if (failed_) std::remove(path_.c_str());
  return !failed_;
}

}  // namespace qen
