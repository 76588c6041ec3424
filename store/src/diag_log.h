// DiagLog: the optional diagnostic trace file; each line ends in CR LF. Lines may come
// from the program's thread and the network threads at once; each is written whole.
#ifndef VAULTRIN_DIAG_LOG_H
#define VAULTRIN_DIAG_LOG_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qen::os {
class File;
class FileSystem;
}

namespace vaultrin {

class DiagLog {
 public:
  DiagLog();
  ~DiagLog();
  bool Create(qen::os::FileSystem* fs, const std::string& path);
  void Close();
  bool on() const { return on_.load(std::memory_order_relaxed); }
  void Line(const std::string& text);

 private:
  std::mutex m_;
  std::atomic<bool> on_{false};
  std::unique_ptr<qen::os::File> file_;
  uint64_t pos_ = 0;
};

}  // namespace vaultrin

#endif
