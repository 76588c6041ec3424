// The scanner library (SANE) is loaded the first time one of its calls is made, not when the
// program starts: it brings the USB, device-manager and XML libraries with it, and a scanner
// is asked for only from a picture's pop-up menu.
//
// This file defines the library's calls the program uses under their own names; each one
// finds the real function in the library on its first use. The program is linked without the
// library, so these are the only definitions it sees. Where the library cannot be loaded,
// each call reports failure as the library does (an error status, no devices), which the
// callers already handle: no scanner is offered.
#include <sane/sane.h>

#include "platform/os/lazy_library.h"
#include "platform/os/lazy_sane.h"

namespace platform::sane {
QEN_LAZY_LIBRARY("libsane.so.1")
}  // namespace platform::sane

#define QEN_SANE_FN(name) QEN_LAZY_FN(platform::sane::Library(), name)

extern "C" {

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback authorize) {
  QEN_SANE_FN(sane_init);
  return fn ? fn(version, authorize) : SANE_STATUS_UNSUPPORTED;
}

void sane_exit(void) {
  QEN_SANE_FN(sane_exit);
  if (fn) fn();
}

SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool localOnly) {
  QEN_SANE_FN(sane_get_devices);
  if (fn) return fn(list, localOnly);
  if (list) *list = nullptr;
  return SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle) {
  QEN_SANE_FN(sane_open);
  return fn ? fn(name, handle) : SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_start(SANE_Handle handle) {
  QEN_SANE_FN(sane_start);
  return fn ? fn(handle) : SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters* parameters) {
  QEN_SANE_FN(sane_get_parameters);
  return fn ? fn(handle, parameters) : SANE_STATUS_UNSUPPORTED;
}

SANE_Status sane_read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
  QEN_SANE_FN(sane_read);
  if (length) *length = 0;
  return fn ? fn(handle, data, maxLength, length) : SANE_STATUS_UNSUPPORTED;
}

void sane_cancel(SANE_Handle handle) {
  QEN_SANE_FN(sane_cancel);
  if (fn) fn(handle);
}

void sane_close(SANE_Handle handle) {
  QEN_SANE_FN(sane_close);
  if (fn) fn(handle);
}

}  // extern "C"
