// Calls of forms at run time into the subsystems that build on them or sit beside them:
// the action runner (scripts and actions), the main window, the record window and the
// pickers. Each subsystem fills its entries at start-up; an empty entry means the
// subsystem is not present, and each caller says what happens then.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/engine_types.h"

class QPlainTextEdit;

namespace qen::runforms {

class FormHost;

struct RunFormHosts {
  // ---- Scripts and actions
  // RunElementOnChange(window, record, element id): the element's on-change action
  // (when its "onchange_use" is 1). Absent: no action runs.
  std::function<void(FormHost& window, DbRecord& record, int32_t elementId)> runElementOnChange;
  // RunElementOnEvent(window, record, element id, event 1..3): runs the event's action
  // when its switch is on; true when the switch is on (the element's own behaviour for
  // the event is then skipped). Absent: the switch is read here and true returned
  // without running anything, so that a switched-on event still takes the click.
  std::function<bool(FormHost& window, DbRecord& record, int32_t elementId, int event)> runElementOnEvent;
  // RunActionString(action, record, window): the action's result text.
  std::function<std::string(const std::string& action, DbRecord& record, FormHost* window)> runActionString;
  // RunActionStringFor(action, record, window, variable store): the action with its own
  // variables (name, value), which it may change; the result text.
  std::function<std::string(const std::string& action, DbRecord& record, FormHost* window,
                            std::vector<std::pair<std::string, std::string>>& variables)>
      runActionWithVariables;
  // Action text input handed over as preset answers before the action runs.
  std::function<void(const std::vector<std::string>& answers)> presetInput;

  // ---- Main window and record window
  // frSetRecord: shows the record in the main window.
  std::function<void(int32_t recordId)> showRecordInMainWindow;
  // frSetRoot: shows the folder in the main window.
  std::function<void(int32_t folderId)> showFolder;
  // OpenRecordWindow(window, ids, position id): the records in a record window.
  std::function<void(FormHost* window, const std::vector<int32_t>& ids, int32_t positionId)> openRecordWindow;

  // ---- Pickers (commands and selection dialogs)
  // PickRecords(record to start on (0: none; the picker opens in its folder), folder id,
  // form id, several, whether the picker offers to make a new record, the element's
  // property string with the picker's options): the chosen ids; empty when cancelled.
  std::function<std::vector<int32_t>(int32_t recordId, int32_t folderId, int32_t formId, bool several, bool newAllowed,
                                     const std::string& options)>
      pickRecords;
  // AskText(prompt, default, file filter): the answer, nullopt when cancelled; a filter
  // that is not empty offers a button that fills the line with a chosen file's path.
  // Absent: a plain prompt.
  std::function<std::optional<std::string>(const std::string& prompt, const std::string& value,
                                           const std::string& fileFilter)>
      askText;
  // RunPickList of picture sizes: the chosen key ("rrrr<percent>"), nullopt when
  // cancelled. Absent: the picture keeps its size.
  std::function<std::optional<std::string>(const std::vector<std::pair<std::string, std::string>>& keysAndTexts,
                                           const std::string& preselected)>
      pickPictureSize;
  // PickFolder(folder id): the chosen folder id, 0 when cancelled.
  std::function<int32_t(int32_t folderId)> pickFolder;
  // AskDateText(value): the new date text, nullopt when cancelled.
  std::function<std::optional<std::string>(const std::string& value)> askDate;
  // EditValueFormula(value, form index, element id): the new formula value, nullopt
  // when cancelled.
  std::function<std::optional<std::string>(const std::string& value, int32_t formIndex, int32_t elementId)> editFormula;
  // ClearFormulaError of the main window: a formula just edited is calculated again.
  std::function<void()> clearFormulaError;
  // AskText for the value editor of a text, password or time field: nullopt when cancelled.
  std::function<std::optional<std::string>(const std::string& prompt, const std::string& value, bool password)>
      askFieldText;
  // The list editor of a combo box or list element (EditElementListItems); true when
  // the element's entries changed.
  std::function<bool(int32_t formIndex, int32_t elementId)> editListItems;
  // CheckSpell(box): checks the user's own text box, selecting there each word it asks
  // about; corrections are made in the box.
  std::function<void(QPlainTextEdit* box)> checkSpell;
  // Opening a link or a document with the desktop; absent: QDesktopServices.
  std::function<bool(const QString& link)> openLink;
  // The scanner for the image command "scan"; absent: the SANE scanner of this subsystem.
  std::function<bool(QImage& image, QString& error)> scan;
};

RunFormHosts& FormHosts();

}  // namespace qen::runforms
