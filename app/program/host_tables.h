// Every table of upward calls, entry by entry: which entries a lower layer declares and
// whether the program has filled them. A test starts the program and reads this list, so
// that no upward call is left without an answer unnoticed.
#pragma once

#include <string>
#include <typeinfo>
#include <vector>

namespace qen {

struct HostEntry {
  const char* table;
  const char* name;
  bool filled;
  // The type of the function that answers (each lambda has its own): a registration that
  // puts another function where one already was changes it.
  const std::type_info* answer = nullptr;
};

// The entries of every host table as they stand now.
std::vector<HostEntry> AllHostEntries();

// "Table.entry" of every entry that was answered in `before` and is answered by another
// function in `after`: one registration silently replaced another's answer.
std::vector<std::string> ReplacedHostEntries(const std::vector<HostEntry>& before, const std::vector<HostEntry>& after);

}  // namespace qen
