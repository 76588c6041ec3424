#include "app/engine/whole_copy.h"

#include <filesystem>
#include <system_error>

#include "app/engine/engine_utils.h"

namespace qen {

std::string FreeNameBeside(const std::string& path, const std::string& ending) {
  const size_t cut = path.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  for (int n = 1; n < 100000; ++n) {
    const std::string candidate = folder + std::to_string(n) + "~" + name + ending;
    if (!neFileExists(candidate)) return candidate;
  }
  return std::string();
}

bool MakeWholeCopy(const std::string& target, ffProgressCallback progress, std::string* why) {
  namespace fs = std::filesystem;
  why->clear();
  std::error_code ec;
  // A link named as the target is followed, as writing through it would: the copy replaces
  // the file it points to and the link stays.
  std::string at = target;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec && !resolved.empty()) at = resolved.string();
  }
  // The unfinished copy lies in the target's folder, so the rename that finishes it stays
  // on one file system and either replaces the target whole or not at all.
  const std::string part = FreeNameBeside(at, ".part");
  if (part.empty()) {
    *why = "No free name for the unfinished copy beside " + target + ".";
    return false;
  }
  int32_t result = 1;
  ffProMakeCopy(part.c_str(), progress, &result);
  if (result == 0) {
    fs::rename(part, at, ec);
    if (!ec) return true;
    *why = ec.message();
  } else {
    char reason[512] = {};
    const int32_t capacity = sizeof reason;
    ffGetLastError(reason, &capacity);
    *why = reason;
  }
  // The name was free before the copy: what lies there now is our own broken copy.
  fs::remove(part, ec);
  return false;
}

}  // namespace qen
