// The value stream and its text form.
#include "valuestream/include/cordash.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace cordash {
namespace {

// The default alphabet. Texts written with it must keep decoding, so it never changes.
constexpr char kDefaultAlphabet[17] = "QWmT7kXbRz3Hc9Vp";

// Only the first length entries of bytes are stream data; the rest is spare room. readPos stays at
// or below length, so length - readPos is what remains to be read.
struct Stream {
  std::vector<uint8_t> bytes;  // capacity grows as the library's reserve rule says
  size_t length = 0;
  size_t readPos = 0;
  std::array<char, 16> alphabet{};
  std::array<int, 256> valueOf{};  // -1: not a symbol

  Stream() { SetAlphabet(kDefaultAlphabet); }

  void SetAlphabet(const char* code) {
    for (int i = 0; i < 16; ++i) alphabet[i] = code[i];
    valueOf.fill(-1);
    // A character given twice takes the value of its later position.
    for (int i = 0; i < 16; ++i) valueOf[static_cast<unsigned char>(alphabet[i])] = i;
  }

  // Also sets length to size, so callers note the old length first as their write position. At
  // least 100 spare bytes remain beyond length, and the buffer never shrinks: a fresh stream asked
  // for 4 goes to 100, then 1004 bytes, and next grows at size 905.
  void Reserve(size_t size) {
    if (bytes.empty()) bytes.resize(100);
    if (bytes.size() < size + 100) bytes.resize(size + 1000);
    length = size;
  }

  void ReadBytes(void* out, size_t n) {
    auto* dst = static_cast<uint8_t*>(out);
    // With length 5, readPos 3 and n 4, this gives two stored bytes, then two zeros, and readPos
    // stops at 5.
    for (size_t i = 0; i < n; ++i) dst[i] = readPos + i < length ? bytes[readPos + i] : 0;
    readPos = readPos + n < length ? readPos + n : length;
  }

  uint32_t ReadU32() {
    uint8_t b[4];
    ReadBytes(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }

  void Decode(const char* text, size_t t) {
    // Each byte takes two symbols, so t / 2 bounds the result and the writes below need no check.
    // length then restarts at 0 and counts the bytes really decoded, as skipped characters make it
    // smaller.
    Reserve(t / 2);
    length = 0;
    readPos = 0;
    size_t i = 0;
    auto nextSymbol = [&]() -> int {
      while (i < t) {
        int v = valueOf[static_cast<unsigned char>(text[i++])];
        if (v >= 0) return v;
      }
      return -1;
    };
    for (;;) {
      int low = nextSymbol();
      if (low < 0) break;
      int high = nextSymbol();
      if (high < 0) break;  // a final symbol without its partner is dropped
      // In the default alphabet "7k" is low 4, high 5: 16 * 5 + 4 = 84.
      bytes[length++] = static_cast<uint8_t>(16 * high + low);
    }
  }

  // Starts at byte 0 whatever readPos is, so saving neither consumes the stream nor depends on
  // earlier reads.
  std::string Encode() const {
    std::string text(2 * length, '\0');
    for (size_t k = 0; k < length; ++k) {
      text[2 * k] = alphabet[bytes[k] & 0x0f];
      text[2 * k + 1] = alphabet[bytes[k] >> 4];
    }
    return text;
  }
};

Stream& S() {
  static Stream stream;
  return stream;
}

// Leaves length alone; the caller must have reserved at + n bytes.
void PutLE(size_t at, uint32_t v, int n) {
  for (int k = 0; k < n; ++k) S().bytes[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

}  // namespace
}  // namespace cordash

using cordash::S;

extern "C" {

// Empties the stream but keeps its buffer and alphabet.
void SaveStreamBegin(void) { S().Reserve(0); S().readPos = 0; }

void OutStream2(const int16_t* value) {
  size_t at = S().length;
  S().Reserve(at + 2);
  // The cast keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
  cordash::PutLE(at, static_cast<uint16_t>(*value), 2);
}

void OutStream4(const int32_t* value) {
  size_t at = S().length;
  S().Reserve(at + 4);
  cordash::PutLE(at, static_cast<uint32_t>(*value), 4);
}

// A negative length is stored as an empty string. The returned count leaves out the 4-byte prefix.
int32_t OutStreamS(const void* bytes, const int32_t* length) {
  int32_t n = *length < 0 ? 0 : *length;
  size_t at = S().length;
  S().Reserve(at + static_cast<size_t>(n) + 4);
  cordash::PutLE(at, static_cast<uint32_t>(n), 4);
  if (n > 0) std::memcpy(S().bytes.data() + at + 4, bytes, static_cast<size_t>(n));
  return n;
}

void GetStreamSize(int32_t* size) { *size = static_cast<int32_t>(S().length); }

void SaveStreamToSS(char* text, int32_t* result) {
  std::string t = S().Encode();
  std::memcpy(text, t.data(), t.size());
  *result = 0;
}

void SaveStreamToFile(const char* path, int32_t* result) {
  std::string t = S().Encode();
  *result = 1;
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return;
  bool ok = std::fwrite(t.data(), 1, t.size(), f) == t.size();
  // fclose comes first so that the file is closed even after a short write; it can also report a
  // failed flush.
  ok = std::fclose(f) == 0 && ok;
  *result = ok ? 0 : 1;
}

void LoadStreamFromSS(const char* text, const int32_t* length, int32_t* result) {
  S().Decode(text, *length > 0 ? static_cast<size_t>(*length) : 0);
  *result = 0;
}

void LoadStreamFromFile(const char* path, int32_t* result) {
  *result = 1;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return;
  std::string text;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return;
  // Decoding waits until the whole file is read, so a failed load leaves the current stream
  // untouched.
  S().Decode(text.data(), text.size());
  *result = 0;
}

void InStream2(int16_t* value) {
  uint8_t b[2];
  S().ReadBytes(b, 2);
  *value = static_cast<int16_t>(b[0] | b[1] << 8);
}

void InStream4(int32_t* value) { *value = static_cast<int32_t>(S().ReadU32()); }

// With a count of 10, 6 bytes left and capacity 4, it copies 4, reports 4 and moves readPos by 6.
// A null capacity sets no limit.
void InStreamSN(void* bytes, const int32_t* capacity, int32_t* length) {
  uint32_t n = S().ReadU32();
  size_t left = S().length - S().readPos;
  size_t take = n < left ? n : left;  // a count past the stream's end yields what is there
  size_t copy = take;
  if (capacity && copy > static_cast<size_t>(*capacity < 0 ? 0 : *capacity)) copy = static_cast<size_t>(*capacity);
  if (copy > 0) std::memcpy(bytes, S().bytes.data() + S().readPos, copy);
  S().readPos += take;
  *length = static_cast<int32_t>(copy);
}

void InStreamS(void* bytes, int32_t* length) { InStreamSN(bytes, nullptr, length); }

// Stored bytes stay as they are; only later encoding and decoding use the new symbols.
void SetStreamCode(const char* code) { S().SetAlphabet(code); }

}  // extern "C"
