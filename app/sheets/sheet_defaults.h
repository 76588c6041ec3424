// Table-sheet definitions (property strings of "ts_" keys) as new sheets get them.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

class Engine;

// The default keys of a table sheet: id, form, type, name ("N-N-M" stands for language
// text 12), two columns (record icon and title) and the look settings.
void tsSetDefaults(std::string& props, int32_t formId, int32_t sheetId, int32_t type, const std::string& name);
// The default keys of one column, keyed by field id (width 1500, 500 for the icon column).
void tsSetColumnDefaults(std::string& props, int32_t fieldId);
// Appends a sheet for the form to the head's table with the next sheet id; its index, or
// -1 when the table is full.
int32_t tsAddSheet(Engine& engine, int32_t formId, const std::string& name);

void RegisterSheetsEngineHosts();

}  // namespace qen
