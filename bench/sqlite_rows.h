// The generated records as rows of SQLite's table `recs(id, folder, form, f1, f2, f3)`, so
// that every bench compares the engine with SQLite over the same values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "tools/qendb/generate.h"

namespace qen::bench {

// Rows from ... to - 1 (id i + 1, the generated values of record i), each its own statement;
// false when a row was refused.
inline bool InsertGeneratedRows(sqlite3* db, int64_t from, int64_t to) {
  sqlite3_stmt* ins = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO recs VALUES(?1, 1, 1, ?2, ?3, ?4)", -1, &ins, nullptr) != SQLITE_OK)
    return false;
  bool ok = true;
  for (int64_t i = from; i < to && ok; ++i) {
    sqlite3_bind_int64(ins, 1, i + 1);
    for (int f = 0; f < 3; ++f) {
      const std::string v = qendb::GeneratedValue(i, f);
      sqlite3_bind_text(ins, f + 2, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    ok = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  return ok;
}

}  // namespace qen::bench
