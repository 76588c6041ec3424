/*
 * Hooks the import/export window, the parser editor and the template editor into the hook tables
 * of scripts and commands, so that those callers reach a window only through a stored function.
 * The routes that move data or run the template editor for a given form load the shared data files
 * first.
 */
#include "app/importexport/importexport_window_hosts.h"

#include "app/commands/commands_hosts.h"
#include "app/commands/launchers.h"
#include "app/importexport/import_hosts.h"
#include "app/importexport/importexport_form.h"
#include "app/importexport/parser_form.h"
#include "app/importexport/template_editor.h"
#include "app/scripts/script_hosts.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

void RegisterImportExportWindowHosts() {
  RegisterParserEditor();
  // The external tables are read and written through the import/export window, shown or not.
  ScriptHosts& h = SHosts();
  h.importFromExternalDb = [](const std::string& file, int32_t preset, bool show) {
    EnsureImportExportDataFiles();
    return ImportFromExternalDb(file, preset, show);
  };
  h.exportToExternalDb = [](const std::string& file, int32_t preset, bool show) {
    EnsureImportExportDataFiles();
    return ExportToExternalDb(file, preset, show);
  };
  SHosts().showTextOutEditor = [] { ShowTextOutEditor(-1, -1); };
  CHosts().textOutEditorRun = [](int16_t formIndex, int16_t templateIndex, bool show) -> int32_t {
    EnsureImportExportDataFiles();
    // One editor window is made at the first call and kept; Init refills it each time, and the
    // entry count is returned even when nothing is shown.
    static TextOutForm* form = nullptr;
    if (!form) form = new TextOutForm;
    form->Init(formIndex, templateIndex);
    if (show && form->TemplateEntryCount() > 0) platform::dialogs::RunModal(*form);
    return form->TemplateEntryCount();
  };
}

}  // namespace qen
