/*
 * Paints the caption bars, bevels and button boxes of the main window straight onto a picture box,
 * back to front, so each later stroke covers part of an earlier one. Positions are worked out in
 * pixels and multiplied by kPx or kPy to give twips. Every shade is derived from the caller's base
 * colour through ShiftColor, which lets a single colour restyle a whole bar. frDrawBar clears the
 * picture first and gets its icon from BarIcon; frDrawBevel and DrawBevelBox add to what is
 * already painted, so they must come after it.
 */
#include "app/mainwindow/caption_bars.h"

#include <QPixmap>

#include "app/core/colour_units.h"
#include "app/core/control_helpers.h"
#include "app/core/fonts.h"
#include "app/core/settings.h"
#include "app/engine/icon_list.h"
#include "platform/codepage/codepage.h"
#include "platform/ui/colour.h"
#include "platform/ui/image_list.h"
#include "platform/ui/picture_box.h"
#include "platform/ui/units.h"

namespace qen {

namespace caption_bars_detail {

constexpr double kPx = ui::kTwipsPerPixelX;
constexpr double kPy = ui::kTwipsPerPixelY;

}  // namespace caption_bars_detail

void frDrawBar(ui::PictureBox& pic, double height, double width, int32_t colour, const QString& caption,
               const QString& iconKey, int16_t xOffset, const QString& kind, int32_t foreColour, double& top) {
  using caption_bars_detail::kPx;
  using caption_bars_detail::kPy;
  pic.setBackColor(colour);
  pic.Cls();

  // Three light rows under the top edge, +60, +40, +20, both end pixels included.
  for (int i = 0; i < 3; ++i) {
    // Row 0 is left free for the frame: with top 0 the light rows lie at pixels 1, 2 and 3.
    const double y = top + (i + 1) * kPy;
    const int32_t c = ShiftColor(colour, (3 - i) * 20);
    pic.Line(kPx, y, width - kPx, y, c);
    pic.PSet(width - kPx, y, c);
  }

  const int32_t frame = ShiftColor(colour, -50);
  const bool noLeftEdge = kind == QLatin1String("recbar") || kind == QLatin1String("statusbar");
  if (noLeftEdge) {
    // The left side is put at -100 twips, outside the picture, so only the top, right and bottom
    // edges show.
    pic.Box(-100, top, width - kPx, top + height - kPy, frame);
  } else {
    pic.Box(0, top, width - kPx, top + height - kPy, frame);
    const int32_t face = ui::systemColourValue(ui::kSysButtonFace);
    // The two top corner pixels are repainted after the frame, which would otherwise cover them.
    pic.PSet(0, top, face);
    pic.PSet(width - kPx, top, face);
  }

  // A key of one character or none counts as "no icon"; a key that yields a null pixmap leaves the
  // place empty too.
  if (iconKey.size() > 1) {
    if (const QPixmap icon = BarIcon(iconKey); !icon.isNull()) pic.DrawPixmap(icon, xOffset + 6 * kPx, top + 3 * kPy);
  }

  if (kind != QLatin1String("statusbar")) ApplyFontSpec(Settings().BarCaptionFont, &pic);
  pic.setForeColor(frame);

  // From here on `top` is the caption's centre line.
  top = 11 * kPy;
  // Measured only after the font is set, because the height depends on it; half of it is taken off
  // to centre the text on `top`.
  const double textHeight = pic.TextHeight(caption);
  // The shadow goes first, one pixel to the right and about one and a half lower, so that the
  // caption drawn next lies over it.
  pic.PrintTextAt(xOffset + 25 * kPx, top + 1.49 * kPy - textHeight / 2, caption);
  pic.setForeColor(foreColour == -1 ? ContrastColor(colour) : foreColour);
  pic.PrintTextAt(xOffset + 24 * kPx, top - textHeight / 2, caption);
  pic.Tag = caption;
}

void frDrawBar(ui::PictureBox& picture, double height, double width, int32_t colour, const QString& caption,
               const QString& iconKey, int16_t xOffset, const QString& kind, int32_t foreColour) {
  double top = 0;
  frDrawBar(picture, height, width, colour, caption, iconKey, xOffset, kind, foreColour, top);
}

QPixmap BarIcon(const QString& key) {
  if (const ui::ImageList* icons = MenuIcons(); icons != nullptr && icons->contains(key)) return icons->pixmap(key);
  if (key.isEmpty()) return QPixmap();
  // The icon list is asked with code page bytes, while the lookup below uses the QString key.
  EnsureIconInList(platform::codepage::Current().FromQString(key));
  const ui::ImageList& library = ProgramIconList();
  return library.contains(key) ? library.pixmap(key) : QPixmap();
}

void frDrawBevel(ui::PictureBox& pic, int32_t colour) {
  using caption_bars_detail::kPx;
  using caption_bars_detail::kPy;
  const int32_t dark = ShiftColor(colour, -30), light = ShiftColor(colour, 30);
  pic.Line(14 * kPx, 21 * kPy, 14 * kPx, 34 * kPy, dark);
  pic.Line(15 * kPx, 21 * kPy, 15 * kPx, 34 * kPy, light);
  pic.Line(20 * kPx, 34 * kPy, 14 * kPx, 34 * kPy, dark);
  pic.Line(20 * kPx, 33 * kPy, 15 * kPx, 33 * kPy, light);
}

void DrawBevelBox(ui::PictureBox& pic, int32_t c, double x, double y, double w, double h, int style) {
  using caption_bars_detail::kPx;
  using caption_bars_detail::kPy;
  if (style != 1 && style != 2) return;
  const bool raised = style == 1;
  // Raised: surface +20, inner line -20, top and left edge +60, bottom and right edge -60. Sunken:
  // -20, the base colour, -30 and +30. The swapped light and dark edges make the box seem to stand
  // out or sink in.
  pic.Box(x, y, x + w, y + h, ShiftColor(c, raised ? 20 : -20), true);
  pic.Box(x + kPx, y + kPy, x + w - kPx, y + h - kPy, raised ? ShiftColor(c, -20) : c);
  pic.Box(x, y, x + w, y + h, ShiftColor(c, raised ? 60 : -30));
  const int32_t edge = ShiftColor(c, raised ? -60 : 30);
  // Drawn over the full outline of the line before, so only the top and left sides keep its shade.
  pic.Line(x, y + h, x + w, y + h, edge);
  pic.Line(x + w, y, x + w, y + h + kPy, edge);
  // The four corners go back to the base colour last, which softens the box's outline.
  pic.PSet(x, y, c);
  pic.PSet(x + w, y, c);
  pic.PSet(x + w, y + h, c);
  pic.PSet(x, y + h, c);
}

int32_t GetSkinBackColor(const ui::PictureBox& backPic) {
  return ShiftColor(backPic.Point(2 * caption_bars_detail::kPx, 2 * caption_bars_detail::kPy), 5);
}

}  // namespace qen
