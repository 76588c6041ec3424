// The bytes the store writes, pinned: a fixed run of changes (creations one by one and many at
// once, rewrites in place, across a sector's edge, longer and shorter, growth into room,
// patches, marked list entries, removals one by one and in batches, a growth of the layout
// table) leaves the database file, and the redo log beside it, with exactly the bytes they had
// when this was written. Files written by one build are opened by every later one; a change
// of what the store writes, even one that reads back the same, must be a choice, made here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;
using storetest::Put;
using storetest::PutMany;
using storetest::Update;

uint64_t Fnv64(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The file and its redo log (if any) as they lie on disk now.
std::string Image(const std::string& path) {
  const auto file = storetest::ReadFile(path);
  std::vector<uint8_t> log;
  if (std::filesystem::exists(path + "-redo")) log = storetest::ReadFile(path + "-redo");
  char text[80];
  std::snprintf(text, sizeof text, "%zu:%016llx/%zu:%016llx", file.size(),
                static_cast<unsigned long long>(Fnv64(file)), log.size(),
                static_cast<unsigned long long>(Fnv64(log)));
  return text;
}

// The fixed run of changes; an image is taken after each stage.
std::vector<std::string> WriteTheRun(const std::string& path) {
  std::vector<std::string> images;
  std::vector<std::vector<uint8_t>> many;
  for (uint32_t i = 0; i < 40; ++i) many.push_back(Bytes(20 + (i * 37) % 300, 100 + i));
  const auto ids = PutMany(many, 4);
  std::vector<uint32_t> own;
  for (uint32_t i = 0; i < 30; ++i) own.push_back(Put(Bytes(8 + (i * 53) % 700, 200 + i)));
  const uint32_t big = Put(Bytes(9000, 7));
  images.push_back(Image(path));

  // Rewrites: the same length (in place and across a sector's edge), longer, shorter keeping
  // the piece's size, growth into the room that leaves, and patches.
  auto v = Bytes(many[3].size(), 300);
  EXPECT_TRUE(Update(ids[3], v));
  auto w = many[10];
  for (size_t k = 0; k < w.size(); k += 61) w[k] ^= 0x5a;
  EXPECT_TRUE(Update(ids[10], w));
  EXPECT_TRUE(Update(own[4], Bytes(1500, 301)));
  EXPECT_TRUE(Update(own[7], Bytes(40, 302), /*keep_size=*/true));
  const int32_t grow_id = static_cast<int32_t>(own[7]);
  const auto tail = Bytes(12, 303);
  const int32_t tail_n = static_cast<int32_t>(tail.size());
  EXPECT_EQ(ffAppendEl(&grow_id, tail.data(), &tail_n), 1);
  const int32_t patch_id = static_cast<int32_t>(ids[20]), at = 8, patch_n = 4;
  const uint8_t patch[4] = {1, 2, 3, 4};
  EXPECT_EQ(ffPatchEl(&patch_id, &at, patch, &patch_n), 1);
  EXPECT_TRUE(Update(big, Bytes(12000, 304)));
  images.push_back(Image(path));

  // A list that grows with its count patched, and one that loses entries in place.
  std::vector<uint8_t> list(4 + 4 * 16, 0);
  list[0] = 16;
  for (uint32_t k = 0; k < 16; ++k) list[4 + 4 * k] = static_cast<uint8_t>(k + 1);
  const uint32_t list_id = Put(list);
  const int32_t lid = static_cast<int32_t>(list_id), expected = static_cast<int32_t>(list.size());
  const uint8_t more[8] = {17, 0, 0, 0, 18, 0, 0, 0};
  const int32_t more_n = 8, count_at = 0, count_n = 4;
  const uint8_t new_count[4] = {18, 0, 0, 0}, old_count[4] = {16, 0, 0, 0};
  EXPECT_EQ(ffAppendElPatched(&lid, &expected, more, &more_n, &count_at, new_count, old_count, &count_n), 1);
  const int32_t marked_len = expected + more_n, entries_at = 4, marked = 3;
  const int32_t indexes[3] = {1, 5, 9}, values[3] = {2, 6, 10};
  EXPECT_EQ(ffMarkEntries(&lid, &marked_len, &entries_at, &marked, indexes, values), 1);
  images.push_back(Image(path));

  // Removals: one by one, in a batch in the given order, and in an order of the store's.
  EXPECT_EQ(ffDeleteEl(reinterpret_cast<const int32_t*>(&own[2])), 1);
  EXPECT_EQ(ffDeleteEl(reinterpret_cast<const int32_t*>(&ids[0])), 1);
  std::vector<int32_t> batch = {static_cast<int32_t>(ids[5]), static_cast<int32_t>(own[12]),
                                static_cast<int32_t>(ids[30]), static_cast<int32_t>(own[20])};
  int32_t n = static_cast<int32_t>(batch.size());
  EXPECT_EQ(ffDeleteEls(batch.data(), &n, nullptr), 1);
  std::vector<int32_t> set;
  for (uint32_t i = 11; i < 19; ++i) set.push_back(static_cast<int32_t>(ids[i]));
  set.push_back(static_cast<int32_t>(own[29]));
  n = static_cast<int32_t>(set.size());
  EXPECT_EQ(ffDeleteElsFreeOrder(set.data(), &n, nullptr, nullptr), 1);
  images.push_back(Image(path));

  // Enough new elements for the layout table to grow, reusing the removed ids first.
  for (uint32_t i = 0; i < 260; ++i) EXPECT_NE(Put(Bytes(3 + i % 90, 400 + i)), 0u);
  images.push_back(Image(path));

  std::vector<uint8_t> back;
  EXPECT_TRUE(Get(own[7], &back));
  EXPECT_EQ(back.size(), 40u + tail.size());
  return images;
}

struct PinnedRun {
  const char* name;
  int32_t sync_mode;
  bool redo_log;
  std::vector<std::string> images;  // after each stage, then after the close
};

TEST(WrittenBytes, AFixedRunOfChangesWritesThePinnedBytes) {
  const std::vector<PinnedRun> runs = {
      {"sync off", 0, false,
       {
           "35816:ceeefec9ff07265b/0:14650fb0739d0383",
           "73348:5603ec87543a3920/0:14650fb0739d0383",
           "73348:53cd171dc81a89db/0:14650fb0739d0383",
           "73348:f4476f77ab05cba8/0:14650fb0739d0383",
           "73348:0eefeb6a16cd64ed/0:14650fb0739d0383",
           "65836:36a309c4b499fbaa/0:14650fb0739d0383",
       }},
      {"sync normal", 1, false,
       {
           "35816:ceeefec9ff07265b/0:14650fb0739d0383",
           "73348:5603ec87543a3920/0:14650fb0739d0383",
           "73348:53cd171dc81a89db/0:14650fb0739d0383",
           "73348:f4476f77ab05cba8/0:14650fb0739d0383",
           "73348:0eefeb6a16cd64ed/0:14650fb0739d0383",
           "65836:36a309c4b499fbaa/0:14650fb0739d0383",
       }},
      {"sync full with the redo log", 2, true,
       {
           "9393:4a4deb9baf719d5d/270296:77ecf06b6bbac37b",
           "9393:4a4deb9baf719d5d/270296:0b5038304bc2165e",
           "9393:4a4deb9baf719d5d/270296:ce196a5b38c8df85",
           "9393:4a4deb9baf719d5d/270296:217673381789f490",
           "9393:4a4deb9baf719d5d/270296:e6ce900968e713dd",
           "65836:36a309c4b499fbaa/0:14650fb0739d0383",
       }},
      {"sync full without the redo log", 2, false,
       {
           "35816:ceeefec9ff07265b/0:14650fb0739d0383",
           "73348:5603ec87543a3920/0:14650fb0739d0383",
           "73348:53cd171dc81a89db/0:14650fb0739d0383",
           "73348:f4476f77ab05cba8/0:14650fb0739d0383",
           "73348:0eefeb6a16cd64ed/0:14650fb0739d0383",
           "65836:36a309c4b499fbaa/0:14650fb0739d0383",
       }},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const auto dir = storetest::MakeTempDir();
    const std::string path = (dir / "t.qen").string();
    storetest::Messages msgs;
    vaultrin::testing::SetRedoLog(run.redo_log);
    vaultrin::testing::SetSaltSeed(68);
    ffSetSyncMode(&run.sync_mode);
    ASSERT_EQ(ffCreate(path.c_str()), 1);
    auto images = WriteTheRun(path);
    ffClose();
    images.push_back(Image(path));
    EXPECT_TRUE(msgs.boxes.empty()) << msgs.boxes.front().text;
    EXPECT_EQ(images, run.images);
    if (images != run.images)
      for (const auto& i : images) std::printf("      \"%s\",\n", i.c_str());
    vaultrin::testing::SetSaltSeed(0);
    vaultrin::testing::SetRedoLog(true);
    const int32_t full = 2;
    ffSetSyncMode(&full);
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
