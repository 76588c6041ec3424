// What showing records needs beyond the form itself, for the windows that host forms:
// attachment captions, the record window's navigation state and size, and the confirmation
// of a new record by its form's action.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "app/engine/engine_types.h"

namespace qen::runforms {

// "<file name> (<kilobytes with at most one decimal> Kb)", the decimal separator given.
QString AttachmentCaption(const std::string& addedFrom, const std::string& sizeText, QChar decimalSeparator);

// The record window's navigation bar for a position in a list of count records.
struct RecordNavigation {
  bool barVisible = false;
  bool first = false, previous = false, next = false, last = false;
  QString label;  // "2/7"
};
RecordNavigation RecordNavigationAt(int position, int count);
// The position a navigation button (0 first, 1 previous, 2 next, 3 last) leads to; -1
// when it leads out of the list (the window beeps) or the direction is unknown.
int NavigationTarget(int direction, int position, int count);
// The record window's size in twips for the form: design + 2000 both ways for a list,
// design width + 1200 for a new record.
void RecordWindowSize(const UserForm& form, bool newRecord, int32_t& width, int32_t& height);

// The sort text of a column-header sort of the main window's record grid:
// "<form id>;<field id>", "z" appended for descending; a sheet form of -1 means the form
// shown in the main window.
std::string ColumnSortText(int32_t sheetFormId, int32_t shownFormId, int32_t fieldId, bool descending);

// The confirmation of a new record in the record window: with the form's "onconfirm_use"
// 1 its "onconfirm" action runs for the record with a fresh variable store; a non-empty
// "cancel" in that store refuses. Global variables of the same name do not refuse (the
// action sets the variable of its own store).
class FormHost;
bool ConfirmNewRecord(const UserForm& form, DbRecord& record, FormHost* window);

}  // namespace qen::runforms
