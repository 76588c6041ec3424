// The main window's import commands: the parser editor, the first-version import and a
// text dropped on the shown record. Import sits below the main window; the window calls it.
#include "app/engine/engine.h"
#include "app/importexport/firstversion_import.h"
#include "app/importexport/parser_engine.h"
#include "app/mainwindow/main_window_hosts.h"

namespace qen {

void RegisterImportMenuHosts() {
  MainWindowHosts& w = WindowHosts();
  w.editParsers = [] { EditParsers(); };
  w.importLegacyDatabase = [] { ImportLegacyDatabase(); };
  // Dropped texts go into the record the main window shows.
  w.parseTextIntoRecord = [](const std::string& text, int32_t recordId) {
    Engine& e = Eng();
    if (recordId < 1) return;
    DbRecord loaded;
    const bool shown = recordId == e.RecordNow.id;
    if (!shown) e.neLoadYqRec(recordId, loaded, false);
    DbRecord& record = shown ? e.RecordNow : loaded;
    if (ParseTextIntoRecord(text, record) && record.changed) e.neWriteChangedRecord(record);
  };
}

}  // namespace qen
