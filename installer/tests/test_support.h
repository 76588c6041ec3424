// Fixtures for the installer tests: temporary folders, files, a small PE32 setup
// program with a resource section, and icon files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pakstow_test {

using Bytes = std::vector<uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);
Bytes Pattern(size_t size, uint32_t seed);  // deterministic, poorly compressible bytes

uint16_t Get16(const Bytes& b, size_t at);
uint32_t Get32(const Bytes& b, size_t at);
void Put16(Bytes& b, size_t at, uint16_t v);
void Put32(Bytes& b, size_t at, uint32_t v);

struct StubOptions {
  uint32_t checksum = 0;
  bool section_after_resources = true;  // a ".reloc" section follows ".rsrc"
  Bytes resource_section;               // raw bytes of .rsrc; empty: an empty root table
  uint32_t resource_rva_override = 0;   // non-zero: data directory 2 points here instead
};

// Layout: headers at 0, section table at 0x138, .text raw 0x200 (VA 0x1000), .rsrc raw
// 0x400 (VA 0x2000), .reloc raw after .rsrc (VA after .rsrc); FileAlignment 0x200,
// SectionAlignment 0x1000. Bytes after the sections can be appended by callers.
Bytes MakeStub(const StubOptions& options = {});
constexpr uint32_t kOptionalHeader = 0x58;
constexpr uint32_t kSectionTable = 0x138;
constexpr uint32_t kResourceRaw = 0x400;
constexpr uint32_t kResourceRva = 0x2000;

// An icon file with images of 40 + 10 × i bytes.
Bytes MakeIcon(int images);

}  // namespace pakstow_test
