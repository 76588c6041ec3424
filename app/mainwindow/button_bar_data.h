// The user button bars' records and their text form (kept in folder and query settings),
// the choice of a folder's bar, and the readable names of hot keys.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>

namespace qen {

struct RootRecord;
struct DatabaseHead;

constexpr int kBarSlots = 129;

struct BarButton {
  std::string caption;
  std::string tip;
  std::string iconKey;
  int16_t hotKey = 0;  // key code in the low 8 bits, +256 Shift, +2048 Ctrl
  int16_t type = 0;    // 0 button, 1 drop-down entry, 2 separator
  std::string action;
  std::string props;
  bool operator==(const BarButton&) const = default;
};

struct UserButtonBar {
  int16_t count = 0;
  std::array<BarButton, kBarSlots> buttons{};
  bool shown = false;
};

// The version-2 text form: fields each followed by Chr(5).
std::string SerializeButtonBar(const UserButtonBar& bar);
// Reads versions 1 and 2; an empty text gives the one-button default bar. Text from a
// file is outside input: the count is held to 129 and to the slots the fields hold.
UserButtonBar ParseButtonBar(const std::string& text);
// The bar a folder shows (root_toolbar_show 1: its own, 2: its parent's); false when none.
bool frGetRootToolbar(const RootRecord& folder, UserButtonBar& bar);

// The database's bar as the head stores it (its slot fields in the same order: the icon
// key in the option string, the type in the icon index, the properties in the menu text).
UserButtonBar BarFromHead(const DatabaseHead& head);
void BarToHead(const UserButtonBar& bar, DatabaseHead& head);

// Key names by key code 0..256 (data/keys.dat: lines `code,"name"`; bad lines skipped).
std::array<QString, 257>& KeyNames();
int LoadKeyNames(const QString& path);
QString HotKeyText(int hotKey);

}  // namespace qen
