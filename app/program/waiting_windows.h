// Upward calls whose answering window is not built yet, and calls left empty on purpose
// because their caller does something sensible without them. Both lists are explicit, so
// the start-up test can fail on every other empty entry; the waiting list shrinks as the
// windows land and is empty when the last one does.
#pragma once

#include <vector>

namespace qen {

struct WaitingEntry {
  const char* table;
  const char* name;
  const char* window;  // the window that will answer it
};

struct FallbackEntry {
  const char* table;
  const char* name;
  const char* without;  // what the caller does while the entry is empty
};

// What a waiting entry shows when called: a plain message box, never nothing.
inline constexpr const char* kWindowNotAvailableText = "This window is not available yet.";

const std::vector<WaitingEntry>& WaitingEntries();
const std::vector<FallbackEntry>& FallbackEntries();

// Gives each waiting entry that is still empty the plain message (callers get the empty
// answer: nothing chosen, cancelled, 0). Answers the waiting entries that were filled
// already: their window has come and they belong off the list.
std::vector<WaitingEntry> FillWaitingEntries();
// What the last FillWaitingEntries found filled already.
const std::vector<WaitingEntry>& WaitingEntriesFoundFilled();

}  // namespace qen
