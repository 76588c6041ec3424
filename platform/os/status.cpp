/*
 * Builds failed Status values; an error number of 0 becomes EIO, so an error never reads as ok().
 */
#include "platform/os/status.h"

#include <cerrno>
#include <cstring>

namespace qen::os {

Status Status::Error(int err, std::string message) {
  Status s;
  s.error_ = err != 0 ? err : EIO;
  s.message_ = std::move(message);
  return s;
}

Status Status::FromErrno(int err, const std::string& what) {
  return Error(err, what + ": " + std::strerror(err != 0 ? err : EIO));
}

}  // namespace qen::os
