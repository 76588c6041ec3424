// What every test program that runs the engine does first, as the program's own start does:
// the language texts of the source tree loaded once, and every library's engine hooks
// registered afresh so no test inherits another's.
#pragma once

#include <QDir>
#include <QString>

#include "app/commands/commands_window_hosts.h"
#include "app/commands/engine_commands.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"
#include "app/engine/engine_hosts.h"
#include "app/layout/layout_tables.h"
#include "app/scripts/action_text.h"
#include "app/sheets/sheet_defaults.h"

namespace qen::test {

inline void LoadSourceTextsOnce() {
  static bool loaded = false;
  if (loaded) return;
  SetProgramFolder(QDir(QStringLiteral(QEN_SOURCE_DIR)).absolutePath() + "/");
  txtLoad(GetProgramFolder() + "Texts/main_eng.txt", false);
  loaded = true;
}

inline void RegisterProgramEngineHosts() {
  Hosts() = EngineHosts{};
  RegisterCommandsEngineHosts();
  RegisterCommandsWindowHosts();
  RegisterScriptsEngineHosts();
  RegisterLayoutEngineHosts();
  RegisterSheetsEngineHosts();
}

}  // namespace qen::test
