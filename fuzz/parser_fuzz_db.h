// A new database with one form of text fields and a record of it, for the parser targets.
#pragma once

#include <cstdio>
#include <string>

#include "app/engine/engine.h"
#include "app/engine/field_changes.h"
#include "fuzz/fuzz_store.h"
#include "store/include/vaultrin.h"

namespace qen::fuzz {

// Made once per run; the record comes back with its first field filled.
inline DbRecord ParserDatabase() {
  static bool made = false;
  Engine& e = Eng();
  if (!made) {
    const std::string path = StorePath("parser.qen");
    std::remove(path.c_str());
    e.CloseStoreFile();
    e.ResetTables();
    if (ffCreate(path.c_str()) == 0) std::abort();
    e.StoreOpen = true;
    if (!e.neCreateNewDatabase()) std::abort();
    e.NoDatabaseOpen = false;
    e.CurrentUserIndex = -1;
    UserForm& f = e.FormTable[1];
    for (int k = 1; k < 4; ++k) e.neInitFormElement(0, k, k == 3 ? kElPicture : kElText);
    f.elementCount = 4;
    made = true;
  }
  DbRecord r;
  r.id = 999999;
  r.formId = e.FormTable[1].id;
  StoreFieldValue(r, 1, "before");
  return r;
}

}  // namespace qen::fuzz
