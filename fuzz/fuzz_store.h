// Helpers of the fuzz targets that load bytes through a real store file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/include/vaultrin.h"

namespace qen::fuzz {

// A store file in a private folder of this run, the same path for every input.
// Durability is not what fuzzing looks at: the store writes without syncing, so a run takes
// seconds instead of minutes (also where the engine opens the file, which reads the setting
// from the environment).
inline std::string StorePath(const char* fileName) {
  static const std::string folder = [] {
    int32_t noSync = 0;
    ffSetSyncMode(&noSync);
    setenv("QEN_STORE_SYNC", "off", 1);
    char pattern[] = "/tmp/qen-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return folder + "/" + fileName;
}

// Appends an element of the type word and body to the open store; its id (0 on failure).
inline int32_t WriteElement(int32_t typeWord, const uint8_t* body, size_t size) {
  ffCreateElBegin();
  ffOut4(&typeWord);
  int32_t n = static_cast<int32_t>(size);
  if (n > 0) ffOutArr(body, &n);
  int32_t id = 0;
  ffCreateElEnd(&id);
  return id;
}

}  // namespace qen::fuzz
