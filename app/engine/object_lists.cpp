// User timers, user functions and table sheets of the database head.
#include "app/engine/object_lists.h"

#include <algorithm>
#include <string>

#include "app/core/property_string.h"
#include "app/engine/engine.h"

namespace qen {

int32_t FindTimerSlot(int32_t timerId) {
  const Engine& e = Eng();
  const int32_t n = std::min<int32_t>(e.timerCount, static_cast<int32_t>(e.TimerTable.size()));
  for (int32_t i = 0; i < n; ++i)
    if (e.TimerTable[static_cast<size_t>(i)].id == timerId) return i;
  return -1;
}

int32_t AddTimer() {
  Engine& e = Eng();
  const size_t at = static_cast<size_t>(std::max<int16_t>(e.timerCount, 0));
  if (e.TimerTable.size() <= at) e.TimerTable.resize(at + 1);
  TimerEntry& timer = e.TimerTable[at];
  timer = TimerEntry{};
  timer.id = e.nextTimerId;
  ParSet(timer.props, "per", "1");
  ParSet(timer.props, "per_sec", "10");
  ParSet(timer.props, "per_day", "1");
  ParSet(timer.props, "per_week", "1111100");
  ParSet(timer.props, "per_time", "12:00:00");
  ++e.nextTimerId;
  ++e.timerCount;
  return timer.id;
}

void AddUserFunction() {
  Engine& e = Eng();
  const size_t at = static_cast<size_t>(std::max<int16_t>(e.userFunctionCount, 0));
  // The table grows six entries at a time, keeping a few spare.
  if (e.UserFunctionTable.size() < at + 3) e.UserFunctionTable.resize(at + 6);
  UserFunctionEntry& function = e.UserFunctionTable[at];
  function = UserFunctionEntry{};
  function.id = e.nextUserFunctionId;
  ++e.nextUserFunctionId;
  ++e.userFunctionCount;
}

void DeleteTableSheetAt(int32_t index) {
  DatabaseHead& h = Eng().HeadData;
  const int32_t count = std::min<int32_t>(h.sheetCount, kSheetSlots);
  if (index < 0 || index >= count) return;
  for (int32_t i = index; i + 1 < count; ++i) h.sheets[static_cast<size_t>(i)] = h.sheets[static_cast<size_t>(i) + 1];
  h.sheetCount = static_cast<int16_t>(count - 1);
}

}  // namespace qen
