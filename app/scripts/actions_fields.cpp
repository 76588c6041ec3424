// Field-element actions: one element of the record's form, named by an element reference.
#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/property_string.h"
#include "app/engine/element_events.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/formula/evaluator.h"
#include "app/scripts/action_families.h"
#include "app/scripts/script_hosts.h"

namespace qen {

namespace actions_fields_detail {

// RunFieldAction turns away a name missing from this list before reaching its branches, so a new
// field action needs an entry here as well as a branch there.
bool IsFieldActionName(const std::string& n) {
  static const char* const kNames[] = {"textformula", "formula",  "fieldaction", "openchangeel", "clearfield",
                                       "make_mmr",    "var_mmr",  "var_root",    "spellcheck",   "fieldimage"};
  for (const char* k : kNames)
    if (n == k) return true;
  return false;
}

// Showing a value runs no change action: the actions that want one run it themselves,
// once.
void ShowValue(ActionCall& c, int32_t elementId) {
  if (SHosts().showElementValue) SHosts().showElementValue(c.window, c.record, elementId);
}

// The value is normalized for its element before it is stored. The window is refreshed only when
// SetFieldValue reports success.
void Store(ActionCall& c, int32_t elementId, std::string value, const UserForm& form) {
  NormalizeFieldValue(form, elementId, value);
  if (SetFieldValue(c.record, elementId, value)) ShowValue(c, elementId);
}


// Runs the element's own change action if it is switched on and its text really is an action. The
// caller's variables are not passed along.
void RunOnChange(ActionCall& c, const FormElement& el) {
  if (ParGetNum(el.props, "onchange_use") != 1) return;
  const std::string action = ParGet(el.props, "onchange");
  if (neIsActionText(action)) RunActionString(action, c.record, c.window);
}

}  // namespace actions_fields_detail

// Checks the edit right, the element and its form in that order, then runs the branch for the
// name. A failed check still returns true, because the name belongs to this family; the result
// then stays "0".
bool RunFieldAction(ActionCall& c) {
  using namespace actions_fields_detail;
  const std::string& n = c.name;
  if (!IsFieldActionName(n)) return false;
  Engine& e = Eng();
  std::string variable;
  // These two actions only read the record, so they skip the edit check. They name the variable in
  // parameter 1 and the element in parameter 2.
  const bool reading = n == "var_mmr" || n == "var_root";
  if (reading) {
    variable = c.p[0];
    // Moves the element reference to the place the other actions use, so the code below can read
    // parameter 1 for all of them. Parameters 3 and 4 stay where they are, but the caller's array
    // is changed.
    c.p[0] = c.p[1];
  } else if (!e.CheckCanEditRecord(c.record, true) || c.record.id == -1) {
    return true;
  }
  const int32_t elementId = PairFirstNumber(c.Raw(1));
  const int32_t formId = PairSecondNumber(c.Raw(1));
  if (!e.neFormHasElement(formId, elementId)) {
    ShowMessageBox(txtGetBytes(1357, 0), kMbInformation);
    return true;
  }
  // The element must belong to the form of the record at hand; an element id means nothing on a
  // record of another form.
  if (formId != c.record.formId) {
    const UserForm* other = FindUserForm(formId);
    ShowMessageBox(FillPlaceholder(txtGetBytes(1357, 1), other ? other->name : std::string()), kMbInformation);
    return true;
  }
  // Both lookups are dereferenced untested, relying on the neFormHasElement check above.
  const UserForm& form = *FindUserForm(formId);
  const FormElement& el = *FindFormElement(form, elementId);
  const ScriptHosts& h = SHosts();
  if (n == "formula") {
    const std::string t = CharCodesToText(c.Raw(2));
    // A plain number needs no evaluation and is stored directly as number text.
    if (!neIsFormulaValue(t)) {
      if (SetFieldValue(c.record, elementId, NumberTextPoint(ccTextToNumber(t)))) ShowValue(c, elementId);
    } else {
      // Cleared before evaluating, since a cancel left from an earlier formula would keep this
      // value from being stored. When the user cancels now, the field keeps its old value.
      FormulaAskCancelled = false;
      FormulaRecord fr{c.record.id, c.record.folderId, c.record.formId, &c.record};
      const std::string value = ccEvalForRecord(fr, -1, neGetCompiledFormula(t), &c.vars);
      if (!FormulaAskCancelled) Store(c, elementId, value, form);
    }
  } else if (n == "textformula") {
    Store(c, elementId, c.Expanded(2), form);
  } else if (n == "fieldaction") {
    RunOnChange(c, el);
  } else if (n == "openchangeel") {
    if (h.openElementEditor) h.openElementEditor(c.window, c.record, elementId);
  } else if (n == "clearfield") {
    if (el.kind == kElPicture) {
      if (h.deleteImagePicture) h.deleteImagePicture(c.window, c.record, elementId);
    } else if (el.kind == kElRelatedGrid) {
      // A grid has no text of its own to empty, so clearing it removes the relation to each
      // related record.
      const std::vector<int32_t> ids = h.relatedIds ? h.relatedIds(c.record, ParGetNum(el.props, "rel_rectype"),
                                                                   ParGetNum(el.props, "link_id"), std::string())
                                                    : std::vector<int32_t>();
      if (!ids.empty() && h.setRelation) h.setRelation(c.window, c.record, elementId, false, ids);
    } else {
      if (SetFieldValue(c.record, elementId, std::string())) ShowValue(c, elementId);
    }
  } else if (n == "var_root") {
    SetVarValue(c.vars, variable, GetRecordField(c.record, elementId), false);
  } else if (n == "var_mmr") {
    std::vector<int32_t> ids;
    if (el.kind == kElRelatedGrid) {
      // "all" or no code takes all related records in the grid's sort order, "sel" only the rows
      // selected in the window. Any other code leaves the list empty.
      const std::string code = c.Code(3);
      if ((code == "all" || code.empty()) && h.relatedIds)
        ids = h.relatedIds(c.record, ParGetNum(el.props, "rel_rectype"), ParGetNum(el.props, "link_id"),
                           ParGet(el.props, "ts_sort"));
      else if (code == "sel" && h.gridSelectedIds)
        ids = h.gridSelectedIds(c.window, elementId);
    } else if (el.kind == kElButton) {
      // A button element keeps one record id as its field value; it counts only while that record
      // exists.
      const int32_t id = RoundToInt32(ccTextToNumber(GetRecordField(c.record, elementId)));
      if (id > 0 && e.neIsRecordElement(id)) ids.push_back(id);
    }
    if (!c.Raw(4).empty()) {
      RuleSet ruleSet;
      RuleSetFromText(ruleSet, c.Raw(4), false);
      // Compiled once and then tested against each record. If compiling fails, no record is kept,
      // so the variable receives an empty list rather than an unfiltered one.
      ConditionTree tree = CompileRuleSet(ruleSet, c.record.id, {}, true, &c.vars);
      std::vector<int32_t> kept;
      for (int32_t id : ids) {
        DbRecord r;
        e.neLoadYqRec(id, r, false);
        if (!tree.failed && EvaluateCondition(r, tree, &c.vars)) kept.push_back(id);
      }
      ids = kept;
    }
    // Set even when nothing was found, so no earlier list remains in the variable.
    SetVarValue(c.vars, variable, IdListJoin(ids), false);
  } else if (n == "make_mmr") {
    // Parameter 2 is the name of a variable holding the ids, so it is read as stored and not
    // expanded.
    const std::vector<int32_t> ids = IdListOrEmpty(GetVarValue(c.vars, c.Raw(2), false, false, false));
    if (ids.empty()) return true;
    const bool remove = c.Code(3) == "del";
    if (el.kind == kElRelatedGrid) {
      // The change action runs and the result becomes "1" only when the host reports that the
      // relation was changed.
      if (h.setRelation && h.setRelation(c.window, c.record, elementId, !remove, ids)) {
        RunElementOnChange(c.window, c.record, elementId);
        c.result = "1";
      }
    } else if (el.kind == kElButton) {
      // A button can hold one record, so only the first id counts. With 7 stored and the ids 9 and
      // 7, adding stores 9, while removing compares 7 with 9 and leaves the field as it is.
      const int32_t current = RoundToInt32(ccTextToNumber(GetRecordField(c.record, elementId)));
      if (!remove && current != ids[0]) {
        if (SetFieldValue(c.record, elementId, std::to_string(ids[0]))) c.result = "1";
      } else if (remove && current == ids[0]) {
        if (SetFieldValue(c.record, elementId, std::string())) c.result = "1";
      }
      ShowValue(c, elementId);
      RunElementOnChange(c.window, c.record, elementId);
    }
  } else if (n == "spellcheck") {
    // The check works on the element in the window, so the record must be the one currently shown.
    if (c.record.id == e.RecordNow.id && h.spellCheckElement) h.spellCheckElement(c.window, elementId);
  } else if (n == "fieldimage") {
    // Parameter 2 is expanded as a path, giving the file system's name of the file rather than the
    // database's text.
    if (h.storeImageFile) h.storeImageFile(c.window, c.record, elementId, c.FilePath(2));
  }
  return true;
}

}  // namespace qen
