#include <gtest/gtest.h>
#include <sane/sane.h>

#include "platform/os/lazy_sane.h"
#include "platform/testing/loaded_libraries.h"

namespace {

// Nothing loads the scanner library before its first call; that call loads it and reaches it
// (the library starts and says which version it is).
TEST(LazySane, IsLoadedOnlyByItsFirstCall) {
  EXPECT_FALSE(qen::testing::LibraryLoaded("libsane"));
  SANE_Int version = 0;
  ASSERT_EQ(sane_init(&version, nullptr), SANE_STATUS_GOOD);
  EXPECT_TRUE(qen::testing::LibraryLoaded("libsane"));
  EXPECT_TRUE(platform::sane::Loaded());
  EXPECT_EQ(SANE_VERSION_MAJOR(version), SANE_CURRENT_MAJOR);
  sane_exit();
}

}  // namespace
