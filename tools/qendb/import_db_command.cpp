#include "tools/qendb/import_db_command.h"

#include <QDir>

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
            << "usage: qendb [OPTIONS] import-db TARGET SOURCE [--what forms,folders,queries,layouts,parsers,timers,functions,toolbar]\n";
  return 2;
}

}  // namespace import_db_command_detail

int RunImportDbCommand(const std::vector<std::string>& args) {
  using import_db_command_detail::Bad;
  if (args.size() != 3 && args.size() != 5) return Bad("import-db takes a target and a source file");
  std::set<qen::ImportKind> kinds = qen::AllImportKinds();
  if (args.size() == 5) {
    if (args[3] != "--what") return Bad("unknown argument " + args[3]);
    if (!qen::ParseImportKinds(args[4], kinds)) return Bad("bad list of kinds " + args[4]);
  }
  const std::string target = QDir::current().absoluteFilePath(QString::fromStdString(args[1])).toStdString();
  const std::string source = QDir::current().absoluteFilePath(QString::fromStdString(args[2])).toStdString();
  if (target == source) return Bad("the source is the target");
  // Every box is answered at once and written to standard error.
  platform::dialogs::ScriptedAnswers quiet;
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
  const bool done = qen::wkqImportAll(source, false, kinds);
  report();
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
