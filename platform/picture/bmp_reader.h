// A bounds-checked reader of BMP files as pictures are stored: a 14-byte file header of
// which only the 32-bit offset of the pixel bits (at byte 10) is used, the info header
// with its colour table, and the pixel bits. The "BM" signature is not required.
//
// Every count and offset is checked against the bytes given: a damaged picture gives
// false and a reason, never a read outside the bytes. No Qt: the store library links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::picture {

struct BmpHeader {
  uint32_t info_size = 0;    // 12 (core header), 40, 52, 56, 108 or 124
  int32_t width = 0;         // as stored
  int32_t height = 0;        // as stored; negative: rows top-down
  uint16_t bit_count = 0;    // 1, 4, 8, 16, 24 or 32
  uint32_t compression = 0;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t colours_used = 0;
  uint32_t bits_offset = 0;  // from the start of the file
};

// The headers only: enough for the size. False when the bytes are too short for the
// info header's width and height, or the info header's size is not one BMP uses.
bool ReadBmpSize(const uint8_t* file, size_t len, int32_t* width, int32_t* height, std::string* why);

// The headers, checked for a picture that can be decoded (sizes, bit count, compression,
// colour table and pixel bits within the bytes).
bool ReadBmpHeader(const uint8_t* file, size_t len, BmpHeader* header, std::string* why);

// Pixels as 0xAARRGGBB (alpha 0xFF), rows top-down, |width| x |height|.
struct BmpPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;
};

// Largest picture decoded: width x height pixels.
inline constexpr uint64_t kMaxBmpPixels = uint64_t{64} << 20;

// Decodes plain and bit-field pictures of 1, 4, 8, 16, 24 and 32 bits and RLE8/RLE4
// pictures. False with a reason for anything damaged or unsupported.
bool DecodeBmp(const uint8_t* file, size_t len, BmpPixels* out, std::string* why);

}  // namespace platform::picture
