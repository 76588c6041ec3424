/*
 * Takes a snapshot of the program's callback tables and compares two snapshots to find callbacks
 * that were registered over. The first function walks thirteen tables in a fixed order and turns
 * each callback into a row with its table name, its member name, whether it is filled and the type
 * of the callable it holds. The second walks two such lists side by side by index and returns the
 * names of rows that were filled both times but with a different type of callable. A caller
 * therefore takes one list before a registration and one after it, and passes them in that order.
 * The only state kept between calls is the length of the last list, used as a size hint.
 */
#include "app/program/host_tables.h"

#include <atomic>
#include <functional>
#include <initializer_list>

#include "app/commands/commands_hosts.h"
#include "app/engine/engine_hosts.h"
#include "app/mainwindow/folder_tree_view.h"
#include "app/engine/queries.h"
#include "app/importexport/mail_template.h"
#include "app/importexport/textout_run.h"
#include "app/layout/print_job.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/network/net_module.h"
#include "app/runforms/runform_hosts.h"
#include "app/scripts/script_hosts.h"
#include "app/sheets/sheet_grid.h"

namespace qen {

namespace host_tables_detail {

// Every entry is a std::function, and all of them have one size: a table whose size is not
// its listed count times that size has an entry that this file does not list yet. The
// compiler then stops here, so a new entry cannot escape the start-up test.
constexpr size_t kSlot = sizeof(std::function<void()>);

}  // namespace host_tables_detail

// Expands inside a block that has a table reference `t` and a name `table` in scope, so both
// locals must keep these names. The member name becomes text, so renaming a member also renames
// its entry in the results. An empty callback gives false and the type of void, so the type
// pointer is not null even then. Type objects live as long as the program, so the pointer stays
// valid after the callback itself is replaced.
#define QEN_HOST(member) HostEntry{table, #member, static_cast<bool>(t.member), &t.member.target_type()}

// Reads the tables as they stand at the moment of the call; a callback registered later does not
// show in a list already returned. The blocks run in a fixed order and each lists its members in a
// fixed order, so an index means the same callback in every list: 0 to 67 are EngineHosts, 68 is
// ParamChoosers.contextFormId, 91 is ScriptHosts.mainWindow. ReplacedHostEntries relies on this.
std::vector<HostEntry> AllHostEntries() {
  using host_tables_detail::kSlot;
  std::vector<HostEntry> list;
  // The start takes this list around each registration: room for every entry at once.
  static std::atomic<size_t> listed{0};
  // The first call finds 0 here and lets the vector grow by itself; later calls find 356 and
  // allocate once. Relaxed order is enough because the number guards no other data: an outdated
  // value costs some reallocation and leaves the content of the list unchanged.
  list.reserve(listed.load(std::memory_order_relaxed));
  {
    const EngineHosts& t = Hosts();
    // The 68 is written by hand and is not counted from the list below. When a callback is added
    // to the struct, add its QEN_HOST line and raise the number together; raising the number alone
    // lets the build pass while the new callback is missing from the snapshot. The check counts
    // slots and not names, so a name listed twice can hide one left out.
    static_assert(sizeof(EngineHosts) == 68 * kSlot, "an entry of EngineHosts is missing from this list");
    const char* table = "EngineHosts";
    // Naming the list type lets the macro rows be written as plain braces, and the comma after the
    // last row is allowed there, so rows can be added or moved without touching their neighbours.
    // The rows are temporaries that last for the loop, which copies them into the result.
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(askPassword), QEN_HOST(showNoDbView), QEN_HOST(unloadAllForms), QEN_HOST(makeSimpleActionText), QEN_HOST(showHelpTopic),
        QEN_HOST(saveExpandedFolders), QEN_HOST(buildActionString), QEN_HOST(executeAction),
        QEN_HOST(initLayoutTables), QEN_HOST(layoutElementDrawClass), QEN_HOST(areaFromOldForm), QEN_HOST(printJobIds),
        QEN_HOST(printGroupRange), QEN_HOST(printFormId), QEN_HOST(tsSetDefaults), QEN_HOST(tsSetColumnDefaults),
        QEN_HOST(defaultFontText), QEN_HOST(tsAddSheet), QEN_HOST(processAllScripts), QEN_HOST(netFileOperation),
        QEN_HOST(showDefragProgress), QEN_HOST(defragStopRequest), QEN_HOST(setProgress), QEN_HOST(setPlainProgress),
        QEN_HOST(netSendChange),
        QEN_HOST(netRequestAction), QEN_HOST(netToAllClients), QEN_HOST(netHeadSaved), QEN_HOST(netStop),
        QEN_HOST(refreshNetWindow),
        QEN_HOST(updateGridsForRecord), QEN_HOST(editNewRecord), QEN_HOST(updateFolderMenus),
        QEN_HOST(updateAdminMenus), QEN_HOST(closeDatabaseWindows), QEN_HOST(addRecentDatabase), QEN_HOST(beep),
        QEN_HOST(prepareWorkMode), QEN_HOST(showTreeHtml), QEN_HOST(checkNetworkFile), QEN_HOST(refreshRecordRows),
        QEN_HOST(showRecordBar), QEN_HOST(folderContentChanged), QEN_HOST(folderMade), QEN_HOST(folderRemoved), QEN_HOST(folderMoved), QEN_HOST(runActionWithVariables), QEN_HOST(pickRecord), QEN_HOST(runLoginDialog),
        QEN_HOST(editionCommand), QEN_HOST(setGlobalVariable), QEN_HOST(resetScriptState), QEN_HOST(runActionString),
        QEN_HOST(trustDatabaseActions), QEN_HOST(convertDatabaseToFormat6), QEN_HOST(runActionFor),
        QEN_HOST(variableValue), QEN_HOST(formWindowRecordId), QEN_HOST(formWindowFormIndex),
        QEN_HOST(showElementValue),
        QEN_HOST(netSaveRecord),
        QEN_HOST(askFormulaText),
        QEN_HOST(formulaErrorShown),
        QEN_HOST(setFormulaError),
        QEN_HOST(ensureFileTypeIcon),
        QEN_HOST(shownFormId), QEN_HOST(recordFiledInShownFolder), QEN_HOST(folderListsChanged),
         })
      list.push_back(e);
  }
  {
    // This table is a member of the ScriptHosts object and not one of its own. It gets its own
    // block because the macro takes the member's text as the name, and so its entries read as
    // "ParamChoosers.pickForm" without the path through `choosers`.
    const ParamChoosers& t = SHosts().choosers;
    static_assert(sizeof(ParamChoosers) == 23 * kSlot, "an entry of ParamChoosers is missing from this list");
    const char* table = "ParamChoosers";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(contextFormId), QEN_HOST(pickFolderOrVar), QEN_HOST(pickRecord), QEN_HOST(pickForm),
        QEN_HOST(pickQuery), QEN_HOST(pickTextTemplate), QEN_HOST(choosePreset), QEN_HOST(pickElement),
        QEN_HOST(editFormula), QEN_HOST(editTextFormula), QEN_HOST(pickFromList), QEN_HOST(askTextWithVars), QEN_HOST(askTextWithBrowse),
        QEN_HOST(editRecordInputOptions), QEN_HOST(pickSortOrder), QEN_HOST(pickLayoutTemplate),
        QEN_HOST(pickUserFunction), QEN_HOST(editFileList), QEN_HOST(editRuleSet), QEN_HOST(pickCodedItem),
        QEN_HOST(pickTextOutStyle), QEN_HOST(textOutStyleName), QEN_HOST(pickMailFolder),
         })
      list.push_back(e);
  }
  {
    const ScriptHosts& t = SHosts();
    // The 100 covers more than the rows below: 77 callbacks are listed here, and the embedded
    // `choosers` table takes the other 23 slots, listed in the block above. A callback added to
    // ParamChoosers therefore changes two checks, 23 to 24 there and 100 to 101 here, while one
    // added directly to ScriptHosts changes only this one.
    static_assert(sizeof(ScriptHosts) == 100 * kSlot, "an entry of ScriptHosts is missing from this list");
    const char* table = "ScriptHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(mainWindow), QEN_HOST(currentWindowIsMain), QEN_HOST(setRecord), QEN_HOST(setRoot),
        QEN_HOST(rootShowsNoRecord), QEN_HOST(navRecords), QEN_HOST(formPart), QEN_HOST(setFormPart),
        QEN_HOST(selectedRecordIds), QEN_HOST(resultListIds), QEN_HOST(resultListRowCount), QEN_HOST(clearResultList),
        QEN_HOST(selectAllRecords), QEN_HOST(cloneSelectedRecords), QEN_HOST(deleteSelectedRecords),
        QEN_HOST(recycleCurrentFolder), QEN_HOST(renameCurrentFolder), QEN_HOST(sortRecordNows),
        QEN_HOST(historyEntry), QEN_HOST(historyPosition), QEN_HOST(setHistoryPosition), QEN_HOST(exitProgram),
        QEN_HOST(beep), QEN_HOST(toggleTopMost), QEN_HOST(showHelpTopic), QEN_HOST(showElementValue),
        QEN_HOST(openElementEditor), QEN_HOST(deleteImagePicture), QEN_HOST(storeImageFile), QEN_HOST(gridSelectedIds),
        QEN_HOST(spellCheckElement), QEN_HOST(reapplyElement), QEN_HOST(applyEditRights), QEN_HOST(setRelation),
        QEN_HOST(relatedIds), QEN_HOST(askDate), QEN_HOST(askTextInPicker), QEN_HOST(askText), QEN_HOST(askTextLines), QEN_HOST(pickFolder), QEN_HOST(pickRecord),
        QEN_HOST(pickRecordText), QEN_HOST(pickRecordFromList), QEN_HOST(pickQuery), QEN_HOST(runPickList),
        QEN_HOST(popupMenu), QEN_HOST(newRecordFromVars), QEN_HOST(openRecordWindow), QEN_HOST(showFindDialog),
        QEN_HOST(enterDesignMode), QEN_HOST(showUserButtonsEditor), QEN_HOST(showLayoutEditor),
        QEN_HOST(showTextOutEditor), QEN_HOST(showQueryDialog), QEN_HOST(showWizard), QEN_HOST(runDebugger),
        QEN_HOST(openPrinterDialog), QEN_HOST(openResultWindow), QEN_HOST(exportToExternalDb),
        QEN_HOST(importFromExternalDb), QEN_HOST(externalRecordset), QEN_HOST(runFormTextTemplate),
        QEN_HOST(runFolderTextTemplate),
        QEN_HOST(parseTextIntoRecord), QEN_HOST(collectAttachmentFiles), QEN_HOST(readDocumentText),
        QEN_HOST(netShare), QEN_HOST(resendMails), QEN_HOST(importMail), QEN_HOST(pickDistListAddresses), QEN_HOST(ftpUpload), QEN_HOST(ftpDelete), QEN_HOST(playSound), QEN_HOST(openDocument), QEN_HOST(startProgram),
        QEN_HOST(processEvents), QEN_HOST(sleep),
         })
      list.push_back(e);
  }
  {
    const MainWindowHosts& t = WindowHosts();
    static_assert(sizeof(MainWindowHosts) == 20 * kSlot, "an entry of MainWindowHosts is missing from this list");
    // The table name is needed to tell entries apart, since several tables use the same member
    // name: pickFolder is in this one and also in ScriptHosts, RunFormHosts, SheetHosts and
    // CommandsHosts.
    const char* table = "MainWindowHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(showSortDialog), QEN_HOST(showFind), QEN_HOST(pickFolder), QEN_HOST(showWelcomeWizard),
        QEN_HOST(showSplash), QEN_HOST(openDatabaseCommand), QEN_HOST(newDatabaseCommand), QEN_HOST(runActionFor),
        QEN_HOST(runUserFunction), QEN_HOST(expandTextFormula), QEN_HOST(parseTextIntoRecord), QEN_HOST(printCommand),
        QEN_HOST(printQueryResults), QEN_HOST(showDatabaseProps), QEN_HOST(editParsers), QEN_HOST(showTimersDialog),
        QEN_HOST(showOptions), QEN_HOST(designerSettingsApplied), QEN_HOST(importLegacyDatabase),
        QEN_HOST(netKeepAlive),
         })
      list.push_back(e);
  }
  {
    const QueryHosts& t = QHosts();
    static_assert(sizeof(QueryHosts) == 18 * kSlot, "an entry of QueryHosts is missing from this list");
    const char* table = "QueryHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(recordTitle), QEN_HOST(formIconIndex), QEN_HOST(searchResultText), QEN_HOST(applyTextFormat),
        QEN_HOST(buildRelationTable), QEN_HOST(expandTextFormula), QEN_HOST(textOutRunIds), QEN_HOST(textOutFormId),
        QEN_HOST(askQuestion), QEN_HOST(editRule), QEN_HOST(setQueryButtonBar), QEN_HOST(showQueryResults),
        QEN_HOST(printRecordDialog), QEN_HOST(showWizard), QEN_HOST(showFirstRecord), QEN_HOST(runActionFor),
        QEN_HOST(currentFolder), QEN_HOST(resolveFolderParam),
         })
      list.push_back(e);
  }
  {
    const FolderTreeHosts& t = TreeHosts();
    // With four rows the check is easy to follow: a fifth callback makes the struct five slots
    // large, 5 is not 4, and the build stops with this message.
    static_assert(sizeof(FolderTreeHosts) == 4 * kSlot, "an entry of FolderTreeHosts is missing from this list");
    const char* table = "FolderTreeHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(updateRecordCounter), QEN_HOST(showFolderPanel), QEN_HOST(noRecordList), QEN_HOST(ensureIcon),
         })
      list.push_back(e);
  }
  {
    // These callbacks are a member of the network module's instance, so taking the snapshot also
    // calls Instance() even when nothing else has used the module yet.
    const net::NetUiHooks& t = net::NetModule::Instance().hooks;
    static_assert(sizeof(net::NetUiHooks) == 14 * kSlot, "an entry of NetUiHooks is missing from this list");
    const char* table = "NetUiHooks";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(setStatusText), QEN_HOST(setCaption), QEN_HOST(enableMenus), QEN_HOST(updateClientsList),
        QEN_HOST(hideNetWindow), QEN_HOST(applyEditRights), QEN_HOST(refreshRecordRows), QEN_HOST(refreshFolderNode),
        QEN_HOST(actionDone), QEN_HOST(showRecord), QEN_HOST(showNewRecord), QEN_HOST(commitMainEdits),
        QEN_HOST(saveAndCloseDatabase),
        QEN_HOST(progressShowing),
         })
      list.push_back(e);
  }
  {
    const LayoutHosts& t = LHosts();
    static_assert(sizeof(LayoutHosts) == 11 * kSlot, "an entry of LayoutHosts is missing from this list");
    const char* table = "LayoutHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(selectedGridRecords), QEN_HOST(resultListRecords), QEN_HOST(resultListSelectedCount),
        QEN_HOST(queryResultsInSecondList), QEN_HOST(currentFolderRecords), QEN_HOST(askYesNo), QEN_HOST(showProgress),
        QEN_HOST(showHelp), QEN_HOST(printerDialogToProps), QEN_HOST(showLayoutEditor), QEN_HOST(templateWizard),
         })
      list.push_back(e);
  }
  {
    const runforms::RunFormHosts& t = runforms::FormHosts();
    static_assert(sizeof(runforms::RunFormHosts) == 20 * kSlot, "an entry of RunFormHosts is missing from this list");
    // The name is typed by hand and leaves out the namespace, so a result reads
    // "RunFormHosts.openLink". Nothing ties this text to the struct, so a renamed struct needs it
    // changed here as well.
    const char* table = "RunFormHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(runElementOnChange), QEN_HOST(runElementOnEvent), QEN_HOST(runActionString),
        QEN_HOST(runActionWithVariables), QEN_HOST(presetInput), QEN_HOST(showRecordInMainWindow),
        QEN_HOST(showFolder), QEN_HOST(openRecordWindow), QEN_HOST(pickRecords), QEN_HOST(askText),
        QEN_HOST(pickPictureSize), QEN_HOST(pickFolder), QEN_HOST(askDate), QEN_HOST(editFormula),
        QEN_HOST(editListItems), QEN_HOST(checkSpell), QEN_HOST(openLink), QEN_HOST(scan),
        QEN_HOST(clearFormulaError),
        QEN_HOST(askFieldText),
         })
      list.push_back(e);
  }
  {
    const TextOutHosts& t = TOHosts();
    static_assert(sizeof(TextOutHosts) == 4 * kSlot, "an entry of TextOutHosts is missing from this list");
    const char* table = "TextOutHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(openDocument), QEN_HOST(setClipboard), QEN_HOST(beep), QEN_HOST(setProgress),
         })
      list.push_back(e);
  }
  {
    const TextOutMailHosts& t = MailHosts();
    static_assert(sizeof(TextOutMailHosts) == 4 * kSlot, "an entry of TextOutMailHosts is missing from this list");
    const char* table = "TextOutMailHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(start), QEN_HOST(prepare), QEN_HOST(send), QEN_HOST(end),
         })
      list.push_back(e);
  }
  {
    const SheetHosts& t = SheetHostTable();
    static_assert(sizeof(SheetHosts) == 18 * kSlot, "an entry of SheetHosts is missing from this list");
    const char* table = "SheetHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(picture), QEN_HOST(iconPicture), QEN_HOST(showRecord), QEN_HOST(progressShown), QEN_HOST(pickFolder),
        QEN_HOST(openRecordWindow), QEN_HOST(openReportList), QEN_HOST(reportListChanged), QEN_HOST(pickColor),
        QEN_HOST(pickFont), QEN_HOST(pickColumns), QEN_HOST(pickForm), QEN_HOST(pickFolderOrVar), QEN_HOST(runAction),
        QEN_HOST(describeAction), QEN_HOST(editButtonBar), QEN_HOST(queryMenuChanged), QEN_HOST(showWizard),
         })
      list.push_back(e);
  }
  {
    const CommandsHosts& t = CHosts();
    // The 75 listed callbacks fill the struct completely, so a plain data field added to it would
    // also change its size and stop the build. The struct can hold callbacks only as long as this
    // check stands.
    static_assert(sizeof(CommandsHosts) == 75 * kSlot, "an entry of CommandsHosts is missing from this list");
    const char* table = "CommandsHosts";
    for (const HostEntry& e : std::initializer_list<HostEntry>{
        QEN_HOST(mainWindow), QEN_HOST(handleDroppedData), QEN_HOST(clearUserBar2), QEN_HOST(loadUserButtonBar), QEN_HOST(drawRecordBar),
        QEN_HOST(resetElementControls), QEN_HOST(updateFolderTree), QEN_HOST(setTableSheetMenu),
        QEN_HOST(resetFormulaError), QEN_HOST(applyFolderTreeFont), QEN_HOST(setRoot), QEN_HOST(redisplayForm),
        QEN_HOST(setQueryMenu),
        QEN_HOST(setReport), QEN_HOST(setViewMenu), QEN_HOST(layOut), QEN_HOST(onlyOneRecSelected),
        QEN_HOST(restoreExpandedFolders), QEN_HOST(setCaption), QEN_HOST(updateStatusBar), QEN_HOST(secondListShown),
        QEN_HOST(queryResultRows), QEN_HOST(iconList), QEN_HOST(ensureIcon), QEN_HOST(editionCommand),
        QEN_HOST(globalVarNames), QEN_HOST(popupVars), QEN_HOST(applyGridSheet), QEN_HOST(fillGridRows),
        QEN_HOST(folderTableSheet), QEN_HOST(queryDialog), QEN_HOST(textOutEditor), QEN_HOST(sortDialog),
        QEN_HOST(accessDialog), QEN_HOST(describeLayoutElement), QEN_HOST(currentFormIndex), QEN_HOST(iconPicker),
        QEN_HOST(tableSheetDialog), QEN_HOST(textFormulaEditor), QEN_HOST(textFormulaMenu), QEN_HOST(createRecordWindow),
        QEN_HOST(flushFieldChanges), QEN_HOST(updateGridsForRecord), QEN_HOST(columnTitle),
        QEN_HOST(ensureColumnDefaults), QEN_HOST(removeMissingColumns), QEN_HOST(createWizardWindow),
        QEN_HOST(showTipWindow), QEN_HOST(layoutEditor), QEN_HOST(textOutEditorRun), QEN_HOST(scriptWindowShown),
        QEN_HOST(actionWindowShown), QEN_HOST(runScriptWindow), QEN_HOST(runActionWindow),
        QEN_HOST(runUserFunctionWindow), QEN_HOST(userFunctionPageDialog), QEN_HOST(optionsPage),
        QEN_HOST(reportStyleDialog),
        QEN_HOST(printWindow), QEN_HOST(initScriptDesigner), QEN_HOST(showIntroWindow), QEN_HOST(showNetworkWindow),
        QEN_HOST(textOutStyleValues), QEN_HOST(openDocument), QEN_HOST(showHelpPage),
        QEN_HOST(dispatchActionCommand), QEN_HOST(optionsFolderShown),
        QEN_HOST(progressView), QEN_HOST(runPickList), QEN_HOST(askChoice2), QEN_HOST(pickFolder),
        QEN_HOST(pickForm), QEN_HOST(pickQuery), QEN_HOST(pickLayoutTemplate), QEN_HOST(pickTextTemplate),
         })
      list.push_back(e);
  }
  // Stored after the last block, so that the hint covers all tables. A block added below this line
  // would be left out of it.
  listed.store(list.size(), std::memory_order_relaxed);
  return list;
}

#undef QEN_HOST

// Reports only callbacks that went from one callable to another. An entry filled for the first
// time is an ordinary registration, and one that was emptied is not a replacement, so neither is
// returned. The result is empty when nothing was replaced, and otherwise keeps the order of the
// tables.
std::vector<std::string> ReplacedHostEntries(const std::vector<HostEntry>& before, const std::vector<HostEntry>& after) {
  std::vector<std::string> replaced;
  // Rows are paired by index without comparing names, so both lists must come from AllHostEntries.
  // If the lengths differ, the loop ends with the shorter one, and an empty list gives an empty
  // result.
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    const HostEntry& b = before[i];
    const HostEntry& a = after[i];
    // The type objects are compared by value, because one type may have more than one such object
    // when shared libraries are involved. Each lambda expression has its own type, so a second
    // lambda put into setRoot gives "ScriptHosts.setRoot". Registering the same lambda expression
    // again leaves the type equal and reports nothing, even if it captured other values; two plain
    // functions with one signature also count as equal.
    if (b.filled && a.filled && b.answer && a.answer && *b.answer != *a.answer)
      replaced.push_back(std::string(a.table) + "." + a.name);
  }
  return replaced;
}

}  // namespace qen
