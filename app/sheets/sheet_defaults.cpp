#include "app/sheets/sheet_defaults.h"

#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"

namespace qen {

void tsSetDefaults(std::string& props, int32_t formId, int32_t sheetId, int32_t type, const std::string& name) {
  ParSet(props, "ts_id", std::to_string(sheetId));
  ParSet(props, "ts_form_id", std::to_string(formId));
  ParSet(props, "ts_type", std::to_string(type));
  ParSet(props, "ts_name", name == "N-N-M" ? EngineText(12) : name);
  ParSet(props, "ts_col_n", "2");
  ParSet(props, "ts_col_id0", "-3");
  ParSet(props, "ts_col_id1", "-2");
  tsSetColumnDefaults(props, -3);
  tsSetColumnDefaults(props, -2);
  ParSet(props, "ts_header", "1");
  ParSet(props, "ts_sort_id", "0");
  ParSet(props, "ts_sort_za", "0");
}

void tsSetColumnDefaults(std::string& props, int32_t fieldId) {
  ParSet(props, "ts_col_width" + std::to_string(fieldId), fieldId == -3 ? "500" : "1500");
}

int32_t tsAddSheet(Engine& engine, int32_t formId, const std::string& name) {
  DatabaseHead& h = engine.HeadData;
  if (h.sheetCount < 0 || h.sheetCount >= kSheetSlots - 1) return -1;
  const int32_t index = h.sheetCount;
  h.sheets[index].clear();
  tsSetDefaults(h.sheets[index], formId, h.nextSheetId++, 1, name);
  ++h.sheetCount;
  return index;
}

void RegisterSheetsEngineHosts() {
  EngineHosts& hosts = Hosts();
  hosts.tsSetDefaults = &tsSetDefaults;
  hosts.tsSetColumnDefaults = &tsSetColumnDefaults;
  hosts.tsAddSheet = &tsAddSheet;
}

}  // namespace qen
