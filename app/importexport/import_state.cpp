#include "app/importexport/import_state.h"

#include "app/engine/engine.h"

namespace qen {

ImportState& TheImport() {
  static ImportState state;
  return state;
}

void BeginImport() {
  ImportState& s = TheImport();
  s.forms.Clear();
  s.folders.Clear();
  s.records.Clear();
  s.unconverted.clear();
  s.converted.clear();
  s.unmapped = 0;
  const Engine& e = Eng();
  ImportBaselineCounts& b = s.baseline;
  b.queries = e.HeadData.queryCount;
  b.forms = e.HeadData.formCount;
  b.parsers = e.HeadData.parserCount;
  b.timers = e.timerCount;
  b.userFunctions = e.userFunctionCount;
  b.layoutAreas = e.layoutAreaCount;
  b.ruleSets = e.ruleSetCount;
  b.toolbarMark = false;
}

}  // namespace qen
