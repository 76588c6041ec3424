/*
 * Keeps the one import state of the process and moves its marks: BeginImport empties the maps and
 * counts the open database's tables, and MarkReferencesFixed later moves counts and pair marks
 * past what was added.
 */
#include "app/importexport/import_state.h"

#include "app/engine/engine.h"

namespace qen {

ImportState& TheImport() {
  static ImportState state;
  return state;
}

namespace import_state_detail {

// The open database's table sizes now: objects at or after them are added later.
void TakeBaseline(ImportBaselineCounts& b) {
  const Engine& e = Eng();
  b.queries = e.HeadData.queryCount;
  b.forms = e.HeadData.formCount;
  b.parsers = e.HeadData.parserCount;
  b.timers = e.timerCount;
  b.userFunctions = e.userFunctionCount;
  b.layoutAreas = e.layoutAreaCount;
  b.ruleSets = e.ruleSetCount;
  b.toolbarMark = false;
}

}  // namespace import_state_detail

void BeginImport() {
  ImportState& s = TheImport();
  s.forms.Clear();
  s.folders.Clear();
  s.records.Clear();
  s.recordsFixed = s.foldersFixed = 0;
  s.unconverted.clear();
  s.converted.clear();
  s.unmapped = 0;
  import_state_detail::TakeBaseline(s.baseline);
}

void MarkReferencesFixed() {
  ImportState& s = TheImport();
  // Only the flag drops, the pairs stay: the next Set raises it again, and fixing resumes at
  // recordsFixed.
  s.records.used = false;
  s.recordsFixed = s.records.pairs.size();
  s.foldersFixed = s.folders.pairs.size();
  import_state_detail::TakeBaseline(s.baseline);
}

}  // namespace qen
