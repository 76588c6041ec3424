// The row of form-part tabs drawn above a form surface. The main window, the record
// window and the designer each own a strip (a picture box 25 pixels high) and call these
// routines from its events; the layout of the last drawing of each form is kept in
// program-wide tables that the mouse routine reads back.
#pragma once

#include <cstdint>

namespace qen::ui {
class PictureBox;
}

namespace qen::runforms {

constexpr int kFormTabsHeight = 25;
constexpr int kMaxTabForms = 33;
constexpr int kMaxTabParts = 64;

// Lays out and paints the strip for the form (its index in the form table) with the part
// shown; nothing when the form has no parts or there is no such form.
void DrawFormPartTabs(ui::PictureBox& strip, int32_t formIndex, int32_t shownPart);
// Prints one tab's caption plain or hot (lifted); part -1 does nothing.
void DrawFormTabText(ui::PictureBox& strip, int32_t formIndex, int32_t shownPart, int32_t part, bool hot);
// Hot-tracks the tab under (x, y) (pixels of the strip; the hot tab is kept in the
// strip's Tag). Returns the part to show when `click` is set and a tab is hot; else -1.
int32_t FormPartTabsMouse(ui::PictureBox& strip, int32_t formIndex, int32_t shownPart, int x, int y, bool click);

// The tables of the last drawing: left edge and width in pixels of a form's part tabs.
int16_t FormTabLeft(int32_t formIndex, int32_t part);
int16_t FormTabWidth(int32_t formIndex, int32_t part);
// The colour of the last strip drawn.
int32_t FormTabsColour();

}  // namespace qen::runforms
