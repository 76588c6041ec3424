/*
 * Collects the helpers the rest of the program leans on: case-blind text work, path handling, disk
 * queries, time conversion and stream copying. Paths come in two families that must not be mixed:
 * target paths use Windows rules and are handled purely as text, while those in namespace host use
 * '/' and may be looked up on disk. host::FromScript() is the bridge from script spelling to host
 * spelling. Operations this system lacks, such as registry writes, throw instead of pretending to
 * work.
 */
#include "utilities.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "errors.h"
#include "streams.h"

namespace pakstow {

namespace utilities_detail {
// Changes ASCII letters only, whatever the locale, and keeps the length. ReplaceCaseBlind() needs
// that, as it uses positions found in a lowered copy on the original text.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// When set, it answers FreeDiskSpace() in place of the file system, for the whole process.
uint64_t (*disk_space_probe)(const std::string&) = nullptr;
}  // namespace utilities_detail

void ToLower(std::string& text) {
  for (char& c : text) c = utilities_detail::Lower(c);
}
void ToUpper(std::string& text) {
  for (char& c : text) c = utilities_detail::Upper(c);
}
std::string LowerCopy(std::string text) {
  ToLower(text);
  return text;
}
std::string UpperCopy(std::string text) {
  ToUpper(text);
  return text;
}
// Strips spaces and tabs only, not line ends. For all-blank text both ends meet and the result is
// empty.
void Trim(std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && utilities_detail::IsBlank(text[b])) ++b;
  while (e > b && utilities_detail::IsBlank(text[e - 1])) --e;
  text = text.substr(b, e - b);
}
std::string TrimCopy(std::string text) {
  Trim(text);
  return text;
}
bool EqualsNoCase(const std::string& a, const std::string& b) { return LowerCopy(a) == LowerCopy(b); }

size_t FindNoCase(const std::string& text, const std::string& pattern) {
  return LowerCopy(text).find(LowerCopy(pattern));
}

std::string ReplaceCaseBlind(std::string text, const std::string& pattern, const std::string& replacement, bool all) {
  // An empty pattern would be found at every position, so the text is returned as it is.
  if (pattern.empty()) return text;
  const std::string lower_pattern = LowerCopy(pattern);
  // When the replacement holds the pattern, restarting from the start would never end.
  const bool rescan = LowerCopy(replacement).find(lower_pattern) == std::string::npos;
  size_t from = 0;
  for (;;) {
    const size_t at = LowerCopy(text).find(lower_pattern, from);
    if (at == std::string::npos) break;
    text.replace(at, pattern.size(), replacement);
    if (!all) break;
    // Starting again from 0 also catches matches the replacement has just formed: replacing a
    // double backslash by a single one turns three into two and then into one. Otherwise the
    // search goes on behind the inserted text.
    from = rescan ? 0 : at + replacement.size();
  }
  return text;
}

// Cuts the first token off the text. A run of delimiters after it counts as one, so "a;;b" with
// ";" gives "a" and leaves "b"; a leading delimiter gives an empty token.
std::string TakeToken(std::string& text, const std::string& delimiters) {
  const size_t at = text.find_first_of(delimiters);
  if (at == std::string::npos) {
    std::string token = text;
    text.clear();
    return token;
  }
  std::string token = text.substr(0, at);
  const size_t rest = text.find_first_not_of(delimiters, at);
  text = rest == std::string::npos ? std::string() : text.substr(rest);
  return token;
}

// ---- target paths ----

namespace utilities_detail {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsDriveRoot(const std::string& p) {
  return p.size() == 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && IsSeparator(p[2]);
}
// A letter and a colon are enough, so "C:data" counts as absolute too, and CombinePath() won't put
// a folder in front of it.
bool IsTargetAbsolute(const std::string& p) {
  return (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') ||
         (!p.empty() && IsSeparator(p[0]));
}
}  // namespace utilities_detail

// Empty stays empty, because a lone backslash would turn "no folder" into the root.
std::string AddBackslash(const std::string& path) {
  if (path.empty() || path.back() == '\\') return path;
  return path + '\\';
}

// The backslash of "C:\" is kept, since "C:" alone means the current folder of that drive.
std::string RemoveBackslash(const std::string& path) {
  if (path.empty() || path.back() != '\\' || utilities_detail::IsDriveRoot(path)) return path;
  return path.substr(0, path.size() - 1);
}

std::string CombinePath(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder;
  if (utilities_detail::IsTargetAbsolute(name) || folder.empty()) return name;
  return AddBackslash(folder) + name;
}

std::string FolderPart(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  // A drive root has no last part to remove.
  if (at == std::string::npos || utilities_detail::IsDriveRoot(path)) return std::string();
  // "C:\a\b.txt" gives "C:\a\" and "C:\a.txt" gives "C:\"; the result ends in a backslash unless
  // it is empty.
  std::string folder = path.substr(0, at);
  if (folder.size() == 2 && folder[1] == ':') folder += '\\';
  return AddBackslash(folder);
}

// Without a separator the result is empty, not the whole text, so callers with bare names must
// handle that themselves.
std::string FileNamePart(const std::string& path) {
  const size_t at = path.find_last_of("\\/");
  if (at == std::string::npos) return std::string();
  return path.substr(at + 1);
}

// Accepts only full drive paths such as "C:\App", ignoring blanks at both ends. Variables must be
// expanded beforehand, as "{app}" doesn't start with a drive.
bool IsValidPath(const std::string& path_in) {
  const std::string path = TrimCopy(LowerCopy(path_in));
  if (path.size() < 3 || path[0] < 'a' || path[0] > 'z' || path[1] != ':' || path[2] != '\\') return false;
  // Starts behind the drive's colon, so that any later colon is refused.
  for (size_t i = 2; i < path.size(); ++i) {
    const char c = path[i];
    if (std::string_view("*?|<>/\":").find(c) != std::string_view::npos) return false;
    if (c == '\\' && i + 1 < path.size() && path[i + 1] == '\\') return false;
  }
  for (char c : path)
    if (static_cast<unsigned char>(c) <= 31) return false;
  static const std::array<const char*, 5> kNames = {"CLOCK$", "AUX", "CON", "NUL", "PRN"};
  std::string rest = path;
  TakeToken(rest, "\\");  // the drive
  while (!rest.empty()) {
    std::string part = UpperCopy(TrimCopy(TakeToken(rest, "\\")));
    // Windows reserves device names whatever extension follows, so "nul.txt" is cut to "NUL" and
    // refused. The parts "." and ".." become empty here and are refused as well.
    part = part.substr(0, part.find('.'));
    if (part.empty()) return false;
    for (const char* name : kNames)
      if (part == name) return false;
    // COM1 to COM9 and LPT1 to LPT9 are devices; "COM0" and "COM10" pass.
    if (part.size() == 4 && (part.rfind("COM", 0) == 0 || part.rfind("LPT", 0) == 0) && part[3] >= '1' &&
        part[3] <= '9')
      return false;
  }
  return true;
}

// This system has neither folder; target paths are only checked here, never used, so
// fixed Windows-form stand-ins serve.
std::string ProgramFilesFolder() { return "C:\\Program Files"; }
std::string SystemFolder() { return "C:\\Windows\\System32"; }

// ---- host paths ----

namespace host {

std::string FromScript(const std::string& path) {
  std::string out = path;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string AddSeparator(const std::string& path) {
  if (path.empty() || path.back() == '/') return path;
  return path + '/';
}

// A lone "/" is kept, since removing it would leave no path at all.
std::string RemoveSeparator(const std::string& path) {
  if (path.size() <= 1 || path.back() != '/') return path;
  return path.substr(0, path.size() - 1);
}

std::string FolderPart(const std::string& path) {
  const size_t at = path.find_last_of('/');
  if (at == std::string::npos) return std::string();
  // For "/a" the only slash is the root itself and must be kept, giving "/"; "/a/b" gives "/a/".
  return AddSeparator(path.substr(0, at == 0 ? 1 : at));
}

std::string FileNamePart(const std::string& path) {
  const size_t at = path.find_last_of('/');
  if (at == std::string::npos) return std::string();
  return path.substr(at + 1);
}

// An absolute name wins over the folder, and an empty name gives back the folder unchanged.
std::string Combine(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder;
  if (IsAbsolute(name) || folder.empty()) return name;
  return AddSeparator(folder) + name;
}

bool Exists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link whose target is gone counts as missing.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Climbs until a parent exists. For "/a/b/c" with only "/a" present, "/a/b/" is missing, its
// parent exists, and "/a/b/" is returned. Whether the given path itself exists isn't tested.
std::string OutermostMissingFolder(const std::string& path) {
  if (!IsAbsolute(path)) throw std::invalid_argument(Fill("Bad directory: %%", path));
  if (path == "/") return path;
  const std::string parent = AddSeparator(FolderPart(RemoveSeparator(path)));
  if (parent.empty() || Exists(parent)) return AddSeparator(path);
  return OutermostMissingFolder(parent);
}

void CreateFolderChain(const std::string& path) {
  const std::string parent = FolderPart(RemoveSeparator(path));
  // Parents are made first, as mkdir creates one level at a time. The parent of "/" is "/" again,
  // and the comparison with path stops the recursion there.
  if (!parent.empty() && !IsFolder(parent) && parent != path) CreateFolderChain(parent);
  if (!parent.empty() && !IsFolder(path)) ::mkdir(RemoveSeparator(path).c_str(), 0777);
}

void SetFreeDiskSpaceProbe(uint64_t (*probe)(const std::string&)) { utilities_detail::disk_space_probe = probe; }

uint64_t FreeDiskSpace(const std::string& path) {
  if (utilities_detail::disk_space_probe != nullptr) return utilities_detail::disk_space_probe(path);
  // The folder asked about may not exist yet, but statvfs needs an existing path, so the nearest
  // existing parent stands in for it.
  std::string at = path;
  while (!at.empty() && !IsFolder(at)) at = FolderPart(RemoveSeparator(at));
  if (at.empty()) at = "/";
  struct statvfs vfs {};
  if (::statvfs(at.c_str(), &vfs) != 0)
    PAKSTOW_RAISE(std::runtime_error, "Error in GetDiskFreeSpaceEx: %% ", SystemErrorText(errno));
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
  // first so that the product is formed in 64 bits.
  return uint64_t{vfs.f_bavail} * uint64_t{vfs.f_frsize};
}

// Returns false and leaves filetime untouched when the file can't be queried.
bool LastWriteTime(const std::string& path, uint64_t& filetime) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  filetime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return true;
}

}  // namespace host

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // FILETIME counts 100-nanosecond ticks from 1601, and the constant is the distance to 1970. One
  // second and 500 nanoseconds give 10000000 + 5 + 116444736000000000 = 116444736010000005. Times
  // before 1601 become 0.
  const int64_t ticks = seconds * 10000000 + nanoseconds / 100 + 116444736000000000LL;
  return ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
}

void RegisterFile(const std::string& path, bool /*do_register*/) {
  // Without a dot find_last_of gives npos; min() turns that into the length, so the extension is
  // empty and substr doesn't throw.
  const std::string ext = LowerCopy(path.substr(std::min(path.size(), path.find_last_of('.'))));
  if (ext == ".exe" || ext == ".com" || ext == ".dll" || ext == ".ax" || ext == ".ocx")
    throw std::runtime_error(
        Fill("Can't register %%: registering components is not available on this system.", path));
  throw std::runtime_error(Fill("Don't know how to register file: %%.", path));
}

void SetRegistryText(const std::string&, const std::string&, const std::string&, const std::string&) {
  throw std::runtime_error("The registry is not available on this system.");
}

void DeleteOnReboot(const std::string&) {
  throw std::runtime_error("Deleting a file at the next restart is not available on this system.");
}

// A negative count copies until the source ends, otherwise at most count bytes are copied. An
// early end is no error, so callers that need an exact amount must compare the result.
uint64_t CopyStream(IDataStream& destination, IDataStream& source, int64_t count) {
  const bool everything = count < 0;
  std::vector<uint8_t> buffer(everything ? 8192 : static_cast<size_t>(std::min<int64_t>(count, 8192)));
  // Only a count of 0 gives an empty buffer; neither stream is touched then.
  if (buffer.empty()) return 0;
  uint64_t copied = 0;
  uint64_t left = everything ? 0 : static_cast<uint64_t>(count);
  for (;;) {
    // For a count of 10000 the first round asks for 8192 and the second for at most the remaining
    // 1808, so nothing beyond the count is taken from the source.
    const size_t want = everything ? buffer.size() : static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    if (want == 0) break;
    const size_t n = source.Read(buffer.data(), want);
    if (n == 0) break;
    destination.Write(buffer.data(), n);
    copied += n;
    if (!everything) left -= n;
  }
  return copied;
}

}  // namespace pakstow
