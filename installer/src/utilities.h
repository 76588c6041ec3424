// Shared operations of the script reader, the builder and the extraction code: text
// operations, paths, folder look-ups, disk space, stream copies.
//
// Two kinds of path meet here. Target paths are the Windows paths that a distribution
// carries for the setup program (install folder, destinations): backslash form, checked
// by IsValidPath. Host paths are the files this library reads and writes on this
// system: POSIX form; a host path written in a script may use either separator.
#pragma once

#include <cstdint>
#include <string>

namespace pakstow {

class IDataStream;

// ---- text ----
void ToLower(std::string& text);
void ToUpper(std::string& text);
std::string LowerCopy(std::string text);
std::string UpperCopy(std::string text);
void Trim(std::string& text);
std::string TrimCopy(std::string text);
bool EqualsNoCase(const std::string& a, const std::string& b);
// Case-blind replacement; with all, the search restarts after each replacement, unless
// the replacement itself holds the pattern, in which case inserted text is not searched.
std::string ReplaceCaseBlind(std::string text, const std::string& pattern, const std::string& replacement, bool all);
// Returns the text before the first delimiter and removes it and the delimiter run after it.
std::string TakeToken(std::string& text, const std::string& delimiters);
// Position of the first case-blind match, or npos.
size_t FindNoCase(const std::string& text, const std::string& pattern);

// ---- target (Windows-form) paths ----
std::string CombinePath(const std::string& folder, const std::string& name);
std::string AddBackslash(const std::string& path);
std::string RemoveBackslash(const std::string& path);
std::string FolderPart(const std::string& path);
std::string FileNamePart(const std::string& path);
bool IsValidPath(const std::string& path);
// Stand-ins used when target paths are checked on this system.
std::string ProgramFilesFolder();
std::string SystemFolder();

// ---- host paths ----
namespace host {
// Turns backslashes of a path written in a script into this system's separator.
std::string FromScript(const std::string& path);
bool IsAbsolute(const std::string& path);
std::string AddSeparator(const std::string& path);
std::string RemoveSeparator(const std::string& path);
// The path without its last part, with a separator; empty when nothing can be removed.
std::string FolderPart(const std::string& path);
std::string FileNamePart(const std::string& path);
std::string Combine(const std::string& folder, const std::string& name);
bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
bool IsFile(const std::string& path);
// The outermost folder on the path that does not exist yet, with a separator.
std::string OutermostMissingFolder(const std::string& path);
void CreateFolderChain(const std::string& path);
// Bytes the caller may still write on the volume of the path (its nearest existing folder).
uint64_t FreeDiskSpace(const std::string& path);
// Tests replace the disk-space probe to reach its limits; null restores the real one.
void SetFreeDiskSpaceProbe(uint64_t (*probe)(const std::string&));
// Last write time as a Windows file time (100 ns since 1601, UTC); false when absent.
bool LastWriteTime(const std::string& path, uint64_t& filetime);
}  // namespace host

uint64_t FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

// ---- operations that need Windows ----
// Registration runs code from the file; it is refused here, with a plain message.
void RegisterFile(const std::string& path, bool do_register);
void SetRegistryText(const std::string& root, const std::string& key, const std::string& name,
                     const std::string& text);
void DeleteOnReboot(const std::string& path);

// Copies count bytes (everything when count is −1) in chunks of at most 8192; returns the
// count copied.
uint64_t CopyStream(IDataStream& destination, IDataStream& source, int64_t count);

}  // namespace pakstow
