// Started by a relative name from its own folder, it leaves that folder, as the program does
// at start, and prints where it would look for a module of its own.
#include <unistd.h>

#include <cstdio>

#include "platform/os/lazy_library.h"

namespace {
void Anchor() {}
}  // namespace

int main() {
  if (::chdir("/") != 0) return 2;
  std::fputs(platform::PathBeside(reinterpret_cast<const void*>(&Anchor), "module.so").c_str(), stdout);
  return 0;
}
