/*
 * Holds one shared flag, initially false, handed out by reference.
 */
#include "app/core/change_events.h"

namespace qen {

bool& SuppressChangeEvents() {
  static bool suppress = false;
  return suppress;
}

}  // namespace qen
