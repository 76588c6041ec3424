/*
 * Converts between the model's colour integers and QColor, mapping system colour indices to roles
 * of the Qt palette. The sign of the value decides the path: negative values go through the
 * palette table, others are split into bytes. Nothing is cached, so each conversion sees the
 * palette of that moment.
 */
#include "platform/ui/colour.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace qen::ui {

namespace colour_detail {

QPalette currentPalette() {
  // Before an application object exists there is no application palette to ask, so a default
  // QPalette stands in.
  return QApplication::instance() ? QApplication::palette() : QPalette();
}

QColor systemColour(int index) {
  const QPalette pal = currentPalette();
  switch (index) {
    case kSysScrollBar: return pal.color(QPalette::Active, QPalette::Button);
    case kSysDesktop: return pal.color(QPalette::Active, QPalette::Dark);
    case kSysActiveCaption: return pal.color(QPalette::Active, QPalette::Highlight);
    case kSysInactiveCaption: return pal.color(QPalette::Inactive, QPalette::Highlight);
    case kSysMenu: return pal.color(QPalette::Active, QPalette::Window);
    case kSysWindow: return pal.color(QPalette::Active, QPalette::Base);
    case kSysWindowFrame: return pal.color(QPalette::Active, QPalette::Shadow);
    case kSysMenuText: return pal.color(QPalette::Active, QPalette::WindowText);
    case kSysWindowText: return pal.color(QPalette::Active, QPalette::Text);
    case kSysCaptionText: return pal.color(QPalette::Active, QPalette::HighlightedText);
    case kSysActiveBorder: return pal.color(QPalette::Active, QPalette::Window);
    case kSysInactiveBorder: return pal.color(QPalette::Inactive, QPalette::Window);
    case kSysAppWorkspace: return pal.color(QPalette::Active, QPalette::Mid);
    case kSysHighlight: return pal.color(QPalette::Active, QPalette::Highlight);
    case kSysHighlightText: return pal.color(QPalette::Active, QPalette::HighlightedText);
    case kSysButtonFace: return pal.color(QPalette::Active, QPalette::Button);
    case kSysButtonShadow: return pal.color(QPalette::Active, QPalette::Dark);
    case kSysGrayText: return pal.color(QPalette::Disabled, QPalette::Text);
    case kSysButtonText: return pal.color(QPalette::Active, QPalette::ButtonText);
    case kSysInactiveCaptionText: return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case kSysButtonHighlight: return pal.color(QPalette::Active, QPalette::Light);
    case kSys3dDarkShadow: return pal.color(QPalette::Active, QPalette::Shadow);
    case kSys3dLight: return pal.color(QPalette::Active, QPalette::Midlight);
    case kSysInfoText: return pal.color(QPalette::Active, QPalette::ToolTipText);
    case kSysInfoBackground: return pal.color(QPalette::Active, QPalette::ToolTipBase);
    default: return QColor(0, 0, 0);
  }
}

}  // namespace colour_detail

QColor toQColor(int32_t value) {
  if (isSystemColour(value)) {
    // The mask strips the top byte with the system flag: 0x8000000F becomes 15, the button face.
    // Any index outside the table ends in the black default.
    QColor c = colour_detail::systemColour(static_cast<int>(static_cast<uint32_t>(value) & 0xFFFFFFu));
    // Model colours carry no transparency, so any alpha from the palette is replaced by full
    // opacity.
    c.setAlpha(255);
    return c;
  }
  // Red sits in the low byte: 0x000080FF gives red 255, green 128, blue 0.
  const uint32_t v = static_cast<uint32_t>(value);
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

int32_t fromQColor(const QColor& colour) {
  const QColor c = colour.toRgb();
  // Three channels of at most 255 fill only the low 24 bits, so the result is never negative and
  // cannot be taken for a system colour.
  return rgb(c.red(), c.green(), c.blue());
}

// The result is a snapshot: unlike the system value it came from, it does not follow later palette
// changes.
int32_t resolveColour(int32_t value) { return isSystemColour(value) ? fromQColor(toQColor(value)) : value; }

}  // namespace qen::ui
