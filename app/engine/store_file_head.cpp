// The four values of the store file's head block: signature 200, 100, a reserved value
// kept as read, and the format version (118 current). Older versions are upgraded only
// with the owner's consent and after a safety copy of the file has been made.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/core/messages.h"
#include "app/core/paths.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "store/include/vaultrin.h"

namespace qen {

namespace store_file_head_detail {

constexpr int32_t kSignature1 = 200;
constexpr int32_t kSignature2 = 100;
constexpr int32_t kCurrentFormat = 118;
constexpr int32_t kOldestFormat = 101;

// Which file lies at a name, and when it was last written: a copy made now is a new file
// renamed into place (or one written anew), so it never has the stamp of the file that was
// there before.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t node = 0;
  timespec written{};
  timespec changed{};

  bool SameFileUnchanged(const FileStamp& o) const {
    return exists && o.exists && device == o.device && node == o.node &&
           written.tv_sec == o.written.tv_sec && written.tv_nsec == o.written.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  FileStamp stamp;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.node = st.st_ino;
  stamp.written = st.st_mtim;
  stamp.changed = st.st_ctim;
  return stamp;
}

// The safety copy is good when this opening wrote it (a copy left from before, which the
// owner chose to keep or an earlier copy left behind, holds some older state of the file)
// and it has the size of the open file as the store holds it: the file on the disk may not
// have it yet (its last changes still in the redo log, or an unused tail the close cuts).
bool SafetyCopyMade(const std::string& copyPath, const FileStamp& before) {
  if (before.SameFileUnchanged(StampOf(copyPath))) return false;
  std::error_code ec;
  const auto copySize = std::filesystem::file_size(copyPath, ec);
  uint32_t sourceSize = 0;
  ffProGetFileSize(&sourceSize);
  return !ec && copySize == sourceSize && copySize > 0;
}

}  // namespace store_file_head_detail

using namespace store_file_head_detail;

bool Engine::MakeUpgradeCopy(const std::string& path) {
  const std::string copyPath = InsertBeforeExtension(path, "-prev_ver");
  const FileStamp before = StampOf(copyPath);
  if (Hosts().executeAction) Hosts().executeAction("backup", {copyPath, "nxx"});
  // Upgrading without a copy of the old file would leave the owner nothing to go back
  // to: no copy, no upgrade.
  if (SafetyCopyMade(copyPath, before)) {
    UpgradeCopyMade = true;
    return true;
  }
  ShowMessageBox(FillPathPlaceholder(EngineText(3901, 0), copyPath), kMbCritical);
  return false;
}

int16_t Engine::neCheckFileHead(bool checkOnly, const std::string& path) {
  HeadVersionMismatch = 0;
  Format6UpgradePending = false;
  int32_t a = 0, b = 0, c = 0, version = 0;
  if (ffReadHeadBytes(&a, &b, &c, &version) == 0) return 0;
  if (a != kSignature1 || b != kSignature2) return 0;
  if (checkOnly) {
    if (version == kCurrentFormat) return 1;
    HeadVersionMismatch = 1;
    return 0;
  }
  if (version == kCurrentFormat) return 1;
  if (version >= kOldestFormat && version < kCurrentFormat) {
    if (ShowMessageBox(EngineText(501), kMbYesNo + kMbQuestion) != kIdYes) {
      CloseStoreFile();
      return -1;
    }
    if (!MakeUpgradeCopy(path)) {
      CloseStoreFile();
      return -1;
    }
    if (version == kCurrentFormat - 1) {
      neWriteFileHead();
    } else {
      Format6UpgradePending = true;
    }
    return 1;
  }
  ShowMessageBox(EngineText(1068, 2), kMbWarning);
  return 0;
}

void Engine::neWriteFileHead() {
  int32_t a = 0, b = 0, c = 0, version = 0;
  ffReadHeadBytes(&a, &b, &c, &version);
  a = kSignature1;
  b = kSignature2;
  version = kCurrentFormat;
  ffWriteHeadBytes(&a, &b, &c, &version);
}

}  // namespace qen
