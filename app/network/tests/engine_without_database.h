// The engine as a copy of the program has it before any database is opened: the language
// texts loaded once, every library's engine hooks registered, no store and no share.
#pragma once

#include "engine/engine.h"
#include "engine/tests/engine_start.h"
#include "network/tests/network_test_support.h"

namespace qen::net::test {

inline void StartEngineWithoutDatabase() {
  EnsureApp();
  qen::test::LoadSourceTextsOnce();
  qen::test::RegisterProgramEngineHosts();
  Engine& e = Eng();
  e.CloseStoreFile();
  e.ResetTables();
  e.NoDatabaseOpen = true;
  e.NetMode = 0;
}

}  // namespace qen::net::test
