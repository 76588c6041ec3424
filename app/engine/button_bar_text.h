// A user button bar's text form, as folders and queries keep it in their settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qen {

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
}  // namespace qen
