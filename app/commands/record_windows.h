// Record windows: one pooled window per user form, reused from one opening to the next;
// a record window opened from inside a record window of the same form gets a window of
// its own, deleted when it closes. Around every record window the change links of the
// record shown before are saved and restored.
//
// The windows themselves belong to the forms at run time, which register a factory
// (CommandsHosts::createRecordWindow).
#pragma once

#include <cstdint>
#include <memory>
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
  bool FormInitDone = false;
};

constexpr int kRecordWindowSlots = 33;

// The pooled window for a form index (0..32), or the fallback while a window of that form
// is showing modally deeper in the call chain. Null for an index outside the pool.
RecordWindow* GetRecordWindow(int32_t formIndex, RecordWindow* fallback);
// Shows ids in the record window of the form of ids[0], modally, starting at firstId.
void OpenRecordWindow(QWidget* caller, const DbRecord& callerRecord, const std::vector<int32_t>& ids, int32_t firstId);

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
