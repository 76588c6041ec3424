// The windows of import and export joined to the rest of the program: the parser editor
// and the text-output template editor.
#pragma once

namespace qen {

void RegisterImportExportWindowHosts();

}  // namespace qen
