// Disk files stored as file elements and written back out.
#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;

using StoredFilesTest = StoreFixture;

TEST_F(StoredFilesTest, RoundTripForSeveralSizes) {
  // n is the length and also the seed, so each size has its own content. Size 0 checks that an
  // empty file still makes an element.
  for (size_t n : {size_t{0}, size_t{1}, size_t{4096}, size_t{300000}}) {
    SCOPED_TRACE(n);
    const auto in = (dir_ / "in.bin").string(), out = (dir_ / "out.bin").string();
    storetest::WriteFile(in, Bytes(n, static_cast<uint32_t>(n)));
    int32_t id = 0;
    ASSERT_EQ(ffOutFile(&id, in.c_str()), 1);
    ASSERT_GT(id, 0);
    std::vector<uint8_t> el;
    ASSERT_TRUE(Get(static_cast<uint32_t>(id), &el));
    // The element is a 4-byte type word followed by the file's bytes. The word is little-endian,
    // so 01 00 00 50 is 0x50000001.
    ASSERT_EQ(el.size(), n + 4);
    EXPECT_EQ(std::vector<uint8_t>(el.begin(), el.begin() + 4), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x50}));
    storetest::WriteFile(out, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9});  // replaced, not merged
    ASSERT_EQ(ffInFile(&id, out.c_str()), 1);
    EXPECT_EQ(storetest::ReadFile(out), storetest::ReadFile(in));
  }
}

TEST_F(StoredFilesTest, UpdateReplacesContentAndTypeWord) {
  const auto a = (dir_ / "a.bin").string(), b = (dir_ / "b.bin").string(), out = (dir_ / "o.bin").string();
  storetest::WriteFile(a, Bytes(1000, 1));
  storetest::WriteFile(b, Bytes(20, 2));
  int32_t id = 0;
  ASSERT_EQ(ffOutFile(&id, a.c_str()), 1);
  // Going from 1000 bytes to 20 would show any old content left behind; the later update grows the
  // element back to 1000.
  ASSERT_EQ(ffUpdateFile(&id, b.c_str()), 1);
  ASSERT_EQ(ffInFile(&id, out.c_str()), 1);
  EXPECT_EQ(storetest::ReadFile(out), Bytes(20, 2));
  // Differs from the word ffOutFile writes only in its low byte, so the check below shows that the
  // given word was stored.
  const int32_t word = 0x50000007;
  ASSERT_EQ(ffUpdateFileV(&id, a.c_str(), &word), 1);
  int32_t type = 0;
  ASSERT_EQ(ffProGetElType(&id, &type), 1);
  EXPECT_EQ(type, 0x50000007);
  ASSERT_EQ(ffInFile(&id, out.c_str()), 1);
  EXPECT_EQ(storetest::ReadFile(out), Bytes(1000, 1));
  EXPECT_TRUE(storetest::Problems().empty());
}

TEST_F(StoredFilesTest, Failures) {
  const auto out = (dir_ / "o.bin").string();
  // Nothing has been stored in this fresh file, so id 42 does not exist.
  int32_t missing = 42;
  EXPECT_EQ(ffInFile(&missing, out.c_str()), 0);
  // The failed call must not leave an empty output file behind.
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(msgs_->Saw("ERRPR: File not readed. ID:42"));
  bool titled = false;
  // Saw looks only at the text, so the title needs its own pass over the boxes.
  for (const auto& b : msgs_->boxes) titled |= b.title == "ERRPR: File not readed. ID:42";
  EXPECT_TRUE(titled);

  // A file that cannot be read stores nothing.
  int32_t id = -1;
  const uint32_t next = storetest::NextId();
  EXPECT_EQ(ffOutFile(&id, (dir_ / "nope.bin").string().c_str()), 0);
  EXPECT_EQ(id, 0);
  // An unchanged next id shows that the failed call used none up.
  EXPECT_EQ(storetest::NextId(), next);
  int32_t one = 0;
  EXPECT_EQ(ffUpdateFile(&one, (dir_ / "nope.bin").string().c_str()), 0);

  // A target that cannot be written: result 0.
  storetest::WriteFile(dir_ / "x.bin", {1, 2, 3});
  ASSERT_EQ(ffOutFile(&id, (dir_ / "x.bin").string().c_str()), 1);
  // The folders in this path do not exist, so the output file cannot be created.
  EXPECT_EQ(ffInFile(&id, (dir_ / "no" / "dir" / "y.bin").string().c_str()), 0);
}

}  // namespace
