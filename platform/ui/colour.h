// Colours as the model keeps them: Windows RGB integers, 0x00BBGGRR (red in the low
// byte). A value with the high bit set (negative as a 32-bit integer) names a system
// colour by its index in the low byte, resolved against the application palette when
// it is drawn. These two functions are the only road between the model and QColor.
#pragma once

#include <cstdint>

class QColor;

namespace qen::ui {

// System colour indices used by the program's windows (the Windows numbering).
enum SystemColour : int {
  kSysScrollBar = 0, kSysDesktop = 1, kSysActiveCaption = 2, kSysInactiveCaption = 3,
  kSysMenu = 4, kSysWindow = 5, kSysWindowFrame = 6, kSysMenuText = 7, kSysWindowText = 8,
  kSysCaptionText = 9, kSysActiveBorder = 10, kSysInactiveBorder = 11, kSysAppWorkspace = 12,
  kSysHighlight = 13, kSysHighlightText = 14, kSysButtonFace = 15, kSysButtonShadow = 16,
  kSysGrayText = 17, kSysButtonText = 18, kSysInactiveCaptionText = 19, kSysButtonHighlight = 20,
  kSys3dDarkShadow = 21, kSys3dLight = 22, kSysInfoText = 23, kSysInfoBackground = 24,
};

// The stored value of a system colour: 0x80000000 | index (so -2147483633 for button face).
constexpr int32_t systemColourValue(int index) {
  return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(index));
}
constexpr bool isSystemColour(int32_t value) { return value < 0; }

constexpr int32_t rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

// Model value to QColor; a system colour is looked up in the current palette; an
// unknown system index gives black.
QColor toQColor(int32_t value);
// QColor to a plain RGB value (never a system colour); alpha is dropped.
int32_t fromQColor(const QColor& colour);
// A system colour resolved to its plain RGB value now.
int32_t resolveColour(int32_t value);

}  // namespace qen::ui
