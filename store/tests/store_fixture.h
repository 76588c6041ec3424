// A fixture with a fresh store file in a temporary folder, and the message recorder.
#ifndef VAULTRIN_TESTS_STORE_FIXTURE_H
#define VAULTRIN_TESTS_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "store_test_util.h"
#include "testing.h"
#include "vaultrin.h"

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = storetest::MakeTempDir();
    path_ = (dir_ / "t.qen").string();
    // The recorder is registered before the store is created, so that a message raised by ffCreate
    // is caught too.
    msgs_ = std::make_unique<storetest::Messages>();
    // The device is not flushed: the tests of syncing choose their mode themselves.
    int32_t off = 0;
    ffSetSyncMode(&off);
    ASSERT_EQ(ffCreate(path_.c_str()), 1);
  }
  // Closes the store first, then puts back the settings a test may have changed, so that the next
  // test in the process starts from the same state. The recorder goes after the close, which can
  // still raise messages, and the folder goes last, once its files are closed.
  void TearDown() override {
    ffClose();
    ffLogClose();
    vaultrin::testing::SetFileSystem(nullptr);
    vaultrin::testing::SetLockClock(nullptr);
    vaultrin::testing::SetLockWait(std::chrono::seconds(30));
    vaultrin::testing::SetCacheLimit(size_t{128} << 20);
    vaultrin::testing::SetTailLimit(vaultrin::kDefaultTailLimit);
    vaultrin::testing::SetGrowthInPieces(false);
    vaultrin::testing::SetCutSmallPieces(false);
    vaultrin::testing::SetEagerSlots(0);
    const int32_t keepWhole = 1;
    ffKeepTableWhole(&keepWhole);
    vaultrin::testing::SetRedoLog(true);
    vaultrin::testing::SetRedoLimits(0, 0);
    vaultrin::testing::SetRedoMemory(0);
    int32_t full = 2;
    ffSetSyncMode(&full);
    msgs_.reset();
    std::filesystem::remove_all(dir_);
  }
  // Keeps the folder and the recorded messages. A failed open ends only this function, not the
  // calling test.
  void Reopen() {
    ffClose();
    ASSERT_EQ(ffOpen(path_.c_str()), 1);
  }

  std::filesystem::path dir_;
  std::string path_;
  std::unique_ptr<storetest::Messages> msgs_;
};

#endif
