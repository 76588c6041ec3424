// Byte streams: a file stream, a memory stream over a growable buffer, a stream that
// reads a bounded window of another, and a bzip2 stream packing into or unpacking from
// another stream (libbz2). All failures are exceptions (errors.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pakstow {

class GrowBuf;
class IDataStream;
struct BzState;

class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  virtual void OnRead(IDataStream& stream, size_t count) = 0;
  virtual void OnWrite(IDataStream& stream, size_t count) = 0;
};

class IDataStream {
 public:
  virtual ~IDataStream() = default;
  // Fills as much of the buffer as it can; 0 means the end.
  virtual size_t Read(uint8_t* buffer, size_t size) = 0;
  virtual void Write(const uint8_t* buffer, size_t count) = 0;
  virtual void SkipRead(uint64_t count) = 0;
  virtual void Flush() {}

  void SetObserver(StreamObserver* observer) { observer_ = observer; }
  StreamObserver* observer() const { return observer_; }

 protected:
  void NotifyRead(size_t count) {
    if (observer_ != nullptr) observer_->OnRead(*this, count);
  }
  void NotifyWrite(size_t count) {
    if (observer_ != nullptr) observer_->OnWrite(*this, count);
  }

 private:
  StreamObserver* observer_ = nullptr;
};

class ISeekableStream : public IDataStream {
 public:
  virtual void Seek(uint64_t position) = 0;
  virtual uint64_t Tell() = 0;
  virtual uint64_t Size() = 0;
};

class IFileStream : public ISeekableStream {
 public:
  IFileStream() = default;
  IFileStream(const std::string& path, int mode) { Open(path, mode); }
  ~IFileStream() override;
  IFileStream(const IFileStream&) = delete;
  IFileStream& operator=(const IFileStream&) = delete;

  // 0 read an existing file; 1 create or truncate for writing; 2 append, creating.
  void Open(const std::string& path, int mode);
  // Takes ownership of an open descriptor.
  void Make(int fd);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  size_t Read(uint8_t* buffer, size_t size) override;
  void Write(const uint8_t* buffer, size_t count) override;
  void SkipRead(uint64_t count) override;
  void Seek(uint64_t position) override;
  uint64_t Tell() override;
  uint64_t Size() override;

 private:
  void RequireOpen() const;
  int fd_ = -1;
  std::string path_;
};

class MemoryStream : public ISeekableStream {
 public:
  explicit MemoryStream(GrowBuf& buffer) : buffer_(buffer) {}
  size_t Read(uint8_t* buffer, size_t size) override;
  void Write(const uint8_t* buffer, size_t count) override;
  void SkipRead(uint64_t count) override;
  void Seek(uint64_t position) override;
  uint64_t Tell() override { return position_; }
  uint64_t Size() override;

 private:
  GrowBuf& buffer_;
  uint64_t position_ = 0;
};

// Reads at most `limit` bytes of an inner stream from its current position, so that a
// damaged packed entry cannot make the unpacker read into the entries that follow it.
class LimitedStream : public IDataStream {
 public:
  LimitedStream(IDataStream& inner, uint64_t limit) : inner_(inner), left_(limit) {}
  size_t Read(uint8_t* buffer, size_t size) override;
  void Write(const uint8_t*, size_t) override;
  void SkipRead(uint64_t count) override;

 private:
  IDataStream& inner_;
  uint64_t left_;
};

// One libbz2 stream state. Every libbz2 result is checked against the one the step must
// give; anything else is a stream_error naming the step and the code.
class CBzip2 {
 public:
  CBzip2();
  virtual ~CBzip2();
  CBzip2(const CBzip2&) = delete;
  CBzip2& operator=(const CBzip2&) = delete;

  bool initialized() const { return initialized_; }
  void SetInput(const uint8_t* data, size_t count);
  void SetOutput(uint8_t* data, size_t space);
  const uint8_t* next_in() const;
  size_t avail_in() const;
  uint8_t* next_out() const;
  size_t avail_out() const;
  uint32_t total_in() const;
  int last_result() const { return last_; }

 protected:
  void Check(int result, int wanted, const char* step);
  void RequireInitialized() const;
  BzState* state_;
  bool initialized_ = false;
  bool ended_ = false;  // a step returned BZ_STREAM_END
  int last_ = 0;
};

class Bzip2Compressor : public CBzip2 {
 public:
  ~Bzip2Compressor() override { End(); }
  void Init(int block_size);
  bool Compress(bool finish);
  void End();
};

class Bzip2Decompressor : public CBzip2 {
 public:
  ~Bzip2Decompressor() override { End(); }
  void Init();
  bool Decompress();
  void End();
};

class IBzip2Stream : public IDataStream {
 public:
  static constexpr size_t kExchangeSize = 10240;
  IBzip2Stream(IDataStream* inner, int mode, int block_size = 9);
  IBzip2Stream(int mode, int block_size = 9);
  // Sets the inner stream and restarts both engines.
  void Attach(IDataStream* inner);
  int mode() const { return mode_; }

  size_t Read(uint8_t* buffer, size_t size) override;
  void Write(const uint8_t* buffer, size_t count) override;
  void SkipRead(uint64_t count) override;
  void Flush() override;

 private:
  void RequireMode(int mode, const char* name) const;
  IDataStream* inner_ = nullptr;
  Bzip2Compressor compressor_;
  Bzip2Decompressor decompressor_;
  uint8_t exchange_[kExchangeSize];
  int mode_;
  bool out_set_ = false;
  bool in_ended_ = false;  // the inner stream returned 0
};

// Text of errno for messages.
std::string SystemErrorText(int error);

}  // namespace pakstow
