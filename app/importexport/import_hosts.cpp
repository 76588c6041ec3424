#include "app/importexport/import_hosts.h"

#include "app/engine/engine.h"
#include "app/importexport/firstversion_import.h"
#include "app/importexport/import_restore.h"
#include "app/importexport/parser_engine.h"
#include "app/importexport/upgrade_format6.h"
#include "app/scripts/script_hosts.h"

namespace qen {

void RegisterImportHosts() {
  RegisterUpgradeHosts();
  RegisterImportRestoreHooks();
  // Mail, web pages and the attach action's parse mode hand in the record they work on.
  SHosts().parseTextIntoRecord = [](const std::string& text, DbRecord& record) {
    if (ParseTextIntoRecord(text, record) && record.changed) Eng().neWriteChangedRecord(record);
  };
}

}  // namespace qen
