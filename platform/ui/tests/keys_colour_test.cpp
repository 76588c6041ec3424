/*
 * Checks the conversions between Qt's values and the plain numbers the kit works with: virtual-key
 * codes, Shift and mouse-button masks, colours packed into an integer, and twips against pixels.
 * The larger tests walk a table of cases and name the failing case in the message. The key and
 * colour tables are checked in both directions, so a change to one conversion needs the matching
 * change in its inverse. The colour test starts the application first, because its expected system
 * colours come from the application's palette.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QKeyEvent>

#include "platform/ui/colour.h"
#include "platform/ui/keys.h"
#include "platform/ui/mouse.h"
#include "platform/ui/units.h"
#include "platform/ui/tests/ui_test_support.h"

namespace qen::ui {
namespace {

TEST(KeyTable, VirtualKeysOfTheKeysTheProgramNames) {
  struct Case {
    int vk;
    int qt;
    bool keypad;
  };
  // The keypad flag separates codes that share one Qt key: 48 and 96 are both Key_0, and 189 and
  // 109 are both Key_Minus. Without it the way back from Qt could not tell them apart.
  const Case cases[] = {
      {46, Qt::Key_Delete, false}, {45, Qt::Key_Insert, false}, {36, Qt::Key_Home, false},
      {35, Qt::Key_End, false},    {13, Qt::Key_Return, false}, {27, Qt::Key_Escape, false},
      {8, Qt::Key_Backspace, false}, {9, Qt::Key_Tab, false},  {32, Qt::Key_Space, false},
      {33, Qt::Key_PageUp, false}, {34, Qt::Key_PageDown, false}, {37, Qt::Key_Left, false},
      {38, Qt::Key_Up, false},     {39, Qt::Key_Right, false},  {40, Qt::Key_Down, false},
      {16, Qt::Key_Shift, false},  {17, Qt::Key_Control, false}, {18, Qt::Key_Alt, false},
      {112, Qt::Key_F1, false},    {123, Qt::Key_F12, false},   {135, Qt::Key_F24, false},
      {65, Qt::Key_A, false},      {90, Qt::Key_Z, false},      {48, Qt::Key_0, false},
      {57, Qt::Key_9, false},      {96, Qt::Key_0, true},       {105, Qt::Key_9, true},
      {106, Qt::Key_Asterisk, true}, {107, Qt::Key_Plus, true}, {109, Qt::Key_Minus, true},
      {110, Qt::Key_Period, true}, {111, Qt::Key_Slash, true},  {186, Qt::Key_Semicolon, false},
      {187, Qt::Key_Equal, false}, {188, Qt::Key_Comma, false}, {189, Qt::Key_Minus, false},
      {190, Qt::Key_Period, false}, {191, Qt::Key_Slash, false}, {219, Qt::Key_BracketLeft, false},
      {222, Qt::Key_Apostrophe, false},
  };
  for (const Case& c : cases) {
    const auto mods = c.keypad ? Qt::KeypadModifier : Qt::NoModifier;
    EXPECT_EQ(virtualKeyFromQt(c.qt, mods), c.vk) << "vk " << c.vk;
    // Starts as the opposite of the expected value, so the check below fails if the function
    // leaves the flag unwritten.
    bool keypad = !c.keypad;
    EXPECT_EQ(qtKeyFromVirtualKey(c.vk, &keypad), c.qt) << "vk " << c.vk;
    EXPECT_EQ(keypad, c.keypad) << "vk " << c.vk;
  }
  // Every letter, digit and function key in both directions.
  for (int i = 0; i < 26; ++i) EXPECT_EQ(virtualKeyFromQt(Qt::Key_A + i), 65 + i);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(qtKeyFromVirtualKey(48 + i), Qt::Key_0 + i);
  // The codes run without gaps, so an offset is enough: 112 + 23 = 135 is F24.
  for (int i = 0; i < 24; ++i) EXPECT_EQ(qtKeyFromVirtualKey(112 + i), Qt::Key_F1 + i);
}

TEST(KeyTable, ShiftedSymbolsGiveTheirKeyCapAndUnknownKeysGiveNothing) {
  EXPECT_EQ(virtualKeyFromQt(Qt::Key_Exclam, Qt::ShiftModifier), '1');
  // The modifier decides what an asterisk means: with Shift it is the 8 key, while the table above
  // expects 106 for it with the keypad modifier.
  EXPECT_EQ(virtualKeyFromQt(Qt::Key_Asterisk, Qt::ShiftModifier), '8');
  EXPECT_EQ(virtualKeyFromQt(Qt::Key_Underscore, Qt::ShiftModifier), 189);
  // Keypad Enter shares code 13 with Return, so the way back gives Key_Return and the difference
  // is lost.
  EXPECT_EQ(virtualKeyFromQt(Qt::Key_Enter, Qt::KeypadModifier), 13);
  // 0 stands for "no such key" in both directions.
  EXPECT_EQ(virtualKeyFromQt(Qt::Key_unknown), 0);
  EXPECT_EQ(qtKeyFromVirtualKey(0), 0);
  EXPECT_EQ(qtKeyFromVirtualKey(255), 0);
  const QKeyEvent e(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, "5");
  // The modifier is read from the event itself: keypad digits start at 96, so 5 gives 101.
  EXPECT_EQ(virtualKeyFromEvent(e), 101);
}

TEST(ShiftAndButtons, MasksAsTheHandlersTakeThem) {
  EXPECT_EQ(shiftMask(Qt::NoModifier), 0);
  EXPECT_EQ(shiftMask(Qt::ShiftModifier), 1);
  EXPECT_EQ(shiftMask(Qt::ControlModifier), 2);
  EXPECT_EQ(shiftMask(Qt::AltModifier), 4);
  // The bits add up, 1 + 2 + 4 = 7, and the keypad modifier adds nothing.
  EXPECT_EQ(shiftMask(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier), 7);
  EXPECT_EQ(mouseButton(Qt::LeftButton), 1);
  EXPECT_EQ(mouseButton(Qt::RightButton), 2);
  EXPECT_EQ(mouseButton(Qt::MiddleButton), 4);
  EXPECT_EQ(mouseButton(Qt::BackButton), 0);
  EXPECT_EQ(mouseButtons(Qt::LeftButton | Qt::MiddleButton), 5);
  // The position is cut to whole pixels before it is scaled: 10.6 becomes 10 and then 150 twips,
  // not 159.
  const MouseArgs a = mouseArgsAt(QPointF(10.6, 3.2), 1, Qt::ControlModifier);
  EXPECT_EQ(a.x, 150);
  EXPECT_EQ(a.y, 45);
  EXPECT_EQ(a.shift, 2);
}

TEST(Colours, WindowsRgbAndSystemColours) {
  test::app();
  struct Case {
    int32_t value;
    int r, g, b;
  };
  // Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB: 0x00806040
  // has red 0x40 and blue 0x80.
  const Case cases[] = {{0, 0, 0, 0},           {255, 255, 0, 0},          {0x00FF00, 0, 255, 0},
                        {0xFF0000, 0, 0, 255},  {rgb(50, 50, 255), 50, 50, 255}, {0x00FFFFFF, 255, 255, 255},
                        {0x00806040, 0x40, 0x60, 0x80}};
  for (const Case& c : cases) {
    const QColor q = toQColor(c.value);
    EXPECT_EQ(q, QColor(c.r, c.g, c.b)) << c.value;
    EXPECT_EQ(fromQColor(q), c.value);
  }
  // This is 0x8000000F as a signed number: the top bit marks a system colour, and the low part,
  // here 15, says which one.
  EXPECT_EQ(systemColourValue(kSysButtonFace), -2147483633);
  EXPECT_TRUE(isSystemColour(systemColourValue(kSysButtonFace)));
  EXPECT_FALSE(isSystemColour(0x00FFFFFF));
  const QPalette pal = QApplication::palette();
  EXPECT_EQ(toQColor(systemColourValue(kSysButtonFace)), pal.color(QPalette::Active, QPalette::Button));
  EXPECT_EQ(toQColor(systemColourValue(kSysButtonShadow)), pal.color(QPalette::Active, QPalette::Dark));
  EXPECT_EQ(toQColor(systemColourValue(kSysButtonHighlight)), pal.color(QPalette::Active, QPalette::Light));
  EXPECT_EQ(toQColor(systemColourValue(kSysWindow)), pal.color(QPalette::Active, QPalette::Base));
  EXPECT_EQ(resolveColour(systemColourValue(kSysHighlight)), fromQColor(pal.color(QPalette::Active, QPalette::Highlight)));
  EXPECT_EQ(resolveColour(rgb(1, 2, 3)), rgb(1, 2, 3));
  // An index with no system colour behind it gives black.
  EXPECT_EQ(toQColor(systemColourValue(200)), QColor(0, 0, 0));
  // Alpha is dropped: a fully transparent colour still packs to its red, green and blue.
  EXPECT_EQ(fromQColor(QColor(10, 20, 30, 0)), rgb(10, 20, 30));
}

}  // namespace
}  // namespace qen::ui

namespace units_test {

// The input is in twips; pixels holds the expected position and size, not the right and bottom
// edges.
struct TwipsCase {
  double left, top, width, height;
  QRect pixels;
};

}  // namespace units_test

// One rounding rule: the pixel that holds the twips (floor), applied to edges.
TEST(Units, TwipsRectangleConvertsEdgesByFloor) {
  using units_test::TwipsCase;
  // The width is the difference of the two floored edges, not the floored width. For -20 with
  // width 40 the edges -20 and 20 fall in pixels -2 and 1, which gives 3; cutting towards zero
  // would put the left edge at -1.
  const TwipsCase cases[] = {
      {0, 0, 150, 75, QRect(0, 0, 10, 5)},
      {1030, 0, 0, 0, QRect(68, 0, 0, 0)},          // 68.67 lies in pixel 68
      {10, 10, 1000, 285, QRect(0, 0, 67, 19)},     // right edge 1010 -> 67
      {1010, 295, 1000, 20, QRect(67, 19, 67, 2)},  // starts where the one above ends
      {-20, -1, 40, 16, QRect(-2, -1, 3, 2)},       // negative positions lie left of 0
      {14, 14, 1, 1, QRect(0, 0, 1, 1)},            // one twip can cross a pixel edge
  };
  for (const TwipsCase& c : cases) {
    EXPECT_EQ(qen::ui::twipsRect(c.left, c.top, c.width, c.height), c.pixels)
        << c.left << "," << c.top << " " << c.width << "x" << c.height;
  }
  // Neighbours that meet in twips meet in pixels, whatever their sizes.
  for (int left = 0; left < 600; left += 7) {
    // The steps 7 and 13 share no factor with 15, so the edges fall on every offset within a
    // pixel. With left 7 and width 14 the shared edge is 21, in pixel 1; a width floored by itself
    // would be 0 and leave a gap.
    for (int width = 1; width < 200; width += 13) {
      const QRect a = qen::ui::twipsRect(left, 0, width, 10);
      const QRect b = qen::ui::twipsRect(left + width, 0, 50, 10);
      EXPECT_EQ(a.x() + a.width(), b.x()) << left << " " << width;
    }
  }
}
