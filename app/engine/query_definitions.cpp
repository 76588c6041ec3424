// Saved queries (shown to users as reports): keeping their definitions consistent,
// running them for the main window (RunQuery) or silently (RunFolderQuery), deleting them.
// Everything the user sees of a run goes through QHosts().

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"

namespace qen {

QueryHosts& QHosts() {
  static QueryHosts hosts;
  return hosts;
}

namespace query_definitions {

// Reads a number property as an integer, dropping any fraction (2.9 gives 2). Values outside the
// 32-bit range, and NaN, which fails both comparisons, give 0, because casting them would be
// undefined.
int32_t Num(const std::string& props, const char* key) {
  const double v = ccTextToNumber(ParGet(props, key));
  return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int32_t>(v) : 0;
}

// The folder a query searches. The host resolves the property's text when it can; otherwise the
// text is read as a plain number. An id that is not positive or that neIsRootElement refuses,
// whichever way it was found, gives way to the main window's current folder, or to the top folder
// when no window has registered one.
int32_t ResolveFolder(const std::string& props, const FormulaVariables* variables) {
  const std::string value = ParGet(props, "folder");
  int32_t folder = 0;
  if (QHosts().resolveFolderParam) {
    folder = QHosts().resolveFolderParam(value, variables);
  } else {
    const double v = ccTextToNumber(value);
    folder = v > 0 && v < 2147483648.0 ? static_cast<int32_t>(v) : 0;
  }
  if (folder <= 0 || !Eng().neIsRootElement(folder))
    folder = QHosts().currentFolder ? QHosts().currentFolder() : kTopFolderId;
  return folder;
}

// An element missing from the form counts as holding no value, so callers replace a deleted field
// and a valueless one alike.
bool HoldsValue(const UserForm& form, int32_t fieldId) {
  const FormElement* el = FindFormElement(form, fieldId);
  return el && neElementHoldsValue(*el, false);
}

}  // namespace query_definitions

// With notFoundFlag an unknown id gives -1. Without it the result is 0, which cannot be told from
// a match in the first slot, so callers that must know pass true.
int16_t FindQueryIndex(int32_t queryId, bool notFoundFlag) {
  const DatabaseHead& h = Eng().HeadData;
  for (int i = 0; i < std::min<int>(h.queryCount, kQuerySlots); ++i)
    if (h.queries[static_cast<size_t>(i)].id == queryId) return static_cast<int16_t>(i);
  return notFoundFlag ? -1 : 0;
}

// Points rules whose field has left the form, or holds no value, at the form's main field. Field
// ids of 0 or below are left as they are. The fields are checked against the rule set's own form,
// which need not be the query's.
void FixRuleSetFields(int16_t ruleSetIndex) {
  Engine& e = Eng();
  if (ruleSetIndex < 0 || ruleSetIndex >= e.ruleSetCount || ruleSetIndex >= static_cast<int>(e.RuleSets.size())) return;
  RuleSet& rs = e.RuleSets[static_cast<size_t>(ruleSetIndex)];
  const UserForm* form = FindUserForm(rs.formId);
  if (!form) return;
  for (int i = 0; i < std::min<int>(rs.ruleCount, static_cast<int>(rs.rules.size())); ++i) {
    Rule& r = rs.rules[static_cast<size_t>(i)];
    if (r.fieldId > 0 && !query_definitions::HoldsValue(*form, r.fieldId)) r.fieldId = form->mainFieldId;
  }
}

// Repairs the definition in place in the head. The form comes first, since the display and sort
// fields are then checked against whichever form the query ends up with; a query whose form is
// gone takes the first one, at index 1 of the table.
void ValidateQuery(int16_t queryIndex) {
  Engine& e = Eng();
  if (queryIndex < 0 || queryIndex >= kQuerySlots) return;
  QueryDef& q = e.HeadData.queries[static_cast<size_t>(queryIndex)];
  if (!e.neFormExists(q.formId) && e.HeadData.formCount >= 1) q.formId = e.FormTable[1].id;
  if (const UserForm* form = FindUserForm(q.formId)) {
    for (const char* key : {"show_by_id", "sort_by_id"})
      if (!query_definitions::HoldsValue(*form, query_definitions::Num(q.props, key)))
        ParSet(q.props, key, std::to_string(form->mainFieldId));
  }
  FixRuleSetFields(FindRuleSetIndex(q.ruleSetId));
}

// Runs a query for the main window: find, validate, search, sort, cut, show, then the follow-up
// steps its properties ask for. Returns the number of records after the cut, and 0 for an unknown
// query, a failed search or an empty result. The loop repeats only when the user chooses to try
// again after an empty result.
int32_t RunQuery(int32_t queryId, int32_t contextRecord, const FormulaVariables* variables, bool forceWindow) {
  using query_definitions::Num;
  Engine& e = Eng();
  for (;;) {
    const int16_t index = FindQueryIndex(queryId, true);
    if (index < 0) {
      ShowMessageBox(txtGetBytes(556), kMbWarning);
      return 0;
    }
    ValidateQuery(index);
    // Copied after ValidateQuery, so it carries the repaired ids, and the dialogs and host calls
    // below cannot change the definition in mid-run.
    const QueryDef q = e.HeadData.queries[static_cast<size_t>(index)];
    int32_t windowType = Num(q.props, "wndtype");
    int32_t noWindow = Num(q.props, "nownd");
    const int32_t folder = query_definitions::ResolveFolder(q.props, variables);
    QueryRun run;
    if (!ExecuteQuery(folder, q.flag, q.ruleSetId, contextRecord, {}, run, variables, false, true,
                      Num(q.props, "distinct")))
      return 0;
    std::vector<int32_t> order;
    // The sort gives positions in run.ids, not record ids: ids {70, 50, 60} with order {1, 2, 0}
    // become {50, 60, 70}. A list too long to sort keeps its order, so the result need not be
    // tested.
    neSortRecords(run.ids, ParGet(q.props, "sort"), order, true);
    std::vector<int32_t> sorted;
    sorted.reserve(order.size());
    for (int32_t k : order)
      if (k >= 0 && static_cast<size_t>(k) < run.ids.size()) sorted.push_back(run.ids[static_cast<size_t>(k)]);
    // The limit is on only for exactly 1; a fractional count goes to the nearest whole
    // number, a half to the even one.
    if (ccTextToNumber(ParGet(q.props, "limitrec")) == 1) {
      // A limit of 2.5 keeps 2 records and 3.5 keeps 4. Zero or a negative limit empties the list,
      // which then takes the no-records path below.
      const double limit = std::nearbyint(ccTextToNumber(ParGet(q.props, "limitrecn")));
      if (static_cast<double>(sorted.size()) > limit) sorted.resize(static_cast<size_t>(std::max(0.0, limit)));
    }
    if (Hosts().setProgress) Hosts().setProgress(200, std::string());
    if (sorted.empty()) {
      // A retry is offered only when this run asked the user something, as new answers may find
      // records. Declining it ends the run without the plain no-records message.
      if (run.questionAsked && Num(q.props, "add_op2") != 0) {
        if (ShowMessageBox(txtGetBytes(1220, 1) + "\n" + txtGetBytes(1222, 0), kMbYesNoCancel | kMbQuestion) == kIdYes) {
          // The repeated run goes by the query's own window settings, even if the caller forced
          // the window.
          forceWindow = false;
          continue;
        }
      } else if (Num(q.props, "norecwarn") != 1) {
        ShowMessageBox(txtGetBytes(1220, 1), kMbInformation);
      }
      return 0;
    }
    // Window type 1 also makes the first record open below, without switching the folder.
    if (forceWindow) {
      windowType = 1;
      noWindow = 0;
    }
    // The list the results go to is the one later steps and commands read them from.
    LastQueryWndType() = windowType;
    // The bar goes with the results it belongs to: a query that found nothing (or whose
    // search failed) has left the results on screen, and their bar, as they were.
    if (QHosts().setQueryButtonBar) QHosts().setQueryButtonBar(q);
    if (QHosts().showQueryResults) QHosts().showQueryResults(q, sorted, windowType, noWindow == 0);
    const QueryHosts& hosts = QHosts();
    if (Num(q.props, "auto_print") != 0 &&
        ShowMessageBox(txtGetBytes(1220, 2), kMbYesNo | kMbQuestion) == kIdYes && hosts.printRecordDialog)
      hosts.printRecordDialog(variables);
    if (Num(q.props, "add_op0") != 0 && hosts.showWizard) hosts.showWizard(7);
    // The front record exists, since an empty list has returned above.
    if ((Num(q.props, "add_op1") != 0 || windowType == 1) && hosts.showFirstRecord)
      hosts.showFirstRecord(sorted.front(), windowType != 1);
    if (Num(q.props, "action") != 0) {
      const std::string action = ParGet(q.props, "actionss");
      // The main window's runner gets the context record and the variables; the engine's general
      // one gets the action text alone.
      if (hosts.runActionFor) {
        hosts.runActionFor(action, contextRecord, variables);
      } else if (Hosts().runActionString) {
        Hosts().runActionString(action);
      }
    }
    return static_cast<int32_t>(sorted.size());
  }
}

int32_t RunQueryDefault(int32_t queryId, int32_t contextRecord) {
  return RunQuery(queryId, contextRecord, nullptr, false);
}

// Unlike RunQuery it neither validates nor changes the definition. The caller's answers go to the
// search, and the distinct field is passed as 0 unless asked for. On a failed search ids still
// receives whatever the run had collected, so the return value decides whether to use them.
bool RunFolderQuery(int32_t queryId, const std::vector<std::string>& answers, std::vector<int32_t>& ids,
                    int32_t contextRecord, const FormulaVariables* variables, bool silent, bool ask, bool distinct) {
  Engine& e = Eng();
  ids.clear();
  // Only the query asked for runs: an id that no query has finds nothing (running
  // another query in its place would hand back records that were never asked for).
  const int16_t index = FindQueryIndex(queryId, true);
  if (index < 0 || index >= std::min<int>(e.HeadData.queryCount, kQuerySlots)) return false;
  const QueryDef& q = e.HeadData.queries[static_cast<size_t>(index)];
  QueryRun run;
  const bool ok = ExecuteQuery(query_definitions::ResolveFolder(q.props, variables), q.flag, q.ruleSetId,
                               contextRecord, answers, run, variables, silent, ask,
                               distinct ? query_definitions::Num(q.props, "distinct") : 0);
  ids = std::move(run.ids);
  return ok;
}

// Refuses to delete the last query, so the list does not become empty here. Later queries move
// down one slot, so indexes held across the call go stale while ids stay valid.
void DeleteQueryAt(int16_t index) {
  DatabaseHead& h = Eng().HeadData;
  if (index < 0 || index >= h.queryCount || index >= kQuerySlots) return;
  if (h.queryCount <= 1) {
    ShowMessageBox(txtGetBytes(1212, 2), kMbWarning);
    return;
  }
  // Must come before the shift, which overwrites the slot that names the rule set.
  DeleteRuleSetById(h.queries[static_cast<size_t>(index)].ruleSetId);
  // With 4 queries and index 1, slots 2 and 3 move to 1 and 2, slot 3 is cleared and the count
  // becomes 3.
  for (int i = index; i + 1 < h.queryCount; ++i) h.queries[static_cast<size_t>(i)] = h.queries[static_cast<size_t>(i) + 1];
  h.queries[static_cast<size_t>(h.queryCount) - 1] = QueryDef{};
  --h.queryCount;
}

}  // namespace qen
