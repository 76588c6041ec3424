// Deleting records for good, with the stored files they refer to, and removing single
// attachments.
#include <string>

#include "app/core/messages.h"
#include "app/core/property_string.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/queries.h"
#include "app/engine/record_operations.h"
#include "app/engine/relations.h"
#include "app/formula/conversions/number_text.h"

namespace qen {

int32_t StoredFileIdOf(const std::string& value) {
  if (value.find("file_id") == std::string::npos) return 0;
  const std::string text = ParGet(value, "file_id");
  if (!ParFound) return 0;
  const double n = ccTextToNumber(text);
  if (n < 1 || n > 2147483647.0) return 0;
  const int32_t id = static_cast<int32_t>(n);
  return Eng().neIsFileElement(id) ? id : 0;
}

void RemoveRecordIdFromFolder(RootRecord& folder, int32_t recordId) {
  for (size_t k = folder.recordIds.size(); k-- > 0;) {
    if (folder.recordIds[k] == recordId) {
      folder.recordIds.erase(folder.recordIds.begin() + static_cast<std::ptrdiff_t>(k));
      return;
    }
  }
}

bool attDelete(std::string& attachments, int16_t n) {
  Engine& e = Eng();
  const int32_t count = ParGetNum(attachments, "filen");
  if (count <= 0) {
    ShowMessageBox("Error! 12attDelete, FileN=0", kMbWarning);
    return false;
  }
  if (n < 0 || n >= count) return false;
  const std::string key = "file" + std::to_string(n);
  const int32_t fileId = ParGetNum(attachments, key + "id");
  // An attachment whose stored file is already gone is simply taken off the list; one
  // whose file cannot be deleted stays on it, so that it is never lost without a trace.
  if (fileId > 0 && e.neIsFileElement(fileId) && !DeleteStoredElement(fileId, true)) {
    ShowMessageBox(FillPlaceholder(EngineText(3930, 0), static_cast<double>(fileId)), kMbCritical);
    return false;
  }
  static const char* const kKeys[] = {"id", "addedfrom", "size", "modified"};
  for (int32_t k = n; k <= count - 2; ++k) {
    for (const char* part : kKeys) {
      ParSet(attachments, "file" + std::to_string(k) + part, ParGet(attachments, "file" + std::to_string(k + 1) + part));
    }
  }
  ParSet(attachments, "filen", std::to_string(count - 1));
  return true;
}

bool DeleteRecordPermanently(RootRecord& folder, int32_t recordId) {
  Engine& e = Eng();
  if (!e.neIsRecordElement(recordId)) return false;
  if (e.GetRecordAccess(recordId, true, -1) != 3) return false;
  DbRecord record;
  e.neLoadYqRec(recordId, record, true);

  // The record element goes first: should that fail, the record stays whole and listed.
  if (!DeleteStoredElement(recordId, false)) {
    ShowMessageBox(FillPlaceholder(EngineText(3930, 1), static_cast<double>(recordId)), kMbCritical);
    return false;
  }
  RemoveRecordIdFromFolder(folder, recordId);
  if (e.RecordNow.id == recordId) e.RecordNow.id = -1;

  // Then its stored files; one that cannot be deleted is reported (it only takes space).
  for (size_t i = 0; i < record.fieldIds.size(); ++i) {
    if (record.fieldIds[i] == -10) continue;
    const int32_t fileId = StoredFileIdOf(record.values[i]);
    if (fileId > 0 && !DeleteStoredElement(fileId, true)) {
      ShowMessageBox(FillPlaceholder(EngineText(3930, 0), static_cast<double>(fileId)), kMbCritical);
    }
  }
  std::string attachments = GetRecordField(record, -10);
  for (int32_t n = ParGetNum(attachments, "filen") - 1; n >= 0; --n) attDelete(attachments, static_cast<int16_t>(n));

  // The records it was related to no longer list it: in every slot, so that no pair is
  // left behind that names a record that is gone.
  for (int32_t slot = 0; slot <= kMaxRelationSlot; ++slot) {
    for (int32_t relatedId : neGetRelatedIds(record, -1, slot, false)) {
      if (relatedId == recordId) continue;
      DbRecord related;
      e.neLoadYqRec(relatedId, related, false);
      if (!BeginRecordChange(std::to_string(relatedId))) continue;
      neRemoveLinkPair(related, recordId, slot);
      const DbRecord source = related;
      e.neSaveYqRec(nullptr, source, related);  // writes the change, or lets go of the hold
    }
  }
  return true;
}

}  // namespace qen
