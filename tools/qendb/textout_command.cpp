#include "tools/qendb/textout_command.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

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
            << "       qendb [OPTIONS] import-table FILE --folder ID --form ID TABLEFILE [--table NAME] [--dates dmy|mdy]\n"
            << "       qendb [OPTIONS] export-table FILE --folder ID --form ID TABLEFILE [--table NAME]\n";
  return 2;
}

bool Number(const std::string& v, int32_t& out) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || n < 1 || n > 2147483647L) return false;
  out = static_cast<int32_t>(n);
  return true;
}

// A text of the database's code page (a message of the table layer, a template's name) as
// the terminal shows it.
std::string Shown(const std::string& stored) {
  return platform::codepage::StoredToTerminal(platform::codepage::Current(), stored);
}

// Every message box is answered at once and written to the error stream.
struct Quiet {
  platform::dialogs::ScriptedAnswers answers;
  size_t reported = 0;
  void Report() {
    for (; reported < answers.Log().size(); ++reported)
      std::cerr << "qendb: " << platform::codepage::ToTerminal(answers.Log()[reported].text) << "\n";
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
  if (!e.neIsRootElement(folder)) {
    // A record or nothing at all: read as a folder it would look like a damaged one.
    std::cerr << "qendb: " << folder << " is no folder\n";
    e.neCloseDB();
    return 1;
  }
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
    std::cerr << "qendb: no text-output template named " << Shown(name) << "\n";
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
    std::cerr << "qendb: " << Shown(result.error) << "\n";
    return 1;
  }
  std::cout << result.records << " records written\n";
  return 0;
}

namespace textout_command_detail {

// The arguments both table commands take; `extra` reads a command's own option at i (and
// moves i past its value), false when it is none of them.
struct TableArgs {
  int32_t folder = 0, formId = 0;
  std::string tableFile, tableName;
};
int ReadTableArgs(const std::vector<std::string>& args, const char* command, TableArgs& a,
                  const std::function<bool(size_t&)>& extra) {
  if (args.size() < 2) return Bad(std::string(command) + " takes a file");
  for (size_t i = 2; i < args.size(); ++i) {
    if (extra(i)) continue;
    if (args[i] == "--folder" && i + 1 < args.size() && Number(args[i + 1], a.folder)) ++i;
    else if (args[i] == "--form" && i + 1 < args.size() && Number(args[i + 1], a.formId)) ++i;
    else if (args[i] == "--table" && i + 1 < args.size()) a.tableName = args[++i];
    else if (a.tableFile.empty() && args[i].rfind("--", 0) != 0) a.tableFile = args[i];
    else return Bad("bad argument " + args[i]);
  }
  if (a.folder < 1 || a.formId < 1 || a.tableFile.empty())
    return Bad(std::string(command) + " needs --folder, --form and a table file");
  return 0;
}

// Opens the database and the table, and runs `transfer` on the table's columns matched to
// the form's fields. The exit code.
int RunTableTransfer(const std::vector<std::string>& args, const TableArgs& a, bool save, bool export_,
                     const std::function<int(qen::TableTransfer&, qen::TransferReport&)>& transfer) {
  Quiet quiet;
  if (!Open(args[1])) return 1;
  qen::Engine& e = qen::Eng();
  const int32_t formIndex = e.FindFormIndex(a.formId);
  const qen::UserForm* form = qen::FindUserForm(a.formId);
  int code = 0;
  std::string error;
  // An export into a CSV file that is not there makes it as the window's export does: a
  // header of the form's fields, each column mapped to its field.
  std::error_code ec;
  const bool newCsv = export_ && form && !std::filesystem::exists(a.tableFile, ec) &&
                      qen::OpenExternalDatabaseKind(a.tableFile) == "csv";
  bool made = false;
  if (newCsv) {
    std::vector<int32_t> fields;
    made = qen::WriteNewCsvForForm(a.tableFile, *form, fields);
    if (!made) error = "cannot create " + platform::codepage::FromTerminal(platform::codepage::Current(), a.tableFile);
  }
  qen::TransferReport report;
  std::unique_ptr<qen::ExternalDatabase> db =
      newCsv && !made ? nullptr : qen::OpenExternalDatabase(a.tableFile, false, error);
  if (!form || formIndex < 0) {
    std::cerr << "qendb: no form with the id " << a.formId << "\n";
    code = 1;
  } else if (!db) {
    std::cerr << "qendb: " << Shown(error) << "\n";
    if (export_ && !std::filesystem::exists(a.tableFile, ec))
      std::cerr << "qendb: export-table makes a new CSV file (.csv, .txt); a SQLite file must hold the table already\n";
    code = 1;
  } else {
    qen::TableTransfer t;
    t.db = db.get();
    const std::vector<std::string> tables = db->Tables();
    // The command line is the terminal's text; the table layer speaks the database's code page.
    const std::string wanted = platform::codepage::FromTerminal(platform::codepage::Current(), a.tableName);
    t.table = a.tableName.empty() && !tables.empty() ? tables[0] : wanted;
    t.formIndex = static_cast<int16_t>(formIndex);
    t.where = std::to_string(a.folder);
    t.fieldMap = qen::MatchColumnsToFields(*form, db->Columns(t.table), report.unmapped, &report.repeated);
    if (std::find(tables.begin(), tables.end(), t.table) == tables.end()) {
      std::cerr << "qendb: the file holds no table named " << a.tableName << "\n";
      code = 1;
    } else if (!e.neIsRootElement(a.folder)) {
      std::cerr << "qendb: " << a.folder << " is no folder\n";
      code = 1;
    } else if (!qen::CheckFieldMapNotEmpty(t.fieldMap)) {
      std::cerr << "qendb: no column of the table is named like a field of the form\n";
      code = 1;
    } else {
      code = transfer(t, report);
    }
  }
  db.reset();
  // The encoding the file was read or written in is told, as the window's closing message
  // tells it, unless a message said it already.
  if (!report.note.empty()) {
    const QString note = platform::codepage::Current().ToQString(report.note);
    bool told = false;
    for (const auto& entry : quiet.answers.Log()) told = told || entry.text.contains(note);
    if (!told) std::cerr << "qendb: " << Shown(report.note) << "\n";
  }
  // A file made here that took no row is not left behind as if the export had run.
  if (made && code != 0) std::filesystem::remove(a.tableFile, ec);
  if (save && !e.neSaveAll()) code = 1;
  e.neCloseDB();
  quiet.Report();
  return code;
}

}  // namespace textout_command_detail

int RunImportTableCommand(const std::vector<std::string>& args) {
  using namespace textout_command_detail;
  TableArgs a;
  int32_t batch = 0;
  std::optional<qen::DateOrder> dates;
  const int bad = ReadTableArgs(args, "import-table", a, [&](size_t& i) {
    if (i + 1 >= args.size()) return false;
    if (args[i] == "--dates" && (args[i + 1] == "dmy" || args[i + 1] == "mdy")) {
      dates = args[++i] == "dmy" ? qen::DateOrder::DayFirst : qen::DateOrder::MonthFirst;
      return true;
    }
    if (args[i] == "--batch" && Number(args[i + 1], batch) && batch > 0) return ++i, true;
    return false;
  });
  if (bad) return bad;
  return RunTableTransfer(args, a, true, false, [&](qen::TableTransfer& t, qen::TransferReport& report) {
    t.batchRecords = batch;
    t.dateOrder = dates;
    qen::RunExternalTableImport(t, report);
    std::cout << report.count << " records imported";
    if (report.failed) std::cout << ", " << report.failed << " failed";
    std::cout << "\n";  // what did not come in as it was goes to the error stream
    // Values that did not come in as they were make the import a partial one.
    return report.failureCount || report.ValuesChanged() > 0 ? 1 : 0;
  });
}

int RunExportTableCommand(const std::vector<std::string>& args) {
  using namespace textout_command_detail;
  TableArgs a;
  const int bad = ReadTableArgs(args, "export-table", a, [](size_t&) { return false; });
  if (bad) return bad;
  // The same writer the import/export dialog runs: values quoted as the table needs.
  return RunTableTransfer(args, a, false, true, [](qen::TableTransfer& t, qen::TransferReport& report) {
    qen::RunExternalTableExport(t, report);
    std::cout << report.count << " rows written";
    if (report.failed) std::cout << ", " << report.failed << " failed";
    std::cout << "\n";  // what the table said of the rows (their encoding) goes to the error stream
    return report.failureCount ? 1 : 0;
  });
}

}  // namespace qendb
