// Pickers of a timer and of a user function of the open database. They need no window of
// their own (the list picker is reached through the hosts), so that a database import can
// let the user pick in the source while the source is the open database.
#pragma once

#include <cstdint>
#include <string>

namespace qen {

// The chosen timer's id as text; "0" when cancelled or when there is no timer.
std::string PickTimer(const std::string& currentId, const std::string& caption);
// The chosen user function's id; the current id when cancelled, -1 (after a message) when
// the database has none.
int32_t PickUserFunction(int32_t currentId, const std::string& caption);

}  // namespace qen
