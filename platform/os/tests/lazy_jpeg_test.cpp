#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/os/lazy_jpeg.h"
#include "platform/testing/loaded_libraries.h"

namespace {

// Runs first in its own process: nothing has called the library yet, so it must not be
// loaded; the first call loads it, and a picture compresses to a file of its size.
TEST(LazyJpeg, IsLoadedOnlyByItsFirstCallAndWritesAPicture) {
  EXPECT_FALSE(qen::testing::LibraryLoaded("libjpeg"));
  const int width = 5, height = 3;
  std::vector<unsigned char> pixels(static_cast<size_t>(width * height * 3), 200);
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  EXPECT_TRUE(qen::testing::LibraryLoaded("libjpeg"));
  EXPECT_TRUE(platform::jpeg::Loaded());
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 80, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = pixels.data() + static_cast<size_t>(info.next_scanline) * width * 3;
    EXPECT_EQ(jpeg_write_scanlines(&info, &row, 1), 1u);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  ASSERT_NE(out, nullptr);
  const std::string file(reinterpret_cast<const char*>(out), size);
  std::free(out);
  ASSERT_GT(file.size(), 4u);
  EXPECT_EQ(file.substr(0, 2), "\xFF\xD8");  // start of image
  EXPECT_EQ(file.substr(file.size() - 2), "\xFF\xD9");  // end of image
  // The frame header carries the picture's height and width.
  const size_t frame = file.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  EXPECT_EQ((static_cast<unsigned char>(file[frame + 5]) << 8) | static_cast<unsigned char>(file[frame + 6]), height);
  EXPECT_EQ((static_cast<unsigned char>(file[frame + 7]) << 8) | static_cast<unsigned char>(file[frame + 8]), width);
}

}  // namespace
