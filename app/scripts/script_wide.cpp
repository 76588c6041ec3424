/*
 * Runs one named operation over the actions stored in the database. ProcessAllScripts walks the
 * places in a fixed order, builds a key for each and hands the action to ProcessScript, which
 * returns the text to store there; a mode that only reads returns the action unchanged. Other
 * input and output travels in ScriptOpText of the shared run state, so a caller prepares it before
 * a run and reads it afterwards. Changes to head data and tables are made in memory here, while an
 * edited folder is saved at once.
 */
#include "app/scripts/script_wide.h"

#include <QString>

#include <algorithm>

#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/engine/button_bar_text.h"
#include "app/engine/engine.h"
#include "app/engine/record_walks.h"
#include "app/engine/queries.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_runner.h"

namespace qen {

namespace script_wide_detail {

// The leading part of a key, taken from the language texts; a key stored under one wording no
// longer matches once that text differs.
std::string Group(int sub) { return txtGetBytes(1799, sub); }

}  // namespace script_wide_detail

// One instance for the whole program, handed out by reference: an import fills it before it starts
// "restore_relations".
ScriptImportBaseline& ScriptRestoreBaseline() {
  static ScriptImportBaseline baseline;
  return baseline;
}

std::function<std::string(const std::string& action)>& ScriptRestoreHook() {
  static std::function<std::string(const std::string& action)> hook;
  return hook;
}

// A filter must equal the whole key, otherwise the action comes back untouched before the mode is
// even looked at. An unknown mode also falls through to the unchanged action.
std::string ProcessScript(const std::string& mode, const std::string& action, const std::string& key,
                          const std::string& filter) {
  if (!filter.empty() && filter != key) return action;
  ScriptRunState& s = ScriptRun();
  if (mode == "generate_list") {
    // Keys are appended, each closed by byte 5. Nothing here empties ScriptOpText first, so
    // earlier contents would stay in front of the list.
    if (!action.empty() && ParseActionString(action).Name == "script") s.ScriptOpText += key + '\x05';
    return action;
  }
  if (mode == "get_script") {
    s.ScriptOpText = action;
    return action;
  }
  // The stored text replaces the action of each place that gets this far, so this mode needs a
  // filter naming the one place to change.
  if (mode == "set_script") return s.ScriptOpText;
  if (mode == "vars_to_global") {
    const ActionRecord a = ParseActionString(action);
    if (a.Name == "script") {
      std::vector<ScriptLine> lines;
      if (!ParseScriptText(a.Params[0], lines)) return action;
      // Descends into scripts nested in action lines. The returned text is dropped because this
      // mode only collects names, and the key is passed on unchanged so that a filter still admits
      // the inner actions.
      for (const ScriptLine& line : lines)
        if (line.Tip == kLineAction) ProcessScript(mode, line.Text, key, filter);
    } else if (a.Name.rfind("var_", 0) == 0) {
      AddGlobalVarName(a.Params[0]);
    }
    return action;
  }
  if (mode == "convert_rules_to_6") {
    ShowBusyText("Converting script: " + key + ". Please wait...");
    ActionRecord a = ParseActionString(action);
    if (a.Name != "script") return action;
    std::vector<ScriptLine> lines;
    if (!ParseScriptText(a.Params[0], lines)) return action;
    // A text that does not parse as a rule set is left exactly as it was.
    auto rewrite = [](std::string& text) {
      RuleSet rs;
      if (RuleSetFromText(rs, text, false)) text = RuleSetToText(rs);
    };
    for (ScriptLine& line : lines) {
      if (line.Tip == kLineIf || line.Tip == kLineElseIf) rewrite(line.Text);
      if (line.Tip == kLineAction) {
        ActionRecord inner = ParseActionString(line.Text);
        const ActionCatalogEntry& entry = CatalogEntryAt(FindActionCatalogEntry(inner.Name));
        // Conditions can also sit in an action's parameters; the catalog's type number tells which
        // ones, and empty ones are skipped.
        for (size_t k = 0; k < 4; ++k)
          if (entry.ParamTypes[k] == 161 && !inner.Params[k].empty()) rewrite(inner.Params[k]);
        line.Text = BuildActionString(inner);
      }
    }
    // BuildScriptText writes version 2 only, so a version 1 script comes out with a property field
    // on each line.
    a.Params[0] = BuildScriptText(static_cast<int32_t>(lines.size()), lines);
    return BuildActionString(a);
  }
  // The hook is looked up again for each action, so it has to stay set until the whole run has
  // ended.
  if (mode == "restore_relations") return ScriptRestoreHook() ? ScriptRestoreHook()(action) : action;
  if (mode == "find_wrong_ids") {
    const ActionRecord a = ParseActionString(action);
    if (a.Name == "script") {
      std::vector<ScriptLine> lines;
      if (!ParseScriptText(a.Params[0], lines)) return action;
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].Tip == kLineAction)
          ProcessScript(mode, lines[i].Text, key + ", script line: " + std::to_string(i + 1), filter);
    } else if (a.Name == "exportto" && ccTextToNumber(a.Params[0]) > 0 && !Eng().neIsValidTemplateRef(a.Params[0])) {
      // Reached only when the first parameter reads as a number above 0; other export targets are
      // not checked as IDs.
      ShowMessageBox("Bad custom export ID=" + a.Params[0] + " in: " + key, kMbWarning);
    }
    return action;
  }
  return action;
}

void ProcessAllScripts(const std::string& mode, const std::string& filter) {
  using script_wide_detail::Group;
  Engine& e = Eng();
  DatabaseHead& h = e.HeadData;
  // A copy, so later changes to the shared baseline do not move the limits of this run. The
  // default for other modes has zero positions and buttons on, which covers everything.
  const ScriptImportBaseline from = mode == "restore_relations" ? ScriptRestoreBaseline() : ScriptImportBaseline{};
  // evenEmpty lets empty actions through, so that "set_script" can store a first action in a place
  // that has none.
  auto visit = [&](std::string& action, const std::string& key, bool evenEmpty) {
    if (action.empty() && !evenEmpty) return;
    action = ProcessScript(mode, action, key, filter);
  };
  auto visitProp = [&](std::string& props, const std::string& name, const std::string& key, bool evenEmpty) {
    std::string a = ParGet(props, name);
    if (a.empty() && !evenEmpty) return;
    const std::string b = ProcessScript(mode, a, key, filter);
    if (b != a || (evenEmpty && !ParFound)) ParSet(props, name, b);
  };
  // The baseline is the first position to visit: with 5 queries and a baseline of 3, positions 3
  // and 4 are treated. Both the count and the container's size bound the walk.
  for (int32_t i = std::max<int32_t>(0, from.queries); i < h.queryCount && i < static_cast<int16_t>(h.queries.size()); ++i) {
    QueryDef& q = h.queries[static_cast<size_t>(i)];
    visitProp(q.props, "actionss", Group(0) + "::" + q.name + "::" + std::to_string(q.id), false);
  }
  std::string doneKeys;
  for (int f = std::max<int32_t>(0, from.forms); f < h.formCount && f < kMaxForms; ++f) {
    // FormTable is indexed from 1 while f counts from 0, and the keys carry the 0-based f.
    UserForm& form = e.FormTable[static_cast<size_t>(f) + 1];
    for (size_t el = 0; el < form.elements.size(); ++el) {
      FormElement& element = form.elements[el];
      const std::string base = form.name + "::" + element.name;
      const std::string tail = "::form_el::" + std::to_string(f) + "::" + std::to_string(el);
      visitProp(element.props, "action", base + tail, false);
      visitProp(element.props, "onchange", base + " (change)" + tail, false);
      for (int ev = 1; ev <= 3; ++ev)
        visitProp(element.props, "onevent" + std::to_string(ev), base + ": Event " + std::to_string(ev) + tail, false);
      const std::string k = "mmr_relset_onchange" + ParGet(element.props, "link_id");
      // Elements with the same link_id share one property of the form, which must be treated only
      // once. The stars delimit whole names: "*mmr_relset_onchange1*" is not found inside
      // "*mmr_relset_onchange12*".
      if (doneKeys.find("*" + k + "*") == std::string::npos && !ParGet(form.props, k).empty()) {
        doneKeys += "*" + k + "*";
        visitProp(form.props, k, base + tail + " (rel change)", false);
      }
    }
  }
  for (int16_t b = 0; from.buttons && b < h.buttonCount && b < static_cast<int16_t>(h.buttons.size()); ++b)
    visit(h.buttons[static_cast<size_t>(b)].action, Group(1) + "::" + std::to_string(b) + " - " + h.buttons[static_cast<size_t>(b)].caption, true);
  for (int32_t p = std::max<int32_t>(0, from.parsers); p < h.parserCount && p < static_cast<int16_t>(h.parsers.size()); ++p)
    visitProp(h.parsers[static_cast<size_t>(p)], "act_value", Group(2) + "::" + ParGet(h.parsers[static_cast<size_t>(p)], "name") + "::" + std::to_string(p), true);
  for (int32_t t = std::max<int32_t>(0, from.timers); t < e.timerCount && t < static_cast<int16_t>(e.TimerTable.size()); ++t)
    visit(e.TimerTable[static_cast<size_t>(t)].action, Group(3) + "::" + e.TimerTable[static_cast<size_t>(t)].name + "::" + std::to_string(e.TimerTable[static_cast<size_t>(t)].id), false);
  for (int32_t u = std::max<int32_t>(0, from.userFunctions); u < e.userFunctionCount && u < static_cast<int16_t>(e.UserFunctionTable.size()); ++u)
    visit(e.UserFunctionTable[static_cast<size_t>(u)].body, Group(4) + "::" + e.UserFunctionTable[static_cast<size_t>(u)].name + "::" + std::to_string(e.UserFunctionTable[static_cast<size_t>(u)].id), false);
  for (int16_t p = 0; p < h.presetCount && p < static_cast<int16_t>(h.presets.size()); ++p)
    visitProp(h.presets[static_cast<size_t>(p)], "script", Group(5) + "::" + ParGet(h.presets[static_cast<size_t>(p)], "name") + "::" + std::to_string(p), true);
  // The button bars of the folders below the top folder, depth first. The ids are taken
  // first: an operation may walk the folders itself.
  std::vector<int32_t> folders;
  if (mode == "restore_relations") {
    folders = from.folders;
  } else {
    // The first call places the walk at the top folder, and the calls with 0 step on from there
    // until no positive id is left. The top folder itself is therefore not collected.
    WalkNextFolder(kTopFolderId);
    for (WalkNextFolder(0); WalkFolder().id > 0; WalkNextFolder(0)) folders.push_back(WalkFolder().id);
  }
  for (const int32_t id : folders) {
    if (id == kTopFolderId || !e.neIsRootElement(id)) continue;
    RootRecord folder;
    e.neLoadRoot(id, folder, false, true);
    const std::string text = ParGet(folder.props, "root_toolbar");
    // A bar that is not switched on is left alone, even when it holds scripts.
    if (text.empty() || ParGetNum(folder.props, "root_toolbar_show") != 1) continue;
    UserButtonBar bar = ParseButtonBar(text);
    bool changed = false;
    for (int16_t b = 0; b < bar.count; ++b) {
      BarButton& button = bar.buttons[static_cast<size_t>(b)];
      const std::string key = Group(6) + "::" + folder.name + ": " + std::to_string(b) + " - " + button.caption +
                              "::" + std::to_string(id);
      const std::string after = ProcessScript(mode, button.action, key, filter);
      if (after != button.action) {
        button.action = after;
        changed = true;
      }
    }
    // Saving waits until all buttons of the bar are done, so a folder is written at most once, and
    // not at all when no action changed.
    if (!changed) continue;
    ParSet(folder.props, "root_toolbar", SerializeButtonBar(bar));
    e.neSaveRoot(id, folder);
    // The folder the main window shows keeps its settings in memory and writes them back
    // later: it gets the edited bar too, or the old scripts would return with it.
    if (e.RootNow.id == id) ParSet(e.RootNow.props, "root_toolbar", ParGet(folder.props, "root_toolbar"));
  }
}

}  // namespace qen
