// Every table of upward calls, entry by entry: which entries a lower layer declares and
// whether the program has filled them. A test starts the program and reads this list, so
// that no upward call is left without an answer unnoticed.
#pragma once

#include <vector>

namespace qen {

struct HostEntry {
  const char* table;
  const char* name;
  bool filled;
};

// The entries of every host table as they stand now.
std::vector<HostEntry> AllHostEntries();

}  // namespace qen
