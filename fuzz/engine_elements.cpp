// Fuzz target: arbitrary bytes as the head and forms elements of a database, loaded by
// the engine. Input: byte 0 picks the head's format version (0x10000001 + b % 19),
// bytes 1-2 (little-endian) the length of the head body, then the head body, then the
// forms body (both without their type words). Loading must never crash or read outside
// the element, whatever the counts and lengths say.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/engine/engine.h"
#include "platform/dialogs/dialogs.h"
#include "fuzz/fuzz_store.h"
#include "store/include/vaultrin.h"

using qen::fuzz::WriteElement;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t headType = 0x10000001 + data[0] % 19;
  size_t headSize = static_cast<size_t>(data[1]) | (static_cast<size_t>(data[2]) << 8);
  if (headSize > size - 3) headSize = size - 3;
  const uint8_t* head = data + 3;
  const uint8_t* forms = head + headSize;
  const size_t formsSize = size - 3 - headSize;

  platform::dialogs::ScriptedAnswers quiet;  // every message box answers at once
  const std::string path = qen::fuzz::StorePath("f.qen");
  std::remove(path.c_str());
  qen::Engine& e = qen::Eng();
  e.CloseStoreFile();
  e.ResetTables();
  if (ffCreate(path.c_str()) == 0) return 0;
  e.StoreOpen = true;
  e.NoDatabaseOpen = false;
  WriteElement(headType, head, headSize);
  WriteElement(qen::kFormsTypeWord, forms, formsSize);
  if (e.neLoadHead()) {
    // What was read must also write back (few users: each new password hash costs time).
    if (e.neLoadAllFR(true) && e.userCount <= 4) {
      e.neSaveHead();
      e.neSaveAllFR();
    }
  }
  e.CloseStoreFile();
  std::remove(path.c_str());
  return 0;
}
