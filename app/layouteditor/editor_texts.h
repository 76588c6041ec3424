// The editor's texts by number and the length unit its boxes show.
#pragma once

#include <QString>

#include <string>

#include "app/core/colour_units.h"
#include "app/core/language_texts.h"
#include "app/core/settings.h"

namespace qen::layouteditor {

inline QString T(int id, int sub = 0) { return txtGet(id, sub); }
inline std::string B(int id, int sub = 0) { return txtGetBytes(id, sub); }
// The boxes and rulers show lengths in the user's measuring unit (the program settings:
// centimetres or inches); the model keeps twips.
inline double UnitTwips() { return TwipsPerUnit(Settings().MeasureInInches); }

}  // namespace qen::layouteditor
