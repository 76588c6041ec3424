// BMP headers and pixels, every read checked against the bytes given.
#include "platform/picture/bmp_reader.h"

#include <algorithm>

namespace platform::picture {
namespace bmp_reader_detail {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kPlain = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// The bytes are joined low byte first by shifts, so the result doesn't depend on the machine's
// byte order and the pointer needs no alignment.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  // Each byte is widened before its shift; a plain int would overflow when a high byte of 0x80 or
  // more moves up 24 bits.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Returns false in every case so that a check can report and leave in one statement. A null `why`
// drops the text.
bool Fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// Apart from 12, every accepted size is at least 40, which lets ReadLayout read fields up to byte
// 35 of the info header without another length check.
bool KnownInfoSize(uint32_t s) { return s == 12 || s == 40 || s == 52 || s == 56 || s == 108 || s == 124; }

// One channel of a bit-field mask, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  uint32_t Take(uint32_t v) const {
    if (bits == 0) return 0;
    const uint32_t x = (v & mask) >> shift;
    // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 255.
    if (bits >= 8) return x >> (bits - 8);
    const uint32_t max = (1u << bits) - 1;
    // Adding half of max rounds to the nearest value. With 5 bits, 31 gives (7905 + 15) / 31 = 255
    // and 16 gives (4080 + 15) / 31 = 132.
    return (x * 255 + max / 2) / max;
  }
};

// Finds where the mask's ones start and how many follow: 0x7C00 gives shift 10 and 5 bits. The
// bound of 32 stops the count for a mask that reaches the top bit, where a further shift would be
// undefined.
Channel MakeChannel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  // An empty mask has no one to find, so the search below would run past bit 31. Its zero bit
  // count makes Take return 0.
  if (mask == 0) return c;
  while (!((mask >> c.shift) & 1)) ++c.shift;
  while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1)) ++c.bits;
  return c;
}

// Filled in two steps: ReadLayout sets the header, table offset, entry size and masks, and
// CheckLayout then sets table_n. TableColour depends on both.
struct Layout {
  BmpHeader h;
  size_t table = 0;         // file offset of the colour table
  uint32_t table_n = 0;     // entries
  uint32_t entry_size = 4;  // 3 in the core format
  uint32_t masks[3] = {0, 0, 0};
};

bool ReadLayout(const uint8_t* f, size_t len, Layout* l, std::string* why) {
  BmpHeader& h = l->h;
  // Covers the bits offset at bytes 10 to 13 and the info header's size at 14 to 17. It also keeps
  // the subtraction below from wrapping.
  if (len < kFileHeader + 4) return Fail(why, "The picture is shorter than its headers.");
  h.bits_offset = U32(f + 10);
  h.info_size = U32(f + kFileHeader);
  if (!KnownInfoSize(h.info_size)) return Fail(why, "The picture's info header has an unknown size.");
  if (len - kFileHeader < h.info_size) return Fail(why, "The picture is shorter than its info header.");
  const uint8_t* i = f + kFileHeader;
  if (h.info_size == 12) {
    h.width = U16(i + 4);
    // Going through int16_t keeps the sign: 0xFFFF is read as -1, not 65535.
    h.height = static_cast<int16_t>(U16(i + 6));
    h.bit_count = U16(i + 10);
    l->entry_size = 3;
  } else {
    h.width = static_cast<int32_t>(U32(i + 4));
    h.height = static_cast<int32_t>(U32(i + 8));
    h.bit_count = U16(i + 14);
    h.compression = U32(i + 16);
    h.colours_used = U32(i + 32);
  }
  size_t after = kFileHeader + h.info_size;
  if (h.compression == kBitFields) {
    // With a 40-byte header the masks follow it and push the colour table back by 12 bytes, from
    // 54 to 66. The longer headers hold them inside, at bytes 40 to 51.
    if (h.info_size == 40) {
      if (len - after < 12) return Fail(why, "The picture's colour masks are missing.");
      for (int k = 0; k < 3; ++k) l->masks[k] = U32(f + after + 4 * k);
      after += 12;
    } else {
      for (int k = 0; k < 3; ++k) l->masks[k] = U32(i + 40 + 4 * k);
    }
  }
  l->table = after;
  return true;
}

}  // namespace bmp_reader_detail

using namespace bmp_reader_detail;

// Runs only ReadLayout, so it can succeed for a picture that DecodeBmp rejects, and the height may
// be negative for top-down rows. On failure the outputs keep their values.
bool ReadBmpSize(const uint8_t* file, size_t len, int32_t* width, int32_t* height, std::string* why) {
  Layout l;
  if (!ReadLayout(file, len, &l, why)) return false;
  *width = l.h.width;
  *height = l.h.height;
  return true;
}

namespace bmp_reader_detail {

// The pixel loops in DecodeBmp index without checks of their own and rely on the limits proved
// here.
bool CheckLayout(const uint8_t* f, size_t len, Layout* l, std::string* why) {
  (void)f;
  if (!ReadLayout(f, len, l, why)) return false;
  BmpHeader& h = l->h;
  if (h.width < 0) return Fail(why, "The picture's width is negative.");
  // This value has no positive counterpart in 32 bits; rejecting it lets DecodeBmp negate the
  // height.
  if (h.height == INT32_MIN) return Fail(why, "The picture's height is out of range.");
  const uint64_t w = static_cast<uint64_t>(h.width);
  const uint64_t hh = static_cast<uint64_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
  if (w * hh > kMaxBmpPixels) return Fail(why, "The picture is too large.");
  const uint16_t b = h.bit_count;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
    return Fail(why, "The picture's bit count is not one BMP uses.");
  if (h.compression == kRle8 && b != 8) return Fail(why, "RLE8 needs 8 bits per pixel.");
  if (h.compression == kRle4 && b != 4) return Fail(why, "RLE4 needs 4 bits per pixel.");
  if ((h.compression == kRle8 || h.compression == kRle4) && h.height < 0)
    return Fail(why, "A compressed picture cannot be stored top-down.");
  if (h.compression == kBitFields && b != 16 && b != 32) return Fail(why, "Colour masks need 16 or 32 bits per pixel.");
  if (h.compression > kBitFields) return Fail(why, "The picture's compression is not supported.");
  if (b <= 8) {
    const uint32_t full = 1u << b;
    // A count of zero means a full table, and a larger one is cut to it: at 4 bits, 0 and 300 both
    // give 16, while 5 stays 5.
    l->table_n = h.colours_used == 0 || h.colours_used > full ? full : h.colours_used;
    if (h.info_size == 12) l->table_n = full;
  }
  const uint64_t table_end = l->table + uint64_t{l->table_n} * l->entry_size;
  if (table_end > len) return Fail(why, "The picture's colour table passes its end.");
  if (h.bits_offset < kFileHeader + h.info_size || h.bits_offset > len)
    return Fail(why, "The picture's bits offset lies outside the picture.");
  // Run-length data has no size known in advance, so DecodeRle checks its own reads instead.
  if (h.compression == kPlain || h.compression == kBitFields) {
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take 120 bits, and 151 / 32 * 4 gives 16
    // bytes.
    const uint64_t stride = (w * b + 31) / 32 * 4;
    if (stride * hh > len - h.bits_offset) return Fail(why, "The picture's pixel bits pass its end.");
  }
  return true;
}

uint32_t TableColour(const uint8_t* f, const Layout& l, uint32_t index) {
  // An index past a short table gives opaque black instead of reading beyond the entries.
  if (index >= l.table_n) return 0xFF000000u;
  const uint8_t* e = f + l.table + size_t{index} * l.entry_size;
  return 0xFF000000u | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
}

// Run-length pictures: bottom-up rows, escapes 0 0 (end of line), 0 1 (end of picture),
// 0 2 dx dy (move) and 0 n (n literal pixels, padded to a 2-byte boundary).
void DecodeRle(const uint8_t* f, size_t len, const Layout& l, BmpPixels* out) {
  const bool four = l.h.compression == kRle4;
  const int32_t w = out->width, h = out->height;
  size_t p = l.h.bits_offset;
  int64_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint32_t index) {
    // Pixels outside the picture are dropped but still advance x, so an overlong run is clipped at
    // the right edge and doesn't wrap to the next row.
    if (x >= 0 && x < w && y >= 0 && y < h)
      out->argb[static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          TableColour(f, l, index);
    ++x;
  };
  // p never exceeds len, which keeps this unsigned subtraction from wrapping; each step below
  // preserves that. Data that ends early leaves the remaining pixels as they were filled.
  while (len - p >= 2 && y < h) {
    const uint8_t n = f[p], v = f[p + 1];
    p += 2;
    if (n > 0) {
      // In RLE4 the two halves of v alternate, high half first: a run of 3 with 0x12 draws 1, 2,
      // 1.
      for (int k = 0; k < n; ++k) put(four ? ((k & 1) ? (v & 15) : (v >> 4)) : v);
    } else if (v == 0) {
      x = 0;
      ++y;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      if (len - p < 2) break;
      x += f[p];
      y += f[p + 1];
      p += 2;
    } else {
      // Two 4-bit pixels share a byte, so 5 of them take 3 bytes, and the padding below moves p on
      // by 4.
      const size_t bytes = four ? (size_t{v} + 1) / 2 : v;
      if (len - p < bytes) break;
      for (int k = 0; k < v; ++k)
        put(four ? ((k & 1) ? (f[p + static_cast<size_t>(k / 2)] & 15) : (f[p + static_cast<size_t>(k / 2)] >> 4))
                 : f[p + static_cast<size_t>(k)]);
      // The run is padded to a 2-byte boundary; a file may end without the pad byte.
      p = std::min(len, p + ((bytes + 1) & ~size_t{1}));
    }
  }
}

}  // namespace bmp_reader_detail

bool ReadBmpHeader(const uint8_t* file, size_t len, BmpHeader* header, std::string* why) {
  Layout l;
  if (!CheckLayout(file, len, &l, why)) return false;
  *header = l.h;
  return true;
}

bool DecodeBmp(const uint8_t* f, size_t len, BmpPixels* out, std::string* why) {
  Layout l;
  if (!CheckLayout(f, len, &l, why)) return false;
  const BmpHeader& h = l.h;
  const int32_t w = h.width;
  const int32_t hh = h.height < 0 ? -h.height : h.height;
  out->width = w;
  out->height = hh;
  // Run-length data can skip pixels, and those keep this fill of colour 0. Without a table it is
  // opaque black.
  out->argb.assign(static_cast<size_t>(w) * static_cast<size_t>(hh), TableColour(f, l, 0) | 0xFF000000u);
  if (w == 0 || hh == 0) return true;
  if (h.compression == kRle8 || h.compression == kRle4) {
    DecodeRle(f, len, l, out);
    return true;
  }
  // Must match the stride in CheckLayout, whose length check covers exactly these rows.
  const size_t stride = (static_cast<size_t>(w) * h.bit_count + 31) / 32 * 4;
  Channel ch[3];
  if (h.compression == kBitFields) {
    for (int k = 0; k < 3; ++k) ch[k] = MakeChannel(l.masks[k]);
  } else if (h.bit_count == 16) {
    ch[0] = MakeChannel(0x7C00);
    ch[1] = MakeChannel(0x03E0);
    ch[2] = MakeChannel(0x001F);
  } else if (h.bit_count == 32) {
    ch[0] = MakeChannel(0x00FF0000);
    ch[1] = MakeChannel(0x0000FF00);
    ch[2] = MakeChannel(0x000000FF);
  }
  for (int32_t r = 0; r < hh; ++r) {
    const uint8_t* row = f + h.bits_offset + stride * static_cast<size_t>(r);
    // A positive height means the bottom row is stored first: with 3 rows, stored row 0 goes to
    // output row 2.
    const int32_t out_row = h.height > 0 ? hh - 1 - r : r;
    uint32_t* dst = out->argb.data() + static_cast<size_t>(out_row) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x) {
      const size_t xs = static_cast<size_t>(x);
      uint32_t c = 0;
      switch (h.bit_count) {
        case 1:
          // The leftmost pixel is the highest bit: pixel 9 is bit 6 of byte 1.
          c = TableColour(f, l, (row[xs / 8] >> (7 - xs % 8)) & 1);
          break;
        case 4:
          c = TableColour(f, l, (row[xs / 2] >> (xs % 2 ? 0 : 4)) & 15);
          break;
        case 8:
          c = TableColour(f, l, row[xs]);
          break;
        case 24:
          c = 0xFF000000u | uint32_t{row[3 * xs + 2]} << 16 | uint32_t{row[3 * xs + 1]} << 8 | row[3 * xs];
          break;
        // Only 16 and 32 bits remain after CheckLayout. Bits outside the three masks are ignored,
        // so alpha is always opaque.
        default: {
          const uint32_t v = h.bit_count == 16 ? U16(row + 2 * xs) : U32(row + 4 * xs);
          c = 0xFF000000u | ch[0].Take(v) << 16 | ch[1].Take(v) << 8 | ch[2].Take(v);
        }
      }
      dst[x] = c;
    }
  }
  return true;
}

}  // namespace platform::picture
