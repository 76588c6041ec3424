// Joins the imports and parsers to the rest of the program: the database open's upgrade,
// the script-wide id fixing, incoming texts of drops, mail and web pages; and text output,
// external tables and mail (RegisterImportExportHosts). These hold no window: the parser
// editor and the text-output template editor are registered by
// RegisterImportExportWindowHosts (importexport_window_hosts.h).
#pragma once

namespace qen {

void RegisterImportHosts();
void RegisterImportExportHosts();

// Reads the data formats and the text-output styles on first use: the program folder is
// known only once start-up has begun.
void EnsureImportExportDataFiles();

}  // namespace qen
