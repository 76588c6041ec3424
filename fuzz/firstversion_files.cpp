// Fuzz target: arbitrary bytes as a database file of the program's first version,
// imported into a new database. Forms, folders and records may be made; nothing may
// crash, loop, read outside a table or leave half-read forms counted.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "app/engine/engine.h"
#include "app/importexport/firstversion_import.h"
#include "fuzz/fuzz_store.h"
#include "platform/dialogs/dialogs.h"
#include "store/include/vaultrin.h"

namespace {

// One database for the whole run; before each input its head, forms and top folder go
// back to what they were when it was made, so that every file meets the same database.
struct Fresh {
  qen::DatabaseHead head;
  std::array<qen::UserForm, qen::kMaxForms + 1> forms;
  qen::RootRecord top;
};

Fresh& Database() {
  static Fresh fresh = [] {
    Fresh f;
    const std::string db = qen::fuzz::StorePath("target.qen");
    std::remove(db.c_str());
    qen::Engine& e = qen::Eng();
    e.CloseStoreFile();
    e.ResetTables();
    if (ffCreate(db.c_str()) == 0) std::abort();
    e.StoreOpen = true;
    if (!e.neCreateNewDatabase()) std::abort();
    e.NoDatabaseOpen = false;
    e.CurrentUserIndex = -1;
    f.head = e.HeadData;
    f.forms = e.FormTable;
    e.neReadRoot(qen::kTopFolderId, f.top);
    f.top.id = qen::kTopFolderId;
    return f;
  }();
  return fresh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::dialogs::ScriptedAnswers quiet;  // a password prompt answers as cancelled
  const std::string file = qen::fuzz::StorePath("old.9zk");
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const Fresh& fresh = Database();
  qen::Engine& e = qen::Eng();
  e.neResetState();
  e.HeadData = fresh.head;
  e.FormTable = fresh.forms;
  e.neWriteRoot(qen::kTopFolderId, fresh.top);
  e.RootNow = qen::RootRecord{};
  e.RootNow.id = -1;
  const int32_t before = e.HeadData.formCount;
  const bool done = qen::ImportLegacyDatabaseFile(file);
  if (e.HeadData.formCount > qen::kMaxForms) __builtin_trap();
  if (!done && e.HeadData.formCount != before) {
    // Forms are counted only once they were read whole and stored.
    int32_t stored = 0;
    for (int i = 1; i <= e.HeadData.formCount; ++i) stored += e.FormTable[static_cast<size_t>(i)].id > 0;
    if (stored != e.HeadData.formCount) __builtin_trap();
  }
  return 0;
}
