// Every command a user gives that changes the file (the main window's, the designer's, the
// scripts') is one operation of the store: at the program's default sync setting it is one
// unit of the redo log, and a power cut at any point of it leaves the file as it was before
// the command or as the command left it, never a mix (records gone but still listed, a
// folder made that no parent lists).
#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/core/messages.h"
#include "app/engine/tests/operations_fixture.h"
#include "platform/os/crash_file.h"
#include "platform/os/file.h"
#include "store/include/vaultrin.h"
#include "store/src/testing.h"

namespace qen::test {
namespace {

using platform::dialogs::Answer;
using platform::dialogs::ScriptedAnswers;
using Sim = os::CrashSimFileSystem;
// Each element of the file by id, its stored bytes (type word included).
using Model = std::map<int32_t, std::vector<uint8_t>>;

Model ReadAll() {
  Model m;
  int32_t slotCount = 0;
  ffProGetSlotN(&slotCount);
  for (int32_t id = 1; id < slotCount; ++id) {
    int32_t none = 0, got = 0, total = 0;
    if (ffReadElStart(&id, nullptr, &none, &got, &total) != 1) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    const int32_t capacity = total;
    if (ffReadElStart(&id, bytes.data(), &capacity, &got, &total) != 1) bytes = {0xEE};
    bytes.resize(std::min(bytes.size(), static_cast<size_t>(got)));
    m[id] = bytes;
  }
  return m;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  return std::vector<uint8_t>(all.begin(), all.end());
}

class OneOperationTest : public OperationsTest {
 protected:
  // A database with records in a folder, in a sub-folder of it and in the recycle bin.
  void SetUp() override {
    OperationsTest::SetUp();
    Engine& e = Eng();
    bin_ = e.HeadData.recycleBinId;
    folder_ = MakeFolder(kTopFolderId, "Guests");
    sub_ = MakeFolder(folder_, "Regulars");
    other_ = MakeFolder(kTopFolderId, "Former");
    for (int i = 0; i < 12; ++i) inFolder_.push_back(MakeRecord(folder_, {{5, "guest " + std::to_string(i)}}));
    for (int i = 0; i < 3; ++i) MakeRecord(sub_, {{5, "regular " + std::to_string(i)}});
    for (int i = 0; i < 9; ++i) inBin_.push_back(MakeRecord(bin_, {{5, "gone " + std::to_string(i)}}));
  }

  struct Command {
    const char* name;
    std::function<bool()> run;
  };
  // The changing commands as the windows and the scripts give them.
  std::vector<Command> Commands() {
    Engine& e = Eng();
    return {
        {"the recycle bin's delete of a selection",
         [&e, this] {
           e.neLoadRoot(bin_, e.RootNow, false, true);
           return DeleteSelectionForGood(e.RootNow, {inBin_[1], inBin_[4], inBin_[5], inBin_[8]});
         }},
        {"a new record filed in the folder",
         [&e, this] { return CreateRecord(folder_, e.FormTable[1].id, -1, true, true, "").id > 0; }},
        {"records copied into the folder", [this] { return CloneRecords({inFolder_[2], inFolder_[7]}, folder_, -1, true); }},
        {"records moved to another folder", [this] { return MoveRecords({inFolder_[0], inFolder_[9]}, folder_, other_, -1); }},
        {"a new folder",
         [this] {
           std::string name = "New";
           return CreateFolder(folder_, -1, 0, name) > 0;
         }},
        {"a folder moved under another", [this] { return MoveFolder(sub_, other_, -1, -1); }},
        {"a folder moved to the recycle bin", [this] { return MoveFolder(sub_, bin_, -1, -1); }},
        {"a folder tree deleted", [this] { return DeleteFolderTree(folder_); }},
        {"the recycle bin emptied",
         [&e, this] {
           e.neLoadRoot(bin_, e.RootNow, false, true);
           ScriptedAnswers yes;
           yes.Add(Answer::Press(kIdYes));
           return EmptyRecycleBin();
         }},
        {"everything saved: the folder and the record shown, the head and the forms",
         [&e, this] {
           e.neLoadRoot(folder_, e.RootNow, false, true);
           e.RootNow.name = "Guests of the house";
           e.RecordNow = Record(inFolder_[3]);
           StoreFieldValue(e.RecordNow, 5, "changed");
           e.RecordNow.changed = true;
           e.HeldRecordIds = std::to_string(inFolder_[3]);
           e.FormTable[1].name = "Guest card";
           ParSet(e.HeadData.props, "note", "saved by the test");
           return e.neSaveAll();
         }},
    };
  }

  // The file closed and opened again through fs (null: the real one) at full sync.
  void Reopen(os::FileSystem* fs) {
    ffClose();
    vaultrin::testing::SetFileSystem(fs);
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    const int32_t full = 2;
    ffSetSyncMode(&full);
    Eng().StoreOpen = true;
  }

  int32_t bin_ = 0, folder_ = 0, sub_ = 0, other_ = 0;
  std::vector<int32_t> inFolder_, inBin_;
};

// At the default sync setting each command is one unit of the redo log: one flush, and
// one cut of the power finds it whole or not at all.
TEST_F(OneOperationTest, EachChangingCommandIsOneUnitOfTheRedoLog) {
  const std::vector<Command> commands = Commands();
  const std::string base = Path("base.qen");
  ffClose();
  ASSERT_TRUE(QFile::copy(QString::fromStdString(path_), QString::fromStdString(base)));
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    QFile::remove(QString::fromStdString(path_));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(base), QString::fromStdString(path_)));
    Reopen(nullptr);
    Eng().RootCache.clear();
    Eng().RootCacheIndex.Clear();
    Eng().CacheIndex.Clear();
    const uint64_t units = vaultrin::testing::RedoCommits();
    ScriptedAnswers quiet;
    EXPECT_TRUE(c.run());
    EXPECT_EQ(vaultrin::testing::RedoCommits() - units, 1u);
    Eng().RootNow = RootRecord{};
    Eng().RootNow.id = -1;
    Eng().RecordNow = DbRecord{};
    Eng().RecordNow.id = -1;
    Eng().HeldRecordIds.clear();
  }
}

// A power cut at every write of each command, with the device keeping what was flushed
// and of the later writes none, all or any part: every image opens holding every element
// as before the command or every element as after it; once the command said it was done,
// as after it.
TEST_F(OneOperationTest, APowerCutAtEveryWriteOfACommandLeavesTheFileBeforeOrAfterIt) {
  const std::vector<Command> commands = Commands();
  ffClose();
  const std::vector<uint8_t> baseBytes = ReadFile(path_);
  const std::string log = path_ + "-redo";
  const std::string copy = Path("cut.qen");
  struct Image {
    std::vector<uint8_t> db, redo;
    size_t point;
    const char* kept;
    bool done;
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    WriteFile(path_, baseBytes);
    QFile::remove(QString::fromStdString(log));
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
    const Model before = ReadAll();
    ffClose();
    Sim sim(os::DefaultFileSystem());
    Reopen(&sim);
    Eng().RootCache.clear();
    Eng().RootCacheIndex.Clear();
    Eng().CacheIndex.Clear();
    std::vector<Image> images;
    size_t point = 0;
    sim.OnWrite([&](const std::string& p) {
      if (p != path_ && p != log) return;
      ++point;
      std::mt19937 rng(static_cast<uint32_t>(point));
      const Sim::Keep none = [](size_t, const Sim::Op&) { return false; };
      const Sim::Keep all = [](size_t, const Sim::Op&) { return true; };
      const Sim::Keep some = [&rng](size_t, const Sim::Op&) { return rng() % 2 == 0; };
      images.push_back({sim.Image(path_, none), sim.Image(log, none), point, "flushed only", false});
      images.push_back({sim.Image(path_, all), sim.Image(log, all), point, "every write", false});
      images.push_back({sim.Image(path_, all), sim.Image(log, none), point, "every write of the file, none of the log", false});
      for (int k = 0; k < 3; ++k) images.push_back({sim.Image(path_, some), sim.Image(log, some), point, "a random subset", false});
    });
    bool done = false;
    {
      ScriptedAnswers quiet;
      done = c.run();
    }
    sim.OnWrite(nullptr);
    EXPECT_TRUE(done);
    const Sim::Keep flushed = [](size_t, const Sim::Op&) { return false; };
    images.push_back({sim.Image(path_, flushed), sim.Image(log, flushed), point, "flushed only, once done", done});
    const Model after = ReadAll();
    EXPECT_NE(after, before);
    ffClose();
    vaultrin::testing::SetFileSystem(nullptr);
    Eng().StoreOpen = false;
    Eng().RootNow = RootRecord{};
    Eng().RootNow.id = -1;
    Eng().RecordNow = DbRecord{};
    Eng().RecordNow.id = -1;
    Eng().HeldRecordIds.clear();

    const int32_t off = 0;
    ffSetSyncMode(&off);
    ScriptedAnswers quiet;  // the openings' notes of what they found beside the file
    int bad = 0;
    for (const Image& im : images) {
      WriteFile(copy, im.db);
      if (im.redo.empty())
        QFile::remove(QString::fromStdString(copy + "-redo"));
      else
        WriteFile(copy + "-redo", im.redo);
      std::string why;
      if (ffOpen(copy.c_str()) != 1) {
        why = "does not open";
      } else {
        const Model m = ReadAll();
        if (im.done ? m != after : m != before && m != after) why = "holds neither the file before the command nor after it";
      }
      ffClose();
      if (!why.empty() && ++bad <= 3) ADD_FAILURE() << why << " at write " << im.point << ", " << im.kept;
    }
    EXPECT_EQ(bad, 0) << "of " << images.size() << " images";
  }
  Reopen(nullptr);
}

}  // namespace
}  // namespace qen::test
