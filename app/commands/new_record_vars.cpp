/*
 * Carries script variables into a temporary record, has the user edit it in a record window and
 * carries the result back. Plain values go in through a preset text for the record's defaults,
 * related records through link pairs added to the buffer, and selected grid rows through two
 * callbacks given to EditNewRecord. The callbacks share the form copy and the selection map with
 * the final loop, so these locals must outlive the window call.
 */
#include "app/commands/new_record_vars.h"

#include <QString>

#include <map>
#include <vector>

#include "app/commands/record_windows.h"
#include "app/core/id_lists.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/element_events.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/relations.h"
#include "app/core/conversions/number_text.h"
#include "app/scripts/variables.h"

namespace qen {

namespace new_record_vars_detail {

// A number outside the int32_t range gives 0, because casting such a double is undefined; a
// fraction is cut off, so 2.9 becomes 2.
int32_t Setting(const FormElement& el, const char* key) {
  const double n = ccTextToNumber(ParGet(el.props, key));
  return n >= -2147483648.0 && n <= 2147483647.0 ? static_cast<int32_t>(n) : 0;
}

// The split's return value sets the length, a negative one counting as 0, and an exception leaves
// no ids. Positive ids keep their order and duplicates: 5, 0, -1, 5 gives 5, 5.
std::vector<int32_t> Ids(const std::string& list) {
  std::vector<int32_t> ids;
  try {
    ids.resize(static_cast<size_t>(std::max(IdListSplit(list, ids), 0)));
  } catch (...) {
    ids.clear();
  }
  std::vector<int32_t> kept;
  for (int32_t id : ids)
    if (id > 0) kept.push_back(id);
  return kept;
}

}  // namespace new_record_vars_detail

void NewRecordFromVars(int32_t formId, const std::string& prefix, VarStore& variables, const std::string& caption) {
  using namespace new_record_vars_detail;
  Engine& e = Eng();
  const int32_t formIndex = e.FindFormIndex(formId);
  if (formIndex < 0) {
    // No such form: nothing to show, and the script sees a cancel.
    LogMessage(QStringLiteral("var_form: no form with the id %1").arg(formId), QStringLiteral("Error"));
    SetVarValue(variables, prefix, std::string(), false);
    return;
  }
  // FindFormIndex counts from 0 but the table is read one place higher, so index 0 is entry 1. The
  // copy keeps the element loops before and after the window on the same form.
  const UserForm form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  auto value = [&](const FormElement& el, const char* suffix = "") {
    return GetVarValue(variables, prefix + el.name + suffix, false, false, true);
  };
  std::string preset;
  // An empty variable adds nothing to the preset; a filled one for element 12 goes in
  // Base64-encoded under the key el12.
  for (const FormElement& el : ElementsInUse(form)) {
    const std::string v = value(el);
    if (!v.empty()) ParSet(preset, "el" + std::to_string(el.id), Base64Encode(v));
  }
  DbRecord buffer;
  SetNewRecordDefaults(buffer, formId, preset, e.CurrentUserIndex);
  buffer.id = kCreatingRecordId;
  for (const FormElement& el : ElementsInUse(form)) {
    if (el.kind != kElRelatedGrid) continue;
    for (int32_t id : Ids(value(el))) neAddLinkPair(buffer, id, Setting(el, "rel_rectype"), Setting(el, "link_id"));
  }

  std::map<int32_t, std::vector<int32_t>> selected;
  const auto preselect = [&](RecordWindow& window) {
    for (const FormElement& el : ElementsInUse(form)) {
      if (el.kind != kElRelatedGrid) continue;
      const std::vector<int32_t> ids = Ids(value(el, "_sel"));
      if (ids.empty()) continue;
      // The selection comes first, so that the element's event runs with the rows already
      // selected.
      window.SelectRelatedRows(el.id, ids);
      if (DbRecord* record = window.EditedRecord()) RunElementOnEvent(window.HostWindow(), *record, el.id, 1);
    }
  };
  const auto collect = [&](RecordWindow& window) {
    for (const FormElement& el : ElementsInUse(form))
      if (el.kind == kElRelatedGrid) selected[el.id] = window.SelectedRelatedIds(el.id);
  };
  // On a cancel only the prefix variable changes; the element variables keep what the script put
  // there.
  if (!EditNewRecord(buffer, caption, preselect, collect)) {
    SetVarValue(variables, prefix, std::string(), false);
    return;
  }
  SetVarValue(variables, prefix, "1", false);
  for (const FormElement& el : ElementsInUse(form)) {
    if (!neElementHoldsValue(el, false)) continue;
    std::string text;
    if (el.kind == kElButton && Setting(el, "doing") == 3) {
      text = NumberText(ccTextToNumber(GetRecordField(buffer, el.id)));
    } else if (el.kind == kElRelatedGrid) {
      text = IdListJoin(neGetRelatedIdsSorted(buffer, Setting(el, "rel_rectype"), ParGet(el.props, "ts_sort"),
                                              Setting(el, "link_id")));
      // An element for which collect stored nothing yields an empty list here, which clears its
      // _sel variable.
      SetVarValue(variables, prefix + el.name + "_sel", IdListJoin(selected[el.id]), false);
    } else {
      text = FieldValueText(buffer, el.id, false, false, std::string());
    }
    SetVarValue(variables, prefix + el.name, text, false);
  }
}

}  // namespace qen
