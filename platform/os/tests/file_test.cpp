/*
 * Exercises the file layer against real files: positioned reads and writes, the lock that refuses
 * a second writer, failed opens, and faults injected on a chosen call. Each test gets its own
 * temporary folder, removed afterwards, and opens one path in it through the default file system
 * or a fault-injecting one wrapped around it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/fault_file.h"
#include "platform/os/file.h"

namespace {

using qen::os::DefaultFileSystem;
using qen::os::FaultInjectingFileSystem;
using qen::os::File;
using qen::os::OpenMode;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qenosXXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so dir_ may be taken from tmpl only after
    // this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "f.bin").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed open
  // the test goes on with whatever f holds.
  std::unique_ptr<File> Open(OpenMode mode, qen::os::FileSystem* fs = DefaultFileSystem()) {
    std::unique_ptr<File> f;
    EXPECT_TRUE(fs->Open(path_, mode, &f).ok());
    return f;
  }

  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(FileTest, PositionedReadWriteTruncateAndSize) {
  auto f = Open(OpenMode::kCreate);
  // Writing 4 bytes at offset 10 of an empty file gives size 14 and leaves bytes 0 to 9 as a gap.
  ASSERT_TRUE(f->WriteAt(10, "abcd", 4).ok());
  uint64_t size = 0;
  ASSERT_TRUE(f->Size(&size).ok());
  EXPECT_EQ(size, 14u);
  char buf[4] = {};
  ASSERT_TRUE(f->ReadAt(11, buf, 3).ok());
  EXPECT_EQ(std::string(buf, 3), "bcd");
  ASSERT_TRUE(f->ReadAt(0, buf, 1).ok());
  EXPECT_EQ(buf[0], 0);  // the gap reads as zeros

  // A read that would pass the end fails instead of delivering fewer bytes.
  EXPECT_FALSE(f->ReadAt(12, buf, 4).ok());

  ASSERT_TRUE(f->Truncate(11).ok());
  ASSERT_TRUE(f->Size(&size).ok());
  EXPECT_EQ(size, 11u);
  EXPECT_TRUE(f->Sync().ok());
}

TEST_F(FileTest, SecondWriterIsRefusedAsInUseAndReadersAreNot) {
  auto f = Open(OpenMode::kCreate);
  ASSERT_TRUE(f->WriteAt(0, "keep", 4).ok());

  for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kCreate}) {
    std::unique_ptr<File> g;
    auto s = DefaultFileSystem()->Open(path_, mode, &g);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.error(), EBUSY);
    EXPECT_NE(s.message().find("in use"), std::string::npos) << s.message();
    EXPECT_EQ(g, nullptr);
  }
  // The refused kCreate did not empty the file in use.
  uint64_t size = 0;
  ASSERT_TRUE(f->Size(&size).ok());
  EXPECT_EQ(size, 4u);

  auto r = Open(OpenMode::kRead);
  ASSERT_NE(r, nullptr);
  char buf[4];
  ASSERT_TRUE(r->ReadAt(0, buf, 4).ok());
  EXPECT_EQ(std::string(buf, 4), "keep");

  // The lock lasts as long as the File object, so f must be destroyed before a new writer can open
  // the path.
  f.reset();  // closing frees the lock
  EXPECT_NE(Open(OpenMode::kReadWrite), nullptr);
}

TEST_F(FileTest, OpenFailures) {
  std::unique_ptr<File> f;
  EXPECT_EQ(DefaultFileSystem()->Open((dir_ / "missing").string(), OpenMode::kReadWrite, &f).error(), ENOENT);
  EXPECT_FALSE(DefaultFileSystem()->Open(dir_.string(), OpenMode::kRead, &f).ok());
  EXPECT_EQ(f, nullptr);
}

TEST_F(FileTest, FaultInjectionDeliversEachKindOnTheNthCall) {
  FaultInjectingFileSystem fs(DefaultFileSystem());
  auto f = Open(OpenMode::kCreate, &fs);
  ASSERT_TRUE(f->WriteAt(0, "12345678", 8).ok());

  struct Case {
    FaultInjectingFileSystem::WriteFault kind;
    int error;
    uint64_t bytes_reaching_file;
  } cases[] = {
      {FaultInjectingFileSystem::WriteFault::kError, EIO, 0},
      {FaultInjectingFileSystem::WriteFault::kDiskFull, ENOSPC, 0},
      {FaultInjectingFileSystem::WriteFault::kShortWrite, EIO, 2},
  };
  for (const auto& c : cases) {
    // Each round starts again from 8 bytes: the write at 8 makes 9, then the failing write at 9
    // adds only what the fault lets through, so a short write of 2 ends at 11.
    ASSERT_TRUE(f->Truncate(8).ok());
    // The count starts at arming, so the earlier 8-byte write does not use it up.
    fs.FailWrite(2, c.kind);
    EXPECT_TRUE(f->WriteAt(8, "a", 1).ok());      // first call after arming passes
    auto s = f->WriteAt(9, "wxyz", 4);           // second fails
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.error(), c.error);
    uint64_t size = 0;
    ASSERT_TRUE(f->Size(&size).ok());
    EXPECT_EQ(size, c.bytes_reaching_file == 0 ? 9u : 9u + c.bytes_reaching_file);
    EXPECT_TRUE(f->WriteAt(9, "w", 1).ok());     // not sticky: the next one passes
  }

  fs.FailRead(1);
  char buf[2];
  EXPECT_FALSE(f->ReadAt(0, buf, 2).ok());
  EXPECT_TRUE(f->ReadAt(0, buf, 2).ok());

  // A sticky fault keeps failing from the chosen call on, until Clear().
  fs.FailTruncate(1, /*sticky=*/true);
  EXPECT_FALSE(f->Truncate(1).ok());
  EXPECT_FALSE(f->Truncate(2).ok());
  fs.Clear();
  EXPECT_TRUE(f->Truncate(2).ok());
  // Three writes, one read and two truncates failed; Clear() leaves this total alone.
  EXPECT_EQ(fs.faults(), 6);
}

}  // namespace
