// A zip package written front to back as its entries come: each entry is compressed while
// it is written and its sizes follow it, so no entry is ever held whole in memory. Enough
// for the documents the program writes (no entries or packages beyond 4 GB).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qen {

class ZipStreamWriter {
 public:
  ZipStreamWriter();
  ~ZipStreamWriter();
  ZipStreamWriter(const ZipStreamWriter&) = delete;
  ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

  // Creates (or replaces) the file; false with Error() when it cannot.
  bool Open(const std::string& path);
  // A whole entry stored as it is, its sizes in its head (the first entry of an
  // OpenDocument package, "mimetype", must be so).
  bool AddStored(const std::string& name, std::string_view bytes);
  // An entry compressed as its bytes come: Begin, any number of Write, End.
  bool BeginEntry(const std::string& name);
  bool Write(std::string_view bytes);
  // Adds to the entry being written bytes compressed elsewhere as raw deflate blocks that
  // end byte-aligned and not final (zlib's Z_SYNC_FLUSH), read a piece at a time until
  // `read` gives 0 (below 0: a failed read); `crc` and `size` are those of their unpacked
  // bytes. What the entry writes after them refers to nothing before them.
  bool WriteDeflated(const std::function<int64_t(char* into, size_t room)>& read, uint32_t crc, uint64_t size);
  bool EndEntry();
  // Writes the directory and closes the file; false (and the file removed) when anything
  // on the way failed.
  bool Close();
  const std::string& Error() const { return error_; }

 private:
  struct Entry {
    std::string name;
    uint32_t crc = 0;
    uint64_t compressed = 0, size = 0, offset = 0;
    uint16_t method = 0, flags = 0;
  };
  bool Put(const void* data, size_t n);
  bool Fail(const std::string& why);
  bool Deflate(const uint8_t* data, size_t n, bool finish);

  std::FILE* file_ = nullptr;
  std::string path_, error_;
  uint64_t at_ = 0;
  std::vector<Entry> entries_;
  struct Stream;
  std::unique_ptr<Stream> stream_;  // the entry being written
  bool failed_ = false;
};

}  // namespace qen
