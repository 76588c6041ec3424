/*
 * Checks colour arithmetic and twip conversion against worked results. Colours are packed with red
 * in the low byte, then green and blue, so the expected values are built by the same formula as
 * the inputs. The unit test depends on shared state: it loads the unit names into the language
 * texts first, then flips Settings().MeasureInInches between calls, and the conversions follow the
 * setting as it stands at each call.
 */
#include "app/core/colour_units.h"

#include <gtest/gtest.h>

#include "app/core/language_texts.h"
#include "app/core/settings.h"

namespace qen::colour_units_test {

constexpr int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

TEST(ColourHelpers, ShiftLightenContrastAndSplit) {
  struct ShiftCase {
    int32_t colour, delta, expected;
  };
  const ShiftCase shifts[] = {
      {Rgb(250, 100, 0), 10, Rgb(255, 110, 10)},   // a channel at 250 stops at 255
      {Rgb(250, 100, 3), -300, Rgb(0, 0, 0)},      // everything goes to black
      {Rgb(240, 240, 240), -50, Rgb(190, 190, 190)},
      {Rgb(50, 50, 255), 60, Rgb(110, 110, 255)},
      {-1, 5, Rgb(255, 255, 255)},                 // "no point" (-1) turns white
      {static_cast<int32_t>(0x8000000F), 0, Rgb(15, 0, 0)},  // a system value is taken apart as it stands
  };
  for (const ShiftCase& c : shifts) EXPECT_EQ(ShiftColor(c.colour, c.delta), c.expected) << c.colour << " " << c.delta;

  struct LightenCase {
    int32_t colour;
    double percent;
    int32_t expected;
  };
  // Each channel moves the given percentage of its distance to 255. At -100 a channel of 200 loses
  // 255 - 200 = 55 and gives 145, while 100 would reach -55.
  const LightenCase lightens[] = {
      {Rgb(0, 0, 0), 50, Rgb(128, 128, 128)},  // 127.5 rounds to the even 128
      {Rgb(1, 1, 1), 50, Rgb(128, 128, 128)},  // 128.0
      {Rgb(3, 3, 3), 50, Rgb(129, 129, 129)},  // 129.0
      {Rgb(2, 2, 2), 50, Rgb(128, 128, 128)},  // 128.5 rounds to the even 128
      {Rgb(10, 20, 30), 100, Rgb(255, 255, 255)},
      {Rgb(10, 20, 30), 0, Rgb(10, 20, 30)},
      {Rgb(100, 200, 255), -100, Rgb(0, 145, 255)},  // away from 255, held at 0
  };
  for (const LightenCase& c : lightens) EXPECT_EQ(LightenColor(c.colour, c.percent), c.expected) << c.colour;

  // The switch from white to black lies between a channel mean of 150 and 151; (50, 50, 255)
  // averages 118.33 and so gets white.
  EXPECT_EQ(ContrastColor(Rgb(150, 150, 150)), Rgb(255, 255, 255));
  EXPECT_EQ(ContrastColor(Rgb(151, 151, 151)), 0);
  EXPECT_EQ(ContrastColor(Rgb(240, 240, 240)), 0);
  EXPECT_EQ(ContrastColor(Rgb(50, 50, 255)), Rgb(255, 255, 255));
  EXPECT_EQ(ContrastColor(Rgb(255, 200, 0)), 0);  // mean 151.67, not a whole number
  int32_t r, g, b;
  SplitColor(Rgb(1, 2, 3), r, g, b);
  EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1, 2, 3));
}

TEST(UnitHelpers, TwipsInCentimetresAndInches) {
  // The unit names come from these two lines, so a failed load ends the test here.
  ASSERT_TRUE(Texts().LoadBytes("01661  cm\r\n       in\r\n", false));
  Settings().MeasureInInches = 0;
  EXPECT_EQ(TwipsPerUnit(0), 567);
  EXPECT_EQ(TwipsPerUnit(1), 1440);
  EXPECT_EQ(TwipsPerUnit(-3), 1440);
  EXPECT_EQ(TwipsToUnitText(1440, false), "2.539");  // 2539.68… cut, not rounded
  EXPECT_EQ(TwipsToUnitText(-1, false), "-0.002");   // cut downwards
  EXPECT_EQ(TwipsToUnitText(567, true), "1 cm");
  EXPECT_EQ(TwipsToUnitText(0, false), "0");
  EXPECT_EQ(UnitToTwips(2), 1134);
  Settings().MeasureInInches = 1;
  EXPECT_EQ(TwipsToUnitText(1440, true), "1 in");
  EXPECT_EQ(TwipsToUnitText(720, false), "0.5");
  EXPECT_EQ(UnitToTwips(0.5), 720);
  EXPECT_EQ(GetUnitName(), "in");
  // The settings are shared with other code, so centimetres are put back at the end.
  Settings().MeasureInInches = 0;
  EXPECT_EQ(GetUnitName(), "cm");
}

}  // namespace qen::colour_units_test
