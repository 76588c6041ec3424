// Setting field values and carrying a change to everything that shows it.
//
// Every change of a record's field (typed into a form, set by an action or a script,
// imported, or made by the engine) goes through SetFieldValue: it asks for the right to
// change the record, stores the text in the record's sorted field arrays, marks the record
// changed and propagates the change: grid rows of the main window, the record bar, the
// formula elements that read the field and the elements whose rules depend on others.
// While a script runs, propagation is queued per record and applied by FlushFieldChanges.
//
// The windows that show a record in a user form implement FormHostWindow; the engine only
// talks to them through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen {

// What the engine needs of a window that shows a record in its user form (the main
// window's form area, a record window). Constructing one registers it as alive;
// destroying it unregisters it (and drops it as the active host), so that a queue
// collected for a closed window is never applied to it.
class FormHostWindow {
 public:
  FormHostWindow();
  virtual ~FormHostWindow();
  FormHostWindow(const FormHostWindow&) = delete;
  FormHostWindow& operator=(const FormHostWindow&) = delete;

  // The id of the record shown (FormRecordID); -1 when none.
  virtual int32_t FormRecordId() const = 0;
  // The index of the form shown (FormFormI); -1 when none.
  virtual int32_t FormFormIndex() const = 0;
  // Shows the element's value for the record again (frShowElValue).
  virtual void ShowElementValue(const DbRecord& record, int32_t elementId) = 0;
  // Re-applies every element's visibility and edit state (frSetElVisible, frSetElEditable).
  virtual void ReapplyElementAccess(const DbRecord& record) = 0;
  // Refills the related-records grids for the record (RefreshRelGrids).
  virtual void RefreshRelGrids(const DbRecord& record) = 0;
  // Re-applies the record-level edit rights (frApplyEditRights).
  virtual void ApplyEditRights() = 0;
  // The record the window shows, when the window holds a copy of its own (a record window
  // buffer); nullptr for a window that shows the engine's RecordNow.
  virtual DbRecord* WindowRecord() { return nullptr; }
  // The window's record was replaced by the record as another copy of the program saved it:
  // the window shows it again, with its edit rights (nothing while hidden). The element
  // `typedElementId` (when not 0) keeps what its control shows: the user is typing there.
  virtual void ShowReplacedRecord(int32_t typedElementId = 0) { (void)typedElementId; }
  // The title of the record shown may read otherwise now (its form's main field changed):
  // a window that names the record in its caption names it anew.
  virtual void RecordTitleChanged() {}
};

// The form host that showed a form last (set by the form host when it shows a form, and
// by a record window while it shows a record); nullptr when none.
FormHostWindow*& ActiveFormHost();
// Whether the window is still alive (constructed and not yet destroyed).
bool FormHostAlive(const FormHostWindow* window);

// Storing. Index: 0 or more = the position of an existing field; -1 = not stored yet;
// -2 = look the position up first. An empty value is never added as a new field, but an
// existing field set to "" keeps its place.
void StoreFieldValue(DbRecord& record, int32_t fieldId, const std::string& value, int16_t& index);
void StoreFieldValue(DbRecord& record, int32_t fieldId, const std::string& value);
void StoreFieldValue(DbRecord& record, int32_t fieldId, std::string&& value);

// Stores the value after asking for the right to change the record; true when stored or
// already equal, false when refused (nothing stored, the message shown).
bool SetFieldValue(DbRecord& record, int32_t fieldId, const std::string& value, bool noPropagation = false);

void PropagateFieldChange(FormHostWindow* window, const DbRecord& record, int32_t fieldId, bool inner);
void FlushFieldChanges();

// Above 0 while propagation is queued (a script runs).
int16_t& FieldChangeBatch();
// The queued propagation, one entry per record in the order of their first change.
struct FieldChangeEntry {
  DbRecord record;
  std::string fieldIds;  // IdList
  bool gridRefresh = false;
};
std::vector<FieldChangeEntry>& FieldChangeQueue();

// The right to change the records of the IdList for this copy of the program: true when
// granted (the records are then held here), false (with the message) when refused.
bool BeginRecordChange(const std::string& ids);

// The right to change the record (BeginRecordChange), for a record read before it was
// asked for. Another copy may have saved the record after it was read here, its notice
// not heard yet or never sent: so a record taken just now on a connected copy, and not
// changed here, is read again from the serving copy, and a change made then starts from
// what that copy holds. False when refused. `replaced` tells whether `record` holds other
// values than before (read again, or replaced by a notice heard while asking, granted or not).
bool TakeRecordForChange(DbRecord& record, bool* replaced = nullptr);
// TakeRecordForChange for a change the user goes on with: a record that holds other values
// afterwards shows them at once wherever it is shown (its row in the lists, the record bar,
// its windows), as a change typed into it shows them. False when refused.
bool TakeRecordAndShowIt(DbRecord& record);
// Takes the record for one change that is written at once rather than kept for the user's
// edit (an attachment added or removed): on a connected copy, unless held here already, it
// is taken with TakeRecordForChange (a record read again shows again where it is shown) and
// let go again when this ends, written or not.
class RecordTakenForWrite {
 public:
  explicit RecordTakenForWrite(DbRecord& record);
  ~RecordTakenForWrite();
  RecordTakenForWrite(const RecordTakenForWrite&) = delete;
  RecordTakenForWrite& operator=(const RecordTakenForWrite&) = delete;
  // False when refused (the message shown): nothing may be written.
  bool Granted() const { return granted_; }

 private:
  DbRecord& record_;
  bool granted_ = true;
  bool takenHere_ = false;
};

// Whether `record` is the one being taken for a change right now (a notice heard meanwhile
// leaves showing it again to the change).
bool IsRecordBeingTaken(const DbRecord& record);

// Another copy of the program saved the record. The windows that edit a copy of their own of
// it (record windows) take it, as the main window takes it into RecordNow, so that an edit
// begun there afterwards starts from it and never writes the old values back over it. A
// window whose copy is held here or changed keeps it (another copy cannot have saved it).
void TakeRecordChangedElsewhere(const DbRecord& record);
// The record was taken or let go by another copy: the windows with a copy of their own of it
// apply their edit rights anew.
void ApplyEditRightsWhereShown(int32_t recordId);

}  // namespace qen
