// Picture elements handed out for drawing, and the stored size of damaged pictures.
#include <gtest/gtest.h>

#include <vector>

#include "store_fixture.h"

namespace pictures_test {

// Builds small bitmap files byte by byte, stores each behind a four-byte type word, and passes the
// element's id to the exported picture functions. Sizes, lengths and bytes are expected as those
// of the file alone, so the type word must neither shift the header offsets nor reach the caller.
class PicturesTest : public StoreFixture {
 protected:
  int32_t PutFile(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> el = {0x01, 0x00, 0x00, 0x50};
    el.insert(el.end(), file.begin(), file.end());
    return static_cast<int32_t>(storetest::Put(el));
  }
};

// The result is 54 bytes long whatever info_size claims, so a claim of 124 runs past the end.
// Values go in low byte first: 640 becomes 80 02 00 00.
std::vector<uint8_t> Header(uint32_t info_size, uint32_t w, uint32_t h) {
  std::vector<uint8_t> b(14 + 40, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(10, 54);
  put(14, info_size);
  put(18, w);
  put(22, h);
  return b;
}

TEST_F(PicturesTest, SizeAsTheInfoHeaderStoresItOrAPlainFailure) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int32_t rc, w, h;
  };
  // This shorter header keeps width and height as 16-bit values at 18 and 20, so 0x012C reads as
  // 300.
  std::vector<uint8_t> core(14 + 12, 0);
  core[14] = 12;
  core[18] = 0x2C;  // 300
  core[19] = 0x01;
  core[20] = 7;
  const std::vector<uint8_t> one = Header(40, 1, 1);
  const std::vector<Case> cases = {
      {"plain", Header(40, 640, 480), 1, 640, 480},
      {"top-down", Header(40, 5, static_cast<uint32_t>(-6)), 1, 5, -6},
      {"core header", core, 1, 300, 7},
      {"empty file", {}, 0, 0, 0},
      {"cut in the info header", std::vector<uint8_t>(one.begin(), one.begin() + 20), 0, 0, 0},
      {"info header larger than the file", Header(124, 1, 1), 0, 0, 0},
      {"unknown info header size", Header(0xFFFFFFF0, 1, 1), 0, 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t id = PutFile(c.file);
    // Reset for each case, so a size left by the previous one cannot pass for a result.
    int32_t w = 0, h = 0;
    EXPECT_EQ(ffGetBMPSize(&id, &w, &h), c.rc) << c.what;
    EXPECT_EQ(w, c.w) << c.what;
    EXPECT_EQ(h, c.h) << c.what;
  }
  const int32_t missing = 9999;
  int32_t w = 0, h = 0;
  EXPECT_EQ(ffGetBMPSize(&missing, &w, &h), 0);
}

TEST_F(PicturesTest, PictureBytesOnlyIntoRoomEnoughAndTheirLengthEitherWay) {
  const std::vector<uint8_t> file = Header(40, 2, 2);
  const int32_t id = PutFile(file);
  std::vector<uint8_t> out(file.size() + 8, 0xAB);
  // One byte short, 53 for 54: the call must refuse yet still report the full length.
  int32_t cap = static_cast<int32_t>(file.size()) - 1, len = -1;
  EXPECT_EQ(ffGetPicture(&id, out.data(), &cap, &len), 0);
  EXPECT_EQ(len, static_cast<int32_t>(file.size()));
  EXPECT_EQ(out[0], 0xAB);
  cap = static_cast<int32_t>(out.size());
  EXPECT_EQ(ffGetPicture(&id, out.data(), &cap, &len), 1);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + len), file);
  EXPECT_EQ(out[file.size()], 0xAB);
}

}  // namespace pictures_test
