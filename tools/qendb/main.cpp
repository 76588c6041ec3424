// qendb: the database engine without windows, for tests, the build and people at a shell.
//
//   qendb [--program-folder DIR] [--password-stdin] create FILE
//   qendb [--program-folder DIR] [--password-stdin] dump FILE head|forms
//
// create makes a new empty database (refuses an existing file); dump prints the head or
// the forms of a database as text. With --password-stdin the database password is read
// from the first line of standard input. Exit codes: 0 done, 1 failed, 2 bad arguments.
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/engine_commands.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/database_dump.h"
#include "app/engine/engine.h"
#include "app/engine/engine_hosts.h"
#include "app/layout/layout_tables.h"
#include "app/scripts/action_text.h"
#include "app/sheets/sheet_defaults.h"
#include "store/include/vaultrin.h"

namespace {

int Usage(const std::string& problem) {
  std::cerr << "qendb: " << problem << "\n"
            << "usage: qendb [--program-folder DIR] [--password-stdin] create FILE\n"
            << "       qendb [--program-folder DIR] [--password-stdin] dump FILE head|forms\n";
  return 2;
}

int Create(const std::string& path) {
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
  const bool ok = e.neCreateNewDatabase();
  e.CloseStoreFile();
  if (!ok) {
    std::cerr << "qendb: the new database could not be written\n";
    std::filesystem::remove(path, ec);
    return 1;
  }
  return 0;
}

int Dump(const std::string& path, const std::string& what) {
  qen::Engine& e = qen::Eng();
  if (!std::filesystem::is_regular_file(path)) {
    std::cerr << "qendb: no such file: " << path << "\n";
    return 1;
  }
  e.OpenStoreFile(path);
  if (e.neCheckFileHead(true, path) != 1) {
    std::cerr << "qendb: " << path << " is not a database of the current format\n";
    e.CloseStoreFile();
    return 1;
  }
  e.NoDatabaseOpen = false;
  if (!e.neLoadHead()) {
    e.CloseStoreFile();
    return 1;
  }
  if (what == "head") {
    std::cout << qen::DumpHead(e);
  } else {
    if (!e.neLoadAllFR(true)) {
      e.CloseStoreFile();
      return 1;
    }
    std::cout << qen::DumpForms(e);
  }
  e.CloseStoreFile();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  bool passwordFromStdin = false;
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] == "--program-folder" && i + 1 < args.size()) {
      qen::SetProgramFolder(QDir(QString::fromStdString(args[++i])).absolutePath() + "/");
    } else if (args[i] == "--password-stdin") {
      passwordFromStdin = true;
    } else {
      return Usage("unknown option " + args[i]);
    }
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
  if (args.empty()) return Usage("no command");
  const std::string& command = args[0];
  if (command == "create" && args.size() != 2) return Usage("create takes one file");
  if (command == "dump" && (args.size() != 3 || (args[2] != "head" && args[2] != "forms"))) {
    return Usage("dump takes a file and head or forms");
  }
  if (command != "create" && command != "dump") return Usage("unknown command " + command);

  qen::txtLoad(qen::GetProgramFolder() + "Texts/main_eng.txt", false);
  qen::RegisterCommandsEngineHosts();
  qen::RegisterScriptsEngineHosts();
  qen::RegisterLayoutEngineHosts();
  qen::RegisterSheetsEngineHosts();
  if (passwordFromStdin) {
    std::string line;
    std::getline(std::cin, line);
    qen::Hosts().askPassword = [line](const std::string&) { return std::optional<std::string>(line); };
  }

  if (command == "create") return Create(args[1]);
  return Dump(args[1], args[2]);
}
