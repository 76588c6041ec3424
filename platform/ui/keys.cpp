/*
 * Translates key codes between Qt and the virtual-key numbering, in both directions. Letters,
 * digits and function keys are runs of consecutive codes and are converted by offset; the rest are
 * looked up in two tables, one of them for the keypad. Several Qt keys can share one virtual key,
 * so a round trip may come back with a different Qt key. A key with no counterpart gives 0 either
 * way.
 */
#include "platform/ui/keys.h"

#include <QKeyEvent>

namespace qen::ui {

namespace keys_detail {

// One table row. Both directions scan from the top and take the first match, so the order of rows
// sharing a virtual key matters: kVkDecimal answers with the period, not the comma.
struct KeyPair {
  int vk;
  int qt;
};

// Keys that are not letters, digits or function keys. The first entry for a virtual
// key is the one qtKeyFromVirtualKey answers with.
constexpr KeyPair kFixed[] = {
    {kVkBack, Qt::Key_Backspace}, {kVkTab, Qt::Key_Tab}, {kVkTab, Qt::Key_Backtab},
    {kVkClear, Qt::Key_Clear}, {kVkReturn, Qt::Key_Return}, {kVkReturn, Qt::Key_Enter},
    {kVkShift, Qt::Key_Shift}, {kVkControl, Qt::Key_Control}, {kVkMenu, Qt::Key_Alt},
    {kVkPause, Qt::Key_Pause}, {kVkCapital, Qt::Key_CapsLock}, {kVkEscape, Qt::Key_Escape},
    {kVkSpace, Qt::Key_Space}, {kVkPrior, Qt::Key_PageUp}, {kVkNext, Qt::Key_PageDown},
    {kVkEnd, Qt::Key_End}, {kVkHome, Qt::Key_Home}, {kVkLeft, Qt::Key_Left}, {kVkUp, Qt::Key_Up},
    {kVkRight, Qt::Key_Right}, {kVkDown, Qt::Key_Down}, {kVkSelect, Qt::Key_Select},
    {kVkPrint, Qt::Key_Printer}, {kVkExecute, Qt::Key_Execute}, {kVkSnapshot, Qt::Key_Print},
    {kVkInsert, Qt::Key_Insert}, {kVkDelete, Qt::Key_Delete}, {kVkHelp, Qt::Key_Help},
    {kVkLWin, Qt::Key_Meta}, {kVkRWin, Qt::Key_Super_R}, {kVkApps, Qt::Key_Menu},
    {kVkSleep, Qt::Key_Sleep}, {kVkNumLock, Qt::Key_NumLock}, {kVkScroll, Qt::Key_ScrollLock},
    {kVkOem1, Qt::Key_Semicolon}, {kVkOem1, Qt::Key_Colon},
    {kVkOemPlus, Qt::Key_Equal}, {kVkOemPlus, Qt::Key_Plus},
    {kVkOemComma, Qt::Key_Comma}, {kVkOemComma, Qt::Key_Less},
    {kVkOemMinus, Qt::Key_Minus}, {kVkOemMinus, Qt::Key_Underscore},
    {kVkOemPeriod, Qt::Key_Period}, {kVkOemPeriod, Qt::Key_Greater},
    {kVkOem2, Qt::Key_Slash}, {kVkOem2, Qt::Key_Question},
    {kVkOem3, Qt::Key_QuoteLeft}, {kVkOem3, Qt::Key_AsciiTilde},
    {kVkOem4, Qt::Key_BracketLeft}, {kVkOem4, Qt::Key_BraceLeft},
    {kVkOem5, Qt::Key_Backslash}, {kVkOem5, Qt::Key_Bar},
    {kVkOem6, Qt::Key_BracketRight}, {kVkOem6, Qt::Key_BraceRight},
    {kVkOem7, Qt::Key_Apostrophe}, {kVkOem7, Qt::Key_QuoteDbl},
    // Shifted digits of a US keyboard.
    {'1', Qt::Key_Exclam}, {'2', Qt::Key_At}, {'3', Qt::Key_NumberSign}, {'4', Qt::Key_Dollar},
    {'5', Qt::Key_Percent}, {'6', Qt::Key_AsciiCircum}, {'7', Qt::Key_Ampersand},
    {'8', Qt::Key_Asterisk}, {'9', Qt::Key_ParenLeft}, {'0', Qt::Key_ParenRight},
};

// Keypad keys other than the digits (only with Qt::KeypadModifier).
constexpr KeyPair kKeypad[] = {
    {kVkMultiply, Qt::Key_Asterisk}, {kVkAdd, Qt::Key_Plus}, {kVkSubtract, Qt::Key_Minus},
    {kVkDecimal, Qt::Key_Period}, {kVkDecimal, Qt::Key_Comma}, {kVkDivide, Qt::Key_Slash},
    {kVkSeparator, Qt::Key_Enter},
};

}  // namespace keys_detail

int virtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  using namespace keys_detail;
  // Has to come before the plain digit range, which would otherwise turn a keypad 5 into the 5 of
  // the main row. Keypad keys not matched here, such as the arrows, go on to the general lookups.
  if (modifiers & Qt::KeypadModifier) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kVkNumpad0 + (qtKey - Qt::Key_0);
    for (const KeyPair& k : kKeypad) {
      // Keypad Enter skips its separator row and falls through to kFixed, where it becomes
      // kVkReturn. The row serves the other direction only, where kVkSeparator gives Key_Enter.
      if (k.qt == qtKey && k.vk != kVkSeparator) return k.vk;
    }
  }
  // Qt reports the same key code for a letter with or without Shift, so one range is enough: Key_C
  // is kVkA + 2.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return kVkA + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kVk0 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return kVkF1 + (qtKey - Qt::Key_F1);
  // Shifted symbols lead back to the key that carries them: Key_Exclam gives '1'. The Shift itself
  // is reported separately by shiftMask.
  for (const KeyPair& k : kFixed) {
    if (k.qt == qtKey) return k.vk;
  }
  return 0;
}

int virtualKeyFromEvent(const QKeyEvent& event) { return virtualKeyFromQt(event.key(), event.modifiers()); }

int qtKeyFromVirtualKey(int vk, bool* keypad) {
  using namespace keys_detail;
  // Cleared first, so the caller's flag is set on every path, including the one that finds no key.
  // The pointer may be null.
  if (keypad) *keypad = false;
  if (vk >= kVkA && vk < kVkA + 26) return Qt::Key_A + (vk - kVkA);
  if (vk >= kVk0 && vk < kVk0 + 10) return Qt::Key_0 + (vk - kVk0);
  if (vk >= kVkF1 && vk <= kVkF24) return Qt::Key_F1 + (vk - kVkF1);
  if (vk >= kVkNumpad0 && vk < kVkNumpad0 + 10) {
    if (keypad) *keypad = true;
    return Qt::Key_0 + (vk - kVkNumpad0);
  }
  for (const KeyPair& k : kKeypad) {
    if (k.vk == vk) {
      if (keypad) *keypad = true;
      return k.qt;
    }
  }
  for (const KeyPair& k : kFixed) {
    if (k.vk == vk) return k.qt;
  }
  return 0;
}

// Adds 1 for Shift, 2 for Control and 4 for Alt, so Shift with Control gives 3. Other modifiers,
// the keypad flag among them, are ignored.
int shiftMask(Qt::KeyboardModifiers modifiers) {
  int mask = 0;
  if (modifiers & Qt::ShiftModifier) mask |= 1;
  if (modifiers & Qt::ControlModifier) mask |= 2;
  if (modifiers & Qt::AltModifier) mask |= 4;
  return mask;
}

}  // namespace qen::ui
