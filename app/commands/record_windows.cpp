/*
 * Keeps one window per form index and runs modal record editing on it, for existing records and
 * for a new one. Both entry points make a spare window, let GetRecordWindow choose between it and
 * the pooled one, save the change links and the active form host, prepare the chosen window and
 * pass it to ShowModally. ShowModally raises the count of the form, and that count makes a nested
 * opening of the same form take its spare. Choosing therefore comes before showing, and the links
 * are put back once the spare is gone.
 */
#include "app/commands/record_windows.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <array>

#include "app/commands/commands_hosts.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace record_windows_detail {

struct Pool {
  std::array<std::unique_ptr<RecordWindow>, kRecordWindowSlots> windows;
  std::array<bool, kRecordWindowSlots> used{};
  std::array<int, kRecordWindowSlots + 1> modal{};  // form index -1..32
  int depth = 0;
  QPointer<QWidget> activeHost;
  QWidget* activeHostRaw = nullptr;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

std::unique_ptr<RecordWindow> NewWindow() {
  return CHosts().createRecordWindow ? CHosts().createRecordWindow() : nullptr;
}

bool InPool(int32_t formIndex) { return formIndex >= 0 && formIndex < kRecordWindowSlots; }

// Shows the prepared window modally, counted as a record window of the form, with the
// window as the active host while it is shown.
void ShowModally(RecordWindow& window, int32_t formIndex, QWidget* caller, FormHostWindow* callerForm) {
  Pool& p = ThePool();
  ++p.depth;
  ++p.modal[static_cast<size_t>(formIndex + 1)];
  ActiveHostWindow() = &window.Window();
  // The window may be destroyed while its own modal loop runs; the QPointer is then null and the
  // hide is skipped.
  QPointer<QDialog> alive(&window.Window());
  platform::dialogs::RunModal(window.Window());
  if (alive && alive->isVisible()) alive->hide();
  ActiveHostWindow() = caller;
  // Field changes reach the window shown while it is open, and the caller's again after.
  ActiveFormHost() = callerForm;
  --p.depth;
  --p.modal[static_cast<size_t>(formIndex + 1)];
}

}  // namespace record_windows_detail

QWidget*& ActiveHostWindow() { return record_windows_detail::ThePool().activeHostRaw; }
int RecordWindowDepth() { return record_windows_detail::ThePool().depth; }
int ModalRecordWindowCount(int32_t formIndex) {
  // Form index -1 is counted in element 0 and form index 32 in element 33, hence the + 1. An index
  // outside that range reports 0 instead of reading past the array.
  return formIndex >= -1 && formIndex < kRecordWindowSlots ? record_windows_detail::ThePool().modal[static_cast<size_t>(formIndex + 1)] : 0;
}
RecordWindow* PooledRecordWindow(int32_t formIndex) {
  return record_windows_detail::InPool(formIndex) ? record_windows_detail::ThePool().windows[static_cast<size_t>(formIndex)].get()
                                                  : nullptr;
}
void ResetRecordWindows() { record_windows_detail::ThePool() = record_windows_detail::Pool{}; }

RecordWindow* GetRecordWindow(int32_t formIndex, RecordWindow* fallback) {
  using namespace record_windows_detail;
  Pool& p = ThePool();
  Engine& e = Eng();
  // A pending reset is worked off for the slots handed out so far, even when formIndex itself
  // turns out to be outside the pool. Existing windows are flagged, not replaced, so one that is
  // showing at this moment keeps its object.
  if (e.RecordWindowsReset) {
    for (size_t i = 0; i < kRecordWindowSlots; ++i) {
      if (!p.used[i]) continue;
      if (!p.windows[i]) p.windows[i] = NewWindow();
      if (p.windows[i]) p.windows[i]->FormInitDone = false;
    }
    e.RecordWindowsReset = false;
  }
  if (!InPool(formIndex)) return nullptr;
  // With form 4 showing, a second opening of form 4 gets the caller's fallback, while an idle form
  // 5 still gets slot 5.
  if (ModalRecordWindowCount(formIndex) != 0) return fallback;
  const size_t slot = static_cast<size_t>(formIndex);
  p.used[slot] = true;
  if (!p.windows[slot]) p.windows[slot] = NewWindow();
  return p.windows[slot].get();
}

void RecordWindow::InitNewRec(const std::string& /*caption*/, const DbRecord& /*buffer*/) {}

bool EditNewRecord(DbRecord& buffer, const std::string& caption, const std::function<void(RecordWindow&)>& beforeShow,
                   const std::function<void(RecordWindow&)>& afterClose) {
  using namespace record_windows_detail;
  const int32_t formIndex = Eng().FindFormIndex(buffer.formId);
  if (!InPool(formIndex)) return false;
  // Made before it is known whether it is needed. It is null when no factory is registered; a slot
  // still empty then stays null too, and nothing is shown.
  std::unique_ptr<RecordWindow> fallback = NewWindow();
  RecordWindow* window = GetRecordWindow(formIndex, fallback.get());
  if (window == nullptr) return false;
  QWidget* caller = ActiveHostWindow();
  const std::vector<ChangeLink> links = SaveChangeLinks();
  FormHostWindow* const callerForm = ActiveFormHost();
  window->InitNewRec(caption, buffer);
  if (beforeShow) beforeShow(*window);
  if (CHosts().flushFieldChanges) CHosts().flushFieldChanges();
  ShowModally(*window, formIndex, caller, callerForm);
  const bool confirmed = window->NewRecordConfirmed();
  if (afterClose) afterClose(*window);
  // Copied before the fallback is destroyed, because the edited record belongs to the window, and
  // after afterClose, which still finds the old buffer.
  if (confirmed && window->EditedRecord()) buffer = *window->EditedRecord();
  fallback.reset();
  RestoreChangeLinks(links);
  return confirmed;
}

std::vector<ChangeLink> SaveChangeLinks() {
  std::vector<ChangeLink> copy = ChangeLinkTable;
  // At most kMaxChangeLinks entries are kept, so a longer table comes back shortened.
  if (copy.size() > static_cast<size_t>(kMaxChangeLinks)) copy.resize(kMaxChangeLinks);
  return copy;
}

void RestoreChangeLinks(const std::vector<ChangeLink>& copy) { ChangeLinkTable = copy; }

void OpenRecordWindow(QWidget* caller, const DbRecord& callerRecord, const std::vector<int32_t>& allIds, int32_t firstId) {
  using namespace record_windows_detail;
  if (allIds.empty()) return;
  Engine& e = Eng();
  // The window steps only through the records the logged-in user may see.
  std::vector<int32_t> ids;
  for (int32_t id : allIds) {
    // An id that is no record passes without an access check; a record needs an access of 1 or
    // more.
    if (!e.neIsRecordElement(id) || e.GetRecordAccess(id, false, -1) >= 1) ids.push_back(id);
  }
  if (ids.empty()) {
    ShowMessageBox(txtGet(258), kMbWarning);
    return;
  }
  if (CHosts().flushFieldChanges) CHosts().flushFieldChanges();
  // Stays 0 when ids[0] is no record: the window of form 0 is then taken, and InitRecsEdit decides
  // whether anything is shown.
  int32_t formIndex = 0;
  if (e.neIsRecordElement(ids[0])) {
    DbRecord record;
    e.neLoadYqRec(ids[0], record, false);
    // A record whose form is gone has no window.
    formIndex = e.FindFormIndex(record.formId);
    if (formIndex < 0) return;
  }
  std::unique_ptr<RecordWindow> fallback = NewWindow();
  RecordWindow* window = GetRecordWindow(formIndex, fallback.get());
  if (window == nullptr) return;
  const std::vector<ChangeLink> links = SaveChangeLinks();
  FormHostWindow* const callerForm = ActiveFormHost();
  // Preparing can already have changed the links and the form host, so both are put back on
  // failure. This function leaves ActiveHostWindow() alone until ShowModally, so that needs no
  // restoring here.
  if (!window->InitRecsEdit(ids, firstId)) {
    RestoreChangeLinks(links);
    ActiveFormHost() = callerForm;
    return;
  }
  ShowModally(*window, formIndex, caller, callerForm);
  fallback.reset();
  RestoreChangeLinks(links);
  for (int32_t id : ids) {
    // A record may have been deleted while the window was open. The others are loaded afresh for
    // the grids, whether or not the user changed them.
    if (!e.neIsRecordElement(id)) continue;
    DbRecord record;
    e.neLoadYqRec(id, record, false);
    if (CHosts().updateGridsForRecord) CHosts().updateGridsForRecord(caller, callerRecord, record);
  }
}

}  // namespace qen
