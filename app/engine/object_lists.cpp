// User timers, user functions and table sheets of the database head.
#include "app/engine/object_lists.h"

#include <algorithm>
#include <string>

#include "app/core/language_texts.h"
#include "app/core/property_string.h"
#include "app/engine/engine.h"
#include "app/engine/engine_utils.h"
#include "app/engine/queries.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

// The search stops at the smaller of the count and the table's size, so spare slots are not
// matched and a count larger than the table cannot lead past its end. The result is a slot,
// whereas AddTimer returns an id.
int32_t FindTimerSlot(int32_t timerId) {
  const Engine& e = Eng();
  const int32_t n = std::min<int32_t>(e.timerCount, static_cast<int32_t>(e.TimerTable.size()));
  for (int32_t i = 0; i < n; ++i)
    if (e.TimerTable[static_cast<size_t>(i)].id == timerId) return i;
  return -1;
}

int32_t AddTimer() {
  Engine& e = Eng();
  // The first slot past those in use; a negative count is taken as 0.
  const size_t at = static_cast<size_t>(std::max<int16_t>(e.timerCount, 0));
  if (e.TimerTable.size() <= at) e.TimerTable.resize(at + 1);
  TimerEntry& timer = e.TimerTable[at];
  // A slot beyond the count may still hold old values, so it is emptied before the defaults go in.
  timer = TimerEntry{};
  timer.id = e.nextTimerId;
  ParSet(timer.props, "per", "1");
  ParSet(timer.props, "per_sec", "10");
  ParSet(timer.props, "per_day", "1");
  ParSet(timer.props, "per_week", "1111100");
  ParSet(timer.props, "per_time", "12:00:00");
  ++e.nextTimerId;
  ++e.timerCount;
  return timer.id;
}

void AddUserFunction() {
  Engine& e = Eng();
  // At least two slots stay free behind the new entry. With 4 functions in 6 slots, 6 < 7 holds
  // and the table goes to 10; with 5 functions, 10 < 8 fails and it stays.
  const size_t at = static_cast<size_t>(std::max<int16_t>(e.userFunctionCount, 0));
  // The table grows six entries at a time, keeping a few spare.
  if (e.UserFunctionTable.size() < at + 3) e.UserFunctionTable.resize(at + 6);
  UserFunctionEntry& function = e.UserFunctionTable[at];
  function = UserFunctionEntry{};
  function.id = e.nextUserFunctionId;
  ++e.nextUserFunctionId;
  ++e.userFunctionCount;
}

void DeleteTableSheetAt(int32_t index) {
  DatabaseHead& h = Eng().HeadData;
  const int32_t count = std::min<int32_t>(h.sheetCount, kSheetSlots);
  if (index < 0 || index >= count) return;
  // Deleting index 1 of 4 copies sheet 2 to 1 and 3 to 2, and the count becomes 3. The last slot
  // keeps its old contents, so readers must go by sheetCount.
  for (int32_t i = index; i + 1 < count; ++i) h.sheets[static_cast<size_t>(i)] = h.sheets[static_cast<size_t>(i) + 1];
  h.sheetCount = static_cast<int16_t>(count - 1);
}

namespace object_lists_detail {

// The position in this array is also the index into text 855, so reordering or inserting ids needs
// the same change in the texts.
constexpr int32_t kSpecialFields[8] = {-2, -3, -41, -51, -6, -5, -26, -25};

// Clamped so that a stored count which is negative or too large cannot lead a loop outside the
// form slots.
int FormSlots() { return std::clamp<int>(Eng().HeadData.formCount, 0, kMaxForms); }

}  // namespace object_lists_detail

std::vector<ObjectListEntry> ListedForms() {
  const Engine& e = Eng();
  std::vector<ObjectListEntry> forms;
  // Forms sit in slots 1 to n, so the loop starts at 1 and includes the last.
  for (int slot = 1; slot <= object_lists_detail::FormSlots(); ++slot) {
    const UserForm& form = e.FormTable[static_cast<size_t>(slot)];
    if (form.hiddenFromLists == 0) forms.push_back({form.name, form.id});
  }
  return forms;
}

std::vector<ObjectListEntry> FormFieldEntries(int32_t formId, bool valueOnly, bool numbersOnly) {
  std::vector<ObjectListEntry> fields;
  const UserForm* form = FindUserForm(formId);
  if (form == nullptr) return fields;
  for (const FormElement& element : ElementsInUse(*form)) {
    if (valueOnly && !neElementHoldsValue(element, false)) continue;
    if (numbersOnly) {
      const int16_t kind = GetFieldValueKind(*form, element.id, true);
      // Formula fields pass as numbers too. Both filters may be on at once, and a field must then
      // satisfy each.
      if (kind != kValueNumber && kind != kValueFormula) continue;
    }
    fields.push_back({element.name, element.id});
  }
  return fields;
}

// For an index outside 0 to 7 the id keeps whatever the caller had in it, so it should be given a
// value before the call; the name is looked up in any case.
void GetSpecialElByI(int16_t index, int32_t& id, std::string& name) {
  if (index >= 0 && index < 8) {
    id = object_lists_detail::kSpecialFields[index];
  } else {
    platform::dialogs::MessageBox(QString(), QStringLiteral("ERROR: GetSpecialElByI - to big index"), 0);
  }
  name = txtGetBytes(855, index);
}

// The reverse of GetSpecialElByI: the id is searched in the array, and its position picks the
// text.
std::string GetSpecialElName(int32_t fieldId) {
  for (int16_t i = 0; i < 8; ++i)
    if (object_lists_detail::kSpecialFields[i] == fieldId) return txtGetBytes(855, i);
  return std::string();
}

std::string tsGetColumnTitle(const Engine& engine, const std::string& sheet, int32_t formId, int32_t fieldId,
                             bool useTitle) {
  std::string title;
  // The id is part of the property name, sign included: field 7 is read from "ts_col_title7" and
  // special field -2 from "ts_col_title-2". A title of blanks trims to nothing and falls through
  // to the field's name.
  if (useTitle) title = TrimBlanks(ParGet(sheet, "ts_col_title" + std::to_string(fieldId)));
  if (!title.empty()) return title;
  if (fieldId >= 0) {
    // Checked before the form's index is used, so that an unknown form or field yields an empty
    // title.
    if (!engine.neFormHasElement(formId, fieldId)) return std::string();
    const int32_t index = engine.FindFormIndex(formId);
    const UserForm& form = engine.FormTable[static_cast<size_t>(index) + 1];
    for (const FormElement& el : form.elements)
      if (el.id == fieldId) return el.name;
    return std::string();
  }
  return GetSpecialElName(fieldId);
}

// One value for the whole program, handed out by reference, so that the same function serves to
// read and to set it. It starts at 0.
int32_t& LastQueryWndType() {
  static int32_t type = 0;
  return type;
}

std::vector<std::string> RecordScopeTexts(const std::string& folderName, int32_t queryResultRows) {
  std::vector<std::string> scopes = {txtGetBytes(472, 1), txtGetBytes(472, 2) + " " + folderName,
                                     txtGetBytes(472, 3), txtGetBytes(472, 4), txtGetBytes(472, 5)};
  // The extra scopes go at the end, so the positions of the first five never shift.
  if (queryResultRows >= 1) {
    scopes.push_back(txtGetBytes(472, 6));
    if (LastQueryWndType() != 1) scopes.push_back(txtGetBytes(472, 7));
  }
  return scopes;
}

}  // namespace qen
