// The SQLite library is loaded on the first call of one of its functions (see lazy_sqlite.cpp);
// code calls them as usual, through <sqlite3.h>. Only the calls the table transfer makes are there.
#pragma once

namespace platform::sqlite {

// Whether the library is loaded now; asking loads it. False when it cannot be loaded.
bool Loaded();

}  // namespace platform::sqlite
