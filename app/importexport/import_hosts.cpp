#include "app/importexport/import_hosts.h"

#include "app/engine/engine.h"
#include "app/importexport/firstversion_import.h"
#include "app/importexport/import_restore.h"
#include "app/importexport/parser_engine.h"
#include "app/importexport/parser_form.h"
#include "app/importexport/upgrade_format6.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/scripts/script_hosts.h"

namespace qen {

void RegisterImportHosts() {
  RegisterUpgradeHosts();
  RegisterImportRestoreHooks();
  RegisterParserEditor();
  // Mail, web pages and the attach action's parse mode hand in the record they work on.
  SHosts().parseTextIntoRecord = [](const std::string& text, DbRecord& record) {
    if (ParseTextIntoRecord(text, record) && record.changed) Eng().neWriteRecord(record);
  };
  // The main window's menu commands.
  WindowHosts().editParsers = [] { EditParsers(); };
  WindowHosts().importLegacyDatabase = [] { ImportLegacyDatabase(); };
  // Dropped texts go into the record the main window shows.
  WindowHosts().parseTextIntoRecord = [](const std::string& text, int32_t recordId) {
    Engine& e = Eng();
    if (recordId < 1) return;
    DbRecord loaded;
    const bool shown = recordId == e.RecordNow.id;
    if (!shown) e.neLoadYqRec(recordId, loaded, false);
    DbRecord& record = shown ? e.RecordNow : loaded;
    if (ParseTextIntoRecord(text, record) && record.changed) e.neWriteRecord(record);
  };
}

}  // namespace qen
