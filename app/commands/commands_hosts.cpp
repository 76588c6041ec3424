/*
 * Holds the program's single table of window callbacks, created empty on first use.
 */
#include "app/commands/commands_hosts.h"

#include <cstdio>

namespace qen {

CommandsHosts& CHosts() {
  static CommandsHosts hosts;
  return hosts;
}

void NoWindowFor(const char* window) {
  std::fprintf(stderr, "%s is a window, and this program shows none: taken as cancelled.\n", window);
}

}  // namespace qen
