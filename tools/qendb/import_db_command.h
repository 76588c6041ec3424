// `qendb import-db`: imports another database into a database, whole or by kinds of
// objects, through the program's own import, without windows.
#pragma once

#include <string>
#include <vector>

namespace qendb {

// args: import-db TARGET SOURCE [--what forms,folders,queries,layouts,parsers,timers,
// functions,toolbar]. Exit code 0 done, 1 failed, 2 bad arguments.
int RunImportDbCommand(const std::vector<std::string>& args);

}  // namespace qendb
