// The engine as a copy of the program has it before any database is opened: the language
// texts loaded once, every library's engine hooks registered, no store and no share.
#pragma once

#include "commands/commands_window_hosts.h"
#include "commands/engine_commands.h"
#include "core/language_texts.h"
#include "core/settings.h"
#include "engine/engine.h"
#include "engine/engine_hosts.h"
#include "layout/layout_tables.h"
#include "network/tests/network_test_support.h"
#include "scripts/action_text.h"
#include "sheets/sheet_defaults.h"

namespace qen::net::test {

inline void StartEngineWithoutDatabase() {
  EnsureApp();
  static bool loaded = false;
  if (!loaded) {
    SetProgramFolder(QStringLiteral(QEN_SOURCE_DIR) + "/");
    txtLoad(GetProgramFolder() + "Texts/main_eng.txt", false);
    loaded = true;
  }
  Hosts() = EngineHosts{};
  RegisterCommandsEngineHosts();
  RegisterCommandsWindowHosts();
  RegisterScriptsEngineHosts();
  RegisterLayoutEngineHosts();
  RegisterSheetsEngineHosts();
  Engine& e = Eng();
  e.CloseStoreFile();
  e.ResetTables();
  e.NoDatabaseOpen = true;
  e.NetMode = 0;
}

}  // namespace qen::net::test
