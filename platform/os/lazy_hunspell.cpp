// The spelling library (hunspell) is loaded the first time one of its calls is made, not
// when the program starts: only checking the spelling of a text needs it.
//
// This file defines the library's calls the program uses under their own names; each one
// finds the real function in the library on its first use. The program is linked without
// the library, so these are the only definitions it sees. Where the library cannot be
// loaded, no checker is made (a null handle), which the caller reports as it reports a
// missing dictionary; the other calls then never see a handle.
#include <hunspell.h>

#include "platform/os/lazy_hunspell.h"
#include "platform/os/lazy_library.h"

namespace platform::hunspell {
QEN_LAZY_LIBRARY("libhunspell-1.7.so.0")
}  // namespace platform::hunspell

#define QEN_HUNSPELL_FN(name) QEN_LAZY_FN(platform::hunspell::Library(), name)

extern "C" {

Hunhandle* Hunspell_create(const char* affpath, const char* dpath) {
  QEN_HUNSPELL_FN(Hunspell_create);
  return fn ? fn(affpath, dpath) : nullptr;
}

void Hunspell_destroy(Hunhandle* handle) {
  QEN_HUNSPELL_FN(Hunspell_destroy);
  if (fn) fn(handle);
}

int Hunspell_spell(Hunhandle* handle, const char* word) {
  QEN_HUNSPELL_FN(Hunspell_spell);
  return fn ? fn(handle, word) : 0;
}

char* Hunspell_get_dic_encoding(Hunhandle* handle) {
  QEN_HUNSPELL_FN(Hunspell_get_dic_encoding);
  return fn ? fn(handle) : nullptr;
}

int Hunspell_suggest(Hunhandle* handle, char*** list, const char* word) {
  QEN_HUNSPELL_FN(Hunspell_suggest);
  if (fn) return fn(handle, list, word);
  *list = nullptr;
  return 0;
}

void Hunspell_free_list(Hunhandle* handle, char*** list, int n) {
  QEN_HUNSPELL_FN(Hunspell_free_list);
  if (fn) fn(handle, list, n);
}

int Hunspell_add(Hunhandle* handle, const char* word) {
  QEN_HUNSPELL_FN(Hunspell_add);
  return fn ? fn(handle, word) : 1;
}

}  // extern "C"
