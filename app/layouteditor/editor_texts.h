// The editor's texts by number and the length unit its boxes show.
#pragma once

#include <QString>

#include <string>

#include "app/core/language_texts.h"

namespace qen::layouteditor {

inline QString T(int id, int sub = 0) { return txtGet(id, sub); }
inline std::string B(int id, int sub = 0) { return txtGetBytes(id, sub); }
// The boxes show centimetres; the model keeps twips.
constexpr double kTwipsPerCm = 567.0;

}  // namespace qen::layouteditor
