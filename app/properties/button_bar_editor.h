// The rules of the button-bar page of the database properties dialog, without widgets:
// adding, deleting and moving buttons of a bar, and the hot-key check.
#pragma once

#include <cstdint>
#include <string>

#include "app/mainwindow/button_bar_data.h"

namespace qen {

// At most this many buttons are added through the page (the last slot stays free).
constexpr int kEditorMaxButtons = 128;

// A bar that holds no button (an older file) gets the default button, so that the page
// always has one to show. True when one was added.
bool EnsureOneButton(UserButtonBar& bar);

// Inserts `button` directly after position `after` (-1: at the front); the new position,
// or -1 when the bar is full.
int InsertButtonAfter(UserButtonBar& bar, int after, const BarButton& button);
// Removes the button at `index` unless it is the bar's only one; false when refused.
bool RemoveButton(UserButtonBar& bar, int index);
// Swaps the button with its neighbour (-1 up, +1 down); the new position, or `index`
// when it cannot move.
int MoveButton(UserButtonBar& bar, int index, int direction);
// A type-0 button followed by a type-1 entry heads a menu.
bool IsMenuHead(const UserButtonBar& bar, int index);

// Where a hot key is taken already: the database's bar (always active) and the bar being
// edited are searched, skipping only the edited button itself. `bar` -1 when it is free.
struct HotKeyOwner {
  int bar = -1;
  int index = -1;
};
HotKeyOwner FindHotKeyOwner(const UserButtonBar& databaseBar, const UserButtonBar& editedBar, int editedBarIndex,
                            int editedButton, int hotKey);

// The hot key of a key press: the key code (0..255) plus 0x100 for Shift and 0x800 for
// Ctrl; 0 when the key is outside the key table or unnamed there.
int HotKeyFromKey(int virtualKey, bool shift, bool ctrl);

}  // namespace qen
