// Power cuts through the redo log: each operation reaches the device with one flush of the
// log, the database file waits for a checkpoint or the close, and a cut at every write of
// either file opens with every operation reported done and nothing of one that was not.
#include "crash_fixture.h"
#include "platform/os/fault_file.h"

namespace {


// The open file passes the check and holds m.
void ExpectHolds(const Model& m) {
  const auto problems = storetest::Problems();
  EXPECT_TRUE(problems.empty() || problems[0].empty()) << problems[0];
  EXPECT_TRUE(ReadAll() == m);
}

// The files on the device now (what was flushed of each), as they would be after a power cut.
Image Flushed(const Sim& sim, const std::string& path) {
  const auto synced = [](size_t, const Sim::Op&) { return false; };
  return {sim.Image(path, synced), 0, "synced only", true, sim.Image(path + "-redo", synced)};
}

// The image, written to copy and opened on its own, passes the check and holds m.
void ExpectImageHolds(const std::string& copy, const Image& image, const Model& m) {
  WriteImage(copy, image);
  ASSERT_EQ(ffOpen(copy.c_str()), 1);
  ExpectHolds(m);
  ffClose();
}

// Through the redo log (full mode, the default): each user operation reaches the device with
// one flush, of the log, whatever it changes, and is on the device then: the two files as
// flushed open with its new state. The database file itself waits for a checkpoint or close.
TEST_F(CrashTest, ThroughTheRedoLogEachOperationIsOneFlush) {
  struct Case {
    const char* name;
    std::function<void()> setup;  // before the operation, not counted
    std::function<bool()> change;
  };
  std::vector<int32_t> doomed;
  const Case cases[] = {
      {"a new element", nullptr, [] { return Put(Bytes(300, 951)) != 0; }},
      {"a new element filed in a list, as one operation", nullptr,
       [this] {
         ffBeginChanges();
         const uint32_t made = Put(Bytes(170, 952));
         std::vector<uint8_t> list;
         bool ok = made != 0 && Get(room_, &list);
         list.resize(list.size() + 4);
         vaultrin::StoreU32(list.data() + list.size() - 4, made);
         ok = ok && Update(room_, list);
         return ffEndChanges() == 1 && ok;
       }},
      {"records moved: rewritten in place, longer and shorter, with their lists, as one operation", nullptr,
       [this] {
         ffBeginChanges();
         bool ok = true;
         for (uint32_t id : {9u, 18u, 27u, 36u}) ok = ok && Tweak(id, 0, 4, 0x33);
         ok = ok && Update(2, Bytes(900, 953)) && Update(30, Bytes(20, 954)) && Update(list_, Bytes(60, 1));
         return ffEndChanges() == 1 && ok;
       }},
      {"500 elements removed in one batch",
       [&doomed] {
         doomed.clear();
         ffBeginChanges();
         for (uint32_t i = 0; i < 600; ++i) doomed.push_back(static_cast<int32_t>(Put(Bytes(40 + i % 90, 960 + i))));
         ASSERT_EQ(ffEndChanges(), 1);
         // Every sixth of them stays: the removals lie spread among kept elements.
         std::vector<int32_t> spread;
         for (size_t i = 0; i < doomed.size(); ++i)
           if (i % 6 != 5) spread.push_back(doomed[i]);
         doomed = spread;
       },
       [&doomed] {
         int32_t n = static_cast<int32_t>(doomed.size());
         std::vector<int32_t> results(doomed.size());
         return ffDeleteEls(doomed.data(), &n, results.data()) == 1;
       }},
      {"elements removed one by one, as one operation", nullptr,
       [] {
         ffBeginChanges();
         bool ok = true;
         for (int32_t id : {3, 12, 21, 50}) ok = ok && ffDeleteEl(&id) == 1;
         return ffEndChanges() == 1 && ok;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    OpenFullAndMarked(sim);
    if (c.setup) c.setup();
    const int64_t before = sim.syncs();
    const uint64_t counted = vaultrin::testing::Flushes();
    const size_t db_pending = sim.Pending(path_);
    ASSERT_TRUE(c.change());
    EXPECT_EQ(sim.syncs() - before, 1);
    EXPECT_EQ(vaultrin::testing::Flushes() - counted, 1u);  // as the store counts them too
    EXPECT_GE(sim.Pending(path_), db_pending);  // the database file was not flushed
    const Model after = ReadAll();
    const Image image = Flushed(sim, path_);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    EXPECT_FALSE(std::filesystem::exists(path_ + "-redo"));  // closed: the log went
    ExpectImageHolds((dir_ / "cut.qen").string(), image, after);
  }
}

// A change that grows the redo log past its bound is still one flush: the log starts afresh
// before the change after it (the file's flush and the log's, with that change's own: three),
// and when the file is closed first, its end flushes the file once, then the mark is cleared
// (unflushed): one, and no round of the log begun for nothing. (The checkpoint followed the
// change that grew the log at once: three flushes for it, then two more at closing.)
TEST_F(CrashTest, AChangeThatFillsTheRedoLogIsOneFlushAndTheCheckpointWaitsForTheNext) {
  vaultrin::testing::SetRedoLimits(4096, 0);
  struct Case {
    const char* name;
    std::function<void()> next;
    int64_t next_flushes;
    bool closes;
  };
  const Case cases[] = {
      {"closed next", [] { ffClose(); }, 1, true},
      {"changed next", [this] { ASSERT_TRUE(Tweak(18, 0, 4, 0x27)); }, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    const int64_t before = OpenFullAndMarked(sim);
    ASSERT_LT(vaultrin::testing::RedoLogEnd(), 4096u);
    ASSERT_NE(Put(Bytes(6000, 941)), 0u);
    EXPECT_EQ(sim.syncs() - before, 1);
    const Model filled = ReadAll();
    const int64_t at_next = sim.syncs();
    c.next();
    EXPECT_EQ(sim.syncs() - at_next, c.next_flushes);
    // Reported done: the files as flushed hold it.
    const Model after = c.closes ? filled : ReadAll();
    const Image image = Flushed(sim, path_);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    ExpectImageHolds((dir_ / "cut.qen").string(), image, after);
  }
}

// Between checkpoints the database file is not written, at every sync setting: each
// operation is one flush of the log in full mode and none otherwise, and what they changed
// reads from the log. The checkpoint writes the operations' places into the file once each, in
// order (a value rewritten by every one of them is written once), and a cut at any of its
// writes, of either file, holds every operation (normal: the log's units go onto the device
// first, then the file, then the log's new head; off: a killed program's files do).
TEST_F(CrashTest, OperationsReachTheDatabaseFileOnlyAtTheCheckpointEachPlaceOnce) {
  struct Case {
    const char* name;
    int32_t mode;
    int64_t flushes_each;  // of an operation
    int64_t checkpoint_flushes;
    bool power_cuts;  // or only what a killed program leaves
  };
  const Case cases[] = {
      {"full", 2, 1, 2, true},
      {"normal", 1, 0, 3, true},
      {"off", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vaultrin::testing::SetRedoLimits(8192, 0);
    Sim sim(qen::os::DefaultFileSystem());
    OpenFullAndMarked(sim);
    ffSetSyncMode(&c.mode);
    size_t db_writes = 0;
    sim.OnWrite([&](const std::string& p) { db_writes += p == path_ ? 1 : 0; });
    constexpr int kOperations = 24;
    const int64_t syncs = sim.syncs();
    for (int k = 0; k < kOperations; ++k) {
      // The same two values each time, a byte more of them changed.
      ASSERT_TRUE(Tweak(18, static_cast<size_t>(k), 1, 0x5A));
      ASSERT_TRUE(Tweak(27, static_cast<size_t>(k), 1, 0x3C));
    }
    EXPECT_EQ(sim.syncs() - syncs, 2 * kOperations * c.flushes_each);
    EXPECT_EQ(db_writes, 0u);
    ASSERT_LT(vaultrin::testing::RedoLogEnd(), 8192u);
    // Past the log's bound: the operation after it starts with the checkpoint.
    ASSERT_NE(Put(Bytes(9000, 945)), 0u);
    const Model after = ReadAll();
    std::vector<Image> images;
    size_t point = 0;
    Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
    const int64_t at_checkpoint = sim.syncs();
    ASSERT_TRUE(Tweak(36, 0, 4, 0x21));
    sim.OnWrite(nullptr);
    EXPECT_EQ(sim.syncs() - at_checkpoint, c.checkpoint_flushes + c.flushes_each);
    const Model last = ReadAll();
    // The two values and the new element's place, table and counts: a few writes, not one per
    // operation.
    EXPECT_LT(point, static_cast<size_t>(kOperations));
    EXPECT_GT(point, 0u);
    const Image image = Flushed(sim, path_);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    if (!c.power_cuts) {
      std::erase_if(images, [](const Image& im) {
        return std::strcmp(im.kept, "every write") != 0 && std::strcmp(im.kept, "a process killed within its last write") != 0;
      });
    }
    ASSERT_FALSE(images.empty());
    // Every cut of the checkpoint and of the operation after it holds every operation before
    // it, and that one whole or not at all.
    EXPECT_EQ(EachImage(images, "", [&](Model& m, const Image&) { return m == after || m == last; }), 0u);
    if (c.mode == 2) ExpectImageHolds((dir_ / "cut.qen").string(), image, last);
  }
}

// Before the file's own bytes are read (a copy, an upload), the operations the log holds are
// written back into it: every cut of that holds them all, and afterwards the file on the
// device alone, with no log beside it, opens clean with them, as does a raw copy of it read
// from the disk. With nothing new in the log, a second write-back flushes nothing.
TEST_F(CrashTest, WritingBackBeforeTheFileIsReadHoldsEveryOperationAtEveryCutAndAlone) {
  Sim sim(qen::os::DefaultFileSystem());
  OpenFullAndMarked(sim);
  ASSERT_TRUE(Tweak(18, 2, 3, 0x5A));
  ASSERT_NE(Put(Bytes(2500, 946)), 0u);
  int32_t gone = 22;
  ASSERT_EQ(ffDeleteEl(&gone), 1);
  const Model after = ReadAll();
  const std::string copy = (dir_ / "copy.qen").string();
  const std::string alone = (dir_ / "alone.qen").string();
  // The file on the disk lags: on its own it does not hold the operations.
  storetest::WriteFile(alone, storetest::ReadFile(path_));
  std::vector<Image> images;
  size_t point = 0;
  Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
  ASSERT_EQ(ffWriteBack(), 1);
  sim.OnWrite(nullptr);
  EXPECT_GT(point, 0u);
  const int64_t syncs = sim.syncs();
  ASSERT_EQ(ffWriteBack(), 1);
  EXPECT_EQ(sim.syncs(), syncs);
  Image image = Flushed(sim, path_);
  image.log.clear();
  storetest::WriteFile(copy, storetest::ReadFile(path_));
  ffClose();
  vaultrin::testing::SetFileSystem(nullptr);
  int32_t off = 0;
  ffSetSyncMode(&off);
  ASSERT_EQ(ffOpen(alone.c_str()), 1);
  EXPECT_NE(ReadAll(), after) << "the file on the disk held the operations before the write-back";
  ffClose();
  EXPECT_EQ(EachImage(images, "", [&](Model& m, const Image&) { return m == after; }), 0u);
  ExpectImageHolds((dir_ / "cut.qen").string(), image, after);
  ASSERT_EQ(ffOpen(copy.c_str()), 1);
  ExpectHolds(after);
  ffClose();
}

// A log that one large change made long is cut back at the checkpoint to what a round of it
// fills, not to its header: the round after it writes over the bytes the file keeps and never
// lengthens it again (each lengthening lays zeros ahead, flushed with the next commit). What
// the kept tail holds (the large change's frames, of the round before) is never redone: the
// large element removed since stays removed after a cut.
TEST_F(CrashTest, ALogOneLargeChangeMadeLongKeepsARoundsLengthAndItsOldFramesAreNotRedone) {
  constexpr uint64_t kRound = 512 * 1024;
  vaultrin::testing::SetRedoLimits(kRound, 0);
  Sim sim(qen::os::DefaultFileSystem());
  OpenFullAndMarked(sim);
  // A new element goes into new room of the file directly; rewritten where it lies, its
  // bytes go through the log.
  const uint32_t large = Put(Bytes(1500000, 943));
  ASSERT_NE(large, 0u);
  ASSERT_TRUE(Update(large, Bytes(1500000, 945)));
  ASSERT_EQ(storetest::Slot(large).size, 1500000u);  // rewritten in its place
  const std::string log = path_ + "-redo";
  const uint64_t long_log = std::filesystem::file_size(log);
  ASSERT_GT(long_log, 1500000u);
  // The checkpoint before this change starts the round afresh; then more changes in it,
  // hundreds of kilobytes of them, the large element removed among them.
  ASSERT_TRUE(Tweak(18, 0, 4, 0x5A));
  const uint64_t kept = std::filesystem::file_size(log);
  EXPECT_LT(kept, long_log);
  EXPECT_GT(kept, kRound);
  int32_t gone = static_cast<int32_t>(large);
  ASSERT_EQ(ffDeleteEl(&gone), 1);
  for (uint32_t k = 0; k < 4; ++k) ASSERT_NE(Put(Bytes(100000, 944 + k)), 0u);
  ASSERT_GT(vaultrin::testing::RedoLogEnd(), 400000u);  // still the same round
  EXPECT_EQ(std::filesystem::file_size(log), kept);
  const Model after = ReadAll();
  const Image image = Flushed(sim, path_);
  ffClose();
  vaultrin::testing::SetFileSystem(nullptr);
  ExpectImageHolds((dir_ / "cut.qen").string(), image, after);
}

// Batches of new elements, each an operation with a list that names them (as an import files a
// batch of records in its folder): their bytes go once into new room of the database file,
// outside the redo log, and the file is flushed before the commit that names them. At every
// cut (power cuts of either file, a process killed within a write, torn sectors) the file
// holds the batches up to some batch whole and nothing of the later ones, the list as that
// batch left it; a batch reported done (full mode) is there. A reader without the right to
// write reads the same state from the file and its log. Runs: every batch in one round of
// the log (a commit's length lies below the next batch's bytes in the file), a round per
// batch or so, the normal sync setting, and short rounds where only the first batch goes
// into new room and the later ones through the log (as over an unused tail), which makes the
// log long enough to be cut back when its next round starts.
TEST_F(CrashTest, BatchesWrittenOnceIntoNewRoomAreWholeOrAbsentAtEveryCut) {
  constexpr size_t kBatches = 3, kPerBatch = 40;
  struct Run {
    const char* name;
    int32_t mode;
    uint64_t round;  // the log's bound (0: the usual)
    bool later_fresh;  // the batches after the first go into new room too
  };
  for (const Run& run : {Run{"one round", 2, 0, true}, Run{"short rounds", 2, 64 * 1024, true},
                         Run{"normal", 1, 0, true}, Run{"later batches through the log", 2, 64 * 1024, false}}) {
    SCOPED_TRACE(run.name);
    vaultrin::testing::SetRedoLimits(run.round, 0);
    std::vector<std::vector<std::vector<uint8_t>>> batches(kBatches);
    for (size_t b = 0; b < kBatches; ++b)
      for (size_t k = 0; k < kPerBatch; ++k)
        batches[b].push_back(Bytes(9000 + 37 * k, static_cast<uint32_t>(3000 + b * 100 + k)));
    std::vector<std::vector<uint32_t>> made(kBatches);
    std::vector<std::vector<uint8_t>> lists(kBatches + 1);  // the list after b batches
    lists[0] = before_.at(list_);
    storetest::WriteFile(path_, base_);
    Sim sim(qen::os::DefaultFileSystem());
    vaultrin::testing::SetFileSystem(&sim);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    int32_t mode = run.mode;
    ffSetSyncMode(&mode);
    std::vector<Image> images;
    size_t point = 0;
    Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
    std::vector<size_t> done_at(kBatches, SIZE_MAX);  // images taken after the batch was reported done
    for (size_t b = 0; b < kBatches; ++b) {
      ffBeginChanges();
      bool all = false;
      made[b] = storetest::PutMany(batches[b], -1, &all);
      ASSERT_TRUE(all);
      lists[b + 1] = lists[b];
      for (uint32_t id : made[b])
        for (int k = 0; k < 4; ++k) lists[b + 1].push_back(static_cast<uint8_t>(id >> (8 * k)));
      ASSERT_TRUE(Update(list_, lists[b + 1]));
      ASSERT_EQ(ffEndChanges(), 1);
      done_at[b] = images.size();
      // The batch's bytes went into the database file, not into the log.
      if (b == 0 || run.later_fresh) {
        EXPECT_LT(vaultrin::testing::RedoLogEnd(), uint64_t{kPerBatch * 9000 / 4});
      }
      vaultrin::testing::SetFreshRoom(run.later_fresh);
    }
    vaultrin::testing::SetFreshRoom(true);
    sim.OnWrite(nullptr);
    const auto synced = [](size_t, const Sim::Op&) { return false; };
    images.push_back({sim.Image(path_, synced), point, "synced only", true, sim.Image(path_ + "-redo", synced)});
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);

    const std::string copy = (dir_ / "cut.qen").string();
    int32_t off = 0;
    ffSetSyncMode(&off);
    size_t bad = 0;
    for (size_t i = 0; i < images.size(); ++i) {
      const Image& im = images[i];
      std::string why;
      // The batches the state holds, from what it holds; "" when it is no such state.
      const auto batches_held = [&](const Model& m, size_t* held) -> std::string {
        *held = 0;
        while (*held < kBatches && m.count(made[*held][0])) ++*held;
        Model want = before_;
        want[list_] = lists[*held];
        for (size_t b = 0; b < *held; ++b)
          for (size_t k = 0; k < kPerBatch; ++k) want[made[b][k]] = batches[b][k];
        return m == want ? "" : "holds a part of a batch, or a list that does not match its batches";
      };
      WriteImage(copy, im);
      size_t read_only_held = SIZE_MAX;
      if (ffOpenReadOnly(copy.c_str()) != 1) {
        why = "does not open for reading";
      } else {
        why = batches_held(ReadAll(), &read_only_held);
        if (!why.empty()) why = "for reading: " + why;
      }
      ffClose();
      if (why.empty()) {
        WriteImage(copy, im);
        size_t held = 0;
        if (ffOpen(copy.c_str()) != 1) {
          why = "does not open";
        } else {
          const auto problems = storetest::Problems();
          if (!problems.empty() && !problems[0].empty()) why = "check: " + problems[0];
          if (why.empty()) why = batches_held(ReadAll(), &held);
          if (why.empty() && held != read_only_held) why = "a reader saw another state than the opening left";
          for (size_t b = 0; why.empty() && b < kBatches; ++b)
            if (run.mode == 2 && i >= done_at[b] && held <= b) why = "a batch reported done is missing";
        }
        ffClose();
      }
      if (!why.empty() && ++bad <= 3) ADD_FAILURE() << why << " at write " << im.write_point << ", " << im.kept;
    }
    EXPECT_EQ(bad, 0u);
  }
  vaultrin::testing::SetRedoLimits(0, 0);
}

// A session cut short after two committed operations (the database file on the device as
// before them, the log holding both): opening the file redoes them, and an opening cut at any
// write of that redo (either file, any of the cuts) leaves the log to redo them again; a
// reader sees them without writing either file. A log
// beside another file, beside this file once it was closed, or with its head damaged is never
// applied: the file opens with its own state, says so, and the log is left as it is. A frame
// damaged in the body ends the log there: the operation before it is redone, the one after
// it is not.
TEST_F(CrashTest, AnOpeningRedoesTheLogsCommittedOperationsAndNoOtherLog) {
  Sim sim(qen::os::DefaultFileSystem());
  OpenFullAndMarked(sim);
  ASSERT_TRUE(Update(4, Bytes(2600, 901)));
  const Model first = ReadAll();
  const size_t first_end = vaultrin::testing::RedoLogEnd();
  ASSERT_GT(first_end, vaultrin::kRedoHeaderSize);
  int32_t gone = 30;
  ASSERT_EQ(ffDeleteEl(&gone), 1);
  ASSERT_TRUE(Put(Bytes(4000, 902)) != 0);
  const Model after = ReadAll();
  const Image crashed = Flushed(sim, path_);
  ffClose();
  vaultrin::testing::SetFileSystem(nullptr);
  ASSERT_GT(crashed.log.size(), first_end + 40);
  const std::string copy = (dir_ / "cut.qen").string();
  int32_t off = 0;
  ffSetSyncMode(&off);
  // The database file alone: what the log has not yet put into it reads as before.
  {
    Image alone = crashed;
    alone.log.clear();
    WriteImage(copy, alone);
    ASSERT_EQ(ffOpen(copy.c_str()), 1);
    EXPECT_FALSE(ReadAll() == after);
    ffClose();
  }
  // Opened for reading only: the log's operations are read from it, and neither file changes.
  {
    WriteImage(copy, crashed);
    ASSERT_EQ(ffOpenReadOnly(copy.c_str()), 1);
    ExpectHolds(after);
    ffClose();
    EXPECT_EQ(storetest::ReadFile(copy), crashed.bytes);
    EXPECT_EQ(storetest::ReadFile(copy + "-redo"), crashed.log);
  }
  // The redo, cut at every write.
  {
    WriteImage(path_, crashed);
    Sim replay(qen::os::DefaultFileSystem());
    std::vector<Image> images;
    size_t point = 0;
    Watch(replay, vaultrin::kTableOffset + vaultrin::kSlotSize * 256, &images, &point);
    vaultrin::testing::SetFileSystem(&replay);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    replay.OnWrite(nullptr);
    EXPECT_TRUE(ReadAll() == after);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    ASSERT_GT(images.size(), 10u);
    for (Image& im : images) im.reported_done = true;
    EXPECT_EQ(Bad(images, after, true), 0u);
  }
  struct Case {
    const char* name;
    std::function<void(Image*)> spoil;
    const Model* holds;
    bool warned;
  };
  const uint64_t mark_at = vaultrin::kInfoOffset + 4ull * vaultrin::kChangesOpenWord;
  const Case cases[] = {
      {"the log as it is", [](Image*) {}, &after, false},
      {"beside another file", [this](Image* im) { im->bytes = base_; }, &before_, true},
      {"beside this file once closed", [&](Image* im) { vaultrin::StoreU32(im->bytes.data() + mark_at, 0); }, &before_,
       true},
      {"its head damaged", [](Image* im) { im->log[20] ^= 0x10; }, &before_, true},
      {"a frame of the second operation damaged", [&](Image* im) { im->log[first_end + 40] ^= 0x10; }, &first, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image im = crashed;
    c.spoil(&im);
    WriteImage(copy, im);
    msgs_->boxes.clear();
    ASSERT_EQ(ffOpen(copy.c_str()), 1);
    ExpectHolds(*c.holds);
    EXPECT_EQ(msgs_->Saw("not this database's redo log"), c.warned);
    ffClose();
    if (c.warned) {
      EXPECT_EQ(storetest::ReadFile(copy + "-redo"), im.log);  // left as it is
    }
  }
}

// A log that is checkpointed before every operation (after a small one that precedes each
// change here), and units committed where they stand every few kilobytes (a large change; in
// normal mode such a unit leaves the log, goes into the file with the units before it, and
// writes the rest of the change into the file in order; the next operation comes back to the
// log): every cut of either file, in the checkpoints too, is old or new, and (full) a change
// reported done is on the device.
TEST_F(CrashTest, CheckpointsAndLargeUnitsAreOldOrNewAtEveryCut) {
  vaultrin::testing::SetRedoLimits(1, 2048);
  struct Case {
    const char* name;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"a multi-piece element grows", [] { return Update(4, Bytes(2600, 901)); }},
      {"the large element grows", [this] { return Update(big_, Bytes(61000, 906)); }},
      // Large enough to go to the log file at once rather than through memory.
      {"the large element grows to 300,000 bytes", [this] { return Update(big_, Bytes(300000, 907)); }},
      {"the large element goes", [this] {
         int32_t id = static_cast<int32_t>(big_);
         return ffDeleteEl(&id) == 1;
       }},
      {"elements removed in one batch", [] {
         int32_t ids[] = {2, 9, 17, 33, 41}, n = 5, results[5];
         return ffDeleteEls(ids, &n, results) == 1;
       }},
      {"a user's operation: a large change, then small ones", [this] {
         ffBeginChanges();
         int32_t gone = 30;
         const bool ok = Update(big_, Bytes(61000, 908)) && Tweak(18, 0, 4, 0x27) && ffDeleteEl(&gone) == 1;
         return ffEndChanges() == 1 && ok;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t mode : {1, 2}) {
      SCOPED_TRACE(mode);
      Model after;
      uint64_t logged_before = 0;
      const auto images = Cut(mode, [&] {
        if (!Tweak(3, 0, 1, 1)) return false;
        logged_before = vaultrin::testing::RedoLogEnd();
        return c.change();
      }, &after);
      EXPECT_GT(logged_before, vaultrin::kRedoHeaderSize);  // the change starts with a checkpoint
      EXPECT_EQ(Bad(images, after, mode == 2), 0u);
    }
  }
}

// A change whose bytes pass the memory the log keeps (here a few hundred bytes): its earlier
// bytes lie in the log file alone, its own reads take them from there (an element rewritten
// twice, slots written again), and the checkpoint that begins the next operation writes them
// into the file a window of the log at a time. Every cut of either file is old or new, and
// (full) a change reported done is on the device.
TEST_F(CrashTest, AChangePastTheLogsMemoryIsOldOrNewAtEveryCut) {
  vaultrin::testing::SetRedoLimits(1, 0);  // a checkpoint before every operation
  vaultrin::testing::SetRedoMemory(300);
  struct Case {
    const char* name;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"a user's operation of many changes, some of the same elements", [] {
         ffBeginChanges();
         int32_t gone = 30;
         const bool ok = Update(4, Bytes(2600, 961)) && Tweak(18, 0, 4, 0x33) && Update(20, Bytes(900, 962)) &&
                         Put(Bytes(1800, 963)) != 0 && Update(4, Bytes(2500, 964)) && Tweak(18, 2, 4, 0x34) &&
                         ffDeleteEl(&gone) == 1;
         return ffEndChanges() == 1 && ok;
       }},
      {"elements removed in one batch", [] {
         int32_t ids[] = {2, 9, 17, 33, 41, 45, 50, 52}, n = 8, results[8];
         return ffDeleteEls(ids, &n, results) == 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t mode : {1, 2}) {
      SCOPED_TRACE(mode);
      Model after;
      uint64_t logged = 0;
      const auto images = Cut(mode, [&] {
        if (!c.change()) return false;
        logged = vaultrin::testing::RedoLogEnd();
        // The next operation begins with the checkpoint that writes the change back.
        return Tweak(3, 0, 1, 2);
      }, &after);
      EXPECT_GT(logged, 4 * 300u);  // the change passed the memory
      EXPECT_EQ(Bad(images, after, mode == 2), 0u);
    }
  }
}

// A large write over bytes the file holds goes into the log only where it changes them: a
// run of slots of which every twentieth changed (removals spread over a table, their slots
// joined into one write as a batch joins them when it writes to the file), on either side of
// the size from which this holds. Batch removals through the log write the changed slots
// alone, so the log holds about the changed slots whatever the spread. Every cut of either
// file is old or new, and a change reported done is on the device.
TEST_F(CrashTest, ALargeWriteIsLoggedOnlyWhereItChangesTheFile) {
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  std::vector<int32_t> made;
  for (uint32_t i = 0; i < 600; ++i) made.push_back(static_cast<int32_t>(Put(Bytes(40 + i % 30, 960 + i))));
  ASSERT_EQ(std::count(made.begin(), made.end(), 0), 0);
  TakeBase();
  // Every twentieth of `span` elements removed in one batch: their slots lie in one run.
  auto spread = [&made](size_t span) {
    return [&made, span] {
      std::vector<int32_t> ids;
      for (size_t i = 0; i < span; i += 20) ids.push_back(made[i]);
      int32_t n = static_cast<int32_t>(ids.size());
      std::vector<int32_t> results(ids.size());
      return ffDeleteEls(ids.data(), &n, results.data()) == 1;
    };
  };
  struct Case {
    const char* name;
    std::function<bool()> change;
    size_t written;     // bytes of the run over bytes the file holds (about)
    bool fewer;         // the log holds fewer of them
    uint64_t join_gap;  // unchanged bytes the batch joins across in the log (0: as it does)
  };
  const Case cases[] = {
      {"a run of 3,600 bytes of slots, every twentieth slot changed", spread(180), 180 * vaultrin::kSlotSize, false, 4096},
      {"a run of 12,000 bytes of slots, every twentieth slot changed", spread(600), 600 * vaultrin::kSlotSize, true, 4096},
      {"3,600 bytes of slots, every twentieth changed, each written alone", spread(180), 180 * vaultrin::kSlotSize, true, 0},
      {"12,000 bytes of slots, every twentieth changed, each written alone", spread(600), 600 * vaultrin::kSlotSize, true, 0},
  };
  struct Restore {
    ~Restore() { vaultrin::testing::SetLoggedJoinGap(0); }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vaultrin::testing::SetLoggedJoinGap(c.join_gap);
    Model after;
    uint64_t logged = 0;
    const auto images = Cut(2, [&] {
      const bool ok = c.change();
      logged = vaultrin::testing::RedoLogEnd();
      return ok;
    }, &after);
    EXPECT_EQ(Bad(images, after, true), 0u);
    EXPECT_NE(after, before_);
    // The log holds the change's other writes as well (the pieces that fill the holes, the
    // count): logged whole, the run alone would make it longer than the run.
    if (c.fewer) {
      EXPECT_LT(logged, c.written);
    } else {
      EXPECT_GT(logged, c.written);
    }
  }
}

// Closing in full mode, cut at every write of either file (the log's end, the unused tail cut,
// the mark cleared): every change was reported done, and each cut holds them all.
TEST_F(CrashTest, ClosingIsOnTheDeviceAtEveryCut) {
  vaultrin::testing::SetTailLimit(size_t{1} << 20);  // the removal's tail waits for the close
  struct Case {
    const char* name;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"after a change that leaves an unused tail", [this] {
         int32_t id = static_cast<int32_t>(continued_);
         return Update(big_, Bytes(61000, 931)) && ffDeleteEl(&id) == 1;
       }},
      {"after changes that leave none", [] { return Tweak(2, 1, 4, 0x44) && Put(Bytes(300, 933)) != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(qen::os::DefaultFileSystem());
    OpenFullOn(sim);
    ASSERT_TRUE(c.change());
    const Model after = ReadAll();
    std::vector<Image> images;
    size_t point = 0;
    Watch(sim, vaultrin::kTableOffset + vaultrin::kSlotSize * storetest::SlotCount(), &images, &point);
    const uint64_t used = storetest::FileSize();
    ffClose();
    sim.OnWrite(nullptr);
    // Closed, the file ends where its last piece does (the log's units go into it with the
    // tail cut, at close or at a checkpoint before it).
    EXPECT_EQ(std::filesystem::file_size(path_), used);
    images.push_back(Flushed(sim, path_));
    vaultrin::testing::SetFileSystem(nullptr);
    for (Image& im : images) im.reported_done = true;
    EXPECT_GT(images.size(), 1u);
    EXPECT_EQ(Bad(images, after, true), 0u);
  }
  vaultrin::testing::SetTailLimit(vaultrin::kDefaultTailLimit);
}

// A file closed cleanly has no log, and holds the same bytes as the same changes written in
// order without one leave: earlier builds read it as any other.
TEST_F(CrashTest, AFileClosedCleanlyHasNoLogAndTheBytesOfTheRoadInOrder) {
  for (int32_t mode : {2, 1, 0}) {
  SCOPED_TRACE(mode);
  std::vector<uint8_t> files[2];
  for (const bool logged : {true, false}) {
    vaultrin::testing::SetRedoLog(logged);
    storetest::WriteFile(path_, base_);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    ffSetSyncMode(&mode);
    ASSERT_TRUE(Update(4, Bytes(2600, 901)));
    ASSERT_TRUE(Tweak(18, AcrossASector(18, 4), 4, 0x71));
    ffBeginChanges();
    const uint32_t made = Put(Bytes(170, 913));
    ASSERT_NE(made, 0u);
    ASSERT_TRUE(Update(30, Bytes(20, 954)));
    ASSERT_EQ(ffEndChanges(), 1);
    int32_t ids[] = {9, 33, 41}, n = 3, results[3];
    ASSERT_EQ(ffDeleteEls(ids, &n, results), 1);
    EXPECT_EQ(std::filesystem::exists(path_ + "-redo"), logged);
    ffClose();
    EXPECT_FALSE(std::filesystem::exists(path_ + "-redo"));
    files[logged ? 0 : 1] = storetest::ReadFile(path_);
  }
  EXPECT_TRUE(files[0] == files[1]);
  EXPECT_EQ(vaultrin::LoadU32(files[0].data() + vaultrin::kInfoOffset + 4 * vaultrin::kChangesOpenWord), 0u);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_TRUE(storetest::Problems().empty());
  ffClose();
  }
}

}  // namespace

// The log's record of which bytes each write replaced: writes that lie inside, across the start
// or end of, exactly over, next to or around earlier ones, within one operation and over the
// operations committed before it, some of them cut back. After every write and every commit
// the file reads as a plain copy changed the same way, and the checkpoint leaves the database
// file holding the same bytes.
TEST(RedoRangesTest, OverlappingWritesReadAsTheLastOneAndReachTheFileSo) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("redo_ranges_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "ranges.bin").string();
  constexpr size_t kSize = 8192;
  std::vector<uint8_t> model(kSize);
  for (size_t i = 0; i < kSize; ++i) model[i] = static_cast<uint8_t>(i * 7 + 3);
  qen::os::FileSystem* real = qen::os::DefaultFileSystem();
  std::unique_ptr<qen::os::File> db;
  ASSERT_TRUE(real->Open(path, qen::os::OpenMode::kCreate, &db).ok());
  ASSERT_TRUE(db->WriteAt(0, model.data(), kSize).ok());
  vaultrin::RedoFile file(std::move(db), real, path + "-redo");
  ASSERT_TRUE(file.Start(0x1234).ok());
  file.SetFlushing(vaultrin::RedoFile::Flushing::kNever);

  struct Write {
    uint64_t at;
    size_t n;
  };
  // Each operation's writes, in order; the bytes of each are new (a counter).
  const std::vector<std::vector<Write>> table = {
      {{100, 50}, {300, 20}, {500, 40}},                 // apart
      {{110, 10}},                                       // inside a committed one
      {{90, 20}, {140, 30}, {290, 240}},                 // across its start, its end, around two
      {{100, 50}, {100, 50}, {150, 10}, {160, 10}},      // exactly over, then next to it
      {{1000, 100}, {1020, 10}, {1010, 50}, {995, 110}}, // within the operation itself
      {{1, 8000}},                                       // over all of them, logged where it changes
      {{4000, 30}, {4010, 5}, {3990, 60}, {7990, 300}},  // and again, the last past the end
      {{6000, 16}, {6100, 8}},                           // places each operation below writes again,
      {{6000, 16}},                                      //   exactly over a committed one,
      {{6100, 8}, {6000, 16}, {6000, 16}, {6050, 4}},    //   twice in one operation, beside a new one
      {{6000, 8}, {6100, 8}},                            //   over its first half, exactly over
  };
  uint8_t next = 1;
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    uint64_t size = 0;
    ASSERT_TRUE(file.Size(&size).ok());
    ASSERT_EQ(size, model.size());
    std::vector<uint8_t> got(model.size());
    ASSERT_TRUE(file.ReadAt(0, got.data(), got.size()).ok());
    ASSERT_EQ(got, model);
  };
  auto write = [&](const Write& w) {
    std::vector<uint8_t> bytes(w.n);
    for (uint8_t& b : bytes) b = next++;
    ASSERT_TRUE(file.WriteAt(w.at, bytes.data(), bytes.size()).ok());
    if (model.size() < w.at + w.n) model.resize(w.at + w.n);
    std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(w.at));
  };
  auto commit = [&] {
    bool durable = false;
    ASSERT_TRUE(file.Commit(&durable).ok());
    ASSERT_TRUE(durable);
  };
  for (size_t u = 0; u < table.size(); ++u) {
    SCOPED_TRACE("operation " + std::to_string(u));
    ASSERT_TRUE(file.Begin().ok());
    for (const Write& w : table[u]) {
      write(w);
      check("after a write");
    }
    commit();
    check("after the commit");
  }
  // Many short writes over one another in several operations, one of them cut back.
  std::mt19937 rng(20);
  for (int u = 0; u < 12; ++u) {
    SCOPED_TRACE("mixed operation " + std::to_string(u));
    ASSERT_TRUE(file.Begin().ok());
    for (int k = 0; k < 200; ++k) {
      const uint64_t at = rng() % (model.size() - 64);
      write({at, 1 + rng() % 63});
    }
    if (u == 5) {
      ASSERT_TRUE(file.Truncate(model.size() - 700).ok());
      model.resize(model.size() - 700);
    }
    check("after its writes");
    commit();
    check("after its commit");
  }
  ASSERT_TRUE(file.Checkpoint().ok());
  check("after the checkpoint");
  std::unique_ptr<qen::os::File> plain;
  ASSERT_TRUE(real->Open(path, qen::os::OpenMode::kRead, &plain).ok());
  uint64_t size = 0;
  ASSERT_TRUE(plain->Size(&size).ok());
  ASSERT_EQ(size, model.size());
  std::vector<uint8_t> on_disk(model.size());
  ASSERT_TRUE(plain->ReadAt(0, on_disk.data(), on_disk.size()).ok());
  EXPECT_EQ(on_disk, model);
  plain.reset();
  ASSERT_TRUE(file.Finish().ok());
  fs::remove_all(dir);
}

namespace {

// A database file of `model`'s bytes with the log's token in its first four, and a RedoFile over
// it whose log is opened through fs (the database file through the system's own).
struct LoggedFile {
  static constexpr uint32_t kToken = 0x5EED1234;
  std::filesystem::path dir;
  std::string path;
  std::unique_ptr<vaultrin::RedoFile> file;

  LoggedFile(const std::string& name, std::vector<uint8_t>* model, qen::os::FileSystem* fs) {
    dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path = (dir / "file.bin").string();
    vaultrin::StoreU32(model->data(), kToken);
    std::unique_ptr<qen::os::File> db;
    EXPECT_TRUE(qen::os::DefaultFileSystem()->Open(path, qen::os::OpenMode::kCreate, &db).ok());
    EXPECT_TRUE(db->WriteAt(0, model->data(), model->size()).ok());
    file = std::make_unique<vaultrin::RedoFile>(std::move(db), fs, path + "-redo");
    EXPECT_TRUE(file->Start(kToken).ok());
    file->SetFlushing(vaultrin::RedoFile::Flushing::kNever);
  }
  ~LoggedFile() {
    file.reset();
    std::filesystem::remove_all(dir);
  }
  // The bytes of the database file on the disk now.
  std::vector<uint8_t> OnDisk() const { return storetest::ReadFile(path); }
  // The database file as the next opening leaves it: the log's committed units redone into a
  // copy of the file as it lies on the disk.
  std::vector<uint8_t> Redone() const {
    const std::string copy = (dir / "copy.bin").string();
    storetest::WriteFile(copy, storetest::ReadFile(path));
    storetest::WriteFile(copy + "-redo", storetest::ReadFile(path + "-redo"));
    std::unique_ptr<qen::os::File> db;
    EXPECT_TRUE(qen::os::DefaultFileSystem()->Open(copy, qen::os::OpenMode::kReadWrite, &db).ok());
    vaultrin::RedoFile::Found found = vaultrin::RedoFile::Found::kNone;
    size_t units = 0;
    EXPECT_TRUE(vaultrin::RedoFile::Recover(db.get(), qen::os::DefaultFileSystem(), copy + "-redo", 0, &found, &units).ok());
    EXPECT_EQ(found, vaultrin::RedoFile::Found::kReplayed);
    db.reset();
    return storetest::ReadFile(copy);
  }
};

// The file as a plain copy changed by the same writes and cuts: writes of counted bytes.
struct PlainCopy {
  std::vector<uint8_t> bytes;
  uint8_t next = 1;
  std::vector<uint8_t> Write(uint64_t at, size_t n) {
    std::vector<uint8_t> b(n);
    for (uint8_t& x : b) x = next++;
    if (bytes.size() < at + n) bytes.resize(at + n);
    std::copy(b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  }
};

struct RestoreRedoMemory {
  ~RestoreRedoMemory() {
    vaultrin::testing::SetRedoMemory(0);
    vaultrin::testing::SetSaltSeed(0);
  }
};

}  // namespace

// A unit whose bytes pass the memory the log keeps has its earlier bytes in the log file alone,
// read back from there. Its writes over one another, over the units before it, across a cut
// and past the end, and one large enough to go to the log file at once, read as a plain copy's
// after every write, whole and in stretches that lie across bytes in memory and bytes in the
// log; so does the file after each commit, after the write-back (a window of the log at a time)
// and after a replay of the log. At every bound the log holds the same frames, byte for byte.
TEST(RedoRangesTest, AUnitPastTheLogsMemoryReadsItsOwnWritesBackFromTheLogFile) {
  RestoreRedoMemory restore;
  struct Bound {
    const char* name;
    size_t bytes;  // 0: the usual
  };
  const Bound bounds[] = {{"the usual memory", 0}, {"a few frames of memory", 700}, {"less than a frame", 30}};
  std::vector<uint8_t> first_log;
  for (const Bound& bound : bounds) {
    SCOPED_TRACE(bound.name);
    vaultrin::testing::SetRedoMemory(bound.bytes);
    vaultrin::testing::SetSaltSeed(66);
    PlainCopy model;
    model.bytes.resize(8192);
    for (size_t i = 4; i < model.bytes.size(); ++i) model.bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    LoggedFile logged("redo_memory", &model.bytes, qen::os::DefaultFileSystem());
    vaultrin::RedoFile& file = *logged.file;
    std::mt19937 rng(24);
    auto check = [&](const char* when) {
      SCOPED_TRACE(when);
      uint64_t size = 0;
      ASSERT_TRUE(file.Size(&size).ok());
      ASSERT_EQ(size, model.bytes.size());
      std::vector<uint8_t> got(model.bytes.size());
      ASSERT_TRUE(file.ReadAt(0, got.data(), got.size()).ok());
      ASSERT_TRUE(got == model.bytes);
      for (int k = 0; k < 4; ++k) {
        const uint64_t at = rng() % model.bytes.size();
        const size_t n = 1 + rng() % std::min<uint64_t>(3000, model.bytes.size() - at);
        std::vector<uint8_t> part(n);
        ASSERT_TRUE(file.ReadAt(at, part.data(), n).ok());
        ASSERT_TRUE(std::equal(part.begin(), part.end(), model.bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            << "at " << at << ", " << n << " bytes";
      }
    };
    auto write = [&](uint64_t at, size_t n) {
      const std::vector<uint8_t> b = model.Write(at, n);
      ASSERT_TRUE(file.WriteAt(at, b.data(), b.size()).ok());
    };
    auto commit = [&] {
      bool durable = false;
      ASSERT_TRUE(file.Commit(&durable).ok());
      ASSERT_TRUE(durable);
      check("after the commit");
    };
    // Short writes over one another across the file.
    ASSERT_TRUE(file.Begin().ok());
    for (int k = 0; k < 150; ++k) {
      write(4 + rng() % (model.bytes.size() - 80), 1 + rng() % 63);
      check("after a short write");
    }
    commit();
    // Over those, then a cut and writes across it and past the old end.
    ASSERT_TRUE(file.Begin().ok());
    for (int k = 0; k < 60; ++k) {
      write(4 + rng() % (model.bytes.size() - 80), 1 + rng() % 63);
      check("after a write over the unit before");
    }
    ASSERT_TRUE(file.Truncate(6000).ok());
    model.bytes.resize(6000);
    check("after the cut");
    write(5990, 40);
    check("after a write across the cut");
    write(8000, 30);
    check("after a write past the old end");
    for (int k = 0; k < 40; ++k) {
      write(5900 + rng() % 2100, 1 + rng() % 63);
      check("after a write about the cut");
    }
    commit();
    // A write large enough to go to the log file at once, and short ones over it.
    ASSERT_TRUE(file.Begin().ok());
    write(4000, 300000);
    check("after the large write");
    for (int k = 0; k < 40; ++k) {
      write(4 + rng() % 303900, 1 + rng() % 63);
      check("after a write over the large one");
    }
    commit();
    std::vector<uint8_t> log = storetest::ReadFile(logged.path + "-redo");
    ASSERT_GE(log.size(), file.log_size());
    log.resize(file.log_size());
    if (first_log.empty())
      first_log = log;
    else
      EXPECT_TRUE(log == first_log) << "the log's frames differ from those kept in memory";
    EXPECT_TRUE(logged.Redone() == model.bytes);
    ASSERT_TRUE(file.Checkpoint().ok());
    check("after the write-back");
    EXPECT_TRUE(logged.OnDisk() == model.bytes);
    ASSERT_TRUE(file.Finish().ok());
  }
}

// A read of the log file that fails, where a read of the database file or the write-back
// needs a unit's bytes from it, is an error, never other bytes: the read fails, or the
// write-back does and the file takes no more changes; the units stay in the log, whose
// replay gives them whole. Each read of the log that either makes fails in turn.
TEST(RedoRangesTest, AFailedReadOfTheLogFailsTheReadOrLeavesTheUnitsToTheLog) {
  RestoreRedoMemory restore;
  vaultrin::testing::SetRedoMemory(700);
  qen::os::FaultInjectingFileSystem fault(qen::os::DefaultFileSystem());
  PlainCopy model;
  // A file holding two units of short writes, past the memory the log keeps.
  auto make = [&] {
    model = PlainCopy{};
    model.bytes.resize(16384);
    for (size_t i = 4; i < model.bytes.size(); ++i) model.bytes[i] = static_cast<uint8_t>(i * 5 + 1);
    auto logged = std::make_unique<LoggedFile>("redo_log_fails", &model.bytes, &fault);
    std::mt19937 rng(66);
    for (int u = 0; u < 2; ++u) {
      EXPECT_TRUE(logged->file->Begin().ok());
      for (int k = 0; k < 200; ++k) {
        const uint64_t at = 4 + rng() % (model.bytes.size() - 80);
        const std::vector<uint8_t> b = model.Write(at, 1 + rng() % 63);
        EXPECT_TRUE(logged->file->WriteAt(at, b.data(), b.size()).ok());
      }
      bool durable = false;
      EXPECT_TRUE(logged->file->Commit(&durable).ok());
    }
    return logged;
  };
  // The reads of the log each makes.
  int64_t reads_of_a_read = 0, reads_of_the_write_back = 0;
  {
    auto logged = make();
    std::vector<uint8_t> got(model.bytes.size());
    int64_t before = fault.reads();
    ASSERT_TRUE(logged->file->ReadAt(0, got.data(), got.size()).ok());
    reads_of_a_read = fault.reads() - before;
    ASSERT_TRUE(got == model.bytes);
    before = fault.reads();
    ASSERT_TRUE(logged->file->Checkpoint().ok());
    reads_of_the_write_back = fault.reads() - before;
    EXPECT_TRUE(logged->OnDisk() == model.bytes);
  }
  ASSERT_GT(reads_of_a_read, 1);
  ASSERT_GT(reads_of_the_write_back, 1);  // more than one window
  for (int64_t k = 1; k <= reads_of_a_read; ++k) {
    SCOPED_TRACE("read " + std::to_string(k) + " of a read fails");
    auto logged = make();
    std::vector<uint8_t> got(model.bytes.size());
    fault.FailRead(k);
    EXPECT_FALSE(logged->file->ReadAt(0, got.data(), got.size()).ok());
    EXPECT_EQ(fault.faults(), k);
    fault.Clear();
    ASSERT_TRUE(logged->file->ReadAt(0, got.data(), got.size()).ok());
    EXPECT_TRUE(got == model.bytes);
  }
  const int64_t faults = fault.faults();
  for (int64_t k = 1; k <= reads_of_the_write_back; ++k) {
    SCOPED_TRACE("read " + std::to_string(k) + " of the write-back fails");
    auto logged = make();
    fault.FailRead(k);
    EXPECT_FALSE(logged->file->Checkpoint().ok());
    EXPECT_EQ(fault.faults(), faults + k);
    fault.Clear();
    EXPECT_TRUE(logged->file->stuck());
    const uint8_t byte = 9;
    EXPECT_FALSE(logged->file->WriteAt(100, &byte, 1).ok());
    std::vector<uint8_t> got(model.bytes.size());
    ASSERT_TRUE(logged->file->ReadAt(0, got.data(), got.size()).ok());
    EXPECT_TRUE(got == model.bytes);
    EXPECT_TRUE(logged->Redone() == model.bytes);
  }
}

// A large write over bytes the file holds is logged as the stretches of differing 8-byte words
// it holds, those less than 64 bytes apart joined, each a frame: wherever the changes lie
// against the blocks the comparison passes at once (a byte at a block's end or start, runs
// across four-word edges, long runs, words changed every other, the last word short of eight
// bytes, changes just under and just over the joining distance). The file reads as written,
// before and after the checkpoint; a changed byte the comparison passed over would read old.
TEST(RedoRangesTest, ALargeWriteLogsExactlyTheStretchesItChanges) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("redo_stretches_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "stretches.bin").string();
  constexpr size_t kSize = (size_t{64} << 10) + 3000 + 13;  // two pieces of comparison, a short last word
  std::vector<uint8_t> model(kSize);
  for (size_t i = 0; i < kSize; ++i) model[i] = static_cast<uint8_t>(i * 13 + 5);
  qen::os::FileSystem* real = qen::os::DefaultFileSystem();
  std::unique_ptr<qen::os::File> db;
  ASSERT_TRUE(real->Open(path, qen::os::OpenMode::kCreate, &db).ok());
  ASSERT_TRUE(db->WriteAt(0, model.data(), kSize).ok());
  vaultrin::RedoFile file(std::move(db), real, path + "-redo");
  ASSERT_TRUE(file.Start(0x4321).ok());
  file.SetFlushing(vaultrin::RedoFile::Flushing::kNever);
  // The changed bytes of each case: single bytes, or [from, to) runs.
  struct Case {
    const char* name;
    std::vector<std::pair<size_t, size_t>> runs;
  };
  const Case cases[] = {
      {"a byte at the end of a block, one at the start of a later one", {{255, 256}, {2560, 2561}}},
      {"runs across four-word edges", {{1000, 1041}, {3000, 3033}, {5023, 5025}}},
      {"a long run, across the pieces' edge", {{(size_t{64} << 10) - 700, (size_t{64} << 10) + 900}}},
      {"every other word", {{8000, 8001}, {8016, 8017}, {8032, 8033}, {8048, 8049}, {8064, 8065}}},
      {"apart by less than the joining distance, and by more", {{20000, 20001}, {20060, 20061}, {30000, 30001}, {30080, 30081}}},
      {"the last word, short of eight bytes", {{kSize - 1, kSize}}},
      {"in the last word and the one before it", {{kSize - 20, kSize - 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> now = model;
    for (const auto& [from, to] : c.runs)
      for (size_t i = from; i < to; ++i) now[i] = static_cast<uint8_t>(~now[i]);
    // The stretches word by word, as the log is to hold them.
    std::vector<std::pair<size_t, size_t>> stretches;
    for (size_t p = 0; p < kSize; p += 8) {
      const size_t w = std::min<size_t>(8, kSize - p);
      if (std::memcmp(model.data() + p, now.data() + p, w) == 0) continue;
      if (!stretches.empty() && p - stretches.back().second < 64)
        stretches.back().second = p + w;
      else
        stretches.emplace_back(p, p + w);
    }
    uint64_t expected = 0;
    for (const auto& [from, to] : stretches) expected += vaultrin::kRedoFrameHead + (to - from);
    ASSERT_TRUE(file.Begin().ok());
    const uint64_t before = file.log_size();
    ASSERT_TRUE(file.WriteAt(0, now.data(), now.size()).ok());
    EXPECT_EQ(file.log_size() - before, expected) << stretches.size() << " stretches";
    std::vector<uint8_t> got(kSize);
    ASSERT_TRUE(file.ReadAt(0, got.data(), got.size()).ok());
    EXPECT_TRUE(got == now) << "reads as written";
    bool durable = false;
    ASSERT_TRUE(file.Commit(&durable).ok());
    ASSERT_TRUE(file.Checkpoint().ok());
    ASSERT_TRUE(file.ReadAt(0, got.data(), got.size()).ok());
    EXPECT_TRUE(got == now) << "reads as written after the checkpoint";
    model = now;
  }
  ASSERT_TRUE(file.Finish().ok());
  std::unique_ptr<qen::os::File> plain;
  ASSERT_TRUE(real->Open(path, qen::os::OpenMode::kRead, &plain).ok());
  std::vector<uint8_t> on_disk(kSize);
  ASSERT_TRUE(plain->ReadAt(0, on_disk.data(), on_disk.size()).ok());
  EXPECT_TRUE(on_disk == model);
  plain.reset();
  fs::remove_all(dir);
}
