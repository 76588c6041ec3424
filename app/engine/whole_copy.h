#pragma once
// Copies of the open database file that replace an earlier copy only once they are whole.
#include <cstdint>
#include <string>

#include "store/include/vaultrin.h"

namespace qen {

// A name beside `path` (in its folder) that no file has: "<n>~<name><ending>", `name` being
// the last part of `path`; empty when none was found.
std::string FreeNameBeside(const std::string& path, const std::string& ending = std::string());

// Copies the open database file to `target`. The copy is written under an unfinished-looking
// name beside `target` ("<n>~<name>.part") and takes the name `target` only once it is whole,
// so that a copy that fails halfway (a full disk, a write error) never replaces what `target`
// held; its half file is removed. Returns true for a made copy; otherwise false with the
// reason in `why` (empty when the store gave none).
bool MakeWholeCopy(const std::string& target, ffProgressCallback progress, std::string* why);

}  // namespace qen
