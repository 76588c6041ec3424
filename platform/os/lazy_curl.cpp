// The transfer library (libcurl) is loaded the first time one of its calls is made, not when
// the program starts: it brings about two dozen libraries of its own (TLS, Kerberos, LDAP,
// SSH, HTTP/2...), and most runs of the program and of the tools never send anything.
//
// This file defines the library's calls the program uses under their own names; each one
// finds the real function in the library on its first use. The program is linked without
// the library, so these are the only definitions it sees. Where the library cannot be
// loaded, each call fails the way the library itself reports failure (no handle, an error
// code), which the callers already handle.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

#include <cstdarg>

#include "platform/os/lazy_curl.h"
#include "platform/os/lazy_library.h"

namespace platform::curl {
QEN_LAZY_LIBRARY("libcurl.so.4")
}  // namespace platform::curl

#define QEN_CURL_FN(name) QEN_LAZY_FN(platform::curl::Library(), name)

extern "C" {

CURLcode curl_global_init(long flags) {
  QEN_CURL_FN(curl_global_init);
  return fn ? fn(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  QEN_CURL_FN(curl_easy_init);
  return fn ? fn() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
  QEN_CURL_FN(curl_easy_cleanup);
  if (fn && handle) fn(handle);
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  QEN_CURL_FN(curl_easy_setopt);
  // The value's type follows from the option: numbers below 10000 take a long, those from
  // 30000 to 39999 a curl_off_t, all others a pointer (object, function or blob).
  va_list args;
  va_start(args, option);
  CURLcode result = CURLE_FAILED_INIT;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    const long value = va_arg(args, long);
    if (fn) result = fn(handle, option, value);
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    const curl_off_t value = va_arg(args, curl_off_t);
    if (fn) result = fn(handle, option, value);
  } else {
    void* value = va_arg(args, void*);
    if (fn) result = fn(handle, option, value);
  }
  va_end(args);
  return result;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  QEN_CURL_FN(curl_easy_getinfo);
  va_list args;
  va_start(args, info);
  void* where = va_arg(args, void*);  // every kind of information is asked through a pointer
  va_end(args);
  return fn ? fn(handle, info, where) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_perform(CURL* handle) {
  QEN_CURL_FN(curl_easy_perform);
  return fn ? fn(handle) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
  QEN_CURL_FN(curl_easy_strerror);
  return fn ? fn(code) : "the transfer library (libcurl) could not be loaded";
}

char* curl_easy_escape(CURL* handle, const char* text, int length) {
  QEN_CURL_FN(curl_easy_escape);
  return fn ? fn(handle, text, length) : nullptr;
}

void curl_free(void* p) {
  QEN_CURL_FN(curl_free);
  if (fn && p) fn(p);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  QEN_CURL_FN(curl_slist_append);
  return fn ? fn(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  QEN_CURL_FN(curl_slist_free_all);
  if (fn && list) fn(list);
}

CURLM* curl_multi_init(void) {
  QEN_CURL_FN(curl_multi_init);
  return fn ? fn() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
  QEN_CURL_FN(curl_multi_add_handle);
  return fn ? fn(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
  QEN_CURL_FN(curl_multi_remove_handle);
  return fn ? fn(multi, handle) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  QEN_CURL_FN(curl_multi_perform);
  return fn ? fn(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready) {
  QEN_CURL_FN(curl_multi_poll);
  return fn ? fn(multi, extra, count, timeoutMs, ready) : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
  QEN_CURL_FN(curl_multi_info_read);
  if (fn) return fn(multi, left);
  if (left) *left = 0;
  return nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  QEN_CURL_FN(curl_multi_cleanup);
  return fn ? fn(multi) : CURLM_INTERNAL_ERROR;
}

}  // extern "C"
