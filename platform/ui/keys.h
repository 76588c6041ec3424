// Key codes as the program stores them (hot keys, key names, key handlers of windows):
// Windows virtual-key numbers. One table maps them to Qt keys and back; the keypad
// keys are told apart by Qt's keypad modifier.
#pragma once

#include <Qt>

class QKeyEvent;

namespace qen::ui {

// Virtual-key numbers the program names in its code.
enum VirtualKey : int {
  kVkBack = 8, kVkTab = 9, kVkClear = 12, kVkReturn = 13, kVkShift = 16, kVkControl = 17,
  kVkMenu = 18, kVkPause = 19, kVkCapital = 20, kVkEscape = 27, kVkSpace = 32, kVkPrior = 33,
  kVkNext = 34, kVkEnd = 35, kVkHome = 36, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40,
  kVkSelect = 41, kVkPrint = 42, kVkExecute = 43, kVkSnapshot = 44, kVkInsert = 45, kVkDelete = 46,
  kVkHelp = 47, kVk0 = 48, kVkA = 65, kVkLWin = 91, kVkRWin = 92, kVkApps = 93, kVkSleep = 95,
  kVkNumpad0 = 96, kVkMultiply = 106, kVkAdd = 107, kVkSeparator = 108, kVkSubtract = 109,
  kVkDecimal = 110, kVkDivide = 111, kVkF1 = 112, kVkF24 = 135, kVkNumLock = 144, kVkScroll = 145,
  kVkOem1 = 186, kVkOemPlus = 187, kVkOemComma = 188, kVkOemMinus = 189, kVkOemPeriod = 190,
  kVkOem2 = 191, kVkOem3 = 192, kVkOem4 = 219, kVkOem5 = 220, kVkOem6 = 221, kVkOem7 = 222,
};

// Qt key (with the modifiers of the event, for the keypad) to a virtual key; 0 when the
// key has none. Shifted symbols of a US keyboard give the virtual key of their key cap
// ('!' gives the key '1'), as the Windows keyboard reports them.
int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
int virtualKeyFromEvent(const QKeyEvent& event);

// Virtual key to the Qt key that produces it; keypad keys set *keypad (when given).
// 0 (Qt has no key 0) when the number names no key.
int qtKeyFromVirtualKey(int vk, bool* keypad = nullptr);

// The shift state of a key or mouse handler: 1 Shift, 2 Ctrl, 4 Alt.
int shiftMask(Qt::KeyboardModifiers modifiers);

}  // namespace qen::ui
