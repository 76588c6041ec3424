// Registration of the upward interfaces.
#include "app/core/hosts.h"

namespace qen {

namespace hosts_detail {
// These pointers own nothing: a setter just replaces the pointer and does not delete the former
// host. A getter gives null while nothing is registered, so its result needs a test before use.
LogHost* g_log = nullptr;
DatabaseHost* g_database = nullptr;
ProgramCloseHost* g_close = nullptr;
}  // namespace hosts_detail

void SetLogHost(LogHost* host) { hosts_detail::g_log = host; }
LogHost* GetLogHost() { return hosts_detail::g_log; }
void SetDatabaseHost(DatabaseHost* host) { hosts_detail::g_database = host; }
DatabaseHost* GetDatabaseHost() { return hosts_detail::g_database; }
void SetProgramCloseHost(ProgramCloseHost* host) { hosts_detail::g_close = host; }
ProgramCloseHost* GetProgramCloseHost() { return hosts_detail::g_close; }

}  // namespace qen
