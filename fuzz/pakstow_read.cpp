// Fuzz target: the installer library's readers of outside bytes. The first byte picks
// the reader: 'S' an install script, 'R' a setup program for the resource editor, any
// other a distribution file, which is opened, walked and extracted into a private
// folder. Each must refuse damage with an error, never crash or write elsewhere.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "distribution.h"
#include "install_script.h"
#include "resource_editor.h"
#include "streams.h"
#include "utilities.h"
#include "version_info.h"

namespace {

// The private folder, removed when the process ends.
struct TempFolder {
  TempFolder() {
    path = "/tmp/qen_fuzz_pakstowXXXXXX";
    if (::mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

const std::string& Dir() {
  static const TempFolder folder;
  return folder.path;
}

void Script(const uint8_t* data, size_t size) {
  try {
    const auto handlers = pakstow::ReadInstallScript(std::string(reinterpret_cast<const char*>(data), size));
    // The checks of the values that need no files: target paths and the version texts.
    pakstow::VersionInfoBuilder version;
    for (const auto& h : handlers) {
      for (const auto& [key, value] : h.pairs) {
        pakstow::IsValidPath(pakstow::ExpandScriptVariables(value, pakstow::kBuildAppFolder));
        if (key.rfind("attr_", 0) == 0) version.SetString(1033, 1252, key, value);
      }
      for (const auto& entry : h.entries)
        pakstow::IsValidPath(pakstow::ExpandScriptVariables(entry.dest, pakstow::kBuildAppFolder));
    }
    if (version.LanguageCount() > 0) {
      pakstow::GrowBuf out;
      version.WriteVersionResource(out, 0);
    }
  } catch (const std::exception&) {
  }
}

void Program(const uint8_t* data, size_t size) {
  try {
    pakstow::CResourceEditor editor(data, size);
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    editor.PutResource(16u, 1u, 1033, bytes, sizeof bytes);
    editor.PutResource(3u, 1u, 1033, nullptr, 0);
    editor.PutResource("NAME", "#7", 1033, bytes, 2);
    uint32_t needed = 0;
    needed = editor.BuildExecutable(nullptr, needed);
    if (needed > (64u << 20)) return;
    std::vector<uint8_t> out(needed);
    editor.BuildExecutable(out.data(), needed);
    pakstow::CResourceEditor again(out.data(), out.size());
  } catch (const std::exception&) {
  }
}

void Distribution(const uint8_t* data, size_t size) {
  const std::string path = Dir() + "/in.exe";
  const std::string out = Dir() + "/out/";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return;
  }
  std::error_code ec;
  std::filesystem::remove_all(out, ec);
  std::filesystem::create_directories(out, ec);
  try {
    pakstow::IFileStream file(path, 0);
    pakstow::DistributionReader reader(file);
    bool more = reader.ReadHeader();
    for (const auto& [key, value] : reader.data()) reader.GetData(key);
    // Entries larger than this are passed over: a small input may claim gigabytes.
    for (int n = 0; more && n < 64 && reader.entry().file_size <= (1u << 20); ++n) {
      // Without a target the file's own destination would decide: always refused.
      try {
        reader.Extract("", true);
        std::abort();
      } catch (const std::exception&) {
      }
      if (n % 2 == 0)
        reader.Extract(out, true);
      else
        reader.SkipContent();
      more = reader.ReadNextEntry();
    }
  } catch (const std::exception&) {
  }
  // Nothing may appear beside the target folder.
  for (const auto& e : std::filesystem::directory_iterator(Dir(), ec))
    if (e.path().filename() != "in.exe" && e.path().filename() != "out") std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0]) {
    case 'S': Script(data + 1, size - 1); break;
    case 'R': Program(data + 1, size - 1); break;
    default: Distribution(data + 1, size - 1); break;
  }
  return 0;
}
