// Applying a read install script to ScriptSettings.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "errors.h"
#include "install_script.h"
#include "utilities.h"

namespace pakstow {

// Variables are matched in any letter case, and {app} goes last, so a {pf} inside install_folder
// stays unexpanded. Joining a folder that ends in a backslash to a rest that starts with one
// leaves a pair, which the last step reduces: "{app}\data" with "C:\App\" becomes "C:\App\\data"
// and then "C:\App\data".
std::string ExpandScriptVariables(const std::string& path, const std::string& install_folder) {
  const std::string pf = ProgramFilesFolder();
  const std::string sys = SystemFolder();
  std::string out = ReplaceCaseBlind(path, "{pf}", pf, true);
  out = ReplaceCaseBlind(out, "{sys}", sys, true);
  out = ReplaceCaseBlind(out, "{app}", install_folder, true);
  return ReplaceCaseBlind(out, "\\\\", "\\", true);
}

namespace script_settings {

// Bytes are compared as unsigned, because a signed char would make the bytes of non-ASCII letters
// negative and so refuse them as control characters.
bool IsValidHostPath(const std::string& path) {
  if (!host::IsAbsolute(path)) return false;
  for (char c : path)
    if (static_cast<unsigned char>(c) <= 31) return false;
  return true;
}

// State carried from one section to the next. ApplyGeneral() fills both folders and ApplyFiles()
// reads dir_source, so a Files section handled before General would see an empty folder and take
// its sources as written.
struct ApplyContext {
  ScriptSettings& settings;
  std::string dir_source;
  std::string dir_install;
};

// A missing key and an empty value look the same to callers. The result is a reference into the
// handler, or to the static empty string, so it must not outlive the handler.
const std::string& Value(const SectionHandler& h, const char* key) {
  static const std::string empty;
  const auto it = h.pairs.find(key);
  return it == h.pairs.end() ? empty : it->second;
}

// Relative values are taken from dir_source, which must be set by then; an absolute value replaces
// it, as host::Combine() returns such a name alone. The key serves only the error text.
std::string ResolveExisting(const ApplyContext& c, const std::string& value, const char* key) {
  const std::string path = host::Combine(c.dir_source, host::FromScript(value));
  if (!host::Exists(path)) PAKSTOW_RAISE(build_error, "'%%' file does not exists! Path: %%", key, path);
  return path;
}

void ApplyGeneral(ApplyContext& c, const SectionHandler& h) {
  ScriptSettings& s = c.settings;
  s.attr_company = Value(h, "attr_company");
  s.attr_file_version = Value(h, "attr_file_version");
  s.attr_internal_name = Value(h, "attr_internal_name");
  s.attr_product_name = Value(h, "attr_product_name");

  // An absent dir_source stays empty through AddSeparator(), and IsFolder() refuses an empty path,
  // so the option is in effect required. The lookups of icon and base file below depend on this
  // value.
  c.dir_source = host::AddSeparator(host::FromScript(Value(h, "dir_source")));
  if (!host::IsFolder(c.dir_source))
    PAKSTOW_RAISE(build_error, "'%%' directory does not exists!\nPath: %%", "dir_source", c.dir_source);

  // The stored folder keeps its variables: CheckScriptPath() expands a copy for the test only.
  // AddBackslash() leaves an empty value empty, so it is still reported as missing.
  c.dir_install = AddBackslash(Value(h, "dir_install"));
  CheckScriptPath(c.dir_install, "dir_install", false);

  s.file_run = Value(h, "file_run");
  CheckScriptPath(s.file_run, "file_run", true);

  s.file_icon = ResolveExisting(c, Value(h, "file_icon"), "file_icon");
  s.file_base = ResolveExisting(c, Value(h, "file_base"), "file_base");

  // Slashes are converted before the check, since the host rule wants a path that begins with '/'.
  s.file_name = host::FromScript(Value(h, "file_name"));
  CheckScriptPath(s.file_name, "file_name", false);

  s.dir_install = c.dir_install;

  // These words must match exactly, letter case included, unlike create_uninstall and
  // error_uninstall_folder, which are lower-cased first.
  const std::string& busy = Value(h, "error_file_is_busy");
  if (busy.empty() || busy == "ask")
    s.error_file_is_busy = 0;
  else if (busy == "show_warning")
    s.error_file_is_busy = 1;
  else if (busy == "no_actions")
    s.error_file_is_busy = 2;
  else
    PAKSTOW_RAISE(build_error, "bad 'error_file_is_busy' option: unknown action: '%%'!", busy);

  std::string timeout = Value(h, "window_timeout");
  if (timeout.empty()) timeout = "500";
  // strtol gives 0 for text without leading digits, so "abc" fails the lower bound just as "0" and
  // "-5" do. The upper bound keeps the cast to int32_t from losing bits.
  const long read = std::strtol(timeout.c_str(), nullptr, 10);
  if (read < 1 || read > INT32_MAX)
    PAKSTOW_RAISE(build_error, "'window_timeout' option malformed or not greater than zero: '%%'!", timeout);
  s.window_timeout = static_cast<int32_t>(read);

  s.uninstall_name = Value(h, "uninstall_name");

  const std::string& icon = Value(h, "uninstall_icon");
  // Cleared first so that settings used before don't keep an older icon when the script names
  // none.
  s.uninstall_icon.clear();
  if (!icon.empty()) {
    const std::string path = host::Combine(c.dir_source, host::FromScript(icon));
    if (!host::Exists(path)) PAKSTOW_RAISE(build_error, "Uninstall icon file '%%' does'nt exists!", path);
    s.uninstall_icon = path;
  }

  const std::string create = LowerCopy(Value(h, "create_uninstall"));
  if (create == "yes")
    s.create_uninstall = 1;
  else if (create.empty() || create == "no")
    s.create_uninstall = 0;
  else
    PAKSTOW_RAISE(build_error, "'create_uninstall' option must be 'yes', 'no', or empty (same as 'no').");

  const std::string folder = LowerCopy(Value(h, "error_uninstall_folder"));
  if (folder.empty() || folder == "ask")
    s.error_uninstall_folder = 0;
  else if (folder == "skip")
    s.error_uninstall_folder = 1;
  else if (folder == "delete")
    s.error_uninstall_folder = 2;
  else
    PAKSTOW_RAISE(build_error, "bad 'error_uninstall_folder' option: unknown action: '%%'!", folder);
}

// '*' and '?' in the last part of a source; letter case is ignored, as the setup
// program's own system does.
bool MatchWildcardPart(const char* pattern, const char* name) {
  // The last '*' seen and the place in the name where its match ended for now. On a mismatch only
  // this star has to take one more character; earlier ones never need another try.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != 0) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != 0 && (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                                        std::tolower(static_cast<unsigned char>(*name)))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      // Let the star swallow one more character and try the rest of the pattern again. For "*.txt"
      // and "a.b.txt" the first dot matches, 't' fails against 'b', and the retries move on to the
      // second dot, where ".txt" fits.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // The name is used up, so what is left of the pattern may only be stars, which match nothing.
  return *pattern == 0;
}

// That system also lets a name without a dot match as if it ended in one, so that "*.*"
// lists every file and "*." the files without an extension.
bool MatchWildcard(const std::string& pattern, const std::string& name) {
  // The name as it stands is tried first, or the plain pattern "README" would fail against
  // "README.". The second try lets "*." accept "README", while "a.txt" has a dot and gets no such
  // try.
  if (MatchWildcardPart(pattern.c_str(), name.c_str())) return true;
  return name.find('.') == std::string::npos && MatchWildcardPart(pattern.c_str(), (name + '.').c_str());
}

// Turns each entry into one FileRecord per matching regular file, in entry order and sorted within
// an entry. A source that matches no name at all ends the build.
void ApplyFiles(ApplyContext& c, const SectionHandler& h) {
  ScriptSettings& s = c.settings;
  for (const ScriptFileEntry& e : h.entries) {
    if (!e.dest.empty() && !IsValidPath(ExpandScriptVariables(e.dest, kBuildAppFolder)))
      PAKSTOW_RAISE(build_error, "Destination directory name '%%' is invalid for source '%%'.", e.dest, e.source);
    const std::string pattern = host::Combine(c.dir_source, host::FromScript(e.source));
    // The folder keeps its final '/', so folder + name is a full path. Only the last part is
    // matched as a pattern; a '*' in the folder part is taken literally.
    const std::string folder = host::FolderPart(pattern);
    const std::string last = folder.empty() ? pattern : pattern.substr(pattern.find_last_of('/') + 1);

    std::vector<std::string> names;
    // With an error code a folder that can't be opened gives an empty listing instead of an
    // exception, and so ends in the "not exists" error below.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (MatchWildcard(last, name)) names.push_back(name);
    }
    if (names.empty()) PAKSTOW_RAISE(build_error, "Source file(s) not exists: %%", pattern);
    // Listing order is the file system's; sorting makes builds repeatable.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      // Names that differ only in case, such as "Readme" and "readme", compare equal when lowered;
      // the raw comparison then settles their order.
      const std::string la = LowerCopy(a), lb = LowerCopy(b);
      return la != lb ? la < lb : a < b;
    });
    for (const std::string& name : names) {
      const std::string path = folder + name;
      struct stat st {};
      // Folders and special files that match are passed over without an error. stat follows links,
      // so a link to a regular file is packed as that file.
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      // Sizes are kept in 32 bits, so 4294967295 bytes is the largest file accepted; the test has
      // to come before the casts below.
      if (static_cast<uint64_t>(st.st_size) > UINT32_MAX)
        PAKSTOW_RAISE(build_error, "File %% is too big for the distribution format", path);
      FileRecord r;
      r.source_dir = folder;
      // Stored with its variables unexpanded; the expansion above was only for the check.
      r.dest_dir = AddBackslash(e.dest);
      r.file_name = name;
      r.flags = e.flags;
      r.id = e.id;
      r.file_size = r.stored_size = static_cast<uint32_t>(st.st_size);
      r.write_time = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
      s.files.push_back(r);
      s.total_size += r.file_size;
    }
  }
}

void ApplyTexts(ScriptSettings& s, const SectionHandler& h) {
  // An empty text counts as absent, so a script can't blank a message. A given text replaces the
  // whole default, '%%' marks included.
  const auto text = [&](const char* key, const char* fallback) {
    const std::string& v = Value(h, key);
    return v.empty() ? std::string(fallback) : v;
  };
  s.crc_error = text("crc_error", "Crc error in distributive!!!");
  s.install_wait = text("install_wait", "Please wait...");
  s.no_space = text("no_space", "No space on hard drive...");
  s.file_is_busy = text("file_is_busy", "File %% is busy...");
  s.uninstall_folder = text("uninstall_folder", "Folder %% is non-empty. What can i do with it?");
}

}  // namespace script_settings

// Returns quietly when the value is good and raises build_error otherwise. key_name is more than a
// label: the name "file_name" selects the host rule, so renaming a key at a call site can change
// the check.
void CheckScriptPath(const std::string& value, const std::string& key_name, bool may_be_empty) {
  if (value.empty()) {
    if (may_be_empty) return;
    PAKSTOW_RAISE(build_error, "Script variable '%%' must be non-empty.", key_name);
  }
  // The file to write lives on this system; every other checked path is a target path.
  const bool ok = key_name == "file_name" ? script_settings::IsValidHostPath(value)
                                          : IsValidPath(ExpandScriptVariables(value, kBuildAppFolder));
  if (!ok) PAKSTOW_RAISE(build_error, "Script variable '%%' specifies invalid path: '%%'. ", key_name, value);
}

void ParseInstallScript(const std::string& text, ScriptSettings& settings) {
  const std::vector<SectionHandler> handlers = ReadInstallScript(text);
  // One context serves all sections, which are applied in the order the reader returned them.
  script_settings::ApplyContext context{settings, {}, {}};
  bool files_seen = false;
  for (const SectionHandler& h : handlers) {
    switch (h.kind) {
      case SectionKind::General: script_settings::ApplyGeneral(context, h); break;
      case SectionKind::Files:
        // Reset at the first Files section only, so that several such sections add up to one
        // total.
        if (!files_seen) settings.total_size = 0;
        files_seen = true;
        script_settings::ApplyFiles(context, h);
        break;
      // A later Data section replaces the earlier pairs rather than joining them.
      case SectionKind::Data: settings.data = h.pairs; break;
      case SectionKind::Texts: script_settings::ApplyTexts(settings, h); break;
    }
  }
}

}  // namespace pakstow
