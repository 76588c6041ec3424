#include "app/engine/database_file_bytes.h"

#include <sys/stat.h>

#include "app/engine/engine.h"
#include "store/include/vaultrin.h"

namespace qen {

bool IsOpenDatabaseFile(const std::string& path) {
  const Engine& e = Eng();
  if (path.empty() || e.NoDatabaseOpen || !e.storeOpen() || e.ImportSourceOpen || e.NetMode == 2 ||
      e.HeadData.filePath.empty())
    return false;
  // The same device and inode: a link, another spelling of the path or a path through a
  // linked folder all name the one file.
  struct stat a {}, b {};
  return ::stat(path.c_str(), &a) == 0 && ::stat(e.HeadData.filePath.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool IsInUseByOpenDatabase(const std::string& path) {
  if (IsOpenDatabaseFile(path)) return true;
  // The store names its redo log after the file it opened, with this ending.
  static const std::string kRedoLog = "-redo";
  return path.size() > kRedoLog.size() && path.compare(path.size() - kRedoLog.size(), kRedoLog.size(), kRedoLog) == 0 &&
         IsOpenDatabaseFile(path.substr(0, path.size() - kRedoLog.size()));
}

bool WriteBackIfOpenDatabase(const std::string& path, std::string* why) {
  if (!IsOpenDatabaseFile(path)) return true;
  if (ffWriteBack() == 1) return true;
  if (why) {
    char text[512] = {};
    const int32_t capacity = sizeof text;
    ffGetLastError(text, &capacity);
    *why = "The database file " + path + " could not be brought up to date to be read: " + text;
  }
  return false;
}

std::string OpenDatabaseTargetMessage(const std::string& path) {
  return "The file cannot be written over the open database file: " + path;
}

}  // namespace qen
