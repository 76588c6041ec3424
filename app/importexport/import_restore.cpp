/*
 * After an import has copied objects out of a source database, this code rewrites the source ids
 * still held inside the copies to the ids given in the open database. The id maps, loss counters
 * and baselines live in the shared state from TheImport() and must be filled before
 * wkqImportRestoreRelations runs. That pass takes scripts, queries, layouts, forms, rule sets and
 * records in turn, starting at the baselines to skip what was there before. Formulas from all
 * these places meet in wkqImportRestoreMath, which converts and recompiles them. References
 * without a counterpart are counted on the way and reported in one message at the end.
 */
#include "app/importexport/import_restore.h"

#include <QString>

#include <string_view>

#include "app/commands/help_texts.h"
#include "app/commands/progress.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/engine/relations.h"
#include "app/formula/call_analysis.h"
#include "app/formula/compiler.h"
#include "app/core/conversions/number_text.h"
#include "app/importexport/import_state.h"
#include "app/scripts/action_catalog.h"
#include "app/scripts/action_families.h"
#include "app/scripts/action_text.h"
#include "app/scripts/script_text.h"
#include "app/scripts/script_wide.h"
#include "app/engine/field_changes.h"

namespace qen {

namespace import_restore_detail {

void Debug(const std::string& line) { LogMessage(QString::fromStdString(line), QStringLiteral("debug")); }

// A map's answer; an id it does not hold becomes -1 (a reference to something the
// import did not bring), which is logged so that it can be found again.
int32_t Translate(const ImportIdMap& map, int32_t id, const char* what) {
  const int32_t to = map.Get(id);
  if (to == -1 && id != -1) {
    // The counter unmapped takes every failed lookup, while the three lost counters take positive
    // ids only. The word passed in what picks the counter, and anything other than "record" or
    // "folder" counts as a form, so a new kind of object needs its own case here.
    ImportState& s = TheImport();
    ++s.unmapped;
    if (id > 0) {
      const std::string_view kind(what);
      ++(kind == "record" ? s.lostRecords : kind == "folder" ? s.lostFolders : s.lostForms);
    }
    Debug(std::string("Import: no new id for ") + what + " " + std::to_string(id));
  }
  return to;
}

// Reads an id from text, rounding halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Whole(const std::string& text) {
  const double v = ccTextToNumber(text);
  // The negated test also turns NaN into 0, and it keeps the cast below inside the int32_t range,
  // where an overflow would be undefined.
  if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
  return static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// Rewrites one action parameter according to its catalog type. Where a map was never used, the
// value comes back as it was; without that check, ids of a kind the import did not copy would all
// turn into -1.
std::string RestoreParam(int16_t type, const std::string& value) {
  ImportState& s = TheImport();
  if (value.empty()) return value;
  if (IsElementParamType(type)) {
    // Element id, a blank, form id: the form part names the form's copy.
    if (!s.forms.used) return value;
    // With form 5 copied as 9, "12 5" becomes "12 9". The element id in front is kept, and a value
    // without a blank has no form part to change.
    const size_t blank = value.find(' ');
    if (blank == std::string::npos) return value;
    return value.substr(0, blank + 1) + std::to_string(Translate(s.forms, Whole(value.substr(blank + 1)), "form"));
  }
  switch (type) {
    case 101:
    case 102: {
      const ImportIdMap& map = type == 101 ? s.folders : s.records;
      if (!map.used) return value;
      Debug(type == 101 ? "wkqImportRestoreAction - DT_ROOT_ID" : "wkqImportRestoreAction - DT_REC_ID");
      const int32_t id = Whole(value);
      // Zero is returned before the lookup, so it is neither replaced by -1 nor counted as
      // unmapped.
      if (id == 0) return value;
      return std::to_string(Translate(map, id, type == 101 ? "folder" : "record"));
    }
    case 109:
    case 119: {
      Debug("wkqImportRestoreAction - DT_FORMULA, DT_FORMULA_NO_FORM");
      // The formula is stored as character codes, so it is decoded for the mapping and encoded
      // again afterwards. The memory of converted formulas is bypassed.
      return CharCodesText(wkqImportRestoreMath(CharCodesToText(value), false));
    }
    case 103:
      if (!s.forms.used) return value;
      return std::to_string(Translate(s.forms, Whole(value), "form"));
    case 116: {
      // The form id fills the first five characters (blank-padded), as the action reads
      // it; the rest of the value follows unchanged, so the value keeps its length.
      if (!s.forms.used || value.size() < 6) return value;
      // With form 12 copied as 7, "12   abc" becomes "7    abc": the new id is padded to five
      // characters, so the rest starts at the same position.
      std::string head = std::to_string(Translate(s.forms, Whole(value.substr(0, 5)), "form"));
      if (head.size() < 5) head += std::string(5 - head.size(), ' ');
      return head + value.substr(5);
    }
    case 130:
      if (!s.forms.used) return value;
      return wkqImportRestoreSortSpec(value);
    default:
      return value;
  }
}

// Formulas inside rules are held as Base64. Text that turns out not to be a formula passes through
// wkqImportRestoreMath unchanged and is simply encoded again.
std::string Base64Math(const std::string& encoded) {
  return Base64Encode(wkqImportRestoreMath(Base64Decode(encoded), false));
}

}  // namespace import_restore_detail

// Gives an action text its new ids. A plain action has its parameters translated by their catalog
// types; a script is split into lines, each action line comes back through this function, and so
// scripts nested in scripts are reached too.
std::string wkqImportRestoreAction(const std::string& text) {
  using namespace import_restore_detail;
  Debug("wkqImportRestoreAction Begin. Size=" + std::to_string(text.size()));
  ActionRecord a = ParseActionString(text);
  if (a.Name != "script") {
    const int16_t index = FindActionCatalogEntryNoCase(a.Name);
    if (index >= 0) {
      const ActionCatalogEntry& entry = CatalogEntryAt(index);
      for (int k = 0; k < entry.ParamCount && k < kActionParams; ++k)
        a.Params[static_cast<size_t>(k)] = RestoreParam(entry.ParamTypes[static_cast<size_t>(k)], a.Params[static_cast<size_t>(k)]);
    }
    // Text that is not an action is returned exactly as it came, since rebuilding it from the
    // parsed record could alter it. An action missing from the catalog keeps its parameters.
    const std::string out = neIsActionText(text) ? BuildActionString(a) : text;
    Debug("wkqImportRestoreAction End. Size=" + std::to_string(out.size()));
    return out;
  }
  Debug("wkqImportRestoreAction - Script. Begin");
  std::vector<ScriptLine> lines;
  // A script that cannot be split into lines is returned whole, so nothing in it is translated but
  // nothing is lost either.
  if (!ParseScriptText(a.Params[0], lines)) {
    Debug("wkqImportRestoreAction - Script. Conversion to lines failed");
    return text;
  }
  for (ScriptLine& line : lines) {
    Debug("wkqImportRestoreAction - Script. sLine(i).Tip=" + std::to_string(line.Tip));
    if (line.Tip == kLineAction) {
      line.Text = wkqImportRestoreAction(line.Text);
    } else if (line.Tip == kLineIf || line.Tip == kLineElseIf) {
      RuleSet rs;
      // A condition that does not parse as a rule set keeps its text, and the other lines are
      // still handled.
      if (RuleSetFromText(rs, line.Text, false)) {
        wkqImportRestoreRuleset(rs, false);
        line.Text = RuleSetToText(rs);
      }
    }
  }
  a.Params[0] = BuildScriptText(static_cast<int32_t>(lines.size()), lines);
  Debug("wkqImportRestoreAction - Script. End");
  const std::string out = BuildActionString(a);
  Debug("wkqImportRestoreAction End. Size=" + std::to_string(out.size()));
  return out;
}

namespace import_restore_detail {

// The formula's form, folder and record ids that the import gave new values get them, in
// its text and in its compiled code. Field names are read in the form of the formula
// (formIndex, -1 for none). A formula that does not convert or compile again stays as it
// was: losing it would be worse than an id that points at the source database.
std::string MapFormulaIds(const std::string& formula, int formIndex) {
  const ImportState& s = TheImport();
  FormulaTextConverter converter;
  converter.text = neGetFormulaSource(formula);
  converter.formIndex = formIndex;
  converter.importFormIdMap = &s.forms.map;
  converter.importFolderIdMap = &s.folders.map;
  converter.importRecordIdMap = &s.records.map;
  // Conversion messages are swallowed, because a pass over many formulas would otherwise stop at
  // each one that fails.
  converter.showMessage = [](const std::string&, int) {};
  const std::string source = converter.text;
  // This one call does two jobs: it returns the code to compile and leaves the text with the new
  // ids in importMappedText. If that text equals the source, no id changed and the stored formula
  // is kept without recompiling.
  const std::string code = converter.DisplayToCode("wkq_import");
  if (code == "@" || converter.importMappedText == source) return formula;
  CompiledFormula compiled;
  if (ccCompile(code, compiled).code != kCompileGood) return formula;
  return neMakeFormulaValue(converter.importMappedText, compiled);
}

}  // namespace import_restore_detail

// Returns the formula with its ids mapped, or the same value if it is no formula or nothing
// changed. With useBuffer, results are remembered and not checked against the maps again, so use
// it only once the maps are complete.
std::string wkqImportRestoreMath(const std::string& formula, bool useBuffer, int formIndex) {
  using import_restore_detail::Debug;
  ImportState& s = TheImport();
  Debug("wkqImportRestoreMath Begin");
  // One text reads differently in different forms, so the memory keys by form too.
  const std::string key = std::to_string(formIndex) + ":" + formula;
  if (useBuffer) {
    if (s.unconverted.find("|" + key + "|") != std::string::npos) {
      Debug("wkqImportRestoreMath End: Buffer");
      return formula;
    }
    for (const auto& [from, to] : s.converted)
      if (from == key) {
        Debug("wkqImportRestoreMath End: Buffer");
        return to;
      }
  }
  if (!neIsFormulaValue(formula)) {
    Debug("wkqImportRestoreMath End: neIsMath=False");
    return formula;
  }
  const std::string result = import_restore_detail::MapFormulaIds(formula, formIndex);
  if (useBuffer) {
    // Formulas that stay the same go into one string searched by "|key|", and changed ones into a
    // list of pairs. A formula that failed to convert or compile also lands in the first, so it is
    // not tried again.
    if (result == formula) s.unconverted += "|" + key + "|";
    else s.converted.emplace_back(key, result);
    Debug("wkqImportRestoreMath. Added to buffer. NoBuffLen=" + std::to_string(s.unconverted.size()) +
          "  wkqImportMathConvertedN=" + std::to_string(s.converted.size()));
  }
  Debug("wkqImportRestoreMath End");
  return result;
}

// Translates the form of a rule set, unless keepForm is set, and the formulas inside its rules.
// Only the first ruleCount rules are in use, and the second bound guards against a count larger
// than the list.
void wkqImportRestoreRuleset(RuleSet& ruleSet, bool keepForm) {
  using namespace import_restore_detail;
  Debug("wkqImportRestoreRuleset Begin");
  if (!keepForm) ruleSet.formId = Translate(TheImport().forms, ruleSet.formId, "form");
  for (int i = 0; i < ruleSet.ruleCount && i < static_cast<int>(ruleSet.rules.size()); ++i) {
    Rule& r = ruleSet.rules[static_cast<size_t>(i)];
    // The leading 6 marks an operand whose remainder is an encoded formula, so it is cut off
    // before decoding and put back afterwards.
    if (!r.operand.empty() && r.operand[0] == '6') r.operand = "6" + Base64Math(r.operand.substr(1));
    if (r.fieldId == -101) r.secondText = Base64Math(r.secondText);
  }
  Debug("wkqImportRestoreRuleset End");
}

// Only the form id is replaced; the rest of the order passes through parsing and formatting.
std::string wkqImportRestoreSortSpec(const std::string& sortText) {
  SortSpec order = neParseSortSpec(sortText);
  order.formId = import_restore_detail::Translate(TheImport().forms, order.formId, "form");
  return neFormatSortSpec(order);
}

namespace import_restore_detail {

void Progress(double value, const std::string& text) { SetProgress(value, text, true); }

// Record ids in a record's own fields: relation links of slots 9 .. 0, the record link
// list and the values of record-link buttons. A link to a record that was not imported
// is dropped (an id of the source would name an unrelated record here).
void FixRecord(DbRecord& record) {
  Engine& e = Eng();
  ImportState& s = TheImport();
  // Each slot's list is written anew from the translated pairs: removing and adding pair
  // by pair could meet a new id that equals a source id still waiting in the list.
  for (int32_t slot = kMaxRelationSlot; slot >= 0; --slot) {
    const int32_t field = RelationFieldId(slot);
    if (GetRecordField(record, field).empty()) continue;
    // With 4 and 7 copied as 12 and 15, both of form 3, the list becomes "*12-3*15-3*"; if 7 was
    // not imported, it is "*12-3*". Neighbouring pairs share one star, so only the first pair
    // writes a leading one.
    std::string fixed;
    for (int32_t old : neGetRelatedIds(record, -1, slot, true)) {
      const int32_t to = Translate(s.records, old, "record");
      if (to <= 0) continue;
      DbRecord other;
      // The pair also names the form of the related record, which is read from its copy. All
      // records must therefore be in the open database before any of them is fixed.
      e.neLoadYqRec(to, other, false);
      fixed += (fixed.empty() ? "*" : "") + std::to_string(to) + "-" + std::to_string(other.formId) + "*";
    }
    StoreFieldValue(record, field, fixed);
  }
  const std::string links = GetRecordField(record, kRecordLinksFieldId);
  if (!links.empty()) {
    std::string fixed;
    for (int32_t old : IdListOrEmpty(links)) {
      const int32_t to = Translate(s.records, old, "record");
      if (to > 0) IdListAdd(fixed, to);
    }
    StoreFieldValue(record, kRecordLinksFieldId, fixed);
  }
  if (const UserForm* form = FindUserForm(record.formId)) {
    for (const FormElement& el : form->elements) {
      if (el.kind != kElButton || ParGetNum(el.props, "doing") != 3) continue;
      const std::string v = GetRecordField(record, el.id);
      const int32_t old = Whole(v);
      if (old <= 0) continue;
      const int32_t to = Translate(s.records, old, "record");
      StoreFieldValue(record, el.id, to > 0 ? std::to_string(to) : std::string());
    }
  }
  const int formIndex = e.FindFormIndex(record.formId);
  // The same formula often recurs in many records, so this is the caller that uses the memory. The
  // form index matters because field names are resolved in that form.
  for (size_t i = 0; i < record.values.size(); ++i)
    if (neIsFormulaValue(record.values[i])) record.values[i] = wkqImportRestoreMath(record.values[i], true, formIndex);
}

}  // namespace import_restore_detail

// Runs once the copying is finished. It must not meet the same object twice, since a second run
// would take the new ids for source ids and translate them again.
void wkqImportRestoreRelations() {
  using namespace import_restore_detail;
  Engine& e = Eng();
  ImportState& s = TheImport();
  const ImportBaselineCounts& b = s.baseline;
  DatabaseHead& h = e.HeadData;
  Progress(1, "12Restoring Relations...");
  Debug("wkqImportRestoreRelations Begin");
  // Reset before the scripts are processed, because their lost references belong in the closing
  // message as well.
  s.lostRecords = s.lostFolders = s.lostForms = 0;

  ScriptImportBaseline& sb = ScriptRestoreBaseline();
  // Tells the script pass where the imported objects begin, and the next line adds the new ids of
  // the folders not yet fixed. It is emptied after the pass so that later script processing does
  // not see these limits.
  sb = ScriptImportBaseline{b.queries, b.forms, b.parsers, b.timers, b.userFunctions, b.toolbarMark, {}};
  for (size_t j = s.foldersFixed; j < s.folders.pairs.size(); ++j) sb.folders.push_back(s.folders.pairs[j].second);
  ProcessAllScripts("restore_relations", "");
  sb = ScriptImportBaseline{};

  Debug("Fixing IDs in queries");
  // New entries are appended, so those from the baseline count onwards are the imported ones: with
  // a baseline of 8 and 11 queries, indexes 8, 9 and 10 are handled.
  for (int32_t i = std::max(0, b.queries); i < h.queryCount && i < kQuerySlots; ++i) {
    QueryDef& q = h.queries[static_cast<size_t>(i)];
    const int32_t folder = ParGetNum(q.props, "folder");
    if (folder > 0) ParSet(q.props, "folder", std::to_string(Translate(s.folders, folder, "folder")));
    const std::string sort = ParGet(q.props, "sort");
    if (!sort.empty()) ParSet(q.props, "sort", wkqImportRestoreSortSpec(sort));
  }
  Debug("Fixing IDs in reports");
  for (int32_t i = std::max(0, b.layoutAreas); i < e.layoutAreaCount && i < static_cast<int32_t>(e.LayoutAreas.size()); ++i)
  {
    LayoutArea& area = e.LayoutAreas[static_cast<size_t>(i)];
    const int formIndex = e.FindFormIndex(area.formId);
    for (LayoutElement& el : area.elements) el.formula = wkqImportRestoreMath(el.formula, false, formIndex);
  }

  for (int32_t f = std::max(0, b.forms); f < h.formCount && f < kMaxForms; ++f) {
    // Form index f sits at f + 1 in FormTable, while wkqImportRestoreMath below takes the plain
    // index f.
    UserForm& form = e.FormTable[static_cast<size_t>(f) + 1];
    Debug("Fixing IDs in Form. FormID=" + std::to_string(form.id));
    for (FormElement& el : form.elements) {
      const int32_t root = Whole(ParGet(el.props, "rel_root"));
      if (root > 0) ParSet(el.props, "rel_root", std::to_string(Translate(s.folders, root, "folder")));
    }
    for (std::string& text : form.formulaTexts) text = wkqImportRestoreMath(text, false, f);
    Progress(5 + 15.0 * f / std::max(1, h.formCount), std::string());
  }
  Debug("Fixing IDs in yqRuleSetN");
  for (int32_t i = std::max(0, b.ruleSets); i < e.ruleSetCount && i < static_cast<int32_t>(e.RuleSets.size()); ++i)
    wkqImportRestoreRuleset(e.RuleSets[static_cast<size_t>(i)], false);

  Progress(20, "12Checking records...");
  Debug("Fixing IDs in records");
  const auto& pairs = s.records.pairs;
  // Starts behind the records that an earlier pass has already fixed, as their links hold new ids
  // by now.
  for (size_t j = s.recordsFixed; j < pairs.size(); ++j) {
    // The bar is moved only at every 256th record and runs from 20 towards 90: record 512 of 1024
    // shows 55.
    if (j % 256 == 0) Progress(20 + 70.0 * static_cast<double>(j) / static_cast<double>(pairs.size()), "Tree 0/1");
    const int32_t id = pairs[j].second;
    if (id <= 0) continue;
    Debug("Checking Record with ID=" + std::to_string(id));
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    FixRecord(record);
    e.neWriteRecord(record);
  }

  Debug("Fixing IDs in forms");
  for (int32_t f = std::max(0, b.forms); f < h.formCount && f < kMaxForms; ++f) {
    for (FormElement& el : e.FormTable[static_cast<size_t>(f) + 1].elements) {
      const bool grid = el.kind == kElRelatedGrid;
      const bool linkButton = el.kind == kElButton && ParGetNum(el.props, "doing") == 3;
      if (grid || linkButton)
        ParSet(el.props, "rel_rectype", std::to_string(Translate(s.forms, Whole(ParGet(el.props, "rel_rectype")), "form")));
      if (grid)
        ParSet(el.props, "ts_form_id", std::to_string(Translate(s.forms, Whole(ParGet(el.props, "ts_form_id")), "form")));
    }
  }
  Debug("wkqImportRestoreRelations End");
  Progress(200, std::string());
  // A relation to a record that stayed behind is taken out, a folder or form without its
  // counterpart named by nothing: the user learns what no longer points where it did.
  if (s.lostRecords + s.lostFolders + s.lostForms > 0) {
    QString told = QStringLiteral("Some references of what was imported name objects the import did not bring:");
    const auto line = [&told](int32_t n, const char* what) {
      if (n > 0) told += "\r\n" + QString::number(n) + " " + what;
    };
    line(s.lostRecords, s.lostRecords == 1 ? "reference to a record that was not imported (a relation or link to it is removed)"
                                           : "references to records that were not imported (relations and links to them are removed)");
    line(s.lostFolders, s.lostFolders == 1 ? "reference to a folder that was not imported (it now names no folder)"
                                           : "references to folders that were not imported (they now name no folder)");
    line(s.lostForms, s.lostForms == 1 ? "reference to a form without a counterpart here (it now names no form)"
                                       : "references to forms without a counterpart here (they now name no form)");
    ShowMessageBox(told, kMbWarning);
  }
}

// Does nothing unless the import copied records. The ids are restored first, so that every query,
// including those that were here before, is validated against its final folder and sort order.
void FixImportedReferences() {
  if (!TheImport().records.used) return;
  wkqImportRestoreRelations();
  Engine& e = Eng();
  for (int16_t q = 0; q < e.HeadData.queryCount; ++q) ValidateQuery(q);
  MarkReferencesFixed();
}

// Lets the script code call wkqImportRestoreAction through a hook: an action text goes in and the
// text with the new ids comes back.
void RegisterImportRestoreHooks() { ScriptRestoreHook() = [](const std::string& a) { return wkqImportRestoreAction(a); }; }

}  // namespace qen
