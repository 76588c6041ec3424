// I/O failures injected at every write (and at reads and truncations) of a small
// workload: the failing call reports failure once, later changes are refused, nothing
// crashes, and after opening the file again it passes the check and every element holds its
// old value, or its new one where the call reported success.
#include <cstring>
#include <functional>
#include <filesystem>
#include <map>

#include "platform/os/fault_file.h"
#include "store_fixture.h"

namespace {

using storetest::Bytes;
using storetest::Get;
using storetest::Put;
using storetest::Update;
using Fault = qen::os::FaultInjectingFileSystem;
using FaultModel = std::map<uint32_t, std::vector<uint8_t>>;

class FaultTest : public StoreFixture {
 protected:
  // The base store: next id 126, some removed elements, and a mix of sizes.
  void SetUp() override {
    StoreFixture::SetUp();
    // The workload's write points are those of the road in order (each change written into
    // the file as it goes); the redo log's are failed in BatchDeleteFaultTest and below.
    vaultrin::testing::SetRedoLog(false);
    for (uint32_t i = 1; i < 126; ++i) {
      auto b = Bytes(i % 7 == 0 ? 900 : 20 + i, i);
      base_[Put(b)] = b;
    }
    for (uint32_t id : {5u, 50u, 120u}) {
      const int32_t i = static_cast<int32_t>(id);
      ASSERT_EQ(ffDeleteEl(&i), 1);
      base_.erase(id);
    }
    ffClose();
    base_bytes_ = storetest::ReadFile(path_);
  }

  // One step of the workload: returns whether it reported success; target is the element
  // it changes (0 = none).
  struct Step {
    const char* name;
    std::function<bool(FaultModel&, uint32_t*)> run;
  };

  static std::vector<Step> Workload() {
    auto update = [](uint32_t id, size_t n, uint32_t seed) {
      return [=](FaultModel& m, uint32_t* target) {
        *target = id;
        auto b = Bytes(n, seed);
        if (!Update(id, b)) return false;
        m[id] = b;
        return true;
      };
    };
    // n bytes added at the end of element id.
    auto append = [](uint32_t id, int32_t n, uint32_t seed) {
      return [=](FaultModel& m, uint32_t* target) {
        *target = id;
        const int32_t el = static_cast<int32_t>(id);
        const auto more = Bytes(static_cast<size_t>(n), seed);
        if (ffAppendEl(&el, more.data(), &n) != 1) return false;
        m[id].insert(m[id].end(), more.begin(), more.end());
        return true;
      };
    };
    auto remove = [](uint32_t (*pick)(const FaultModel&)) {
      return [=](FaultModel& m, uint32_t* t) {
        *t = pick(m);
        const int32_t i = static_cast<int32_t>(*t);
        if (ffDeleteEl(&i) != 1) return false;
        m.erase(*t);
        return true;
      };
    };
    auto create = [](size_t n, uint32_t seed) {
      return [=](FaultModel& m, uint32_t* t) {
        auto b = Bytes(n, seed);
        *t = Put(b);
        if (*t) m[*t] = b;
        return *t != 0;
      };
    };
    return {
        {"create", create(300, 1)},
        {"create", create(40, 2)},
        {"create with table growth",
         create(70, 3)},
        {"same length", update(7, 900, 4)},
        {"5 shorter", update(14, 895, 5)},
        {"split", update(21, 100, 6)},
        {"longer", update(28, 2000, 7)},
        {"longer, chained", update(28, 2600, 11)},
        {"shorter, chained", update(28, 700, 12)},
        {"longer, large", update(35, 70000, 13)},
        {"longer, large, within the room left by the last growth", update(35, 74000, 13)},
        {"added to at the end, within the room", append(35, 500, 14)},
        {"added to at the end, past the room", append(42, 6000, 15)},
        {"a few bytes rewritten in place",
         [](FaultModel& m, uint32_t* t) {
           *t = 42;
           const int32_t id = 42, at = 3, n = 4;
           const uint8_t four[4] = {9, 8, 7, 6};
           if (ffPatchEl(&id, &at, four, &n) != 1) return false;
           std::memcpy(m[42].data() + at, four, 4);
           return true;
         }},
        {"delete middle", remove([](const FaultModel&) { return 60u; })},
        {"delete last created", remove([](const FaultModel& m) { return m.rbegin()->first; })},
        {"head",
         [](FaultModel&, uint32_t* t) { *t = 0; const int32_t a = 1, b = 2, c = 3, d = 4; return ffWriteHeadBytes(&a, &b, &c, &d) == 1; }},
        {"clone",
         [](FaultModel& m, uint32_t* t) {
           int32_t src = 3, nid = 0;
           const bool ok = ffCloneEl(&src, &nid) == 1;
           *t = static_cast<uint32_t>(nid);
           if (ok) m[*t] = m[3];
           return ok;
         }},
        {"create many, with table growth",
         [](FaultModel& m, uint32_t* t) {
           std::vector<std::vector<uint8_t>> elements;
           for (uint32_t i = 0; i < 300; ++i) elements.push_back(Bytes(4 + (i * 29) % 200, 700 + i));
           bool all = false;
           const auto ids = storetest::PutMany(elements, 0, &all);
           *t = ids.empty() ? 0 : ids[0];
           if (!all) return false;
           for (size_t i = 0; i < ids.size(); ++i) {
             std::memcpy(elements[i].data(), &ids[i], 4);
             m[ids[i]] = elements[i];
           }
           return true;
         }},
    };
  }

  // Runs the workload from the base file through fs; returns the number of the step that
  // failed (or -1), checking that every later change is refused.
  int RunWorkload(Fault* fs, FaultModel* model, uint32_t* failed_target,
                  const std::function<void(Fault*)>& arm = nullptr, bool later_refused = true) {
    storetest::WriteFile(path_, base_bytes_);
    vaultrin::testing::SetFileSystem(fs);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    reads_at_open_ = fs->reads();
    if (arm) arm(fs);
    *model = base_;
    int failed = -1;
    const auto steps = Workload();
    for (size_t i = 0; i < steps.size(); ++i) {
      uint32_t target = 0;
      FaultModel before = *model;
      const bool ok = steps[i].run(*model, &target);
      if (failed < 0 && !ok) {
        failed = static_cast<int>(i);
        *failed_target = target;
        *model = before;
      } else if (failed >= 0 && later_refused) {
        EXPECT_FALSE(ok) << steps[i].name << " succeeded after a failed write";
        *model = before;
      } else if (!ok) {
        *model = before;
      }
    }
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    return failed;
  }

  // After a failure the file opens (repairing what the interrupted change left behind) and
  // passes the check; every element reads back its old value, or its new one where the call
  // reported success, and (unless a clone failed to read its source, which stores an empty
  // element) no id outside the model reads as an element.
  void CheckAfterFailure(const FaultModel& model, bool no_other_elements = true) {
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    const auto problems = storetest::Problems();
    std::string said;
    for (const auto& b : msgs_->boxes) said += b.text + "\n";
    ASSERT_TRUE(problems.empty()) << problems.front() << "\n" << said;
    for (const auto& [id, bytes] : model) {
      std::vector<uint8_t> got;
      ASSERT_TRUE(Get(id, &got)) << "id " << id;
      ASSERT_EQ(got, bytes) << "id " << id;
    }
    const size_t boxes = msgs_->boxes.size();
    for (uint32_t id = 1; id < storetest::NextId(); ++id) {
      std::vector<uint8_t> got;
      if (no_other_elements && !model.count(id)) {
        ASSERT_FALSE(Get(id, &got)) << "id " << id << " reads as an element";
      }
    }
    msgs_->boxes.resize(boxes);
    ffClose();
  }

  // The workload with a failed write at each of its write points, of each kind given.
  void FailEachWrite(std::vector<Fault::WriteFault> kinds = {Fault::WriteFault::kError, Fault::WriteFault::kShortWrite,
                                                             Fault::WriteFault::kDiskFull}) {
    Fault counter(qen::os::DefaultFileSystem());
    FaultModel model;
    uint32_t target = 0;
    ASSERT_EQ(RunWorkload(&counter, &model, &target), -1);
    // The last write is the closing one that clears the changes-open mark: when it fails,
    // the next opening only looks for remains that are not there.
    const int64_t writes = counter.writes() - 1;
    for (Fault::WriteFault kind : kinds) {
      for (int64_t k = 1; k <= writes; ++k) {
        SCOPED_TRACE("write " + std::to_string(k) + " kind " + std::to_string(static_cast<int>(kind)));
        Fault fs(qen::os::DefaultFileSystem());
        fs.FailWrite(k, kind);
        msgs_->boxes.clear();
        const int failed = RunWorkload(&fs, &model, &target);
        ASSERT_GE(failed, 0) << "the failed write was reported as success";
        // Reported once, with the reason.
        ASSERT_EQ(msgs_->Count("could not be written"), 1u);
        CheckAfterFailure(model);
      }
    }
  }

  // The workload with a failed read at each read after opening.
  void FailEachRead() {
    Fault counter(qen::os::DefaultFileSystem());
    FaultModel model;
    uint32_t target = 0;
    ASSERT_EQ(RunWorkload(&counter, &model, &target), -1);
    const int64_t reads = counter.reads() - reads_at_open_;
    for (int64_t k = 1; k <= reads; ++k) {
      SCOPED_TRACE("read " + std::to_string(k));
      Fault fs(qen::os::DefaultFileSystem());
      msgs_->boxes.clear();
      // A read that fails outside a change leaves the store writable, so later steps may pass.
      ASSERT_GE(RunWorkload(&fs, &model, &target, [k](Fault* f) { f->FailRead(k); }, false), 0);
      ASSERT_EQ(msgs_->Count("could not be read"), 1u);
      CheckAfterFailure(model, false);
    }
  }

  int64_t reads_at_open_ = 0;

  FaultModel base_;
  std::vector<uint8_t> base_bytes_;
};

TEST_F(FaultTest, WorkloadWithoutFaultsIsClean) {
  Fault fs(qen::os::DefaultFileSystem());
  FaultModel model;
  uint32_t target = 0;
  ASSERT_EQ(RunWorkload(&fs, &model, &target), -1);
  EXPECT_GT(fs.writes(), 40);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_EQ(storetest::SlotCount(), 756u);  // the workload passed two table growths, one for a batch
  EXPECT_TRUE(storetest::Problems().empty());
  for (const auto& [id, bytes] : model) {
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(id, &got));
    EXPECT_EQ(got, bytes);
  }
  EXPECT_TRUE(msgs_->boxes.empty());
}

TEST_F(FaultTest, FailedWriteAtEveryWritePoint) { FailEachWrite(); }

// A list grown at its end and its count rewritten in place, the old count given by the
// caller: a write that fails at any point of it leaves the list as it was, or with the ids
// past the old count and the old count intact (put back from the caller's bytes).
TEST_F(FaultTest, AListGrownAndCountedKeepsItsOldCountWhenAWriteFails) {
  const std::vector<uint8_t> old = Bytes(5000, 31);  // grown once, so it keeps room
  const std::vector<uint8_t> tail = Bytes(8, 32);
  std::vector<uint8_t> grown = old;
  grown.insert(grown.end(), tail.begin(), tail.end());
  const int32_t id = 42, at = 6, four = 4, added = 8, expected = 5000;
  const uint8_t count[4] = {0x11, 0x22, 0x33, 0x44};
  // Returns what the call reported; w0/w1: the writes before and after it.
  auto run = [&](Fault* fs, int64_t* w0, int64_t* w1) {
    storetest::WriteFile(path_, base_bytes_);
    vaultrin::testing::SetFileSystem(fs);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(Update(42, old));
    *w0 = fs->writes();
    const bool ok = ffAppendElPatched(&id, &expected, tail.data(), &added, &at, count, old.data() + at, &four) == 1;
    *w1 = fs->writes();
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    return ok;
  };
  Fault counter(qen::os::DefaultFileSystem());
  int64_t first = 0, last = 0;
  ASSERT_TRUE(run(&counter, &first, &last));
  ASSERT_GT(last, first);
  for (int64_t k = first + 1; k <= last; ++k) {
    SCOPED_TRACE("write " + std::to_string(k - first));
    Fault fs(qen::os::DefaultFileSystem());
    fs.FailWrite(k, Fault::WriteFault::kShortWrite);
    msgs_->boxes.clear();
    int64_t w0 = 0, w1 = 0;
    EXPECT_FALSE(run(&fs, &w0, &w1));
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    EXPECT_TRUE(storetest::Problems().empty());
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(42, &got));
    EXPECT_TRUE(got == old || got == grown) << "length " << got.size();
    ffClose();
  }
}

// A record filed in one operation in full mode (a new element, its id added into the list's
// room, the count rewritten): a flush that fails at any point is reported, by the filing or
// by the operation's end, never as saved. The file opened again passes the check with the
// list old, grown past its old count, or new, and the new element whole once it is listed;
// through the redo log (one flush, of the log), the list is old.
TEST_F(FaultTest, AFiledRecordWhoseFlushFailsIsNotReportedSaved) {
  for (const bool logged : {true, false}) {
  SCOPED_TRACE(logged ? "through the redo log" : "in order, without the log");
  vaultrin::testing::SetRedoLog(logged);
  // Grown once, so it keeps room; its slot lies across a sector's edge (its room does not).
  const std::vector<uint8_t> old = Bytes(5000, 31);
  const std::vector<uint8_t> made = Bytes(120, 33);
  const int32_t id = 42, at = 6, four = 4, added = 4, expected = 5000;
  const uint8_t count[4] = {0x11, 0x22, 0x33, 0x44};
  // Returns what the operation reported; s0/s1: the flushes before and after it.
  auto run = [&](Fault* fs, int64_t* s0, int64_t* s1, uint32_t* made_id) {
    storetest::WriteFile(path_, base_bytes_);
    vaultrin::testing::SetFileSystem(fs);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    const int32_t full = 2;
    ffSetSyncMode(&full);
    EXPECT_TRUE(Update(42, old));
    *s0 = fs->syncs();
    ffBeginChanges();
    *made_id = Put(made);
    uint8_t name[4];
    vaultrin::StoreU32(name, *made_id);
    const bool filed =
        *made_id != 0 && ffAppendElPatched(&id, &expected, name, &added, &at, count, old.data() + at, &four) == 1;
    const bool ended = ffEndChanges() == 1;
    *s1 = fs->syncs();
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    return filed && ended;
  };
  Fault counter(qen::os::DefaultFileSystem());
  int64_t first = 0, last = 0;
  uint32_t made_id = 0;
  ASSERT_TRUE(run(&counter, &first, &last, &made_id));
  // Through the log, one flush of it; in order, one before the slots and the count, one at the end.
  ASSERT_EQ(last - first, logged ? 1 : 2);
  for (int64_t k = first + 1; k <= last; ++k) {
    SCOPED_TRACE("flush " + std::to_string(k - first));
    Fault fs(qen::os::DefaultFileSystem());
    fs.FailSync(k);
    msgs_->boxes.clear();
    int64_t s0 = 0, s1 = 0;
    EXPECT_FALSE(run(&fs, &s0, &s1, &made_id));
    EXPECT_EQ(fs.faults(), 1);
    EXPECT_FALSE(std::filesystem::exists(path_ + "-redo"));  // closed: the log went
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    const auto problems = storetest::Problems();
    EXPECT_TRUE(problems.empty() || problems[0].empty()) << problems[0];
    std::vector<uint8_t> got;
    ASSERT_TRUE(Get(42, &got));
    std::vector<uint8_t> grown = old;
    grown.resize(old.size() + 4);
    vaultrin::StoreU32(grown.data() + old.size(), made_id);
    std::vector<uint8_t> now = grown;
    std::memcpy(now.data() + at, count, 4);
    EXPECT_TRUE(got == old || got == grown || got == now) << "length " << got.size();
    if (logged) {
      EXPECT_EQ(got, old);
    }
    if (got == now) {
      ASSERT_TRUE(Get(made_id, &got));
      EXPECT_EQ(got, made);
    }
    ffClose();
  }
  }
}

// A write-back of the redo log into the database file (before the file is copied) that fails
// at any of its writes, reads or flushes says so and is not reported done; every change
// reported saved before it is still there at the next opening. So too where the changes'
// bytes pass the memory the log keeps, and the write-back reads them from the log file. One
// asked for while an operation is under way, or with no file open, is refused.
TEST_F(FaultTest, AWriteBackThatFailsIsReportedAndNoSavedChangeIsLost) {
  // What is written back is what the log holds: the fixture's ordered road has none.
  vaultrin::testing::SetRedoLog(true);
  FaultModel model = base_;
  // The changes, then the write-back; returns what the write-back reported, *start and *end
  // the calls of fs before and after it.
  struct Calls {
    int64_t writes = 0, reads = 0, syncs = 0;
  };
  auto run = [&](Fault* fs, Calls* start, Calls* end) {
    // Each run starts from the base file alone: a log a failed run kept (and its check read)
    // would be redone at this opening, with calls of its own before the write-back's.
    std::filesystem::remove(path_ + "-redo");
    storetest::WriteFile(path_, base_bytes_);
    vaultrin::testing::SetFileSystem(fs);
    EXPECT_EQ(ffOpen(path_.c_str()), 1);
    const int32_t full = 2;
    ffSetSyncMode(&full);
    model = base_;
    for (uint32_t id : {9u, 70u}) {
      model[id] = Bytes(1200 + id, id);
      EXPECT_TRUE(Update(id, model[id]));
    }
    const std::vector<uint8_t> made = Bytes(3000, 7);
    model[Put(made)] = made;
    *start = {fs->writes(), fs->reads(), fs->syncs()};
    const bool done = ffWriteBack() == 1;
    *end = {fs->writes(), fs->reads(), fs->syncs()};
    char why[200];
    const int32_t capacity = sizeof why;
    if (!done) {
      EXPECT_GT(ffGetLastError(why, &capacity), 0);
    }
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    return done;
  };
  for (const size_t memory : {size_t{0}, size_t{300}}) {
    SCOPED_TRACE(memory ? "past the log's memory" : "in the log's memory");
    vaultrin::testing::SetRedoMemory(memory);
    Fault counter(qen::os::DefaultFileSystem());
    Calls start, end;
    ASSERT_TRUE(run(&counter, &start, &end));
    CheckAfterFailure(model);
    // The write-back's own calls: the changes before it make as many each run.
    const Calls before = start;
    struct Fail {
      const char* what;
      int64_t first, count;
      std::function<void(Fault&, int64_t)> arm;
    };
    const Fail fails[] = {
        {"write", before.writes, end.writes - before.writes,
         [](Fault& f, int64_t k) { f.FailWrite(k, Fault::WriteFault::kShortWrite); }},
        {"read", before.reads, end.reads - before.reads, [](Fault& f, int64_t k) { f.FailRead(k); }},
        {"flush", before.syncs, end.syncs - before.syncs, [](Fault& f, int64_t k) { f.FailSync(k); }},
    };
    for (const Fail& f : fails) {
      ASSERT_GT(f.count, 0) << f.what;
      for (int64_t k = 1; k <= f.count; ++k) {
        SCOPED_TRACE(std::string(f.what) + " " + std::to_string(k));
        Fault fs(qen::os::DefaultFileSystem());
        f.arm(fs, f.first + k);
        EXPECT_FALSE(run(&fs, &start, &end));
        EXPECT_EQ(fs.faults(), 1);
        CheckAfterFailure(model);
      }
    }
  }
  vaultrin::testing::SetRedoMemory(0);

  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  const int32_t full = 2;
  ffSetSyncMode(&full);
  ffBeginChanges();
  EXPECT_TRUE(Update(9, Bytes(40, 40)));
  EXPECT_EQ(ffWriteBack(), 0);
  EXPECT_EQ(ffEndChanges(), 1);
  EXPECT_EQ(ffWriteBack(), 1);
  ffClose();
  EXPECT_EQ(ffWriteBack(), 0);
}

TEST_F(FaultTest, FailedReadsAndTruncations) {
  // Every removal cuts the file at once, so that each cut is a point of failure.
  vaultrin::testing::SetTailLimit(0);
  Fault counter(qen::os::DefaultFileSystem());
  FaultModel model;
  uint32_t target = 0;
  ASSERT_EQ(RunWorkload(&counter, &model, &target), -1);
  const int64_t reads = counter.reads() - reads_at_open_, truncates = counter.truncates();
  ASSERT_GT(truncates, 0);

  for (int64_t k = 1; k <= truncates; ++k) {
    SCOPED_TRACE("truncate " + std::to_string(k));
    Fault fs(qen::os::DefaultFileSystem());
    fs.FailTruncate(k);
    msgs_->boxes.clear();
    ASSERT_GE(RunWorkload(&fs, &model, &target), 0);
    ASSERT_EQ(msgs_->Count("could not be shortened"), 1u);
    CheckAfterFailure(model);
  }
  ASSERT_GT(reads, 0);
  FailEachRead();
}

// The same faults on a file whose layout table is read when needed: the reads of its pages
// and the check before the first change are points of failure too. (The writes are those of
// the test above; a torn write stands for the kinds of failure here.)
TEST_F(FaultTest, FaultsWhileTheTableIsReadWhenNeeded) {
  vaultrin::testing::SetEagerSlots(1);
  FailEachWrite({Fault::WriteFault::kShortWrite});
  FailEachRead();
}

TEST_F(FaultTest, FailedPlainReadLeavesTheStoreWritable) {
  Fault fs(qen::os::DefaultFileSystem());
  vaultrin::testing::SetFileSystem(&fs);
  storetest::WriteFile(path_, base_bytes_);
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  vaultrin::testing::SetCacheLimit(0);
  fs.FailRead(1);
  std::vector<uint8_t> got;
  EXPECT_FALSE(Get(7, &got));
  EXPECT_TRUE(msgs_->Saw("could not be read"));
  EXPECT_FALSE(vaultrin::testing::StoreReadOnly());
  ASSERT_TRUE(Get(7, &got));
  EXPECT_EQ(got, base_.at(7));
  EXPECT_NE(Put(Bytes(5, 5)), 0u);

  // A failed write makes it read-only until it is opened again.
  fs.FailWrite(1, Fault::WriteFault::kDiskFull, /*sticky=*/true);
  EXPECT_EQ(Put(Bytes(5, 6)), 0u);
  EXPECT_TRUE(vaultrin::testing::StoreReadOnly());
  fs.Clear();
  EXPECT_EQ(Put(Bytes(5, 7)), 0u);
  EXPECT_FALSE(Update(7, Bytes(3, 3)));
  ASSERT_TRUE(Get(7, &got));  // reading still works
  ffClose();
  ASSERT_EQ(ffOpen(path_.c_str()), 1);
  EXPECT_NE(Put(Bytes(5, 8)), 0u);
  EXPECT_TRUE(storetest::Problems().empty());
  ffClose();  // on the file system it opened with, which goes with this scope
  vaultrin::testing::SetFileSystem(nullptr);
}

}  // namespace
