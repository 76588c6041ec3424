// The backup file: head blocks byte for byte, element export and import, and the limits
// of the head block and of damaged files.
#include <gtest/gtest.h>

#include <vector>

#include "store_fixture.h"

namespace backup_file_test {

class BackupFileTest : public StoreFixture {
 protected:
  void TearDown() override {
    bfClose();
    StoreFixture::TearDown();
  }
  std::string Path() const { return (dir_ / "b.bak").string(); }
  void OpenWrite() {
    int32_t r = -1;
    bfOpenWrite(Path().c_str(), &r);
    ASSERT_EQ(r, 0);
  }
  void OpenRead() {
    int32_t r = -1;
    bfOpenRead(Path().c_str(), &r);
    ASSERT_EQ(r, 0);
  }
};

TEST_F(BackupFileTest, HeadBlockBytesAndReadBack) {
  OpenWrite();
  bfStartHeadW();
  const int32_t seven = 7;
  const int16_t one = 1;
  EXPECT_EQ(bfWrite4(&seven), 4);
  EXPECT_EQ(bfWrite2(&one), 6);
  EXPECT_EQ(bfStopHeadW(), 1);
  bfClose();
  EXPECT_EQ(storetest::ReadFile(Path()), (std::vector<uint8_t>{6, 0, 0, 0, 7, 0, 0, 0, 1, 0}));

  OpenRead();
  ASSERT_EQ(bfStartHeadR(), 1);
  int32_t v4 = 0;
  int16_t v2 = 0;
  EXPECT_EQ(bfRead4(&v4), 4);
  EXPECT_EQ(bfRead2(&v2), 6);
  EXPECT_EQ(v4, 7);
  EXPECT_EQ(v2, 1);
  // Past the block's end: 0, and the cursor stays.
  v4 = -1;
  EXPECT_EQ(bfRead4(&v4), 6);
  EXPECT_EQ(v4, 0);
  bfStopHeadR();
}

TEST_F(BackupFileTest, ElementsExportAndImportAsNewElementsWithTheSameBytes) {
  const std::vector<uint8_t> small = storetest::Bytes(10, 1), large = storetest::Bytes(70'000, 2);
  const uint32_t a = storetest::Put(small), b = storetest::Put(large);
  OpenWrite();
  bfStartHeadW();
  const int32_t count = 3;
  bfWrite4(&count);
  ASSERT_EQ(bfStopHeadW(), 1);
  const int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b), missing = 99'999;
  EXPECT_EQ(bfWriteEl(&ia), 1);
  EXPECT_EQ(bfWriteEl(&missing), 0);  // an empty item in its place
  EXPECT_EQ(bfWriteEl(&ib), 1);
  bfClose();

  OpenRead();
  ASSERT_EQ(bfStartHeadR(), 1);
  int32_t n = 0;
  bfRead4(&n);
  ASSERT_EQ(n, 3);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (int i = 0; i < n; ++i) {
    int32_t new_id = -1, old_id = -1;
    bfReadEl(&new_id, &old_id);
    got.push_back({new_id, old_id});
  }
  EXPECT_EQ(got[0].second, ia);
  EXPECT_EQ(got[1].second, missing);
  EXPECT_EQ(got[2].second, ib);
  std::vector<uint8_t> back;
  ASSERT_NE(got[0].first, ia);
  ASSERT_TRUE(storetest::Get(static_cast<uint32_t>(got[0].first), &back));
  EXPECT_EQ(back, small);
  ASSERT_TRUE(storetest::Get(static_cast<uint32_t>(got[2].first), &back));
  EXPECT_EQ(back, large);
  // Past the end of the file: nothing is created.
  int32_t new_id = -1, old_id = -1;
  EXPECT_EQ(bfReadEl(&new_id, &old_id), 0);
  EXPECT_EQ(new_id, 0);
  EXPECT_TRUE(storetest::Problems().empty());
}

TEST_F(BackupFileTest, OpenFailuresGiveResultOneWhateverTheStore) {
  const std::string bad = (dir_ / "no" / "such" / "b.bak").string();
  for (bool store_open : {true, false}) {
    if (!store_open) ffClose();
    int32_t r = -1;
    bfOpenWrite(bad.c_str(), &r);
    EXPECT_EQ(r, 1);
    bfOpenRead(bad.c_str(), &r);
    EXPECT_EQ(r, 1);
  }
  // Without an open file nothing is written or read.
  EXPECT_EQ(bfStopHeadW(), 0);
  EXPECT_EQ(bfStartHeadR(), 0);
}

TEST_F(BackupFileTest, AHeadBlockBeyondItsAreaIsRefusedNotOverrun) {
  OpenWrite();
  bfStartHeadW();
  const int32_t v = 0x01020304;
  int32_t cursor = 0;
  for (int i = 0; i < 1013; ++i) cursor = bfWrite4(&v);
  EXPECT_EQ(cursor, 4052);
  EXPECT_EQ(bfWrite4(&v), 4052);  // does not fit: not appended
  EXPECT_EQ(bfStopHeadW(), 0);    // and the block is not written
  bfStartHeadW();
  const int16_t s = 5;
  EXPECT_EQ(bfWrite2(&s), 2);
  EXPECT_EQ(bfStopHeadW(), 1);
  bfClose();
  EXPECT_EQ(storetest::ReadFile(Path()), (std::vector<uint8_t>{2, 0, 0, 0, 5, 0}));

  // A stored block longer than the area, then a whole one: the first is refused and
  // skipped, the second still reads.
  std::vector<uint8_t> file = {0xD5, 0x0F, 0, 0};  // 4,053
  file.resize(4 + 4053, 0xEE);
  const std::vector<uint8_t> tail = {4, 0, 0, 0, 9, 0, 0, 0};
  file.insert(file.end(), tail.begin(), tail.end());
  storetest::WriteFile(Path(), file);
  OpenRead();
  EXPECT_EQ(bfStartHeadR(), 0);
  int32_t x = -1;
  bfRead4(&x);
  EXPECT_EQ(x, 0);
  ASSERT_EQ(bfStartHeadR(), 1);
  bfRead4(&x);
  EXPECT_EQ(x, 9);
}

TEST_F(BackupFileTest, AnElementLengthBeyondTheFileIsRefusedBeforeAllocating) {
  storetest::WriteFile(Path(), {0xFF, 0xFF, 0xFF, 0x7F, 5, 0, 0, 0, 1, 2, 3});
  OpenRead();
  const uint32_t next = storetest::NextId();
  int32_t new_id = -1, old_id = -1;
  EXPECT_EQ(bfReadEl(&new_id, &old_id), 0);
  EXPECT_EQ(new_id, 0);
  EXPECT_EQ(old_id, 5);
  EXPECT_EQ(storetest::NextId(), next);
}

}  // namespace backup_file_test
