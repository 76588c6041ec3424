// Joins the imports and parsers to the rest of the program: the database open's upgrade,
// the script-wide id fixing, incoming texts of drops, mail and web pages, and the parser
// editor window.
#pragma once

namespace qen {

void RegisterImportHosts();

}  // namespace qen
