// Joins text output, external tables and the template editor to the rest of the program:
// the action runner's entries, the preset chooser, the editor command, mail.
#include "app/commands/commands_hosts.h"
#include "app/commands/launchers.h"
#include "app/engine/engine.h"
#include "app/importexport/importexport_form.h"
#include "app/importexport/mail_template.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_presets.h"
#include "app/importexport/template_editor.h"
#include "app/importexport/textout_document.h"
#include "app/importexport/textout_run.h"
#include "app/importexport/textout_templates.h"
#include "app/scripts/script_hosts.h"
#include "platform/dialogs/dialogs.h"

namespace qen {

namespace importexport_hosts_detail {

// The data files are read on first use: the program folder is known only once start-up
// has begun.
void EnsureDataFiles() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  LoadDataFormats();
  LoadTextOutStyles();
}

}  // namespace importexport_hosts_detail

void RegisterImportExportHosts() {
  using importexport_hosts_detail::EnsureDataFiles;
  RegisterTextOutHosts();
  RegisterMailHosts();
  ScriptHosts& h = SHosts();
  h.importFromExternalDb = [](const std::string& file, int32_t preset, bool show) {
    EnsureDataFiles();
    return ImportFromExternalDb(file, preset, show);
  };
  h.exportToExternalDb = [](const std::string& file, int32_t preset, bool show) {
    EnsureDataFiles();
    return ExportToExternalDb(file, preset, show);
  };
  h.choosers.choosePreset = [](bool import, int32_t current) -> std::optional<int32_t> {
    return ChooseImExPreset(import, current);
  };
  h.readDocumentText = [](const std::string& path) { return ReadWordDocumentText(path); };
  h.collectAttachmentFiles = [](const std::string& fileSet, DbRecord& record, VarStore& variables) {
    std::vector<std::string> paths;
    CollectAttachmentFiles(fileSet, record, paths, &variables);
    return paths;
  };
  h.runFormTextTemplate = [](const std::string& file, const std::vector<int32_t>& ids, int32_t formIndex,
                             int32_t templateIndex, VarStore& variables) {
    EnsureDataFiles();
    Engine& e = Eng();
    if (formIndex < 0 || formIndex >= e.HeadData.formCount) return;
    UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
    if (templateIndex < 0 || templateIndex >= form.textTemplateCount) return;
    // Records are read one at a time as the run goes: a long list is never held whole.
    TextOutRecordSource source;
    source.ids = ids;
    // The run may change the template's settings (HTML keys of non-HTML kinds).
    FormTextTemplate& t = form.textTemplates[static_cast<size_t>(templateIndex)];
    // Document kinds name their files after the path's stem with ".odt".
    RunFormTextTemplateFrom(file, source, t, &variables, false);
  };
  h.showTextOutEditor = [] { ShowTextOutEditor(-1, -1); };
  CHosts().textOutEditorRun = [](int16_t formIndex, int16_t templateIndex, bool show) -> int32_t {
    EnsureDataFiles();
    static TextOutForm* form = nullptr;
    if (!form) form = new TextOutForm;
    form->Init(formIndex, templateIndex);
    if (show && form->TemplateEntryCount() > 0) platform::dialogs::RunModal(*form);
    return form->TemplateEntryCount();
  };
}

}  // namespace qen
