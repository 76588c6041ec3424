// The value stream of a database file of the program's first version, read and written
// by our own code. Files made by the first version itself cannot be read here: their
// encoding is not known to us. This stream carries the same values in the same order,
// in an encoding of our own:
//
//   every value is little-endian: Code and Int32 4 bytes, Int16 2 bytes;
//   a string is its Int32 byte length followed by that many bytes (system code page);
//   the first value is the format code (11, 12, 21 or 22), never enciphered;
//   for the password codes 12 and 22 every byte after the code is XOR-ed with a key
//   stream: x(0) = 32-bit FNV-1a hash of the password, x(k+1) = x(k) * 1664525 +
//   1013904223 (mod 2^32), and byte k is XOR-ed with the top byte of x(k + 1).
//
// A wrong password gives other values, which the import notices by their limits. Reading
// past the end of the file fails (LegacyStreamError).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qen {

struct LegacyStreamError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class LegacyStreamReader {
 public:
  // The calls the import makes, named as it names them.
  void cppOpenInput(const std::string& path);
  void cppInputH4(int32_t& code);
  void cppSetPassword(const std::string& password);
  void cppInput2(int16_t& value);
  void cppInput4(int32_t& value);
  void xcppInputS(char* buffer, int32_t count);
  void cppCloseInput();  // may be called again after the stream was closed

  // The same over bytes in memory (tests, fuzzing).
  void OpenBytes(std::vector<uint8_t> bytes);
  bool IsOpen() const { return open_; }

 private:
  uint8_t Next();
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
  bool open_ = false;
  bool enciphered_ = false;
  uint32_t key_ = 0;
};

// Our writer of the same stream, for test fixtures.
class LegacyStreamWriter {
 public:
  LegacyStreamWriter& Code(int32_t code);  // the first value; 12 and 22 then need Password
  LegacyStreamWriter& Password(const std::string& password);
  LegacyStreamWriter& I16(int16_t v);
  LegacyStreamWriter& I32(int32_t v);
  LegacyStreamWriter& Bool(bool v) { return I16(v ? -1 : 0); }
  LegacyStreamWriter& Str(const std::string& s);
  // A font: name, bold, italic, size.
  LegacyStreamWriter& Font(const std::string& name, bool bold, bool italic, int16_t size);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  bool Save(const std::string& path) const;

 private:
  void Put(uint8_t b);
  std::vector<uint8_t> bytes_;
  bool enciphered_ = false;
  uint32_t key_ = 0;
};

}  // namespace qen
