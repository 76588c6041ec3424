// Helpers that act on one control of a window: its border, the text of a numeric box
// while the user types, an icon shown in a button or picture, a colour-choice box, and
// pictures loaded through an off-screen buffer (optionally saved again as BMP).
#pragma once

#include <QString>

#include <cstdint>

#include "app/core/change_events.h"

class QImage;
class QLineEdit;
class QWidget;

namespace qen::ui {
class ImageList;
class PictureBox;
}  // namespace qen::ui

namespace qen {

// The program's small icons by key (the main window's MenuIm); registered by the main
// window at set-up, nullptr before.
void SetMenuIcons(const ui::ImageList* icons);
const ui::ImageList* MenuIcons();

// 0 no border, 1 a flat line, 2 3-D. Works on picture boxes, frames, labels and text
// boxes; false for a control without a border (the caller's error).
bool SetControlBorder(QWidget* control, int16_t style);

// Called from a numeric box's change handler: rewrites the text into a valid number
// within the limits (a minus anywhere toggles the sign, separators become one point,
// other characters a point or nothing, leading zeros go) and places the cursor.
void FilterNumericKey(QLineEdit& box, bool integerOnly, double minimum, double maximum);

// Shows the icon of the key in a button, label or picture box (an empty key clears it);
// a target more than twice as wide as high gets language text 848 as its caption.
// False when the key is not among the icons.
bool ShowIconInPicture(QWidget* target, const QString& key);

// Paints a colour-choice box: the colour inside a black and a white outline and, unless
// noArrow, the "down" icon at the right.
void DrawColorButton(ui::PictureBox& picture, int32_t colour, bool noArrow);

// The off-screen picture buffer (never shown).
ui::PictureBox& RealBufferPic();
// Loads a picture file (BMP, JPEG, GIF, PNG, icons) onto a white buffer; false on error.
bool LoadPictureToBuffer(const QString& path);
// The picture file on a white ground of its own size, as the buffer would hold it; made
// without a widget (null on error).
QImage PictureOnWhite(const QString& path);
// Loads the file and saves it as BMP in the temporary folder ("<digit>ttt.bmp");
// the path written, or "" on error.
QString PictureFileToBmp(const QString& path);

}  // namespace qen
