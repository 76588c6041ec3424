// Framing check, compacting copy, plain copy and the bookkeeping readers.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <map>

#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;
using storetest::Problems;
using storetest::Put;
using storetest::Slot;
using storetest::Update;

using MaintenanceTest = StoreFixture;

std::vector<int32_t> g_percents;
int g_cancel_at = -1;
void Progress(int32_t* cancel, int32_t* percent) {
  EXPECT_EQ(*cancel, 0);
  g_percents.push_back(*percent);
  if (static_cast<int>(g_percents.size()) == g_cancel_at) *cancel = 1;
}

TEST_F(MaintenanceTest, FramingCheckReportsAnOverwrittenTrailingId) {
  Put(Bytes(30, 1));
  Put(Bytes(40, 2));
  ffClose();
  auto f = storetest::ReadFile(path_);
  f[f.size() - 4] ^= 0x01;  // the last piece's trailing id: 2 -> 3 (slot 3 is empty)
  storetest::WriteFile(path_, f);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  ffCheckWholeFile();
  ASSERT_EQ(msgs_->boxes.size(), 3u);
  EXPECT_EQ(msgs_->boxes[1].text.rfind("Error El. Checked=0, Address=", 0), 0u) << msgs_->boxes[1].text;

  // The leading id overwritten instead: the PreID!=LastID box, with checked = 0.
  f[f.size() - 4] ^= 0x01;
  const uint32_t addr = static_cast<uint32_t>(f.size() - 48);
  f[addr] = 9;
  ffClose();
  storetest::WriteFile(path_, f);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  msgs_->boxes.clear();
  ffCheckWholeFile();
  ASSERT_EQ(msgs_->boxes.size(), 3u);
  EXPECT_EQ(msgs_->boxes[1].text, "Error El. PreID!=LastID. Checked=0, Address=" + std::to_string(f.size() - 4) +
                                      ", Head Size=9384, PreID=9 LastID=2");
  EXPECT_EQ(msgs_->boxes[2].text, "ffCheckWholeFile - End");
  EXPECT_FALSE(Problems().empty());
}

// A layout table that grew keeps the room it freed beyond its new slots as spare bytes
// before the first piece. The check walks back to there: a sound file, and its compacted
// copy, check clean. QEN_CHECK_ELEMENTS sets another count (300000 for a large database).
TEST_F(MaintenanceTest, FramingCheckFindsASoundFileWithSpareRoomClean) {
  size_t n = 3000;
  if (const char* v = std::getenv("QEN_CHECK_ELEMENTS")) n = std::strtoul(v, nullptr, 10);
  for (size_t done = 0; done < n;) {
    const size_t k = std::min<size_t>(10000, n - done);
    std::vector<std::vector<uint8_t>> batch;
    for (size_t i = 0; i < k; ++i) batch.push_back(Bytes(20 + (done + i) % 170, static_cast<uint32_t>(done + i)));
    bool all = false;
    storetest::PutMany(batch, -1, &all);
    ASSERT_TRUE(all);
    done += k;
  }
  ffClose();
  const auto f = storetest::ReadFile(path_);
  ASSERT_GT(vaultrin::LoadU32(f.data() + vaultrin::kInfoOffset + 4), 0u) << "the table keeps spare room";
  const std::string copy = (dir_ / "compacted.qen").string();
  for (const std::string& file : {path_, copy}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(ffOpen(file.c_str()), 1);
    msgs_->boxes.clear();
    ffCheckWholeFile();
    ASSERT_EQ(msgs_->boxes.size(), 2u) << msgs_->boxes[1].text;
    EXPECT_EQ(msgs_->boxes[0].text, "ffCheckWholeFile - Begin");
    EXPECT_EQ(msgs_->boxes[1].text, "ffCheckWholeFile - End");
    if (file == path_) {
      int32_t r = -1;
      ffProDefragment2(copy.c_str(), nullptr, &r);
      ASSERT_EQ(r, 0);
    }
    ffClose();
  }
}

// The slack field decides how many bytes a read returns: a slack that grew over bytes in
// use (the element would read shorter) or past the piece's size is reported. Unused bytes
// are kept zero, also where a moved piece takes spare room.
TEST_F(MaintenanceTest, CheckSeesADamagedSlackField) {
  const uint32_t a = Put(Bytes(100, 1));
  ASSERT_TRUE(Update(a, Bytes(96, 2)));  // 4 bytes of slack
  const uint32_t d = Put(Bytes(105, 3));
  Put(Bytes(100, 4));
  ASSERT_EQ(ffDeleteEl(reinterpret_cast<const int32_t*>(&d)), 1);  // the last piece moves, 5 more slack
  ASSERT_TRUE(Problems().empty());
  ffClose();
  const auto clean = storetest::ReadFile(path_);
  struct Case {
    const char* name;
    uint32_t slack;
    bool reported;
  } cases[] = {{"unchanged", 4, false}, {"one more", 5, true}, {"all of the piece", 100, true}, {"above the size", 101, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = clean;
    vaultrin::StoreU32(f.data() + vaultrin::kTableOffset + vaultrin::kSlotSize * a + 8, c.slack);
    storetest::WriteFile(path_, f);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_EQ(!Problems().empty(), c.reported);
    ffClose();
  }
}

// While the database is shared, the copy, the compacting copy and the whole-store check
// wait for a change in progress (a begin/end pair holds the database lock) and then see
// all of it.
TEST_F(MaintenanceTest, WholeFileOperationsWaitForAChangeInProgress) {
  ffSyncOn();
  const int32_t a = static_cast<int32_t>(Put(Bytes(100, 1)));
  Put(Bytes(50, 2));
  const std::string copy = (dir_ / "copy.qen").string();
  struct Op {
    const char* name;
    std::function<void()> run;
  } ops[] = {
      {"copy", [&] { int32_t r = -1; ffProMakeCopy(copy.c_str(), nullptr, &r); EXPECT_EQ(r, 0); }},
      {"defragment", [&] { int32_t r = -1; ffProDefragment2(copy.c_str(), nullptr, &r); EXPECT_EQ(r, 0); }},
      {"check", [&] { EXPECT_TRUE(storetest::Problems().empty()); }},
  };
  uint32_t seed = 10;
  for (auto& op : ops) {
    SCOPED_TRACE(op.name);
    const auto value = Bytes(300 + seed, seed);
    ++seed;
    ASSERT_EQ(ffUpdateElBegin(), 1);
    const int32_t n = static_cast<int32_t>(value.size());
    ffOutArr(value.data(), &n);
    std::atomic<bool> done{false};
    std::thread t([&] {
      op.run();
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done.load());
    ASSERT_EQ(ffUpdateElEnd(&a), 1);
    t.join();
    if (std::string(op.name) == "check") continue;
    ffClose();
    ASSERT_EQ(ffOpen(copy.c_str()), 1);
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(static_cast<uint32_t>(a), &got));
    EXPECT_EQ(got, value);
    ffClose();
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
  }
  ffSyncOff();
}

TEST_F(MaintenanceTest, DefragmentJoinsPiecesAndKeepsBytesAndNextId) {
  std::map<uint32_t, std::vector<uint8_t>> model;
  const uint32_t a = Put(Bytes(10, 1));
  model[Put(Bytes(25, 2))] = Bytes(25, 2);
  vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
  ASSERT_TRUE(Update(a, Bytes(30, 3)));
  ASSERT_TRUE(Update(a, model[a] = Bytes(60, 4)));  // three pieces
  const uint32_t p2 = Slot(a).next, p3 = Slot(p2).next;
  ASSERT_NE(p3, 0u);
  model[Put(Bytes(7, 5))] = Bytes(7, 5);
  const uint32_t next_id = storetest::NextId();

  const std::string target = (dir_ / "d.qen").string();
  g_percents.clear();
  g_cancel_at = -1;
  int32_t result = -1;
  ffProDefragment2(target.c_str(), &Progress, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_percents.size(), 2u * 256);
  EXPECT_EQ(g_percents.back(), 255 * 90 / 256 + 10);

  ASSERT_EQ(ffOpen(target.c_str()), 1);
  EXPECT_EQ(storetest::NextId(), next_id);
  EXPECT_EQ(Slot(a).next, 0u);
  EXPECT_EQ(Slot(a).size, 60u);
  EXPECT_TRUE(Slot(p2).empty());
  EXPECT_TRUE(Slot(p3).empty());
  for (const auto& [id, bytes] : model) {
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(id, &got));
    EXPECT_EQ(got, bytes);
  }
  EXPECT_TRUE(Problems().empty());
}

TEST_F(MaintenanceTest, DefragmentResults) {
  Put(Bytes(10, 1));
  const uint32_t b = Put(Bytes(20, 2));
  Put(Bytes(30, 3));
  const std::string target = (dir_ / "d.qen").string();
  int32_t result = -1;

  // Cancelled at the first call: head, info block and slot 0 only.
  g_percents.clear();
  g_cancel_at = 1;
  ffProDefragment2(target.c_str(), &Progress, &result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(storetest::ReadFile(target).size(), 4264u + 20);

  ffProDefragment2((dir_ / "missing" / "d.qen").string().c_str(), nullptr, &result);
  EXPECT_EQ(result, 1);
  ffProDefragment2(path_.c_str(), nullptr, &result);  // the open file itself is in use
  EXPECT_EQ(result, 1);

  // An unreadable element: the copy completes but says so, so the original is kept.
  const uint32_t addr = Slot(b).address;
  ffClose();
  auto f = storetest::ReadFile(path_);
  f[addr] ^= 0x40;  // its leading id
  storetest::WriteFile(path_, f);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  g_cancel_at = -1;
  ffProDefragment2(target.c_str(), nullptr, &result);
  EXPECT_EQ(result, 3);
  ASSERT_EQ(ffOpen(target.c_str()), 1);
  std::vector<uint8_t> got;
  ASSERT_TRUE(Get(1, &got));
  EXPECT_EQ(got, Bytes(10, 1));
  ASSERT_TRUE(Get(3, &got));
  EXPECT_EQ(got, Bytes(30, 3));
}

TEST_F(MaintenanceTest, PlainCopyReportsChunkStartsAndIsIdentical) {
  const size_t fill = 2'500'000 - 9393 - 8;
  Put(Bytes(fill, 1));
  ASSERT_EQ(storetest::FileSize(), 2'500'000u);
  const std::string target = (dir_ / "c.qen").string();
  g_percents.clear();
  g_cancel_at = 1;  // a cancel request is not looked at
  int32_t result = -1;
  ffProMakeCopy(target.c_str(), &Progress, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_percents, (std::vector<int32_t>{0, 40, 80}));
  ffClose();
  EXPECT_EQ(storetest::ReadFile(target), storetest::ReadFile(path_));
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  ffProMakeCopy((dir_ / "no" / "c.qen").string().c_str(), nullptr, &result);
  EXPECT_EQ(result, 1);
}

// A file opened only for reading holds no lock: a copy or a compacted copy named as that
// very file (its path, another spelling, a hard or a symbolic link) would empty it before
// reading it. It is refused, and the file stays whole.
TEST_F(MaintenanceTest, ACopyOverTheFileOpenForReadingIsRefusedAndTheFileStaysWhole) {
  Put(Bytes(3000, 1));
  Put(Bytes(50, 2));
  ffClose();
  const std::vector<uint8_t> before = storetest::ReadFile(path_);
  std::filesystem::create_directory(dir_ / "sub");
  const std::string hard = (dir_ / "hard.qen").string(), soft = (dir_ / "soft.qen").string();
  std::filesystem::create_hard_link(path_, hard);
  std::filesystem::create_symlink(path_, soft);
  const std::string respelt = (dir_ / "sub" / ".." / "t.qen").string();
  for (const bool defrag : {false, true}) {
    for (const std::string& target : {path_, respelt, hard, soft}) {
      SCOPED_TRACE((defrag ? "defrag onto " : "copy onto ") + target);
      ASSERT_EQ(ffOpenReadOnly(path_.c_str()), 1);
      int32_t result = -1;
      if (defrag)
        ffProDefragment2(target.c_str(), nullptr, &result);
      else
        ffProMakeCopy(target.c_str(), nullptr, &result);
      EXPECT_EQ(result, 1);
      std::vector<uint8_t> got;
      EXPECT_TRUE(Get(2, &got));
      EXPECT_EQ(got, Bytes(50, 2));
      ffClose();
      ASSERT_EQ(storetest::ReadFile(path_), before);
    }
  }
  // Another file is copied as ever.
  ASSERT_EQ(ffOpenReadOnly(path_.c_str()), 1);
  int32_t result = -1;
  ffProMakeCopy((dir_ / "c.qen").string().c_str(), nullptr, &result);
  EXPECT_EQ(result, 0);
  ffClose();
  EXPECT_EQ(storetest::ReadFile((dir_ / "c.qen").string()), before);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
}

TEST_F(MaintenanceTest, BookkeepingReaders) {
  // A first piece with fewer than four bytes: the type word continues in the next piece.
  const uint32_t a = Put({0x11, 0x22});
  Put(Bytes(50, 1));
  vaultrin::testing::SetGrowthInPieces(true);  // chains, as older builds grew elements
  ASSERT_TRUE(Update(a, {0x01, 0x00, 0x00, 0x50, 0x77}));
  ASSERT_NE(Slot(a).next, 0u);
  const int32_t ia = static_cast<int32_t>(a);
  int32_t type = 0;
  EXPECT_EQ(ffProGetElType(&ia, &type), 1);
  EXPECT_EQ(type, 0x50000001);
  const int32_t cont = static_cast<int32_t>(Slot(a).next);
  EXPECT_EQ(ffProGetElType(&cont, &type), 0);
  EXPECT_EQ(type, 0);
  const int32_t beyond = 99999;
  EXPECT_EQ(ffProGetElType(&beyond, &type), 0);

  int32_t size, slack, prev, next, addr;
  EXPECT_EQ(ffProGetLayoutEl(&cont, &size, &slack, &prev, &next, &addr), 1);
  EXPECT_EQ(prev, ia);
  EXPECT_EQ(size, 2);  // the old first piece's place
  EXPECT_EQ(ffProGetLayoutEl(&beyond, &size, &slack, &prev, &next, &addr), 0);
  EXPECT_EQ(addr, 0);

  uint32_t fs = 0;
  EXPECT_EQ(ffProGetFileSize(&fs), fs);
  EXPECT_EQ(fs, storetest::FileSize());
  int32_t n = 0;
  EXPECT_EQ(ffProGetElN(&n), 1);
  EXPECT_EQ(n, static_cast<int32_t>(storetest::NextId()));
}

}  // namespace
