#include "diag_log.h"

#include "platform/os/file.h"

namespace vaultrin {

DiagLog::DiagLog() = default;
DiagLog::~DiagLog() = default;

bool DiagLog::Create(qen::os::FileSystem* fs, const std::string& path) {
  Close();
  std::unique_ptr<qen::os::File> f;
  if (!fs->Open(path, qen::os::OpenMode::kCreate, &f).ok()) return false;
  file_ = std::move(f);
  pos_ = 0;
  return true;
}

void DiagLog::Close() { file_.reset(); }

void DiagLog::Line(const std::string& text) {
  if (!file_) return;
  std::string line = text + "\r\n";
  // A log that cannot be written is switched off rather than reported: it is a developer aid.
  if (!file_->WriteAt(pos_, line.data(), line.size()).ok()) {
    file_.reset();
    return;
  }
  pos_ += line.size();
}

}  // namespace vaultrin
