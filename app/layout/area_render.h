// Drawing one layout area at an origin: growth of elements to their content, elements
// aligned to others, the group bands of the record area, the slices of records split
// over cells, absolute positions; every element through DrawLayoutElement. Also the
// measure-only pass that pagination uses. Twips.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/engine/engine_types.h"

namespace qen {

class DrawTarget;

// Group band modes: 0 none, 2 header and record band, 4 record band and footer, 6 all;
// other values the record band only.
// Returns the greatest right and bottom edge of the drawn elements, relative to the origin.
// design: the editor's design view. Elements at negative positions are moved to 0 in the
// given area.
std::pair<int32_t, int32_t> RenderArea(DrawTarget& target, LayoutArea& area, int32_t originX, int32_t originY,
                                       const std::vector<std::string>& values, bool design, bool measureOnly,
                                       int32_t groupBandMode);

// The position of the element in Rs().RenderWorkArea after alignment to its anchors.
// which: "x", "y" or "" (both). An anchor that names no element, or a chain that returns
// to an element being resolved, leaves the element unaligned.
void ResolveElementAlignment(int index, int32_t& x, int32_t& y, const std::string& which);

}  // namespace qen
