#include "diag_log.h"

#include "platform/os/file.h"

namespace vaultrin {

DiagLog::DiagLog() = default;
DiagLog::~DiagLog() = default;

bool DiagLog::Create(qen::os::FileSystem* fs, const std::string& path) {
  Close();
  std::unique_ptr<qen::os::File> f;
  if (!fs->Open(path, qen::os::OpenMode::kCreate, &f).ok()) return false;
  std::lock_guard<std::mutex> lk(m_);
  file_ = std::move(f);
  pos_ = 0;
  on_ = true;
  return true;
}

void DiagLog::Close() {
  std::lock_guard<std::mutex> lk(m_);
  on_ = false;
  file_.reset();
}

void DiagLog::Line(const std::string& text) {
  std::lock_guard<std::mutex> lk(m_);
  if (!file_) return;
  std::string line = text + "\r\n";
  // A log that cannot be written is switched off rather than reported: it is a developer aid.
  if (!file_->WriteAt(pos_, line.data(), line.size()).ok()) {
    on_ = false;
    file_.reset();
    return;
  }
  pos_ += line.size();
}

}  // namespace vaultrin
