#include "app/commands/commands_hosts.h"

namespace qen {

CommandsHosts& CHosts() {
  static CommandsHosts hosts;
  return hosts;
}

}  // namespace qen
