// The upward calls of the subsystems that the main window answers, registered once at
// start-up: the scripts' window-bound entries, the forms at run time, the table sheets,
// printing, the commands' editors and the main window's own needs of its neighbours.
//
// A window handle of the scripts and of the engine ("void* window") is the FormHost that
// shows the record: the main window's form area, or a record window's.
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QLineEdit>
#include <QTextEdit>

#include <algorithm>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_state.h"
#include "app/commands/engine_commands.h"
#include "app/commands/folder_picker.h"
#include "app/commands/help_texts.h"
#include "app/commands/input_form.h"
#include "app/commands/launchers.h"
#include "app/commands/user_functions.h"
#include "app/commands/list_picker.h"
#include "app/commands/main_window_states.h"
#include "app/commands/pick_lists.h"
#include "app/commands/options_wrappers.h"
#include "app/commands/pickers.h"
#include "app/commands/progress.h"
#include "app/commands/record_windows.h"
#include "app/commands/value_dialogs.h"
#include "app/core/date_time_texts.h"
#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/settings.h"
#include "app/core/status_bar.h"
#include "app/engine/element_events.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/engine_utils.h"
#include "app/engine/icon_list.h"
#include "app/scripts/action_describe.h"
#include "app/engine/queries.h"
#include "app/mainwindow/button_bar_data.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/relations.h"
#include "app/core/conversions/number_text.h"
#include "app/formula/evaluator.h"
#include "app/importexport/textout_templates.h"
#include "app/layout/layout_tables.h"
#include "app/layout/print_job.h"
#include "app/layout/printer_form.h"
#include "app/layout/printer_setup.h"
#include "app/layout/slide_form.h"
#include "app/mainwindow/formula_services.h"
#include "app/mainwindow/main_form.h"
#include "app/mainwindow/main_form_controls.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/mainwindow/program_hosts.h"
#include "app/mainwindow/net_form.h"
#include "app/network/net_module.h"
#include "app/network/spell_check.h"
#include "app/runforms/form_host.h"
#include "app/runforms/record_form.h"
#include "app/runforms/runform_hosts.h"
#include "app/scripts/action_families.h"
#include "app/scripts/action_runner.h"
#include "app/scripts/script_hosts.h"
#include "app/scripts/sound_host.h"
#include "app/scripts/text_formula.h"
#include "app/scripts/variables.h"
#include "app/sheets/find_form.h"
#include "app/sheets/report_form.h"
#include "app/sheets/ts_form.h"
#include "app/commands/element_picker.h"
#include "app/sheets/sheet_defaults.h"
#include "app/sheets/sheet_grid.h"
#include "app/sheets/sheet_records.h"
#include "app/sheets/sheet_rows.h"
#include "app/sheets/sort_form.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "platform/ui/image_list.h"
#include "platform/ui/menus.h"
#include "platform/ui/record_grid.h"

namespace qen {

namespace program_hosts_detail {

using runforms::FormHost;

// The main window as the callbacks below see it, set by RegisterMainWindowSubsystemHosts. The
// QPointer turns null when the window is destroyed, so a callback that outlives it can test for
// that and do nothing or give a neutral answer.
QPointer<MainForm>& Window() {
  static QPointer<MainForm> window;
  return window;
}

// The form host behind a window handle; nullptr for none.
// A handle is the form host's own address; the engine's relation and field-change paths
// hand on their FormHostWindow pointer instead, which points at the interface part of the
// host. Both are taken here; a live interface that is no form host gives no host.
FormHost* HostOf(void* window) {
  // The pointer is first used only as a value to look up: FormHostAlive must confirm it as a live
  // interface before dynamic_cast follows it. The two addresses differ because the interface is a
  // base part inside the host.
  auto* asInterface = static_cast<FormHostWindow*>(window);
  if (FormHostAlive(asInterface)) return dynamic_cast<FormHost*>(asInterface);
  // This cast undoes HandleOf and is right for no other pointer type, since void* keeps nothing of
  // the type it came from. Handles should therefore be made with HandleOf and not by casting a
  // base class pointer.
  return static_cast<FormHost*>(window);
}
void* HandleOf(FormHost* host) { return static_cast<void*>(host); }

FormHost* MainArea() {
  MainForm* w = Window();
  // The result is null without a main window, so callers have to test it just as they test
  // Window().
  return w == nullptr ? nullptr : w->controls().FormArea;
}

// The null test comes first because a missing main area also gives a null handle; without it, "no
// window" would count as the main window and the callers would use a window that is not there.
bool IsMain(void* window) { return window != nullptr && window == HandleOf(MainArea()); }

// The query-results lists as the script and command hosts number them: 1 the second list
// (MReportList), 2 the first (ReportList).
ui::RecordGrid* ResultList(int list) {
  MainForm* w = Window();
  if (w == nullptr) return nullptr;
  // A number other than 1 or 2 gives no grid. PrintedResultList swaps the numbers before asking
  // here: printing's 1 becomes 2 and reaches ReportList, its 2 becomes 1 and reaches MReportList.
  return list == 1 || list == 2 ? (list == 1 ? w->controls().MReportList.get() : w->controls().ReportList.get())
                                : nullptr;
}

// The lists as printing numbers them: 1 the first (ReportList, where a query shows what it
// found), 2 the second.
ui::RecordGrid* PrintedResultList(int list) { return ResultList(list == 1 ? 2 : list == 2 ? 1 : 0); }

std::vector<int32_t> GridIds(ui::RecordGrid* grid, bool selectedOnly) {
  // A missing grid counts as an empty one, which lets callers pass the result of ResultList or of
  // a failed cast straight on.
  if (grid == nullptr) return {};
  return selectedOnly ? tsGetSelectedRecordIds(*grid, true) : tsGetAllRecordIds(*grid, true);
}

// Runs a user function by its id with up to three parameters through the action runner.
void RunUserFunctionById(int32_t functionId, const std::vector<std::string>& params) {
  if (!Hosts().buildActionString) return;
  // The function's id becomes the first argument and the parameters follow: id 12 with "a" and "b"
  // gives "12", "a", "b".
  std::vector<std::string> args = {std::to_string(functionId)};
  args.insert(args.end(), params.begin(), params.end());
  // The action gets a copy. RunActionString takes the record by reference, and the engine's
  // current record may be replaced while the action runs.
  DbRecord record = Eng().RecordNow;
  RunActionString(Hosts().buildActionString("ufunction", args), record, HandleOf(MainArea()));
}

// The printer picker: the system's print dialog on the program's printer.
bool ShowPrinterSetupDialog() {
  // Owned by the window that asked (the print window is modal over the main window):
  // owned by the main window, the dialog raised it over the print window.
  QWidget* owner = QApplication::activeModalWidget();
  QPrintDialog dialog(&LayoutPrinter(), owner != nullptr ? owner : Window().data());
  return platform::dialogs::RunModal(dialog) == QDialog::Accepted;
}

// The value names of a text-output kind's style entry (at most its value count).
std::vector<std::string> TextOutStyleValues(int16_t kind) {
  const auto& kinds = TextOutStyles().kinds;
  if (kind < 0 || static_cast<size_t>(kind) >= kinds.size()) return {};
  const TextOutKindEntry& entry = kinds[static_cast<size_t>(kind)];
  std::vector<std::string> names = entry.areaNames;
  // The list is only ever shortened: five names with an area count of 3 leave three, two names
  // with a count of 4 stay two, and a negative count leaves none. The lower bound of 0 keeps a
  // negative count from turning into a huge size.
  names.resize(std::min<size_t>(names.size(), static_cast<size_t>(std::max<int16_t>(entry.areaCount, 0))));
  return names;
}

// The output kind of the text-output template a reference ("form id*template id") names;
// -1 when there is no such template.
int16_t TextOutKindOfRef(const std::string& reference) {
  const Engine& e = Eng();
  const int32_t formIndex = e.neFormIndexOfRef(reference);
  const int16_t templateIndex = e.neTemplateIndexOfRef(reference);
  if (formIndex < 0 || templateIndex < 0) return -1;
  // Form indexes count from 0 but the forms lie in FormTable from position 1, so index 0 reads
  // FormTable[1]. The text templates of a form are indexed from 0 without such a shift.
  const UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  if (static_cast<size_t>(templateIndex) >= form.textTemplates.size()) return -1;
  return TemplateKind(form.textTemplates[static_cast<size_t>(templateIndex)]);
}

// A chooser whose window belongs to another part of the program that is not built yet
// says so and leaves the value as it was.
template <typename T>
std::optional<T> NotAvailableYet() {
  ShowMessageBox(QStringLiteral("This window is not available yet."), kMbInformation);
  return std::nullopt;
}

// A picker's answer: nothing when the list picker was left with its cancel mark. The mark
// is cleared first: a picker that answers without showing the list (two choices, one
// form) leaves it alone, and a mark from an earlier cancel would discard its answer.
template <typename Pick>
auto Listed(Pick pick) -> std::optional<decltype(pick())> {
  // The picker runs once, here below; the decltype in the return type only asks for its type. Both
  // "1" and "2" count as cancelled, and the mark must be read before another picker is opened,
  // because they share it.
  SetListPickerCancel(std::string());
  auto value = pick();
  const std::string& mark = ListPickerCancel();
  if (mark == "1" || mark == "2") return std::nullopt;
  return value;
}

// The choosers of the action parameter values, on the program's pickers.
void RegisterParamChoosers(ParamChoosers& k) {
  // In these choosers an empty optional means that the caller keeps the value it had. The pickers
  // report a cancel in different places: folders and records in SelectRootCancel, text questions
  // in gInputCancel, lists in the mark that Listed reads. A new chooser has to test the one its
  // picker sets.
  k.pickFolderOrVar = [](int32_t current) -> std::optional<std::string> {
    const std::string chosen = PickFolderOrVar(std::to_string(current));
    if (Dialogs().SelectRootCancel == "1") return std::nullopt;
    return chosen;
  };
  k.pickRecord = [](int32_t current) -> std::optional<int32_t> {
    const std::string chosen = PickRecord(current, -1, std::string(), 0, false, false, std::string());
    if (Dialogs().SelectRootCancel == "1") return std::nullopt;
    const int32_t id = static_cast<int32_t>(ccTextToNumber(chosen));
    // Text that gives no positive number counts as no choice, so a caller never receives 0 or a
    // negative id as a record.
    if (id <= 0) return std::nullopt;
    return id;
  };
  k.pickForm = [](int32_t current, const std::string& caption) {
    return Listed([&] { return PickForm(current, caption, std::string()); });
  };
  k.pickQuery = [](int32_t current) { return Listed([&] { return PickQuery(current, std::string(), std::string(), -1); }); };
  k.pickTextTemplate = [](const std::string& current) {
    return Listed([&] { return PickTextTemplate(current, std::string(), std::string(), true); });
  };
  k.pickElement = [](int32_t formId, int32_t current, const std::string& filter) {
    return Listed([&] { return PickFormElement(formId, current, std::string(), std::string(), filter, -1); });
  };
  k.editFormula = [](const std::string& formula, int32_t formId, bool textOutput) -> std::optional<std::string> {
    CodeForm form(platform::dialogs::DialogParent());
    ProgramFormulaServices services;
    form.SetServices(&services);
    // The caller knows the form by its id while the editor wants its index, hence the lookup. The
    // last argument tells the editor whether the formula is for text output or for an action's
    // parameter.
    const std::string edited = form.Edit(formula, -1, Eng().FindFormIndex(formId),
                                         textOutput ? kFormulaTextOutput : kFormulaActionParameter);
    if (form.Cancelled()) return std::nullopt;
    return edited;
  };
  k.editTextFormula = [](const std::string& text, int32_t formId) -> std::optional<std::string> {
    // The editor's hook is tested before the call, so that a build without this window tells the
    // user and keeps the parameter.
    if (!CHosts().textFormulaEditor) return NotAvailableYet<std::string>();
    const std::string edited = EditTextFormula(text, formId, std::string(), std::string());
    if (Dialogs().gInputCancel == "1") return std::nullopt;
    return edited;
  };
  k.pickFromList = [](const std::vector<std::string>& items, int32_t current) -> std::optional<int32_t> {
    if (items.empty()) return std::nullopt;
    std::string list;
    // The picker takes its choices as one text, so {"Red", "Blue"} becomes "Red;Blue", and with
    // `current` 1 the text "Blue" is offered. An item must not contain a semicolon itself, or it
    // would be split in two. The answer is read back as a number, not as the item's text.
    for (const std::string& item : items) list += (list.empty() ? "" : ";") + item;
    const std::string shown = current >= 0 && static_cast<size_t>(current) < items.size() ? items[static_cast<size_t>(current)] : "";
    const std::optional<std::string> chosen = Listed([&] { return PickFromList(list, shown, std::string(), std::string(), true); });
    if (!chosen) return std::nullopt;
    return static_cast<int32_t>(ccTextToNumber(*chosen));
  };
  k.askTextWithVars = [](const std::string& text, const std::string& prompt) -> std::optional<std::string> {
    const std::string answer = AskTextWithVars(text, prompt);
    if (Dialogs().gInputCancel == "1") return std::nullopt;
    return answer;
  };
  k.askTextWithBrowse = [](const std::string& prompt, const std::string& text,
                           const std::string& fileFilter) -> std::optional<std::string> {
    const std::string answer = AskText(prompt, text, false, fileFilter);
    if (Dialogs().gInputCancel == "1") return std::nullopt;
    return answer;
  };
  k.pickSortOrder = [](const std::string& sort, int32_t formId) -> std::optional<std::string> {
    const std::string chosen = PickSortOrder(sort, formId);
    if (Dialogs().gInputCancel == "1") return std::nullopt;
    return chosen;
  };
  k.pickLayoutTemplate = [](int32_t current) {
    return Listed([&] { return PickLayoutTemplate(current, std::string(), std::string()); });
  };
  k.pickUserFunction = [](int32_t current) -> std::optional<int32_t> {
    const std::optional<int32_t> chosen = Listed([&] { return PickUserFunction(current, std::string()); });
    // An id of 0 or less names no function and is treated like a cancel.
    if (!chosen || *chosen <= 0) return std::nullopt;
    return chosen;
  };
  k.editFileList = [](const std::string& fileSet) -> std::optional<std::string> {
    if (!CHosts().optionsPage) return NotAvailableYet<std::string>();
    return EditFileList(fileSet);
  };
  k.pickCodedItem = [](const std::string& choices, const std::string& current) {
    return Listed([&] { return PickCodedItem(choices, current, std::string(), std::string()); });
  };
  // An action parameter's record-input options choose their record type (flag 1).
  k.editRecordInputOptions = [](const std::string& options) -> std::optional<std::string> {
    if (!CHosts().optionsPage) return NotAvailableYet<std::string>();
    return EditRecordInputOptions(options, 1);
  };
  // A rule-set parameter: the edited text when confirmed, the given one otherwise.
  k.editRuleSet = [](const std::string& ruleSetText) -> std::optional<std::string> {
    if (!CHosts().optionsPage) return NotAvailableYet<std::string>();
    std::string edited = ruleSetText;
    // The page edits the copy in place and answers "1" when it was cancelled. Returning the given
    // text in that case drops what had been changed in the copy.
    if (CHosts().optionsPage(7, edited, 0) == "1") return ruleSetText;
    return edited;
  };
}

// Fills the table through which scripts reach the main window, the form hosts and the dialogs. The
// entries capture no window; they look it up at each call, so they stay valid when the window
// goes. Without one, most do nothing or answer 0, false or an empty list.
void RegisterScriptHosts() {
  ScriptHosts& h = SHosts();
  h.mainWindow = [] { return HandleOf(MainArea()); };
  h.currentWindowIsMain = [] {
    FormHostWindow* active = ActiveFormHost();
    // No active form host counts as the main window, so a script started outside any form works on
    // the main one.
    return active == nullptr || active == static_cast<FormHostWindow*>(MainArea());
  };
  h.setRecord = [](int32_t recordId) {
    if (MainForm* w = Window()) w->frSetRecord(recordId);
  };
  h.setRoot = [](int32_t folderId, int32_t recordId, bool noRecord) {
    if (MainForm* w = Window()) w->frSetRoot(folderId, recordId, noRecord);
  };
  // Without a main window there is no record list either, so the answer is true.
  h.rootShowsNoRecord = [] { return Window() == nullptr || Window()->NoRecordList; };
  h.showUserButtonsEditor = [] {
    if (MainForm* w = Window()) w->ShowUserButtonsEditor(0);
  };
  h.navRecords = [](void* window, int direction) {
    if (IsMain(window)) {
      Window()->frNavRecords(direction);
    } else if (FormHost* host = HostOf(window)) {
      // A record window steps through its own list of records.
      if (auto* records = qobject_cast<runforms::RecordForm*>(host->parentWidget())) records->frNavRecords(direction);
    }
  };
  h.formPart = [](void* window) {
    FormHost* host = HostOf(window);
    return host == nullptr ? 0 : static_cast<int>(host->FormFormPart());
  };
  h.setFormPart = [](void* window, DbRecord&, int part) {
    if (IsMain(window)) {
      Window()->frSetFormPart(part);
    } else if (FormHost* host = HostOf(window)) {
      // The main window has its own entry for this and is asked above; only other hosts are
      // changed directly. The record passed in is not used.
      host->SetFormPart(part);
    }
  };
  h.selectedRecordIds = [] { return Window() ? Window()->SelectedRecordIds() : std::vector<int32_t>(); };
  // The rows of records deleted since the list was filled leave it first: what a script
  // works on is what the list then shows.
  h.resultListIds = [](int list) {
    // Here 1 means the second list and any other number the first, so a script's wrong number
    // still reaches a list.
    ui::RecordGrid* grid = ResultList(list == 1 ? 1 : 2);
    if (grid != nullptr && grid->rowCount() > 0) {
      RemoveMissingRecordRows(*grid);
      // Removing rows may have emptied the list, so the menu state is brought up to date. Window()
      // needs no test, since a grid was found through it.
      Window()->UpdateQueryMenuState();
    }
    return GridIds(grid, false);
  };
  h.resultListRowCount = [](int list) {
    ui::RecordGrid* grid = ResultList(list == 1 ? 1 : 2);
    return grid == nullptr ? 0 : grid->rowCount();
  };
  h.clearResultList = [] {
    if (ui::RecordGrid* grid = ResultList(2)) grid->removeAllRows();
  };
  h.selectAllRecords = [] {
    MainForm* w = Window();
    if (w != nullptr && w->controls().MainGrid->rowCount() > 0) {
      // Rows count from 0. The test for rows above keeps an empty grid from being asked for the
      // range 0 to -1.
      w->controls().MainGrid->selectRange(0, w->controls().MainGrid->rowCount() - 1);
    }
  };
  h.cloneSelectedRecords = [] { return Window() != nullptr && Window()->CloneSelectedRecords(); };
  h.deleteSelectedRecords = [] { return Window() != nullptr && Window()->DeleteSelectedRecords(); };
  h.recycleCurrentFolder = [] { return Window() != nullptr && Window()->DeleteCurrentFolder(); };
  h.renameCurrentFolder = [](const std::string& presetName) {
    MainForm* w = Window();
    // Without a shown folder there is nothing to rename. A preset name goes straight to
    // RenameFolder with the folder's id, while an empty one leaves the naming to
    // RenameCurrentFolder.
    if (w == nullptr || Eng().RootNow.id <= 0) return false;
    if (presetName.empty()) return w->RenameCurrentFolder();
    return w->RenameFolder(Eng().RootNow.id, presetName);
  };
  h.sortRecordNows = [](const std::string& sortText) {
    // Without an order the user chooses one, as Folder > Sort... offers it.
    if (sortText.empty()) {
      // The hook is read at the time of the call, so it does not matter that RegisterWindowHosts
      // fills it after this function has run.
      if (WindowHosts().showSortDialog) WindowHosts().showSortDialog();
    } else if (MainForm* w = Window()) {
      w->SortShownRecords(sortText);
    }
  };
  h.historyEntry = [](int32_t position) { return Window() ? Window()->HistoryEntry(position) : 0; };
  h.historyPosition = [] { return Window() ? Window()->HistoryPosition : 0; };
  h.setHistoryPosition = [](int32_t position) {
    if (MainForm* w = Window()) w->HistoryPosition = position;
  };
  h.exitProgram = [] {
    if (MainForm* w = Window()) w->CloseSoftware();
  };
  h.beep = [] { QApplication::beep(); };
  h.toggleTopMost = [](void*) {
    MainForm* w = Window();
    if (w == nullptr) return;
    w->setWindowFlag(Qt::WindowStaysOnTopHint, !(w->windowFlags() & Qt::WindowStaysOnTopHint));
    // Changing a window flag makes Qt hide the window, so it must be shown again; without this
    // line the main window would vanish.
    w->show();
  };
  h.showHelpTopic = [](const std::string& page) { ShowHelpTopic(page); };

  // Element controls of a form host.
  h.showElementValue = [](void* window, DbRecord& record, int32_t elementId) {
    FormHost* host = HostOf(window);
    // The value is drawn only if the window still shows the record the script worked on. Otherwise
    // a script that has moved on to another record would write into the wrong form.
    if (host == nullptr || host->Record() == nullptr || host->Record()->id != record.id) return;
    host->frShowElValue(elementId, true);
  };
  h.openElementEditor = [](void* window, DbRecord&, int32_t elementId) {
    if (FormHost* host = HostOf(window)) host->OpenElementEditor(elementId);
  };
  h.deleteImagePicture = [](void* window, DbRecord&, int32_t elementId) {
    if (FormHost* host = HostOf(window)) host->ImageCommand(elementId, "del");
  };
  h.storeImageFile = [](void* window, DbRecord&, int32_t elementId, const std::string& path) {
    FormHost* host = HostOf(window);
    return host != nullptr && host->StoreImageElFile(elementId, QString::fromStdString(path), true);
  };
  h.applyEditRights = [] {
    if (FormHost* host = MainArea()) host->ApplyEditRights();
  };
  h.reapplyElement = [](void* window, int32_t elementId) {
    if (FormHost* host = HostOf(window)) host->ReapplyElement(elementId);
  };
  // The selected rows of a related-records grid of the window, records that still exist.
  h.gridSelectedIds = [](void* window, int32_t elementId) {
    FormHost* host = HostOf(window);
    // An element that is not a grid fails the cast and gives a null pointer, which GridIds answers
    // with an empty list.
    return GridIds(host == nullptr ? nullptr : qobject_cast<ui::RecordGrid*>(host->ElementControl(elementId)), true);
  };
  // The spelling of the element's text box on the main window; corrections reach the
  // record through the box's own change handling.
  h.spellCheckElement = [](void*, int32_t elementId) {
    FormHost* area = MainArea();
    QWidget* control = area == nullptr ? nullptr : area->ElementControl(elementId);
    // Declared outside the branches because the box must live until the check below has ended. A
    // missing control or one that is no text box leaves it null, and nothing is checked.
    std::unique_ptr<net::SpellTextBox> box;
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) {
      box = net::SpellBoxFor(memo);
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
      box = net::SpellBoxFor(line);
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
      box = net::SpellBoxFor(rich);
    }
    if (box != nullptr) net::SpellService::Instance().CheckSpell(*box);
  };
  h.setRelation = [](void* window, DbRecord& record, int32_t elementId, bool add, const std::vector<int32_t>& ids) {
    // The cast moves the pointer to the interface part of the host, which is what the relation
    // code expects and what HostOf accepts back. A null host stays null.
    return neSetRelation(static_cast<FormHostWindow*>(HostOf(window)), add, record, ids, elementId);
  };
  h.relatedIds = [](const DbRecord& record, int32_t formId, int32_t slot, const std::string& sort) {
    return sort.empty() ? neGetRelatedIds(record, formId, slot, false) : neGetRelatedIdsSorted(record, formId, sort, slot);
  };

  // Dialogs and pickers of the commands.
  h.askDate = [](int y, int m, int d) -> std::optional<std::string> {
    // AskDate takes day, month, year, the reverse of this function's own order. The answer is put
    // together again as year, month, day.
    const DateParts parts = AskDate(std::to_string(d), std::to_string(m), std::to_string(y));
    if (Dialogs().gInputCtlCancel) return std::nullopt;
    return FormatDateYMD(parts.year, parts.month, parts.day);
  };
  h.askTextInPicker = [](const std::string& text, const std::string& prompt) { return AskTextInPicker(text, prompt); };
  h.askText = [](const std::string& prompt, const std::string& value, bool hidden) { return AskText(prompt, value, hidden); };
  h.askTextLines = [](const std::string& prompt, const std::string& value) {
    return AskText(prompt, value, false, std::string(), true);
  };
  h.pickFolder = [](int32_t startFolder, const std::string& caption) {
    const int32_t chosen = PickFolder(startFolder, caption, false);
    // A cancel is -1 here and in the sheets' table, but 0 in the tables of the forms and the main
    // window. The callers of each table test for their own value, so the entries are not
    // interchangeable.
    return Dialogs().SelectRootCancel == "1" ? -1 : chosen;
  };
  h.pickRecord = [](int32_t folderId, int32_t formId, const std::string& options) {
    const std::string chosen = PickRecord(0, formId, std::string(), folderId, false, false, options);
    return static_cast<int32_t>(ccTextToNumber(chosen));
  };
  h.pickRecordText = [](int32_t folderId, int32_t formId, const std::string& options) {
    return PickRecordText(formId, std::string(), folderId, false, options);
  };
  h.pickRecordFromList = [](const std::vector<int32_t>& ids, const std::string& caption, bool one) {
    return PickRecordFromList(static_cast<int32_t>(ids.size()), ids, caption, one);
  };
  h.pickQuery = [](int32_t current) { return PickQuery(current, std::string(), std::string(), -1); };
  // The choices of "var_list": the list picker, or a pop-up menu at the pointer.
  h.runPickList = [](const std::vector<std::string>& keys, const std::vector<std::string>& texts,
                     const std::string& caption, const std::string& label) {
    // The shorter of the two lists sets the count, so three keys with two texts show two entries
    // and neither list is read past its end.
    const int32_t count = static_cast<int32_t>(std::min(keys.size(), texts.size()));
    PickList list;
    PickListResize(list, count, false);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      list.keys[i] = keys[i];
      list.texts[i] = texts[i];
      list.icons[i] = "dbnext";
    }
    return RunPickList(list, count, false, "-1", caption, label);
  };
  h.popupMenu = [](const std::vector<std::string>& items) {
    ui::Menu menu{QString()};
    for (size_t i = 0; i < items.size(); ++i) {
      // Shown as written: an ampersand is no access key here.
      QString caption = platform::codepage::Q(items[i]);
      // Each entry leaves its own index in the menu's tag; `i` is captured by value because the
      // loop has moved on when the entry is chosen. The menu can be captured by reference, since
      // it is used up before this function returns.
      menu.addEntry(caption.replace(QLatin1Char('&'), QLatin1String("&&")), [&menu, i] { menu.Tag = QString::number(i); });
    }
    bool ok = false;
    const int chosen = ui::popupMenu(menu).toInt(&ok);
    // When the menu is closed without a choice the answer is no number, `ok` stays false and the
    // caller gets -1. Testing `ok` matters because toInt alone would give 0, which is the first
    // entry.
    return ok ? chosen : -1;
  };
  h.openRecordWindow = [](void* window, DbRecord& record, const std::vector<int32_t>& ids, int) {
    // The window opens on the first id of the list. With no ids there is nothing to show and no
    // window is opened.
    if (!ids.empty()) OpenRecordWindow(HostOf(window), record, ids, ids.front());
  };
  h.showFindDialog = [](int32_t folderId, const std::string& text) {
    ShowFindDialog(folderId, QString::fromStdString(text));
  };
  h.showWizard = [](int kind) { ShowWizard(static_cast<int16_t>(kind), std::string(), std::string()); };
  h.showLayoutEditor = [](int32_t templateId) { ShowLayoutEditor(templateId); };
  // The common choosers are filled first; the two for text-output styles follow here because they
  // need the template that another parameter names.
  RegisterParamChoosers(h.choosers);
  h.choosers.pickTextOutStyle = [](const std::string& reference, int32_t current) -> std::optional<int32_t> {
    const int16_t kind = TextOutKindOfRef(reference);
    if (kind < 0) {
      // The style list comes from the template the parameter before this one names.
      ShowMessageBox(txtGet(1772, 2), kMbInformation);
      return std::nullopt;
    }
    // The kind of the template decides which styles are offered, which is why a reference without
    // a template ends above with a message.
    const std::optional<int16_t> chosen = Listed([&] { return PickTextOutStyle(kind, current, std::string()); });
    if (!chosen) return std::nullopt;
    return *chosen;
  };
  h.choosers.textOutStyleName = [](const std::string& reference, int32_t index) {
    const std::vector<std::string> names = TextOutStyleValues(TextOutKindOfRef(reference));
    // An unknown reference gives kind -1, for which TextOutStyleValues returns an empty list, so
    // this bounds test covers a wrong reference as well as a wrong index.
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)] : std::string();
  };
  h.showQueryDialog = [](int32_t queryId) {
    // The dialog opens on the query the script names.
    bool cancelled = false;
    ShowQueryDialog(queryId, false, QString(), cancelled);
    // Done also after a cancel; the flag is not looked at here.
    if (MainForm* w = Window()) w->frSetTableSheetMenu();
  };

  // Printing and result windows.
  h.openPrinterDialog = [](VarStore& variables, DbRecord& record, const std::string& selection, int32_t templateId,
                           int startMode, bool compact) {
    // The short print window: no selection panel this time.
    const bool shortWindow = compact && startMode == 0 && IsPrinterReady();
    if (shortWindow) PrinterForm::Instance().HideSelection = true;
    OpenPrinterDialog(&variables, record.id, selection, templateId, startMode);
    // The form is one shared instance, so the setting has to be taken back or the next print
    // window would open without its selection panel. It is touched only when this call has set it.
    if (shortWindow) PrinterForm::Instance().HideSelection = false;
  };
  h.openResultWindow = [](int32_t templateId, const std::string& kind, const std::string& scope, bool modal,
                          const VarStore* variables) {
    return OpenReportWindow(templateId, kind, scope, modal, variables);
  };
}

void RegisterFormHosts() {
  // Fills the table through which forms at run time reach the engine, the actions and the dialogs.
  // Forms pass a FormHost, while the action side expects an untyped handle, so the entries that
  // run actions convert it with HandleOf.
  runforms::RunFormHosts& h = runforms::FormHosts();
  // The text typed into an action text answers the first question its action asks; an
  // empty list takes the answer back when the action has run.
  h.presetInput = [](const std::vector<std::string>& answers) {
    // At most one answer is kept: {"x", "y"} sets the count to 1 and the text to "x", and an empty
    // list sets 0 and an empty text. Both values are written each time, so an unused answer cannot
    // reach a later question.
    Dialogs().gPresetInputCount = static_cast<int16_t>(std::min<size_t>(answers.size(), 1));
    Dialogs().gPresetInputText = answers.empty() ? std::string() : answers.front();
  };
  h.pickPictureSize = [](const std::vector<std::pair<std::string, std::string>>& keysAndTexts,
                         const std::string& preselected) -> std::optional<std::string> {
    const int32_t count = static_cast<int32_t>(keysAndTexts.size());
    PickList list;
    PickListResize(list, count, false);
    for (size_t i = 0; i < keysAndTexts.size(); ++i) {
      list.keys[i] = keysAndTexts[i].first;
      list.texts[i] = keysAndTexts[i].second;
      list.icons[i] = "dbnext";
    }
    const std::string key = RunPickList(list, count, false, preselected, txtGetBytes(505, 0), txtGetBytes(505, 1));
    // An empty key is refused as well as a cancel, so the caller never gets a size without a name.
    if (ListPickerCancel() == "1" || key.empty()) return std::nullopt;
    return key;
  };
  h.editListItems = [](int32_t formIndex, int32_t elementId) {
    const Engine& e = Eng();
    // The list text is looked up afresh at each call, by form index and element id. No pointer
    // into the form table is kept across the edit, which may change the table. An unknown form or
    // element reads as an empty text.
    auto items = [&e, formIndex, elementId] {
      if (formIndex < 0 || formIndex >= e.HeadData.formCount) return std::string();
      const FormElement* el = FindFormElement(e.FormTable[static_cast<size_t>(formIndex) + 1], elementId);
      return el == nullptr ? std::string() : ParGet(el->props, "liststr");
    };
    const std::string before = items();
    DbRecord none;
    none.id = -1;
    EditElementListItems(formIndex, elementId, none, nullptr);
    // Tells the caller whether the stored list really changed. A cancelled edit and one that ends
    // with the same text both give false.
    return items() != before;
  };
  h.runElementOnChange = [](FormHost& window, DbRecord& record, int32_t elementId) {
    RunElementOnChange(HandleOf(&window), record, elementId);
  };
  h.runElementOnEvent = [](FormHost& window, DbRecord& record, int32_t elementId, int event) {
    return RunElementOnEvent(HandleOf(&window), record, elementId, event);
  };
  h.runActionString = [](const std::string& action, DbRecord& record, FormHost* window) {
    // HandleOf turns a missing host into a null handle, so an action can run without a form.
    return RunActionString(action, record, HandleOf(window));
  };
  h.runActionWithVariables = [](const std::string& action, DbRecord& record, FormHost* window,
                                std::vector<std::pair<std::string, std::string>>& variables) {
    VarStore store;
    // The pairs are both input and output: they fill the store before the run and take their
    // values back from it afterwards. Variables the action adds under other names are not
    // returned, and the order of the pairs stays the same.
    for (const auto& [name, value] : variables) SetVarValue(store, name, value, false);
    bool stop = false;
    const std::string result = RunActionStringFor(action, record, HandleOf(window), store, stop);
    for (auto& [name, value] : variables) value = GetVarValue(store, name, false, false, true);
    return result;
  };
  h.showRecordInMainWindow = [](int32_t recordId) {
    if (MainForm* w = Window()) w->frSetRecord(recordId);
  };
  h.showFolder = [](int32_t folderId) {
    if (MainForm* w = Window()) w->frSetRoot(folderId, 0, false);
  };
  h.openRecordWindow = [](FormHost* window, const std::vector<int32_t>& ids, int32_t positionId) {
    if (ids.empty()) return;
    const DbRecord* caller = window != nullptr ? window->Record() : nullptr;
    // The record of the asking form goes along as the caller's; without a form, or with one that
    // shows no record, the engine's current record takes its place. A position of 0 or less opens
    // the first id.
    OpenRecordWindow(window, caller != nullptr ? *caller : Eng().RecordNow, ids, positionId > 0 ? positionId : ids.front());
  };
  h.pickRecords = [](int32_t recordId, int32_t folderId, int32_t formId, bool several, bool newAllowed,
                     const std::string& options) {
    const std::string chosen = PickRecord(recordId, formId, std::string(), folderId, several, newAllowed, options);
    std::vector<int32_t> ids;
    // A cancel answers with the record the picker started on, which is no choice.
    if (Dialogs().SelectRootCancel == "1") return ids;
    IdListSplit(chosen, ids);
    // Entries that are no record ids are taken out, so a choice that splits into 5, 0 and 9
    // returns 5 and 9. An empty result therefore means either a cancel or nothing usable.
    std::erase_if(ids, [](int32_t id) { return id < 1; });
    return ids;
  };
  h.askText = [](const std::string& prompt, const std::string& value,
                 const std::string& fileFilter) -> std::optional<std::string> {
    const std::string answer = AskText(prompt, value, false, fileFilter);
    if (Dialogs().gInputCancel == "1") return std::nullopt;
    return answer;
  };
  h.pickFolder = [](int32_t folderId) {
    const int32_t chosen = PickFolder(folderId, std::string(), false);
    // For the forms 0 means no folder was chosen.
    return Dialogs().SelectRootCancel == "1" ? 0 : chosen;
  };
  h.askDate = [](const std::string& value) -> std::optional<std::string> {
    const std::string text = AskDateText(value);
    if (Dialogs().gInputCtlCancel) return std::nullopt;
    return text;
  };
  h.clearFormulaError = [] {
    if (MainForm* w = Window()) w->ClearFormulaError();
  };
  h.askFieldText = [](const std::string& prompt, const std::string& value, bool password) {
    // Returns the answer of AskText as it is, without the test for a cancel that askText above
    // makes. A caller that must tell the two apart needs askText.
    return AskText(prompt, value, password);
  };
  h.editFormula = [](const std::string& value, int32_t formIndex, int32_t elementId) {
    return EditRecordFormula(platform::dialogs::DialogParent(), value, formIndex, elementId);
  };
}

void RegisterEngineWindowHosts() {
  // Fills the table through which the engine reports changes and asks the user. The engine does
  // not know the window's classes, so it hands over records, ids and untyped handles, and the
  // entries here turn them into updates of the tree, the grids and the form areas.
  EngineHosts& h = Hosts();
  // A user who logged in sees the menus their rights allow.
  h.updateAdminMenus = [] { UpdateAdminMenus(false); };
  // Every road that opens a database (the "opendb" action, "-empty", a whole-database
  // import, a network connect) ends in a fresh work view.
  h.prepareWorkMode = [](Engine& e) {
    MainForm* w = Window();
    if (w == nullptr) return;
    // Cleared before the view is prepared, so that the preparation runs with the flag already
    // telling of an open database. Without a main window the flag is left as it was.
    e.NoDatabaseOpen = false;
    w->PrepareWorkMode();
  };
  // A record's special field of the form icon names the icon by its place in the list.
  QHosts().formIconIndex = &FormIconIndex;
  h.showTreeHtml = [](Engine&) {
    if (MainForm* w = Window()) w->frShowTreeHtml();
  };
  h.showRecordBar = [] {
    if (MainForm* w = Window()) w->frDrawRecordBar();
  };
  h.folderContentChanged = [](const RootRecord& folder) {
    // The text of the folder's node and its empty state are two separate updates, and a change of
    // the folder's contents can affect both.
    RefreshFolderNodeText(folder.id);
    UpdateFolderEmptyState(folder);
  };
  h.folderMade = [](int32_t folderId) { lstAddRoot(folderId, true); };
  h.folderRemoved = [](int32_t folderId) { RemoveFolderNode(folderId); };
  h.folderMoved = [](int32_t folderId) {
    // Made again at its new place (its new parent's children listed when they were not),
    // and the shown folder's node selected as before.
    RemoveFolderNode(folderId);
    EnsureFolderNode(folderId);
    // Removing the node may have taken the selection with it, so the shown folder is selected
    // again, if there is one.
    if (MainForm* w = Window(); w != nullptr && Eng().RootNow.id > 0) w->frSelectRootNode(Eng().RootNow.id);
  };
  h.folderListsChanged = [](const std::vector<int32_t>& ids, int32_t fromId, int32_t toId) {
    if (MainForm* w = Window()) w->ShowFolderListsChanged(ids, fromId, toId);
  };
  h.ensureFileTypeIcon = [](const std::string& path) {
    if (MainForm* w = Window()) w->EnsureFileTypeIcon(path);
  };
  // A file too small to be a database: a pointer file whose first line says "network"
  // leads to the wizard that connects to a shared database.
  // Any other file that small is no database, and the user is told so.
  h.checkNetworkFile = [](const std::string& path) {
    QFile file(QString::fromStdString(path));
    QByteArray line;
    // The 4096 bounds what is read from a file that may have no line break at all. If the file
    // cannot be opened the line stays empty and the user gets the same message as for a file that
    // is no database.
    if (file.open(QIODevice::ReadOnly)) line = file.readLine(4096);
    file.close();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    // The word may stand anywhere in the line but must be in lower case. The whole line goes to
    // the wizard, without its line break.
    if (line.contains("network")) {
      ShowWizard(6, line.toStdString(), std::string());
      return;
    }
    ShowMessageBox(FillPathPlaceholder(EngineText(1066), path), kMbCritical);
  };
  // "Add a link to a record": the record picker on the shown folder; 0 when cancelled.
  h.pickRecord = [] {
    const std::string chosen = PickRecord(0, -1, std::string(), Eng().RootNow.id, false, false, std::string());
    if (Dialogs().SelectRootCancel == "1") return 0;
    const double id = ccTextToNumber(chosen);
    // The range is tested before the cast, because converting a number that does not fit into
    // int32_t is undefined. The value must then also be accepted by the engine as a record;
    // otherwise the answer is 0, as after a cancel.
    return id >= 1 && id <= 2147483647.0 && Eng().neIsRecordElement(static_cast<int32_t>(id)) ? static_cast<int32_t>(id) : 0;
  };
  h.askFormulaText = [](const std::string& prompt, const std::string& defaultText) {
    return AskText(prompt, defaultText, false);
  };
  h.formulaErrorShown = [] { return Window() != nullptr && Window()->FormulaErrorStripShown(); };
  h.setFormulaError = [](bool visible, const std::string& text) {
    if (MainForm* w = Window()) w->SetFormulaErrorStrip(visible, text);
  };
  // A changed field: the cells that show it in the record's rows of the three grids.
  h.refreshRecordRows = [](const DbRecord& record, int32_t fieldId) {
    MainForm* w = Window();
    if (w == nullptr) return;
    for (ui::RecordGrid* grid : {w->controls().MainGrid.get(), w->controls().ReportList.get(), w->controls().MReportList.get()})
      if (grid->rowCount() > 0) tsRefreshRecordRow(*grid, record, fieldId);
  };
  h.formWindowRecordId = [](void* window) {
    FormHost* host = HostOf(window);
    // The answer -1 covers a missing window and a window without a record alike.
    return host != nullptr && host->Record() != nullptr ? host->Record()->id : -1;
  };
  h.recordFiledInShownFolder = [](int32_t recordId) {
    MainForm* w = Window();
    Engine& e = Eng();
    if (w == nullptr || e.NoDatabaseOpen || e.RootNow.id <= 0) return;
    // The shown folder is loaded again first, so that the count label and the empty state below
    // are worked out from the new contents.
    e.neLoadRoot(e.RootNow.id, e.RootNow, false, true);
    if (!w->NoRecordList) {
      ui::RecordGrid& grid = *w->controls().MainGrid;
      // tsFindRecordRow answers 0 when the record has no row, unlike the grid's own findRecordRow,
      // whose answer is negative then. The test keeps a record that is reported twice from getting
      // two rows.
      if (tsFindRecordRow(grid, recordId) == 0) tsAddRecordRow(grid, recordId);
      grid.fillVisibleRowsNow();
    }
    w->frSetRecCountLabel();
    UpdateFolderEmptyState(e.RootNow);
  };
  h.shownFormId = [] {
    MainForm* w = Window();
    const Engine& e = Eng();
    // The window's form index can be out of date or unset, so it is checked against the number of
    // forms and the table's limit before it is used. The answer is 0 when no valid form is shown.
    if (w == nullptr || w->FormFormI < 0 || w->FormFormI >= e.HeadData.formCount || w->FormFormI >= kMaxForms) return 0;
    return e.FormTable[static_cast<size_t>(w->FormFormI) + 1].id;
  };
  h.formWindowFormIndex = [](void* window) {
    FormHost* host = HostOf(window);
    return host == nullptr ? -1 : host->FormFormIndex();
  };
  h.showElementValue = [](void* window, DbRecord& record, int32_t elementId) {
    FormHost* host = HostOf(window);
    // Unlike the scripts' entry of the same name, this one hands the record to the host instead of
    // comparing it here first.
    if (host != nullptr) host->ShowElementValue(record, elementId);
  };
  h.updateGridsForRecord = [](void* window, const DbRecord&, const DbRecord& record) {
    MainForm* w = Window();
    if (w == nullptr) return;
    // The main grid's cells computed from the record, and the form areas' related grids.
    for (ui::RecordGrid* grid : {w->controls().MainGrid.get(), w->controls().ReportList.get(), w->controls().MReportList.get()})
      tsRefreshRecordRows(*grid, record.id);
    if (FormHost* area = MainArea()) area->RefreshRelGrids(record);
    // A record window is refreshed besides the main area. The comparison keeps the main area from
    // being refreshed twice when it is itself the window that made the change.
    if (FormHost* host = HostOf(window); host != nullptr && host != MainArea()) host->RefreshRelGrids(record);
  };
}

void RegisterSheetHosts() {
  // Fills the table of the sheet and query dialogs. Those dialogs work on texts such as a sheet or
  // a button bar, so several entries take a text, let the user edit it and hand the text back.
  SheetHosts& h = SheetHostTable();
  // The query dialog's action line: the action's caption and its labelled parameters.
  h.describeAction = [](const std::string& action) { return DescribeAction(action, false); };
  // A query's own button bar is edited as bar 2 in the button-bar editor; a bar the
  // editor did not open for (rights, another editor open) comes back unchanged.
  h.editButtonBar = [](const std::string& bar) {
    MainForm* w = Window();
    if (w == nullptr) return bar;
    // Bar 2 of the main window serves as the working place: the query's bar is parsed into it,
    // edited there and written out again as text. Its former content is overwritten by each call.
    w->UserButtonBars[2] = ParseButtonBar(bar);
    if (!w->ShowUserButtonsEditor(2)) return bar;
    return SerializeButtonBar(w->UserButtonBars[2]);
  };
  h.picture = [](const std::string& key) {
    MainForm* w = Window();
    return w == nullptr ? QPixmap() : w->controls().MenuIm->pixmap(QString::fromStdString(key));
  };
  h.showRecord = [](int32_t recordId, bool, bool, bool stayInFolder) {
    // The two flags in the middle are not used; only the last one decides whether the folder shown
    // stays.
    if (MainForm* w = Window()) w->ShowRecordFromList(recordId, stayInFolder);
  };
  h.queryMenuChanged = [] {
    if (MainForm* w = Window()) w->frSetQueryMenu();
  };
  h.pickFolder = [](int32_t folderId) {
    const int32_t chosen = PickFolder(folderId, std::string(), true);
    // The sheets read -1 as a cancel.
    return Dialogs().SelectRootCancel == "1" ? -1 : chosen;
  };
  h.openRecordWindow = [](int32_t recordId) {
    // The record window gets a list of just this one record, with the main area as its caller.
    if (recordId > 0) OpenRecordWindow(MainArea(), Eng().RecordNow, {recordId}, recordId);
  };
  h.openReportList = [](const QString& caption, const std::string&) -> ui::RecordGrid* {
    MainForm* w = Window();
    return w == nullptr ? nullptr : w->ShowQueryResultsList(caption);
  };
  h.reportListChanged = [] {
    if (MainForm* w = Window()) w->UpdateQueryMenuState();
  };
  h.pickColor = [](int32_t colour) -> std::optional<int32_t> {
    const int32_t chosen = PickColor(colour);
    // Colours are numbers and every number could be one, so the cancel is read from the dialog's
    // flag and reported as an empty optional.
    if (Dialogs().gInputCtlCancel) return std::nullopt;
    return chosen;
  };
  h.pickForm = [](int32_t current) { return PickForm(current, std::string(), std::string()); };
  h.pickFolderOrVar = [](const std::string& folder) { return PickFolderOrVar(folder); };
  h.pickColumns = [](std::string& sheet) {
    sheet = PickTableSheetColumn(sheet);
    return !Dialogs().gInputCtlCancel;
  };
  h.showWizard = [](int32_t kind, const std::string& text1, const std::string& text2) {
    return ShowWizard(static_cast<int16_t>(kind), text1, text2);
  };
}

void RegisterLayoutHosts() {
  LayoutHosts& h = LHosts();
  h.selectedGridRecords = [] { return Window() ? Window()->SelectedRecordIds() : std::vector<int32_t>(); };
  // Goes through PrintedResultList because printing numbers the two lists the other way round.
  // Using ResultList here would print the wrong list.
  h.resultListRecords = [](int list, bool selectedOnly) { return GridIds(PrintedResultList(list), selectedOnly); };
  h.resultListSelectedCount = [](int list) {
    ui::RecordGrid* grid = PrintedResultList(list);
    return grid == nullptr ? 0 : tsGetSelectedRowCount(*grid);
  };
  h.queryResultsInSecondList = [] { return Window() != nullptr && Window()->SecondListShown; };
  h.currentFolderRecords = [] {
    MainForm* w = Window();
    // When the folder is shown without its record list, the grid's rows do not stand for the
    // folder, so none are handed to printing.
    if (w == nullptr || w->NoRecordList) return std::vector<int32_t>();
    return tsGetAllRecordIds(*w->controls().MainGrid, true);
  };
  h.askYesNo = [](const std::string& text) { return ShowMessageBox(text, kMbYesNo + kMbQuestion) == kIdYes; };
  h.showHelp = [](const std::string& page) { ShowHelpTopic(page); };
  h.printerDialogToProps = [](std::string& props) {
    // The stored settings are put on the printer before the dialog opens, so that it starts from
    // them. They are copied back only after OK, which leaves `props` unchanged by a cancel.
    ApplyPrinterProps(props);
    if (ShowPrinterSetupDialog()) CopyPrinterSettings(props);
  };
  h.showLayoutEditor = [](int32_t areaId) { ShowLayoutEditor(areaId); };
}

void RegisterCommandsHosts() {
  // Fills the table through which the command dialogs use the sheets, the printing and the main
  // window. Many entries only pass a call on, so that the commands need not include the headers of
  // those parts.
  CommandsHosts& h = CHosts();
  h.applyGridSheet = [](ui::RecordGrid& grid, const std::string& sheet) { tsSet(grid, sheet); };
  h.textOutStyleValues = &TextOutStyleValues;
  h.fillGridRows = [](ui::RecordGrid& grid, int first, int last) { tsFillRowRange(grid, first, last); };
  h.columnTitle = [](const std::string& sheet, int32_t formId, int32_t fieldId) {
    return tsGetColumnTitle(Eng(), sheet, formId, fieldId, true);
  };
  h.ensureColumnDefaults = [](std::string& sheet, int32_t fieldId) { tsEnsureColumnDefaults(sheet, fieldId); };
  h.removeMissingColumns = [](std::string& sheet) { tsRemoveMissingColumns(Eng(), sheet); };
  h.sortDialog = [](const std::string& sortText, int32_t formId, std::string& result) {
    bool cancelled = false;
    result = ShowSortDialog(sortText, formId, cancelled);
    return !cancelled;
  };
  h.currentFormIndex = [] { return Window() ? Window()->FormFormI : -1; };
  h.printWindow = [](const DbRecord& record, const std::string& where, int32_t templateId, bool printNow) {
    // The result tells whether the print window was opened, not whether anything was printed.
    // Start mode 1 stands for `printNow`, 0 for the plain window.
    if (!IsPrinterReady()) return false;
    OpenPrinterDialog(nullptr, record.id, where, templateId, printNow ? 1 : 0);
    return true;
  };
  h.setQueryMenu = [] {
    if (MainForm* w = Window()) w->frSetQueryMenu();
  };
  h.queryResultRows = [] {
    ui::RecordGrid* grid = ResultList(1);
    return grid == nullptr ? 0 : grid->rowCount();
  };
  h.resetFormulaError = [] { ccResetFormulaError(); };
  // A record window applies the queued field changes before it opens, and the grids
  // that show its records follow what it changed after it closed.
  h.flushFieldChanges = [] { FlushFieldChanges(); };
  h.updateGridsForRecord = [](QWidget*, const DbRecord& callerRecord, const DbRecord& record) {
    // Passed on to the engine's entry, looked up at the time of the call. The null window means no
    // asking form: the three main grids and the main area are refreshed, and no other host.
    if (Hosts().updateGridsForRecord) Hosts().updateGridsForRecord(nullptr, callerRecord, record);
  };
  // The pointer leads into the engine's own data and is not a copy, so the caller must neither
  // delete it nor keep it beyond the database it came from.
  h.globalVarNames = [] { return &Eng().HeadData.variables; };
  // The input dialog's variable button: a chosen global variable's bare name becomes the
  // box's whole text.
  h.popupVars = [](QLineEdit* box) {
    if (box == nullptr) return;
    NameList names;
    LoadGlobalVarNames(names);
    ui::Menu menu{QString()};
    for (size_t i = 0; i < names.Names.size(); ++i) {
      QString caption = platform::codepage::Current().ToQString(names.Names[i]);
      menu.addEntry(caption.replace(QLatin1Char('&'), QLatin1String("&&")), [&menu, i] { menu.Tag = QString::number(i); });
    }
    // Without any names a disabled dash is shown, so the button still gives a visible answer. It
    // has no action, so choosing nothing leaves the box as it is.
    if (names.Names.empty()) menu.addEntry(QStringLiteral("-"), {})->setEnabled(false);
    bool ok = false;
    const int chosen = ui::popupMenu(menu).toInt(&ok);
    // The index is tested against the names before use, and the box is written only after a real
    // choice.
    if (ok && chosen >= 0 && static_cast<size_t>(chosen) < names.Names.size())
      box->setText(platform::codepage::Current().ToQString(names.Names[static_cast<size_t>(chosen)]));
  };
  h.queryDialog = [](int32_t currentId, const std::string& caption, std::string& cancelMark) {
    bool cancelled = false;
    const int32_t chosen = ShowQueryDialog(currentId, true, QString::fromStdString(caption), cancelled);
    cancelMark = cancelled ? "1" : "";
    // A cancel returns the query the dialog started with and sets the mark to "1"; a choice clears
    // the mark. The caller can thus tell a cancel from choosing the same query again.
    return cancelled ? currentId : chosen;
  };
  h.textOutEditor = [](int32_t formIndex, int32_t templateIndex) {
    ShowTextOutEditor(static_cast<int16_t>(formIndex), static_cast<int16_t>(templateIndex));
  };
  h.describeLayoutElement = [](const LayoutArea& area, int32_t index) {
    return DescribeLayoutElement(static_cast<int>(index), area, "tip");
  };
  h.resetElementControls = [] {
    if (FormHost* area = MainArea()) area->ClearRecord();
  };
  h.setTableSheetMenu = [] {
    if (MainForm* w = Window()) w->frSetTableSheetMenu();
  };
  h.tableSheetDialog = [](std::string& sheet, const std::string& a, const std::string& b, const std::string& c) {
    tsForm form(Window().data());
    // The dialog edits its own copy of the sheet. The caller's text is replaced only when the
    // dialog was not cancelled, so a cancel undoes every change made in it.
    form.Sheet = sheet;
    // The three options arrive as texts, and only the exact word "True" switches one on; "true",
    // "1" and an empty text all count as off.
    form.Init(a == "True", b == "True", c == "True");
    platform::dialogs::RunModal(form);
    if (form.CancelTag() == QLatin1String("1")) return false;
    sheet = form.Sheet;
    return true;
  };
  h.onlyOneRecSelected = [] {
    if (MainForm* w = Window()) w->OnlyOneRecSelected();
  };
}

void RegisterWindowHosts() {
  MainWindowHosts& h = WindowHosts();
  h.showSortDialog = [] {
    MainForm* w = Window();
    if (w == nullptr || w->NoRecordList) return false;
    bool cancelled = false;
    // With no current record the form is -1, and then no earlier sort is offered either, because
    // the test below asks for a positive form id.
    const int32_t formId = Eng().RecordNow.id > 0 ? Eng().RecordNow.formId : -1;
    // The last sort is offered when it was made for the form shown, in this database.
    const MainForm::SortMemory& last = w->LastSort;
    const std::string offered =
        formId > 0 && last.formId == formId && last.file == Eng().HeadData.filePath ? last.text : std::string();
    const std::string sort = ShowSortDialog(offered, formId, cancelled);
    // False tells the caller that nothing was sorted; an empty order counts the same as a cancel.
    if (cancelled || sort.empty()) return false;
    w->SortShownRecords(sort);
    return true;
  };
  h.showFind = [] {
    // The search starts in the shown folder, or at the top folder when none is shown.
    const int32_t folder = Eng().RootNow.id > 0 ? Eng().RootNow.id : kTopFolderId;
    ShowFindDialog(folder, QString());
  };
  h.pickFolder = [](const std::string& title, int32_t startFolder) {
    const int32_t chosen = PickFolder(startFolder, title, false);
    return Dialogs().SelectRootCancel == "1" ? 0 : chosen;
  };
  h.runActionFor = [](const std::string& action, int32_t recordId) {
    DbRecord record;
    // The id -1 marks a record that is not loaded, so an action can also run without one. A
    // positive id replaces it with the stored record; the action works on this local copy and not
    // on the engine's current record.
    record.id = -1;
    if (recordId > 0) Eng().neLoadYqRec(recordId, record, false);
    RunActionString(action, record, HandleOf(MainArea()));
  };
  h.runUserFunction = &RunUserFunctionById;
  h.expandTextFormula = [](const std::string& text, int32_t recordId) {
    DbRecord record;
    record.id = -1;
    // Loaded in the same way as for runActionFor. Without a positive id the text is expanded for
    // the empty record with id -1.
    if (recordId > 0) Eng().neLoadYqRec(recordId, record, false);
    return ExpandTextFormula(text, record, nullptr);
  };
  h.printCommand = [] {
    const DbRecord& record = Eng().RecordNow;
    OpenPrinterDialog(nullptr, record.id, std::string(), -1, 0);
  };
  h.printQueryResults = [] { OpenPrinterDialog(nullptr, Eng().RecordNow.id, "4", -1, 0); };
}

// The main window's part of an action the serving copy ran: the folder tree and the rows
// of the main grid follow the folders and records it made or moved.
void ShowActionDone(MainForm& w, const std::string& action, const std::vector<std::string>& fields) {
  Engine& e = Eng();
  ui::RecordGrid& grid = *w.controls().MainGrid;
  // A missing field reads as 0, so a short message from the serving copy cannot lead to a read
  // past the end. The branches below use the fields from position 1 on; position 0 is not read
  // here.
  auto id = [&fields](size_t i) {
    return i < fields.size() ? static_cast<int32_t>(ccTextToNumber(fields[i])) : 0;
  };
  // The folder as the serving copy has it now; the shown folder takes its new lists.
  auto readFolder = [&e](int32_t folderId, RootRecord& folder) {
    // False for an id that is no folder and for a folder loaded with state 2, in which case
    // neither the tree nor RootNow is touched. When the shown folder is read, RootNow takes the
    // new content as a side effect that some callers rely on.
    if (folderId <= 0) return false;
    e.neLoadRoot(folderId, folder, false, false);
    if (folder.state == 2) return false;
    if (folderId == e.RootNow.id) e.RootNow = folder;
    return true;
  };
  auto emptyState = [&](int32_t folderId) {
    RootRecord folder;
    if (readFolder(folderId, folder)) UpdateFolderEmptyState(folder);
  };
  // Rows for the records of the shown folder that the grid lacks (the last `count` ones).
  auto showAdded = [&](int32_t folderId, int32_t count) {
    RootRecord folder;
    if (folderId != e.RootNow.id || !readFolder(folderId, folder)) return;
    // An empty folder, or a main window without a current record, is shown from the start instead
    // of being extended, so that a record becomes current.
    if (folder.recordIds.empty() || e.RecordNow.id <= 0) {
      w.frSetRoot(folderId, 0, false);
      return;
    }
    const int last = static_cast<int>(folder.recordIds.size()) - 1;
    // Goes backwards from the newest entry: with five entries and a count of 2 it takes indexes 4
    // and 3. It stops at index 1 even when the count is larger, so entry 0 is never used as a
    // record.
    for (int i = last; i >= 1 && i > last - count; --i) {
      const int32_t recordId = folder.recordIds[static_cast<size_t>(i)];
      if (tsFindRecordRow(grid, recordId) == 0) tsAddRecordRow(grid, recordId);
    }
    grid.fillVisibleRowsNow();
    UpdateFolderEmptyState(folder);
  };
  if (action == "new_root") {
    EnsureFolderNode(id(1));
    RootRecord folder;
    if (readFolder(id(1), folder)) {
      UpdateFolderEmptyState(folder);
      // The parent may have been empty until now, so its state is worked out anew as well.
      emptyState(folder.parentId);
    }
  } else if (action == "move_root") {
    const int32_t folderId = id(1), target = id(2), former = id(3);
    // Must be asked before the node is removed in the next line, because the answer decides
    // whether the node is made again.
    const bool existed = FolderNodeExists(FolderNodeKey(folderId));
    RemoveFolderNode(folderId);
    emptyState(folderId);
    emptyState(target);
    // The node is put back if it was in the tree before, or if its new parent is the top folder or
    // already has a node. In other cases the target is not in the tree yet and no node is made for
    // the moved folder.
    if (existed || target == kTopFolderId || FolderNodeExists(FolderNodeKey(target))) EnsureFolderNode(folderId);
    if (former != target) emptyState(former);
    // The shown folder may lie inside the moved one and have lost its node with it. It is selected
    // again if a node can be had; otherwise the selected node is opened.
    if (EnsureFolderNode(e.RootNow.id)) {
      w.frSelectRootNode(e.RootNow.id);
    } else {
      w.OpenSelectedFolderNode();
    }
  } else if (action == "new_record") {
    RootRecord folder;
    // A record made in another folder changes nothing on screen. The order of the tests matters:
    // readFolder runs only for the shown folder and then refreshes RootNow.
    if (id(1) != e.RootNow.id || !readFolder(id(1), folder)) return;
    if (e.RecordNow.id <= 0) {
      w.frSetRoot(id(1), 0, false);
      return;
    }
    if (tsFindRecordRow(grid, id(2)) == 0) tsAddRecordRow(grid, id(2));
    grid.fillVisibleRowsNow();
    UpdateFolderEmptyState(folder);
  } else if (action == "clone_recs") {
    showAdded(id(1), id(2));
  } else if (action == "move_recs") {
    const int32_t source = id(1), target = id(2);
    // Noted before any row is removed, as the place from which a new current record is chosen when
    // the old one has been moved away.
    const int shownRow = grid.findRecordRow(e.RecordNow.id);
    if (source == e.RootNow.id) {
      RootRecord folder;
      // Called for its side effect: RootNow gets the folder's lists without the moved records.
      readFolder(source, folder);
      for (size_t i = 3; i < fields.size(); ++i) tsRemoveRecordRow(grid, id(i));
    }
    // The first three fields are not record ids, so six fields mean three moved records. If the
    // target is not the shown folder, showAdded returns without doing anything.
    showAdded(target, static_cast<int32_t>(fields.size()) - 3);
    if (e.RecordNow.id > 0 && grid.findRecordRow(e.RecordNow.id) < 0 && grid.rowCount() > 0) {
      // The record now nearest to the old place becomes current. If row 4 was shown and three rows
      // are left, the clamp gives row 2; a record that had no row gives -1 and so row 0. The row
      // count tested above keeps the upper bound from falling below 0.
      const int row = std::clamp(shownRow, 0, grid.rowCount() - 1);
      w.frSetRecord(grid.rowRecordId(row));
    }
  }
}

void RegisterNetHosts() {
  // This function adds entries to tables that the other functions have filled, and assigns single
  // members. It must not replace a whole table, or the entries set elsewhere, such as the window
  // hooks of StartNetworkSide, would be lost.
  runforms::FormHosts().checkSpell = [](QPlainTextEdit* box) {
    net::SpellService::Instance().CheckSpell(*net::SpellBoxFor(box));
  };
  CHosts().showNetworkWindow = [] { net::TheNetForm().Show(); };
  SHosts().netShare = [](int32_t port) {
    net::NetModule& net = net::NetModule::Instance();
    // The script gives only the port; the address comes from the net module's own setting.
    return net.netShare(port, net.ShareAddressSetting());
  };
  // Works through the communication window and makes it if needed, though it stays hidden. Every
  // row with an error is sent again.
  SHosts().resendMails = [] { net::TheNetForm().ResendEmails(true); };
  RegisterSoundHost();
  net::NetUiHooks& h = net::NetModule::Instance().hooks;
  h.setStatusText = [](const std::string& text) {
    // An empty text is ignored, so it does not clear the hint that is showing.
    if (!text.empty()) StartStatusHint(QString::fromStdString(text));
  };
  h.setCaption = [] {
    if (MainForm* w = Window()) w->frSetCaption();
  };
  h.enableMenus = [] {
    if (MainForm* w = Window()) w->UpdateMenusForDatabase();
  };
  h.applyEditRights = [] {
    if (FormHost* host = MainArea()) host->ApplyEditRights();
  };
  h.refreshRecordRows = [](int32_t recordId) {
    MainForm* w = Window();
    if (w == nullptr) return;
    DbRecord record;
    Eng().neLoadYqRec(recordId, record, false);
    // The record's own row and the cells of other rows computed from it, in the main grid
    // and both query-result lists.
    for (ui::RecordGrid* grid : {w->controls().MainGrid.get(), ResultList(1), ResultList(2)}) {
      if (grid == nullptr) continue;
      // After the load the id is compared, since a record that could not be loaded does not carry
      // the id asked for. Its own row is then left alone, while cells in other rows that depend on
      // it are still computed again.
      if (record.id == recordId) tsRefreshRecordRow(*grid, record, -1);
      tsRefreshRecordRows(*grid, recordId);
    }
    if (FormHost* area = MainArea(); area != nullptr && record.id == recordId) area->RefreshRelGrids(record);
  };
  h.refreshFolderNode = [](int32_t folderId) {
    MainForm* w = Window();
    if (w == nullptr) return;
    RefreshFolderNodeText(folderId);
    // The info strip belongs to the shown folder, so a change in any other folder needs only its
    // node's text.
    if (folderId == Eng().RootNow.id) w->frDrawInfoStrip();
  };
  h.actionDone = [](const std::string& action, const std::vector<std::string>& fields) {
    if (MainForm* w = Window()) ShowActionDone(*w, action, fields);
  };
  h.showRecord = [](int32_t recordId) {
    if (MainForm* w = Window()) w->frSetRecord(recordId);
  };
  h.showNewRecord = [](int32_t recordId) {
    MainForm* w = Window();
    if (w == nullptr) return;
    w->frSetRecord(recordId);
    // The focus moves only if the main area really shows the new record now. If the window stayed
    // on another record, the user's typing would otherwise go into that one.
    if (FormHost* area = MainArea(); area != nullptr && area->Record() != nullptr && area->Record()->id == recordId)
      area->FocusFirstElement();
  };
  h.commitMainEdits = [] {
    if (MainForm* w = Window()) w->CommitFormEdits();
  };
  h.saveAndCloseDatabase = [] {
    MainForm* w = Window();
    // Without a main window there is nothing to save or close, so the answer is true and the
    // caller goes on.
    return w == nullptr || w->SaveAndCloseDatabase();
  };
  h.progressShowing = [] { return Progress().depth > 0; };
}

}  // namespace program_hosts_detail

void RegisterImportMenuHosts();  // import_menu_hosts.cpp

// Registers the main window with the subsystems. The entries are stored functions that look up
// their window, grids and other hooks when called, so they may refer to tables that are filled
// later in this list. A second call with another window makes them all work on that one.
void RegisterMainWindowSubsystemHosts(MainForm& window) {
  using namespace program_hosts_detail;
  // Set first, so that an entry called during the registrations below already finds the window.
  // Only a guarded pointer is kept; the window is not owned here.
  Window() = &window;
  RegisterScriptHosts();
  RegisterFormHosts();
  RegisterEngineWindowHosts();
  RegisterSheetHosts();
  RegisterLayoutHosts();
  RegisterCommandsHosts();
  RegisterWindowHosts();
  RegisterNetHosts();
  RegisterImportMenuHosts();
}

}  // namespace qen
