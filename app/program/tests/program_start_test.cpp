// The program's start registers an answer for every upward call: an entry left empty is
// either on the list of calls whose caller copes without it, or waits for a named window
// and then says so in a message box. Nothing is silently skipped.
#include <QFile>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "app/core/messages.h"
#include "app/mainwindow/main_window_hosts.h"
#include "app/program/host_tables.h"
#include "app/program/program_start.h"
#include "app/program/tests/program_fixture.h"
#include "app/program/waiting_windows.h"
#include "platform/testing/loaded_libraries.h"

namespace qen::test {
namespace program_start_test_detail {

std::string Key(const char* table, const char* name) { return std::string(table) + "." + name; }

using ProgramStartTest = ProgramTest;

TEST_F(ProgramStartTest, EveryUpwardCallIsAnsweredOrNamedOnAnExplicitList) {
  StartProgramWithSample();
  const std::vector<HostEntry> entries = AllHostEntries();
  std::set<std::string> known;
  for (const HostEntry& e : entries) known.insert(Key(e.table, e.name));

  std::set<std::string> fallback;
  for (const FallbackEntry& f : FallbackEntries()) {
    EXPECT_TRUE(known.count(Key(f.table, f.name))) << "no such entry: " << Key(f.table, f.name);
    EXPECT_TRUE(fallback.insert(Key(f.table, f.name)).second) << "listed twice: " << Key(f.table, f.name);
  }
  for (const WaitingEntry& w : WaitingEntries()) {
    EXPECT_TRUE(known.count(Key(w.table, w.name))) << "no such entry: " << Key(w.table, w.name);
    EXPECT_FALSE(fallback.count(Key(w.table, w.name))) << "on both lists: " << Key(w.table, w.name);
  }
  for (const HostEntry& e : entries) {
    const std::string key = Key(e.table, e.name);
    if (!e.filled && !fallback.count(key)) {
      ADD_FAILURE() << key << " is empty after the program's start: register its answer where it lives, or, "
                    << "while its window is not built, put it on the waiting list (app/program/waiting_windows.cpp)";
    }
    if (e.filled && fallback.count(key)) {
      ADD_FAILURE() << key << " is answered now: take it off the list of entries left empty";
    }
  }
  for (const WaitingEntry& w : WaitingEntriesFoundFilled()) {
    ADD_FAILURE() << Key(w.table, w.name) << " is answered now (" << w.window << "): take it off the waiting list";
  }
}

// Each upward entry has one answer: a registration that sets an entry another one had
// already answered would silently win over it (the later one decides what the user gets).
// The libraries of rare tasks (mail, document packages, transfers, scanners, sound, SQLite
// tables, spelling, printing) and the many they bring are loaded by their first use, not by
// the start with a database open.
TEST_F(ProgramStartTest, StartsWithoutTheLibrariesOfRareTasks) {
  StartProgramWithSample();
  for (const char* library : {"libQt6Network", "libzip", "libcrypto", "libcurl", "libsane", "libQt6Multimedia",
                              "libsqlite3", "libhunspell"})
    EXPECT_FALSE(qen::testing::LibraryLoaded(library)) << library;
#ifndef QEN_SANITIZED_BUILD  // a sanitized build links the printing library from the start
  EXPECT_FALSE(qen::testing::LibraryLoaded("libQt6PrintSupport"));
#endif
}

TEST_F(ProgramStartTest, NoRegistrationReplacesAnotherOnesAnswer) {
  StartProgramWithSample();
  for (const std::string& name : HostEntriesSetTwice())
    ADD_FAILURE() << name << " is set by two registrations of the start; keep the one of the window it belongs to";
}

// Every window the entries waited for has come: nothing waits, so no call of the program can
// end in the message that its window is not there.
TEST_F(ProgramStartTest, NoEntryWaitsForAWindow) {
  StartProgramWithSample();
  for (const WaitingEntry& w : WaitingEntries()) ADD_FAILURE() << w.table << "." << w.name << " waits for " << w.window;
}

}  // namespace program_start_test_detail
}  // namespace qen::test
