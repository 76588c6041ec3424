/*
 * Reads and writes a byte stream of little-endian numbers and counted strings, held whole in
 * memory. A reader is opened first, then gives the format code, then takes a password if the code
 * asks for one, and after that its values in the order they were written. Next and Put are the
 * gates for enciphered bytes: each call moves the key one step, so a value skipped or read twice
 * garbles what follows.
 */
#include "app/importexport/firstversion_stream.h"

#include <fstream>
#include <iterator>

namespace qen {

namespace firstversion_stream_detail {

uint32_t Seed(const std::string& password) {
  uint32_t h = 2166136261u;
  for (unsigned char ch : password) {
    h ^= ch;
    h *= 16777619u;
  }
  return h;
}

uint8_t KeyByte(uint32_t& key) {
  key = key * 1664525u + 1013904223u;
  return static_cast<uint8_t>(key >> 24);
}

}  // namespace firstversion_stream_detail

void LegacyStreamReader::cppOpenInput(const std::string& path) {
  // Binary mode keeps line-end bytes as they are, since text translation on Windows would shift
  // the values behind them.
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  OpenBytes(std::move(bytes));
  // Set after OpenBytes, which marks the stream open. An unreadable path thus ends as a closed
  // stream, and Next throws.
  open_ = static_cast<bool>(in);
}

void LegacyStreamReader::OpenBytes(std::vector<uint8_t> bytes) {
  bytes_ = std::move(bytes);
  at_ = 0;
  open_ = true;
  enciphered_ = false;
  key_ = 0;
}

uint8_t LegacyStreamReader::Next() {
  if (!open_ || at_ >= bytes_.size()) throw LegacyStreamError("the file ends early");
  uint8_t b = bytes_[at_++];
  if (enciphered_) b ^= firstversion_stream_detail::KeyByte(key_);
  return b;
}

void LegacyStreamReader::cppInputH4(int32_t& code) {
  // A file that cannot be read gives a code no file has.
  code = 0;
  if (!open_ || bytes_.size() < 4) return;
  uint32_t v = 0;
  // Taken straight from the bytes and not through Next, so the code is read plain.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[at_++]) << (8 * i);
  code = static_cast<int32_t>(v);
}

void LegacyStreamReader::cppSetPassword(const std::string& password) {
  enciphered_ = true;
  key_ = firstversion_stream_detail::Seed(password);
}

void LegacyStreamReader::cppInput2(int16_t& value) {
  // Two statements fix the order of the reads; in one expression the compiler could take the high
  // byte first. Bytes FE FF give 0xFFFE, which is -2.
  const uint8_t lo = Next();
  const uint8_t hi = Next();
  value = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

void LegacyStreamReader::cppInput4(int32_t& value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Next()) << (8 * i);
  value = static_cast<int32_t>(v);
}

void LegacyStreamReader::xcppInputS(char* buffer, int32_t count) {
  // No terminating zero is added, and the buffer must hold count bytes. A count of zero or less
  // reads nothing.
  for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<char>(Next());
}

void LegacyStreamReader::cppCloseInput() {
  open_ = false;
  bytes_.clear();
  at_ = 0;
}

void LegacyStreamWriter::Put(uint8_t b) {
  if (enciphered_) b ^= firstversion_stream_detail::KeyByte(key_);
  bytes_.push_back(b);
}

LegacyStreamWriter& LegacyStreamWriter::Code(int32_t code) {
  // Bypasses Put, so the code stays plain.
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(code) >> (8 * i)));
  return *this;
}

LegacyStreamWriter& LegacyStreamWriter::Password(const std::string& password) {
  enciphered_ = true;
  key_ = firstversion_stream_detail::Seed(password);
  return *this;
}

LegacyStreamWriter& LegacyStreamWriter::I16(int16_t v) {
  Put(static_cast<uint8_t>(v & 0xFF));
  Put(static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF));
  return *this;
}

LegacyStreamWriter& LegacyStreamWriter::I32(int32_t v) {
  for (int i = 0; i < 4; ++i) Put(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
  return *this;
}

LegacyStreamWriter& LegacyStreamWriter::Str(const std::string& s) {
  I32(static_cast<int32_t>(s.size()));
  for (char ch : s) Put(static_cast<uint8_t>(ch));
  return *this;
}

LegacyStreamWriter& LegacyStreamWriter::Font(const std::string& name, bool bold, bool italic, int16_t size) {
  return Str(name).Bool(bold).Bool(italic).I16(size);
}

bool LegacyStreamWriter::Save(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  return static_cast<bool>(out);
}

}  // namespace qen
