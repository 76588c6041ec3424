// An in-memory database for the formula tests: records with field texts and formula
// fields, folders, queries, related-records grids, variables, a print job and a text
// output run, and scripted answers to number questions.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/text_helpers.h"
#include "app/formula/compiler.h"
#include "app/formula/evaluator.h"
#include "app/formula/formula_host.h"
#include "app/formula/text_hashes.h"

namespace qen::formula_test {

// Loads the program's texts and the function table of the repository once.
void LoadFormulaData();

// Compiles or fails the test.
CompiledFormula MustCompile(const std::string& text);

// Tests fill the public maps and lists directly and read back what the formula code reported. The
// constructor makes the object the process-wide formula host and the destructor leaves none, so
// only one may live at a time, and it must outlive whatever evaluates formulas through it.
class MemoryHost : public FormulaHost {
 public:
  // A field id found in both maps counts as a formula field, since FieldValueText looks at
  // formulas first.
  struct Record {
    int32_t folder = 0;
    int32_t form = 0;
    std::map<int32_t, std::string> fields;
    std::map<int32_t, CompiledFormula> formulas;
  };

  // The error flag, the batch flag and the evaluator's state are global, so they are reset here
  // and again in the destructor to keep one test from influencing the next.
  MemoryHost() {
    SetFormulaHost(this);
    FormulaErrorFlag = false;
    ResetEvaluatorState();
    FormulaBatchFlag = false;
    SetErrorIndicator(false, "");
  }
  ~MemoryHost() override {
    SetFormulaHost(nullptr);
    FormulaErrorFlag = false;
    FormulaBatchFlag = false;
    ResetEvaluatorState();
  }

  std::map<int32_t, Record> records;
  std::map<int32_t, std::pair<std::string, std::vector<int32_t>>> folders;
  std::map<int32_t, std::vector<int32_t>> queries;
  std::map<int32_t, std::string> queryNames;
  std::map<std::pair<int32_t, int32_t>, RelatedGridInfo> grids;  // (form, element)
  std::map<int32_t, std::vector<int32_t>> related;                 // record → related ids
  std::map<int32_t, std::string> formNames;                        // form id → name
  std::map<std::pair<int32_t, int32_t>, std::string> elements;     // (form, element) → name
  std::map<std::string, std::string> variables;                    // 13-digit key → value
  std::vector<int32_t> printIds;
  // Until a test sets a group, the range is 0 to -1, with the first position above the last.
  int32_t printForm = 0, groupFirst = 0, groupLast = -1;
  std::vector<int32_t> textOutIds;
  int32_t textOutForm = 0;
  std::deque<std::optional<std::string>> answers;  // nullopt: the user cancels
  std::vector<std::string> questions;
  std::vector<std::string> shownErrors;
  std::map<int32_t, int> evaluations;  // field id → how often its formula ran
  int32_t onScreen = -1;
  bool indicator = false;
  std::string indicatorText;
  std::vector<std::string> queryParams;

  // Stores under the hashed key because VariableValue is asked by key, not by name. The hash
  // ignores case, so "total" and "TOTAL" both set the entry 4952271109320.
  void SetVariable(const std::string& name, const std::string& value) { variables[ccHashText13(name)] = value; }

  // An unknown record or field gives an empty text. A formula field is taken from the evaluator's
  // cache if it is there and is computed otherwise; other fields return their stored text.
  std::string FieldValueText(const FormulaRecord& record, int32_t fieldId, bool) override {
    auto r = records.find(record.id);
    if (r == records.end()) return {};
    auto f = r->second.formulas.find(fieldId);
    if (f != r->second.formulas.end()) {
      double v = 0;
      bool isDate = false;
      // Returning before the counter is raised lets a test see from evaluations whether a value
      // was computed again or reused.
      if (FindCachedFormulaValue(record.id, fieldId, v, isDate)) return NumberText(v);
      ++evaluations[fieldId];
      return ccEvalForRecordNoContext(record, fieldId, f->second);
    }
    auto t = r->second.fields.find(fieldId);
    return t == r->second.fields.end() ? std::string() : t->second;
  }
  bool IsRecord(int32_t id) override { return records.count(id) > 0; }
  // An unknown id still gives a record with that id, but its folder and form keep their defaults;
  // IsRecord tells the two cases apart.
  FormulaRecord LoadRecord(int32_t id) override {
    FormulaRecord r;
    r.id = id;
    auto it = records.find(id);
    if (it != records.end()) {
      r.folderId = it->second.folder;
      r.formId = it->second.form;
    }
    return r;
  }
  // The index is the form's place in ascending id order. With forms 5 and 9, form 9 has index 1,
  // and FormIdAt(1) gives 9 back. Adding a form with a lower id shifts the indexes.
  int FormIndexOf(int32_t formId) override {
    int i = 0;
    for (auto& [id, name] : formNames) {
      if (id == formId) return i;
      ++i;
    }
    return -1;
  }
  // The count is checked first because operator[] would add an empty name for an unknown id, and
  // FormExists and FormCount would then see a form no test defined.
  std::string FormName(int32_t formId) override { return formNames.count(formId) ? formNames[formId] : ""; }
  bool FormExists(int32_t formId) override { return formNames.count(formId) > 0; }
  bool FormHasElement(int32_t formId, int32_t el) override { return elements.count({formId, el}) > 0; }
  std::string ElementName(int32_t formId, int32_t el) override {
    auto it = elements.find({formId, el});
    return it == elements.end() ? "" : it->second;
  }
  // Only the related form's id of a grid is known here; other properties read as empty.
  std::string ElementProperty(int32_t formId, int32_t el, std::string_view name) override {
    auto g = grids.find({formId, el});
    if (g != grids.end() && name == "rel_rectype") return std::to_string(g->second.relatedFormId);
    return {};
  }
  // Leaves info untouched when the element is no grid.
  bool RelatedGrid(int32_t formId, int32_t el, RelatedGridInfo& info) override {
    auto g = grids.find({formId, el});
    if (g == grids.end()) return false;
    info = g->second;
    return true;
  }
  // The list depends on the record alone; form and element are ignored.
  std::vector<int32_t> RelatedIds(const FormulaRecord& record, int32_t, int32_t) override { return related[record.id]; }
  bool IsFolder(int32_t id) override { return folders.count(id) > 0; }
  std::string FolderName(int32_t id) override { return folders.count(id) ? folders[id].first : ""; }
  SharedIdList FolderRecordIds(int32_t id) override { return folders.count(id) ? folders[id].second : std::vector<int32_t>{}; }
  bool QueryExists(int32_t id) override { return queries.count(id) > 0; }
  std::vector<int32_t> RunQuery(int32_t id, const FormulaRecord&, const std::string& p1, const std::string& p2,
                                const FormulaVariables*) override {
    // Holds the parameters of the latest query only.
    queryParams = {p1, p2};
    return queries[id];
  }
  std::string VariableValue(const FormulaVariables*, std::string_view key, bool) override {
    auto it = variables.find(std::string(key));
    return it == variables.end() ? "" : it->second;
  }
  std::vector<int32_t> PrintJobIds() override { return printIds; }
  void PrintGroupRange(int32_t& first, int32_t& last) override {
    first = groupFirst;
    last = groupLast;
  }
  int32_t PrintFormId() override { return printForm; }
  std::vector<int32_t> TextOutRunIds() override { return textOutIds; }
  int32_t TextOutFormId() override { return textOutForm; }
  // Each prompt is recorded, also when the answer is a cancel. With answers {"5", nullopt} the
  // first call gives "5", the second takes the nullopt and returns false, and a third returns
  // false because nothing is left. The answer text is not touched on a cancel.
  bool AskText(const std::string& prompt, const std::string&, std::string& answer) override {
    questions.push_back(prompt);
    // The test for an empty queue must come first, as front() needs an element.
    if (answers.empty() || !answers.front()) {
      if (!answers.empty()) answers.pop_front();
      return false;
    }
    answer = *answers.front();
    answers.pop_front();
    return true;
  }
  int32_t FormHostRecordId() override { return onScreen; }
  bool ErrorIndicatorVisible() override { return indicator; }
  void SetErrorIndicator(bool visible, const std::string& text) override {
    indicator = visible;
    indicatorText = text;
  }
  void ShowFormulaError(const std::string& message) override { shownErrors.push_back(message); }
  // Days are counted from 1899-12-30. A fixed day keeps the results of date formulas the same on
  // every run.
  double Today() override { return 45352; }  // 2024-03-01
  // A constant, so that results built on it can be compared exactly.
  double RandomFraction() override { return 0.25; }
  int FormCount() override { return static_cast<int>(formNames.size()); }
  int32_t FormIdAt(int index) override {
    int i = 0;
    for (auto& [id, name] : formNames) {
      // Compares before counting on, so index 0 is the form with the lowest id. An index past the
      // end falls through to 0.
      if (i++ == index) return id;
    }
    return 0;
  }
  // Case does not matter. If two elements of the form share a name, the lower element id wins,
  // because the map is ordered by form and then element.
  int32_t FieldIdByName(int formIndex, std::string_view name) override {
    const int32_t form = FormIdAt(formIndex);
    for (auto& [key, n] : elements) {
      if (key.first == form && LowerText(n) == LowerText(name)) return key.second;
    }
    return -1;
  }
  std::vector<std::pair<int32_t, std::string>> Queries() override {
    // The list comes from queryNames, while QueryExists and RunQuery use queries. A query to be
    // both listed and run needs an entry in each.
    std::vector<std::pair<int32_t, std::string>> out(queryNames.begin(), queryNames.end());
    return out;
  }
  std::string RecordTitle(int32_t id) override { return "Record " + std::to_string(id); }
  // Positions count from 0 in the folder's own order, and -1 means the record is not in it.
  int32_t RecordPositionInFolder(int32_t folder, int32_t id) override {
    auto& ids = folders[folder].second;
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id) return static_cast<int32_t>(i);
    }
    return -1;
  }
};

}  // namespace qen::formula_test
