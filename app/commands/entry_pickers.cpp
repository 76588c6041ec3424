/*
 * Both pickers turn a table of the open database into rows for the list picker, each keyed "ffff"
 * plus the entry's id, and read the chosen id back out of the key that the list picker returns.
 */
#include "app/commands/entry_pickers.h"

#include <algorithm>

#include "app/commands/pick_lists.h"
#include "app/core/language_texts.h"
#include "app/core/messages.h"
#include "app/core/text_helpers.h"
#include "app/engine/engine.h"

namespace qen {

std::string PickTimer(const std::string& currentId, const std::string& caption) {
  const Engine& e = Eng();
  // The count is held between 0 and the table's real size, so a negative count gives an empty list
  // and a count beyond the table cannot index past its end.
  const int32_t n = static_cast<int32_t>(std::min(e.TimerTable.size(), static_cast<size_t>(std::max<int16_t>(e.timerCount, 0))));
  PickList list;
  PickListResize(list, n, false);
  for (int32_t i = 0; i < n; ++i) {
    const TimerEntry& t = e.TimerTable[static_cast<size_t>(i)];
    list.keys[static_cast<size_t>(i)] = "ffff" + std::to_string(t.id);
    list.texts[static_cast<size_t>(i)] = t.name;
    list.icons[static_cast<size_t>(i)] = "timer";
  }
  const std::string key = RunPickList(list, n, false, "ffff" + currentId, caption.empty() ? txtGetBytes(2171, 0) : caption,
                                      std::string());
  // Undoes the key made above: "ffff7" becomes 7 and goes back as the text "7".
  return std::to_string(NumberAfterPrefix(key));
}

int32_t PickUserFunction(int32_t currentId, const std::string& caption) {
  const Engine& e = Eng();
  const int32_t n = std::clamp<int32_t>(e.userFunctionCount, 0, static_cast<int32_t>(e.UserFunctionTable.size()));
  // Without entries the list picker is not opened at all, so -1 cannot be mistaken for a cancel.
  if (n == 0) {
    ShowMessageBox(txtGetBytes(2202, 2), kMbWarning);
    return -1;
  }
  PickList list;
  PickListResize(list, n, false);
  for (int32_t i = 0; i < n; ++i) {
    const UserFunctionEntry& f = e.UserFunctionTable[static_cast<size_t>(i)];
    list.keys[static_cast<size_t>(i)] = "ffff" + std::to_string(f.id);
    list.texts[static_cast<size_t>(i)] = f.name;
    list.icons[static_cast<size_t>(i)] = "dbnext";
  }
  const std::string result = RunPickList(list, n, false, "ffff" + std::to_string(currentId),
                                         caption.empty() ? txtGetBytes(2202, 3) : caption, std::string());
  return NumberAfterPrefix(result);
}

}  // namespace qen
