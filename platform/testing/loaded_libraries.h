// Whether a shared library whose file name contains `part` is loaded in this process: for
// tests of libraries that are loaded on first use only.
#pragma once

#include <link.h>

#include <cstring>

namespace qen::testing {

inline bool LibraryLoaded(const char* part) {
  struct Search {
    const char* part;
    bool found;
  } search{part, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s->part) != nullptr) s->found = true;
        return 0;
      },
      &search);
  return search.found;
}

}  // namespace qen::testing
