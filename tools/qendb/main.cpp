// qendb: the database engine without windows, for tests, the build and people at a shell.
//
//   qendb [OPTIONS] create FILE | create-sample FILE | create-lodging FILE | create-templates FILE
//   qendb [OPTIONS] dump FILE head|forms
//   qendb [OPTIONS] open FILE
//   qendb [OPTIONS] dump FILE folders|records [FOLDER]
//   qendb [OPTIONS] set FILE RECORD FIELD VALUE
//   qendb [OPTIONS] new-folder FILE PARENT NAME | new-record FILE FOLDER
//   qendb [OPTIONS] clone FILE FOLDER RECORD... | move FILE SOURCE TARGET RECORD...
//   qendb [OPTIONS] delete FILE RECORD... | move-folder FILE FOLDER PARENT [POSITION]
//   qendb [OPTIONS] delete-folder FILE FOLDER
//   qendb [OPTIONS] print FILE --template NAME [--folder ID] --pdf OUT
//   qendb generate FILE --records N [--folders K] [--fields F]
//   qendb [OPTIONS] import-db TARGET SOURCE [--what forms,folders,queries,...] [--batch N]
//   qendb [OPTIONS] query FILE QUERY | run FILE ACTION [ANSWER...]
//   qendb [OPTIONS] export FILE --template NAME --out PATH [--folder ID]
//   qendb [OPTIONS] import-table FILE --folder ID --form ID TABLEFILE [--table NAME] [--batch N] [--dates dmy|mdy]
//   qendb [OPTIONS] export-table FILE --folder ID --form ID TABLEFILE [--table NAME]
//   OPTIONS: --program-folder DIR, --password-stdin, --login-stdin
//
// create makes a new empty database (refuses an existing file); dump prints the head or
// the forms of a database as text, or its folders (depth first from FOLDER, default the
// top folder) or the records of FOLDER and the folders below it; open opens the database
// the way the program does and closes it again; set stores VALUE in field FIELD of a
// record and saves it. The record and folder commands run the engine's own operations
// (new ids are printed one per line; delete removes records for good). With
// --password-stdin the database password is read from the first line of standard input, and
// where the database asks for a login that line is the password of its user named like the
// system's login, else of its first user (said on the error stream); with --login-stdin the user name and the
// user's password from the next two lines (a database whose first user has no password needs
// neither). At a terminal each line is asked for by name on the error stream. query's QUERY
// is the name or id of a query saved in the query window, or a rule set's stored text.
// Names, values and texts given (set's
// VALUE, new-folder's NAME, query's and run's texts, --template, --table) and the lines of
// standard input are the terminal's text, in the locale's character set (UTF-8 when it
// names none), converted once to the database's code page; file names are left as given.
// generate makes a new database of N
// records spread over K new folders, with F fields each (generate.cpp). import-table and import-db
// store the records in batches of N (default 16,384), each filed in its folder whole or not at
// all.
// Exit codes: 0 done, 1 failed, 2 bad arguments.
// This is qendb-full. The program called qendb (lean_main.cpp) runs open, dump, delete and
// the queries of stored fields and constants itself on Qt Core and hands every other command
// to this one.
#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/engine_commands.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/core/text_helpers.h"
#include "tools/qendb/sample_content.h"
#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "app/engine/engine_hosts.h"
#include "app/engine/record_operations.h"
#include "app/layout/layout_tables.h"
#include "app/scripts/action_text.h"
#include "platform/codepage/codepage.h"
#include "app/engine/queries.h"
#include "app/sheets/sheet_defaults.h"
#include "tools/qendb/generate.h"
#include "tools/qendb/plain_commands.h"
#include "store/include/vaultrin.h"
#include "tools/qendb/print_command.h"
#include "tools/qendb/import_db_command.h"
#include "tools/qendb/textout_command.h"

bool RunActionCommand(const std::vector<std::string>& args);  // run_command.cpp

namespace {

using qendb::Close;
using qendb::OpenDatabase;
using qendb::ParseId;

int Usage(const std::string& problem) {
  std::cerr << "qendb: " << problem << "\n"
            << "usage: qendb [OPTIONS] create FILE | create-sample FILE | create-lodging FILE | create-templates FILE\n"
            << "       qendb [OPTIONS] dump FILE head|forms\n"
            << "       qendb [OPTIONS] open FILE\n"
            << "       qendb [OPTIONS] dump FILE folders|records [FOLDER]\n"
            << "       qendb [OPTIONS] set FILE RECORD FIELD VALUE\n"
            << "       qendb [OPTIONS] query FILE QUERY (the name or id of a saved query, or a rule set's\n"
            << "                                 text; over the top folder and all below it)\n"
            << "       qendb [OPTIONS] new-folder FILE PARENT NAME | new-record FILE FOLDER\n"
            << "       qendb [OPTIONS] clone FILE FOLDER RECORD... | move FILE SOURCE TARGET RECORD...\n"
            << "       qendb [OPTIONS] delete FILE RECORD... | move-folder FILE FOLDER PARENT [POSITION]\n"
            << "       qendb [OPTIONS] delete-folder FILE FOLDER\n"
            << "       qendb [OPTIONS] run FILE ACTION|SCRIPT|name|p1|p2... [ANSWER...]\n"
            << "       qendb [OPTIONS] print FILE --template NAME [--folder ID] --pdf OUT\n"
            << "       qendb generate FILE --records N [--folders K] [--fields F]\n"
            << "       qendb [OPTIONS] import-db TARGET SOURCE [--what forms,folders,queries,...] [--batch N]\n"
            << "       qendb [OPTIONS] export FILE --template NAME --out PATH [--folder ID]\n"
            << "       qendb [OPTIONS] import-table FILE --folder ID --form ID TABLEFILE [--table NAME] [--batch N]\n"
            << "                                    [--dates dmy|mdy]\n"
            << "       qendb [OPTIONS] export-table FILE --folder ID --form ID TABLEFILE [--table NAME]\n"
            << "       (OPTIONS: --program-folder DIR, --password-stdin, --login-stdin)\n"
            << "  --password-stdin: the first line of standard input is the database's password; where the\n"
            << "     database asks for a login, it is the password of the user named like your system\n"
            << "     login, else of the database's first user\n"
            << "  --login-stdin: the next two lines are the user name and the user's password\n";
  return 2;
}

int Create(const std::string& path, bool sample = false, bool lodging = false, bool templates = false) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    std::cerr << "qendb: " << path << " exists already\n";
    return 1;
  }
  qen::Engine& e = qen::Eng();
  if (ffCreate(path.c_str()) == 0) {
    std::cerr << "qendb: cannot create " << path << "\n";
    return 1;
  }
  e.StoreOpen = true;
  const bool ok = e.neCreateNewDatabase() && (!sample || qendb_sample::FillSampleDatabase()) &&
                  (!lodging || qendb_sample::FillLodgingTemplate()) &&
                  (!templates || qendb_sample::FillTemplatesDatabase());
  e.CloseStoreFile();
  if (!ok) {
    std::cerr << "qendb: the new database could not be written\n";
    std::filesystem::remove(path, ec);
    return 1;
  }
  return 0;
}

int SetField(const std::string& path, int32_t recordId, int32_t fieldId, const std::string& value) {
  if (!OpenDatabase(path)) return 1;
  qen::Engine& e = qen::Eng();
  if (!e.neIsRecordElement(recordId)) {
    std::cerr << "qendb: " << recordId << " is not a record\n";
    return Close(1);
  }
  if (e.GetRecordAccess(recordId, false, -1) < 2) {
    std::cerr << "qendb: the user may not change record " << recordId << "\n";
    return Close(1);
  }
  qen::DbRecord r;
  e.neLoadYqRec(recordId, r, false);
  if (!qen::SetFieldValue(r, fieldId, value, true)) {
    std::cerr << "qendb: record " << recordId << " may not be changed now\n";
    return Close(1);
  }
  if (!e.neSaveYqRec(nullptr, r, r)) {
    std::cerr << "qendb: record " << recordId << " could not be saved\n";
    return Close(1);
  }
  return Close(0);
}

// The record and folder commands; ids are the numbers after the file.
int RunOperation(const std::string& command, const std::string& path, const std::vector<int32_t>& ids,
                 const std::string& name) {
  if (!OpenDatabase(path)) return 1;
  bool ok = false;
  if (command == "new-folder") {
    std::string n = name;
    const int32_t id = qen::CreateFolder(ids[0], -1, 0, n);
    ok = id > 0;
    if (ok) std::cout << id << "\n";
  } else if (command == "new-record") {
    const qen::DbRecord r = qen::CreateRecord(ids[0], 0, -1, true, true, "");
    ok = r.id > 0;
    if (ok) std::cout << r.id << "\n";
  } else if (command == "clone") {
    std::vector<int32_t> copies;
    ok = qen::CloneRecords(std::vector<int32_t>(ids.begin() + 1, ids.end()), ids[0], -1, true, &copies) &&
         copies.size() + 1 == ids.size();
    for (int32_t id : copies) std::cout << id << "\n";
  } else if (command == "move") {
    ok = qen::MoveRecords(std::vector<int32_t>(ids.begin() + 2, ids.end()), ids[0], ids[1], -1);
  } else if (command == "move-folder") {
    ok = qen::MoveFolder(ids[0], ids[1], static_cast<int16_t>(ids.size() > 2 ? ids[2] : -1), -1);
  }
  if (!ok) std::cerr << "qendb: " << command << " failed\n";
  return Close(ok ? 0 : 1);
}

// The command of the command line; its exit code.
int RunCommandLine(int argc, char** argv) {
  const std::unique_ptr<QCoreApplication> app = qendb::MakeApplication(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  bool passwordFromStdin = false;
  bool loginFromStdin = false;
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--program-folder" && i + 1 < args.size()) {
      qen::SetProgramFolder(QDir(QString::fromStdString(args[++i])).absolutePath() + "/");
    } else if (args[i] == "--password-stdin") {
      passwordFromStdin = true;
    } else if (args[i] == "--login-stdin") {
      loginFromStdin = true;
    } else {
      return Usage("unknown option " + args[i]);
    }
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
  if (args.empty()) return Usage("no command");
  const std::string& command = args[0];
  if (command == "create" && args.size() != 2) return Usage("create takes one file");
  if (command == "create-sample" && args.size() != 2) return Usage("create-sample takes one file");
  if (command == "create-lodging" && args.size() != 2) return Usage("create-lodging takes one file");
  if (command == "create-templates" && args.size() != 2) return Usage("create-templates takes one file");
  const bool treeDump = command == "dump" && (args.size() == 3 || args.size() == 4) &&
                        (args[2] == "folders" || args[2] == "records");
  if (command == "dump" && !treeDump && (args.size() != 3 || (args[2] != "head" && args[2] != "forms"))) {
    return Usage("dump takes a file and head, forms, folders or records");
  }
  if (command == "open" && args.size() != 2) return Usage("open takes one file");
  if (command == "set" && args.size() != 5) return Usage("set takes a file, a record id, a field id and a value");
  if (command == "query" && args.size() != 3) return Usage("query takes a file and a saved query's name or a rule-set text");
  // The record and folder commands: the file, then numbers (new-folder: parent and name).
  static const std::vector<std::pair<std::string, size_t>> kOperations = {
      {"new-folder", 2}, {"new-record", 1}, {"clone", 2},       {"move", 3},
      {"delete", 1},     {"move-folder", 2}, {"delete-folder", 1}};
  const auto operation = std::find_if(kOperations.begin(), kOperations.end(),
                                      [&command](const auto& op) { return op.first == command; });
  std::vector<int32_t> operationIds;
  if (operation != kOperations.end()) {
    const size_t numbers = command == "new-folder" ? 1 : args.size() < 2 ? 0 : args.size() - 2;
    const bool exact = command == "new-folder" || command == "new-record" || command == "delete-folder";
    if (args.size() < 2 + operation->second || (exact && args.size() != 2 + operation->second) ||
        (command == "move-folder" && args.size() > 5)) {
      return Usage(command + " takes a file and " + std::to_string(operation->second) + " or more arguments");
    }
    for (size_t k = 0; k < numbers; ++k) {
      int32_t id = 0;
      if (!ParseId(args[2 + k], id)) return Usage("bad number " + args[2 + k]);
      operationIds.push_back(id);
    }
  } else if (command == "run" && args.size() < 3) {
    return Usage("run takes a file and an action or script text");
  } else if (command != "create" && command != "create-sample" && command != "create-lodging" && command != "create-templates" &&
             command != "dump" &&
             command != "open" &&
             command != "set" && command != "query" && command != "run" && command != "print" &&
             command != "generate" && command != "import-db" && command != "export" &&
             command != "import-table" && command != "export-table") {
    return Usage("unknown command " + command);
  }
  int32_t folder = qen::kTopFolderId, recordId = 0, fieldId = 0;
  if (treeDump && args.size() == 4 && (!ParseId(args[3], folder) || folder < 1)) return Usage("bad folder id " + args[3]);
  if (command == "set" && (!ParseId(args[2], recordId) || !ParseId(args[3], fieldId))) {
    return Usage("set takes numbers for the record and the field");
  }

  // The names and texts given are the terminal's; the database holds its code page.
  int lostInValue = 0;
  for (size_t k = 2; k < args.size(); ++k) {
    const bool text = (command == "set" && k == 4) || (command == "new-folder" && k == 3) ||
                      ((command == "query" || command == "run") && k == 2) ||
                      ((command == "print" || command == "export") && args[k - 1] == "--template");
    if (text) args[k] = platform::codepage::FromTerminal(platform::codepage::Current(), args[k], command == "set" ? &lostInValue : nullptr);
  }

  qen::txtLoad(qen::GetProgramFolder() + "Texts/main_eng.txt", false);
  qen::RegisterCommandsEngineHosts();
  qen::RegisterScriptsEngineHosts();
  qen::RegisterLayoutEngineHosts();
  qen::RegisterSheetsEngineHosts();
  // A line of standard input; at a terminal it is asked for by what it is.
  const bool atTerminal = ::isatty(STDIN_FILENO) != 0;
  const auto readLine = [atTerminal](const char* what) {
    if (atTerminal) std::cerr << what << ": " << std::flush;
    std::string line;
    std::getline(std::cin, line);
    return platform::codepage::FromTerminal(platform::codepage::Current(), line);
  };
  std::string databasePassword;
  if (passwordFromStdin) {
    databasePassword = readLine("Database password");
    qen::Hosts().askPassword = [databasePassword](const std::string&) {
      return std::optional<std::string>(databasePassword);
    };
  }

  // One try: a refused entry is not asked again.
  auto tries = std::make_shared<int>(0);
  if (loginFromStdin) {
    const std::string name = readLine("User name");
    const std::string password = readLine("Password of the user");
    qen::Hosts().runLoginDialog = [name, password, tries](std::string& n, std::string& p) {
      if ((*tries)++ > 0) return false;
      n = name;
      p = password;
      return true;
    };
  } else if (passwordFromStdin) {
    // The password alone: the user is the database's user named like the system's login
    // (any case), else its first user, the one a new database opens as; which one is said.
    qen::Hosts().runLoginDialog = [databasePassword, tries](std::string& n, std::string& p) {
      if ((*tries)++ > 0) return false;
      const qen::Engine& e = qen::Eng();
      const int32_t users = std::min<int32_t>(e.userCount, static_cast<int32_t>(e.Users.size()));
      if (users <= 0) return false;
      std::string login;
      if (const passwd* pw = ::getpwuid(::getuid())) login = pw->pw_name;
      login = qen::LowerText(platform::codepage::FromTerminal(platform::codepage::Current(), login));
      int32_t chosen = 0;
      for (int32_t k = 0; k < users && !login.empty(); ++k) {
        const qen::DbUser& u = e.Users[static_cast<size_t>(k)];
        if (u.active == 1 && qen::LowerText(u.name) == login) {
          chosen = k;
          break;
        }
      }
      n = e.Users[static_cast<size_t>(chosen)].name;
      p = databasePassword;
      std::cerr << "qendb: logging in as " << platform::codepage::StoredToTerminal(platform::codepage::Current(), n)
                << (chosen == 0 ? " (the database's first user)" : " (named like the system's login)")
                << " with the password read; --login-stdin names another user\n";
      return true;
    };
  }

  if (command == "print") return qendb::RunPrintCommand(args);
  if (command == "import-db") return qendb::RunImportDbCommand(args);
  if (command == "export") return qendb::RunExportCommand(args);
  if (command == "import-table") return qendb::RunImportTableCommand(args);
  if (command == "export-table") return qendb::RunExportTableCommand(args);
  // A new file is made from nothing: no change of it needs to reach the disk on its own (if
  // the making stops, the file is made again); closing it puts it on the disk once.
  if (command == "create" || command == "create-sample") {
    qputenv("QEN_STORE_SYNC", "off");
    int32_t off = 0;
    ffSetSyncMode(&off);
  }
  if (command == "create") return Create(args[1]);
  if (command == "run") return Close(RunActionCommand(args) ? 0 : 1);
  if (command == "create-sample") return Create(args[1], true);
  if (command == "create-lodging") return Create(args[1], false, true);
  if (command == "create-templates") return Create(args[1], false, false, true);
  if (command == "generate") return qendb::RunGenerate(args);
  if (command == "delete") return qendb::DeleteRecords(args[1], operationIds);
  if (command == "delete-folder") return qendb::DeleteFolder(args[1], operationIds[0]);
  if (operation != kOperations.end()) {
    return RunOperation(command, args[1], operationIds, command == "new-folder" ? args[3] : std::string());
  }
  if (command == "open") return qendb::OpenOnly(args[1]);
  if (command == "query") return qendb::Query(args[1], args[2], false);
  if (command == "set") {
    // Characters the code page cannot hold are stored as "?": say so, and do not call it
    // a plain success.
    const int lost = lostInValue;
    const int code = SetField(args[1], recordId, fieldId, args[4]);
    if (code == 0 && lost > 0) {
      std::cerr << "qendb: " << lost << " character" << (lost == 1 ? "" : "s")
                << " the database's code page cannot hold stored as \"?\"\n";
      return 1;
    }
    return code;
  }
  if (treeDump) return qendb::DumpTree(args[1], args[2], folder);
  return qendb::Dump(args[1], args[2]);
}

}  // namespace

int main(int argc, char** argv) {
  int code = RunCommandLine(argc, argv);
  // What was printed and could not be written (a full device) fails the command rather than
  // going missing without a word.
  std::cout.flush();
  if ((!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) && code == 0) {
    std::cerr << "qendb: the output could not be written\n";
    code = 1;
  }
  return code;
}
