// The SQLite library is loaded the first time one of its calls is made, not when the
// program starts: only moving a table sheet to or from an SQLite file needs it.
//
// This file defines the library's calls the program uses under their own names; each one
// finds the real function in the library on its first use. The program is linked without
// the library, so these are the only definitions it sees. Where the library cannot be
// loaded, opening a database fails with SQLITE_CANTOPEN and no handle, which the callers
// already report; the other calls then never see a handle.
#include <sqlite3.h>

#include <cstdarg>

#include "platform/os/lazy_library.h"
#include "platform/os/lazy_sqlite.h"

namespace platform::sqlite {
QEN_LAZY_LIBRARY("libsqlite3.so.0")
}  // namespace platform::sqlite

#define QEN_SQLITE_FN(name) QEN_LAZY_FN(platform::sqlite::Library(), name)

extern "C" {

int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
  QEN_SQLITE_FN(sqlite3_open_v2);
  if (fn) return fn(filename, db, flags, vfs);
  if (db != nullptr) *db = nullptr;
  return SQLITE_CANTOPEN;
}

int sqlite3_close(sqlite3* db) {
  QEN_SQLITE_FN(sqlite3_close);
  return fn ? fn(db) : SQLITE_OK;
}

const char* sqlite3_errmsg(sqlite3* db) {
  QEN_SQLITE_FN(sqlite3_errmsg);
  return fn ? fn(db) : "the SQLite library cannot be loaded";
}

int sqlite3_limit(sqlite3* db, int id, int value) {
  QEN_SQLITE_FN(sqlite3_limit);
  return fn ? fn(db, id, value) : -1;
}

// The options take their values in three shapes; every other option takes a switch and
// the place for its new state.
int sqlite3_db_config(sqlite3* db, int op, ...) {
  QEN_SQLITE_FN(sqlite3_db_config);
  if (!fn) return SQLITE_MISUSE;
  va_list args;
  va_start(args, op);
  int rc = SQLITE_OK;
  if (op == SQLITE_DBCONFIG_MAINDBNAME) {
    const char* name = va_arg(args, const char*);
    rc = fn(db, op, name);
  } else if (op == SQLITE_DBCONFIG_LOOKASIDE) {
    void* buffer = va_arg(args, void*);
    const int size = va_arg(args, int);
    const int count = va_arg(args, int);
    rc = fn(db, op, buffer, size, count);
  } else {
    const int on = va_arg(args, int);
    int* state = va_arg(args, int*);
    rc = fn(db, op, on, state);
  }
  va_end(args);
  return rc;
}

void sqlite3_progress_handler(sqlite3* db, int steps, int (*handler)(void*), void* data) {
  QEN_SQLITE_FN(sqlite3_progress_handler);
  if (fn) fn(db, steps, handler, data);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* data,
                 char** error) {
  QEN_SQLITE_FN(sqlite3_exec);
  if (fn) return fn(db, sql, callback, data, error);
  if (error != nullptr) *error = nullptr;
  return SQLITE_MISUSE;
}

void sqlite3_free(void* p) {
  QEN_SQLITE_FN(sqlite3_free);
  if (fn) fn(p);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** statement, const char** tail) {
  QEN_SQLITE_FN(sqlite3_prepare_v2);
  if (fn) return fn(db, sql, bytes, statement, tail);
  if (statement != nullptr) *statement = nullptr;
  return SQLITE_MISUSE;
}

int sqlite3_step(sqlite3_stmt* statement) {
  QEN_SQLITE_FN(sqlite3_step);
  return fn ? fn(statement) : SQLITE_MISUSE;
}

int sqlite3_reset(sqlite3_stmt* statement) {
  QEN_SQLITE_FN(sqlite3_reset);
  return fn ? fn(statement) : SQLITE_MISUSE;
}

int sqlite3_finalize(sqlite3_stmt* statement) {
  QEN_SQLITE_FN(sqlite3_finalize);
  return fn ? fn(statement) : SQLITE_OK;
}

int sqlite3_clear_bindings(sqlite3_stmt* statement) {
  QEN_SQLITE_FN(sqlite3_clear_bindings);
  return fn ? fn(statement) : SQLITE_MISUSE;
}

int sqlite3_bind_blob(sqlite3_stmt* statement, int index, const void* bytes, int size, void (*destructor)(void*)) {
  QEN_SQLITE_FN(sqlite3_bind_blob);
  return fn ? fn(statement, index, bytes, size, destructor) : SQLITE_MISUSE;
}

int sqlite3_bind_double(sqlite3_stmt* statement, int index, double value) {
  QEN_SQLITE_FN(sqlite3_bind_double);
  return fn ? fn(statement, index, value) : SQLITE_MISUSE;
}

int sqlite3_bind_int64(sqlite3_stmt* statement, int index, sqlite3_int64 value) {
  QEN_SQLITE_FN(sqlite3_bind_int64);
  return fn ? fn(statement, index, value) : SQLITE_MISUSE;
}

int sqlite3_bind_text(sqlite3_stmt* statement, int index, const char* text, int size, void (*destructor)(void*)) {
  QEN_SQLITE_FN(sqlite3_bind_text);
  return fn ? fn(statement, index, text, size, destructor) : SQLITE_MISUSE;
}

double sqlite3_column_double(sqlite3_stmt* statement, int column) {
  QEN_SQLITE_FN(sqlite3_column_double);
  return fn ? fn(statement, column) : 0.0;
}

int sqlite3_column_count(sqlite3_stmt* statement) {
  QEN_SQLITE_FN(sqlite3_column_count);
  return fn ? fn(statement) : 0;
}

int sqlite3_column_type(sqlite3_stmt* statement, int column) {
  QEN_SQLITE_FN(sqlite3_column_type);
  return fn ? fn(statement, column) : SQLITE_NULL;
}

int sqlite3_column_int(sqlite3_stmt* statement, int column) {
  QEN_SQLITE_FN(sqlite3_column_int);
  return fn ? fn(statement, column) : 0;
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* statement, int column) {
  QEN_SQLITE_FN(sqlite3_column_int64);
  return fn ? fn(statement, column) : 0;
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* statement, int column) {
  QEN_SQLITE_FN(sqlite3_column_text);
  return fn ? fn(statement, column) : nullptr;
}

const void* sqlite3_column_blob(sqlite3_stmt* statement, int column) {
  QEN_SQLITE_FN(sqlite3_column_blob);
  return fn ? fn(statement, column) : nullptr;
}

int sqlite3_column_bytes(sqlite3_stmt* statement, int column) {
  QEN_SQLITE_FN(sqlite3_column_bytes);
  return fn ? fn(statement, column) : 0;
}

}  // extern "C"
