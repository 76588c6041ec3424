// qendb: the front of the database tool (the commands and options are those of main.cpp,
// which is qendb-full). The commands that need the engine alone (open, dump, delete,
// delete-folder) run here, on Qt Core without Qt's GUI and widget libraries, whose loading
// cost more than a small command itself, and query when its rules compare stored fields
// and constants alone. Every other command, a rule set that needs the scripts or the
// sheets, a command that reads standard input, and a database that must first be converted
// go to qendb-full beside this program, which the process becomes (exec). A query's rules
// are looked at once the database is open; one handed over is closed first, as the open
// command closes it.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "platform/codepage/codepage.h"
#include "store/include/vaultrin.h"
#include "tools/qendb/generate.h"
#include "tools/qendb/plain_commands.h"

namespace {

// Becomes qendb-full with the same arguments; returns only when that fails.
int RunFull(char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string full = ((ec ? std::filesystem::path(argv[0]) : self).parent_path() / "qendb-full").string();
  argv[0] = const_cast<char*>(full.c_str());
  std::fflush(stdout);  // what was printed here is not lost with the process image
  ::execv(full.c_str(), argv);
  qendb::PrintError("qendb: cannot run " + full + ": " + std::strerror(errno) + "\n");
  return 1;
}

// The program's file name, as Qt takes it for the application name.
const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string programFolder;
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    if (args[i] != "--program-folder" || i + 1 >= args.size()) return RunFull(argv);
    programFolder = args[++i];
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(i));
  // Only the well-formed commands of this front; qendb-full says what is wrong with others.
  std::vector<int32_t> ids;
  int32_t folder = qen::kTopFolderId;
  bool plain = false;
  if (args.size() == 2 && args[0] == "open") {
    plain = true;
  } else if (args.size() >= 3 && args[0] == "delete") {
    plain = true;
    for (size_t k = 2; k < args.size() && plain; ++k) {
      int32_t id = 0;
      plain = qendb::ParseId(args[k], id);
      ids.push_back(id);
    }
  } else if (args.size() == 3 && args[0] == "delete-folder") {
    int32_t id = 0;
    plain = qendb::ParseId(args[2], id);
    ids.push_back(id);
  } else if (args.size() == 3 && args[0] == "query") {
    plain = true;
  } else if (args.size() == 3 && args[0] == "dump") {
    plain = args[2] == "head" || args[2] == "forms" || args[2] == "folders" || args[2] == "records";
  } else if (args.size() == 4 && args[0] == "dump") {
    plain = (args[2] == "folders" || args[2] == "records") && qendb::ParseId(args[3], folder) && folder >= 1;
  }
  if (!plain) return RunFull(argv);

  // No QCoreApplication: these commands need no event loop, no plugins and no arguments
  // through Qt, and making one cost about as much as a small command (the event
  // dispatcher, the C library's locale data, the pages of Qt Core they touch). Nothing they
  // print depends on the C library's locale: the texts are the program's, numbers are
  // written by Qt and the streams, which keep the classic locale. The application name
  // names the user's data folder (storage.ini, the sync setting) and stays as Qt gave it.
  QCoreApplication::setApplicationName(QString::fromLocal8Bit(BaseName(argv[0])));
  if (!programFolder.empty()) qen::SetProgramFolder(QDir(QString::fromStdString(programFolder)).absolutePath() + "/");
  // Most runs show no text at all: the texts are read at the first message.
  qen::txtLoadWhenUsed(qen::GetProgramFolder() + "Texts/main_eng.txt");
  qen::Engine& e = qen::Eng();
  e.ConversionsElsewhere = true;
  // Nothing else in this process reads the store: of a large layout table, the parts this
  // command needs are enough (a delete's check would otherwise keep all of it).
  const int32_t keepWhole = 0;
  ffKeepTableWhole(&keepWhole);
  const std::string& command = args[0];
  int code = 0;
  if (command == "open") {
    code = qendb::OpenOnly(args[1]);
  } else if (command == "delete") {
    code = qendb::DeleteRecords(args[1], ids);
  } else if (command == "delete-folder") {
    code = qendb::DeleteFolder(args[1], ids[0]);
  } else if (command == "query") {
    // The rule set's texts are the terminal's; the database holds its code page.
    code = qendb::Query(args[1], platform::codepage::FromTerminal(platform::codepage::Current(), args[2]), true);
    // Formulas, variables, derived fields: the scripts and sheets are in qendb-full.
    if (code == qendb::kNeedsFullTool) return RunFull(argv);
  } else if (args[2] == "folders" || args[2] == "records") {
    code = qendb::DumpTree(args[1], args[2], folder);
  } else {
    code = qendb::Dump(args[1], args[2]);
  }
  // A database of an older kind was left as it was: qendb-full converts it and runs the command.
  if (e.ConversionRefused) return RunFull(argv);
  // What was printed and could not be written (a full device) fails the command rather than
  // going missing without a word.
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && code == 0) {
    qendb::PrintError("qendb: the output could not be written\n");
    code = 1;
  }
  // The database is closed: what the command changed is saved as the sync setting asks, and
  // its code says whether it was. What exit would still do is run the destructors of the
  // engine's tables and of the libraries, which free memory the process gives back whole
  // and first touch pages of it that the command never used.
  if (!e.storeOpen()) {
    std::fflush(stderr);
    std::_Exit(code);
  }
  return code;
}
