/*
 * Builds and repairs the property strings that describe table sheets, and appends new ones to the
 * sheet table in the engine's head data. tsSetDefaults writes the base keys and uses
 * tsSetColumnDefaults for the columns it lists; tsAddSheet fills a fresh slot that way, and
 * tsAddFormColumns then puts a form's own elements into the column list. tsRemoveMissingColumns
 * and tsEnsureColumnDefaults mend a stored sheet before a grid uses it. RegisterSheetsEngineHosts
 * hands several of these routines to the engine through its host tables.
 */
#include "app/sheets/sheet_defaults.h"

#include "app/core/fonts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/object_lists.h"
#include "app/engine/queries.h"
#include "app/core/conversions/number_text.h"
#include "app/sheets/find_search.h"

namespace qen {

namespace sheet_defaults_detail {

void SetNum(std::string& sheet, const std::string& key, int64_t value) { ParSet(sheet, key, std::to_string(value)); }

// tsAddSheet and tsSetDefaults both call this on the same name; the second call normally finds the
// placeholder already replaced and changes nothing.
void ResolveNewName(std::string& name) {
  if (name == "N-N-M") name = txtGetBytes(12, 2);
}

}  // namespace sheet_defaults_detail

using sheet_defaults_detail::SetNum;

int32_t tsNum(const std::string& sheet, const std::string& key) {
  const double v = ccTextToNumber(ParGet(sheet, key));
  // The range is tested on the double because casting a value outside int32 is undefined; such a
  // value reads as 0. A fraction is cut towards zero, so "2.9" gives 2.
  return v > 2147483647.0 || v < -2147483648.0 ? 0 : static_cast<int32_t>(v);
}

std::string tsDefaultFontText() { return FontSpecToText(Settings().SheetFont); }

void tsSetColumnDefaults(std::string& sheet, int32_t fieldId) {
  const std::string id = std::to_string(fieldId);
  ParSet(sheet, "ts_col_width" + id, "1500");
  ParSet(sheet, "ts_col_font" + id, tsDefaultFontText());
  ParSet(sheet, "ts_col_editable" + id, "0");
  SetNum(sheet, "ts_col_colb" + id, 16777215);
  SetNum(sheet, "ts_col_colf" + id, 0);
  // This must follow the general width above, since the later write is the one that stays.
  if (fieldId == -3) ParSet(sheet, "ts_col_width" + id, "500");
}

void tsEnsureColumnDefaults(std::string& sheet, int32_t fieldId) {
  // The whole default look is written, not just the width: a column stored with width 0 also loses
  // its font, colours and editable flag.
  if (ccTextToNumber(ParGet(sheet, "ts_col_width" + std::to_string(fieldId))) < 1) tsSetColumnDefaults(sheet, fieldId);
}

void tsSetDefaults(std::string& sheet, int32_t formId, int32_t sheetId, int32_t type, std::string& name) {
  sheet_defaults_detail::ResolveNewName(name);
  SetNum(sheet, "ts_id", sheetId);
  SetNum(sheet, "ts_form_id", formId);
  SetNum(sheet, "ts_type", type);
  ParSet(sheet, "ts_name", name);
  ParSet(sheet, "ts_col_n", "2");
  ParSet(sheet, "ts_col_id0", "-3");
  ParSet(sheet, "ts_col_id1", "-2");
  tsSetColumnDefaults(sheet, -3);
  tsSetColumnDefaults(sheet, -2);
  // Type 3 raises the count of 2 written above to 4. For other types, ids left at positions 2 and
  // up by an earlier state stay in the text but lie beyond the count.
  if (type == 3) {
    ParSet(sheet, "ts_col_n", "4");
    ParSet(sheet, "ts_col_id2", "-5");
    ParSet(sheet, "ts_col_id3", "-6");
    tsSetColumnDefaults(sheet, -5);
    tsSetColumnDefaults(sheet, -6);
  }
  ParSet(sheet, "ts_row_height", "0");
  SetNum(sheet, "ts_sel_colf", 65535);
  SetNum(sheet, "ts_sel_colb", 6553600);
  SetNum(sheet, "ts_sel_colb2", 13107200);
  ParSet(sheet, "ts_sel_gradient", "0");
  ParSet(sheet, "ts_nofitlastcol", "0");
  ParSet(sheet, "ts_header", "1");
  SetNum(sheet, "ts_header_colb", 15132390);
  SetNum(sheet, "ts_header_colf", 16711680);
  ParSet(sheet, "ts_header_font", tsDefaultFontText());
  ParSet(sheet, "ts_grid", "1");
  ParSet(sheet, "ts_grid3d", "0");
  SetNum(sheet, "ts_grid_col", 14474460);
  ParSet(sheet, "ts_sort_id", "0");
  ParSet(sheet, "ts_sort_za", "0");
}

int32_t tsAddSheet(Engine& engine, int32_t formId, std::string& name) {
  // The name is resolved before the capacity check, so the caller's string is changed even when
  // the sheet is refused.
  sheet_defaults_detail::ResolveNewName(name);
  DatabaseHead& h = engine.HeadData;
  // A full table is refused here, whoever asks: a write past the last slot would
  // overwrite memory.
  if (h.sheetCount < 0 || h.sheetCount >= kMaxTableSheets) {
    ShowMessageBox(FillPlaceholder(txtGetBytes(853), static_cast<double>(kMaxTableSheets)), kMbWarning);
    return -1;
  }
  const int32_t slot = h.sheetCount;
  // The counter is raised first and then used as the id: with 5 sheets and nextSheetId 1010, the
  // new sheet gets slot 5 and id 1011, and the count becomes 6.
  ++h.nextSheetId;
  // tsSetDefaults leaves keys it does not write, so text remaining in the slot would otherwise
  // show up in the new sheet.
  h.sheets[static_cast<size_t>(slot)].clear();
  tsSetDefaults(h.sheets[static_cast<size_t>(slot)], formId, h.nextSheetId, 1, name);
  ++h.sheetCount;
  return slot;
}

int32_t tsAddFormColumns(Engine& engine, int formIndex, int sheetIndex) {
  // FormTable is read one place further on than formIndex, so both the form count and the table
  // size are checked before the access.
  if (formIndex < 0 || formIndex >= engine.HeadData.formCount || formIndex + 1 >= static_cast<int>(engine.FormTable.size()))
    return -1;
  const UserForm& form = engine.FormTable[static_cast<size_t>(formIndex) + 1];
  std::string name = txtGetBytes(12, 5) + " " + std::to_string(engine.HeadData.sheetCount);
  int32_t slot = sheetIndex;
  if (sheetIndex < 0) {
    slot = tsAddSheet(engine, form.id, name);
    if (slot < 0) return -1;
  } else {
    if (sheetIndex >= engine.HeadData.sheetCount) return -1;
    std::string& target = engine.HeadData.sheets[static_cast<size_t>(sheetIndex)];
    // The old id is read while the arguments are evaluated, before the defaults overwrite "ts_id".
    // The sheet's name is replaced by the generated one.
    tsSetDefaults(target, form.id, tsNum(target, "ts_id"), 1, name);
  }
  std::string& sheet = engine.HeadData.sheets[static_cast<size_t>(slot)];
  // Position 0 keeps the icon column, and the first value element overwrites the title at position
  // 1. Three elements take positions 1 to 3 and leave "ts_col_n" at 4; with no value element, the
  // icon and title defaults stay.
  int p = 1;
  const int n = std::min<int>(form.elementCount, static_cast<int>(form.elements.size()));
  for (int i = 0; i < n && p <= 10; ++i) {
    const FormElement& el = form.elements[static_cast<size_t>(i)];
    if (!neElementHoldsValue(el, false)) continue;
    tsSetColumnDefaults(sheet, el.id);
    SetNum(sheet, "ts_col_id" + std::to_string(p), el.id);
    SetNum(sheet, "ts_col_n", p + 1);
    ++p;
  }
  ParSet(sheet, "ts_new", "1");
  return slot;
}

void tsRemoveMissingColumns(const Engine& engine, std::string& sheet) {
  const int32_t n = tsNum(sheet, "ts_col_n");
  const int32_t formId = tsNum(sheet, "ts_form_id");
  // Compacting into a new list keeps the order and cannot read past the list.
  std::vector<std::string> kept;
  for (int32_t i = 0; i < n; ++i) {
    const std::string text = ParGet(sheet, "ts_col_id" + std::to_string(i));
    const int32_t f = static_cast<int32_t>(ccTextToNumber(text));
    // Negative ids are special fields and are kept without asking the form. With ids -3, -2, 7, 9
    // and element 7 gone, 9 moves to position 2 and the count becomes 3; the look keys of 7 stay
    // in the text.
    if (f >= 0 && !engine.neFormHasElement(formId, f)) continue;
    kept.push_back(text);
  }
  if (kept.empty()) {
    ParSet(sheet, "ts_col_n", "2");
    ParSet(sheet, "ts_col_id0", "-3");
    ParSet(sheet, "ts_col_id1", "-2");
    return;
  }
  if (static_cast<int32_t>(kept.size()) == n) return;
  for (size_t i = 0; i < kept.size(); ++i) ParSet(sheet, "ts_col_id" + std::to_string(i), kept[i]);
  SetNum(sheet, "ts_col_n", static_cast<int64_t>(kept.size()));
}

void RegisterSheetsEngineHosts() {
  QHosts().searchResultText = &FindMatchText;
  // The title of a record: the engine's one routine, so every window, formula and sheet
  // shows the same title (with the id while ids are shown).
  if (!QHosts().recordTitle) {
    QHosts().recordTitle = [](int32_t recordId) { return RecordTitleById(recordId); };
  }
  EngineHosts& hosts = Hosts();
  // The hook takes a constant name, so a copy is resolved and the caller does not see the final
  // name; it has to read "ts_name".
  hosts.tsSetDefaults = [](std::string& sheet, int32_t formId, int32_t sheetId, int32_t type, const std::string& name) {
    std::string n = name;
    tsSetDefaults(sheet, formId, sheetId, type, n);
  };
  hosts.tsSetColumnDefaults = &tsSetColumnDefaults;
  hosts.defaultFontText = &tsDefaultFontText;
  hosts.tsAddSheet = [](Engine& engine, int32_t formId, const std::string& name) {
    std::string n = name;
    return tsAddSheet(engine, formId, n);
  };
}

void tsCopySheetProps(std::string& target, const std::string& source, bool keepIdentity) {
  size_t pos = 0;
  while (pos < source.size()) {
    const size_t nameEnd = source.find(kPropSep, pos);
    if (nameEnd == std::string::npos) break;
    size_t valueEnd = source.find(kPropSep, nameEnd + 1);
    // The last value may end with the text instead of a separator. Writing | for the separator,
    // "ts_id|5|ts_name|A" gives the pairs ts_id=5 and ts_name=A, and pos then passes the end and
    // stops the loop.
    if (valueEnd == std::string::npos) valueEnd = source.size();
    const std::string name = source.substr(pos, nameEnd - pos);
    const std::string value = source.substr(nameEnd + 1, valueEnd - nameEnd - 1);
    pos = valueEnd + 1;
    if (name.rfind("ts_", 0) != 0) continue;
    if (keepIdentity && (name == "ts_id" || name == "ts_form_id")) continue;
    ParSet(target, name, value);
  }
}

}  // namespace qen
