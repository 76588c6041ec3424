/*
 * Lets the user choose an action from the catalogue and edit the text form of one. While no script
 * window is shown, EditAction hands the text to the script window as a script; otherwise it goes
 * to the action window, with PickAction first when the text is empty. The outcome of an edit sits
 * in one shared cancel mark, to be read through ActionEditCancel before another edit replaces it.
 * The variable name lists are shared in the same way and have to be filled before the action
 * window opens.
 */
#include "app/commands/action_editor.h"

#include <algorithm>

#include "app/commands/commands_hosts.h"
#include "app/commands/dialog_protocol.h"
#include "app/commands/dialog_state.h"
#include "app/commands/engine_commands.h"
#include "app/commands/input_form.h"
#include "app/commands/list_picker.h"
#include "app/commands/pick_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/scripts/variables.h"
#include "platform/ui/units.h"

namespace qen {

namespace action_editor_detail {

// "1" after a cancelled edit; any other value, the empty one included, counts as confirmed.
std::string cancelMark;

bool Starts(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool Shown(const std::function<bool()>& f) { return f && f(); }

std::vector<ActionCatalogEntry> Catalogue() {
  const ActionCatalogTable& table = ActionCatalog();
  // The count is held between zero and the entries present, so a negative one gives an empty
  // catalogue instead of a huge size.
  const size_t n = std::min(table.entries.size(), static_cast<size_t>(std::max<int16_t>(table.count, 0)));
  return std::vector<ActionCatalogEntry>(table.entries.begin(), table.entries.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace action_editor_detail

const std::string& ActionEditCancel() { return action_editor_detail::cancelMark; }

std::string PickAction(const std::string& currentName, std::string& filter) {
  using namespace action_editor_detail;
  const std::vector<ActionCatalogEntry> catalogue = Catalogue();
  const int current = FindActionCatalogEntryNoCase(currentName);
  // Only an empty filter is replaced, and the choice goes back to the caller by reference: a
  // current "var_x" gives "only_var", a current "for_x" gives "for".
  if (filter.empty()) {
    filter = "no_var";
    if (current >= 0 && static_cast<size_t>(current) < catalogue.size()) {
      const std::string& name = catalogue[static_cast<size_t>(current)].Name;
      if (Starts(name, "for_")) filter = "for";
      else if (Starts(name, "var_")) filter = "only_var";
    }
  }
  const std::string caption = txtGetBytes(504, filter == "only_var" ? 3 : 0);
  PickList list;
  // One row more than the catalogue leaves room for "script". The add lambda does no bounds check
  // and relies on this size; n then tells the picker how many rows are really used.
  PickListResize(list, static_cast<int32_t>(catalogue.size()) + 1, false);
  int32_t n = 0;
  auto add = [&](const std::string& key, const std::string& text, const std::string& icon) {
    list.keys[static_cast<size_t>(n)] = key;
    list.texts[static_cast<size_t>(n)] = text;
    list.icons[static_cast<size_t>(n)] = icon;
    ++n;
  };
  if (!Shown(CHosts().scriptWindowShown)) add("script", txtGetBytes(1780, 1), "act2");
  for (const ActionCatalogEntry& item : catalogue) {
    if (item.Hidden) continue;
    bool admitted = false;
    if (filter == "for") {
      admitted = Starts(item.Name, "for_");
    } else if (!Starts(item.Name, "for_")) {
      // "for_" entries appear under the "for" filter alone. "only_onsomerec" admits the rest,
      // "var_" entries included, and an unknown filter admits no catalogue entry.
      admitted = (filter == "no_var" && !Starts(item.Name, "var_")) || (filter == "only_var" && Starts(item.Name, "var_")) ||
                 filter == "only_onsomerec";
    }
    // The first five characters of a caption are cut from the shown text, so a caption of five or
    // fewer shows as empty, while the icon is chosen from the whole caption.
    if (admitted) add(item.Name, item.Caption.size() > 5 ? item.Caption.substr(5) : std::string(), ActionTypeIconKey(item.Caption));
  }
  // A wide list picker for the catalogue; the size it had comes back afterwards.
  SelectFieldForm& picker = ListPicker();
  const QSize before = picker.size();
  if (filter != "only_var") {
    const QSize screen = ScreenTwips();
    int width = 10000;
    // The width is capped at 90% of the screen: on one 9600 twips wide it becomes 8640, with a
    // left edge at 480.
    if (0.9 * screen.width() < width) width = static_cast<int>(0.9 * screen.width());
    picker.resize(ui::twipsToPixelsX(width), ui::twipsToPixelsY(7600));
    picker.move(ui::twipsToPixelsX((screen.width() - width) / 2), ui::twipsToPixelsY((screen.height() - 7600) / 2));
  }
  const std::string result = RunPickList(list, n, false, currentName, caption, std::string());
  picker.resize(before);
  return result;
}

std::string EditAction(const std::string& actionTextIn, int32_t formId, std::string& filter, const std::string& options) {
  using namespace action_editor_detail;
  CommandsHosts& h = CHosts();
  if (Shown(h.actionWindowShown)) {
    ShowMessageBox(txtGetBytes(612, 0), kMbInformation);
    return actionTextIn;
  }
  std::string actionText = actionTextIn;
  std::string edited;
  if (!Shown(h.scriptWindowShown)) {
    ActionRecord action = ParseActionString(actionText);
    if (action.Name != "script") {
      // An action that is not yet a script becomes its single line; an empty one gives a script of
      // no lines. After a cancel the wrapped text is returned, so callers must go by the mark, not
      // by comparing texts.
      std::vector<ScriptLine> lines;
      if (!action.Name.empty()) lines.push_back({kLineAction, actionText, std::string()});
      action = ActionRecord{};
      action.Name = "script";
      action.Params[0] = BuildScriptText(static_cast<int32_t>(lines.size()), lines);
      actionText = BuildActionString(action);
    }
    // What follows the six letters of "parser" is passed on: "parser12" gives "12".
    const std::string extra = Starts(options, "parser") ? options.substr(6) : std::string();
    cancelMark = h.runScriptWindow ? h.runScriptWindow(actionText, filter, extra, edited) : "1";
    return cancelMark == "1" ? actionText : edited;
  }
  if (actionText.empty()) {
    const std::string name = PickAction(std::string(), filter);
    if (name.empty()) {
      cancelMark = "1";
      return std::string();
    }
    actionText = MakeSimpleActionText(name);
    const int index = FindActionCatalogEntryNoCase(name);
    // An action without parameters has nothing to edit, so it is returned at once, with the mark
    // cleared to read as confirmed.
    if (name != "script" && index >= 0 && CatalogEntryAt(index).ParamCount == 0) {
      cancelMark.clear();
      return actionText;
    }
  }
  ActionRecord action = ParseActionString(actionText);
  if (options.find("skip_vl3_set") == std::string::npos) {
    ClearVarNameLists(ActionVarNameLists());
    LoadGlobalVarNames(ActionVarNameLists().Global);
  }
  if (Starts(action.Name, "var_") && action.Params[0].empty()) {
    DialogState& d = Dialogs();
    // A preset input stands in for the question once: its count is reset, so the next "var_"
    // action asks again.
    if (d.gPresetInputCount >= 1) {
      action.Params[0] = d.gPresetInputText;
      d.gPresetInputCount = 0;
    } else {
      action.Params[0] = action.Name == "var_form" ? AskText(txtGetBytes(2150, 3), std::string())
                                                   : AskTextWithVars(std::string(), std::string());
      if (d.gInputCancel == "1") {
        cancelMark = "1";
        return actionText;
      }
    }
  }
  // The same string carries the action into the window and the edited text out of it.
  edited = BuildActionString(action);
  cancelMark = h.runActionWindow ? h.runActionWindow(formId, filter, edited) : "1";
  return cancelMark == "1" ? actionText : edited;
}

VarNameLists& ActionVarNameLists() {
  static VarNameLists lists;
  return lists;
}

VarNameLists& OptionsVarNameLists() {
  static VarNameLists lists;
  return lists;
}

std::string EditActionWithVarLists(const std::string& actionText, const VarNameLists& lists, int32_t formId,
                                   std::string& filter) {
  // The lists are copied in before the call, and the option keeps EditAction from rebuilding them
  // from the global names.
  ActionVarNameLists() = lists;
  return EditAction(actionText, formId, filter, "skip_vl3_set");
}

}  // namespace qen
