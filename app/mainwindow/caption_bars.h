// The painters that give every bar of the main window one look: frDrawBar (a caption
// bar: background, highlight, frame, icon and a shadowed caption), frDrawBevel (the
// engraved elbow under a tall header's icon), DrawBevelBox (the raised or sunken box of
// a painted button) and GetSkinBackColor (the status bar's colour, taken from the
// window's background picture). All positions are twips of the picture; icons come from
// the program's icon list (MenuIcons, app/core/control_helpers.h).
#pragma once

#include <QString>

#include <cstdint>

class QPixmap;

namespace qen::ui {
class PictureBox;
}  // namespace qen::ui

namespace qen {

// Bar kinds: "statusbar" and "recbar" have no left edge; "statusbar" keeps the picture's
// font; any other kind gets the panel font and button-face top corners.
// foreColour -1: black or white, whichever reads on the colour. top is where the frame
// starts (every caller passes 0); it holds 11 px when the routine returns.
void frDrawBar(ui::PictureBox& picture, double height, double width, int32_t colour, const QString& caption,
               const QString& iconKey, int16_t xOffset, const QString& kind, int32_t foreColour, double& top);
void frDrawBar(ui::PictureBox& picture, double height, double width, int32_t colour, const QString& caption,
               const QString& iconKey, int16_t xOffset, const QString& kind, int32_t foreColour);

void frDrawBevel(ui::PictureBox& picture, int32_t colour);

// The picture of an icon key as the bars draw it: from the window's icon list, or, for an
// icon of the database's library that no list of the window holds yet, loaded into the
// program's list (the picture of a missing icon for a key the library does not hold).
QPixmap BarIcon(const QString& key);

// style 0 nothing, 1 raised, 2 sunken; the box spans (x, y) to (x + width, y + height).
void DrawBevelBox(ui::PictureBox& picture, int32_t colour, double x, double y, double width, double height,
                  int style);

// The colour of the background picture at (2 px, 2 px), five steps lighter; white when
// the picture is smaller than that.
int32_t GetSkinBackColor(const ui::PictureBox& backPic);

}  // namespace qen
