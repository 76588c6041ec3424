#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/lazy_library.h"

namespace {

// The program is started by a name relative to the shell's folder (`./build/bin/quenmain`)
// and then changes folder: its own modules are still found beside it, not beside a path that
// now means another place.
TEST(ModulePath, AModuleBesideTheProgramIsFoundAfterItLeftTheFolderItStartedIn) {
  char* folder = ::realpath(QEN_PROBE_DIR, nullptr);
  ASSERT_NE(folder, nullptr);
  const std::string expected = std::string(folder) + "/module.so";
  std::free(folder);
  FILE* probe = ::popen("cd '" QEN_PROBE_DIR "' && ./module_path_probe", "r");
  ASSERT_NE(probe, nullptr);
  std::string printed;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, probe)) printed.append(buffer, n);
  EXPECT_EQ(::pclose(probe), 0);
  EXPECT_EQ(printed, expected);
}

}  // namespace
