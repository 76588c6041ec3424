// The open database as the formula language's host: field values, records, forms,
// folders and saved queries of Eng(). Registered with RegisterEngineFormulaHost.

#include <string>
#include <vector>

#include "app/core/property_string.h"
#include "app/core/text_lookup.h"
#include "app/engine/engine_utils.h"
#include "app/engine/relations.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/formula/formula_host.h"

namespace qen {

namespace engine_formula_host {

// Answers the formula language's questions from the one open database, Eng(), and passes what the
// engine itself cannot know (printing, prompts, variables, the error mark) to the callbacks in
// Hosts() and QHosts(). The class has no data members, so each call reads the current state, and a
// callback installed after registration takes effect at the next call. A missing callback gives an
// empty or zero result, does nothing, or falls back to the FormulaHost base.
class EngineFormulaHost final : public FormulaHost {
 public:
  std::string FieldValueText(const FormulaRecord& record, int32_t fieldId, bool display) override {
    // hostRecord lets a caller evaluate against a record it already holds in memory, which avoids
    // a load and uses the values as they stand in that object. The pointer is untyped, so it must
    // point to a DbRecord. The id comparison matters because a FormulaRecord may name a different
    // record than the one attached; in that case the named record is loaded instead.
    if (record.hostRecord) {
      const auto* own = static_cast<const DbRecord*>(record.hostRecord);
      // The engine function's flag has the opposite sense to display, hence the negation here and
      // in the loaded case.
      if (own->id == record.id) return qen::FieldValueText(*own, fieldId, !display, false, std::string());
    }
    DbRecord loaded;
    Eng().neLoadYqRec(record.id, loaded, false);
    return qen::FieldValueText(loaded, fieldId, !display, false, std::string());
  }
  bool IsRecord(int32_t recordId) override { return recordId > 0 && Eng().neIsRecordElement(recordId); }
  FormulaRecord LoadRecord(int32_t recordId) override {
    FormulaRecord r;
    r.id = recordId;
    // An id that is no record still comes back in r.id, with folderId and formId left at their
    // defaults, so callers can't take a matching id as proof that the record exists.
    if (!IsRecord(recordId)) return r;
    DbRecord loaded;
    Eng().neLoadYqRec(recordId, loaded, false);
    r.folderId = loaded.folderId;
    r.formId = loaded.formId;
    return r;
  }
  int FormIndexOf(int32_t formId) override { return Eng().FindFormIndex(formId); }
  std::vector<int32_t> TextOutRunIds() override {
    return QHosts().textOutRunIds ? QHosts().textOutRunIds() : std::vector<int32_t>();
  }
  int32_t TextOutFormId() override { return QHosts().textOutFormId ? QHosts().textOutFormId() : 0; }
  std::string FormName(int32_t formId) override {
    const UserForm* f = FindUserForm(formId);
    return f ? f->name : std::string();
  }
  bool FormExists(int32_t formId) override { return Eng().neFormExists(formId); }
  bool FormHasElement(int32_t formId, int32_t elementId) override { return Eng().neFormHasElement(formId, elementId); }
  std::string ElementName(int32_t formId, int32_t elementId) override {
    const UserForm* f = FindUserForm(formId);
    // A missing form, a missing element and an element without a name all end as an empty string.
    const FormElement* el = f ? FindFormElement(*f, elementId) : nullptr;
    return el ? el->name : std::string();
  }
  std::string ElementProperty(int32_t formId, int32_t elementId, std::string_view name) override {
    const UserForm* f = FindUserForm(formId);
    const FormElement* el = f ? FindFormElement(*f, elementId) : nullptr;
    return el ? ParGet(el->props, name) : std::string();
  }
  bool RelatedGrid(int32_t formId, int32_t elementId, RelatedGridInfo& info) override {
    const UserForm* f = FindUserForm(formId);
    const FormElement* el = f ? FindFormElement(*f, elementId) : nullptr;
    // On false, info is left untouched, so callers must check the result before reading it.
    if (!el || el->kind != kElRelatedGrid) return false;
    info.linkSlot = ParGetNum(el->props, "link_id");
    info.relatedFormId = ParGetNum(el->props, "rel_rectype");
    return true;
  }
  bool IsFolder(int32_t folderId) override { return folderId > 0 && Eng().neIsRootElement(folderId); }
  std::string FolderName(int32_t folderId) override {
    if (!IsFolder(folderId)) return std::string();
    RootRecord folder;
    Eng().neLoadRoot(folderId, folder, true, false);
    return folder.name;
  }
  SharedIdList FolderRecordIds(int32_t folderId) override {
    if (!IsFolder(folderId)) return {};
    RootRecord folder;
    Eng().neLoadRoot(folderId, folder, false, false);
    return folder.recordIds;
  }
  int32_t RecordPositionInFolder(int32_t folderId, int32_t recordId) override {
    // -1 here means that folderId is not a folder; otherwise the result is whatever
    // FindRecordInFolder reports.
    if (!IsFolder(folderId)) return -1;
    RootRecord folder;
    Eng().neLoadRoot(folderId, folder, false, false);
    return FindRecordInFolder(recordId, folder);
  }
  bool QueryExists(int32_t queryId) override { return Eng().neQueryIdExists(queryId); }
  std::vector<int32_t> RunQuery(int32_t queryId, const FormulaRecord& record, const std::string& p1,
                                const std::string& p2, const FormulaVariables* variables) override {
    std::vector<int32_t> ids;
    std::vector<std::string> answers;
    // Both answers are passed as soon as one is set, so that each keeps its position: p1 empty and
    // p2 "x" gives {"", "x"}. With both empty the list stays empty.
    if (!p1.empty() || !p2.empty()) answers = {p1, p2};
    // The records the query shows: one per value of its distinct field when it has one.
    RunFolderQuery(queryId, answers, ids, record.id, variables, true, false, true);
    return ids;
  }
  int FormCount() override { return Eng().HeadData.formCount; }
  int32_t FormIdAt(int index) override {
    // Indexes count from 0 while forms start at slot 1 of FormTable, so index 0 reads slot 1 and,
    // with three forms, index 2 reads slot 3. Index 3 or a negative index gives 0.
    return index >= 0 && index < Eng().HeadData.formCount && index < kMaxForms ? Eng().FormTable[static_cast<size_t>(index) + 1].id : 0;
  }
  std::vector<std::pair<int32_t, std::string>> Queries() override {
    std::vector<std::pair<int32_t, std::string>> list;
    const DatabaseHead& h = Eng().HeadData;
    // The loop stops at the smaller of the stored count and the slot limit, so a count above
    // kQuerySlots can't run past the slots.
    for (int i = 0; i < h.queryCount && i < kQuerySlots; ++i)
      list.emplace_back(h.queries[static_cast<size_t>(i)].id, h.queries[static_cast<size_t>(i)].name);
    return list;
  }
  int32_t FormHostRecordId() override {
    const FormHostWindow* window = ActiveFormHost();
    // The window is tested before it is used; without a live one the answer is -1.
    return FormHostAlive(window) ? window->FormRecordId() : -1;
  }
  std::string VariableValue(const FormulaVariables* variables, std::string_view key, bool datesAsNumbers) override {
    return Hosts().variableValue ? Hosts().variableValue(variables, std::string(key), datesAsNumbers) : std::string();
  }
  std::vector<int32_t> PrintJobIds() override {
    return Hosts().printJobIds ? Hosts().printJobIds() : std::vector<int32_t>();
  }
  void PrintGroupRange(int32_t& first, int32_t& last) override {
    if (Hosts().printGroupRange) Hosts().printGroupRange(first, last);
    else FormulaHost::PrintGroupRange(first, last);
  }
  int32_t PrintFormId() override { return Hosts().printFormId ? Hosts().printFormId() : FormulaHost::PrintFormId(); }
  std::vector<int32_t> RelatedIds(const FormulaRecord& record, int32_t relatedFormId, int32_t linkSlot) override {
    if (record.hostRecord) {
      const auto* own = static_cast<const DbRecord*>(record.hostRecord);
      // As in FieldValueText, the attached record is used only when its id matches; otherwise the
      // id must pass IsRecord before anything is loaded.
      if (own->id == record.id) return neGetRelatedIds(*own, relatedFormId, linkSlot, false);
    }
    if (!IsRecord(record.id)) return {};
    DbRecord loaded;
    Eng().neLoadYqRec(record.id, loaded, false);
    return neGetRelatedIds(loaded, relatedFormId, linkSlot, false);
  }
  int32_t FieldIdByName(int formIndex, std::string_view name) override {
    const Engine& e = Eng();
    // Uses the same shift by one as FormIdAt, but also checks the real table size, since slot
    // formIndex + 1 must exist. A table of 4 entries accepts formIndex 2 at most.
    if (formIndex < 0 || formIndex >= e.HeadData.formCount || formIndex + 1 >= static_cast<int>(e.FormTable.size())) return -1;
    return neFieldIdByName(e.FormTable[static_cast<size_t>(formIndex) + 1], name);
  }
  bool AskText(const std::string& prompt, const std::string& defaultText, std::string& answer) override {
    if (!Hosts().askFormulaText) return false;
    const std::optional<std::string> given = Hosts().askFormulaText(prompt, defaultText);
    // No value means no answer was given, and answer keeps its old content. An empty string is
    // still an answer and returns true.
    if (!given) return false;
    answer = *given;
    return true;
  }
  bool ErrorIndicatorVisible() override {
    // The callback's view wins when there is one; otherwise this reads the state that
    // SetErrorIndicator stored in the base.
    return Hosts().formulaErrorShown ? Hosts().formulaErrorShown() : FormulaHost::ErrorIndicatorVisible();
  }
  void SetErrorIndicator(bool visible, const std::string& text) override {
    // The default indicator keeps the state for a program without a main window.
    FormulaHost::SetErrorIndicator(visible, text);
    if (Hosts().setFormulaError) Hosts().setFormulaError(visible, text);
  }
  void ShowHelpTopic(const std::string& page) override {
    if (Hosts().showHelpTopic) Hosts().showHelpTopic(page);
  }
  std::string RecordTitle(int32_t recordId) override {
    return QHosts().recordTitle ? QHosts().recordTitle(recordId) : std::string();
  }
};

}  // namespace engine_formula_host

void RegisterEngineFormulaHost() {
  // Created on the first call and kept until the program ends, so the pointer handed to
  // SetFormulaHost stays valid. Calling again registers the same object.
  static engine_formula_host::EngineFormulaHost host;
  SetFormulaHost(&host);
}

}  // namespace qen
