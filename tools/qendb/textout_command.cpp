#include "tools/qendb/textout_command.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "app/core/text_helpers.h"
#include "app/engine/engine.h"
#include "app/engine/queries.h"
#include "app/formula/function_table.h"
#include "app/importexport/table_external.h"
#include "app/importexport/table_transfer.h"
#include "app/importexport/textout_run.h"
#include "app/importexport/textout_templates.h"
#include "app/scripts/variables.h"
#include "platform/codepage/codepage.h"
#include "platform/dialogs/dialogs.h"
#include "tools/qendb/generate.h"

namespace qendb {

namespace textout_command_detail {

int Bad(const std::string& problem) {
  std::cerr << "qendb: " << problem << "\n"
            << "usage: qendb [OPTIONS] export FILE --template NAME --out PATH [--folder ID]\n"
            << "       qendb [OPTIONS] import-table FILE --folder ID --form ID TABLEFILE [--table NAME]\n";
  return 2;
}

bool Number(const std::string& v, int32_t& out) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || n < 1 || n > 2147483647L) return false;
  out = static_cast<int32_t>(n);
  return true;
}

// Every message box is answered at once and written to the error stream.
struct Quiet {
  platform::dialogs::ScriptedAnswers answers;
  size_t reported = 0;
  void Report() {
    for (; reported < answers.Log().size(); ++reported)
      std::cerr << "qendb: " << answers.Log()[reported].text.toStdString() << "\n";
  }
};

bool Open(const std::string& path) {
  qen::ccLoadFunctionTable();
  qen::RegisterEngineFormulaHost();
  qen::RegisterTextOutHosts();
  qen::LoadDataFormats();
  return qendb::OpenDatabase(path);
}

}  // namespace textout_command_detail

int RunExportCommand(const std::vector<std::string>& args) {
  using namespace textout_command_detail;
  if (args.size() < 2) return Bad("export takes a file");
  std::string name, out;
  int32_t folder = qen::kTopFolderId;
  for (size_t i = 2; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return Bad("missing value after " + args[i]);
    if (args[i] == "--template") name = args[++i];
    else if (args[i] == "--out") out = args[++i];
    else if (args[i] == "--folder" && Number(args[i + 1], folder)) ++i;
    else return Bad("bad argument " + args[i]);
  }
  if (name.empty() || out.empty()) return Bad("export needs --template and --out");
  Quiet quiet;
  if (!Open(args[1])) return 1;
  qen::Engine& e = qen::Eng();
  qen::UserForm* form = nullptr;
  qen::FormTextTemplate* chosen = nullptr;
  for (int32_t f = 1; f <= e.HeadData.formCount && !chosen; ++f) {
    qen::UserForm& uf = e.FormTable[static_cast<size_t>(f)];
    for (int16_t t = 0; t < uf.textTemplateCount; ++t) {
      if (uf.textTemplates[static_cast<size_t>(t)].name == name) {
        form = &uf;
        chosen = &uf.textTemplates[static_cast<size_t>(t)];
        break;
      }
    }
  }
  if (!chosen) {
    std::cerr << "qendb: no text-output template named " << name << "\n";
    e.neCloseDB();
    return 1;
  }
  // The folder's records of the template's form, read as the run goes: neither the
  // records nor the folder's list are held whole.
  qen::TextOutRecordSource records;
  records.folderId = folder;
  records.formId = form->id;
  qen::TOHosts().openDocument = [](const std::string&) { return true; };
  qen::TOHosts().setClipboard = [](const std::string& text) { std::cout << text; };
  qen::TOHosts().beep = [] {};
  qen::FormTextTemplate t = *chosen;
  qen::VarStore vars;
  const qen::TextOutResult result = qen::RunFormTextTemplateFrom(out, records, t, &vars, false);
  e.neCloseDB();
  quiet.Report();
  if (!result.ok) {
    std::cerr << "qendb: " << result.error << "\n";
    return 1;
  }
  std::cout << result.records << " records written\n";
  return 0;
}

int RunImportTableCommand(const std::vector<std::string>& args) {
  using namespace textout_command_detail;
  if (args.size() < 2) return Bad("import-table takes a file");
  int32_t folder = 0, formId = 0, batch = 0;
  std::string tableFile, tableName;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--folder" && i + 1 < args.size() && Number(args[i + 1], folder)) ++i;
    else if (args[i] == "--form" && i + 1 < args.size() && Number(args[i + 1], formId)) ++i;
    else if (args[i] == "--table" && i + 1 < args.size()) tableName = args[++i];
    else if (args[i] == "--batch" && i + 1 < args.size() && Number(args[i + 1], batch) && batch > 0) ++i;
    else if (tableFile.empty() && args[i].rfind("--", 0) != 0) tableFile = args[i];
    else return Bad("bad argument " + args[i]);
  }
  if (folder < 1 || formId < 1 || tableFile.empty()) return Bad("import-table needs --folder, --form and a table file");
  Quiet quiet;
  if (!Open(args[1])) return 1;
  qen::Engine& e = qen::Eng();
  const int32_t formIndex = e.FindFormIndex(formId);
  const qen::UserForm* form = qen::FindUserForm(formId);
  int code = 0;
  std::string error;
  std::unique_ptr<qen::ExternalDatabase> db = qen::OpenExternalDatabase(tableFile, false, error);
  if (!form || formIndex < 0) {
    std::cerr << "qendb: no form with the id " << formId << "\n";
    code = 1;
  } else if (!db) {
    std::cerr << "qendb: " << error << "\n";
    code = 1;
  } else {
    qen::TableTransfer t;
    t.db = db.get();
    const std::vector<std::string> tables = db->Tables();
    // The command line is UTF-8; the table layer speaks the database's code page.
    const std::string wanted = platform::codepage::Current().FromUtf8(tableName);
    t.table = tableName.empty() && !tables.empty() ? tables[0] : wanted;
    t.formIndex = static_cast<int16_t>(formIndex);
    t.where = std::to_string(folder);
    t.batchRecords = batch;
    qen::TransferReport report;
    t.fieldMap = qen::MatchColumnsToFields(*form, db->Columns(t.table), report.unmapped);
    if (std::find(tables.begin(), tables.end(), t.table) == tables.end()) {
      std::cerr << "qendb: the file holds no table named " << (tableName.empty() ? "" : tableName) << "\n";
      code = 1;
    } else if (!e.neIsRootElement(folder)) {
      std::cerr << "qendb: " << folder << " is no folder\n";
      code = 1;
    } else if (!qen::CheckFieldMapNotEmpty(t.fieldMap)) {
      std::cerr << "qendb: no column of the table is named like a field of the form\n";
      code = 1;
    } else {
      qen::RunExternalTableImport(t, report);
      std::cout << report.count << " records imported";
      if (report.failed) std::cout << ", " << report.failed << " failed";
      std::cout << "\n";  // what did not come in as it was goes to the error stream
      // Values that did not come in as they were make the import a partial one.
      if (report.failureCount || report.ValuesChanged() > 0) code = 1;
    }
  }
  db.reset();
  if (!e.neSaveAll()) code = 1;
  e.neCloseDB();
  quiet.Report();
  return code;
}

}  // namespace qendb
