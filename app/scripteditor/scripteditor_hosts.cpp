/*
 * Fills the callback tables of the commands, sheets, main window and scripts layers with lambdas
 * that open the script editor's windows, so that those layers reach the windows through the tables
 * alone. An action travels as text: the script window's callback parses it into the shared
 * CurrentActionRecord, runs the window and builds text again from that record. The script window,
 * the action chooser and the text-formula window are shared instances, while a user function gets
 * a window of its own for each run.
 */
#include "app/scripteditor/scripteditor_hosts.h"

#include "app/commands/action_editor.h"
#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_protocol.h"
#include "app/commands/user_functions.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/scripteditor/script_editor_state.h"
#include "app/scripteditor/script_form.h"
#include "app/scripteditor/select_act_form.h"
#include "app/scripteditor/tf_form.h"
#include "app/scripteditor/timer_form.h"
#include "app/scripteditor/user_function_page.h"
#include "app/scripts/script_hosts.h"
#include "app/sheets/sheet_grid.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/units.h"

#include <QApplication>
#include <QTreeWidget>

namespace qen {

using platform::codepage::B;
using platform::codepage::Q;

void RegisterScriptEditorWindowHosts() {
  CommandsHosts& c = CHosts();
  c.scriptWindowShown = [] { return SharedScriptFormShown(); };
  c.actionWindowShown = [] { return SharedSelectActFormShown(); };
  c.runScriptWindow = [](const std::string& actionText, std::string& filter, const std::string& extra,
                         std::string& edited) -> std::string {
    ScriptForm& form = SharedScriptForm();
    CurrentActionRecord() = ParseActionString(actionText);
    form.Init(actionText, filter, 0, extra);
    CenterOnMainWindow(&form);
    form.RunModal();
    // A show that no button ended leaves the action as it was.
    if (form.EditorResult() != QLatin1String("")) CurrentActionRecord() = form.SavedActionRecord;
    edited = BuildActionString(CurrentActionRecord());
    // An empty result stands for a confirmed edit, as the user-function callback below also reads
    // it.
    return B(form.EditorResult());
  };
  c.runActionWindow = [](int32_t formId, std::string& filter, std::string& edited) {
    return RunActionChooser(formId, filter, edited);
  };
  c.runUserFunctionWindow = [](int32_t functionId, std::string& editedBody) -> std::string {
    // A window of its own: the function may be edited while the shared window shows.
    ScriptForm form;
    form.Init(std::string(), std::string(), functionId, std::string());
    // Down and to the right of the script window the command came from, so that the one
    // it opens over stays in sight beside it.
    auto* from = qobject_cast<ScriptForm*>(QApplication::activeModalWidget());
    // The active modal window may be another kind of dialog, or there may be none; the cast then
    // gives null and the shared script window, if it shows, serves as the anchor.
    if (from == nullptr && SharedScriptFormShown()) from = &SharedScriptForm();
    if (from != nullptr && from != &form) {
      form.move(from->pos() + QPoint(ui::twipsToPixelsX(400), ui::twipsToPixelsY(400)));
    } else {
      CenterOnMainWindow(&form);
    }
    form.RunModal();
    const std::string result = B(form.EditorResult());
    // With any other result editedBody stays as the caller passed it.
    if (result.empty()) editedBody = BuildActionString(CurrentActionRecord());
    return result;
  };
  // The options dialog's user-function page, when the program registered it, comes first.
  if (!c.userFunctionPageDialog) c.userFunctionPageDialog = [](UserFunctionPage& page) { return RunUserFunctionPage(page); };
  c.initScriptDesigner = [](int32_t& nodeCount) -> QDialog* {
    ScriptForm& form = SharedScriptForm();
    form.Init("script_designer", std::string(), 0, std::string());
    nodeCount = 0;
    // Counts two levels only: each top-level node and its direct children. Two folders with 3 and
    // 0 children give (1 + 3) + (1 + 0) = 5.
    for (int i = 0; i < form.BrowseTree->topLevelItemCount(); ++i) nodeCount += 1 + form.BrowseTree->topLevelItem(i)->childCount();
    return &form;
  };
  c.textFormulaEditor = [](std::string& text, int32_t formId, const std::string& comment) {
    return RunTextFormulaEditor(text, formId, comment);
  };
  c.textFormulaMenu = [](QWidget* target, int32_t formId, bool fields) {
    TFForm& tf = SharedTFForm();
    tf.Init(std::string(), formId, std::string());
    tf.SetTextOutObj(target, false);
    if (fields) tf.PopupFields();
    else tf.PopupVars();
  };
  SheetHostTable().runAction = [](const std::string& action, int32_t formId) {
    // A sheet has no filter to pass on, so the string starts empty and is dropped after the call.
    std::string filter;
    return EditAction(action, formId, filter, std::string());
  };
  WindowHosts().showTimersDialog = [] { ShowTimersDialog(); };
  SHosts().runDebugger = [](VarStore&) { return RunScriptDebugger(); };
  SHosts().choosers.contextFormId = []() -> int32_t {
    // The shown test comes first because SharedSelectActForm() would create the window just to
    // read a field from it.
    return SharedSelectActFormShown() ? SharedSelectActForm().ContextFormId : 0;
  };
}

}  // namespace qen
