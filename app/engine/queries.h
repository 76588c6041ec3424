// Field values, rule sets, conditions, queries and record sorting of the open database.
//
// Field values: every field of a record is kept as text under its element id; the
// element says what the text means (FieldValueKind) and FieldValueText turns it into what
// grids, sorting, queries and formulas see. Rule sets are lists of conditions stored as
// RuleSetText; CompileRuleSet turns one into a ConditionTree that EvaluateCondition tests
// against records and that ExecuteQuery hands (in part) to the store. All of it runs on
// the user-interface thread against Eng().
//
// Texts from files (rule-set texts, sort texts, formula values) are bounded on reading:
// a damaged text gives an empty or refused result with a message, never an overflow.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"
#include "app/formula/compiled_formula.h"

namespace qen {

class FormulaVariables;

// The value text of a related-records element (relations.h).
std::string neBuildRelationTable(const DbRecord& record, int32_t relatedFormId, const std::string& sheet,
                                 bool listOnly, int32_t displayField, int32_t slot, bool asNumber);

// ---- Upward calls of this part of the engine (windows, table sheets, text output).
// Empty entries: the step is skipped (see each caller).
struct QueryHosts {
  // frRecordTitle(record id).
  std::function<std::string(int32_t recordId)> recordTitle;
  // Index (from 1) of the form's icon in the main window's list; absent: "1".
  std::function<int32_t(int32_t formId)> formIconIndex;
  // The text the last search found in the record (search window results).
  std::function<std::string(int32_t recordId)> searchResultText;
  // ApplyTextFormat(text, format).
  std::function<std::string(const std::string& text, const std::string& format)> applyTextFormat;
  // neBuildRelationTable(record, related form, table settings, list only, display field,
  // slot, display option); the engine's own relation table unless replaced.
  std::function<std::string(const DbRecord& record, int32_t relatedForm, const std::string& settings, bool listOnly,
                            int32_t displayField, int32_t slot, bool asNumber)>
      buildRelationTable = neBuildRelationTable;
  // ExpandTextFormula(text, record id): bracketed references of a text formula filled in.
  std::function<std::string(const std::string& text, int32_t recordId)> expandTextFormula;
  // The records of the text-output run in progress (ids in order, form of the first).
  std::function<std::vector<int32_t>()> textOutRunIds;
  std::function<int32_t()> textOutFormId;
  // A question for a rule set; nullopt-like false when cancelled. Absent: a plain prompt.
  std::function<bool(const std::string& title, std::string& answer)> askQuestion;
  // EditRule(rule in/out, form index, edit flag): false when cancelled.
  std::function<bool(Rule& rule, int32_t formIndex, bool edit)> editRule;
  // Before a query runs: the query-results button bar is cleared, or set to the query's
  // own bar when it shows one.
  std::function<void(const QueryDef& query)> setQueryButtonBar;
  // Shows the results of RunQuery (the results list, caption, current record).
  std::function<void(const QueryDef& query, const std::vector<int32_t>& ids, int32_t windowType, bool show)>
      showQueryResults;
  // After the results are shown: the print window for the current record
  // (PrintRecordDialog), the wizard of a kind, the first record shown in the main window
  // (switching the folder view to its folder or not), an action string run for the
  // context record.
  std::function<void(const FormulaVariables* variables)> printRecordDialog;
  std::function<void(int32_t kind)> showWizard;
  std::function<void(int32_t recordId, bool switchFolder)> showFirstRecord;
  std::function<void(const std::string& action, int32_t contextRecord, const FormulaVariables* variables)>
      runActionFor;
  // The main window's current folder (the fall-back folder of a query).
  std::function<int32_t()> currentFolder;
  // ResolveFolderIdParam(value, variables).
  std::function<int32_t(const std::string& value, const FormulaVariables* variables)> resolveFolderParam;
};
QueryHosts& QHosts();

// ---- Formula values
bool neIsFormulaValue(const std::string& text);
std::string neMakeFormulaValue(const std::string& source, const CompiledFormula& compiled);
std::string neGetFormulaSource(const std::string& text);
CompiledFormula neGetCompiledFormula(const std::string& text);
void neAddFormQuery(DatabaseHead& head, int16_t slot, int32_t formId);

// ---- Field value kinds and texts
enum FieldValueKind : int16_t {
  kValueNone = 0,
  kValueText = 1,
  kValueDate = 3,
  kValueImage = 4,
  kValueRecordLink = 5,
  kValueFlag = 6,
  kValueTime = 7,
  kValueNumber = 8,
  kValueRelated = 9,
  kValueFormula = 109,
};

// The element with that id on the form, nullptr when absent.
const FormElement* FindFormElement(const UserForm& form, int32_t elementId);
// The form with that id in the forms table, nullptr when absent.
const UserForm* FindUserForm(int32_t formId);

int16_t GetFieldValueKind(const UserForm& form, int32_t fieldId, bool follow);
// The kind of value the element holds (GetFieldValueKind of an element in hand).
int16_t ElementValueKind(const UserForm& form, const FormElement& element, bool follow);
// The kind of display format a value of that kind takes (1 text, 2 number, 3 date, 4 time,
// 5 yes/no), 100 for a value that has none (pictures, links, related records).
int16_t DisplayFormatKind(int16_t valueKind);
void NormalizeFieldValue(const UserForm& form, int32_t fieldId, std::string& value);
// The value as a field of that kind stores it (NormalizeFieldValue with the kind known).
void NormalizeValueOfKind(int16_t kind, std::string& value);
int16_t ValueKindsDiffer(int16_t a, int16_t b);
int16_t FindFieldIndex(const DbRecord& record, int32_t fieldId);
std::string GetRecordField(const DbRecord& record, int32_t fieldId);
void NoteFieldRead(const DbRecord& record, int32_t fieldId);
std::string FieldValueText(const DbRecord& record, int32_t fieldId, bool asNumber, bool unformatted,
                           const std::string& tableSettings);

// Whether record titles and the captions of object dialogs show the program's internal ids:
// a program-wide switch, off by default, turned by the form designer's "show ids" option.
bool& ShowObjectIds();
// What follows a title or caption of the object with that id: " ID:" and the id while ids
// are shown, "" otherwise.
std::string ObjectIdSuffix(int32_t id);

// The record's display title: the text of its form's main field, with the record's id
// while ids are shown; "" without a form.
std::string RecordTitle(const DbRecord& record);
// The title of the record with that id (loaded); "" for ids below 1.
std::string RecordTitleById(int32_t recordId);

// Empties the guard of FieldValueText against record links that show themselves.
void ClearFieldTextGuard();

// Set by table sheets around the computation of one cell.
struct FieldReadTrackingState {
  bool on = false;
  int32_t recordId = 0;
  int32_t fieldId = 0;
  std::string dependencies;
};
FieldReadTrackingState& FieldReadTracking();

// Registers the open database as the formula language's host (field values, records,
// folders, forms and queries of Eng()).
void RegisterEngineFormulaHost();

// ---- Rule sets
void ClearRuleSets();
int16_t FindRuleSetIndex(int32_t id);
void InitRuleSet(RuleSet& ruleSet, int32_t formId, int32_t id);
void InitRuleSetAt(int32_t index, int32_t formId);
int32_t AddRuleSet(int32_t formId);
void DeleteRuleSetById(int32_t id);
bool InsertRule(RuleSet& ruleSet, bool edit, int32_t templateIndex, int32_t& position, bool noEdit);
bool DeleteRule(RuleSet& ruleSet, int32_t index);
std::string RuleSetToText(const RuleSet& ruleSet);
// Reads either layout. False (and an empty rule set, with the reason in *error when
// given) for a text that is damaged: more rules than a rule set holds, fewer fields than
// its rule count announces, nesting too deep.
bool RuleSetFromText(RuleSet& ruleSet, const std::string& text, bool nested, std::string* error = nullptr);
// False when the nested rule sets would give more rules than a rule set holds.
bool ConvertOldRules(RuleSet& ruleSet, bool orMode, bool nested, int depth = 0);
std::string RuleToText(int32_t formId, const Rule& rule);
std::string OperatorText(int16_t code);
std::string OperandText(int32_t formId, const std::string& operand);
std::string MakeIndentText(int32_t level, int32_t count, const std::string& marker);
// The readable text of a whole rule set: its form, its conditions, brackets and joins.
std::string DescribeRuleSet(const RuleSet& ruleSet);

// ---- Conditions
constexpr int kMaxConditionGroups = 26;

struct ConditionEntry {
  std::array<int32_t, 2> fieldId{};
  std::array<std::string, 2> text;
  std::array<CompiledFormula, 2> formula{};
  std::array<int16_t, 2> derived{};
  std::array<int16_t, 2> kind{};  // 0 none, 1 number, 2 text, 3 formula, 4 field, 5 text formula
  int16_t compareMode = 2;        // 1 numeric, 2 text
  int16_t op = 0;
  int16_t subGroup = 0;
  std::string props;
  int16_t alwaysTrue = 0;
  int16_t alwaysFalse = 0;
  int16_t bracket = 0;
  int16_t storeReady = 0;
  int16_t date = 0;
};

struct ConditionGroup {
  int16_t mode = 0;  // 0 AND, 1 OR
  std::vector<ConditionEntry> entries;
};

struct ConditionTree {
  int16_t formIndex = -1;
  int32_t groupCount = 0;
  std::vector<ConditionGroup> groups;
  bool failed = false;
  bool questionAsked = false;  // the compilation asked the user something
};

// Whether the rules' brackets pair up: 0 there are no rules to pair (one rule or none),
// 1 they balance, 2 they do not. CheckRuleBrackets gives the status line that says so.
int RuleBracketState(const RuleSet& ruleSet);
std::string CheckRuleBrackets(const RuleSet& ruleSet, bool& ok);
ConditionTree CompileRuleSet(const RuleSet& ruleSet, int32_t contextRecord, const std::vector<std::string>& answers,
                             bool ask, const FormulaVariables* variables);
bool EvaluateCondition(const DbRecord& record, ConditionTree& tree, const FormulaVariables* variables);
void FoldConditionGroups(ConditionTree& tree);
int16_t IsDerivedField(int32_t formIndex, int32_t fieldId);
// Whether testing the rule set (compiled without asking) needs nothing above the engine:
// every rule compares stored fields that are not derived and constants without variables,
// text formulas or formulas. Anything else calls into the scripts, the formula functions
// of the program or another record, which a tool linked without them must leave to one
// that has them. The forms must be loaded.
bool RuleSetNeedsEngineAlone(const RuleSet& ruleSet);
int16_t FieldCompareKind(int32_t formIndex, int32_t fieldId);
int16_t TextCompareKind(const std::string& text);

// ---- Query execution
constexpr int32_t kMaxQueryResults = 200000;
// The result limit in force (kMaxQueryResults; tests lower it).
int32_t& QueryResultLimit();

struct QueryRun {
  std::vector<int32_t> ids;
  bool usedStore = false;   // the store narrowed the candidates
  bool truncated = false;   // the result limit was reached
  bool questionAsked = false;
};

bool ExecuteQuery(int32_t folderId, bool withSubFolders, int32_t ruleSetId, int32_t contextRecord,
                  const std::vector<std::string>& answers, QueryRun& result, const FormulaVariables* variables,
                  bool silent, bool ask, int32_t distinctField);
bool IsDuplicateValue(std::string& distinctText, const DbRecord& record, int32_t fieldId);
std::string BuildStoreQueryText(const ConditionTree& tree, const std::string& folderIds, int32_t formId);
// Stops the query that is running (checked after each record).
void StopQuery();

// ---- Sort specs and sorting
struct SortSpec {
  int32_t formId = 0;
  int16_t keyCount = 0;
  std::array<int32_t, 6> fields{};
  std::array<bool, 6> descending{};
};
SortSpec neParseSortSpec(const std::string& text);
std::string neFormatSortSpec(const SortSpec& sortSpec);
// The order of positions; usedStore tells whether the store sorted. False (with a message
// to the user) when the list is longer than the sort takes, 200,000 records: the order then
// keeps the list as it is. True otherwise, also when there was nothing to sort by.
bool neSortRecords(const std::vector<int32_t>& ids, const std::string& sortText, std::vector<int32_t>& order,
                   bool progress, bool* usedStore = nullptr);
std::string StoreSortText(const SortSpec& sortSpec);

// ---- Query definitions
int16_t FindQueryIndex(int32_t queryId, bool notFoundFlag);
void ValidateQuery(int16_t queryIndex);
void FixRuleSetFields(int16_t ruleSetIndex);
int32_t RunQuery(int32_t queryId, int32_t contextRecord, const FormulaVariables* variables, bool forceWindow);
int32_t RunQueryDefault(int32_t queryId, int32_t contextRecord);
// Collects a query's records without showing them: by its folder and conditions, and with
// `distinct` by its distinct field too (as the formula functions over a query count them);
// neither sorted nor cut.
bool RunFolderQuery(int32_t queryId, const std::vector<std::string>& answers, std::vector<int32_t>& ids,
                    int32_t contextRecord, const FormulaVariables* variables, bool silent, bool ask,
                    bool distinct = false);
void DeleteQueryAt(int16_t index);

}  // namespace qen
