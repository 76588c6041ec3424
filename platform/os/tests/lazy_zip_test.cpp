#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/lazy_zip.h"
#include "platform/testing/loaded_libraries.h"

namespace {

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// A zip archive of one stored (uncompressed) entry, written by hand so that the test itself
// does not load the library.
std::string StoredZip(const std::string& name, const std::string& data) {
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  const auto size = static_cast<uint32_t>(data.size());
  std::string zip;
  Put32(zip, 0x04034b50);  // local header
  for (uint32_t v : {20u, 0u, 0u, 0u, 0u}) Put16(zip, v);  // version, flags, method, time, date
  Put32(zip, crc);
  Put32(zip, size);
  Put32(zip, size);
  Put16(zip, static_cast<uint32_t>(name.size()));
  Put16(zip, 0);
  zip += name + data;
  const auto central = static_cast<uint32_t>(zip.size());
  Put32(zip, 0x02014b50);  // central directory entry
  for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0u}) Put16(zip, v);
  Put32(zip, crc);
  Put32(zip, size);
  Put32(zip, size);
  Put16(zip, static_cast<uint32_t>(name.size()));
  for (uint32_t v : {0u, 0u, 0u, 0u}) Put16(zip, v);  // extra, comment, disk, internal attributes
  Put32(zip, 0);                                      // external attributes
  Put32(zip, 0);                                      // offset of the local header
  zip += name;
  const auto centralSize = static_cast<uint32_t>(zip.size()) - central;
  Put32(zip, 0x06054b50);  // end of central directory
  for (uint32_t v : {0u, 0u, 1u, 1u}) Put16(zip, v);
  Put32(zip, centralSize);
  Put32(zip, central);
  Put16(zip, 0);
  return zip;
}

std::string WriteFile(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// Runs first in its own process: nothing has called the library yet, so it must not be
// loaded; the first call loads it, and the calls read an entry back whole.
TEST(LazyZip, IsLoadedOnlyByItsFirstCallAndReadsAnEntry) {
  const std::string text = "<office:document-content>Guest house</office:document-content>";
  const std::string path = WriteFile("qen_lazy_zip_test.zip", StoredZip("content.xml", text));
  EXPECT_FALSE(qen::testing::LibraryLoaded("libzip"));
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << error;
  EXPECT_TRUE(qen::testing::LibraryLoaded("libzip"));
  EXPECT_TRUE(platform::zip::Loaded());
  EXPECT_EQ(zip_name_locate(archive, "content.xml", 0), 0);
  EXPECT_EQ(zip_name_locate(archive, "styles.xml", 0), -1);
  EXPECT_EQ(zip_fopen(archive, "styles.xml", 0), nullptr);
  zip_file_t* file = zip_fopen(archive, "content.xml", 0);
  ASSERT_NE(file, nullptr);
  std::string got(text.size() + 10, '\0');
  const zip_int64_t n = zip_fread(file, got.data(), got.size());
  ASSERT_EQ(n, static_cast<zip_int64_t>(text.size()));
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, text);
  EXPECT_EQ(zip_fclose(file), 0);
  EXPECT_EQ(zip_close(archive), 0);
}

// What the library says about a file it cannot open reaches the caller unchanged.
TEST(LazyZip, PassesOnWhyAnArchiveCannotBeOpened) {
  const std::filesystem::path missing = std::filesystem::temp_directory_path() / "qen_lazy_zip_missing.zip";
  std::filesystem::remove(missing);
  const struct {
    std::string path;
    int error;
  } cases[] = {
      {WriteFile("qen_lazy_zip_not_a_zip.txt", std::string(200, 'x')), ZIP_ER_NOZIP},
      {missing.string(), ZIP_ER_NOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    int error = 0;
    EXPECT_EQ(zip_open(c.path.c_str(), ZIP_RDONLY, &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
