// Install scripts: an INI-like text with the sections [general], [files], [data] and
// [texts]. Reading checks only syntax (script_syntax_error, completed with line and
// column); applying checks values against the file system (build_error) and turns the
// [files] lines into one FileRecord per file found.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pakstow {

enum FileFlags : uint32_t {
  RegSvr = 1,
  AlwaysRewrite = 2,
  Never_Uninstall = 4,
  NoRegError = 8,
};

struct FileRecord {
  std::string source_dir;  // host folder of the source, with a trailing separator
  std::string dest_dir;    // target folder (may hold script variables), trailing backslash
  std::string file_name;
  uint32_t flags = 0;
  std::string id;
  uint32_t file_size = 0;
  uint32_t stored_size = 0;
  uint64_t write_time = 0;  // Windows file time, UTC
};

struct ScriptSettings {
  std::vector<FileRecord> files;
  std::map<std::string, std::string> data;  // keys lower case, ordered byte by byte
  std::string attr_company, attr_file_version, attr_internal_name, attr_product_name;
  std::string file_base, file_name, file_run, file_icon;
  std::string crc_error = "Crc error in distributive!!!";
  std::string install_wait = "Please wait...";
  std::string no_space = "No space on hard drive...";
  std::string file_is_busy = "File %% is busy...";
  std::string uninstall_folder = "Folder %% is non-empty. What can i do with it?";
  uint32_t error_file_is_busy = 0;
  std::string uninstall_icon, uninstall_name;
  uint32_t error_uninstall_folder = 0;
  uint8_t create_uninstall = 0;
  uint8_t pack_mode = 0;
  uint32_t total_size = 0;
  std::string dir_install;
  int32_t window_timeout = 500;
};

struct ScriptFileEntry {
  std::string source, dest;
  uint32_t flags = 0;
  std::string id;
};

enum class SectionKind { General, Files, Data, Texts };

struct SectionHandler {
  SectionKind kind = SectionKind::General;
  std::map<std::string, std::string> pairs;
  bool accept_unknown = false;
  int pair_state = 0;  // 0 key, 1 value, 2 '=', 3 value read
  std::string key, value;
  int entry_state = 0;  // [files]: 0 first pair of an entry, 1 a later one
  ScriptFileEntry entry;
  std::vector<ScriptFileEntry> entries;
};

// First phase: the section handlers in the order of their headers.
std::vector<SectionHandler> ReadInstallScript(const std::string& text);
// Both phases; settings may be partly filled when it throws.
void ParseInstallScript(const std::string& text, ScriptSettings& settings);

std::string ExpandScriptVariables(const std::string& path, const std::string& install_folder);
void CheckScriptPath(const std::string& value, const std::string& key_name, bool may_be_empty);

// The folder that {app} stands for while a script is built.
inline constexpr const char* kBuildAppFolder = "C:\\AppDir\\";

}  // namespace pakstow
