// Small operations on lists the database head keeps (user timers, user functions and
// table sheets; written with the head), and the lists of forms, fields, special fields
// and record scopes that the dialogs offer: each entry a shown text and an id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qen {

class Engine;

// Index of the timer with that id in TimerTable, -1 when absent.
int32_t FindTimerSlot(int32_t timerId);
// Appends a timer with the next timer id and the default schedule (every 10 seconds;
// weekdays Monday to Friday; day 1 of the month; 12:00:00), disabled, and returns its id.
int32_t AddTimer();
// Appends a user function with the next user-function id and empty texts.
void AddUserFunction();
// Removes the table sheet at the index; later sheets move down one place. An index
// outside the count changes nothing.
void DeleteTableSheetAt(int32_t index);

struct ObjectListEntry {
  std::string text;
  int32_t id = 0;
};

// Forms not kept out of form lists, in table order.
std::vector<ObjectListEntry> ListedForms();
// The fields of a form in element order: with valueOnly only elements that show or edit
// a record value, with numbersOnly only number fields (links followed). An unknown form
// offers none.
std::vector<ObjectListEntry> FormFieldEntries(int32_t formId, bool valueOnly, bool numbersOnly);
// The special fields the pickers offer, index 0..7 (ids -2, -3, -41, -51, -6, -5, -26,
// -25) with their names (text 855). Another index leaves the id and says so plainly.
void GetSpecialElByI(int16_t index, int32_t& id, std::string& name);
// The name of a special field (-2, -3, -41, -51, -6, -5, -26, -25); "" for any other id.
std::string GetSpecialElName(int32_t fieldId);
// The heading of a table-sheet column: its own title (when useTitle and not blank), else
// the field's name on the form, or the special field's name.
std::string tsGetColumnTitle(const Engine& engine, const std::string& sheet, int32_t formId, int32_t fieldId,
                             bool useTitle);
// The record scopes of printing and the wizards (text 472): five, plus the query-result
// scopes while the results list holds rows (the selected results not after a query whose
// window type is 1).
std::vector<std::string> RecordScopeTexts(const std::string& folderName, int32_t queryResultRows);
// The window type ("wndtype") of the query that ran last.
int32_t& LastQueryWndType();

}  // namespace qen
