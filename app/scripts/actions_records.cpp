// Record and folder actions, navigation and window actions.
#include <map>

#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/folder_names.h"
#include "app/engine/record_operations.h"
#include "app/scripts/action_families.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace actions_records_detail {


// Silent when the host supplies no beep; the history actions call it when there is no entry to go
// to.
void Beep() {
  if (SHosts().beep) SHosts().beep();
}

}  // namespace actions_records_detail

// Tests the action name against one chain of branches and returns false only for a name outside
// this family. A known action returns true even when it is refused, cancelled or fails, so the
// outcome is read from c.result, which the early returns leave untouched.
bool RunRecordAction(ActionCall& c) {
  using namespace actions_records_detail;
  const std::string& n = c.name;
  Engine& e = Eng();
  const ScriptHosts& h = SHosts();
  if (n == "addrec") {
    // A relation needs a stored calling record, so ids 0 and -1 rule it out. The edit right is
    // tested before CreateRecord; tested later, a refusal would leave a new record behind without
    // its link.
    const bool relation = c.Code(3) == "rel" && c.record.id != 0 && c.record.id != -1;
    if (relation && !e.CheckCanEditRecord(c.record, true)) {
      LogActionError(txtGetBytes(1853, 7));
      return true;
    }
    const int32_t folder = ResolveFolderIdParam(c.Raw(2), c.vars, true);
    const std::string option = c.Code(4);
    DbRecord created = CreateRecord(folder, ParamNumber(c.Raw(1)), e.CurrentUserIndex, true, false, std::string(),
                                    option == "wnd");
    if (created.id <= 0) return true;
    if (relation && h.setRelation) h.setRelation(c.window, c.record, -1, true, {created.id});
    c.result = std::to_string(created.id);
    // Both codes skip the change of view: "nop" leaves it alone, and "wnd" was already handed to
    // CreateRecord as its last argument. Otherwise the new record is shown, through its folder
    // when the current view shows no record.
    if (option != "nop" && option != "wnd") {
      if (h.rootShowsNoRecord && h.rootShowsNoRecord()) {
        if (h.setRoot) h.setRoot(folder, created.id, false);
      } else if (h.setRecord) {
        h.setRecord(created.id);
      }
    }
  } else if (n == "moverec") {
    const std::vector<DbRecord> records = CollectScopeRecords(c.Raw(2), c.vars, c.record);
    if (records.empty()) return true;
    int32_t target = ResolveFolderIdParam(c.Raw(1), c.vars, false);
    // A parameter that names no existing folder turns into a question to the user. The answer is
    // tested again, so a cancelled pick, or a host without a picker (-1), moves nothing.
    if (!e.neIsRootElement(target)) {
      target = h.pickFolder ? h.pickFolder(e.RootNow.id, std::string()) : -1;
      if (target < 1 || !e.neIsRootElement(target)) return true;
    }
    // Each record is moved out of its own folder: a mixed set is moved per source folder.
    std::map<int32_t, std::vector<int32_t>> bySource;
    // The map sorts by folder id, so this list keeps the folders in the order they were first met.
    // Records in folders 7, 3, 7 give the order 7, 3, with two ids under 7.
    std::vector<int32_t> order;
    bool contextMoved = false;
    for (const DbRecord& r : records) {
      if (!bySource.count(r.folderId)) order.push_back(r.folderId);
      bySource[r.folderId].push_back(r.id);
      if (r.id == c.record.id) contextMoved = true;
    }
    bool ok = true;
    StoreOperation operation;  // the moves out of every source folder are one
    // MoveRecords stands left of && so that it runs for the remaining folders after one has
    // failed; the other way round, the first failure would skip them. ok still ends false.
    for (int32_t source : order) ok = MoveRecords(bySource[source], source, target, e.CurrentUserIndex) && ok;
    // End is on the left for the same reason: the operation is closed whether or not a move
    // failed.
    ok = operation.End() && ok;
    if (ok) {
      c.result = "1";
      // The record in memory is not loaded again, so its folder is set by hand; formulas run later
      // from the same call take the folder id from it.
      if (contextMoved) c.record.folderId = target;
    }
  } else if (n == "clonerec") {
    // && binds tighter than ?:, so a missing host function gives "0" just as a failed one does.
    // The next two actions work the same way.
    c.result = h.cloneSelectedRecords && h.cloneSelectedRecords() ? "1" : "0";
  } else if (n == "delrec") {
    c.result = h.deleteSelectedRecords && h.deleteSelectedRecords() ? "1" : "0";
  } else if (n == "delroot") {
    c.result = h.recycleCurrentFolder && h.recycleCurrentFolder() ? "1" : "0";
  } else if (n == "selrec") {
    int32_t id = ParamNumber(c.Raw(1));
    // A positive id in the first parameter wins; otherwise the second names a variable that holds
    // the id.
    if (id <= 0) id = ParamNumber(GetVarValue(c.vars, c.Raw(2), false, false, false));
    if (id > 0 && h.setRecord) h.setRecord(id);
  } else if (n == "showrec") {
    const std::vector<int32_t> ids = IdListOrEmpty(GetVarValue(c.vars, c.Raw(1), false, false, false));
    const int mode = ParamNumber(GetVarValue(c.vars, c.Raw(2), false, false, true));
    if (!ids.empty() && h.openRecordWindow) h.openRecordWindow(c.window, c.record, ids, mode);
  } else if (n == "selall") {
    const int32_t folder = ResolveFolderIdParam(c.Raw(1), c.vars, true);
    if (e.neIsRootElement(folder) && h.setRoot) h.setRoot(folder, 0, false);
    // Runs after the folder switch, so the selection falls in the named folder. When the parameter
    // gives no existing folder, no switch is made and the host selects in its present view.
    if (h.selectAllRecords) h.selectAllRecords();
  } else if (n == "find") {
    if (h.showFindDialog) h.showFindDialog(ResolveFolderIdParam(c.Raw(1), c.vars, true), c.Raw(2));
  } else if (n == "sort") {
    if (h.sortRecordNows) h.sortRecordNows(c.Raw(1));
    else SortCurrentFolderRecords(c.Raw(1), false);
  } else if (n == "addroot") {
    std::string name = c.Expanded(2);
    if (name.empty()) {
      // The program's input dialog; without its windows, the plain prompt.
      std::optional<std::string> answer;
      if (h.askText) {
        answer = h.askText(txtGetBytes(495, 0), txtGetBytes(2630, 0), false);
      } else if (const auto typed = platform::dialogs::Prompt(QString(), txtGet(495, 0), txtGet(2630, 0))) {
        answer = platform::codepage::FromTyped(platform::codepage::Current(), *typed);  // a name, kept in the code page
      }
      // Only a cancelled question ends here. An empty answer goes on to the name check below.
      if (!answer) return true;
      name = *answer;
    }
    // The name is held to the rule of every other road to a folder's name, in its words: a
    // control character would split the fields of the notices other copies read. A refused
    // name makes nothing, as a cancelled question does.
    const std::optional<std::string> usable = UsableFolderName(platform::codepage::Q(name));
    if (!usable) return true;
    name = *usable;
    const int32_t id = CreateFolder(ResolveFolderIdParam(c.Raw(1), c.vars, true), e.CurrentUserIndex,
                                    ResolveFolderIdParam(c.Raw(3), c.vars, true), name);
    // The id is stored even when it is not positive, so a script can see the failure; only a
    // positive id is opened.
    c.result = std::to_string(id);
    if (id > 0 && h.setRoot) h.setRoot(id, 0, false);
  } else if (n == "moveroot") {
    int32_t target = ResolveFolderIdParam(c.Raw(1), c.vars, true);
    if (!e.neIsRootElement(target)) {
      // Without a picker the target becomes -1, the same value that ends the action on the next
      // line.
      target = h.pickFolder ? h.pickFolder(-1, txtGetBytes(610, 1)) : -1;
      if (target == -1) return true;
    }
    // It is the open folder that moves, not the folder of the calling record.
    c.result = MoveFolder(e.RootNow.id, target, -1, e.CurrentUserIndex) ? "1" : "0";
  } else if (n == "nameroot") {
    if (h.renameCurrentFolder) c.result = h.renameCurrentFolder(c.Raw(1)) ? "1" : "0";
  } else if (n == "selroot") {
    if (h.setRoot) h.setRoot(ResolveFolderIdParam(c.Raw(1), c.vars, true), 0, false);
  } else {
    return false;
  }
  return true;
}

// Same contract as RunRecordAction: true means the name was recognised, not that anything moved.
bool RunNavigationAction(ActionCall& c) {
  using namespace actions_records_detail;
  const std::string& n = c.name;
  Engine& e = Eng();
  const ScriptHosts& h = SHosts();
  // The place in this array is the direction number given to navRecords, 0 for "firstrec" up to 3
  // for "lastrec", so the order must not change.
  static const char* const kNav[] = {"firstrec", "prevrec", "nextrec", "lastrec"};
  for (int d = 0; d < 4; ++d) {
    if (n == kNav[d]) {
      if (h.navRecords) h.navRecords(c.window, d);
      return true;
    }
  }
  if (n == "tabnext" || n == "tabprev") {
    // A record without a form, or a form without parts, has nothing to step through.
    if (c.formIndex < 0 || !h.formPart || !h.setFormPart) return true;
    // The table is read one entry past formIndex: index 0 is entry 1. The test above keeps
    // negative indexes away from it.
    const int parts = e.FormTable[static_cast<size_t>(c.formIndex) + 1].sheetCount;
    if (parts <= 0) return true;
    const int p = h.formPart(c.window);
    // Steps wrap round at both ends. With 4 parts, "tabnext" goes from 3 to 0 and "tabprev" from 0
    // to 3; a position of -1 gives 0 or 3.
    const int next = n == "tabnext" ? (p >= parts - 1 ? 0 : p + 1) : (p <= 0 ? parts - 1 : p - 1);
    h.setFormPart(c.window, c.record, next);
  } else if (n == "historyf" || n == "historyb") {
    void* main = h.mainWindow ? h.mainWindow() : nullptr;
    if (c.window != main || !h.historyEntry || !h.historyPosition || !h.setHistoryPosition) return true;
    const int32_t pos = h.historyPosition();
    const bool forward = n == "historyf";
    const int32_t next = forward ? pos + 1 : pos - 1;
    // History positions run from 0 to 63 and an entry of 0 means nothing to show. Going back from
    // 0 gives next = -1, so the host is not asked, entry is 0 and the beep sounds.
    const int32_t entry = next >= 0 && next <= 63 ? h.historyEntry(next) : 0;
    if (entry != 0 && (forward ? pos < 63 : pos > 0)) {
      // The position is set first, so whatever setRecord sets off already finds the new one.
      h.setHistoryPosition(next);
      if (h.setRecord) h.setRecord(entry);
    } else {
      Beep();
    }
  } else if (n == "help") {
    if (h.showHelpTopic) h.showHelpTopic(std::string());
  } else if (n == "topmost") {
    if (h.toggleTopMost) h.toggleTopMost(h.mainWindow ? h.mainWindow() : nullptr);
  } else if (n == "dial") {
    // nothing
  } else {
    return false;
  }
  return true;
}

}  // namespace qen
