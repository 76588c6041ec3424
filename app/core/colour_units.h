// Shades of the program's drawn panels and the user's unit of length.
//
// Colours are Windows RGB values (red + 256 × green + 65536 × blue); ShiftColor and
// SplitColor take a system colour value apart like any other (its high byte is dropped).
// Lengths are twips (1440 per inch, 567 per centimetre); the user's unit comes from the
// setting MeasureInInches.
#pragma once

#include <QString>

#include <cstdint>

namespace qen {

void SplitColor(int32_t colour, int32_t& red, int32_t& green, int32_t& blue);
// Each channel plus delta, held to 0..255.
int32_t ShiftColor(int32_t colour, int32_t delta);
// Each channel moved by percent of its distance to 255, rounded half to even.
int32_t LightenColor(int32_t colour, double percent);
// Black on light colours (mean of the channels above 150), else white.
int32_t ContrastColor(int32_t colour);

int32_t TwipsPerUnit(int16_t inches);
// A length in the user's unit, cut (not rounded) to three decimals, with a point.
QString TwipsToUnitText(double twips, bool withUnit);
double UnitToTwips(double length);
// Language text 1661, sub-number 0 for centimetres, 1 for inches.
QString GetUnitName();

}  // namespace qen
