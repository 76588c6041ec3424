// Variable actions and user-function actions.
#include <QDate>
#include <QFile>

#include <unordered_map>

#include "app/core/date_time_texts.h"
#include "app/core/id_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/path_text.h"
#include "app/core/paths.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/formula/compiler.h"
#include "app/formula/evaluator.h"
#include "app/scripts/action_families.h"
#include "app/scripts/script_hosts.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace actions_variables_detail {


// The form check of var_math and var_str: the record's form has the id, or no form has it.
bool FormCheck(ActionCall& c, int32_t formId) {
  Engine& e = Eng();
  // An id that belongs to no form passes, so only an existing form other than the record's own
  // blocks the action.
  if (!e.neFormExists(formId)) return true;
  return c.formIndex >= 0 && e.FormTable[static_cast<size_t>(c.formIndex) + 1].id == formId;
}

// Decodes the character codes to formula text, takes the compiled form from the table or compiles
// it, then evaluates it for the calling record with the script's variables. The table is static
// and keyed by text alone, so the same formula is shared between records and scripts; nothing
// about the record may be kept in it.
std::string EvalFormula(ActionCall& c, const std::string& codes) {
  // Loops run the same formula action many times: compiled formulas are kept by their
  // text (a bounded table, emptied when full).
  static std::unordered_map<std::string, CompiledFormula> compiled;
  const std::string text = CharCodesToText(codes);
  auto it = compiled.find(text);
  if (it == compiled.end()) {
    CompiledFormula formula;
    if (neIsFormulaValue(text)) {
      formula = neGetCompiledFormula(text);
    } else if (ccCompile(text, formula).code != kCompileGood) {
      // A formula that does not compile is not kept, so it is compiled again, with the same error
      // text, at each run.
      return FormulaErrorText();
    }
    // The table is emptied before the new entry goes in. Clearing it afterwards would destroy the
    // entry that the iterator points to. It never holds more than 256 formulas.
    if (compiled.size() >= 256) compiled.clear();
    it = compiled.emplace(text, std::move(formula)).first;
  }
  const CompiledFormula& formula = it->second;
  FormulaRecord fr{c.record.id, c.record.folderId, c.record.formId, &c.record};
  return ccEvalForRecord(fr, -1, formula, &c.vars);
}

// Gives an empty name for an id without a form, so callers need no test of their own.
std::string FormName(int32_t formId) {
  const UserForm* f = FindUserForm(formId);
  return f ? f->name : std::string();
}

// A cancelled question returns the proposed value, not an empty text, so "var_user" then stores
// its default.
std::string Ask(const std::string& prompt, const std::string& value, bool password) {
  if (SHosts().askText) return SHosts().askText(prompt, value, password).value_or(value);
  // Without the program's windows (the command-line tools) the platform's prompt, which
  // answers from a script or as cancelled. The prompt, the value and the answer are the
  // database's texts, in its code page.
  const auto answer = platform::dialogs::Prompt(QString(), platform::codepage::Q(prompt), platform::codepage::Q(value));
  return answer ? platform::codepage::B(*answer) : value;
}

}  // namespace actions_variables_detail

// The first parameter names the variable to fill, and most branches end by handing their value to
// store. Branches that return early leave the variable as it was. False goes back for names
// without the "var_" prefix, for the two names excluded on the first test, and for unknown ones.
bool RunVariableAction(ActionCall& c) {
  using namespace actions_variables_detail;
  const std::string& n = c.name;
  if (n.rfind("var_", 0) != 0 || n == "var_mmr" || n == "var_root") return false;
  Engine& e = Eng();
  const ScriptHosts& h = SHosts();
  const std::string& var = c.Raw(1);
  auto store = [&](const std::string& value) { SetVarValue(c.vars, var, value, false); };
  if (n == "var_date") {
    // The expanded text replaces the stored parameter in the call itself, so code that reads it
    // later sees the expanded form.
    c.p[1] = c.Expanded(2);
    int y = 0, m = 0, d = 0;
    // A text that is no date makes the question start from today.
    if (!ParseDateText(c.p[1], y, m, d)) {
      const QDate today = QDate::currentDate();
      y = today.year();
      m = today.month();
      d = today.day();
    }
    std::optional<std::string> chosen;
    if (h.askDate) {
      chosen = h.askDate(y, m, d);
    } else {
      const auto answer = platform::dialogs::Prompt(QString(), QStringLiteral("Date"),
                                                    QString::fromStdString(FormatDateYMD(y, m, d)));
      std::string normal;
      if (answer && NormalizeDateText(answer->toStdString(), normal)) chosen = normal;
    }
    // A cancelled question or an answer that is no date empties the variable, unlike Ask, which
    // falls back on the proposed value.
    store(chosen.value_or(std::string()));
  } else if (n == "var_openfile") {
    std::string filter = c.Expanded(3);
    if (TrimBlanks(filter).empty()) filter = "*.*";
    // The title and the filter are the database's texts; the chosen path is kept in the
    // database's letters, as every value of a variable, and named to the file system again
    // by the action that takes it as a path.
    const QString path = ShowOpenFileDialog(platform::codepage::Q(filter), platform::codepage::Q(c.Expanded(2)), false, QString());
    // The dialog reports cancelling with the word "cancel", which is stored as an empty text.
    store(path == "cancel" ? std::string() : PathAsText(QFile::encodeName(path).toStdString()));
  } else if (n == "var_form") {
    // Nothing is stored here: the host gets the first parameter and the whole variable store, and
    // makes the record from them.
    if (h.newRecordFromVars) h.newRecordFromVars(ParamNumber(c.Raw(2)), var, c.vars, c.Expanded(3));
  } else if (n == "var_math" || n == "var_str") {
    const int32_t formId = ParamNumber(c.Raw(2));
    if (!FormCheck(c, formId)) {
      const std::string text = FillPlaceholder(txtGetBytes(1357, 1), FormName(formId));
      if (n == "var_math") LogActionError(text);
      else ShowMessageBox(text, kMbInformation);
      return true;
    }
    // The formula is passed raw because EvalFormula decodes its character codes itself; the text
    // of "var_str" is expanded instead.
    store(n == "var_math" ? EvalFormula(c, c.Raw(3)) : c.Expanded(3));
  } else if (n == "var_mathn") {
    store(EvalFormula(c, c.Raw(2)));
  } else if (n == "var_strn") {
    store(c.Expanded(2));
  } else if (n == "var_user") {
    const std::string prompt = c.Expanded(2), value = c.Expanded(3);
    // The picker takes the value before the prompt, the reverse of Ask.
    if (c.Code(4) == "txt" && h.askTextInPicker) store(h.askTextInPicker(value, prompt));
    else store(Ask(prompt, value, c.Code(4) == "pas"));
  } else if (n == "var_list") {
    store(ShowChoicePopup(c.Expanded(2), c.Expanded(3), c.Raw(4)));
  } else if (n == "var_input_rset") {
    int32_t folder = ResolveFolderIdParam(c.Raw(2), c.vars, true);
    // A folder that does not exist is replaced by the open one.
    if (!e.neIsRootElement(folder)) folder = e.RootNow.id;
    const std::string options = Base64Decode(c.Raw(3));
    int32_t formId = ParGetNum(options, "inputrec_formid");
    // No form given is passed to the hosts as -1. The decoded options go along whole, so the hosts
    // can read further settings from them.
    if (formId == 0) formId = -1;
    if (c.Code(4) == "one") {
      const int32_t id = h.pickRecord ? h.pickRecord(folder, formId, options) : 0;
      store(id < 1 ? std::string() : std::to_string(id));
    } else {
      std::string answer = h.pickRecordText ? h.pickRecordText(folder, formId, options) : std::string();
      // The answer may run over several lines; it is stored as one, with a space for each line
      // break.
      ReplaceText(answer, "\r\n", " ", false);
      store(answer);
    }
  } else if (n == "var_rset_filter") {
    const std::string source = GetVarValue(c.vars, c.Raw(2), false, false, false);
    if (c.Raw(3).empty()) {
      // Without rules there is nothing to filter, so the text is stored as it stands and not split
      // and joined again.
      store(source);
      return true;
    }
    RuleSet ruleSet;
    RuleSetFromText(ruleSet, c.Raw(3), false);
    // Compiled once, before the loop, and then evaluated for each record; the calling record's id
    // goes in here, while the tested record is given at evaluation.
    ConditionTree tree = CompileRuleSet(ruleSet, c.record.id, {}, true, &c.vars);
    std::vector<int32_t> kept;
    // Rules that do not compile keep no record, so the variable gets an empty list rather than the
    // unfiltered one.
    if (!tree.failed) {
      for (int32_t id : IdListOrEmpty(source)) {
        if (!e.RecordVisible(id)) continue;  // a filter must not confirm hidden values
        DbRecord r;
        e.neLoadYqRec(id, r, false);
        if (EvaluateCondition(r, tree, &c.vars)) kept.push_back(id);
      }
    }
    store(IdListJoin(kept));
  } else if (n == "var_rset_input") {
    const std::vector<int32_t> ids = IdListOrEmpty(GetVarValue(c.vars, c.Raw(2), false, false, false));
    std::string caption = c.Raw(3);
    if (caption.empty()) caption = txtGetBytes(1809, 0);
    store(h.pickRecordFromList ? h.pickRecordFromList(ids, caption, c.Code(4) == "one") : std::string());
  } else if (n == "var_rset_standart") {
    const std::vector<DbRecord> kept = FilterRecordsByForm(ParamNumber(c.Raw(2)), CollectScopeRecords(c.Raw(3), c.vars, c.record));
    std::vector<int32_t> ids;
    for (const DbRecord& r : kept) ids.push_back(r.id);
    store(IdListJoin(ids));
  } else if (n == "var_query") {
    const int32_t queryId = ParamNumber(c.Raw(2));
    const int16_t index = FindQueryIndex(queryId, true);
    // The id must exist and also have a place in the table, since the index is used for the lookup
    // below. On failure the variable keeps its old value.
    if (!e.neQueryIdExists(queryId) || index < 0) {
      LogActionError("Error. Query was not found");
      return true;
    }
    const QueryDef& q = e.HeadData.queries[static_cast<size_t>(index)];
    // The folder comes from the query's own properties, not from the action's parameters.
    const int32_t folder = ResolveFolderIdParam(ParGet(q.props, "folder"), c.vars, true);
    QueryRun run;
    ExecuteQuery(folder, q.flag, q.ruleSetId, c.record.id, {}, run, &c.vars, true, true, 0);
    std::vector<int32_t> order;
    neSortRecords(run.ids, ParGet(q.props, "sort"), order, false);
    // The order is used only when it covers every id found. With 3 ids and an empty order, the ids
    // are stored as the query returned them.
    if (order.size() != run.ids.size()) {
      store(IdListJoin(run.ids));
    } else {
      store(IdListJoinOrdered(run.ids, static_cast<int32_t>(run.ids.size()), order));
    }
  } else {
    return false;
  }
  return true;
}

// Both actions run a user function's body in a variable store of its own, so its variables do not
// mix with the caller's. Arguments are bound from c.p, starting after the function id: from 1 for
// "ufunction", from 2 for "op_on_recs", where the list variable comes first.
bool RunUserFunctionAction(ActionCall& c) {
  const std::string& n = c.name;
  Engine& e = Eng();
  if (n == "ufunction") {
    const int32_t index = FindUserFunction(ParamNumber(c.Raw(1)));
    if (index < 0) {
      LogActionError("User function with ID=" + c.Raw(1) + " was not found");
      return true;
    }
    VarStore local;
    // Set before the body runs, so a function that never assigns "result" returns "0".
    SetVarValue(local, "result", "0", false);
    BindUserFunctionArgs(local, c.vars, index, 1, c.p, c.record);
    // A copy, so the run does not depend on the table entry staying in place while the body's
    // actions work.
    const std::string body = e.UserFunctionTable[static_cast<size_t>(index)].body;
    bool stop = false;
    RunActionStringFor(body, c.record, c.window, local, stop);
    c.result = GetVarValue(local, "result", false, false, true);
  } else if (n == "op_on_recs") {
    const int32_t index = FindUserFunction(ParamNumber(c.Raw(2)));
    if (index < 0) {
      LogActionError("User function with ID=" + c.Raw(2) + " was not found");
      return true;
    }
    const std::string list = GetVarValue(c.vars, c.Raw(1), false, false, false);
    // The whole list is announced before any record is touched; a refusal ends the action with no
    // record changed and no result set.
    if (!BeginRecordChange(list)) return true;
    std::vector<int32_t> ids;
    try {
      IdListSplit(list, ids);
    } catch (...) {
      // A list that cannot be split is treated as empty, dropping ids read before the error, so no
      // half of it is worked on.
      ids.clear();
    }
    const std::string body = e.UserFunctionTable[static_cast<size_t>(index)].body;
    for (int32_t id : ids) {
      if (id < 1 || !e.neIsRecordElement(id)) continue;
      DbRecord loaded;
      // each is a reference, so loaded has to live as long as the loop body uses it.
      DbRecord& each = RecordToWorkOn(id, c.record, loaded);
      VarStore local;
      // The arguments are bound against the calling record, while the body below runs on each. The
      // store is new for every record, so values do not carry over from one to the next.
      BindUserFunctionArgs(local, c.vars, index, 2, c.p, c.record);
      bool stop = false;
      RunActionStringFor(body, each, c.window, local, stop);
      e.neSaveYqRec(c.window, c.record, each);
    }
    // Reached once the loop is through, also when the list was empty or ids were skipped, so "1"
    // means the run was completed, not that records changed.
    SetVarValue(GlobalVarStore(), "SYS:result", "1", true);
    c.result = "1";
  } else {
    return false;
  }
  return true;
}

}  // namespace qen
