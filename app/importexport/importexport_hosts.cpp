// Joins text output to the rest of the program: the action runner's entries, the preset
// chooser, mail. The external tables and the template editor go through windows
// (importexport_window_hosts.cpp).
#include "app/engine/engine.h"
#include "app/importexport/folder_records.h"
#include "app/importexport/import_hosts.h"
#include "app/importexport/mail_import.h"
#include "app/importexport/mail_template.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_presets.h"
#include "app/importexport/textout_document.h"
#include "app/importexport/textout_run.h"
#include "app/importexport/textout_templates.h"
#include "app/network/mail_store.h"
#include "app/scripts/script_hosts.h"

namespace qen {

void EnsureImportExportDataFiles() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  LoadDataFormats();
  LoadTextOutStyles();
}

namespace {

// The data files loaded and the form's text template, or nothing when either index is out of
// range.
FormTextTemplate* TextTemplateAt(int32_t formIndex, int32_t templateIndex, int32_t* formId) {
  EnsureImportExportDataFiles();
  Engine& e = Eng();
  if (formIndex < 0 || formIndex >= e.HeadData.formCount) return nullptr;
  UserForm& form = e.FormTable[static_cast<size_t>(formIndex) + 1];
  if (templateIndex < 0 || templateIndex >= form.textTemplateCount) return nullptr;
  *formId = form.id;
  return &form.textTemplates[static_cast<size_t>(templateIndex)];
}

}  // namespace

void RegisterImportExportHosts() {
  RegisterTextOutHosts();
  RegisterMailHosts();
  ScriptHosts& h = SHosts();
  h.choosers.choosePreset = [](bool import, int32_t current) -> std::optional<int32_t> {
    return ChooseImExPreset(import, current);
  };
  h.readDocumentText = [](const std::string& path) { return ReadWordDocumentText(path); };
  // The user's mail store: its folders for parameters that name one, its mails into records,
  // its distribution lists.
  h.choosers.pickMailFolder = [](const std::string& current) { return mail::OutlookInputFolder(current); };
  h.importMail = [](const std::string& source, const std::string& target, const std::string& mode,
                    const std::string& subjectFilter) { return OutlookGetIncomeMail(source, target, mode, subjectFilter); };
  h.pickDistListAddresses = [] {
    const std::string list = mail::OutlookDistList("Select distr list");
    return list.empty() ? std::string() : mail::OutlookGetDistListContacts(list);
  };
  h.collectAttachmentFiles = [](const std::string& fileSet, DbRecord& record, VarStore& variables) {
    std::vector<std::string> paths;
    CollectAttachmentFiles(fileSet, record, paths, &variables);
    return paths;
  };
  h.runFormTextTemplate = [](const std::string& file, const std::vector<int32_t>& ids, int32_t formIndex,
                             int32_t templateIndex, VarStore& variables) {
    int32_t formId = 0;
    // The run may change the template's settings (HTML keys of non-HTML kinds).
    FormTextTemplate* t = TextTemplateAt(formIndex, templateIndex, &formId);
    if (t == nullptr) return;
    // Records are read one at a time as the run goes: a long list is never held whole.
    TextOutRecordSource source;
    source.ids = ids;
    // Document kinds name their files after the path's stem with ".odt".
    RunFormTextTemplateFrom(file, source, *t, &variables, false);
  };
  h.runFolderTextTemplate = [](const std::string& file, int32_t folderId, const std::vector<int32_t>& shown,
                               int32_t formIndex, int32_t templateIndex, VarStore& variables,
                               const std::function<bool(const DbRecord&)>& keep) {
    int32_t formId = 0;
    FormTextTemplate* t = TextTemplateAt(formIndex, templateIndex, &formId);
    if (t == nullptr) return;
    TextOutRecordSource source;
    source.formId = formId;
    source.keep = keep;
    // The folder's own list is read a window at a time; a shown list that is not (yet) the
    // stored one is the order the user sees, so it is taken as it stands.
    if (FolderListsExactly(folderId, shown)) source.folderId = folderId;
    else source.ids = shown;
    RunFormTextTemplateFrom(file, source, *t, &variables, false);
  };
}

}  // namespace qen
