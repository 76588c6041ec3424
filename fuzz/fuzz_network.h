// What the fuzz targets of the program's network side share: a running application with
// the engine's hosts, and a new database opened in a store file of this run.
#pragma once

#include <QApplication>

#include <cstdio>
#include <string>

#include "app/commands/engine_commands.h"
#include "app/engine/engine.h"
#include "app/layout/layout_tables.h"
#include "app/scripts/action_text.h"
#include "app/sheets/sheet_defaults.h"
#include "fuzz/fuzz_store.h"
#include "store/include/vaultrin.h"

namespace qen::fuzz {

// Starts the application (named after the target) and opens a new database in the file;
// false when it could not be made. Run once per process.
inline bool OpenNewNetworkDatabase(const char* target, const char* fileName) {
  static int argc = 1;
  static std::string name;
  name = target;
  static char* argv[] = {name.data(), nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  RegisterCommandsEngineHosts();
  RegisterScriptsEngineHosts();
  RegisterLayoutEngineHosts();
  RegisterSheetsEngineHosts();
  const std::string path = StorePath(fileName);
  std::remove(path.c_str());
  Engine& e = Eng();
  if (ffCreate(path.c_str()) == 0) return false;
  e.StoreOpen = true;
  if (!e.neCreateNewDatabase()) return false;
  e.CloseStoreFile();
  e.neLoadDB(path, true);
  return !e.NoDatabaseOpen;
}

}  // namespace qen::fuzz
