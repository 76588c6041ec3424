// `qendb export` (records through a text-output template) and `qendb import-table` (rows
// of a CSV or SQLite table into records), without windows, through the program's code.
#pragma once

#include <string>
#include <vector>

namespace qendb {

// args: export FILE --template NAME --out PATH [--folder ID]. Exit 0 done, 1 failed, 2 bad.
int RunExportCommand(const std::vector<std::string>& args);
// args: import-table FILE --folder ID --form ID TABLEFILE [--table NAME]. Columns go to the
// fields of the same name (case ignored). Prints the number of records made.
int RunImportTableCommand(const std::vector<std::string>& args);

}  // namespace qendb
