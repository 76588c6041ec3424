/*
 * Provides the tests with temporary folders, file access, little-endian reads and writes, and
 * made-up input. MakeStub and MakeIcon build a small 32-bit executable and an icon file in memory,
 * using Put16 and Put32 for the header fields and Pattern for repeatable image bytes. Tests
 * compute the same offsets and patterns again, so a changed layout here changes what they must
 * expect.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace pakstow_test {

TempDir::TempDir() {
  std::string t = (std::filesystem::temp_directory_path() / "pakstow_testXXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs a writable string and not a temporary or a
  // constant.
  if (::mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = t;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code does not throw for a failed removal, since an exception
  // leaving a destructor would end the program.
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Written in binary mode, so line breaks reach the file exactly as the test spells them.
void WriteText(const std::string& path, const std::string& text) { WriteFile(path, Bytes(text.begin(), text.end())); }

// A file that cannot be opened gives an empty result, not an error.
Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

// The same arguments give the same bytes, so a test can compute the expected data again instead of
// keeping it. Adding 1 keeps seed 0 away from a state of zero, which these shifts would never
// leave.
Bytes Pattern(size_t size, uint32_t seed) {
  Bytes out(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return out;
}

// Low byte first. at() throws for an offset outside the bytes, so a wrong offset ends the test and
// does not read foreign memory.
uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }
uint32_t Get32(const Bytes& b, size_t at) { return uint32_t{Get16(b, at)} | uint32_t{Get16(b, at + 2)} << 16; }
void Put16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

Bytes MakeStub(const StubOptions& o) {
  // 16 zero bytes are a resource table without entries, which makes the default stub valid but
  // empty.
  Bytes rsrc = o.resource_section.empty() ? Bytes(16, 0) : o.resource_section;
  // The file size is rounded up to 0x200 while the virtual size stays exact: 16 bytes take 0x200
  // in the file, and .reloc starts one page of 0x1000 later.
  const uint32_t rsrc_raw = (static_cast<uint32_t>(rsrc.size()) + 0x1ff) / 0x200 * 0x200;
  const uint32_t rsrc_virtual = static_cast<uint32_t>(rsrc.size());
  const uint32_t reloc_va = kResourceRva + (rsrc_virtual + 0xfff) / 0x1000 * 0x1000;
  const uint16_t sections = o.section_after_resources ? 3 : 2;
  const uint32_t total = kResourceRaw + rsrc_raw + (o.section_after_resources ? 0x200 : 0);
  Bytes b(total, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3c, 0x40);
  b[0x40] = 'P';
  b[0x41] = 'E';
  Put16(b, 0x44, 0x14c);
  Put16(b, 0x46, sections);
  // Size of the optional header: 96 bytes of fields and 16 directories of 8 bytes each.
  Put16(b, 0x54, 224);
  Put16(b, 0x56, 0x0102);
  const uint32_t opt = kOptionalHeader;
  Put16(b, opt, 0x10b);
  Put32(b, opt + 16, 0x1000);  // entry point, before .rsrc
  Put32(b, opt + 20, 0x1000);
  // Base of data: with .reloc, after .rsrc, so that it moves with it.
  Put32(b, opt + 24, o.section_after_resources ? reloc_va : 0x1000);
  Put32(b, opt + 28, 0x400000);
  Put32(b, opt + 32, 0x1000);
  Put32(b, opt + 36, 0x200);
  Put32(b, opt + 60, 0x200);
  Put32(b, opt + 64, o.checksum);
  Put16(b, opt + 68, 2);
  Put32(b, opt + 92, 16);
  // With an override only the directory changes; the .rsrc header below keeps kResourceRva, so the
  // two can be made to disagree.
  Put32(b, opt + 96 + 16, o.resource_rva_override ? o.resource_rva_override : kResourceRva);
  Put32(b, opt + 96 + 20, rsrc_virtual);
  const auto section = [&](int i, const char* name, uint32_t vsize, uint32_t va, uint32_t raw_size, uint32_t raw) {
    const size_t s = kSectionTable + 40 * size_t(i);
    // Copies the name without a terminator. Unused bytes of the field are zero already, as the
    // buffer was created that way.
    for (int k = 0; name[k] != 0; ++k) b[s + size_t(k)] = static_cast<uint8_t>(name[k]);
    Put32(b, s + 8, vsize);
    Put32(b, s + 12, va);
    Put32(b, s + 16, raw_size);
    Put32(b, s + 20, raw);
    Put32(b, s + 36, 0x40000040);
  };
  section(0, ".text", 0x10, 0x1000, 0x200, 0x200);
  b[0x200] = 0xc3;
  section(1, ".rsrc", rsrc_virtual, kResourceRva, rsrc_raw, kResourceRaw);
  std::copy(rsrc.begin(), rsrc.end(), b.begin() + kResourceRaw);
  uint32_t image = 0x1000 + 0x1000 + (rsrc_virtual + 0xfff) / 0x1000 * 0x1000;
  if (o.section_after_resources) {
    section(2, ".reloc", 0x10, reloc_va, 0x200, kResourceRaw + rsrc_raw);
    Put32(b, opt + 96 + 40, reloc_va);  // base relocation directory
    Put32(b, opt + 96 + 44, 0x10);
    // A mark that lets a test see whether the content of .reloc moved along with its header.
    b[kResourceRaw + rsrc_raw] = 0xab;
    image += 0x1000;
  }
  Put32(b, opt + 56, image);
  return b;
}

Bytes MakeIcon(int images) {
  // Room for the 16-byte entries is reserved first, so that images can be appended behind them.
  Bytes b(6 + 16 * size_t(images), 0);
  Put16(b, 2, 1);
  Put16(b, 4, static_cast<uint16_t>(images));
  for (int i = 0; i < images; ++i) {
    const Bytes image = Pattern(40 + 10 * size_t(i), 100 + uint32_t(i));
    const size_t e = 6 + 16 * size_t(i);
    b[e] = 16;
    b[e + 1] = 16;
    Put16(b, e + 4, 1);
    Put16(b, e + 6, 32);
    Put32(b, e + 8, static_cast<uint32_t>(image.size()));
    // Must be read before the image is appended. With two images the entries end at 38, so the
    // first image starts at 38 and the second at 78.
    Put32(b, e + 12, static_cast<uint32_t>(b.size()));
    b.insert(b.end(), image.begin(), image.end());
  }
  return b;
}

}  // namespace pakstow_test
