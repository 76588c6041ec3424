// `qendb export` (records through a text-output template), `qendb import-table` (rows of a
// CSV or SQLite table into records) and `qendb export-table` (records into rows), without
// windows, through the program's code.
#pragma once

#include <string>
#include <vector>

namespace qendb {

// args: export FILE --template NAME --out PATH [--folder ID]. Exit 0 done, 1 failed, 2 bad.
int RunExportCommand(const std::vector<std::string>& args);
// args: import-table FILE --folder ID --form ID TABLEFILE [--table NAME]. Columns go to the
// fields of the same name (case ignored). Prints the number of records made.
int RunImportTableCommand(const std::vector<std::string>& args);
// args: export-table FILE --folder ID --form ID TABLEFILE [--table NAME]. The folder's
// records of the form become new rows of the table (an existing CSV file with a header
// row, or an SQLite table), the fields going to the columns of the same name, through the
// table writer of the import/export dialog. Prints the number of rows written.
int RunExportTableCommand(const std::vector<std::string>& args);

}  // namespace qendb
