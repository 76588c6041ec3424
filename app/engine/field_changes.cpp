// Setting field values, the right to change records, and carrying changes to the windows.
#include "app/engine/field_changes.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/core/change_events.h"
#include "app/core/id_lists.h"
#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/queries.h"
#include "app/formula/builtin_functions.h"
#include "app/formula/evaluator.h"
#include "platform/codepage/codepage.h"

namespace qen {

namespace field_changes_detail {

std::vector<const FormHostWindow*>& LiveHosts() {
  static std::vector<const FormHostWindow*> hosts;
  return hosts;
}

FormHostWindow* queueWindow = nullptr;
// Field ids already propagated in the current top-level propagation; idle when not active.
std::vector<int32_t> visited;

const UserForm* FormOf(const DbRecord& record) { return FindUserForm(record.formId); }

void ReapplyAccessOf(FormHostWindow* window, const DbRecord& record) {
  if (window) window->ReapplyElementAccess(record);
}

std::vector<const DbRecord*>& RecordsBeingTaken();
bool SameStoredValues(const DbRecord& a, const DbRecord& b);
void ShowTakenRecordAgain(const DbRecord& record, int32_t typedElementId);

// Records just granted to a connected copy: another copy may have saved them since they were
// read here, so their cached copies go, and every load after the grant reads what the serving
// copy holds. The shown record, unless it holds changes not written yet or is being read
// again by its taker, is read again now and shows again.
void ForgetStaleCopiesOf(const std::vector<int32_t>& granted) {
  Engine& e = Eng();
  bool readShownAgain = false;
  for (int32_t id : granted) {
    if (id < 1) continue;
    e.neForgetCachedRecord(id);
    if (id == e.RecordNow.id) readShownAgain = true;
  }
  const auto& taking = RecordsBeingTaken();
  if (!readShownAgain || e.RecordNow.changed ||
      std::find(taking.begin(), taking.end(), &e.RecordNow) != taking.end())
    return;
  const DbRecord before = e.RecordNow;
  DbRecord stored;
  e.neLoadYqRec(before.id, stored, true);  // replaces RecordNow when read
  if (e.LastRecordDamaged || stored.id != before.id) return;
  if (!SameStoredValues(before, e.RecordNow)) ShowTakenRecordAgain(e.RecordNow, 0);
}

}  // namespace field_changes_detail

FormHostWindow::FormHostWindow() { field_changes_detail::LiveHosts().push_back(this); }

FormHostWindow::~FormHostWindow() {
  auto& hosts = field_changes_detail::LiveHosts();
  hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
  if (ActiveFormHost() == this) ActiveFormHost() = nullptr;
  if (field_changes_detail::queueWindow == this) {
    field_changes_detail::queueWindow = nullptr;
    FieldChangeQueue().clear();
  }
}

FormHostWindow*& ActiveFormHost() {
  static FormHostWindow* host = nullptr;
  return host;
}

bool FormHostAlive(const FormHostWindow* window) {
  if (window == nullptr) return false;
  const auto& hosts = field_changes_detail::LiveHosts();
  return std::find(hosts.begin(), hosts.end(), window) != hosts.end();
}

int16_t& FieldChangeBatch() {
  static int16_t batch = 0;
  return batch;
}

std::vector<FieldChangeEntry>& FieldChangeQueue() {
  static std::vector<FieldChangeEntry> queue;
  return queue;
}

namespace {

// Both ways of handing a value in: a value the caller keeps is copied, one it gives up moved.
template <typename Value>
void PutFieldValue(DbRecord& record, int32_t fieldId, Value&& value, int16_t& index) {
  if (index >= 0) {
    if (static_cast<size_t>(index) < record.values.size())
      record.values[static_cast<size_t>(index)] = std::forward<Value>(value);
    return;
  }
  if (index == -2) index = FindFieldIndex(record, fieldId);
  if (index >= 0) {
    if (static_cast<size_t>(index) < record.values.size())
      record.values[static_cast<size_t>(index)] = std::forward<Value>(value);
    return;
  }
  if (index != -1 || value.empty()) return;
  if (record.FieldCount() >= kMaxRecordFields) return;
  const auto at = std::upper_bound(record.fieldIds.begin(), record.fieldIds.end(), fieldId);
  const auto pos = at - record.fieldIds.begin();
  record.fieldIds.insert(at, fieldId);
  record.values.insert(record.values.begin() + pos, std::forward<Value>(value));
  index = static_cast<int16_t>(pos);
}

}  // namespace

void StoreFieldValue(DbRecord& record, int32_t fieldId, const std::string& value, int16_t& index) {
  PutFieldValue(record, fieldId, value, index);
}

void StoreFieldValue(DbRecord& record, int32_t fieldId, const std::string& value) {
  int16_t index = -2;
  PutFieldValue(record, fieldId, value, index);
}

void StoreFieldValue(DbRecord& record, int32_t fieldId, std::string&& value) {
  int16_t index = -2;
  PutFieldValue(record, fieldId, std::move(value), index);
}

bool BeginRecordChange(const std::string& ids) {
  Engine& e = Eng();
  std::vector<int32_t> list;
  int32_t n = 0;
  try {
    n = ids.empty() ? 0 : IdListSplit(ids, list);
  } catch (...) {
    n = 0;
  }
  list.resize(static_cast<size_t>(std::max(n, 0)));
  if (list.size() == 1 && list[0] == kCreatingRecordId) return true;
  if (std::all_of(list.begin(), list.end(), [&e](int32_t id) { return e.neIsRecordHeldHere(id); })) return true;
  std::vector<int32_t> newlyHeld;
  for (int32_t id : list)
    if (id >= 1 && !e.neIsRecordHeldHere(id)) newlyHeld.push_back(id);

  bool granted = true;
  if (e.NetMode == 2) {
    granted = Hosts().netSendChange && Hosts().netSendChange(std::string("rec_change_begin") + '\x08' + ids, true);
  } else {
    const int32_t me = e.CurrentUserIndex >= 0 && e.CurrentUserIndex < static_cast<int32_t>(e.Users.size())
                           ? e.Users[static_cast<size_t>(e.CurrentUserIndex)].id
                           : 0;
    for (int32_t id : list) {
      if (id < 1 || !e.neIsRecordElement(id)) continue;
      // A serving copy refuses the records a client holds, as it refuses a client the
      // records that others hold, so that no client's edit is overwritten.
      const int32_t holder = e.NetMode == 1 ? e.neGetRecordLockHolder(id) : -1;
      if (e.GetRecordAccess(id, false, -1) < 2 || (holder != -1 && holder != me)) {
        const std::string title = QHosts().recordTitle ? QHosts().recordTitle(id) : std::to_string(id);
        LogMessage(platform::codepage::Q(FillPlaceholder(EngineText(577, 0), title)), QStringLiteral("Error"));
        granted = false;
        break;
      }
    }
  }
  if (!granted) {
    ShowMessageBox(FillPlaceholder(EngineText(2595, 1), ids), kMbWarning);
    return false;
  }
  Engine::neMergeIdList(e.HeldRecordIds, ids);
  const int32_t me = e.CurrentUserIndex >= 0 && e.CurrentUserIndex < static_cast<int32_t>(e.Users.size())
                         ? e.Users[static_cast<size_t>(e.CurrentUserIndex)].id
                         : 0;
  bool showsRecordNow = false;
  for (int32_t id : list) {
    if (id >= 1) e.neAddRecordLock(me, id);
    if (id == e.RecordNow.id) showsRecordNow = true;
  }
  if (e.NetMode == 2) field_changes_detail::ForgetStaleCopiesOf(newlyHeld);
  if (showsRecordNow && ActiveFormHost() && FormHostAlive(ActiveFormHost())) ActiveFormHost()->ApplyEditRights();
  if (e.NetMode == 1 && Hosts().netToAllClients) Hosts().netToAllClients(0, "DBCH", std::string("rec_change_begin") + '\x08' + ids);
  return true;
}

namespace field_changes_detail {

// The records being taken for a change at the moment (a request to the serving copy may be
// waiting for its answer, and may be nested under another).
std::vector<const DbRecord*>& RecordsBeingTaken() {
  static std::vector<const DbRecord*> taking;
  return taking;
}

bool SameStoredValues(const DbRecord& a, const DbRecord& b) {
  return a.id == b.id && a.formId == b.formId && a.folderId == b.folderId && a.fieldIds == b.fieldIds &&
         a.values == b.values;
}

// The record changed under a change being made: it shows again where it is shown, but for
// the typed element, whose control shows what the user is typing.
void ShowTakenRecordAgain(const DbRecord& record, int32_t typedElementId) {
  Engine& e = Eng();
  if (Hosts().refreshRecordRows) Hosts().refreshRecordRows(record, -1);
  if (&record == &e.RecordNow && Hosts().showRecordBar) Hosts().showRecordBar();
  // Showing a window again may run its code: each window is looked up alive first.
  const std::vector<const FormHostWindow*> windows = LiveHosts();
  for (const FormHostWindow* live : windows) {
    auto* window = const_cast<FormHostWindow*>(live);
    if (FormHostAlive(window) && window->WindowRecord() == &record) window->ShowReplacedRecord(typedElementId);
  }
}

// The live windows that edit a copy of their own of the record (not RecordNow, which the
// main window shows and the change notice replaces itself).
std::vector<FormHostWindow*> OwnCopyWindows(int32_t recordId) {
  std::vector<FormHostWindow*> found;
  for (const FormHostWindow* live : LiveHosts()) {
    auto* window = const_cast<FormHostWindow*>(live);
    const DbRecord* shown = window->WindowRecord();
    if (shown != nullptr && shown != &Eng().RecordNow && shown->id == recordId && recordId >= 1) found.push_back(window);
  }
  return found;
}

}  // namespace field_changes_detail

bool TakeRecordForChange(DbRecord& record, bool* replaced) {
  using namespace field_changes_detail;
  Engine& e = Eng();
  if (replaced) *replaced = false;
  const int32_t id = record.id;
  if (id < 1 || e.neIsRecordHeldHere(id)) return BeginRecordChange(std::to_string(id));
  const DbRecord before = record;
  auto& taking = RecordsBeingTaken();
  taking.push_back(&record);
  const bool granted = BeginRecordChange(std::to_string(id));
  if (const auto it = std::find(taking.begin(), taking.end(), &record); it != taking.end()) taking.erase(it);
  if (granted && e.NetMode == 2 && !record.changed && e.neIsRecordHeldHere(id)) {
    DbRecord stored;
    e.neLoadYqRec(id, stored, true);
    // A read that failed keeps what was read before; it was told.
    if (!e.LastRecordDamaged && stored.id == id) {
      stored.changed = false;
      record = std::move(stored);
    }
  }
  if (replaced) *replaced = !SameStoredValues(before, record);
  return granted;
}

bool TakeRecordAndShowIt(DbRecord& record) {
  bool readAgain = false;
  const bool granted = TakeRecordForChange(record, &readAgain);
  if (readAgain) field_changes_detail::ShowTakenRecordAgain(record, 0);
  return granted;
}

RecordTakenForWrite::RecordTakenForWrite(DbRecord& record) : record_(record) {
  Engine& e = Eng();
  if (e.NetMode != 2) return;
  takenHere_ = !e.neIsRecordHeldHere(record.id);
  granted_ = TakeRecordAndShowIt(record);
  takenHere_ = takenHere_ && granted_;
}

RecordTakenForWrite::~RecordTakenForWrite() {
  if (!takenHere_) return;
  DbRecord unchanged = record_;
  unchanged.changed = false;
  Eng().neSaveYqRec(nullptr, unchanged, unchanged);
}

bool IsRecordBeingTaken(const DbRecord& record) {
  const auto& taking = field_changes_detail::RecordsBeingTaken();
  return std::find(taking.begin(), taking.end(), &record) != taking.end();
}

void TakeRecordChangedElsewhere(const DbRecord& record) {
  using namespace field_changes_detail;
  const bool heldHere = Eng().neIsRecordHeldHere(record.id);
  // Showing a window again may run its code: each window is looked up alive first.
  for (FormHostWindow* window : OwnCopyWindows(record.id)) {
    if (!FormHostAlive(window)) continue;
    DbRecord* shown = window->WindowRecord();
    if (shown == nullptr || shown->id != record.id) continue;
    if (heldHere || shown->changed) {
      window->ApplyEditRights();
      continue;
    }
    *shown = record;
    shown->changed = false;
    window->ShowReplacedRecord();
  }
}

void ApplyEditRightsWhereShown(int32_t recordId) {
  using namespace field_changes_detail;
  for (FormHostWindow* window : OwnCopyWindows(recordId))
    if (FormHostAlive(window)) window->ApplyEditRights();
}

bool SetFieldValue(DbRecord& record, int32_t fieldId, const std::string& value, bool noPropagation) {
  int16_t index = FindFieldIndex(record, fieldId);
  if (index >= 0 && record.values[static_cast<size_t>(index)] == value) return true;
  bool replaced = false;
  if (!TakeRecordForChange(record, &replaced)) {
    if (replaced) field_changes_detail::ShowTakenRecordAgain(record, 0);
    return false;
  }
  if (replaced) index = -2;  // the fields may stand elsewhere now
  StoreFieldValue(record, fieldId, value, index);
  record.changed = true;
  ForgetCachedFormulaValues(record.id);
  if (replaced) field_changes_detail::ShowTakenRecordAgain(record, fieldId);
  if (noPropagation) return true;

  FormHostWindow* window = ActiveFormHost();
  PropagateFieldChange(window, record, fieldId, false);
  if (fieldId <= -30 && fieldId >= -39) {
    const int32_t slot = -30 - fieldId;
    if (const UserForm* form = field_changes_detail::FormOf(record)) {
      for (const FormElement& el : form->elements) {
        if (el.kind == kElRelatedGrid && ParGetNum(el.props, "link_id") == slot) {
          PropagateFieldChange(window, record, el.id, false);
        }
      }
    }
  } else if (fieldId == -10) {
    PropagateFieldChange(window, record, -41, false);
  }
  return true;
}

void PropagateFieldChange(FormHostWindow* window, const DbRecord& record, int32_t fieldId, bool inner) {
  using namespace field_changes_detail;
  Engine& e = Eng();
  if (window != nullptr && !FormHostAlive(window)) window = nullptr;

  if (FieldChangeBatch() > 0) {
    auto& queue = FieldChangeQueue();
    if (queue.empty()) queueWindow = window;
    if (queueWindow == window) {
      for (FieldChangeEntry& entry : queue) {
        if (entry.record.id != record.id) continue;
        entry.record = record;
        IdListAdd(entry.fieldIds, fieldId);
        return;
      }
      queue.push_back({record, std::to_string(fieldId), false});
      return;
    }
    const int16_t batch = FieldChangeBatch();
    FlushFieldChanges();
    FieldChangeBatch() = batch;
    PropagateFieldChange(window, record, fieldId, inner);
    return;
  }

  if (!inner) {
    visited.clear();
    ChangeLinkSuspend = true;
    FormulaBatchFlag = true;
  }
  QScopedValueRollback<bool> muted(SuppressChangeEvents(), true);

  if (Hosts().refreshRecordRows) Hosts().refreshRecordRows(record, fieldId);
  if (e.RecordNow.id == record.id) {
    const UserForm* form = FormOf(record);
    if (form && form->mainFieldId == fieldId && Hosts().showRecordBar) Hosts().showRecordBar();
  }

  if (window != nullptr && window->FormRecordId() == record.id) {
    if (const UserForm* form = FormOf(record); form && form->mainFieldId == fieldId) window->RecordTitleChanged();
    visited.push_back(fieldId);
    bool cycle = false;
    // The table may change while dependants are shown (their formulas run): walk a copy.
    const std::vector<ChangeLink> links = ChangeLinkTable;
    for (const ChangeLink& link : links) {
      if (cycle || FormulaErrorFlag) break;
      if (link.referencedId != fieldId) continue;
      for (int32_t dependant : link.fieldIds) {
        if (std::find(visited.begin(), visited.end(), dependant) != visited.end()) {
          cycle = true;
          break;
        }
        PropagateFieldChange(window, record, dependant, true);
        if (FormHostAlive(window)) window->ShowElementValue(record, dependant);
      }
    }
    if (!cycle && !inner && fieldId >= 1 && FormHostAlive(window)) {
      const UserForm* form = FormOf(record);
      const FormElement* el = form ? FindFormElement(*form, fieldId) : nullptr;
      if (el && ParGetNum(el->props, "onchange_updateother") == 1) ReapplyAccessOf(window, record);
    }
  }

  if (!inner) {
    visited.clear();
    ChangeLinkSuspend = false;
    ccEndBatch();
  }
}

void FlushFieldChanges() {
  using namespace field_changes_detail;
  FieldChangeBatch() = 0;
  auto& queue = FieldChangeQueue();
  FormHostWindow* window = queueWindow;
  if (window != nullptr && !FormHostAlive(window)) {
    queue.clear();
    queueWindow = nullptr;
    return;
  }
  FormulaBatchFlag = true;
  ChangeLinkSuspend = true;
  // Entries are taken out first: propagation may queue nothing now (batch 0), but a
  // window callback could start a script that does.
  std::vector<FieldChangeEntry> entries;
  entries.swap(queue);
  for (FieldChangeEntry& entry : entries) {
    visited.clear();
    std::vector<int32_t> ids;
    int32_t n = 0;
    try {
      n = entry.fieldIds.empty() ? 0 : IdListSplit(entry.fieldIds, ids);
    } catch (...) {
      n = 0;
    }
    for (int32_t i = 0; i < n; ++i) PropagateFieldChange(window, entry.record, ids[static_cast<size_t>(i)], true);
    if (window && FormHostAlive(window) && window->FormRecordId() == entry.record.id) ReapplyAccessOf(window, entry.record);
    if (entry.gridRefresh && Hosts().updateGridsForRecord) Hosts().updateGridsForRecord(window, entry.record, entry.record);
  }
  queueWindow = nullptr;
  visited.clear();
  ChangeLinkSuspend = false;
  ccEndBatch();
}

}  // namespace qen
