#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "platform/os/lazy_sqlite.h"
#include "platform/testing/loaded_libraries.h"

namespace {

// Runs first in its own process: nothing has called the library yet, so it must not be
// loaded; the first call loads it, and a table is written and read back through the calls.
TEST(LazySqlite, IsLoadedOnlyByItsFirstCallAndKeepsATable) {
  EXPECT_FALSE(qen::testing::LibraryLoaded("libsqlite3"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  EXPECT_TRUE(qen::testing::LibraryLoaded("libsqlite3"));
  EXPECT_TRUE(platform::sqlite::Loaded());

  // The options' values reach the library: each switch reads back as set.
  for (int on : {1, 0}) {
    int state = -1;
    EXPECT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, on, &state), SQLITE_OK);
    EXPECT_EQ(state, on);
  }
  EXPECT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_MAINDBNAME, "guests"), SQLITE_OK);

  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE rooms(name TEXT, beds INTEGER, plan BLOB)", nullptr, nullptr, &error),
            SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db, "CREATE TABLE rooms(x)", nullptr, nullptr, &error), SQLITE_OK);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(std::string(error).find("already exists"), std::string::npos) << error;
  sqlite3_free(error);

  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO rooms VALUES(?, ?, ?)", -1, &insert, nullptr), SQLITE_OK);
  const std::string plan("\x01\x00\x02", 3);
  ASSERT_EQ(sqlite3_bind_text(insert, 1, "Garden room", -1, SQLITE_TRANSIENT), SQLITE_OK);
  ASSERT_EQ(sqlite3_bind_int64(insert, 2, 3), SQLITE_OK);
  ASSERT_EQ(sqlite3_bind_blob(insert, 3, plan.data(), static_cast<int>(plan.size()), SQLITE_TRANSIENT), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
  EXPECT_EQ(sqlite3_reset(insert), SQLITE_OK);
  EXPECT_EQ(sqlite3_clear_bindings(insert), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);  // a row of nulls
  EXPECT_EQ(sqlite3_finalize(insert), SQLITE_OK);

  sqlite3_stmt* select = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, beds, plan FROM rooms ORDER BY rowid", -1, &select, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_column_count(select), 3);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), "Garden room");
  EXPECT_EQ(sqlite3_column_int(select, 1), 3);
  EXPECT_EQ(sqlite3_column_int64(select, 1), 3);
  EXPECT_EQ(sqlite3_column_type(select, 2), SQLITE_BLOB);
  ASSERT_EQ(sqlite3_column_bytes(select, 2), 3);
  EXPECT_EQ(std::string(static_cast<const char*>(sqlite3_column_blob(select, 2)), 3), plan);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_type(select, 0), SQLITE_NULL);
  EXPECT_EQ(sqlite3_step(select), SQLITE_DONE);
  EXPECT_EQ(sqlite3_finalize(select), SQLITE_OK);

  // A limit set reads back as the old value at the next setting.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
  EXPECT_EQ(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1), 1000);
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// What the library says about a file it cannot open reaches the caller.
TEST(LazySqlite, PassesOnWhyAFileCannotBeOpened) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2("/nonexistent-folder/rooms.sqlite", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_CANTOPEN);
  ASSERT_NE(db, nullptr);
  EXPECT_NE(std::string(sqlite3_errmsg(db)).find("unable to open"), std::string::npos) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

}  // namespace
