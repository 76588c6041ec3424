// What the formula language asks of the open database, the scripts, the print job and the
// user interface. The engine and the other subsystems register an implementation with
// SetFormulaHost; until then (and in tests that need no database) the default host
// answers as an empty database would: no records, no folders, no variables, no question
// answered.
//
// Every call comes from the user-interface thread during an evaluation. A host must not
// evaluate formulas of its own inside these calls other than through ccEvalForRecord
// (which keeps the cycle stack), and must not open windows while the evaluator is inside
// a paint.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/shared_id_list.h"

namespace qen {

// The record a formula is evaluated for. hostRecord lets the host find its own record
// object again (for instance the unsaved record on screen); the formula code never reads it.
struct FormulaRecord {
  int32_t id = 0;
  int32_t folderId = 0;
  int32_t formId = 0;
  const void* hostRecord = nullptr;
};

// The local variables of a running script or action. Subsystems that keep variables
// derive from it; the host resolves names and keys through it.
class FormulaVariables {
 public:
  virtual ~FormulaVariables() = default;
  // A copy of its own, for a window that goes on reading the variables after the script
  // that handed them over has ended.
  virtual std::unique_ptr<FormulaVariables> Clone() const = 0;
};

// A related-records grid element of a form.
struct RelatedGridInfo {
  int32_t linkSlot = 0;
  int32_t relatedFormId = 0;
};

class FormulaHost {
 public:
  virtual ~FormulaHost() = default;

  // Records and fields.
  // FieldValueText of a field of the record; calculation form when display is false.
  virtual std::string FieldValueText(const FormulaRecord& record, int32_t fieldId, bool display);
  virtual bool IsRecord(int32_t recordId);
  // The record with its form (neLoadYqRec); a missing record comes back with form id 0.
  virtual FormulaRecord LoadRecord(int32_t recordId);
  // Index of the form in the form table (frFindForm), −1 when not found.
  virtual int FormIndexOf(int32_t formId);
  virtual std::string FormName(int32_t formId);
  virtual bool FormExists(int32_t formId);
  virtual bool FormHasElement(int32_t formId, int32_t elementId);
  virtual std::string ElementName(int32_t formId, int32_t elementId);
  // A property of a form element (ParGet of its property string); "" when absent.
  virtual std::string ElementProperty(int32_t formId, int32_t elementId, std::string_view name);
  // Element kind 9 (a related-records grid) of the form; false for anything else.
  virtual bool RelatedGrid(int32_t formId, int32_t elementId, RelatedGridInfo& info);
  // neGetRelatedIds: records of the related form linked to the record through the slot.
  virtual std::vector<int32_t> RelatedIds(const FormulaRecord& record, int32_t relatedFormId, int32_t linkSlot);
  // Dependency tracking of field reads (NoteFieldRead).
  virtual void NoteFieldRead(int32_t elementId);

  // Folders.
  virtual bool IsFolder(int32_t folderId);
  virtual std::string FolderName(int32_t folderId);
  // The folder's list itself, shared with the folder as the engine holds it.
  virtual SharedIdList FolderRecordIds(int32_t folderId);

  // Queries: whether the id exists, and the ids it finds for the record (mode 2, the
  // query's own folder, sub-folder flag, rule set and distinct setting; p1 and p2 as the
  // first two parameters).
  virtual bool QueryExists(int32_t queryId);
  virtual std::vector<int32_t> RunQuery(int32_t queryId, const FormulaRecord& record, const std::string& p1,
                                        const std::string& p2, const FormulaVariables* variables);

  // Variables: GetVarValue by key (system variables, global store, then the given store).
  virtual std::string VariableValue(const FormulaVariables* variables, std::string_view key, bool datesAsNumbers);

  // Running print job and text output.
  virtual std::vector<int32_t> PrintJobIds();
  // First and last index in PrintJobIds of the group being printed.
  virtual void PrintGroupRange(int32_t& first, int32_t& last);
  // "formid" of the template being printed.
  virtual int32_t PrintFormId();
  virtual std::vector<int32_t> TextOutRunIds();
  virtual int32_t TextOutFormId();

  // The user interface.
  // Asks for a number text; false when the user cancelled.
  virtual bool AskText(const std::string& prompt, const std::string& defaultText, std::string& answer);
  // Record id shown by the active form host window; −1 when none is active.
  virtual int32_t FormHostRecordId();
  // The main window's formula-error indicator.
  virtual bool ErrorIndicatorVisible();
  virtual void SetErrorIndicator(bool visible, const std::string& text);
  // Shows an error in a warning box.
  virtual void ShowFormulaError(const std::string& message);
  // Opens a page of the program's help ("fe.htm"); the default host has no help.
  virtual void ShowHelpTopic(const std::string& page);

  // Today's date as a date number, and a uniform fraction in [0, 1).
  virtual double Today();
  virtual double RandomFraction();

  // Lookups of the formula editor's text conversion.
  virtual int FormCount();
  virtual int32_t FormIdAt(int index);  // 0-based slot of the form table
  virtual int32_t FieldIdByName(int formIndex, std::string_view name);  // GetFieldIdByName
  virtual std::vector<std::pair<int32_t, std::string>> Queries();   // id and name
  virtual std::string RecordTitle(int32_t recordId);
  virtual int32_t RecordPositionInFolder(int32_t folderId, int32_t recordId);  // 0-based, −1
};

FormulaHost& GetFormulaHost();
// Registers the host; nullptr goes back to the default host. The caller keeps ownership.
void SetFormulaHost(FormulaHost* host);

}  // namespace qen
