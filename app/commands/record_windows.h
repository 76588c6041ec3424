// Record windows: one pooled window per user form, reused from one opening to the next;
// a record window opened from inside a record window of the same form gets a window of
// its own, deleted when it closes. Around every record window the change links of the
// record shown before are saved and restored.
//
// The windows themselves belong to the forms at run time, which register a factory
// (CommandsHosts::createRecordWindow).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/formula/builtin_functions.h"  // ChangeLink

class QDialog;
class QWidget;

namespace qen {

struct DbRecord;

// What the pool needs of a record window.
class RecordWindow {
 public:
  virtual ~RecordWindow() = default;
  // Prepares the window for the records, starting at firstId; false when firstId is no
  // record. While FormInitDone is false the window builds its form anew.
  virtual bool InitRecsEdit(const std::vector<int32_t>& ids, int32_t firstId) = 0;
  // The window, shown modally; its OK and Cancel hide it.
  virtual QDialog& Window() = 0;
  // Prepares the window for a record being created: the window edits a copy of the buffer
  // of its own, so that a nested new record never overwrites it.
  virtual void InitNewRec(const std::string& caption, const DbRecord& buffer);
  // After the window closed on a new record: true when OK confirmed it.
  virtual bool NewRecordConfirmed() const { return false; }
  // The record the window shows or edits.
  virtual DbRecord* EditedRecord() { return nullptr; }
  // The window as the run-time code knows it (the window argument of element events).
  virtual void* HostWindow() { return nullptr; }
  // The related-records grid of an element: the records of the given ids selected (ids
  // without a row are skipped), and the ids of the selected rows of existing records.
  virtual void SelectRelatedRows(int32_t /*elementId*/, const std::vector<int32_t>& /*ids*/) {}
  virtual std::vector<int32_t> SelectedRelatedIds(int32_t /*elementId*/) { return {}; }
  bool FormInitDone = false;
};

constexpr int kRecordWindowSlots = 33;

// The pooled window for a form index (0..32), or the fallback while a window of that form
// is showing modally deeper in the call chain. Null for an index outside the pool.
RecordWindow* GetRecordWindow(int32_t formIndex, RecordWindow* fallback);
// Shows ids in the record window of the form of ids[0], modally, starting at firstId.
void OpenRecordWindow(QWidget* caller, const DbRecord& callerRecord, const std::vector<int32_t>& ids, int32_t firstId);

// Lets the user fill in a record being created in the record window of its form, modally,
// with the change links saved before and restored after. On OK the buffer becomes the
// edited record and the answer is true; on cancel the buffer is left as it was. A record
// whose form is gone shows nothing (false). beforeShow runs after the window was
// prepared, afterClose once it is hidden again (both may be empty).
bool EditNewRecord(DbRecord& buffer, const std::string& caption,
                   const std::function<void(RecordWindow&)>& beforeShow = {},
                   const std::function<void(RecordWindow&)>& afterClose = {});

std::vector<ChangeLink> SaveChangeLinks();
void RestoreChangeLinks(const std::vector<ChangeLink>& copy);

// The form host window the run-time code works on.
QWidget*& ActiveHostWindow();
// Record windows showing modally now, over all forms and for one form index (-1..32).
int RecordWindowDepth();
int ModalRecordWindowCount(int32_t formIndex);
// The pooled window of a slot, null when none was made (tests).
RecordWindow* PooledRecordWindow(int32_t formIndex);
// Empties the pool (the program's end; tests).
void ResetRecordWindows();

}  // namespace qen
