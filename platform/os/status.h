// Status: the outcome of a platform call, success or an error number with a message.
// Every platform call that can fail returns one; callers must look at it.
#ifndef QEN_PLATFORM_OS_STATUS_H
#define QEN_PLATFORM_OS_STATUS_H

#include <string>

namespace qen::os {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status Ok() { return Status(); }
  // err is an errno value (never 0 for an error); message is a whole sentence for a person.
  static Status Error(int err, std::string message);
  // An errno-based error: "<what>: <strerror(err)>".
  static Status FromErrno(int err, const std::string& what);

  bool ok() const { return error_ == 0; }
  int error() const { return error_; }
  const std::string& message() const { return message_; }

 private:
  int error_ = 0;
  std::string message_;
};

}  // namespace qen::os

#endif
