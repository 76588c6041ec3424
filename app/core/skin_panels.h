// The shared look of the program's dialogs: coloured panels with a bevelled edge, frame
// captions on a panel-coloured picture, and section headers (separators: an icon, a
// caption and a sunken groove, optionally continued into a sunken frame round the
// section). SkinRegistry remembers which picture carries which panel colour, so that
// frames and separators placed on a skin picture take over its colour.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

class QGroupBox;
class QWidget;

namespace qen::ui {
class PictureBox;
}

namespace qen {

// The registry: "pic" + handle → the picture's panel colour, for the whole run.
std::string& SkinRegistry();
// A number that names a control for the whole run (its window handle, for the registry).
int64_t ControlHandle(const QWidget* control);
// The panel colour of skinned pictures: white, as under the visual themes the look was
// made for.
int32_t PanelBackColor();

// Five lines along the right edge (ApplyColorScheme) or the bottom edge
// (ApplyColorScheme2), shaded from the picture's own colour at (0, 0).
void ApplyColorScheme(ui::PictureBox& picture);
void ApplyColorScheme2(ui::PictureBox& picture);
// Lays the picture over the frame's inner area in the panel colour and registers it.
void AddFrameSkinPicture(ui::PictureBox& picture, QWidget& frame);
// Sets the frame's caption; a frame inside a registered skin picture takes its colour.
void SetFrameCaption(QGroupBox& frame, const QString& caption);
// Draws a section header; errors (an icon key that is not held) are shown in a message
// box "SetSeparator Error: …" and the window goes on.
void SetSeparator(ui::PictureBox& picture, const QString& caption, bool noLine, bool noIcon, bool frame,
                  const QString& iconKey);

}  // namespace qen
