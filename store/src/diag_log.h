// DiagLog: the optional diagnostic trace file; each line ends in CR LF.
#ifndef VAULTRIN_DIAG_LOG_H
#define VAULTRIN_DIAG_LOG_H

#include <cstdint>
#include <memory>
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
  bool on() const { return file_ != nullptr; }
  void Line(const std::string& text);

 private:
  std::unique_ptr<qen::os::File> file_;
  uint64_t pos_ = 0;
};

}  // namespace vaultrin

#endif
