// Small operations on lists the database head keeps: user timers, user functions and
// table sheets. The lists are written with the head.
#pragma once

#include <cstdint>

namespace qen {

// Index of the timer with that id in TimerTable, -1 when absent.
int32_t FindTimerSlot(int32_t timerId);
// Appends a timer with the next timer id and the default schedule (every 10 seconds;
// weekdays Monday to Friday; day 1 of the month; 12:00:00), disabled, and returns its id.
int32_t AddTimer();
// Appends a user function with the next user-function id and empty texts.
void AddUserFunction();
// Removes the table sheet at the index; later sheets move down one place. An index
// outside the count changes nothing.
void DeleteTableSheetAt(int32_t index);

}  // namespace qen
