/*
 * Lets the user pick elements of a form from a list and turns the chosen keys back into element
 * ids. Rows have keys made of "ffff" and the id; rows with a check box start their text with the
 * character 8 and "1" or "0". PickFormElement selects its rows through ElementFilterWord and
 * ElementPassesFilter, and returns an id or, for the "table" filter, writes the checks into the
 * form itself. PickTableSheetColumn instead works on a copy of the sheet's property string and
 * returns it.
 */
#include "app/commands/element_picker.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/list_picker.h"
#include "app/commands/pick_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"

namespace qen {

namespace element_picker_detail {

int32_t Doing(const FormElement& e) { return ParGetNum(e.props, "doing"); }

}  // namespace element_picker_detail

// Code -1 hands the caller's word through. An unknown code gives the empty word, which lets every
// element that holds a value pass.
std::string ElementFilterWord(const std::string& word, int16_t code) {
  switch (code) {
    case -1: return word;
    case 108: return "simple";
    case 112: return "editable";
    case 113: return "editable+mr";
    case 114: return "mr";
    case 133: return "image";
    case 121: return "onlyrel";
    case 132: return "spelltext";
    case 123: return "root_field";
    default: return std::string();
  }
}

bool ElementPassesFilter(const UserForm& form, const FormElement& el, const std::string& filter) {
  using element_picker_detail::Doing;
  // This test comes before all the filters, so even "mr", "column" or a button filter cannot admit
  // an element that holds no value.
  if (!neElementHoldsValue(el, false)) return false;
  // Wrapped in a lambda so the kind is looked up only for the filters that need it.
  const auto kind = [&] { return GetFieldValueKind(form, el.id, false); };
  if (filter.empty()) return true;
  if (filter == "simple") {
    if (el.kind == kElRelatedGrid) return false;
    const int16_t k = kind();
    return el.kind == kElMultiLine || k == kValueText || k == kValueDate || k == kValueFlag || k == kValueTime ||
           k == kValueNumber || k == kValueFormula;
  }
  if (filter == "editable") return neElementHoldsValue(el, true);
  if (filter == "editable+mr") return neElementHoldsValue(el, true) || el.kind == kElRelatedGrid;
  if (filter == "mr") return el.kind == kElRelatedGrid;
  if (filter == "image") return el.kind == kElPicture;
  if (filter == "onlyrel") return el.kind == kElRelatedGrid || (el.kind == kElButton && Doing(el) == 3);
  if (filter == "spelltext") return el.kind == kElMultiLine || (el.kind == kElText && kind() == kValueText);
  if (filter == "root_field") return el.kind == kElButton && Doing(el) == 6;
  if (filter == "combo") return el.kind == kElCombo;
  // Flag C is the element's import mark.
  if (filter == "import") return el.flagC;
  if (filter == "table") return el.id != form.mainFieldId;
  // A column of an external table: any field, or none (the "None" entry).
  if (filter == "column") return true;
  // An unknown word admits nothing, in contrast to the empty one.
  return false;
}

int32_t PickFormElement(int32_t formId, int32_t currentId, const std::string& caption, const std::string& label,
                        const std::string& filterWord, int16_t filterCode) {
  Engine& e = Eng();
  const int32_t index = e.FindFormIndex(formId);
  // FormTable slots lie one above the found index: index 0 is slot 1. A negative index means no
  // such form, and the list then stays empty.
  UserForm* form = index >= 0 ? &e.FormTable[static_cast<size_t>(index) + 1] : nullptr;
  const std::string filter = ElementFilterWord(filterWord, filterCode);
  const bool table = filter == "table";
  PickList list;
  PickListResize(list, form ? static_cast<int32_t>(form->elements.size()) + 2 : 2, false);
  int32_t n = 0;
  auto add = [&](const std::string& key, const std::string& text) {
    // Grows while one entry is still spare: with 2 entries and n = 1 it asks for 6.
    if (static_cast<size_t>(n) + 1 >= list.keys.size()) PickListResize(list, n + 5, true);
    list.keys[static_cast<size_t>(n)] = key;
    list.texts[static_cast<size_t>(n)] = text;
    list.icons[static_cast<size_t>(n)] = "dbnext";
    ++n;
  };
  if (form != nullptr) {
    for (const FormElement& el : ElementsInUse(*form)) {
      if (!ElementPassesFilter(*form, el, filter)) continue;
      add("ffff" + std::to_string(el.id), table ? std::string("\x08") + (el.tableColumn ? "1" : "0") + el.name : el.name);
    }
    // Key 0 lets the user choose no element; the parsing below turns it into the result 0.
    if (filter == "import" || filter == "column") add("ffff0", "None");
    if (table) {
      // The ids -1 and -2 stand for the form's two special columns, which are flags of the form
      // and not elements.
      add("ffff-1", std::string("\x08") + (form->specialColumn1 ? "1" : "0") + txtGetBytes(1180, 1));
      add("ffff-2", std::string("\x08") + (form->specialColumn2 ? "1" : "0") + txtGetBytes(1104, 0));
    }
  }
  if (n == 0) {
    // "2" keeps an empty list apart from a cancel by the user, which is "1"; the current id is
    // returned unchanged.
    SetListPickerCancel("2");
    ShowMessageBox(txtGetBytes(508, filter == "mr" ? 1 : filter == "onlyrel" ? 2 : 0), kMbWarning);
    return currentId;
  }
  const std::string result = RunPickList(list, n, false, "ffff" + std::to_string(currentId),
                                         caption.empty() ? txtGetBytes(1090, 2) : caption, label);
  // "ffff12" loses its first four characters and gives 12; a number outside the 32-bit range gives
  // 0. The cancel mark is not looked at here, so a caller that must tell a cancel apart reads
  // ListPickerCancel().
  if (!table) {
    const double v = ccTextToNumber(result.size() > 4 ? result.substr(4) : std::string());
    return std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(std::lround(v)) : 0;
  }
  if (ListPickerCancel() == "1") return 0;
  // The added line end closes the last key too, so a search for "ffff1" plus line end cannot match
  // inside "ffff12". The form cannot be null from here on, because without one no row was added
  // and the function has returned.
  const std::string answer = result + "\r\n";
  for (FormElement& el : ElementsInUse(*form)) {
    if (neElementHoldsValue(el, false)) el.tableColumn = answer.find("ffff" + std::to_string(el.id) + "\r\n") != std::string::npos;
    // The main field was never offered as a row, so its column flag is forced off.
    if (el.id == form->mainFieldId) el.tableColumn = false;
  }
  form->specialColumn1 = answer.find("ffff-1\r\n") != std::string::npos;
  form->specialColumn2 = answer.find("ffff-2\r\n") != std::string::npos;
  if (CHosts().setRoot) CHosts().setRoot(e.RootNow.id);
  return 0;
}

std::string PickTableSheetColumn(const std::string& sheetIn) {
  std::string sheet = sheetIn;
  const int32_t formId = ParGetNum(sheet, "ts_form_id");
  const UserForm* form = FindUserForm(formId);
  PickList list;
  PickListResize(list, 8, false);
  int32_t n = 0;
  auto add = [&](int32_t id, bool checked, const std::string& text) {
    if (static_cast<size_t>(n) + 1 >= list.keys.size()) PickListResize(list, n + 5, true);
    list.keys[static_cast<size_t>(n)] = "ffff" + std::to_string(id);
    list.texts[static_cast<size_t>(n)] = std::string("\x08") + (checked ? "1" : "0") + text;
    list.icons[static_cast<size_t>(n)] = "dbnext";
    ++n;
  };
  std::set<int32_t> columns;
  // Bounds the loop against a negative or huge count in the property string.
  const int32_t count = std::clamp(ParGetNum(sheet, "ts_col_n"), 0, 100000);
  for (int32_t c = 0; c < count; ++c) {
    const int32_t id = ParGetNum(sheet, "ts_col_id" + std::to_string(c));
    // A repeated id yields one row: 5, 7, 5 lists 5 and 7. The same set later keeps the columns in
    // use from being offered again unchecked.
    if (!columns.insert(id).second) continue;
    std::string title;
    if (CHosts().columnTitle) {
      title = CHosts().columnTitle(sheet, formId, id);
    } else if (id < 0) {
      // Negative ids are special columns, whose names come from a search through the eight slots.
      for (int16_t i = 0; i < 8; ++i) {
        int32_t special = 0;
        std::string name;
        GetSpecialElByI(i, special, name);
        if (special == id) title = name;
      }
    } else if (form != nullptr) {
      if (const FormElement* el = FindFormElement(*form, id)) title = el->name;
    }
    add(id, true, title);
  }
  if (form != nullptr)
    for (const FormElement& el : ElementsInUse(*form))
      if (neElementHoldsValue(el, false) && !columns.count(el.id)) add(el.id, false, el.name);
  for (int16_t i = 0; i < 8; ++i) {
    int32_t id = 0;
    std::string name;
    GetSpecialElByI(i, id, name);
    if (!columns.count(id)) add(id, false, name);
  }
  const std::string result = RunPickList(list, n, false, std::string(), txtGetBytes(850, 1), txtGetBytes(850, 2));
  if (ListPickerCancel() == "1") {
    Dialogs().gInputCtlCancel = true;
  } else {
    int32_t c = 0;
    size_t start = 0;
    // Each line of the answer becomes the next column. For "ffff5\r\nffff-1" the first line ends
    // at 5, the next starts at 7, and the start then passes the size of 13, leaving c = 2. An
    // empty answer skips the loop and stores a count of 0.
    while (!result.empty() && start <= result.size()) {
      size_t end = result.find("\r\n", start);
      if (end == std::string::npos) end = result.size();
      const int32_t id = NumberAfterPrefix(result.substr(start, end - start));
      ParSet(sheet, "ts_col_id" + std::to_string(c), std::to_string(id));
      if (CHosts().ensureColumnDefaults)
        CHosts().ensureColumnDefaults(sheet, id);
      else if (Hosts().tsSetColumnDefaults && ParGet(sheet, "ts_col_width" + std::to_string(id)).empty())
        Hosts().tsSetColumnDefaults(sheet, id);
      ++c;
      start = end + 2;
    }
    // Entries from a longer earlier list may remain in the string; this count is what keeps them
    // from being read.
    ParSet(sheet, "ts_col_n", std::to_string(c));
    Dialogs().gInputCtlCancel = false;
  }
  // Runs after a cancel as well, so the returned sheet can differ from the input even then.
  if (CHosts().removeMissingColumns) CHosts().removeMissingColumns(sheet);
  return sheet;
}

}  // namespace qen
