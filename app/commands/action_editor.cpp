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
#include "app/scripts/action_text.h"
#include "platform/ui/units.h"

namespace qen {

namespace action_editor_detail {

std::string cancelMark;

bool Starts(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool Shown(const std::function<bool()>& f) { return f && f(); }

int FindNoCase(const std::vector<ActionCatalogItem>& catalogue, const std::string& name) {
  const std::string wanted = LowerText(name);
  for (size_t i = 0; i < catalogue.size(); ++i)
    if (LowerText(catalogue[i].name) == wanted) return static_cast<int>(i);
  return -1;
}

}  // namespace action_editor_detail

const std::string& ActionEditCancel() { return action_editor_detail::cancelMark; }

ActionParts ParseActionText(const std::string& text) {
  ActionParts action;
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find('\x08', start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  if (pieces.size() > 1) action.name = pieces[1].size() > 3 ? pieces[1].substr(3) : std::string();
  for (size_t i = 2; i < pieces.size() && i - 2 < action.params.size(); ++i) action.params[i - 2] = pieces[i];
  return action;
}

std::string BuildActionText(const ActionParts& action) {
  return BuildActionString(action.name, {action.params[0], action.params[1], action.params[2], action.params[3]});
}

std::string ActionTypeIconKey(const std::string& caption) {
  static const std::pair<const char*, const char*> kIcons[] = {
      {"FLD", "execute"}, {"FOL", "rooticon"}, {"COM", "dbnext"}, {"REC", "rec"}, {"DES", "design"}, {"NAV", "next"},
      {"FST", "fst"},     {"DBS", "dbicon"},   {"FOR", "cycle"},  {"VAR", "var"}, {"SCR", "act2"},   {"ATT", "att"}};
  const std::string code = caption.substr(0, 3);
  for (const auto& [c, icon] : kIcons)
    if (code == c) return icon;
  return std::string();
}

std::string PickAction(const std::string& currentName, std::string& filter) {
  using namespace action_editor_detail;
  const std::vector<ActionCatalogItem> catalogue = CHosts().actionCatalog ? CHosts().actionCatalog() : std::vector<ActionCatalogItem>{};
  const int current = FindNoCase(catalogue, currentName);
  if (filter.empty()) {
    filter = "no_var";
    if (current >= 0) {
      const std::string& name = catalogue[static_cast<size_t>(current)].name;
      if (Starts(name, "for_")) filter = "for";
      else if (Starts(name, "var_")) filter = "only_var";
    }
  }
  const std::string caption = txtGetBytes(504, filter == "only_var" ? 3 : 0);
  PickList list;
  PickListResize(list, static_cast<int32_t>(catalogue.size()) + 1, false);
  int32_t n = 0;
  auto add = [&](const std::string& key, const std::string& text, const std::string& icon) {
    list.keys[static_cast<size_t>(n)] = key;
    list.texts[static_cast<size_t>(n)] = text;
    list.icons[static_cast<size_t>(n)] = icon;
    ++n;
  };
  if (!Shown(CHosts().scriptWindowShown)) add("script", txtGetBytes(1780, 1), "act2");
  for (const ActionCatalogItem& item : catalogue) {
    if (item.hidden) continue;
    bool admitted = false;
    if (filter == "for") {
      admitted = Starts(item.name, "for_");
    } else if (!Starts(item.name, "for_")) {
      admitted = (filter == "no_var" && !Starts(item.name, "var_")) || (filter == "only_var" && Starts(item.name, "var_")) ||
                 filter == "only_onsomerec";
    }
    if (admitted) add(item.name, item.caption.size() > 5 ? item.caption.substr(5) : std::string(), ActionTypeIconKey(item.caption));
  }
  // A wide list picker for the catalogue; the size it had comes back afterwards.
  SelectFieldForm& picker = ListPicker();
  const QSize before = picker.size();
  if (filter != "only_var") {
    const QSize screen = ScreenTwips();
    int width = 10000;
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
    ActionParts action = ParseActionText(actionText);
    if (action.name != "script") {
      std::vector<ScriptLineText> lines;
      if (!action.name.empty()) lines.push_back({1, actionText, std::string()});
      action = ActionParts{};
      action.name = "script";
      action.params[0] = h.buildScriptText ? h.buildScriptText(lines) : std::string();
      actionText = BuildActionText(action);
    }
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
    const std::vector<ActionCatalogItem> catalogue = h.actionCatalog ? h.actionCatalog() : std::vector<ActionCatalogItem>{};
    const int index = FindNoCase(catalogue, name);
    if (name != "script" && index >= 0 && catalogue[static_cast<size_t>(index)].paramCount == 0) {
      cancelMark.clear();
      return actionText;
    }
  }
  ActionParts action = ParseActionText(actionText);
  if (Starts(action.name, "var_") && action.params[0].empty()) {
    DialogState& d = Dialogs();
    if (d.gPresetInputCount >= 1) {
      action.params[0] = d.gPresetInputText;
      d.gPresetInputCount = 0;
    } else {
      action.params[0] = action.name == "var_form" ? AskText(txtGetBytes(2150, 3), std::string())
                                                   : AskTextWithVars(std::string(), std::string());
      if (d.gInputCancel == "1") {
        cancelMark = "1";
        return actionText;
      }
    }
  }
  edited = BuildActionText(action);
  cancelMark = h.runActionWindow ? h.runActionWindow(formId, filter, edited) : "1";
  return cancelMark == "1" ? actionText : edited;
}

}  // namespace qen
