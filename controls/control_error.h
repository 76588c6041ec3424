// The error a control hands to its host when a call fails. A host treats it as the
// failed call's error: the call has no result and the control shows no message of its own.
#pragma once

#include <stdexcept>

namespace qen::controls {

class ControlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qen::controls
