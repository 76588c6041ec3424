/*
 * Takes packed colours apart, changes their channels and packs them again, and converts lengths
 * between twips and the user's unit. The colour functions go through SplitColor and give a value
 * whose high byte is zero. The length functions read the unit setting at each call, so a change of
 * it takes effect at once.
 */
#include "app/core/colour_units.h"

#include <algorithm>
#include <cmath>

#include "app/core/language_texts.h"
#include "app/core/settings.h"

namespace qen {

void SplitColor(int32_t colour, int32_t& red, int32_t& green, int32_t& blue) {
  // Unsigned, so that the shifts below bring in zeros even when the high bit is set.
  const uint32_t c = static_cast<uint32_t>(colour);
  red = static_cast<int32_t>(c & 255u);
  green = static_cast<int32_t>((c >> 8) & 255u);
  blue = static_cast<int32_t>((c >> 16) & 255u);
}

int32_t ShiftColor(int32_t colour, int32_t delta) {
  int32_t r, g, b;
  SplitColor(colour, r, g, b);
  // Added in 64 bits, so a very large delta cannot overflow before the clamp.
  auto shift = [delta](int32_t x) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + delta, 0, 255)); };
  return shift(r) | (shift(g) << 8) | (shift(b) << 16);
}

int32_t LightenColor(int32_t colour, double percent) {
  int32_t r, g, b;
  SplitColor(colour, r, g, b);
  auto lighten = [percent](int32_t x) {
    const double v = std::clamp(x + (255.0 - x) * percent / 100.0, 0.0, 255.0);
    return static_cast<int32_t>(std::nearbyint(v));  // the default rounding: half to even
  };
  return lighten(r) | (lighten(g) << 8) | (lighten(b) << 16);
}

int32_t ContrastColor(int32_t colour) {
  int32_t r, g, b;
  SplitColor(colour, r, g, b);
  return (r + g + b) / 3.0 > 150.0 ? 0 : 0xFFFFFF;
}

int32_t TwipsPerUnit(int16_t inches) { return inches != 0 ? 1440 : 567; }

QString TwipsToUnitText(double twips, bool withUnit) {
  const double k = TwipsPerUnit(Settings().MeasureInInches);
  // In centimetres 1000 twips are 1.76366..., which gives 1.763.
  const double v = std::floor(twips * 1000.0 / k) / 1000.0;
  QString text = QString::number(v, 'g', 15);
  if (withUnit) text += QLatin1Char(' ') + GetUnitName();
  return text;
}

double UnitToTwips(double length) { return length * TwipsPerUnit(Settings().MeasureInInches); }

QString GetUnitName() { return txtGet(1661, Settings().MeasureInInches); }

}  // namespace qen
