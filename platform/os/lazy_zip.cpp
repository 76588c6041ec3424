// The zip library (libzip) is loaded the first time one of its calls is made, not when the
// program starts: it brings the OpenSSL crypto library and bzip2 with it, and it is needed
// only to read a document package back.
//
// This file defines the library's calls the program uses under their own names; each one
// finds the real function in the library on its first use. The program is linked without
// the library, so these are the only definitions it sees. Where the library cannot be
// loaded, each call fails the way the library itself reports failure (no archive, no entry,
// -1), which the callers already handle.
#include <zip.h>

#include <cstring>

#include "platform/os/lazy_library.h"
#include "platform/os/lazy_zip.h"

namespace platform::zip {
QEN_LAZY_LIBRARY("libzip.so.4")
}  // namespace platform::zip

#define QEN_ZIP_FN(name) QEN_LAZY_FN(platform::zip::Library(), name)

extern "C" {

zip_t* zip_open(const char* path, int flags, int* error) {
  QEN_ZIP_FN(zip_open);
  if (fn) return fn(path, flags, error);
  if (error) *error = ZIP_ER_INTERNAL;
  return nullptr;
}

int zip_close(zip_t* archive) {
  QEN_ZIP_FN(zip_close);
  return fn ? fn(archive) : -1;
}

zip_int64_t zip_name_locate(zip_t* archive, const char* name, zip_flags_t flags) {
  QEN_ZIP_FN(zip_name_locate);
  return fn ? fn(archive, name, flags) : -1;
}

zip_file_t* zip_fopen(zip_t* archive, const char* name, zip_flags_t flags) {
  QEN_ZIP_FN(zip_fopen);
  return fn ? fn(archive, name, flags) : nullptr;
}

zip_int64_t zip_fread(zip_file_t* file, void* buffer, zip_uint64_t size) {
  QEN_ZIP_FN(zip_fread);
  return fn ? fn(file, buffer, size) : -1;
}

int zip_fclose(zip_file_t* file) {
  QEN_ZIP_FN(zip_fclose);
  return fn ? fn(file) : ZIP_ER_INTERNAL;
}

int zip_stat(zip_t* archive, const char* name, zip_flags_t flags, zip_stat_t* stat) {
  QEN_ZIP_FN(zip_stat);
  return fn ? fn(archive, name, flags, stat) : -1;
}

void zip_stat_init(zip_stat_t* stat) {
  QEN_ZIP_FN(zip_stat_init);
  if (fn) fn(stat);
  else std::memset(stat, 0, sizeof *stat);
}

}  // extern "C"
