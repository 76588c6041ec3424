/*
 * Checks the command line completely before any database is touched, then opens the target, runs
 * the import into it from the source and closes it again. Settings reach the import partly as
 * arguments and partly through shared state, which is set before the call and holds the pairs
 * counted at the end. Dialog boxes raised on the way are answered by a scripted object, whose log
 * goes to standard error.
 */
#include "tools/qendb/import_db_command.h"

#include <QDir>

#include <climits>
#include <cstdlib>
#include <iostream>
#include <set>

#include "app/core/settings.h"
#include "app/engine/engine.h"
#include "app/importexport/import_database.h"
#include "app/importexport/import_restore.h"
#include "app/importexport/import_state.h"
#include "app/scripts/action_catalog.h"
#include "platform/dialogs/dialogs.h"

namespace qendb {

namespace import_db_command_detail {

int Bad(const std::string& problem) {
  std::cerr << "qendb: " << problem << "\n"
            << "usage: qendb [OPTIONS] import-db TARGET SOURCE [--what forms,folders,queries,layouts,parsers,timers,functions,toolbar] [--batch N]\n";
  return 2;
}

}  // namespace import_db_command_detail

int RunImportDbCommand(const std::vector<std::string>& args) {
  using import_db_command_detail::Bad;
  // The command's own name counts, so a valid size is odd: 3 for the two files alone, 5 with one
  // option and its value. Four means an option without its value.
  if (args.size() < 3 || args.size() % 2 == 0) return Bad("import-db takes a target and a source file");
  std::set<qen::ImportKind> kinds = qen::AllImportKinds();
  int32_t batch = 0;
  for (size_t i = 3; i + 1 < args.size(); i += 2) {
    if (args[i] == "--what") {
      if (!qen::ParseImportKinds(args[i + 1], kinds)) return Bad("bad list of kinds " + args[i + 1]);
    } else if (args[i] == "--batch") {
      char* end = nullptr;
      const long n = std::strtol(args[i + 1].c_str(), &end, 10);
      // Refuses text without digits, trailing characters as in "10x", and numbers outside 1 to
      // INT32_MAX, so the cast below cannot lose anything.
      if (end == args[i + 1].c_str() || *end != '\0' || n < 1 || n > INT32_MAX) return Bad("bad batch size " + args[i + 1]);
      batch = static_cast<int32_t>(n);
    } else {
      return Bad("unknown argument " + args[i]);
    }
  }
  // Both paths are made absolute so that "a.db" given in /data equals "/data/a.db" in the
  // comparison below.
  const std::string target = QDir::current().absoluteFilePath(QString::fromStdString(args[1])).toStdString();
  const std::string source = QDir::current().absoluteFilePath(QString::fromStdString(args[2])).toStdString();
  if (target == source) return Bad("the source is the target");
  // Every box is answered at once and written to standard error.
  platform::dialogs::ScriptedAnswers quiet;
  // Counts the log entries already printed, so a further call of report prints only newer ones.
  size_t reported = 0;
  const auto report = [&quiet, &reported] {
    for (; reported < quiet.Log().size(); ++reported) std::cerr << "qendb: " << quiet.Log()[reported].text.toStdString() << "\n";
  };
  // The catalogue tells which action parameters hold folder, record and form ids.
  if (!qen::LoadActionCatalog(qen::GetProgramFolder().toStdString(), qen::Settings().CurrentLanguage.toStdString())) {
    std::cerr << "qendb: the action catalogue could not be read\n";
    return 1;
  }
  qen::Engine& e = qen::Eng();
  e.neLoadDB(target, true);
  if (e.NoDatabaseOpen) {
    report();
    std::cerr << "qendb: cannot open " << args[1] << "\n";
    return 1;
  }
  qen::RegisterImportRestoreHooks();
  qen::ImportAsksQuestions() = false;
  qen::TheImport().batchRecords = batch;
  const bool done = qen::wkqImportAll(source, false, kinds);
  report();
  // The target is closed even when the import failed; after a successful import, a failed close
  // still gives exit code 1.
  const bool closed = e.neCloseDB();
  if (!done) {
    std::cerr << "qendb: nothing was imported from " << args[2] << "\n";
    return 1;
  }
  const qen::ImportState& s = qen::TheImport();
  std::cout << "forms " << s.forms.pairs.size() << ", folders " << s.folders.pairs.size() << ", records "
            << s.records.pairs.size() << "\n";
  return closed ? 0 : 1;
}

}  // namespace qendb
