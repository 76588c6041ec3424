/*
 * Edits the button array of a bar in place and looks up hot keys. The buttons in use are those
 * below `count`, which is clamped to the slots before it is used as a bound, so a bad count from a
 * file cannot lead outside the array. Insert, remove and move return the outcome, and a refused
 * call leaves the bar unchanged.
 */
#include "app/properties/button_bar_editor.h"

#include <algorithm>
#include <utility>

namespace qen {

bool EnsureOneButton(UserButtonBar& bar) {
  if (bar.count > 0) return false;
  // The default bar's one button, as a bar read from an empty text has it.
  bar.buttons[0] = ParseButtonBar(std::string()).buttons[0];
  bar.count = 1;
  return true;
}

int InsertButtonAfter(UserButtonBar& bar, int after, const BarButton& button) {
  const int count = std::clamp<int>(bar.count, 0, kBarSlots);
  if (count >= kEditorMaxButtons) return -1;
  // An `after` past the end appends.
  const int at = std::clamp(after + 1, 0, count);
  // Runs from the end so that no button is overwritten before it is copied: with 3 buttons and at
  // = 1, slot 2 goes to 3, then 1 to 2.
  for (int i = count; i > at; --i) bar.buttons[static_cast<size_t>(i)] = bar.buttons[static_cast<size_t>(i - 1)];
  bar.buttons[static_cast<size_t>(at)] = button;
  bar.count = static_cast<int16_t>(count + 1);
  return at;
}

bool RemoveButton(UserButtonBar& bar, int index) {
  const int count = std::clamp<int>(bar.count, 0, kBarSlots);
  if (count <= 1 || index < 0 || index >= count) return false;
  for (int i = index; i + 1 < count; ++i) bar.buttons[static_cast<size_t>(i)] = bar.buttons[static_cast<size_t>(i + 1)];
  // The vacated last slot is blanked so that no copy of the old button stays behind the count.
  bar.buttons[static_cast<size_t>(count - 1)] = BarButton{};
  bar.count = static_cast<int16_t>(count - 1);
  return true;
}

int MoveButton(UserButtonBar& bar, int index, int direction) {
  const int count = std::clamp<int>(bar.count, 0, kBarSlots);
  const int to = index + direction;
  if (index < 0 || index >= count || to < 0 || to >= count) return index;
  std::swap(bar.buttons[static_cast<size_t>(index)], bar.buttons[static_cast<size_t>(to)]);
  return to;
}

bool IsMenuHead(const UserButtonBar& bar, int index) {
  const int count = std::clamp<int>(bar.count, 0, kBarSlots);
  // The last button cannot be a head, having no entry after it.
  return index >= 0 && index + 1 < count && bar.buttons[static_cast<size_t>(index)].type == 0 &&
         bar.buttons[static_cast<size_t>(index + 1)].type == 1;
}

HotKeyOwner FindHotKeyOwner(const UserButtonBar& databaseBar, const UserButtonBar& editedBar, int editedBarIndex,
                            int editedButton, int hotKey) {
  if (hotKey == 0) return {};
  auto search = [&](const UserButtonBar& bar, int barIndex) -> HotKeyOwner {
    const int count = std::clamp<int>(bar.count, 0, kBarSlots);
    for (int i = 0; i < count; ++i) {
      if (barIndex == editedBarIndex && i == editedButton) continue;
      if (bar.buttons[static_cast<size_t>(i)].hotKey == hotKey) return {barIndex, i};
    }
    return {};
  };
  const HotKeyOwner inDatabase = search(databaseBar, 0);
  // For bar 0 the edited bar is the database's own, so `databaseBar` must already hold the edits;
  // `editedBar` is not searched.
  if (inDatabase.bar >= 0 || editedBarIndex == 0) return inDatabase;
  return search(editedBar, editedBarIndex);
}

int HotKeyFromKey(int virtualKey, bool shift, bool ctrl) {
  // Keys outside the name table are not hot keys (and never index past it).
  if (virtualKey <= 0 || virtualKey > 255 || KeyNames()[static_cast<size_t>(virtualKey)].isEmpty()) return 0;
  // Codes end at 255, below both flags: key 65 with Shift and Ctrl gives 65 + 256 + 2048 = 2369.
  return virtualKey + (shift ? 0x100 : 0) + (ctrl ? 0x800 : 0);
}

}  // namespace qen
